// Writes the Unicode property tables of the library (the layout of text/unicode_tables.h) as a
// C++ source, asking ICU about every code point, with the Unicode version they hold. A build
// tool: the program never runs it and never links ICU. Usage: unicode_tables_generator OUTPUT.cpp
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <compare>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "text/unicode_properties.h"
#include "text/unicode_tables.h"

namespace {

using searchbox::text::CodePointProperties;
using searchbox::text::EastAsianWidth;
using searchbox::text::GraphemeBreak;
using searchbox::text::unicode_tables::kCodePoints;
using searchbox::text::unicode_tables::kLeafBits;
using searchbox::text::unicode_tables::kMiddleBits;
using searchbox::text::unicode_tables::kTopSize;

// ICU's Grapheme_Cluster_Break folded into ours: the emoji values of older Unicode versions
// become Other and Extend, as the current rules treat them. A value that a later ICU adds is
// none of these and stops the build, so that it is never folded into Other unseen.
std::optional<GraphemeBreak> graphemeBreakOf(UChar32 cp) {
    switch (u_getIntPropertyValue(cp, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_OTHER:
        case U_GCB_E_BASE:
        case U_GCB_E_BASE_GAZ:
        case U_GCB_GLUE_AFTER_ZWJ:
            return GraphemeBreak::Other;
        case U_GCB_CONTROL:
            return GraphemeBreak::Control;
        case U_GCB_CR:
            return GraphemeBreak::CR;
        case U_GCB_LF:
            return GraphemeBreak::LF;
        case U_GCB_EXTEND:
        case U_GCB_E_MODIFIER:
            return GraphemeBreak::Extend;
        case U_GCB_ZWJ:
            return GraphemeBreak::ZWJ;
        case U_GCB_REGIONAL_INDICATOR:
            return GraphemeBreak::RegionalIndicator;
        case U_GCB_PREPEND:
            return GraphemeBreak::Prepend;
        case U_GCB_SPACING_MARK:
            return GraphemeBreak::SpacingMark;
        case U_GCB_L:
            return GraphemeBreak::L;
        case U_GCB_V:
            return GraphemeBreak::V;
        case U_GCB_T:
            return GraphemeBreak::T;
        case U_GCB_LV:
            return GraphemeBreak::LV;
        case U_GCB_LVT:
            return GraphemeBreak::LVT;
        default:
            return std::nullopt;
    }
}

std::optional<EastAsianWidth> eastAsianWidthOf(UChar32 cp) {
    switch (u_getIntPropertyValue(cp, UCHAR_EAST_ASIAN_WIDTH)) {
        case U_EA_NEUTRAL:
            return EastAsianWidth::Neutral;
        case U_EA_AMBIGUOUS:
            return EastAsianWidth::Ambiguous;
        case U_EA_HALFWIDTH:
            return EastAsianWidth::Halfwidth;
        case U_EA_FULLWIDTH:
            return EastAsianWidth::Fullwidth;
        case U_EA_NARROW:
            return EastAsianWidth::Narrow;
        case U_EA_WIDE:
            return EastAsianWidth::Wide;
        default:
            return std::nullopt;
    }
}

// The width of one code point inside a cluster. The cluster rules add these up; this is the
// one place where the width of a single code point is decided.
int widthOf(UChar32 cp, GraphemeBreak graphemeBreak, bool pictographic, EastAsianWidth eaw) {
    switch (graphemeBreak) {
        case GraphemeBreak::Control:
        case GraphemeBreak::CR:
        case GraphemeBreak::LF:
        case GraphemeBreak::Extend:
        case GraphemeBreak::ZWJ:
            return 0;
        case GraphemeBreak::RegionalIndicator:
            return 2;
        default:
            break;
    }
    if (pictographic) return u_hasBinaryProperty(cp, UCHAR_EMOJI_PRESENTATION) ? 2 : 1;
    if (cp == 0x2E3A) return 3;  // TWO-EM DASH
    if (cp == 0x2E3B) return 4;  // THREE-EM DASH
    return (eaw == EastAsianWidth::Wide || eaw == EastAsianWidth::Fullwidth) ? 2 : 1;
}

std::optional<searchbox::text::unicode_tables::Record> recordOf(UChar32 cp) {
    const std::optional<GraphemeBreak> graphemeBreak = graphemeBreakOf(cp);
    const std::optional<EastAsianWidth> eaw = eastAsianWidthOf(cp);
    if (!graphemeBreak || !eaw) return std::nullopt;
    const bool pictographic = u_hasBinaryProperty(cp, UCHAR_EXTENDED_PICTOGRAPHIC);
    const CodePointProperties properties{*graphemeBreak, pictographic,
                                         widthOf(cp, *graphemeBreak, pictographic, *eaw)};
    return searchbox::text::unicode_tables::Record{properties, *eaw,
                                                   u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE) != 0};
}

// A record as a value that can be ordered, for numbering.
struct RecordKey {
    std::uint8_t properties;
    EastAsianWidth eastAsianWidth;
    bool whiteSpace;
    auto operator<=>(const RecordKey&) const = default;
};

// Numbers equal values in the order they are first seen.
template <typename Value>
class Numbering {
  public:
    unsigned numberOf(const Value& value) {
        const auto [it, added] = numbers_.try_emplace(value, static_cast<unsigned>(values_.size()));
        if (added) values_.push_back(value);
        return it->second;
    }
    const std::vector<Value>& values() const { return values_; }

  private:
    std::map<Value, unsigned> numbers_;
    std::vector<Value> values_;
};

// Cuts a sequence into blocks of 1 << bits entries and numbers the distinct blocks: the
// sequence becomes one block number per block.
std::vector<unsigned> shareBlocks(const std::vector<unsigned>& sequence, unsigned bits,
                                  std::vector<unsigned>& storedBlocks) {
    const std::size_t size = std::size_t{1} << bits;
    Numbering<std::vector<unsigned>> blocks;
    std::vector<unsigned> numbers;
    for (std::size_t start = 0; start < sequence.size(); start += size)
        numbers.push_back(blocks.numberOf(
            std::vector<unsigned>(sequence.begin() + static_cast<std::ptrdiff_t>(start),
                                  sequence.begin() + static_cast<std::ptrdiff_t>(start + size))));
    storedBlocks.clear();
    for (const std::vector<unsigned>& block : blocks.values())
        storedBlocks.insert(storedBlocks.end(), block.begin(), block.end());
    return numbers;
}

const char* graphemeBreakName(GraphemeBreak graphemeBreak) {
    switch (graphemeBreak) {
        case GraphemeBreak::Other:
            return "Other";
        case GraphemeBreak::Control:
            return "Control";
        case GraphemeBreak::CR:
            return "CR";
        case GraphemeBreak::LF:
            return "LF";
        case GraphemeBreak::Extend:
            return "Extend";
        case GraphemeBreak::ZWJ:
            return "ZWJ";
        case GraphemeBreak::RegionalIndicator:
            return "RegionalIndicator";
        case GraphemeBreak::Prepend:
            return "Prepend";
        case GraphemeBreak::SpacingMark:
            return "SpacingMark";
        case GraphemeBreak::L:
            return "L";
        case GraphemeBreak::V:
            return "V";
        case GraphemeBreak::T:
            return "T";
        case GraphemeBreak::LV:
            return "LV";
        case GraphemeBreak::LVT:
            return "LVT";
    }
    return "Other";
}

const char* eastAsianWidthName(EastAsianWidth eaw) {
    switch (eaw) {
        case EastAsianWidth::Ambiguous:
            return "Ambiguous";
        case EastAsianWidth::Halfwidth:
            return "Halfwidth";
        case EastAsianWidth::Fullwidth:
            return "Fullwidth";
        case EastAsianWidth::Narrow:
            return "Narrow";
        case EastAsianWidth::Wide:
            return "Wide";
        case EastAsianWidth::Neutral:
            break;
    }
    return "Neutral";
}

void appendArray(std::string& out, const char* declaration, const std::vector<unsigned>& values) {
    out += declaration;
    out += " = {";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i % 16 == 0) out += "\n   ";
        out += ' ';
        out += std::to_string(values[i]);
        out += ',';
    }
    out += "\n};\n\n";
}

bool fits(const std::vector<unsigned>& values, unsigned limit) {
    for (unsigned v : values)
        if (v > limit) return false;
    return true;
}

// The three stages and the distinct records, as the layout of text/unicode_tables.h stores them.
struct Tables {
    Numbering<RecordKey> records;
    std::vector<unsigned> top;
    std::vector<unsigned> middle;
    std::vector<unsigned> leaf;
};

// Every code point's record, shared out into blocks; none when ICU gives a property value this
// generator does not know.
std::optional<Tables> buildTables(const char* program) {
    Tables tables;
    std::vector<unsigned> recordNumbers;
    recordNumbers.reserve(kCodePoints);
    for (char32_t cp = 0; cp < kCodePoints; ++cp) {
        const auto record = recordOf(static_cast<UChar32>(cp));
        if (!record) {
            std::fprintf(stderr, "%s: U+%04X has a property value this generator does not know\n",
                         program, static_cast<unsigned>(cp));
            return std::nullopt;
        }
        recordNumbers.push_back(tables.records.numberOf(
            {record->properties.packed(), record->eastAsianWidth, record->whiteSpace}));
    }
    const std::vector<unsigned> leafNumbers = shareBlocks(recordNumbers, kLeafBits, tables.leaf);
    tables.top = shareBlocks(leafNumbers, kMiddleBits, tables.middle);
    return tables;
}

// The entry types are fixed in the layout; a future Unicode version that needs wider ones
// stops the build here rather than truncating.
bool fitsLayout(const char* program, const Tables& tables) {
    if (tables.top.size() == kTopSize &&
        fits(tables.top, std::numeric_limits<std::uint8_t>::max()) &&
        fits(tables.middle, std::numeric_limits<std::uint16_t>::max()) &&
        fits(tables.leaf, std::numeric_limits<std::uint8_t>::max()))
        return true;
    std::fprintf(stderr,
                 "%s: the tables do not fit the entry types of unicode_tables.h "
                 "(%zu middle blocks, %zu leaf blocks, %zu records)\n",
                 program, tables.middle.size() >> kMiddleBits, tables.leaf.size() >> kLeafBits,
                 tables.records.values().size());
    return false;
}

// The versions of the ICU asked and of the Unicode data it holds, as "72.1" and "15.0".
struct Versions {
    std::string icu;
    std::string unicode;
};

Versions versions() {
    UVersionInfo icuVersion;
    UVersionInfo unicodeVersion;
    char icuText[U_MAX_VERSION_STRING_LENGTH];
    char unicodeText[U_MAX_VERSION_STRING_LENGTH];
    u_getVersion(icuVersion);
    u_getUnicodeVersion(unicodeVersion);
    u_versionToString(icuVersion, icuText);
    u_versionToString(unicodeVersion, unicodeText);
    return {icuText, unicodeText};
}

std::string sourceOf(const Tables& tables) {
    // The version is that of the data the tables were just read from: the ICU linked here.
    const Versions from = versions();
    std::string out = "// Generated by unicode_tables_generator from ICU " + from.icu +
                      " (Unicode " + from.unicode + "). Do not edit: the build writes it again.\n";
    out += "#include \"searchbox/text/unicode_version.h\"\n#include \"text/unicode_tables.h\"\n\n";
    out += "std::string_view searchbox::text::unicodeVersion() noexcept { return \"" +
           from.unicode + "\"; }\n\n";
    out += "namespace searchbox::text::unicode_tables {\n\n";
    appendArray(out, "constinit const std::uint8_t top[kTopSize]", tables.top);
    appendArray(out, "constinit const std::uint16_t middle[]", tables.middle);
    appendArray(out, "constinit const std::uint8_t leaf[]", tables.leaf);
    out += "constinit const Record records[] = {\n";
    for (const RecordKey& r : tables.records.values()) {
        const auto properties = CodePointProperties::fromPacked(r.properties);
        out +=
            "    {{GraphemeBreak::" + std::string(graphemeBreakName(properties.graphemeBreak())) +
            ", " + (properties.extendedPictographic() ? "true" : "false") + ", " +
            std::to_string(properties.width()) +
            "}, EastAsianWidth::" + eastAsianWidthName(r.eastAsianWidth) + ", " +
            (r.whiteSpace ? "true" : "false") + "},\n";
    }
    out += "};\n\n}  // namespace searchbox::text::unicode_tables\n";
    return out;
}

// Writes the whole text or, failing, leaves no file behind.
bool writeFile(const char* path, const std::string& text) {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::perror(path);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(path);
        std::remove(path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    const std::optional<Tables> tables = buildTables(argv[0]);
    if (!tables || !fitsLayout(argv[0], *tables)) return 1;
    return writeFile(argv[1], sourceOf(*tables)) ? 0 : 1;
}
