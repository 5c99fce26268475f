#include "support/search_session.h"

#include <charconv>
#include <fstream>
#include <system_error>

namespace sb::test {

PtyOptions isolatedOptions(std::optional<std::string_view> term,
                           const std::vector<std::string>& settings) {
    PtyOptions options;
    options.columns = kColumns;
    options.rows = kRows;
    options.environment = {"NO_COLOR",
                           "CLICOLOR",
                           "CLICOLOR_FORCE",
                           "COLORTERM",
                           "TERM_PROGRAM",
                           "GOOGLE_CLOUD_SHELL",
                           "CI",
                           "COLORFGBG",
                           "WAYLAND_DISPLAY",
                           term ? "TERM=" + std::string(*term) : std::string("TERM")};
    options.environment.insert(options.environment.end(), settings.begin(), settings.end());
    return options;
}

std::optional<long> peakResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("VmHWM:")) continue;
        const std::size_t digits = line.find_first_not_of(" \t", 6);
        if (digits == std::string::npos) return std::nullopt;
        long kib = 0;
        if (std::from_chars(line.data() + digits, line.data() + line.size(), kib).ec !=
            std::errc{}) {
            return std::nullopt;
        }
        return kib;
    }
    return std::nullopt;
}

}  // namespace sb::test
