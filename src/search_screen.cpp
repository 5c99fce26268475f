#include "search_screen.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "searchbox/core/window_size.h"
#include "searchbox/input/key_event.h"
#include "searchbox/text/cell_width.h"
#include "text/ascii_words.h"
#include "text/lines.h"

namespace searchbox {
namespace {

constexpr std::string_view kTopLeft = "┏", kTopRight = "┓", kBottomLeft = "┗", kBottomRight = "┛",
                           kHorizontal = "━", kVertical = "┃";

// A run of edge glyphs laid out at compile time, so that an edge of usual width is one copy.
constexpr std::size_t kEdgeRunGlyphs = 128;
constexpr auto kEdgeRun = [] {
    std::array<char, kEdgeRunGlyphs * kHorizontal.size()> run{};
    for (std::size_t i = 0; i < run.size(); ++i) run[i] = kHorizontal[i % kHorizontal.size()];
    return run;
}();

bool isLineSpecial(char c) {
    return c == '\t' || c == '\r' || c == '\n';
}

// Whether the text holds a tab, CR or LF. Eight bytes at a time: all three are below 0x0E, and a
// word without such a byte needs no closer look.
bool hasLineSpecial(std::string_view text) {
    const auto noneBelowCr = [](std::uint64_t word) { return text::noneBelow(word, 0x0E); };
    std::size_t pos = 0;
    while ((pos = text::skipWords(text, pos, noneBelowCr)) + 8 <= text.size()) {
        if (std::any_of(text.begin() + static_cast<long>(pos),
                        text.begin() + static_cast<long>(pos + 8), isLineSpecial))
            return true;
        pos += 8;
    }
    return std::any_of(text.begin() + static_cast<long>(pos), text.end(), isLineSpecial);
}

// The content as the box holds it when it has a tab, CR or LF: tabs as four spaces, CR LF as LF,
// and one space before and after every line; the lines stay apart at LF.
std::string paddedLines(std::string_view content) {
    std::string out;
    out.reserve(content.size() + 8);
    out += ' ';
    for (std::size_t from = 0;;) {
        std::size_t at = from;
        while (at < content.size() && !isLineSpecial(content[at])) ++at;
        out.append(content, from, at - from);
        if (at == content.size()) break;
        from = at + 1;
        if (content[at] == '\t') {
            out += "    ";
        } else if (content[at] == '\n') {
            out += " \n ";
        } else if (from < content.size() && content[from] == '\n') {
            continue;  // CR LF becomes LF, which the next turn writes
        } else {
            out += '\r';
        }
    }
    out += ' ';
    return out;
}

// A frame fills its window cell for cell up to this many cells: a million, far beyond any
// real terminal (an 8K screen in a 6 by 12 pixel font is 1280 x 360, under half of it). Past it
// only a bad size or a test asks for such a window, and the fill, spaces alone, would cost
// memory and time by the window's area on every View and paint. So the frame leaves out the
// rows below the box and the spaces to its right; the painter erases what a frame leaves out
// (the rest of a shorter row, the rows below a shorter frame), so the screen shows the same.
constexpr std::int64_t kMostFilledCells = std::int64_t{1} << 20;

// Whether a frame of the given width and height in cells stays within the bound; sizes are
// positive. Divided rather than multiplied, so that no size can overflow.
bool withinFilledCells(std::int64_t width, std::int64_t height) {
    return width <= kMostFilledCells / height;
}

// What a frame is laid out for: the window and the box's rows in it.
struct FrameLayout {
    std::int64_t width = 0;  // the window's
    std::int64_t height = 0;
    std::int64_t boxWidth = 0;
    std::int64_t rows = 0;      // the box's
    std::size_t rowBytes = 0;   // the bytes of all box rows together
    std::int64_t narrower = 0;  // how many cells all box rows together fall short of boxWidth
};

// The frame: the box's rows joined by LF, each with the spaces that place it horizontally, then
// rows of spaces down to the window's height. Nothing is cut. The whole frame is laid out in
// spaces first, so that every margin, fill and blank row is already in place and only the box's
// own bytes and the line feeds are written. A window past the bound of filled cells gets the
// box's rows with their left margins alone. The frame is laid out at the end of `out`; the last
// `held` bytes of `out`, when given, are a line the frame places: they become the frame's start
// and are kept past its end (held()) until finish() lets them go, so a line drawn straight into
// `out` is copied once, as any other.
class Frame {
  public:
    Frame(std::string& out, const FrameLayout& layout, std::size_t held = 0)
        : placed_(layout.width > layout.boxWidth),
          filled_(withinFilledCells(std::max(layout.width, layout.boxWidth),
                                    std::max(layout.height, layout.rows))),
          width_(layout.width),
          height_(filled_ ? std::max(layout.height, layout.rows) : layout.rows),
          blank_(std::max(layout.width, layout.boxWidth)),
          text_(out) {
        std::int64_t spaces = 0;
        if (placed_) {
            // (W - B) * 0.5 rounded half away from zero goes to the right, so the odd space does
            // too; a row narrower than the box is made up to the full width on its right.
            const std::int64_t margins = layout.width - layout.boxWidth;
            const std::int64_t right = (margins + 1) / 2;
            left_ = margins - right;
            spaces = filled_ ? layout.rows * margins + layout.narrower : layout.rows * left_;
        }
        const std::int64_t below = height_ - layout.rows;
        const auto size = static_cast<std::size_t>(static_cast<std::int64_t>(layout.rowBytes) +
                                                   spaces + (height_ - 1) + below * blank_);
        const std::size_t before = text_.size() - held;
        // The frame holds the line, so it is at least as long: the line's copy past the frame's
        // end never overlaps its bytes at the frame's start.
        text_.resize(before + size + held, ' ');
        at_ = text_.data() + before;
        end_ = before + size;
        if (held > 0) {
            std::memcpy(at_ + size, at_, held);
            std::memset(at_, ' ', held);
        }
    }

    // The held line, past the frame's end.
    std::string_view held() const { return std::string_view(text_).substr(end_); }

    void beginRow() {
        if (rows_++ > 0) *at_++ = '\n';
        at_ += left_;
    }
    void put(std::string_view bytes) {
        std::memcpy(at_, bytes.data(), bytes.size());
        at_ += bytes.size();
    }
    void putEdge(std::int64_t glyphs) {
        if (glyphs <= 0) return;
        const auto count = static_cast<std::size_t>(glyphs);
        const std::size_t total = kHorizontal.size() * count;
        if (count <= kEdgeRunGlyphs) {
            put(std::string_view(kEdgeRun.data(), total));
            return;
        }
        // Wider than the run: doubling what is there already, a few copies in all.
        char* const start = at_;
        std::memcpy(start, kEdgeRun.data(), kEdgeRun.size());
        for (std::size_t have = kEdgeRun.size(); have < total; have *= 2)
            std::memcpy(start + have, start, std::min(have, total - have));
        at_ = start + total;
    }
    // Spaces, which are in place already.
    void skip(std::int64_t count) { at_ += count; }
    void endRow(std::int64_t rowWidth) {
        if (placed_ && filled_) skip(width_ - left_ - rowWidth);
    }

    void finish() {
        // A local pointer: the compiler cannot know that the bytes written are not the members.
        char* at = at_;
        const std::int64_t step = blank_ + 1;
        for (std::int64_t row = rows_; row < height_; ++row, at += step) *at = '\n';
        text_.resize(end_);
    }

  private:
    bool placed_;
    bool filled_;  // every cell of the window is in the frame
    std::int64_t width_, height_, blank_;
    std::int64_t left_ = 0;
    std::int64_t rows_ = 0;
    std::string& text_;
    char* at_ = nullptr;   // where the next byte goes
    std::size_t end_ = 0;  // where the frame ends in text_: the held line lies beyond
};

// The box's rows in the frame. `eachLine` is called with the function that writes one line's
// row: the line, its width in cells, and the padding still to be left on its left (the frame
// holds spaces wherever nothing is written); what it falls short of the widest is left on its
// right.
template <class EachLine>
void putBox(Frame& frame, std::int64_t widest, EachLine eachLine) {
    const std::int64_t boxWidth = widest + 2;
    frame.beginRow();
    frame.put(kTopLeft);
    frame.putEdge(widest);
    frame.put(kTopRight);
    frame.endRow(boxWidth);
    eachLine([&](std::string_view line, std::int64_t lineWidth, std::int64_t padding) {
        frame.beginRow();
        frame.put(kVertical);
        frame.skip(padding);
        frame.put(line);
        frame.skip(widest - lineWidth - padding);
        frame.put(kVertical);
        frame.endRow(boxWidth);
    });
    frame.beginRow();
    frame.put(kBottomLeft);
    frame.putEdge(widest);
    frame.put(kBottomRight);
    frame.endRow(boxWidth);
}

// The bytes of the top and bottom rows together.
std::size_t edgeRowBytes(std::int64_t widest) {
    return 2 * (kTopLeft.size() + kTopRight.size() +
                kHorizontal.size() * static_cast<std::size_t>(widest));
}

// The box around one line without tab, CR or LF, the field's line, which is the last `held`
// bytes of `out`: its padding is the two spaces the frame holds already, so the line is measured
// and copied once into its row.
void placeHeldLine(std::string& out, std::size_t held, std::int64_t width, std::int64_t height) {
    const std::int64_t widest =
        text::textCellWidth(std::string_view(out).substr(out.size() - held)) + 2;
    const std::size_t lineBytes = 2 * kVertical.size() + 2 + held;
    Frame frame(out,
                {.width = width,
                 .height = height,
                 .boxWidth = widest + 2,
                 .rows = 3,
                 .rowBytes = edgeRowBytes(widest) + lineBytes},
                held);
    putBox(frame, widest, [&](auto putLine) { putLine(frame.held(), widest - 2, 1); });
    frame.finish();
}

void placeLines(std::string& out, std::string_view content, std::int64_t width,
                std::int64_t height);

// The box around the content that ends `out` from `start` on, placed in a window of the given
// size in its place; a size of 0 by 0 gives the box alone.
void placeBoxAround(std::string& out, std::size_t start, std::int64_t width, std::int64_t height) {
    if (!hasLineSpecial(std::string_view(out).substr(start))) {
        placeHeldLine(out, out.size() - start, width, height);
        return;
    }
    const std::string content = out.substr(start);
    out.resize(start);
    placeLines(out, content, width, height);
}

// The box around the content, placed in a window of the given size and appended to `out`; a
// size of 0 by 0 gives the box alone.
void placeBox(std::string& out, std::string_view content, std::int64_t width, std::int64_t height) {
    const std::size_t start = out.size();
    out += content;
    placeBoxAround(out, start, width, height);
}

// The box around content with tabs, CR or LF, appended to `out`.
void placeLines(std::string& out, std::string_view content, std::int64_t width,
                std::int64_t height) {
    const std::string padded = paddedLines(content);
    std::vector<std::int64_t> widths;
    text::forEachLine(padded,
                      [&](std::string_view line) { widths.push_back(text::textCellWidth(line)); });
    const std::int64_t widest = *std::max_element(widths.begin(), widths.end());
    const auto lines = std::ssize(widths);
    // Lines narrower than the widest are made as wide (a single line is the widest).
    std::int64_t fill = 0;
    for (const std::int64_t lineWidth : widths) fill += widest - lineWidth;
    const std::size_t lineBytes = padded.size() - static_cast<std::size_t>(lines - 1) +
                                  static_cast<std::size_t>(lines) * 2 * kVertical.size() +
                                  static_cast<std::size_t>(fill);
    Frame frame(out, {.width = width,
                      .height = height,
                      .boxWidth = widest + 2,
                      .rows = lines + 2,
                      .rowBytes = edgeRowBytes(widest) + lineBytes});
    putBox(frame, widest, [&](auto putLine) {
        std::size_t i = 0;
        text::forEachLine(padded, [&](std::string_view line) { putLine(line, widths[i++], 0); });
    });
    frame.finish();
}

// What a message does to the model that Update returns, and the command it answers with.
core::Cmd handleMessage(model& next, const core::Msg& msg) {
    // Keys first: they are most of the messages, and a test that fails costs more than one that
    // holds.
    if (const auto* key = core::msgAs<input::KeyEvent>(msg)) {
        if (input::keyNameIs(*key, "q") || input::keyNameIs(*key, "ctrl+c")) return core::quit();
    } else if (const auto* size = core::msgAs<core::WindowSizeMsg>(msg)) {
        next.width = size->width;
        next.height = size->height;
    }
    return field::updateInPlace(next.textInput, msg);
}

}  // namespace

model initialModel(const Settings& settings) {
    field::TextInput input = field::makeTextInput();
    field::setPlaceholder(input, "Search");
    field::setWidth(input, 30);
    field::setCharLimit(input, 30);
    field::setEastAsianWidth(input, settings.eastAsianWidth);
    // Every copy of the field, one per Update, shares the one choice; each paste command takes a
    // copy of its own.
    auto clipboard = std::make_shared<const clipboard::ClipboardChoice>(settings.clipboard);
    field::setPasteCommand(input, [clipboard = std::move(clipboard)](int most) {
        return clipboard::pasteCommand(*clipboard, most);
    });
    // The cursor starts blinking through the command that Init returns.
    (void)field::focus(input);
    return model{std::move(input), 0, 0, settings.colourLevel};
}

core::Cmd model::Init() const {
    return field::blink();
}

std::pair<model, core::Cmd> model::Update(const core::Msg& msg) const& {
    // The copy is made where it is returned, so that the model is not moved once more on the way.
    std::pair<model, core::Cmd> result(*this, core::Cmd());
    result.second = handleMessage(result.first, msg);
    return result;
}

std::pair<model, core::Cmd> model::Update(const core::Msg& msg) && {
    std::pair<model, core::Cmd> result(std::move(*this), core::Cmd());
    result.second = handleMessage(result.first, msg);
    return result;
}

std::string model::View() const {
    std::string frame;
    View(frame);
    return frame;
}

void model::View(std::string& frame) const {
    if (width == 0) {
        frame += "loading...";
        return;
    }
    // The field's line goes straight into the frame's string, and the box is laid out round it.
    const std::size_t start = frame.size();
    field::view(frame, textInput, colourLevel);
    placeBoxAround(frame, start, width, height);
}

std::string drawBox(std::string_view content) {
    std::string box;
    placeBox(box, content, 0, 0);
    return box;
}

std::string placeInWindow(std::string_view box, std::int64_t width, std::int64_t height) {
    std::vector<std::int64_t> widths;
    text::forEachLine(box,
                      [&](std::string_view row) { widths.push_back(text::textCellWidth(row)); });
    const std::int64_t boxWidth = *std::max_element(widths.begin(), widths.end());
    std::int64_t narrower = 0;
    for (const std::int64_t rowWidth : widths) narrower += boxWidth - rowWidth;
    const auto rows = std::ssize(widths);
    std::string placed;
    Frame frame(placed, {.width = width,
                         .height = height,
                         .boxWidth = boxWidth,
                         .rows = rows,
                         .rowBytes = box.size() - static_cast<std::size_t>(rows - 1),
                         .narrower = narrower});
    std::size_t i = 0;
    text::forEachLine(box, [&](std::string_view row) {
        frame.beginRow();
        frame.put(row);
        frame.endRow(widths[i++]);
    });
    frame.finish();
    return placed;
}

}  // namespace searchbox
