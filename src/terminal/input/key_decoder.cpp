#include "searchbox/input/key_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "searchbox/input/growing_buffer.h"
#include "searchbox/input/input_messages.h"
#include "searchbox/input/key_event.h"
#include "searchbox/text/utf8.h"
#include "terminal/input/scan_resume.h"
#include "terminal/input/sequence_table.h"
#include "text/ascii_words.h"

namespace searchbox::input {

using namespace searchbox::core;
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

Decoded keyMessage(std::size_t consumed, KeyKind kind, KeyText text, bool alt, bool paste) {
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

// Mouse reports: CSI M and three bytes (X10), or CSI < num ; num ; num M|m (SGR). The SGR numbers
// must follow the "<" at once: searching further on would swallow every key typed before a later
// match.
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

// The end of the ASCII bytes that start at `pos`.
std::size_t asciiEnd(std::string_view bytes, std::size_t pos) {
    pos = text::skipWords(bytes, pos, [](std::uint64_t word) { return text::allAscii(word); });
    while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80) ++pos;
    return pos;
}

// Keeps the characters of a paste in data[from, size) and moves them to the front: invalid UTF-8
// and U+FFFD dropped, everything else kept, control characters included. Returns how many bytes
// were kept. Works in place so that a long paste can keep the memory it arrived in.
std::size_t keepPasteCharacters(char* data, std::size_t size, std::size_t from) {
    const std::string_view view(data, size);
    std::size_t write = 0;
    std::size_t read = from;
    while (read < view.size()) {
        std::size_t ascii = asciiEnd(view, read);
        if (write != read) std::memmove(data + write, data + read, ascii - read);
        write += ascii - read;
        read = ascii;
        if (read == view.size()) break;
        // Reading stays ahead of writing, so the bytes decoded here are still the original ones.
        const text::DecodedChar decoded = text::decodeUtf8(view, read);
        if (decoded.valid && decoded.codePoint != text::kReplacementCharacter) {
            std::memmove(data + write, data + read, decoded.length);
            write += decoded.length;
        }
        read += decoded.length;
    }
    return write;
}

// Where the bytes being decoded live. With `owner` set, they are *owner from its start, and the
// text of a long paste or stretch of text may take owner's memory instead of a copy; owner then
// holds the bytes after the message, and `took` tells the caller so.
struct Source {
    GrowingBuffer* owner = nullptr;
    bool took = false;
};

// Below this a copy costs less than moving the rest of the bytes out of the way.
constexpr std::size_t kTakeAtLeast = 16 * kReadSize;

// The bytes [0, textEnd) with the owner's memory; the owner keeps bytes[consumed, end).
GrowingBuffer takeBytes(Source& source, std::size_t textEnd, std::size_t consumed) {
    GrowingBuffer& owner = *source.owner;
    GrowingBuffer after(owner.view().substr(consumed));
    owner.truncate(textEnd);
    GrowingBuffer taken = std::move(owner);
    owner = std::move(after);
    source.took = true;
    return taken;
}

// What decoding one message works on: the bytes, what may wait at their end, where an earlier
// scan of the same waiting message stopped, and where the bytes live.
struct ReadState {
    std::string_view bytes;
    EndRule rule;
    ScanResume& resume;
    Source& source;
};

// A bracketed paste, from where the search for its end marker got to.
Decoded paste(ReadState& read, std::size_t searchFrom) {
    const std::string_view bytes = read.bytes;
    ScanResume& resume = read.resume;
    Source& source = read.source;
    const std::size_t end = bytes.find(kPasteEnd, searchFrom);
    if (end == std::string_view::npos) {
        // A paste waits for its end marker whether or not the read was full.
        resume = {ScanResume::Kind::Paste, bytes.size()};
        return {};
    }
    resume = {};
    const std::size_t consumed = end + kPasteEnd.size();
    if (source.owner && consumed >= kTakeAtLeast) {
        GrowingBuffer taken = takeBytes(source, end, consumed);
        taken.truncate(keepPasteCharacters(taken.data(), taken.size(), kPasteStart.size()));
        return keyMessage(consumed, KeyKind::Text, taken.takeText(), false, true);
    }
    std::string text(bytes.substr(0, end));
    text.resize(keepPasteCharacters(text.data(), text.size(), kPasteStart.size()));
    return keyMessage(consumed, KeyKind::Text, std::move(text), false, true);
}

// An unknown control sequence: CSI, parameter bytes, intermediate bytes, one final byte. Or SS3
// with parameter bytes and a final byte, as konsole sends Ctrl+F1 (SS3 5 P): without it the
// parameter would be typed as text after an Alt+O. SS3 and a final byte alone stays Alt+O.
// Returns where the bytes before the final byte end, 0 when the bytes begin no such sequence.
std::size_t controlSequenceBody(std::string_view bytes) {
    const bool ss3 = bytes.size() >= 2 && bytes[0] == kEsc && bytes[1] == 'O';
    if (!startsWithCsi(bytes) && !ss3) return 0;
    std::size_t pos = 2;
    while (pos < bytes.size() && inRange(bytes[pos], 0x30, 0x3F)) ++pos;
    if (ss3 && pos == 2) return 0;
    while (!ss3 && pos < bytes.size() && inRange(bytes[pos], 0x20, 0x2F)) ++pos;
    return pos;
}

std::size_t controlSequenceLength(std::string_view bytes) {
    const std::size_t body = controlSequenceBody(bytes);
    if (body > 0 && body < bytes.size() && inRange(bytes[body], 0x40, 0x7E)) return body + 1;
    return 0;
}

struct StretchEnd {
    std::size_t pos;  // the stretch is [start, pos)
    bool atEnd;       // collecting reached the end of the bytes
};

// Collects a stretch of text from `pos`: it ends before a byte that begins no valid UTF-8
// character, U+FFFD, a control character, DEL and the space; with `oneChar` after one character.
StretchEnd collectStretch(std::string_view bytes, std::size_t pos, bool oneChar) {
    if (!oneChar) {
        // Eight printable ASCII bytes other than the space at a time.
        pos = text::skipWords(
            bytes, pos, [](std::uint64_t word) { return text::allPrintableFrom(word, 0x21); });
    }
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
                // read, just like a stretch that reaches the end.
                return {pos, text::isTruncatedUtf8(bytes, pos)};
            }
            if (decoded.codePoint == text::kReplacementCharacter) return {pos, false};
            pos += decoded.length;
        }
        if (oneChar) break;
    }
    return {pos, pos == bytes.size()};
}

// Text, or what is left when nothing else applied: a stretch of text collected from
// `collectFrom` (`start` is 1 after an ESC, for Alt, else 0), a lone ESC, or an unknown byte.
Decoded textOrByte(ReadState& read, bool alt, std::size_t start, std::size_t collectFrom) {
    const std::string_view bytes = read.bytes;
    const StretchEnd stretch = collectStretch(bytes, collectFrom, alt);
    if (stretch.atEnd && read.rule != EndRule::DecideAll) {
        // The stretch, or the sequence an ESC at the end begins, may go on in the next read.
        if (!alt) read.resume = {ScanResume::Kind::Text, stretch.pos};
        return {};
    }
    read.resume = {};
    if (stretch.pos > start) {
        KeyText text = read.source.owner && start == 0 && stretch.pos >= kTakeAtLeast
                           ? takeBytes(read.source, stretch.pos, stretch.pos).takeText()
                           : KeyText(bytes.substr(start, stretch.pos - start));
        return keyMessage(stretch.pos, KeyKind::Text, std::move(text), alt, false);
    }
    if (bytes.size() == 1 && bytes[0] == kEsc) return keyMessage(1, KeyKind::Esc, "", false, false);
    return make(1, UnknownByteMsg{static_cast<unsigned char>(bytes[0])});
}

// True when a key sequence table entry longer than `bytes` begins with them. The table holds the
// base list, each base entry without Alt again with ESC in front, and entries of one or two bytes
// (a control byte or the space, alone or after ESC, and ESC ESC) that only a lone ESC begins,
// which begins base entries too. Walking the base list is cheap beside a read, and it is walked
// only for bytes shorter than the longest entry.
bool beginsLongerEntry(std::string_view bytes) {
    if (bytes.size() >= SequenceTable::instance().lengths().front()) return false;
    const std::string_view afterEsc = bytes.substr(1);
    const auto begins = [](std::string_view entry, std::string_view part) {
        return entry.size() > part.size() && entry.starts_with(part);
    };
    return std::ranges::any_of(SequenceTable::baseList(), [&](const BaseSequence& base) {
        return begins(base.bytes, bytes) || (!base.alt && begins(base.bytes, afterEsc));
    });
}

// With more to follow, bytes from ESC to the end that more bytes could make into another message:
// a focus report becomes a sequence once anything follows it, an X10 mouse report needs its six
// bytes, a longer table entry or a control sequence may still be completed. A run of text and ESC
// with one character are the stretch's to hold back.
bool mayGrow(std::string_view bytes) {
    if (bytes.empty() || bytes[0] != kEsc) return false;
    if (bytes == "\x1b[I" || bytes == "\x1b[O") return true;
    if (bytes.size() < 6 && bytes.starts_with("\x1b[M")) return true;
    return beginsLongerEntry(bytes) || controlSequenceBody(bytes) == bytes.size();
}

Decoded decodeAt(ReadState& read) {
    const std::string_view bytes = read.bytes;
    if (bytes.empty()) {
        read.resume = {};
        return {};
    }
    // A waiting paste or text: nothing tried before it can apply to the same first bytes (a
    // paste starts with CSI 2, text with a character no table entry starts with), so go on.
    if (read.resume.kind == ScanResume::Kind::Paste)
        return paste(read,
                     std::max(kPasteStart.size(), read.resume.offset - (kPasteEnd.size() - 1)));
    if (read.resume.kind == ScanResume::Kind::Text)
        return textOrByte(read, false, 0, read.resume.offset);

    if (read.rule == EndRule::WaitForUnfinished && mayGrow(bytes)) {
        read.resume = {};
        return {};
    }

    if (std::optional<Decoded> mouse = mouseReport(bytes)) return std::move(*mouse);

    if (bytes == "\x1b[I") return make(3, FocusGainedMsg{});
    if (bytes == "\x1b[O") return make(3, FocusLostMsg{});

    if (bytes.starts_with(kPasteStart)) return paste(read, kPasteStart.size());

    if (const SequenceMatch match = SequenceTable::instance().longestPrefix(bytes); match.key)
        return make(match.length, *match.key);

    if (const std::size_t length = controlSequenceLength(bytes); length > 0)
        return make(length, UnknownSequenceMsg{std::string(bytes.substr(0, length))});

    const bool alt = bytes[0] == kEsc;
    const std::size_t start = alt ? 1 : 0;
    if (start < bytes.size() && bytes[start] == '\0')
        return keyMessage(start + 1, KeyKind::CtrlAt, "", alt, false);
    return textOrByte(read, alt, start, start);
}

}  // namespace

Decoded decodeOne(std::string_view undecoded, More more) {
    ScanResume fresh;
    return decodeOne(undecoded, endRule(more), fresh);
}

Decoded decodeOne(std::string_view undecoded, bool fullRead) {
    ScanResume fresh;
    return decodeOne(undecoded, endRule(fullRead), fresh);
}

Decoded decodeOne(std::string_view undecoded, EndRule rule, ScanResume& resume) {
    Source source;
    ReadState read{undecoded, rule, resume, source};
    return decodeAt(read);
}

struct KeyDecoder::State {
    GrowingBuffer carried;
    ScanResume resume;                  // for the message at the start of carried
    EndRule rule = EndRule::DecideAll;  // the one of the chunk being decoded
};

KeyDecoder::KeyDecoder() = default;
KeyDecoder::~KeyDecoder() = default;
KeyDecoder::KeyDecoder(KeyDecoder&&) noexcept = default;
KeyDecoder& KeyDecoder::operator=(KeyDecoder&&) noexcept = default;

std::size_t KeyDecoder::carriedOver() const {
    return state_ ? state_->carried.size() : 0;
}

bool KeyDecoder::feed(std::string_view chunk, More more, const Deliver& deliver) {
    if (!state_) state_ = std::make_unique<State>();
    state_->rule = endRule(more);
    return decodeWith(chunk, deliver);
}

bool KeyDecoder::feed(std::string_view read, bool fullRead, const Deliver& deliver) {
    if (!state_) state_ = std::make_unique<State>();
    state_->rule = endRule(fullRead);
    return decodeWith(read, deliver);
}

bool KeyDecoder::decodeWith(std::string_view read, const Deliver& deliver) {
    GrowingBuffer& carried = state_->carried;
    ScanResume& resume = state_->resume;
    // A long paste or stretch of text grows the carried-over bytes read by read; once large they
    // grow without being copied.
    carried.append(read);

    std::size_t pos = 0;
    while (pos < carried.size()) {
        // The resume belongs to the message at the start of the carried-over bytes; decodeOne
        // clears it once that message is made, so later positions always start afresh.
        const std::string_view undecoded = carried.view().substr(pos);
        Source source;
        // A text at the start may take the carried-over memory instead of copying it.
        if (pos == 0) source.owner = &carried;
        ReadState state{undecoded, state_->rule, resume, source};
        Decoded decoded = decodeAt(state);
        if (decoded.consumed == 0) break;
        if (!deliver(std::move(decoded.msg))) {
            carried.release();
            resume = {};
            return false;
        }
        // After a take, the carried-over bytes are only those after the message.
        pos = source.took ? 0 : pos + decoded.consumed;
    }
    // Gives back the memory of a long paste or text once it is decoded.
    carried.erasePrefix(pos);
    return true;
}

}  // namespace searchbox::input
