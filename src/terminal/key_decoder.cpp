#include "terminal/key_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>

#include "terminal/input_messages.h"
#include "terminal/key_event.h"
#include "terminal/sequence_table.h"
#include "text/utf8.h"

namespace sb::terminal {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

bool inRange(char c, unsigned char low, unsigned char high) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= low && byte <= high;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool startsWithCsi(std::string_view bytes) {
    return bytes.size() >= 2 && bytes[0] == kEsc && bytes[1] == '[';
}

Decoded make(std::size_t consumed, Msg msg) {
    return {consumed, std::move(msg)};
}

Decoded keyMessage(std::size_t consumed, KeyKind kind, std::string text, bool alt, bool paste) {
    return make(consumed, KeyEvent{kind, std::move(text), alt, paste});
}

// Reads a decimal number at `pos`; at least one digit. Saturates instead of overflowing, since the
// digits come from outside.
std::optional<int> readNumber(std::string_view bytes, std::size_t& pos) {
    const std::size_t begin = pos;
    long long value = 0;
    while (pos < bytes.size() && isDigit(bytes[pos])) {
        value = std::min<long long>(value * 10 + (bytes[pos] - '0'), INT_MAX);
        ++pos;
    }
    if (pos == begin) return std::nullopt;
    return static_cast<int>(value);
}

// Step 1: CSI M and three bytes (X10), or CSI < num ; num ; num M|m (SGR) right after the "<".
std::optional<Decoded> mouseReport(std::string_view bytes) {
    if (bytes.size() < 6 || !startsWithCsi(bytes)) return std::nullopt;
    if (bytes[2] == 'M') {
        MouseEvent mouse;
        mouse.form = MouseEvent::Form::X10;
        mouse.button = static_cast<unsigned char>(bytes[3]) - 32;
        mouse.x = static_cast<unsigned char>(bytes[4]) - 32;
        mouse.y = static_cast<unsigned char>(bytes[5]) - 32;
        mouse.release = (mouse.button & 3) == 3;
        return make(6, mouse);
    }
    if (bytes[2] != '<') return std::nullopt;
    std::size_t pos = 3;
    int numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::optional<int> number = readNumber(bytes, pos);
        if (!number) return std::nullopt;
        numbers[i] = *number;
        const char expected = i < 2 ? ';' : 'M';
        if (pos >= bytes.size()) return std::nullopt;
        if (bytes[pos] != expected && !(i == 2 && bytes[pos] == 'm')) return std::nullopt;
        ++pos;
    }
    MouseEvent mouse;
    mouse.form = MouseEvent::Form::Sgr;
    mouse.button = numbers[0];
    mouse.x = numbers[1];
    mouse.y = numbers[2];
    mouse.release = bytes[pos - 1] == 'm';
    return make(pos, mouse);
}

// The characters of a paste: invalid UTF-8 and U+FFFD dropped, everything else kept, control
// characters included.
std::string pasteText(std::string_view content) {
    std::string text;
    text.reserve(content.size());
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t ascii = pos;
        while (ascii < content.size() && static_cast<unsigned char>(content[ascii]) < 0x80) ++ascii;
        text.append(content.substr(pos, ascii - pos));
        pos = ascii;
        if (pos == content.size()) break;
        const text::DecodedChar decoded = text::decodeUtf8(content, pos);
        if (decoded.valid && decoded.codePoint != text::kReplacementCharacter)
            text.append(content.substr(pos, decoded.length));
        pos += decoded.length;
    }
    return text;
}

// Step 3, from where the search for the end marker got to.
Decoded paste(std::string_view bytes, std::size_t searchFrom, ScanResume& resume) {
    const std::size_t end = bytes.find(kPasteEnd, searchFrom);
    if (end == std::string_view::npos) {
        // A paste waits for its end marker whether or not the read was full.
        resume = {ScanResume::Kind::Paste, bytes.size()};
        return {};
    }
    resume = {};
    const std::string_view content = bytes.substr(kPasteStart.size(), end - kPasteStart.size());
    return keyMessage(end + kPasteEnd.size(), KeyKind::Text, pasteText(content), false, true);
}

// Step 5: CSI, parameter bytes, intermediate bytes, one final byte.
std::size_t controlSequenceLength(std::string_view bytes) {
    if (!startsWithCsi(bytes)) return 0;
    std::size_t pos = 2;
    while (pos < bytes.size() && inRange(bytes[pos], 0x30, 0x3F)) ++pos;
    while (pos < bytes.size() && inRange(bytes[pos], 0x20, 0x2F)) ++pos;
    if (pos < bytes.size() && inRange(bytes[pos], 0x40, 0x7E)) return pos + 1;
    return 0;
}

struct RunEnd {
    std::size_t pos;  // the run is [start, pos)
    bool atEnd;       // collecting reached the end of the bytes
};

// Collects a run of characters from `pos`: it ends before a byte that begins no valid UTF-8
// character, U+FFFD, a control character, DEL and the space; with `oneChar` after one character.
RunEnd collectRun(std::string_view bytes, std::size_t pos, bool oneChar) {
    while (pos < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[pos]);
        if (byte > 0x20 && byte < 0x7F) {
            ++pos;
        } else if (byte < 0x80) {
            return {pos, false};
        } else {
            const text::DecodedChar decoded = text::decodeUtf8(bytes, pos);
            if (!decoded.valid) {
                // A character cut short by the end of the bytes may be completed by the next
                // read, just like a run that reaches the end.
                return {pos, text::isTruncatedUtf8(bytes, pos)};
            }
            if (decoded.codePoint == text::kReplacementCharacter) return {pos, false};
            pos += decoded.length;
        }
        if (oneChar) break;
    }
    return {pos, pos == bytes.size()};
}

// Step 6 from the run collection on; `start` is 1 after an ESC (alt), else 0.
Decoded rest(std::string_view bytes, bool fullRead, bool alt, std::size_t start,
             std::size_t collectFrom, ScanResume& resume) {
    const RunEnd run = collectRun(bytes, collectFrom, alt);
    if (run.atEnd && fullRead) {
        // The run, or the sequence an ESC at the end begins, may go on in the next read.
        if (!alt) resume = {ScanResume::Kind::Run, run.pos};
        return {};
    }
    resume = {};
    if (run.pos > start)
        return keyMessage(run.pos, KeyKind::Text, std::string(bytes.substr(start, run.pos - start)),
                          alt, false);
    if (bytes.size() == 1 && bytes[0] == kEsc) return keyMessage(1, KeyKind::Esc, "", false, false);
    return make(1, UnknownByteMsg{static_cast<unsigned char>(bytes[0])});
}

std::string hex(std::string_view bytes) {
    std::string out;
    char digits[3];
    for (const char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        out += digits;
    }
    return out;
}

}  // namespace

Decoded decodeOne(std::string_view undecoded, bool fullRead) {
    ScanResume fresh;
    return decodeOne(undecoded, fullRead, fresh);
}

Decoded decodeOne(std::string_view bytes, bool fullRead, ScanResume& resume) {
    if (bytes.empty()) {
        resume = {};
        return {};
    }
    // A waiting paste or run: nothing before its step can apply to the same first bytes (a paste
    // starts with CSI 2, a run with a character no table entry starts with), so go straight on.
    if (resume.kind == ScanResume::Kind::Paste)
        return paste(bytes, std::max(kPasteStart.size(), resume.offset - (kPasteEnd.size() - 1)),
                     resume);
    if (resume.kind == ScanResume::Kind::Run)
        return rest(bytes, fullRead, false, 0, resume.offset, resume);

    if (std::optional<Decoded> mouse = mouseReport(bytes)) return std::move(*mouse);

    if (bytes == "\x1b[I") return make(3, FocusGainedMsg{});
    if (bytes == "\x1b[O") return make(3, FocusLostMsg{});

    if (bytes.starts_with(kPasteStart)) return paste(bytes, kPasteStart.size(), resume);

    if (const SequenceMatch match = SequenceTable::instance().longestPrefix(bytes); match.key)
        return make(match.length, *match.key);

    if (const std::size_t length = controlSequenceLength(bytes); length > 0)
        return make(length, UnknownSequenceMsg{std::string(bytes.substr(0, length))});

    const bool alt = bytes[0] == kEsc;
    const std::size_t start = alt ? 1 : 0;
    if (start < bytes.size() && bytes[start] == '\0')
        return keyMessage(start + 1, KeyKind::CtrlAt, "", alt, false);
    return rest(bytes, fullRead, alt, start, start, resume);
}

std::string describeInput(const Msg& msg) {
    if (const auto* key = msgAs<KeyEvent>(msg))
        return (key->kind == KeyKind::Text ? "text " : "key ") + keyName(*key);
    if (const auto* mouse = msgAs<MouseEvent>(msg)) {
        return std::string("mouse ") + (mouse->form == MouseEvent::Form::X10 ? "x10 " : "sgr ") +
               std::to_string(mouse->button) + " " + std::to_string(mouse->x) + "," +
               std::to_string(mouse->y) + (mouse->release ? " release" : " press");
    }
    if (msgAs<FocusGainedMsg>(msg)) return "focus-gained";
    if (msgAs<FocusLostMsg>(msg)) return "focus-lost";
    if (const auto* byte = msgAs<UnknownByteMsg>(msg))
        return "unknown-byte " +
               hex(std::string_view(reinterpret_cast<const char*>(&byte->byte), 1));
    if (const auto* sequence = msgAs<UnknownSequenceMsg>(msg))
        return "unknown-sequence " + hex(sequence->bytes);
    return msg.has_value() ? "other" : "none";
}

bool KeyDecoder::feed(std::string_view read, bool fullRead, const Deliver& deliver) {
    return feedWithBytes(read, fullRead, [&deliver](Msg&& msg, std::string_view) {
        return deliver(std::move(msg));
    });
}

bool KeyDecoder::feedWithBytes(std::string_view read, bool fullRead,
                               const DeliverWithBytes& deliver) {
    carried_.append(read);
    std::size_t pos = 0;
    while (pos < carried_.size()) {
        // resume_ belongs to the message at the start of carried_; decodeOne clears it once that
        // message is made, so later positions always start afresh.
        const std::string_view undecoded = std::string_view(carried_).substr(pos);
        Decoded decoded = decodeOne(undecoded, fullRead, resume_);
        if (decoded.consumed == 0) break;
        if (!deliver(std::move(decoded.msg), undecoded.substr(0, decoded.consumed))) {
            std::string().swap(carried_);
            resume_ = {};
            return false;
        }
        pos += decoded.consumed;
    }
    carried_.erase(0, pos);
    // Give back the memory of a long paste once it is decoded.
    if (carried_.empty() && carried_.capacity() > 16 * kReadSize) std::string().swap(carried_);
    return true;
}

}  // namespace sb::terminal
