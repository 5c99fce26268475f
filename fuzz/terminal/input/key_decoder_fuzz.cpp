// Feeds arbitrary bytes to the key decoder in arbitrary reads and checks what must always hold:
// the messages account for every byte in order, only an open paste survives a short read, and
// the resuming decoder agrees with the plain algorithm.
//
// Input: two header bytes, then the bytes typed. The low two bits of the first header byte pick
// how the bytes are cut into reads; the rest of the header seeds the cutting:
//   0: 256-byte full reads, the last one short;  1: random lengths, full exactly when 256;
//   2: random lengths (1 to 256) with random full-read flags;  3: one byte per read, random flags.
// Bits 2 and 3 of the first header byte both set (modes 0 to 2) repeat the bytes to a few
// kilobytes, so that a long paste or run takes the carried-over memory in feed.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "searchbox/input/key_decoder.h"
#include "support/bytes_decoder.h"
#include "support/input_description.h"
#include "support/reference_decoder.h"

namespace {

using searchbox::terminal::KeyDecoder;
using searchbox::terminal::kReadSize;
using searchbox::terminal::Msg;
using searchbox::test::BytesDecoder;
using searchbox::test::describeInput;
using searchbox::test::ReferenceDecoder;

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

void check(bool condition) {
    if (!condition) std::abort();
}

struct Read {
    std::string_view bytes;
    bool full;
};

std::vector<Read> cutIntoReads(std::string_view input, unsigned mode, std::uint32_t seed) {
    std::vector<Read> reads;
    std::uint32_t state = seed * 2654435761u + 1;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (std::size_t pos = 0; pos < input.size();) {
        std::size_t length = kReadSize;
        bool full = true;
        switch (mode) {
            case 0:
                break;
            case 1:
                length = 1 + next() % kReadSize;
                break;
            case 2:
                length = 1 + next() % kReadSize;
                full = next() & 1;
                break;
            default:
                length = 1;
                full = next() & 1;
                break;
        }
        length = std::min(length, input.size() - pos);
        if (mode <= 1) full = length == kReadSize;
        reads.push_back({input.substr(pos, length), full});
        pos += length;
    }
    return reads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned mode = data[0] & 3;
    const std::uint32_t seed = (data[0] >> 2) | (std::uint32_t{data[1]} << 6);
    std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    if ((data[0] & 0x0C) == 0x0C && mode != 3 && !bytes.empty()) {
        const std::string once = bytes;
        while (bytes.size() < 4500) bytes += once;
    }
    const std::string_view input(bytes);
    const std::vector<Read> reads = cutIntoReads(input, mode, seed);

    // The resuming loop with each message's bytes, and the program's decoder, whose long texts
    // take the carried-over memory.
    BytesDecoder decoder;
    KeyDecoder taking;
    std::vector<std::string> takingMessages;
    std::vector<std::string> messages;
    std::string consumed;

    // The plain algorithm: decodeOne from scratch at every position, nothing resumed.
    ReferenceDecoder plain;
    std::vector<std::string> plainMessages;
    std::size_t plainConsumed = 0;  // bytes; they are the input's in order by construction

    std::size_t fed = 0;
    std::size_t compared = 0;
    for (const Read& read : reads) {
        const bool going =
            decoder.feed(read.bytes, read.full, [&](Msg&& msg, std::string_view bytes) {
                check(msg.has_value() && !bytes.empty());
                messages.push_back(describeInput(msg));
                consumed += bytes;
                return true;
            });
        check(going);
        check(taking.feed(read.bytes, read.full, [&](Msg&& msg) {
            takingMessages.push_back(describeInput(msg));
            return true;
        }));
        fed += read.bytes.size();

        // Every byte fed is either in a message, in order, or still carried over.
        check(consumed.size() + decoder.carriedOver() == fed);
        check(std::string_view(consumed) == input.substr(0, consumed.size()));

        // Only a paste whose end marker has not come yet survives a short read.
        if (!read.full && decoder.carriedOver() > 0) {
            const std::string_view rest = input.substr(consumed.size(), decoder.carriedOver());
            check(rest.starts_with(kPasteStart));
            check(rest.find(kPasteEnd, kPasteStart.size()) == std::string_view::npos);
        }

        plain.feed(read.bytes, read.full, [&](Msg&& msg, std::string_view bytes) {
            plainMessages.push_back(describeInput(msg));
            plainConsumed += bytes.size();
        });
        // A message that claims bytes beyond the end shows here as bytes missing.
        check(plainConsumed + plain.carriedOver() == fed);
        check(plain.carriedOver() == decoder.carriedOver());
        // Compare what this read added (comparing everything each time would be quadratic).
        check(plainMessages.size() == messages.size() && takingMessages.size() == messages.size());
        for (; compared < messages.size(); ++compared) {
            check(plainMessages[compared] == messages[compared]);
            check(takingMessages[compared] == messages[compared]);
        }
        check(taking.carriedOver() == decoder.carriedOver());
    }
    return 0;
}
