#include "support/reference_decoder.h"

#include "searchbox/input/key_decoder.h"

namespace searchbox::test {

void ReferenceDecoder::feed(std::string_view chunk, input::EndRule rule, const Deliver& deliver) {
    carried_ += chunk;
    const std::string_view carried(carried_);
    std::size_t pos = 0;
    while (pos < carried.size()) {
        // A fresh resume each time: the scan starts afresh at every position.
        input::ScanResume fresh;
        input::Decoded decoded = input::decodeOne(carried.substr(pos), rule, fresh);
        if (decoded.consumed == 0) break;
        // substr keeps a count that runs past the end from reading beyond the bytes; the caller's
        // accounting of the bytes then shows the fault.
        deliver(std::move(decoded.msg), carried.substr(pos, decoded.consumed));
        pos += decoded.consumed;
    }
    carried_.erase(0, pos);
}

}  // namespace searchbox::test
