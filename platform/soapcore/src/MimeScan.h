// The block scan of a MIME part's body for its closing delimiter.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvane::plugin::mime {

struct BodyScan {
    std::size_t body = 0;    // bytes that are certainly body
    bool delimiter = false;  // the delimiter follows them in the same bytes
};

// How much of `data` is body before "CRLF--boundary" (`delimiter`). Without a
// whole delimiter, the body stops at a tail that may be its beginning: those
// bytes stay undecided until more arrive.
BodyScan ScanBody(const char* data, std::size_t size, std::string_view delimiter);

}  // namespace corvane::plugin::mime
