#include "ptt/push_to_talk_monitor.h"

#include <optional>
#include <thread>
#include <utility>

#include "bridge/page_delivery.h"
#include "bridge/page_events.h"
#include "platform/thread.h"
#include "platform/thread_name.h"
#include "platform/wait_counter.h"
#include "ptt/key_names.h"

namespace tavi {
namespace {

// Reads the key while push-to-talk is on, between waits for input, and sleeps on the change
// counter while it is off. The key reader is opened the first time push-to-talk is switched on:
// that is the page's doing, long after the window kit has set up its display, so the reader's
// own display connection never races the toolkit's start.
class Monitor {
public:
    Monitor(EventLoopProxy& proxy, PushToTalkState& state, KeyReaderFactory open_reader,
            std::chrono::milliseconds period)
        : proxy_(proxy), state_(state), open_reader_(std::move(open_reader)), period_(period) {}
    Monitor(EventLoopProxy& proxy, PushToTalkState& state, KeyReader& keys, std::chrono::milliseconds period)
        : proxy_(proxy), state_(state), keys_(&keys), period_(period) {}

    void run() {
        for (;;) {
            std::unique_lock lock(state_.mutex);
            if (state_.stop) {
                state_.reader = nullptr;
                lock.unlock();
                stand_down_keys();
                report(false);
                return;
            }
            if (!state_.enabled) {
                if (active_) {
                    lock.unlock();
                    report(false);
                    continue;
                }
                const uint32_t seen = state_.change_counter.load(std::memory_order_relaxed);
                lock.unlock();
                stand_down_keys();
                platform::wait_for_change(state_.change_counter, seen);
                continue;
            }
            if (state_.reader == nullptr) {
                lock.unlock();
                KeyReader& keys = opened_keys();
                lock.lock();
                state_.reader = &keys;  // from here on every change interrupts its wait
                continue;               // a change made meanwhile is read afresh
            }
            const std::string key_name = state_.key_name;
            lock.unlock();
            poll(key_name);
            keys_->wait_for_input(period_);
        }
    }

private:
    KeyReader& opened_keys() {
        if (keys_ == nullptr) {
            owned_keys_ = open_reader_();
            keys_ = owned_keys_.get();
        }
        return *keys_;
    }

    void poll(const std::string& key_name) {
        const std::optional<uint8_t> virtual_key = ptt_key_to_virtual_key(key_name);
        if (virtual_key) reading_ = true;
        report(virtual_key && keys_->is_key_down(*virtual_key));
    }

    // Off: the reader lets go of what it holds for the key (a desktop's shortcut session), once.
    void stand_down_keys() {
        if (!reading_) return;
        reading_ = false;
        keys_->stand_down();
    }

    // Sends only edges. A post to a closed loop is lost, and `active_` moves on anyway.
    void report(bool down) {
        if (down == active_) return;
        active_ = down;
        send_page_event(proxy_, page_event::ptt(down));
    }

    EventLoopProxy& proxy_;
    PushToTalkState& state_;
    KeyReaderFactory open_reader_;
    std::unique_ptr<KeyReader> owned_keys_;
    KeyReader* keys_ = nullptr;
    std::chrono::milliseconds period_;
    bool active_ = false;   // what the page was last told
    bool reading_ = false;  // the reader has been asked for a key since it last stood down
};

}  // namespace

void run_push_to_talk_monitor(EventLoopProxy& proxy, PushToTalkState& state, KeyReader& keys,
                              std::chrono::milliseconds poll_period) {
    Monitor(proxy, state, keys, poll_period).run();
}

PushToTalkGuard::PushToTalkGuard(PushToTalkStateRef state) : state_(std::move(state)) {}

PushToTalkGuard::~PushToTalkGuard() {
    if (state_) stop_push_to_talk(*state_);
}

PushToTalkGuard start_push_to_talk_monitor(ProxyRef proxy, KeyReaderFactory open_key_reader,
                                           std::chrono::milliseconds poll_period) {
    auto state = std::make_shared<PushToTalkState>();
    spawn_detached_thread([proxy = std::move(proxy), state, open_key_reader = std::move(open_key_reader), poll_period] {
        platform::name_this_thread(PUSH_TO_TALK_THREAD_NAME);
        Monitor(*proxy, *state, open_key_reader, poll_period).run();
    });
    return PushToTalkGuard(std::move(state));
}

}  // namespace tavi
