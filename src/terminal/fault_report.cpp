/*
 * Puts together the text for a fault and records the active calls, so that they can be written out
 * later than they were captured.
 */
#include "terminal/fault_report.h"

#include <execinfo.h>
#include <unistd.h>

#include <exception>
#include <typeinfo>

namespace sb::terminal {

std::string faultReport(std::string_view heading, std::string_view description) {
    std::string report(heading);
    report += "\n\n";
    report += description;
    report += "\n\nRestoring terminal...\n\n";
    return report;
}

std::string describeCurrentException() {
    try {
        // Rethrows the exception being handled to learn its type, so call this only inside a catch
        // block; elsewhere it ends in std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

CallTrace CallTrace::capture() {
    CallTrace trace;
    // Returns how many frames were filled in, at most kDepth; deeper stacks are cut off.
    trace.size_ = ::backtrace(trace.frames_, kDepth);
    return trace;
}

void CallTrace::write(int fd) const {
    static constexpr std::string_view kHeading = "Active calls when the fault was caught:\n";
    [[maybe_unused]] const ssize_t n = ::write(fd, kHeading.data(), kHeading.size());
    ::backtrace_symbols_fd(frames_, size_, fd);
}

}  // namespace sb::terminal
