// The resuming decoder's loop over reads, keeping the bytes each message was made from, for tests
// and fuzz targets that check what every message consumed: each read appended to the carried-over
// bytes and the resuming decodeOne applied from the start of them, as the program's KeyDecoder
// does, but never handing a text the carried-over memory (the bytes must stay to be reported).
// Never part of the program.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "searchbox/core/message.h"
#include "searchbox/input/key_decoder.h"
#include "terminal/input/scan_resume.h"

namespace searchbox::test {

class BytesDecoder {
  public:
    // Receives each message with its bytes; false stops, dropping the carried-over bytes.
    using Deliver = std::function<bool(core::Msg&&, std::string_view bytes)>;

    // Decodes one chunk under the rule of KeyDecoder::feed with the same arguments; false when
    // deliver stopped.
    bool feed(std::string_view chunk, input::More more, const Deliver& deliver) {
        return feed(chunk, input::endRule(more), deliver);
    }
    bool feed(std::string_view read, bool fullRead, const Deliver& deliver) {
        return feed(read, input::endRule(fullRead), deliver);
    }
    bool feed(std::string_view chunk, input::EndRule rule, const Deliver& deliver);

    std::size_t carriedOver() const { return carried_.size(); }

  private:
    std::string carried_;
    input::ScanResume resume_;  // for the message at the start of carried_
};

}  // namespace searchbox::test
