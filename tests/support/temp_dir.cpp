/*
 * Creates the directory on construction and deletes the whole tree on destruction.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

namespace searchbox::test {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name; on failure path_
    // stays empty.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
}

void TempDir::openToAll() const {
    ::chmod(path_.c_str(), 0777);
}

void TempDir::addScript(const std::string& name, const std::string& body) const {
    const fs::path file = path_ / name;
    // The unnamed stream closes at the end of this statement, so the script is complete before it
    // becomes executable.
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    ::chmod(file.c_str(), 0755);
}

}  // namespace searchbox::test
