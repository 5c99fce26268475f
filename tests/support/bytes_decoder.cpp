#include "support/bytes_decoder.h"

#include <utility>

namespace searchbox::test {

bool BytesDecoder::feed(std::string_view chunk, input::EndRule rule, const Deliver& deliver) {
    carried_.append(chunk);
    std::size_t pos = 0;
    while (pos < carried_.size()) {
        // The resume belongs to the message at the start of the carried-over bytes; decodeOne
        // clears it once that message is made, so later positions start afresh.
        const std::string_view undecoded = std::string_view(carried_).substr(pos);
        input::Decoded decoded = input::decodeOne(undecoded, rule, resume_);
        if (decoded.consumed == 0) break;
        if (!deliver(std::move(decoded.msg), undecoded.substr(0, decoded.consumed))) {
            carried_.clear();
            resume_ = {};
            return false;
        }
        pos += decoded.consumed;
    }
    carried_.erase(0, pos);
    return true;
}

}  // namespace searchbox::test
