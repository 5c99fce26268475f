// Reading one variable of the process environment, for the few edge functions that build a
// setting's inputs from it (the colour level's, the background query's, the East Asian width's
// and the clipboard's); everything else gets those inputs as values. Never writes the environment.
#pragma once

#include <optional>
#include <string>

namespace sb::text {

// The variable's value; nothing when it is unset (an empty value is a value).
std::optional<std::string> environmentVariable(const char* name);

}  // namespace sb::text
