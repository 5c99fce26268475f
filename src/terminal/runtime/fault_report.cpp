/*
 * Builds fault reports as plain strings and splits a call trace into two steps: capture stores
 * only raw return addresses, and text looks up their symbols later, so the caller picks the moment
 * to print.
 */
#include "terminal/runtime/fault_report.h"

#include <execinfo.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace searchbox::runtime {

std::string faultReport(std::string_view heading, std::string_view description) {
    std::string report(heading);
    report += "\n\n";
    report += description;
    report += "\n\nRestoring terminal...\n\n";
    return report;
}

std::string describeCurrentException() {
    try {
        // With no exception being handled, this bare throw would call std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

CallTrace CallTrace::capture() {
    CallTrace trace;
    trace.size_ = ::backtrace(trace.frames_, kDepth);
    return trace;
}

std::string CallTrace::text() const {
    std::string text = "Active calls when the fault was caught:\n";
    char** symbols = ::backtrace_symbols(frames_, size_);
    if (symbols == nullptr) return text;
    for (int i = 0; i < size_; ++i) {
        text += symbols[i];
        text += '\n';
    }
    // One free is enough: the strings lie in the same block as the pointer array.
    std::free(static_cast<void*>(symbols));
    return text;
}

}  // namespace searchbox::runtime
