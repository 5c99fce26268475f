// The cursor's blink timer: a cancellable one-shot timer shared between the field, which may
// cancel it from the loop, and the blink timer command, which waits for it (or whose wait the
// runner keeps on its own clock). The field only makes the command; it never runs it.
#pragma once

#include "searchbox/core/timer.h"

namespace searchbox::field {

using BlinkTimer = core::Timer;

}  // namespace searchbox::field
