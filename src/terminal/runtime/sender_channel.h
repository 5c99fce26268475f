// The run's side of a Sender: the channel every copy shares, which keeps what is sent before the
// run starts, hands everything after it to the run's inbox, and ends with the run. It never
// calls the model.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "searchbox/core/message.h"
#include "searchbox/runtime/sender.h"
#include "terminal/runtime/inbox.h"

namespace searchbox::runtime::detail {

using namespace searchbox::core;

class SenderChannel {
  public:
    // What a run holds while the channel is its own. Dropping it ends the channel for good and
    // closes the inbox, so that no send waits for a loop that has gone.
    class Attachment {
      public:
        Attachment() = default;
        Attachment(Attachment&& other) noexcept = default;
        Attachment& operator=(Attachment&& other) noexcept;
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;
        ~Attachment();

        // Whether the run has the channel.
        bool active() const { return channel_ != nullptr; }

      private:
        friend class SenderChannel;
        explicit Attachment(std::shared_ptr<SenderChannel> channel)
            : channel_(std::move(channel)) {}
        void end();

        std::shared_ptr<SenderChannel> channel_;
    };

    // Gives the sender's channel to the run whose loop runs on the calling thread: what was sent
    // so far goes to the inbox first, in order. Empty for a sender of no run or one that an
    // earlier run had.
    static Attachment attach(const Sender& sender, const std::shared_ptr<Inbox>& inbox);

    bool send(Msg msg);

  private:
    enum class State { BeforeRun, Running, Ended };

    std::mutex mutex_;
    std::condition_variable started_;  // senders waiting for the run while early_ is full
    State state_ = State::BeforeRun;
    std::vector<Msg> early_;  // sent before the run started
    std::shared_ptr<Inbox> inbox_;
    std::thread::id loopThread_;
};

}  // namespace searchbox::runtime::detail
