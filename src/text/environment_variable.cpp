/*
 * Copies the value out, since later environment changes may invalidate the pointer getenv returns.
 */
#include "text/environment_variable.h"

#include <cstdlib>

namespace sb::text {

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace sb::text
