/*
 * Converts between UTF-8 bytes and code points. Decoding looks up the lead byte to get the
 * sequence length and the range of the second byte, then folds in the remaining bytes; the
 * truncation check uses the same lookup to tell a sequence cut off by the end of the input from a
 * malformed one. Both read the byte at pos unchecked, so pos must be below the size. The
 * whole-string conversions loop over the single-character ones.
 */
#include "searchbox/text/utf8.h"

namespace searchbox::text {
namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the sequence a lead byte announces, and the allowed range of the second byte, which
// rules out overlong forms, surrogates and values above U+10FFFF in one check.
struct LeadInfo {
    std::size_t length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

LeadInfo leadInfo(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    // Has to be tested before the E1 to EF range, which contains ED and would let ED A0 80
    // (U+D800) through.
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    // Length 0 marks a byte that starts no multi-byte sequence: ASCII, a continuation byte, C0,
    // C1, or F5 and above.
    return {0, 0, 0};
}

}  // namespace

DecodedChar decodeUtf8(std::string_view bytes, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) return {lead, 1, true};
    const LeadInfo info = leadInfo(lead);
    if (info.length == 0 || pos + info.length > bytes.size()) return {};
    const auto second = static_cast<unsigned char>(bytes[pos + 1]);
    if (second < info.secondLow || second > info.secondHigh) return {};
    // Keeps the lead's payload bits: for length 3 the mask is 0x0F, so E2 82 AC goes 0x2, 0x82,
    // 0x20AC.
    char32_t codePoint = lead & (0xFF >> (info.length + 1));
    for (std::size_t i = 1; i < info.length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[pos + i]);
        if (!isContinuation(next)) return {};
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return {codePoint, info.length, true};
}

bool isTruncatedUtf8(std::string_view bytes, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    const LeadInfo info = leadInfo(lead);
    if (info.length == 0 || pos + info.length <= bytes.size()) return false;
    // Checks just the bytes present: a final E2 82 counts as truncated, E0 80 does not, as 80 is
    // below A0.
    for (std::size_t i = pos + 1; i < bytes.size(); ++i) {
        const auto next = static_cast<unsigned char>(bytes[i]);
        if (i == pos + 1 ? (next < info.secondLow || next > info.secondHigh)
                         : !isContinuation(next))
            return false;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string toUtf8(std::u32string_view codePoints) {
    std::string out;
    // Exact for ASCII; longer sequences make the string grow.
    out.reserve(codePoints.size());
    for (char32_t cp : codePoints) appendUtf8(out, cp);
    return out;
}

std::u32string toUtf32(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const DecodedChar decoded = decodeUtf8(bytes, pos);
        out.push_back(decoded.valid ? decoded.codePoint : kReplacementCharacter);
        // Invalid input advances by its result's length too, which must therefore be nonzero for
        // the loop to end.
        pos += decoded.length;
    }
    return out;
}

}  // namespace searchbox::text
