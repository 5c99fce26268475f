/*
 * Passes items between threads through one mutex-guarded queue: producers append at the back, and
 * the loop takes from the front, singly with wait or in bulk with takeAll. Input and sent messages
 * are counted apart, so each count holds back only its own producers until the loop has drained
 * enough. Spent input messages travel the other way, from batch to inbox to the next pushInput,
 * which frees them. Cancellation overtakes whatever is queued, and close also drops it.
 */
#include "terminal/runtime/inbox.h"

#include <string>
#include <utility>

#include "searchbox/input/key_event.h"

namespace searchbox::runtime {

using namespace searchbox::core;
using namespace searchbox::input;

Inbox::Item& Inbox::Batch::take() {
    return items_[next_++];
}

namespace {

// Whether a spent input message holds no memory beyond its Msg: a key event whose text fits in
// a string's own bytes. Anything else goes back to the reader.
bool liesInItsMsg(const Msg& msg) {
    static const std::size_t kInPlaceText = std::string().capacity();
    const KeyEvent* key = msgAs<KeyEvent>(msg);
    return key != nullptr && key->text.size() <= kInPlaceText;
}

}  // namespace

void Inbox::Batch::giveBack(Msg&& msg) {
    if (liesInItsMsg(msg)) {
        msg.reset();
        return;
    }
    spent_.push_back(std::move(msg));
}

bool Inbox::append(Item item) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) return false;
        items_.push_back(std::move(item));
        // Read under the lock, so no wake-up is lost: a loop not yet counted as waiting must hold
        // the mutex to check the queue, and then finds this item.
        wake = loopWaiters_ > 0;
    }
    if (wake) ready_.notify_one();
    return true;
}

bool Inbox::push(Msg msg) {
    return append({Item::Kind::Message, std::move(msg), {}});
}

bool Inbox::pushError(Error error) {
    return append({Item::Kind::Error, {}, std::move(error)});
}

bool Inbox::reportFault(Error error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ || pending_) return false;
        pending_ = std::move(error);
        // Queued items stay in place, but wait and takeAll test this flag first, so none of them
        // is handed out any more.
        cancelled_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
    sentRoom_.notify_all();
    return true;
}

bool Inbox::pushSent(Msg msg, bool mayWait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (mayWait && sentQueued_ >= kSentBound) {
        ++sentWaiters_;
        // The bound is tested before queueing: with 1024 sent messages queued a sender sleeps, and
        // it goes on at 1023.
        sentRoom_.wait(lock, [this] { return sentQueued_ < kSentBound || closed_ || cancelled_; });
        --sentWaiters_;
    }
    // Once cancelled, nothing more reaches Update.
    if (closed_ || cancelled_) return false;
    items_.push_back({Item::Kind::Message, std::move(msg), {}, false, true});
    ++sentQueued_;
    const bool wake = loopWaiters_ > 0;
    lock.unlock();
    if (wake) ready_.notify_one();
    return true;
}

bool Inbox::readerMayGoOn(const std::atomic<bool>& stopping) const {
    return !closed_ && !cancelled_ && !stopping.load();
}

bool Inbox::pushInput(std::vector<Msg>& messages, const std::atomic<bool>& stopping) {
    // Freed when this returns, after the lock is let go.
    std::vector<Msg> spent;
    std::unique_lock<std::mutex> lock(mutex_);
    spent.swap(spent_);
    if (closed_) {
        lock.unlock();
        messages.clear();
        return false;
    }
    for (Msg& msg : messages) {
        // Made in place: a message is moved once on its way in.
        Item& item = items_.emplace_back();
        item.msg = std::move(msg);
        item.input = true;
    }
    // The whole read is queued before the bound is tested, so the count may pass it: 1000 waiting
    // plus 100 new makes 1100, and the reader then sleeps until at most 1024 are left.
    inputQueued_ += messages.size();
    // Worked out before the clear below, after which messages would look empty.
    const bool wake = loopWaiters_ > 0 && !messages.empty();
    messages.clear();
    if (inputQueued_ <= kInputBound) {
        lock.unlock();
        if (wake) ready_.notify_one();
        return !stopping.load() && !cancelled_;
    }
    if (wake) ready_.notify_one();
    // The reader stops reading until the loop has taken enough: the rest of a flood waits in
    // the terminal.
    ++inputWaiters_;
    room_.wait(lock, [&] { return inputQueued_ <= kInputBound || !readerMayGoOn(stopping); });
    --inputWaiters_;
    return readerMayGoOn(stopping);
}

void Inbox::wakeInput() {
    // Taking the lock orders this after the waiter's last look at its stopping flag.
    mutex_.lock();
    mutex_.unlock();
    room_.notify_all();
}

bool Inbox::inputHeldBack() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inputWaiters_ > 0;
}

bool Inbox::sentHeldBack() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sentWaiters_ > 0;
}

bool Inbox::inputTaken(std::size_t count) {
    inputQueued_ -= count;
    // True only when the drain has brought the count within the bound, so a reader that would have
    // to go back to sleep is not woken.
    return count > 0 && inputWaiters_ > 0 && inputQueued_ <= kInputBound;
}

bool Inbox::sentTaken(std::size_t count) {
    sentQueued_ -= count;
    return count > 0 && sentWaiters_ > 0 && sentQueued_ < kSentBound;
}

bool Inbox::waitReady(std::unique_lock<std::mutex>& lock, std::optional<Clock::time_point> until) {
    const auto ready = [this] { return cancelled_ || head_ < items_.size(); };
    if (ready()) return true;
    ++loopWaiters_;
    bool got = true;
    if (!until) {
        ready_.wait(lock, ready);
    } else {
        // The result is the predicate's last value, so an item that arrives just as the time runs
        // out still counts as ready.
        got = ready_.wait_until(lock, *until, ready);
    }
    --loopWaiters_;
    return got;
}

Inbox::Item Inbox::wait() {
    return wait(std::nullopt);
}

Inbox::Item Inbox::wait(std::optional<Clock::time_point> until) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!waitReady(lock, until)) return {Item::Kind::TimedOut, {}, {}};
    if (cancelled_) return {Item::Kind::Cancelled, {}, {}};
    // Advancing head_ avoids shifting the remaining items on each take. The vector is cleared once
    // head_ reaches its end: of three items, the third take resets both.
    Item item = std::move(items_[head_++]);
    const bool room = inputTaken(item.input ? 1 : 0);
    const bool sentRoom = sentTaken(item.sent ? 1 : 0);
    if (head_ == items_.size()) {
        items_.clear();
        head_ = 0;
    }
    lock.unlock();
    if (room) room_.notify_one();
    // Several senders may be asleep, so all are woken; each tests the bound again under the lock,
    // and those that find no room sleep on.
    if (sentRoom) sentRoom_.notify_all();
    return item;
}

Inbox::Item::Kind Inbox::takeAll(Batch& batch, std::optional<Clock::time_point> until) {
    if (!batch.empty()) return Item::Kind::Message;
    // The husks of the items handled last time go before the lock is taken.
    batch.items_.clear();
    batch.next_ = 0;
    std::vector<Msg> dropped;  // what a closed inbox takes back no more, freed after the lock
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_) {
        dropped.swap(batch.spent_);
    } else if (spent_.empty()) {
        spent_.swap(batch.spent_);
    } else {
        // The reader has not yet collected what was given back earlier, so the new husks join it
        // instead of replacing it.
        spent_.insert(spent_.end(), std::make_move_iterator(batch.spent_.begin()),
                      std::make_move_iterator(batch.spent_.end()));
        batch.spent_.clear();
    }
    if (!waitReady(lock, until)) return Item::Kind::TimedOut;
    if (cancelled_) return Item::Kind::Cancelled;
    if (head_ == 0) {
        // The two vectors trade places, so neither allocates once both have grown.
        batch.items_.swap(items_);
    } else {
        // Some items were already taken singly by wait, so only those from head_ on are moved; a
        // swap would hand the emptied ones out again.
        batch.items_.assign(std::make_move_iterator(items_.begin() + static_cast<long>(head_)),
                            std::make_move_iterator(items_.end()));
        items_.clear();
        head_ = 0;
    }
    // The whole queue has left, so both counts drop to zero. The count is passed by value, so the
    // subtraction does not disturb the test that follows it.
    const bool room = inputTaken(inputQueued_);
    const bool sentRoom = sentTaken(sentQueued_);
    lock.unlock();
    if (room) room_.notify_one();
    if (sentRoom) sentRoom_.notify_all();
    return Item::Kind::Message;
}

std::optional<Error> Inbox::pendingError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

std::optional<Error> Inbox::close() {
    std::vector<Item> dropped;
    std::vector<Msg> spent;
    std::optional<Error> pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        cancelled_ = true;
        // Swapped into locals declared outside the locked block, so the destructors of dropped
        // messages run without the mutex held.
        dropped.swap(items_);
        spent.swap(spent_);
        head_ = 0;
        inputQueued_ = 0;
        sentQueued_ = 0;
        // Copied, not moved, so pendingError still reports the fault after closing.
        pending = pending_;
    }
    ready_.notify_all();
    room_.notify_all();
    sentRoom_.notify_all();
    return pending;
}

bool Inbox::closed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

}  // namespace searchbox::runtime
