// The picker's list: the lines read so far, the ones that contain the typed text and the
// selection among them, and what Enter, Esc and Ctrl+C end the program with. Pure: it reads no
// descriptor and draws nothing; the model in pick.cpp holds it and the reader thread feeds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pick {

// Whole lines as they were read, each ending with LF in `bytes`, and where each one starts.
struct LineChunk {
    std::string bytes;
    std::vector<std::uint32_t> starts;
};

// Cuts the bytes of standard input into chunks of whole lines. The reader thread does this, so
// the loop never looks for line ends.
class LineSplitter {
  public:
    // The lines that the bytes complete, if any; an unfinished last line waits for more.
    std::optional<LineChunk> feed(std::string_view bytes);
    // At the end of the input: the unfinished last line, given its LF.
    std::optional<LineChunk> finish();

  private:
    std::string carry_;
};

class PickList {
  public:
    explicit PickList(std::size_t rows) : rows_(rows == 0 ? 1 : rows) {}

    // New lines go after the ones before; those that match the query join the matches at the
    // end, and the selection stays where it was.
    void add(LineChunk chunk);
    // The typed text, matched with ASCII letters folded: a line matches when it contains it.
    // A changed query selects the first match again.
    void setQuery(std::string_view query);
    void moveDown();
    void moveUp();
    // How many of the matches are shown at most (at least one).
    void setRows(std::size_t rows);

    std::size_t lineCount() const { return lineCount_; }
    std::size_t matchCount() const { return matches_.size(); }
    // The selected line without its LF, or nothing when no line matches.
    std::optional<std::string_view> selected() const;
    std::size_t selectedIndex() const { return selected_; }

    struct Shown {
        std::vector<std::string_view> lines;  // the matches shown, in input order
        std::size_t selectedRow = 0;          // which of them is selected
    };
    // The matches on the rows, scrolled so that the selection is among them.
    Shown shown() const;

  private:
    struct Chunk {
        std::string bytes;
        std::vector<std::uint32_t> starts;
        std::size_t firstLine = 0;
    };
    std::string_view line(std::size_t index) const;
    std::string_view line(const Chunk& chunk, std::size_t k) const;
    void matchChunk(const Chunk& chunk);
    void keepSelectionShown();

    std::size_t rows_;
    std::deque<Chunk> chunks_;  // a deque: added chunks never move the bytes of earlier ones
    std::size_t lineCount_ = 0;
    std::string query_;  // folded
    std::vector<std::uint32_t> matches_;
    std::size_t selected_ = 0;
    std::size_t top_ = 0;  // the first match on the rows
};

// Whether the line contains the needle, ASCII letters folded; the needle is folded already.
bool containsFolded(std::string_view line, std::string_view foldedNeedle);
std::string foldAscii(std::string_view text);

// How the program ends after a key: what it prints on standard output and its status.
struct Ending {
    std::string printed;
    int status = 0;
};
// Enter prints the selected line and LF (status 0), or nothing when no line matches (status 1);
// Esc and Ctrl+C print nothing (status 1). Nothing for every other key.
std::optional<Ending> endingFor(std::string_view keyName, const PickList& list);

}  // namespace pick
