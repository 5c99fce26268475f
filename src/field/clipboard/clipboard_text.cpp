#include "field/clipboard/clipboard_text.h"

#include <algorithm>

#include "field/sanitise.h"
#include "searchbox/text/utf8.h"

namespace searchbox::clipboard {

using namespace searchbox::core;
using namespace searchbox::field;
namespace {

// The last choice's program ends its output with two bytes that are not the text.
constexpr std::size_t kCutBytes = 2;

// The end of the bytes that decode the same whatever follows them: before a character that the
// end cuts short. Such a character has at most three of its bytes here, and its lead byte is the
// last byte that is not a continuation byte.
std::size_t settledEnd(std::string_view bytes) {
    const std::size_t stop = bytes.size() - std::min<std::size_t>(bytes.size(), 3);
    for (std::size_t pos = bytes.size(); pos > stop;) {
        --pos;
        if ((static_cast<unsigned char>(bytes[pos]) & 0xC0) != 0x80)
            return text::isTruncatedUtf8(bytes, pos) ? pos : bytes.size();
    }
    return bytes.size();
}

}  // namespace

ClipboardText::ClipboardText(int charLimit, bool cutLastTwoBytes)
    : most_(charLimit > 0 ? static_cast<std::size_t>(charLimit) : std::u32string::npos),
      cut_(cutLastTwoBytes) {}

void ClipboardText::take(std::string_view chunk) {
    if (full()) return;
    seen_ += chunk.size();
    pending_.append(chunk);
    const std::size_t held = cut_ ? std::min(kCutBytes, pending_.size()) : 0;
    sanitiseUpTo(settledEnd(std::string_view(pending_).substr(0, pending_.size() - held)));
}

std::string ClipboardText::finish() {
    if (!full()) {
        // The held-back bytes are all there once more than one byte came.
        if (cut_ && seen_ > 1) pending_.resize(pending_.size() - kCutBytes);
        sanitiseUpTo(pending_.size());
    }
    return std::move(kept_);
}

void ClipboardText::sanitiseUpTo(std::size_t end) {
    const std::u32string sanitised =
        sanitise(std::string_view(pending_).substr(0, end), most_ - keptCharacters_);
    keptCharacters_ += sanitised.size();
    kept_ += text::toUtf8(sanitised);
    if (full()) {
        std::string().swap(pending_);
        return;
    }
    pending_.erase(0, end);
}

}  // namespace searchbox::clipboard
