/*
 * Runs a function on a POSIX thread by way of a heap copy: start allocates it and runBody frees it
 * once the body returns. The flag started_ alone tells whether the handle still has to be joined
 * or detached. Joining, detaching and moving from a Thread clear it, so a handle is given up just
 * once.
 */
#include "terminal/runtime/thread.h"

#include <memory>
#include <utility>

#include "terminal/runtime/signal_stack.h"

namespace searchbox::runtime {

using namespace searchbox::core;
namespace {

void* runBody(void* raw) {
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    // Up for as long as the body runs, so that a fault of any depth reaches its handler.
    const SignalStack signalStack;
    (*body)();
    return nullptr;
}

}  // namespace

Result<Thread> Thread::start(std::function<void()> body) {
    pthread_attr_t attributes;
    if (const int e = ::pthread_attr_init(&attributes)) return systemError(e);
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    Thread thread;
    int e = ::pthread_attr_setstacksize(&attributes, kStackSize);
    if (e == 0) e = ::pthread_create(&thread.handle_, &attributes, runBody, owned.get());
    ::pthread_attr_destroy(&attributes);
    // On failure no thread received the pointer, so owned still frees the function on return.
    if (e != 0) return systemError(e);
    static_cast<void>(owned.release());  // the thread frees it
    thread.started_ = true;
    return thread;
}

Thread::~Thread() {
    detach();
}

Thread::Thread(Thread&& other) noexcept
    : handle_(other.handle_), started_(std::exchange(other.started_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
    if (this != &other) {
        // The thread held so far is let go first; overwriting its handle would leave it neither
        // joined nor detached.
        detach();
        handle_ = other.handle_;
        started_ = std::exchange(other.started_, false);
    }
    return *this;
}

void Thread::join() {
    if (!started_) return;
    started_ = false;
    ::pthread_join(handle_, nullptr);
}

void Thread::detach() {
    if (!started_) return;
    started_ = false;
    ::pthread_detach(handle_);
}

}  // namespace searchbox::runtime
