/*
 * Reads one key either through the desktop's shortcut portal or through the raw reader, and hides
 * which of the two is in use. Reads drive everything: the first read of a key chooses the path,
 * later reads check the portal's answer, and a refused or lost binding moves the key to the raw
 * reader. That fallback holds until the key changes or the reader stands down, after which the
 * portal is tried again. The free functions supply the session kind, the description and the
 * trigger that the choice and the binding need.
 */
#include "ptt/push_to_talk_keys.h"

#include <atomic>
#include <deque>
#include <utility>

namespace tavi {

DesktopSession desktop_session_of(const std::optional<std::string>& wayland_display,
                                  const std::optional<std::string>& session_type) {
    // An empty WAYLAND_DISPLAY counts as unset, and the session type then decides.
    if (wayland_display && !wayland_display->empty()) return DesktopSession::Wayland;
    if (session_type && *session_type == "wayland") return DesktopSession::Wayland;
    return DesktopSession::X11;
}

std::string push_to_talk_shortcut_description(platform::UiLanguage language) {
    if (language == platform::UiLanguage::Russian) return "Рация: говорить, пока клавиша нажата";
    return "Push to talk";
}

std::optional<std::string> shortcut_trigger_of(uint8_t vk) {
    // Letters come out in lower case: 0x56 is 0x15 past 0x41, which gives 'v'.
    if (vk >= 0x41 && vk <= 0x5A) return std::string(1, static_cast<char>('a' + (vk - 0x41)));
    if (vk >= 0x30 && vk <= 0x39) return std::string(1, static_cast<char>('0' + (vk - 0x30)));
    if (vk >= 0x60 && vk <= 0x69) return "KP_" + std::to_string(vk - 0x60);
    // 0x77 gives 7 + 1, "F8"; the last code of the range, 0x87, gives "F24".
    if (vk >= 0x70 && vk <= 0x87) return "F" + std::to_string(vk - 0x70 + 1);
    switch (vk) {
        case 0x09: return "Tab";
        case 0x13: return "Pause";
        case 0x14: return "Caps_Lock";
        case 0x20: return "space";
        case 0x21: return "Prior";
        case 0x22: return "Next";
        case 0x23: return "End";
        case 0x24: return "Home";
        case 0x2D: return "Insert";
        case 0x2E: return "Delete";
        case 0x6A: return "KP_Multiply";
        case 0x6B: return "KP_Add";
        case 0x6D: return "KP_Subtract";
        case 0x6E: return "KP_Decimal";
        case 0x6F: return "KP_Divide";
        case 0x91: return "Scroll_Lock";
        case 0xA0: return "Shift_L";
        case 0xA1: return "Shift_R";
        case 0xA2: return "Control_L";
        case 0xA3: return "Control_R";
        case 0xA4: return "Alt_L";
        case 0xA5: return "Alt_R";
        case 0xBA: return "semicolon";
        case 0xBB: return "equal";
        case 0xBC: return "comma";
        case 0xBD: return "minus";
        case 0xBE: return "period";
        case 0xBF: return "slash";
        case 0xC0: return "grave";
        case 0xDB: return "bracketleft";
        case 0xDC: return "backslash";
        case 0xDD: return "bracketright";
        case 0xDE: return "apostrophe";
        // Mouse codes such as 0x05 end here. The portal is still asked to bind them, only without
        // a preferred trigger.
        default: return std::nullopt;
    }
}

namespace {

class PushToTalkKeys final : public KeyReader {
public:
    explicit PushToTalkKeys(PushToTalkKeysSetup setup) : setup_(std::move(setup)) {}

    ~PushToTalkKeys() override {
        if (setup_.portal) setup_.portal->close();
    }

    bool is_key_down(uint8_t virtual_key) override {
        // True on the first read, after stand_down() and when the key changes; repeated reads of
        // one key keep their session.
        if (!watched_ || *watched_ != virtual_key) watch(virtual_key);
        // settle() may move the path from Portal to Raw, so the path is tested again below and
        // this same read is then answered by the raw reader.
        if (path_ == Path::Portal) settle();
        if (path_ == Path::Portal) {
            for (bool edge : setup_.portal->take_edges()) edges_.push_back(edge);
            // One edge per read, so that a press and its release taken in by one wait are both told.
            if (!edges_.empty()) {
                // With a press and a release queued, this read returns true and the next one
                // false. Once the queue is empty, the last state keeps being returned.
                down_ = edges_.front();
                edges_.pop_front();
            }
            return down_;
        }
        return raw().is_key_down(virtual_key);
    }

    void wait_for_input(std::chrono::milliseconds poll_period) override {
        // The exchange consumes the flag, so an interrupt made before this wait ends it at once
        // instead of being lost. An interrupt that ends a wait under way also leaves the flag set,
        // which costs one extra read on the next round.
        if (interrupted_.exchange(false)) return;
        if (path_ == Path::Portal) {
            // An edge still queued must be read without sleeping; otherwise a release already
            // received would stay untold until the next event.
            if (!edges_.empty()) return;
            setup_.portal->wait();
            return;
        }
        raw().wait_for_input(poll_period);
    }

    // The flag covers an interrupt that comes before the raw reader is published; the portal's
    // own wake-up is kept by its main context until its next wait.
    void interrupt() override {
        interrupted_.store(true);
        if (setup_.portal) setup_.portal->interrupt();
        if (KeyReader* raw = raw_published_.load()) raw->interrupt();
    }

    void stand_down() override {
        if (path_ == Path::Portal) setup_.portal->close();
        // Forgetting the key makes the next read choose a path anew, and forgetting the line lets
        // that choice be logged again. The raw reader, once opened, is kept for the next
        // switch-on.
        watched_.reset();
        logged_.reset();
        path_ = Path::None;
        edges_.clear();
        down_ = false;
    }

private:
    enum class Path { None, Portal, Raw };

    // Switch-on or a new key: a portal session binds once, so a new key is a new session.
    void watch(uint8_t virtual_key) {
        watched_ = virtual_key;
        // Edges and the held state belong to the former key and must not be reported for the new
        // one.
        edges_.clear();
        down_ = false;
        if (setup_.session == DesktopSession::Wayland && setup_.portal) {
            setup_.portal->bind(ShortcutRequest{
                .id = PUSH_TO_TALK_SHORTCUT_ID,
                .description = push_to_talk_shortcut_description(setup_.language),
                .preferred_trigger = shortcut_trigger_of(virtual_key),
            });
            path_ = Path::Portal;
            return;
        }
        if (path_ == Path::Portal) setup_.portal->close();
        path_ = Path::Raw;
        note(setup_.session == DesktopSession::X11 ? LOG_PTT_X11_SESSION : LOG_PTT_NO_PORTAL);
    }

    // Runs before each read on the portal path. While the binding is pending the path stays
    // Portal, so the key reads as up until an edge arrives.
    void settle() {
        switch (setup_.portal->binding()) {
            case ShortcutBinding::Pending: return;
            case ShortcutBinding::Bound: note(LOG_PTT_PORTAL); return;
            case ShortcutBinding::Refused: fall_back(LOG_PTT_REFUSED); return;
            case ShortcutBinding::Unavailable:
            case ShortcutBinding::Closed: fall_back(LOG_PTT_NO_PORTAL); return;
        }
    }

    void fall_back(const char* line) {
        setup_.portal->close();
        edges_.clear();
        down_ = false;  // from here on the raw reader says what is held
        path_ = Path::Raw;
        note(line);
    }

    void note(const char* line) {
        // Compares the text, not the pointer. settle() notes its line on each read of a bound key,
        // and this keeps it to one log entry until the line changes or stand_down() clears it.
        if (logged_ == line) return;
        logged_ = line;
        if (setup_.log) setup_.log(line);
    }

    KeyReader& raw() {
        if (!raw_) {
            raw_ = setup_.open_raw();
            // Published only once raw_ owns the reader, so interrupt() on another thread sees
            // either null or a complete object.
            raw_published_.store(raw_.get());
        }
        return *raw_;
    }

    PushToTalkKeysSetup setup_;
    std::unique_ptr<KeyReader> raw_;
    // The pointer for interrupt(), which may run on any thread and so does not touch raw_ itself.
    std::atomic<KeyReader*> raw_published_{nullptr};
    std::atomic<bool> interrupted_{false};
    Path path_ = Path::None;
    std::optional<uint8_t> watched_;  // the key of this switch-on
    std::optional<std::string> logged_;
    // Presses (true) and releases (false) taken from the portal, oldest first, not yet reported.
    std::deque<bool> edges_;
    // The last state told on the portal path; the raw path does not use it.
    bool down_ = false;
};

}  // namespace

std::unique_ptr<KeyReader> open_push_to_talk_keys(PushToTalkKeysSetup setup) {
    return std::make_unique<PushToTalkKeys>(std::move(setup));
}

}  // namespace tavi
