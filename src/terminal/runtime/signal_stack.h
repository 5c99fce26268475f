// An alternate signal stack for the calling thread. A thread that overflows its stack faults on
// the guard page below it, and the kernel can only run a handler for that fault on a stack of
// its own: without one the process dies at once, the terminal still raw. Made and dropped on the
// same thread; a thread that has one already (a sanitizer sets up its own) keeps it. Never fails:
// where the memory is refused the thread runs on as before, without one.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace searchbox::runtime {

class SignalStack {
  public:
    // Gives the calling thread an alternate signal stack unless it has one.
    SignalStack();
    // Takes the stack down again and frees it, on the thread that made it.
    ~SignalStack();
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

    // The bytes of each stack: the most that the system asks for (SIGSTKSZ, sysconf and the
    // kernel's own minimum for this processor's signal frame), with room for the handler's work.
    static std::size_t size();
    // Whether this one is in place (false where the thread had its own or none could be made).
    bool installed() const { return mapping_ != nullptr; }

  private:
    void* mapping_ = nullptr;  // a guard page, then the stack
    std::size_t mappingSize_ = 0;
    pthread_t owner_{};
};

}  // namespace searchbox::runtime
