// The runtime's threads, each with a stack of its own fixed size: the default size comes from
// the process's stack limit, which a launcher may have set as low as 16 KiB (`ulimit -s 16`), and
// no thread of ours may depend on it. Each also has an alternate signal stack while its function
// runs, so that overflowing its stack still runs the handler that gives the terminal back. Owns
// the thread until it is joined or let go; never runs anything but the function it was given.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

#include "searchbox/core/error.h"

namespace searchbox::runtime {

using namespace searchbox::core;

class Thread {
  public:
    // Room for the deepest work done on one of our threads (a command's fault report with its
    // call trace, a clipboard program started and read), with a wide margin. Only the pages a
    // thread touches are ever backed by memory.
    static constexpr std::size_t kStackSize = std::size_t{512} * 1024;

    Thread() = default;
    // Starts `body` on a new thread; the system's reason when it refuses one.
    static Result<Thread> start(std::function<void()> body);
    ~Thread();  // a thread still joinable is let go, never waited for
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool joinable() const { return started_; }
    void join();
    // Lets the thread run on alone; it frees itself when its function returns.
    void detach();

  private:
    pthread_t handle_{};
    bool started_ = false;
};

}  // namespace searchbox::runtime
