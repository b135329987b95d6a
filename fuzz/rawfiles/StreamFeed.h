// Feeds fuzz input to a correction-stream parser in chunks of the size its
// first byte chooses, then ends the stream; the parsers' own refusals are
// the expected outcome of damaged input.
#pragma once

#include "rawfiles/RtcmParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

inline void FeedStream(qvx::TQVX_RTC_Parser& parser, const uint8_t* data, size_t size) {
    const int chunk = 1 + data[0] % 64;
    try {
        for (size_t at = 1; at < size;) {
            const int n = std::min<int>({chunk, parser.FreeSpace(), static_cast<int>(size - at)});
            parser.AddData(data + at, n);
            at += static_cast<size_t>(n);
        }
        std::vector<int32_t> ids;
        parser.Finish(ids);
    } catch (const qvx::ExceptionQVX&) {
    }
}
