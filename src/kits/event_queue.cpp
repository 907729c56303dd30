/*
 * Carries application events from posting threads to the loop's handler. post() queues under the
 * mutex and wakes the loop; drain() pops events one by one into LoopDispatch, which runs each or
 * defers it while the handler is busy. The mutex is released before each delivery, so a handler
 * may post again.
 */
#include "kits/event_queue.h"

#include <utility>

namespace tavi {

void LoopDispatch::deliver(Delivery delivery) {
    if (handler_ == nullptr) return;
    if (busy_) {
        deferred_.push_back(std::move(delivery));
        return;
    }
    busy_ = true;
    delivery(*handler_);
    // A delivery may detach the handler, hence the test before each call; deliveries still waiting
    // are then discarded.
    while (!deferred_.empty() && handler_ != nullptr) {
        Delivery next = std::move(deferred_.front());
        deferred_.pop_front();
        next(*handler_);
    }
    deferred_.clear();
    busy_ = false;
}

EventQueue::EventQueue(std::shared_ptr<LoopDispatch> dispatch, Wake wake)
    : dispatch_(std::move(dispatch)), wake_(std::move(wake)) {}

PostOutcome EventQueue::post(AppEvent event) {
    {
        std::lock_guard lock(mutex_);
        if (!open_) return PostOutcome::DroppedLoopEnded;
        queue_.push_back(std::move(event));
        // Of three posts before a drain, only the first wakes the loop.
        if (drain_due_) return PostOutcome::Queued;
        drain_due_ = true;
    }
    wake_();
    return PostOutcome::Queued;
}

void EventQueue::drain() {
    bool delivered = false;
    while (true) {
        AppEvent event;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty() || !dispatch_->attached()) {
                // Cleared under the lock that covered the test, so the next post wakes the loop
                // again.
                drain_due_ = false;
                break;
            }
            event = std::move(queue_.front());
            queue_.pop_front();
        }
        // The event travels inside the delivery: a delivery deferred behind a busy handler (this
        // drain running inside a nested loop of the handler's) outlives this iteration.
        dispatch_->deliver(
            [event = std::move(event)](LoopHandler& handler) mutable { handler.on_app_event(std::move(event)); });
        delivered = true;
    }
    // Sent through deliver() so that it follows any events deferred above.
    if (delivered) dispatch_->deliver([](LoopHandler& handler) { handler.on_events_handled(); });
}

void EventQueue::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    queue_.clear();
}

}  // namespace tavi
