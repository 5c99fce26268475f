#include "search_screen.h"

#include <algorithm>
#include <vector>

#include "terminal/key_event.h"
#include "terminal/window_size.h"
#include "text/cell_width.h"

namespace sb {
namespace {

constexpr std::string_view kTopLeft = "┏", kTopRight = "┓", kBottomLeft = "┗", kBottomRight = "┛",
                           kHorizontal = "━", kVertical = "┃";

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        lines.emplace_back(text.substr(start, lf == std::string_view::npos ? lf : lf - start));
        if (lf == std::string_view::npos) return lines;
        start = lf + 1;
    }
}

std::string repeat(std::string_view piece, std::int64_t count) {
    std::string out;
    for (std::int64_t i = 0; i < count; ++i) out += piece;
    return out;
}

std::string joinLines(const std::vector<std::string>& rows) {
    std::string out;
    std::size_t size = rows.size();
    for (const std::string& row : rows) size += row.size();
    out.reserve(size);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) out += '\n';
        out += rows[i];
    }
    return out;
}

// Rows with the text cell width of each, so that placing them measures nothing again.
struct MeasuredRows {
    std::vector<std::string> rows;
    std::vector<std::int64_t> widths;
};

MeasuredRows boxRows(std::string_view content) {
    std::string text;
    text.reserve(content.size());
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '\t') {
            text += "    ";
        } else if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') {
            continue;  // CR LF becomes LF
        } else {
            text += content[i];
        }
    }

    std::vector<std::string> lines = splitLines(text);
    std::vector<std::int64_t> widths;
    std::int64_t widest = 0;
    for (std::string& line : lines) {
        line = " " + line + " ";
        widths.push_back(text::textCellWidth(line));
        widest = std::max(widest, widths.back());
    }
    if (lines.size() > 1) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            lines[i].append(static_cast<std::size_t>(widest - widths[i]), ' ');
    }

    // Every row is the widest line and two edges wide.
    MeasuredRows box;
    box.rows.reserve(lines.size() + 2);
    box.rows.push_back(std::string(kTopLeft) + repeat(kHorizontal, widest) +
                       std::string(kTopRight));
    for (const std::string& line : lines)
        box.rows.push_back(std::string(kVertical) + line + std::string(kVertical));
    box.rows.push_back(std::string(kBottomLeft) + repeat(kHorizontal, widest) +
                       std::string(kBottomRight));
    box.widths.assign(box.rows.size(), widest + 2);
    return box;
}

std::string placeRows(MeasuredRows box, std::int64_t width, std::int64_t height) {
    std::vector<std::string>& rows = box.rows;
    const std::int64_t boxWidth =
        box.widths.empty() ? 0 : *std::max_element(box.widths.begin(), box.widths.end());

    if (width > boxWidth) {
        // (W - B) * 0.5 rounded half away from zero goes to the right, so the odd space does too.
        const std::int64_t right = (width - boxWidth + 1) / 2;
        const std::int64_t left = width - boxWidth - right;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A row narrower than the box is made up to the full width on its right.
            const std::int64_t rowRight = width - left - box.widths[i];
            rows[i] = std::string(static_cast<std::size_t>(left), ' ') + rows[i] +
                      std::string(static_cast<std::size_t>(rowRight), ' ');
        }
    }
    const auto rowCount = static_cast<std::int64_t>(rows.size());
    if (height > rowCount) {
        const std::string blank(static_cast<std::size_t>(std::max(width, boxWidth)), ' ');
        for (std::int64_t i = rowCount; i < height; ++i) rows.push_back(blank);
    }
    return joinLines(rows);
}

}  // namespace

model initialModel() {
    field::TextInput input = field::makeTextInput();
    field::setPlaceholder(input, "Search");
    field::setWidth(input, 30);
    field::setCharLimit(input, 30);
    // The cursor starts blinking through the command that Init returns.
    (void)field::focus(input);
    return model{std::move(input), 0, 0};
}

terminal::Cmd model::Init() const {
    return field::blink();
}

std::pair<model, terminal::Cmd> model::Update(const terminal::Msg& msg) const {
    model next = *this;
    if (const auto* size = terminal::msgAs<terminal::WindowSizeMsg>(msg)) {
        next.width = size->width;
        next.height = size->height;
    } else if (const auto* key = terminal::msgAs<terminal::KeyEvent>(msg)) {
        if (terminal::keyNameIs(*key, "q") || terminal::keyNameIs(*key, "ctrl+c"))
            return {std::move(next), terminal::quit()};
    }
    auto [input, command] = field::update(std::move(next.textInput), msg);
    next.textInput = std::move(input);
    return {std::move(next), std::move(command)};
}

std::string model::View() const {
    if (width == 0) return "loading...";
    return placeRows(boxRows(field::view(textInput)), width, height);
}

std::string drawBox(std::string_view content) {
    return joinLines(boxRows(content).rows);
}

std::string placeInWindow(std::string_view box, std::int64_t width, std::int64_t height) {
    MeasuredRows measured;
    measured.rows = splitLines(box);
    for (const std::string& row : measured.rows)
        measured.widths.push_back(text::textCellWidth(row));
    return placeRows(std::move(measured), width, height);
}

}  // namespace sb
