// Asking the terminal where its cursor is (CSI 6 n) and reading the answer (CSI row ; column R)
// from the input terminal, before the input reader starts: the one question an inline run asks.
// Whatever else arrives meanwhile is a key typed ahead, kept in order for the decoder. The scan
// is a pure value; only askCursorPosition touches descriptors.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace searchbox::runtime {

struct CursorPosition {
    std::int64_t row = 0;     // from 1
    std::int64_t column = 0;  // from 1
};

// The bytes read after the question: the first whole report found in them, and every other
// byte, in order.
class CursorReportScan {
  public:
    // True once the report has been found; bytes fed after that are kept as typed.
    bool feed(std::string_view bytes);
    const std::optional<CursorPosition>& position() const { return position_; }
    // Everything read that is not the report.
    std::string typed() const;

  private:
    void scan();
    std::string read_;
    std::size_t scanFrom_ = 0;
    std::size_t reportAt_ = 0;
    std::size_t reportSize_ = 0;
    std::optional<CursorPosition> position_;
};

struct CursorAnswer {
    std::optional<CursorPosition> position;  // none: the terminal did not answer in time
    std::string typed;
};

inline constexpr std::string_view kAskCursorPosition = "\x1b[6n";
// The start's patience for a terminal that does not answer: per byte, as the background query.
inline constexpr std::chrono::milliseconds kAnswerPatience{5000};

// Reads the answer to a question already written from `inputFd`, waiting at most `patience` for
// each read; a wait interrupted by a signal goes on.
CursorAnswer readCursorAnswer(int inputFd, std::chrono::milliseconds patience = kAnswerPatience);

}  // namespace searchbox::runtime
