// What a scheduler that keeps a timer's deadline on its own clock does with the timer: run it out
// when the deadline comes, and hear once when it finishes, however it finishes. Private to the
// parts (the runner's delayed commands, and tests that skip a wait); clients only wait and cancel.
#pragma once

#include <functional>

#include "searchbox/core/timer.h"

namespace searchbox::core {

class TimerControl {
  public:
    // Lets the timer run out now, as if its deadline had come. A cancelled timer stays cancelled.
    static void runOut(Timer& timer);

    // `finished` is called once, on the thread that cancels the timer or runs it out, without any
    // lock held; at once when that has happened already. Each scheduling of the timer adds its
    // own.
    static void onFinished(Timer& timer, std::function<void()> finished);
};

}  // namespace searchbox::core
