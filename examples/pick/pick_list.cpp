#include "pick_list.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace pick {
namespace {

char foldByte(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The starts of the lines of `bytes`, which ends with LF.
std::vector<std::uint32_t> lineStarts(std::string_view bytes) {
    std::vector<std::uint32_t> starts;
    std::size_t at = 0;
    while (at < bytes.size()) {
        starts.push_back(static_cast<std::uint32_t>(at));
        const void* lf = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        at = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data()) + 1;
    }
    return starts;
}

LineChunk chunkOf(std::string bytes) {
    LineChunk chunk;
    chunk.starts = lineStarts(bytes);
    chunk.bytes = std::move(bytes);
    return chunk;
}

// The next byte at or after `from` that folds to the needle's first byte. A letter has two
// forms: memchr finds each (it is far faster than a byte loop), the nearer one wins and the
// other is kept until it is passed.
class FirstByteFinder {
  public:
    FirstByteFinder(const char* end, char folded) : end_(end) {
        lower_.c = folded;
        upper_.c = folded >= 'a' && folded <= 'z' ? static_cast<char>(folded - 'a' + 'A') : folded;
    }
    const char* next(const char* from) {
        const char* lower = find(from, lower_);
        if (upper_.c == lower_.c) return lower;
        const char* upper = find(from, upper_);
        if (lower == nullptr) return upper;
        if (upper == nullptr) return lower;
        return std::min(lower, upper);
    }

  private:
    struct Form {
        char c = 0;
        const char* at = nullptr;  // the last one found
        bool gone = false;         // none left before the end
    };
    const char* find(const char* from, Form& form) const {
        if (form.gone) return nullptr;
        if (form.at != nullptr && form.at >= from) return form.at;
        form.at = from < end_ ? static_cast<const char*>(std::memchr(
                                    from, form.c, static_cast<std::size_t>(end_ - from)))
                              : nullptr;
        form.gone = form.at == nullptr;
        return form.at;
    }

    const char* end_;
    Form lower_;
    Form upper_;
};

bool equalFolded(const char* text, std::string_view folded) {
    for (std::size_t i = 0; i < folded.size(); ++i)
        if (foldByte(text[i]) != folded[i]) return false;
    return true;
}

}  // namespace

std::string foldAscii(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = foldByte(c);
    return folded;
}

bool containsFolded(std::string_view line, std::string_view foldedNeedle) {
    if (foldedNeedle.empty()) return true;
    if (line.size() < foldedNeedle.size()) return false;
    const char* last = line.data() + (line.size() - foldedNeedle.size());
    FirstByteFinder first(last + 1, foldedNeedle[0]);
    for (const char* at = first.next(line.data()); at != nullptr; at = first.next(at + 1))
        if (equalFolded(at + 1, foldedNeedle.substr(1))) return true;
    return false;
}

std::optional<LineChunk> LineSplitter::feed(std::string_view bytes) {
    const std::size_t lastLf = bytes.rfind('\n');
    if (lastLf == std::string_view::npos) {
        carry_.append(bytes);
        return std::nullopt;
    }
    // Sized to the lines alone: a chunk kept for the whole run holds no spare capacity.
    std::string whole;
    whole.reserve(carry_.size() + lastLf + 1);
    whole.append(carry_).append(bytes.substr(0, lastLf + 1));
    carry_.assign(bytes.substr(lastLf + 1));
    if (carry_.empty()) carry_.shrink_to_fit();
    return chunkOf(std::move(whole));
}

std::optional<LineChunk> LineSplitter::finish() {
    if (carry_.empty()) return std::nullopt;
    std::string last = std::move(carry_);
    carry_.clear();
    last.push_back('\n');
    return chunkOf(std::move(last));
}

std::string_view PickList::line(const Chunk& chunk, std::size_t k) const {
    const std::size_t begin = chunk.starts[k];
    const std::size_t end = k + 1 < chunk.starts.size() ? chunk.starts[k + 1] : chunk.bytes.size();
    return std::string_view(chunk.bytes).substr(begin, end - begin - 1);
}

std::string_view PickList::line(std::size_t index) const {
    auto after = std::upper_bound(chunks_.begin(), chunks_.end(), index,
                                  [](std::size_t i, const Chunk& c) { return i < c.firstLine; });
    const Chunk& chunk = *(after - 1);
    return line(chunk, index - chunk.firstLine);
}

// Searches the chunk's bytes as one text rather than line by line: a hit is mapped to its line,
// and the search goes on from the next line. A needle holds no LF (the field keeps none), so a
// hit never spans two lines.
void PickList::matchChunk(const Chunk& chunk) {
    const std::size_t count = chunk.starts.size();
    if (query_.empty()) {
        for (std::size_t k = 0; k < count; ++k)
            matches_.push_back(static_cast<std::uint32_t>(chunk.firstLine + k));
        return;
    }
    if (query_.find('\n') != std::string::npos) return;
    const char* begin = chunk.bytes.data();
    const char* end = begin + chunk.bytes.size();
    if (chunk.bytes.size() < query_.size()) return;
    FirstByteFinder first(end - query_.size() + 1, query_[0]);
    const std::string_view rest = std::string_view(query_).substr(1);
    std::size_t k = 0;
    for (const char* at = first.next(begin); at != nullptr;) {
        if (!equalFolded(at + 1, rest)) {
            at = first.next(at + 1);
            continue;
        }
        const auto offset = static_cast<std::uint32_t>(at - begin);
        k = static_cast<std::size_t>(
                std::upper_bound(chunk.starts.begin() + static_cast<std::ptrdiff_t>(k),
                                 chunk.starts.end(), offset) -
                chunk.starts.begin()) -
            1;
        matches_.push_back(static_cast<std::uint32_t>(chunk.firstLine + k));
        if (k + 1 == count) break;
        at = first.next(begin + chunk.starts[k + 1]);
    }
}

void PickList::add(LineChunk chunk) {
    if (chunk.starts.empty()) return;
    Chunk& added = chunks_.emplace_back();
    added.bytes = std::move(chunk.bytes);
    added.starts = std::move(chunk.starts);
    added.firstLine = lineCount_;
    lineCount_ += added.starts.size();
    matchChunk(added);
}

void PickList::setQuery(std::string_view query) {
    std::string folded = foldAscii(query);
    if (folded == query_) return;
    // A query that holds the last one matches only lines among the last matches: when those are
    // few, checking them beats searching every line.
    const bool narrows = folded.find(query_) != std::string::npos;
    query_ = std::move(folded);
    selected_ = 0;
    top_ = 0;
    if (narrows && matches_.size() < lineCount_ / 8) {
        std::erase_if(matches_,
                      [this](std::uint32_t i) { return !containsFolded(line(i), query_); });
        return;
    }
    matches_.clear();
    for (const Chunk& chunk : chunks_) matchChunk(chunk);
}

void PickList::moveDown() {
    if (selected_ + 1 < matches_.size()) ++selected_;
    keepSelectionShown();
}

void PickList::moveUp() {
    if (selected_ > 0) --selected_;
    keepSelectionShown();
}

void PickList::setRows(std::size_t rows) {
    rows_ = rows == 0 ? 1 : rows;
    keepSelectionShown();
}

void PickList::keepSelectionShown() {
    if (selected_ < top_) top_ = selected_;
    if (selected_ >= top_ + rows_) top_ = selected_ + 1 - rows_;
}

std::optional<std::string_view> PickList::selected() const {
    if (matches_.empty()) return std::nullopt;
    return line(matches_[selected_]);
}

PickList::Shown PickList::shown() const {
    Shown shown;
    const std::size_t end = std::min(matches_.size(), top_ + rows_);
    for (std::size_t i = top_; i < end; ++i) shown.lines.push_back(line(matches_[i]));
    shown.selectedRow = selected_ - top_;
    return shown;
}

std::optional<Ending> endingFor(std::string_view keyName, const PickList& list) {
    if (keyName == "esc" || keyName == "ctrl+c") return Ending{"", 1};
    if (keyName != "enter") return std::nullopt;
    const auto chosen = list.selected();
    if (!chosen) return Ending{"", 1};
    return Ending{std::string(*chosen) + "\n", 0};
}

}  // namespace pick
