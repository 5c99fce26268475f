// The layering of src/ and include/: every #include "…" against the directions its room may point
// in, public headers including public headers alone, and each room's library linking exactly the
// rooms that its files include.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A room: the files of one directory under src/ (a program under its generate/ included) with
// its public headers under include/, or a few files named one by one. `mayInclude` empty means
// any room at all.
struct Room {
    std::string_view name;
    std::string_view directory;
    std::string_view publicDirectory;  // under include/; empty: none
    std::vector<std::string_view> files;
    std::vector<std::string_view> mayInclude;
    std::string_view library;  // the library of the room's files but its generators; empty: none
};

constexpr std::string_view kText = "text";
constexpr std::string_view kCore = "terminal/core";
constexpr std::string_view kInput = "terminal/input";
constexpr std::string_view kStyle = "terminal/style";
constexpr std::string_view kRuntime = "terminal/runtime";
constexpr std::string_view kField = "field";
constexpr std::string_view kClipboard = "field/clipboard";

// The allowed table. The screen and the start-up may include anything; they link what they
// need through the field and the runtime, so their links are not held to their includes.
const std::vector<Room>& rooms() {
    static const std::vector<Room> table = {
        {kText, "text", "searchbox/text", {}, {kText}, "searchbox_text"},
        {kCore, "terminal/core", "searchbox/core", {}, {kCore, kText}, "searchbox_core"},
        {kInput,
         "terminal/input",
         "searchbox/input",
         {},
         {kInput, kCore, kText},
         "searchbox_input"},
        {kStyle,
         "terminal/style",
         "searchbox/style",
         {},
         {kStyle, kCore, kText},
         "searchbox_style"},
        {kRuntime,
         "terminal/runtime",
         "searchbox/runtime",
         {},
         {kRuntime, kCore, kInput, kText},
         "searchbox_runtime"},
        {kField,
         "field",
         "searchbox/field",
         {},
         {kField, kCore, kInput, kStyle, kText},
         "searchbox_field"},
        {kClipboard,
         "field/clipboard",
         "searchbox/clipboard",
         {},
         {kClipboard, kField, kCore, kInput, kStyle, kText},
         "searchbox_clipboard"},
        {"screen", "", "", {"search_screen.h", "search_screen.cpp", "main.cpp"}, {}, ""},
        {"start-up",
         "",
         "",
         {"start_up.cpp", "process_settings.h", "process_settings.cpp"},
         {},
         ""},
    };
    return table;
}

// The room of a path under src/ or include/, or none: a file outside every room is a fault of
// its own.
const Room* roomOf(const std::string& path) {
    const std::string directory = fs::path(path).parent_path().generic_string();
    for (const Room& room : rooms()) {
        if (!room.publicDirectory.empty() && directory == room.publicDirectory) return &room;
        if (room.directory.empty()) {
            if (std::find(room.files.begin(), room.files.end(), path) != room.files.end())
                return &room;
        } else if (directory == room.directory ||
                   directory == std::string(room.directory) + "/generate") {
            return &room;
        }
    }
    return nullptr;
}

bool isGenerator(const std::string& path) {
    return fs::path(path).parent_path().filename() == "generate";
}

bool mayInclude(const Room& from, const Room& to) {
    return from.mayInclude.empty() || std::find(from.mayInclude.begin(), from.mayInclude.end(),
                                                to.name) != from.mayInclude.end();
}

// The path of a quoted include on this line, or none.
std::optional<std::string> quotedInclude(std::string_view line) {
    const auto skipSpaces = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipSpaces();
    if (!line.starts_with('#')) return std::nullopt;
    line.remove_prefix(1);
    skipSpaces();
    if (!line.starts_with("include")) return std::nullopt;
    line.remove_prefix(std::string_view("include").size());
    skipSpaces();
    if (!line.starts_with('"')) return std::nullopt;
    line.remove_prefix(1);
    const std::size_t end = line.find('"');
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(0, end));
}

struct Include {
    std::string file;      // under src/ or include/
    std::string included;  // as written, which is also its path under src/ or include/
};

fs::path sourceRoot() {
    return fs::path(SEARCHBOX_SOURCE_DIR) / "src";
}

fs::path publicRoot() {
    return fs::path(SEARCHBOX_SOURCE_DIR) / "include";
}

bool isPublic(const std::string& path) {
    return fs::is_regular_file(publicRoot() / path);
}

// Where a path under one of the two roots lies: the public headers first, as the compiler looks.
fs::path located(const std::string& path) {
    return isPublic(path) ? publicRoot() / path : sourceRoot() / path;
}

std::string shown(const std::string& path) {
    return (isPublic(path) ? "include/" : "src/") + path;
}

// Every source and header under src/ and include/ (paths under their root, sorted).
std::vector<std::string> sourceFiles() {
    std::vector<std::string> files;
    for (const fs::path& root : {sourceRoot(), publicRoot()}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            const fs::path& path = entry.path();
            if (entry.is_regular_file() && (path.extension() == ".h" || path.extension() == ".cpp"))
                files.push_back(path.lexically_relative(root).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<Include> includesOf(const std::string& file) {
    std::vector<Include> includes;
    std::ifstream in(located(file));
    for (std::string line; std::getline(in, line);)
        if (std::optional<std::string> included = quotedInclude(line))
            includes.push_back({file, std::move(*included)});
    return includes;
}

std::string edge(const Include& include) {
    return shown(include.file) + " → " + include.included;
}

TEST(IncludeDirection, QuotedIncludesAreFoundInEveryForm) {
    struct Case {
        std::string_view line;
        std::optional<std::string> included;
    };
    const Case cases[] = {
        {R"(#include "searchbox/text/utf8.h")", "searchbox/text/utf8.h"},
        {R"(  #  include   "searchbox/core/error.h"  // why)", "searchbox/core/error.h"},
        {"\t#include\t\"field/words.h\"", "field/words.h"},
        {"#include <vector>", std::nullopt},
        {R"(// #include "searchbox/text/utf8.h")", std::nullopt},
        {R"(#define HEADER "searchbox/text/utf8.h")", std::nullopt},
        {R"(#include "unterminated)", std::nullopt},
        {"#pragma once", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(quotedInclude(c.line), c.included) << c.line;
}

TEST(IncludeDirection, PathsBelongToTheirRooms) {
    struct Case {
        std::string path;
        std::string_view room;  // empty: none
    };
    const Case cases[] = {
        {"text/utf8.cpp", kText},
        {"searchbox/text/utf8.h", kText},
        {"text/generate/unicode_tables_generator.cpp", kText},
        {"terminal/core/error.cpp", kCore},
        {"terminal/style/generate/palette_table_generator.cpp", kStyle},
        {"terminal/runtime/inbox.h", kRuntime},
        {"searchbox/runtime/runner.h", kRuntime},
        {"searchbox/core/error.h", kCore},
        {"searchbox/field/text_input.h", kField},
        {"searchbox/clipboard/clipboard.h", kClipboard},
        {"field/clipboard/run_program.cpp", kClipboard},
        {"search_screen.h", "screen"},
        {"main.cpp", "screen"},
        {"start_up.cpp", "start-up"},
        {"process_settings.h", "start-up"},
        {"terminal/error.h", ""},
        {"terminal/runtime/more/thing.h", ""},
        {"text/generate/more/tool.cpp", ""},
        {"helpers.h", ""},
        {"searchbox/helpers.h", ""},
        {"searchbox/terminal/error.h", ""},
    };
    for (const Case& c : cases) {
        const Room* room = roomOf(c.path);
        EXPECT_EQ(room != nullptr ? room->name : "", c.room) << c.path;
    }
}

TEST(IncludeDirection, EveryIncludeUnderSrcPointsAnAllowedWay) {
    const std::vector<std::string> files = sourceFiles();
    std::set<std::string_view> roomsSeen;
    std::vector<std::string> offending;
    for (const std::string& file : files) {
        const Room* from = roomOf(file);
        if (from == nullptr) {
            offending.push_back(shown(file) + " is in no room of the table");
            continue;
        }
        roomsSeen.insert(from->name);
        for (const Include& include : includesOf(file)) {
            const Room* to = roomOf(include.included);
            if (!fs::is_regular_file(located(include.included))) {
                offending.push_back(edge(include) + " (no such file under src/ or include/)");
            } else if (isPublic(file) && !isPublic(include.included)) {
                // An installed header could not find it.
                offending.push_back(edge(include) + " (a public header including a private one)");
            } else if (to == nullptr || !mayInclude(*from, *to)) {
                offending.push_back(edge(include));
            }
        }
    }
    // A table whose rooms have moved away would pass over nothing.
    for (const Room& room : rooms())
        EXPECT_TRUE(roomsSeen.contains(room.name)) << "no file in room " << room.name;
    std::string report;
    for (const std::string& line : offending) report += line + "\n";
    EXPECT_TRUE(offending.empty()) << "includes outside the allowed table:\n" << report;
}

// The project libraries each library links directly, from the file the build writes.
std::map<std::string, std::set<std::string>> libraryLinks() {
    std::map<std::string, std::set<std::string>> links;
    std::ifstream in(SEARCHBOX_LIBRARY_LINKS);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string library;
        if (!(words >> library)) continue;
        std::set<std::string>& linked = links[library];
        for (std::string link; words >> link;)
            if (link.starts_with("searchbox_")) linked.insert(link);
    }
    return links;
}

TEST(IncludeDirection, EachRoomLinksTheRoomsItIncludes) {
    std::map<std::string_view, std::set<std::string>> included;  // by room, in library names
    for (const std::string& file : sourceFiles()) {
        const Room* from = roomOf(file);
        // The generators are programs of their own, linked apart from the room's library.
        if (from == nullptr || from->library.empty() || isGenerator(file)) continue;
        std::set<std::string>& libraries = included[from->name];
        for (const Include& include : includesOf(file)) {
            const Room* to = roomOf(include.included);
            if (to != nullptr && to != from && !to->library.empty())
                libraries.insert(std::string(to->library));
        }
    }
    const std::map<std::string, std::set<std::string>> links = libraryLinks();
    ASSERT_FALSE(links.empty()) << "no links read from " << SEARCHBOX_LIBRARY_LINKS;
    for (const Room& room : rooms()) {
        if (room.library.empty()) continue;
        const auto linked = links.find(std::string(room.library));
        ASSERT_NE(linked, links.end()) << room.library << " is not in " << SEARCHBOX_LIBRARY_LINKS;
        for (const std::string& library : linked->second)
            EXPECT_TRUE(included[room.name].contains(library))
                << room.library << " links " << library << " but includes nothing of it";
        for (const std::string& library : included[room.name])
            EXPECT_TRUE(linked->second.contains(library))
                << room.library << " includes " << library << " but does not link it";
    }
}

}  // namespace
