#include "kits/key_state.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/linux/unique_fd.h"

// Xlib's macros (Status, None and the like) must come after the portable headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tavi::platform {
namespace {

// Windows virtual-key codes that name mouse buttons, and the X button numbers they are.
std::optional<int> mouse_button_of(uint8_t virtual_key) {
    switch (virtual_key) {
        case 0x01: return 1;  // VK_LBUTTON
        case 0x02: return 3;  // VK_RBUTTON
        case 0x04: return 2;  // VK_MBUTTON
        case 0x05: return 8;  // VK_XBUTTON1
        case 0x06: return 9;  // VK_XBUTTON2
        default: return std::nullopt;
    }
}

// The keysyms a virtual key stands for; the key reads as down when any of them is. A virtual key
// without a keysym here never reads as down.
struct Keysyms {
    KeySym first = NoSymbol;
    KeySym second = NoSymbol;
};

Keysyms keysyms_of(uint8_t vk) {
    if (vk >= 0x41 && vk <= 0x5A) return {static_cast<KeySym>(XK_a + (vk - 0x41))};
    if (vk >= 0x30 && vk <= 0x39) return {static_cast<KeySym>(XK_0 + (vk - 0x30))};
    if (vk >= 0x60 && vk <= 0x69) return {static_cast<KeySym>(XK_KP_0 + (vk - 0x60))};
    if (vk >= 0x70 && vk <= 0x87) return {static_cast<KeySym>(XK_F1 + (vk - 0x70))};
    switch (vk) {
        case 0x09: return {XK_Tab};
        case 0x10: return {XK_Shift_L, XK_Shift_R};      // VK_SHIFT
        case 0x11: return {XK_Control_L, XK_Control_R};  // VK_CONTROL
        case 0x12: return {XK_Alt_L, XK_Alt_R};          // VK_MENU
        case 0x13: return {XK_Pause};
        case 0x14: return {XK_Caps_Lock};
        case 0x20: return {XK_space};
        case 0x21: return {XK_Prior};
        case 0x22: return {XK_Next};
        case 0x23: return {XK_End};
        case 0x24: return {XK_Home};
        case 0x2D: return {XK_Insert};
        case 0x2E: return {XK_Delete};
        case 0x6A: return {XK_KP_Multiply};
        case 0x6B: return {XK_KP_Add};
        case 0x6D: return {XK_KP_Subtract};
        case 0x6E: return {XK_KP_Decimal};
        case 0x6F: return {XK_KP_Divide};
        case 0x91: return {XK_Scroll_Lock};
        case 0xA0: return {XK_Shift_L};
        case 0xA1: return {XK_Shift_R};
        case 0xA2: return {XK_Control_L};
        case 0xA3: return {XK_Control_R};
        case 0xA4: return {XK_Alt_L};
        case 0xA5: return {XK_Alt_R, XK_ISO_Level3_Shift};  // right Alt is AltGr on many layouts
        case 0xBA: return {XK_semicolon};
        case 0xBB: return {XK_equal};
        case 0xBC: return {XK_comma};
        case 0xBD: return {XK_minus};
        case 0xBE: return {XK_period};
        case 0xBF: return {XK_slash};
        case 0xC0: return {XK_grave};
        case 0xDB: return {XK_bracketleft};
        case 0xDC: return {XK_backslash};
        case 0xDD: return {XK_bracketright};
        case 0xDE: return {XK_apostrophe};
        default: return {};
    }
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreer {
    void operator()(unsigned char* bytes) const { XFree(bytes); }
};

// The first master pointer: its button state joins that of every pointing device. (The client
// pointer is not used: without one set, the server may report device 0, which is no device.)
std::optional<int> first_master_pointer(Display* display) {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllMasterDevices, &count);
    if (!devices) return std::nullopt;
    std::optional<int> found;
    for (int i = 0; i < count && !found; ++i) {
        if (devices[i].use == XIMasterPointer) found = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    return found;
}

// Asks for XInput 2's raw key and button events of every master device on the root window: any
// client may have them without grabbing anything, and pointer motion is not among them, so the
// connection stays silent until a key or a button changes. False without XInput 2.
bool select_raw_input(Display* display) {
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_RawKeyPress);
    XISetMask(bits.data(), XI_RawKeyRelease);
    XISetMask(bits.data(), XI_RawButtonPress);
    XISetMask(bits.data(), XI_RawButtonRelease);
    XIEventMask mask{};
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = static_cast<int>(bits.size());
    mask.mask = bits.data();
    if (XISelectEvents(display, DefaultRootWindow(display), &mask, 1) != Success) return false;
    XFlush(display);
    return true;
}

class X11KeyReader final : public KeyReader {
public:
    X11KeyReader() : display_(XOpenDisplay(nullptr)), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (!display_) return;
        int opcode = 0, event = 0, error = 0;
        int major = 2, minor = 2;
        if (XQueryExtension(display_.get(), "XInputExtension", &opcode, &event, &error) &&
            XIQueryVersion(display_.get(), &major, &minor) == Success) {
            pointer_device_ = first_master_pointer(display_.get());
            raw_input_ = select_raw_input(display_.get());
        }
    }

    bool is_key_down(uint8_t virtual_key) override {
        if (!display_) return false;
        if (auto button = mouse_button_of(virtual_key)) return is_button_down(*button);
        const Keysyms syms = keysyms_of(virtual_key);
        if (syms.first == NoSymbol) return false;
        std::array<char, 32> keymap{};
        XQueryKeymap(display_.get(), keymap.data());
        return is_keysym_down(keymap, syms.first) || is_keysym_down(keymap, syms.second);
    }

    // Sleeps in poll(2) on the X connection and the interrupt's event counter. Without XInput 2
    // the reader cannot hear keys change, and without the counter it cannot be interrupted: then
    // it polls like the other platform's.
    void wait_for_input(std::chrono::milliseconds poll_period) override {
        if (!wake_.valid() || (display_ && !raw_input_)) {
            KeyReader::wait_for_input(poll_period);
            return;
        }
        if (take_x_events()) return;  // already read into Xlib's queue by the last request
        std::array<pollfd, 2> watched{};
        watched[0] = {wake_.get(), POLLIN, 0};
        watched[1] = {display_ ? ConnectionNumber(display_.get()) : -1, POLLIN, 0};
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
            KeyReader::wait_for_input(poll_period);  // a failing poll must not make the thread spin
            return;
        }
        if ((watched[0].revents & POLLIN) != 0) {
            uint64_t count = 0;
            (void)!read(wake_.get(), &count, sizeof count);
        }
        take_x_events();
    }

    void interrupt() override {
        const uint64_t one = 1;
        (void)!write(wake_.get(), &one, sizeof one);
    }

private:
    bool is_keysym_down(const std::array<char, 32>& keymap, KeySym sym) const {
        if (sym == NoSymbol) return false;
        const KeyCode code = XKeysymToKeycode(display_.get(), sym);
        if (code == 0) return false;
        return (static_cast<unsigned char>(keymap[code / 8]) >> (code % 8)) & 1u;
    }

    bool is_button_down(int button) const {
        Window root = DefaultRootWindow(display_.get());
        if (pointer_device_) {
            Window root_return = 0, child = 0;
            double root_x = 0, root_y = 0, win_x = 0, win_y = 0;
            XIButtonState buttons{};
            XIModifierState modifiers{};
            XIGroupState group{};
            if (XIQueryPointer(display_.get(), *pointer_device_, root, &root_return, &child, &root_x, &root_y, &win_x,
                               &win_y, &buttons, &modifiers, &group)) {
                std::unique_ptr<unsigned char, XFreer> mask(buttons.mask);
                return button < buttons.mask_len * 8 && XIMaskIsSet(buttons.mask, button);
            }
            return false;
        }
        // Without XInput 2 only the core buttons 1 to 5 can be read.
        if (button > 5) return false;
        Window root_return = 0, child = 0;
        int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display_.get(), root, &root_return, &child, &root_x, &root_y, &win_x, &win_y, &mask)) {
            return false;
        }
        return (mask & (Button1Mask << (button - 1))) != 0;
    }

    // Empties the connection's queue, reading what the server has sent; true when there was any
    // event. Raw events only say that something changed; a changed keyboard mapping is taken in.
    bool take_x_events() {
        if (!display_) return false;
        bool any = false;
        while (XPending(display_.get()) > 0) {
            XEvent event;
            XNextEvent(display_.get(), &event);
            if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
            any = true;
        }
        return any;
    }

    DisplayPtr display_;
    UniqueFd wake_;  // an eventfd: interrupt() counts it up, the wait reads it back to zero
    std::optional<int> pointer_device_;
    bool raw_input_ = false;
};

}  // namespace

std::unique_ptr<KeyReader> open_key_reader() { return std::make_unique<X11KeyReader>(); }

}  // namespace tavi::platform
