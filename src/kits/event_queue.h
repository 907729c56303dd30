#pragma once
// The portable half of every window kit's event loop: delivery to the loop's handler one call at
// a time, and the event-loop proxy's queue.
//
// Contract of the proxy (EventQueue::post_app_event): safe from any thread, the main thread
// included; never runs the event inline; the event goes into the queue and the backend's wake
// hook is called once per drain that becomes due; events reach the handler in posting order;
// once the queue is closed (the loop has ended) a post is dropped and post() says so.
//
// A backend supplies only the wake hook (GLib: an idle source on the main context; Win32:
// PostMessageW to a message-only window; the fakes: nothing, the test drains) and calls drain()
// from its loop on the main thread when woken.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "kits/app_event.h"
#include "kits/window_kit.h"

namespace tavi {

// Delivers the loop's events to the handler, one at a time. An event that arrives while the
// handler is busy (a toolkit callback inside one of the handler's own calls, or a nested message
// loop the handler runs) waits for the current call to return instead of re-entering it.
// Main thread only.
class LoopDispatch {
public:
    using Delivery = std::function<void(LoopHandler&)>;

    void attach(LoopHandler* handler) { handler_ = handler; }
    bool attached() const { return handler_ != nullptr; }

    // Calls `delivery` with the handler now, or after the call in progress returns. Dropped
    // while no handler is attached.
    void deliver(Delivery delivery);

private:
    LoopHandler* handler_ = nullptr;
    bool busy_ = false;
    std::deque<Delivery> deferred_;
};

enum class PostOutcome { Queued, DroppedLoopEnded };

class EventQueue final : public EventLoopProxy {
public:
    using Wake = std::function<void()>;

    EventQueue(std::shared_ptr<LoopDispatch> dispatch, Wake wake);

    void post_app_event(AppEvent event) override { post(std::move(event)); }
    PostOutcome post(AppEvent event);

    // Main thread: hands every queued event to the handler, in order, then, when it handed over
    // any, tells the handler the queue is empty (on_events_handled). Events stay queued while no
    // handler is attached (before the loop runs, or after exit was asked for).
    void drain();

    // Main thread, once the loop has ended: what is queued and every later post is dropped.
    void close();

private:
    std::shared_ptr<LoopDispatch> dispatch_;
    Wake wake_;
    std::mutex mutex_;
    std::deque<AppEvent> queue_;
    bool open_ = true;
    bool drain_due_ = false;
};

}  // namespace tavi
