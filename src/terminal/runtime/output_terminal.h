// Where the runner draws: standard output, or the controlling terminal (/dev/tty) opened for
// writing when the run is to draw on the terminal whatever standard output is. Owns and closes
// only a descriptor it opened itself; never writes.
#pragma once

#include <optional>

#include "searchbox/core/error.h"

namespace searchbox::runtime {

using namespace searchbox::core;

class OutputTerminal {
  public:
    // Standard output, or /dev/tty when `drawOnTerminal`; a failed open is kept for `failure`.
    explicit OutputTerminal(bool drawOnTerminal);
    ~OutputTerminal();
    OutputTerminal(const OutputTerminal&) = delete;
    OutputTerminal& operator=(const OutputTerminal&) = delete;

    // The descriptor to draw on; standard output's number while `failure` holds an error, so
    // that nothing ever writes to a closed or foreign descriptor.
    int fd() const { return fd_; }
    // "could not open a new TTY: open /dev/tty: <reason>" when /dev/tty could not be opened.
    const Status& failure() const { return failure_; }

  private:
    int fd_;
    bool owned_ = false;
    Status failure_;
};

}  // namespace searchbox::runtime
