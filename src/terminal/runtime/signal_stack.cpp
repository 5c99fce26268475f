#include "terminal/runtime/signal_stack.h"

#include <signal.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace searchbox::runtime {
namespace {

// The ending-signal handler writes the end's sequences and sets the attributes: a few small
// frames, far less than this even in a debug build.
constexpr std::size_t kHandlerRoom = std::size_t{64} * 1024;

std::size_t pageSize() {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

}  // namespace

std::size_t SignalStack::size() {
    // SIGSTKSZ is a constant of old, too small for the signal frame of processors with wide
    // vector registers; the C library and the kernel tell the real need.
    std::size_t least = static_cast<std::size_t>(SIGSTKSZ);
#ifdef _SC_SIGSTKSZ
    if (const long asked = ::sysconf(_SC_SIGSTKSZ); asked > 0)
        least = std::max(least, static_cast<std::size_t>(asked));
#endif
#ifdef AT_MINSIGSTKSZ
    least = std::max(least, static_cast<std::size_t>(::getauxval(AT_MINSIGSTKSZ)));
#endif
    const std::size_t page = pageSize();
    return (least + kHandlerRoom + page - 1) / page * page;
}

SignalStack::SignalStack() : owner_(::pthread_self()) {
    stack_t current = {};
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    const std::size_t page = pageSize();
    const std::size_t bytes = size();
    void* mapping = ::mmap(nullptr, page + bytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return;
    // Stacks grow down: a handler that outgrew this one would fault on the page below it
    // instead of writing over whatever lay there.
    ::mprotect(mapping, page, PROT_NONE);
    stack_t stack = {};
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = bytes;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(mapping, page + bytes);
        return;
    }
    mapping_ = mapping;
    mappingSize_ = page + bytes;
}

SignalStack::~SignalStack() {
    if (mapping_ == nullptr) return;
    // Another thread's stack cannot be taken down from here: left to it, the memory stays.
    if (::pthread_equal(owner_, ::pthread_self()) == 0) return;
    stack_t current = {};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
        static_cast<char*>(current.ss_sp) == static_cast<char*>(mapping_) + pageSize()) {
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        if (::sigaltstack(&off, nullptr) != 0) return;  // still in use: keep the memory
    }
    ::munmap(mapping_, mappingSize_);
}

}  // namespace searchbox::runtime
