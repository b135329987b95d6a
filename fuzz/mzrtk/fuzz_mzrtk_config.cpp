// mzrtk's configuration files and stream addresses, and the epochs of a
// stream as the engine's epochs (the decoder behind the live inputs), read
// as RTCM 3 (MSM and legacy) and as UBX.
#include "RtkConfig.h"
#include "StreamDecode.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    mzrtk::RtkConfig cfg;
    std::string error;
    (void)mzrtk::ParseConfig(text, cfg, error);
    mzrtk::StreamUrl url;
    (void)mzrtk::ParseStreamUrl(text.substr(0, 300), url, error);
    bool incomplete = false;
    for (const auto f : {mzrtk::StreamFormat::Rtcm3, mzrtk::StreamFormat::Ubx}) {
        if (const size_t n = mzrtk::FrameAt(data, size, incomplete, f)) (void)mzrtk::FrameWeekSeconds(data, n, f);
        (void)mzrtk::DecodeStream(text, 7.9e8, f);
    }
    return 0;
}
