// The probes: each setting the program takes from its environment and terminal, worked out on
// the first call and kept, and the settings value made of them for the screen. Only the start-up
// (which settles them before main, while the terminal answers the background query) and main call
// them; below the screen every setting arrives as a value, and the decisions themselves are the
// pure functions of the libraries. Each probe is safe to call from any thread.
#pragma once

#include "search_screen.h"
#include "searchbox/clipboard/clipboard.h"
#include "searchbox/style/background_query.h"
#include "searchbox/style/colour_level.h"
#include "searchbox/text/east_asian_width.h"

namespace searchbox {

// The variables each decision reads, as the process environment has them (the colour level's
// come from the style part's colourEnvironmentFromProcess).
text::EastAsianEnvironment eastAsianEnvironmentFromProcess();
style::BackgroundEnvironment backgroundEnvironmentFromProcess();

// The colour level of standard output.
style::ColourLevel processColourLevel();
// The East Asian width setting.
bool processEastAsianWidth();
// The clipboard choice, from WAYLAND_DISPLAY and PATH; never destroyed.
const clipboard::ClipboardChoice& processClipboard();
// The background query of the terminal on standard output, made on the first call. `meanwhile`
// runs once in every call: while the terminal answers when this call makes the query, else at
// once.
const style::BackgroundQueryResult& processBackgroundQuery(
    const style::WhileAnswering& meanwhile = {});
// Whether that background is dark.
bool processDarkBackground(const style::WhileAnswering& meanwhile = {});

// The colour level, the East Asian width setting and the clipboard choice, for initialModel.
Settings processSettings();

}  // namespace searchbox
