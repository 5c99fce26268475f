// Running a thread out of stack on purpose, for the tests of what a stack overflow leaves behind:
// a recursion that never ends, with frames the compiler can neither fold nor drop. Never returns.
#pragma once

namespace searchbox::test {

// Deeper than any stack: no call ever reaches this depth.
inline volatile int gUnreachedDepth = -1;

inline int recurseWithoutEnd(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == gUnreachedDepth) return frame[0];
    return recurseWithoutEnd(depth + 1) + frame[0];
}

}  // namespace searchbox::test
