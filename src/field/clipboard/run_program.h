// Runs an external program by its path (never through a shell) with no input, and hands its
// standard output and its error output, apart, to sinks as they are read, until the program ends,
// the sink of its output has enough, or it has written nothing for a while: then it is ended. The
// only place in the field that starts a process; it keeps nothing of the output itself, and every
// program it starts is in the table of children that the end of a run ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "searchbox/core/error.h"

namespace searchbox::clipboard {

using namespace searchbox::core;

// Takes what a running program writes to one of its outputs, one read at a time, on the thread
// that runs the program. What it keeps is its own choice; once the sink of standard output has
// enough, nothing more is read and the program is ended.
class OutputSink {
  public:
    virtual void take(std::string_view chunk) = 0;
    // Whether it wants no more of the output.
    virtual bool hasEnough() const { return false; }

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

// A program that has written nothing to its standard output for this long is ended.
inline constexpr std::chrono::milliseconds kSilencePatience{5000};

// How a program that was started ended.
struct ProgramEnd {
    enum class Cause {
        itself,     // it exited or died by itself
        hadEnough,  // ended by us: the output's sink had enough
        wasSilent,  // ended by us: nothing on its standard output for the patience
    };
    Cause cause = Cause::itself;
    int exitStatus = 0;  // the exit status when the program ended by itself
    int signal = 0;      // the signal that ended it, or 0
};

// `path` is the program to start; `arguments` its argument list, the program's name first.
// Standard input is /dev/null. The program leads a process group of its own, so that ending it
// ends what it started too. Returns once the program has ended and been reaped: by itself (what
// it wrote before its end is taken, even if something it started still holds its outputs open),
// or ended by us, first asked (SIGTERM) and then killed, when the output has enough or after
// `silence` with nothing written to standard output. A program that cannot be started, whose
// outputs cannot be read, or that the end of the run took over is an error; how it ended is in
// the result.
core::Result<ProgramEnd> runProgram(const std::string& path,
                                    const std::vector<std::string>& arguments, OutputSink& output,
                                    OutputSink& errorOutput,
                                    std::chrono::milliseconds silence = kSilencePatience);

}  // namespace searchbox::clipboard
