// Feeds arbitrary bytes to the key decoder in arbitrary reads and checks what must always hold:
// the messages account for every byte in order, only an open paste survives a read after which no
// more may follow, the resuming decoder agrees with the plain algorithm, and the same cuts as
// chunks after which more may follow (all but a last empty one) give the messages of one chunk.
//
// Input: two header bytes, then the bytes typed. The low two bits of the first header byte pick
// how the bytes are cut into reads; the rest of the header seeds the cutting:
//   0: 256-byte full reads, the last one short;  1: random lengths, full exactly when 256;
//   2: random lengths (1 to 256), each read short, full or a chunk more may follow, at random;
//   3: one byte per read, short, full or more to follow at random.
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

using searchbox::core::Msg;
using searchbox::input::KeyDecoder;
using searchbox::input::kReadSize;
using searchbox::input::More;
using searchbox::test::BytesDecoder;
using searchbox::test::describeInput;
using searchbox::test::ReferenceDecoder;

constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";

void check(bool condition) {
    if (!condition) std::abort();
}

// A read of the runner's, short or full, or a client's chunk that more may follow.
enum class Flow { Short, Full, MayFollow };

struct Read {
    std::string_view bytes;
    Flow flow;
};

// Feeds a read to any of the decoders.
template <typename Decoder, typename Deliver>
auto feedRead(Decoder& decoder, const Read& read, const Deliver& deliver) {
    if (read.flow == Flow::MayFollow) return decoder.feed(read.bytes, More::MayFollow, deliver);
    return decoder.feed(read.bytes, read.flow == Flow::Full, deliver);
}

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
        Flow flow = Flow::Full;
        switch (mode) {
            case 0:
                break;
            case 1:
                length = 1 + next() % kReadSize;
                break;
            case 2:
                length = 1 + next() % kReadSize;
                flow = static_cast<Flow>(next() % 3);
                break;
            default:
                length = 1;
                flow = static_cast<Flow>(next() % 3);
                break;
        }
        length = std::min(length, input.size() - pos);
        if (mode <= 1) flow = length == kReadSize ? Flow::Full : Flow::Short;
        reads.push_back({input.substr(pos, length), flow});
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
            feedRead(decoder, read, BytesDecoder::Deliver([&](Msg&& msg, std::string_view bytes) {
                         check(msg.has_value() && !bytes.empty());
                         messages.push_back(describeInput(msg));
                         consumed += bytes;
                         return true;
                     }));
        check(going);
        check(feedRead(taking, read, KeyDecoder::Deliver([&](Msg&& msg) {
                           takingMessages.push_back(describeInput(msg));
                           return true;
                       })));
        fed += read.bytes.size();

        // Every byte fed is either in a message, in order, or still carried over.
        check(consumed.size() + decoder.carriedOver() == fed);
        check(std::string_view(consumed) == input.substr(0, consumed.size()));

        // Only a paste whose end marker has not come yet survives a read no more may follow.
        if (read.flow == Flow::Short && decoder.carriedOver() > 0) {
            const std::string_view rest = input.substr(consumed.size(), decoder.carriedOver());
            check(rest.starts_with(kPasteStart));
            check(rest.find(kPasteEnd, kPasteStart.size()) == std::string_view::npos);
        }

        feedRead(plain, read, ReferenceDecoder::Deliver([&](Msg&& msg, std::string_view bytes) {
                     plainMessages.push_back(describeInput(msg));
                     plainConsumed += bytes.size();
                 }));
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

    // The same cuts, each a chunk more may follow, then an empty one after which none does: the
    // messages and what is left over are those of the whole input in one chunk.
    std::vector<std::string> whole;
    KeyDecoder oneChunk;
    oneChunk.feed(input, More::No, [&](Msg&& msg) {
        whole.push_back(describeInput(msg));
        return true;
    });
    std::vector<std::string> chunked;
    KeyDecoder inChunks;
    const KeyDecoder::Deliver collect = [&](Msg&& msg) {
        chunked.push_back(describeInput(msg));
        return true;
    };
    for (const Read& read : reads) inChunks.feed(read.bytes, More::MayFollow, collect);
    inChunks.feed({}, More::No, collect);
    check(chunked == whole);
    check(inChunks.carriedOver() == oneChunk.carriedOver());
    return 0;
}
