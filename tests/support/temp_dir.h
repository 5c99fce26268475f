// A temporary directory for a test's fake programs and files, removed with everything in it when
// the test is done. Touches nothing outside it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace searchbox::test {

class TempDir {
  public:
    explicit TempDir(std::string_view prefix = "searchbox-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Lets every user in, for a program the test runs as another user.
    void openToAll() const;
    // An executable shell script named `name` in this directory.
    void addScript(const std::string& name, const std::string& body) const;

  private:
    std::filesystem::path path_;
};

}  // namespace searchbox::test
