// Messages: values of any type handed to a screen model's Update. The terminal layer defines a
// few of its own; other layers define theirs without the terminal layer knowing them.
#pragma once

#include <any>

namespace searchbox::terminal {

// An empty Msg is an absent message (a command that yielded none); the loop drops it.
using Msg = std::any;

// The message as a T, or null when it holds something else.
template <class T>
const T* msgAs(const Msg& msg) {
    return std::any_cast<T>(&msg);
}

}  // namespace searchbox::terminal
