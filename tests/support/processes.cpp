/*
 * Answers questions about processes from /proc instead of waiting on them, so they need not be the
 * caller's children. readStat does the parsing; the checks built on it count states Z and X as
 * ended.
 */
#include "support/processes.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace searchbox::test {
namespace {

// The state and process group from /proc/<pid>/stat: the fields after the name, which may
// itself hold spaces and parentheses.
bool readStat(pid_t pid, char& state, pid_t& group) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // The last ')' ends the name: in "7 (a) b) S 1 7" the fields start at " S 1 7".
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return false;
    std::istringstream fields(line.substr(nameEnd + 1));
    pid_t parent = 0;
    return static_cast<bool>(fields >> state >> parent >> group);
}

}  // namespace

bool processRuns(pid_t pid) {
    char state = 0;
    pid_t group = 0;
    return readStat(pid, state, group) && state != 'Z' && state != 'X';
}

std::vector<pid_t> runningInGroup(pid_t group) {
    std::vector<pid_t> members;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return members;
    while (const dirent* entry = ::readdir(proc)) {
        // atoi gives 0 for entries such as "self", which the pid > 0 test drops.
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        char state = 0;
        pid_t itsGroup = 0;
        // A process may vanish after readdir listed it; readStat then fails and it is left out.
        if (pid > 0 && readStat(pid, state, itsGroup) && itsGroup == group && state != 'Z' &&
            state != 'X')
            members.push_back(pid);
    }
    ::closedir(proc);
    return members;
}

bool waitUntilGone(pid_t pid, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // The pid also serves as a group id, so members that outlive their group leader are waited
        // for.
        if (!processRuns(pid) && runningInGroup(pid).empty()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

pid_t pidInFile(const std::string& path) {
    std::ifstream file(path);
    pid_t pid = 0;
    file >> pid;
    return pid;
}

}  // namespace searchbox::test
