// The continuous-integration rule shared by the colour level and the background query, from the
// value of CI handed in. Pure.
#pragma once

#include <optional>
#include <string>

namespace searchbox::style {

// CI set and not empty: under it nothing counts as a terminal, whatever isTerminal says, so that
// a CI log gets no colour and no query.
bool underCi(const std::optional<std::string>& ci);

}  // namespace searchbox::style
