/*
 * Turns text files under /proc into numbers for one process. Each public function builds paths
 * from the pid, reads the files whole and picks fields out of the text; sampleCpu adds up the
 * threads' own files, then takes CPU ticks from the process's stat. Nothing is kept between calls,
 * so a rate needs two samples subtracted.
 */
#include "measure/proc_readings.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace searchbox::measure {
namespace {

// A file that cannot be opened gives an empty string, which the parsing below turns into -1 or 0.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> taskDirs(pid_t pid) {
    std::vector<std::string> dirs;
    const std::string base = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(base.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') dirs.push_back(base + "/" + e->d_name);
        closedir(d);
    }
    return dirs;
}

// The first match counts: "voluntary_ctxt_switches:" is also the tail of the nonvoluntary line,
// and is found rightly because the kernel prints the voluntary line first.
long statusField(const std::string& status, const std::string& name) {
    const std::size_t at = status.find(name + ":");
    if (at == std::string::npos) return -1;
    return std::strtol(status.c_str() + at + name.size() + 1, nullptr, 10);
}

}  // namespace

long vmHwmKiB(pid_t pid) {
    return statusField(readFile("/proc/" + std::to_string(pid) + "/status"), "VmHWM");
}

CpuSample sampleCpu(pid_t pid) {
    CpuSample s;
    for (const std::string& dir : taskDirs(pid)) {
        const std::string status = readFile(dir + "/status");
        s.contextSwitches += std::max(0L, statusField(status, "voluntary_ctxt_switches")) +
                             std::max(0L, statusField(status, "nonvoluntary_ctxt_switches"));
        s.runMs += std::strtod(readFile(dir + "/schedstat").c_str(), nullptr) / 1e6;
        ++s.threads;
    }
    // Fields 14 and 15 of /proc/<pid>/stat count every thread, living or ended.
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name may itself hold spaces or ')', so fields are counted from the last ')'; two
    // characters further on, field 3 begins.
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14) ticks += std::strtod(field.c_str(), nullptr);
        // At 100 ticks a second, 3 ticks give 30 ms.
        s.statMs = ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return s;
}

}  // namespace searchbox::measure
