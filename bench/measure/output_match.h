// What a user sees of a program's output, for telling when a change is shown: the output with its
// escape sequences taken out (kept across reads), and the matchers that look at it or at the raw
// bytes since a mark. Pure; owns nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace searchbox::measure {

// Escape sequences taken out of the output, kept across reads.
class TextOnly {
  public:
    void feed(std::string_view bytes, std::string& out);

  private:
    enum class State { ground, escape, intermediate, csi, string, stringEscape };
    State state_ = State::ground;
};

// Output read since the last mark: the raw bytes and the text without escape sequences.
struct Seen {
    std::string raw;
    std::string text;
};
using Matcher = std::function<bool(const Seen&)>;

Matcher textHas(std::string needle);
Matcher rawHas(std::string needle);
// An erase-characters sequence, CSI n X.
bool hasEraseCharacters(const std::string& raw);

}  // namespace searchbox::measure
