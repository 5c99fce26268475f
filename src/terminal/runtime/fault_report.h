// Fault reports: the "Caught panic:" text for standard output, the description of the exception
// being handled and a trace of the active calls for standard error. Writes only where told to.
#pragma once

#include <string>
#include <string_view>

namespace searchbox::runtime {

inline constexpr std::string_view kLoopFaultHeading = "Caught panic:";
inline constexpr std::string_view kCommandFaultHeading = "Caught panic in a background activity:";

// The heading, an empty line, the description, an empty line, "Restoring terminal...", and an
// empty line.
std::string faultReport(std::string_view heading, std::string_view description);

// Call only inside a catch block: what() of a standard exception, or a note that it is another.
std::string describeCurrentException();

// The active calls at the moment of capture, written later, for example once the terminal has
// been restored.
class CallTrace {
  public:
    static CallTrace capture();
    // A heading line, then one line per call.
    std::string text() const;

  private:
    static constexpr int kDepth = 64;
    void* frames_[kDepth] = {};
    int size_ = 0;
};

}  // namespace searchbox::runtime
