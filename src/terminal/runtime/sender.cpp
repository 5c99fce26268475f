#include "searchbox/runtime/sender.h"

#include <utility>

#include "terminal/runtime/sender_channel.h"

namespace searchbox::runtime {

using namespace searchbox::core;

static_assert(Sender::kBound == Inbox::kSentBound);

bool Sender::send(Msg msg) const {
    return channel_ && channel_->send(std::move(msg));
}

Sender makeSender() {
    return Sender(std::make_shared<detail::SenderChannel>());
}

namespace detail {

SenderChannel::Attachment SenderChannel::attach(const Sender& sender,
                                                const std::shared_ptr<Inbox>& inbox) {
    const std::shared_ptr<SenderChannel>& channel = sender.channel_;
    if (!channel) return {};
    {
        std::lock_guard<std::mutex> lock(channel->mutex_);
        if (channel->state_ != State::BeforeRun) return {};
        // Ahead of anything sent from now on: a send sees the run only once these are queued.
        for (Msg& msg : channel->early_) inbox->pushSent(std::move(msg), false);
        channel->early_.clear();
        channel->inbox_ = inbox;
        channel->loopThread_ = std::this_thread::get_id();
        channel->state_ = State::Running;
    }
    channel->started_.notify_all();
    return Attachment(channel);
}

bool SenderChannel::send(Msg msg) {
    if (!msg.has_value()) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    // Before the run, what is sent waits here, held at the same bound as in the inbox.
    started_.wait(lock,
                  [this] { return state_ != State::BeforeRun || early_.size() < Sender::kBound; });
    if (state_ == State::Ended) return false;
    if (state_ == State::BeforeRun) {
        early_.push_back(std::move(msg));
        return true;
    }
    const std::shared_ptr<Inbox> inbox = inbox_;
    // The loop's own thread would wait for itself.
    const bool mayWait = std::this_thread::get_id() != loopThread_;
    lock.unlock();
    return inbox->pushSent(std::move(msg), mayWait);
}

SenderChannel::Attachment& SenderChannel::Attachment::operator=(Attachment&& other) noexcept {
    if (this != &other) {
        end();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

SenderChannel::Attachment::~Attachment() {
    end();
}

void SenderChannel::Attachment::end() {
    if (!channel_) return;
    std::shared_ptr<Inbox> inbox;
    {
        std::lock_guard<std::mutex> lock(channel_->mutex_);
        channel_->state_ = State::Ended;
        inbox.swap(channel_->inbox_);
    }
    channel_->started_.notify_all();
    // A send waiting for room there returns false now.
    if (inbox) inbox->close();
    channel_.reset();
}

}  // namespace detail
}  // namespace searchbox::runtime
