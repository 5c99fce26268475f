// The plain algorithm of decoding reads, against which the resuming key decoder is checked: each
// read appended to the carried-over bytes and decodeOne applied afresh at every position, no scan
// resumed and no memory taken over. Slow on purpose (a waiting paste is searched again on every
// read); for tests and fuzz targets, never part of the program.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "searchbox/core/message.h"
#include "terminal/input/scan_resume.h"

namespace searchbox::test {

class ReferenceDecoder {
  public:
    // Receives each message with the bytes it was made from.
    using Deliver = std::function<void(core::Msg&&, std::string_view bytes)>;

    // Decodes one chunk with the carried-over bytes, under the rule of KeyDecoder::feed with the
    // same arguments.
    void feed(std::string_view chunk, input::More more, const Deliver& deliver) {
        feed(chunk, input::endRule(more), deliver);
    }
    void feed(std::string_view read, bool fullRead, const Deliver& deliver) {
        feed(read, input::endRule(fullRead), deliver);
    }
    void feed(std::string_view chunk, input::EndRule rule, const Deliver& deliver);

    std::size_t carriedOver() const { return carried_.size(); }

  private:
    std::string carried_;
};

}  // namespace searchbox::test
