// Errors as values: an error's text, wrapping, the system's reason for an errno, and a small
// result type. Nothing here throws.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace searchbox::core {

struct Error {
    std::string text;
    friend bool operator==(const Error&, const Error&) = default;
};

// "words: inner", the form of an error that wraps another.
Error wrapError(std::string_view words, const Error& inner);

// The operating system's description of an error number, starting with a lower-case letter
// ("no such device or address").
std::string systemReason(int errnum);
Error systemError(int errnum);

// A value or an error.
template <class T>
class Result {
  public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    const Error& error() const { return std::get<1>(state_); }

  private:
    std::variant<T, Error> state_;
};

// Success carries nothing; failure carries the error. Since a Status holds something only on
// failure while a Result is true on success, call sites read each for what it is: a Result by
// ok(), a Status by a name that says failure (`if (Status failed = step()) ...`).
using Status = std::optional<Error>;

}  // namespace searchbox::core
