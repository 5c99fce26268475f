// Runs an external program by its path (never through a shell) with no input, and hands its
// standard output and its error output, apart, to sinks as they are read. The only place in the
// field that starts a process; it keeps nothing of the output itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "searchbox/core/error.h"

namespace searchbox::field {

// Takes what a running program writes to one of its outputs, one read at a time, on the thread
// that runs the program. What it keeps is its own choice: the program is drained to its end
// whatever the sink does with the bytes.
class OutputSink {
  public:
    virtual void take(std::string_view chunk) = 0;

  protected:
    ~OutputSink() = default;
};

// Keeps the first bytes of an output, up to a bound, and drops the rest.
class OutputPrefix final : public OutputSink {
  public:
    explicit OutputPrefix(std::size_t most) : most_(most) {}
    void take(std::string_view chunk) override;
    const std::string& text() const { return text_; }

  private:
    std::size_t most_;
    std::string text_;
};

// How a program that was started ended.
struct ProgramEnd {
    int exitStatus = 0;  // the exit status when the program ended by itself
    int signal = 0;      // the signal that ended it, or 0
};

// `path` is the program to start; `arguments` its argument list, the program's name first.
// Standard input is /dev/null. Returns once the program has ended and both outputs are at their
// end. A program that cannot be started, or whose outputs cannot be read, is an error; how it
// ended is in the result.
terminal::Result<ProgramEnd> runProgram(const std::string& path,
                                        const std::vector<std::string>& arguments,
                                        OutputSink& output, OutputSink& errorOutput);

}  // namespace searchbox::field
