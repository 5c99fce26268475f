/*
 * A queue under one mutex, with a condition variable for the waiting side. Messages and run errors
 * share items_ and so keep their order, while a fault goes to pending_ and sets cancelled_, which
 * wait() looks at before the queue.
 */
#include "terminal/inbox.h"

#include <utility>

namespace sb::terminal {

bool Inbox::push(Msg msg) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return false;
        items_.push_back({Item::Kind::Message, std::move(msg), {}});
    }
    ready_.notify_one();
    return true;
}

bool Inbox::pushError(Error error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return false;
        items_.push_back({Item::Kind::Error, {}, std::move(error)});
    }
    ready_.notify_one();
    return true;
}

bool Inbox::reportFault(Error error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A later fault is refused rather than replacing the first.
        if (closed_ || pending_) return false;
        pending_ = std::move(error);
        cancelled_ = true;
    }
    ready_.notify_one();
    return true;
}

Inbox::Item Inbox::wait() {
    return wait(std::nullopt);
}

Inbox::Item Inbox::wait(std::optional<std::chrono::steady_clock::time_point> until) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this] { return cancelled_ || !items_.empty(); };
    if (!until) {
        // The predicate also covers items that were pushed before the wait began.
        ready_.wait(lock, ready);
    } else if (!ready_.wait_until(lock, *until, ready)) {
        return {Item::Kind::TimedOut, {}, {}};
    }
    // Nothing resets cancelled_, so each later wait ends here too, even with items still queued.
    if (cancelled_) return {Item::Kind::Cancelled, {}, {}};
    Item item = std::move(items_.front());
    items_.pop_front();
    return item;
}

std::optional<Error> Inbox::pendingError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

std::optional<Error> Inbox::close() {
    // Declared before the lock and so destroyed after it: the dropped messages' destructors run
    // with the mutex free.
    std::deque<Item> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    cancelled_ = true;
    dropped.swap(items_);
    return pending_;
}

bool Inbox::closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

}  // namespace sb::terminal
