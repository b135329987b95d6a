// RTCM 3 streams arrive from the network and from recorded files: any bytes,
// in any chunking, are framed and decoded without reading past a frame, and
// every epoch they yield has at most one slot per satellite.
#include "rawfiles/RtcmParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvx;
    if (size < 1) return 0;
    const int chunk = 1 + data[0] % 64;
    TQVX_Epoch epoch(nullptr, nullptr, true);
    TQVX_Ephem ephem;
    TQVX_RTCM_Parser parser(data[0] & 0x80 ? 2 : 0, nullptr, &ephem, &epoch, RFileInfo{},
                            EncodeGpsTime(2009, 10, 2, 23, 10, 0));
    parser.OnEpoch = [](TQVX_CustomEpoch& e) {
        SatSet seen;
        for (int i = 0; i < e.SlotCount(); ++i) {
            const auto sat = static_cast<size_t>(e.Slot(i).Sat);
            if (sat == 0 || sat > 255 || seen.test(sat)) std::abort();
            seen.set(sat);
        }
    };
    try {
        for (size_t at = 1; at < size;) {
            const int n = std::min<int>({chunk, parser.FreeSpace(), static_cast<int>(size - at)});
            parser.AddData(data + at, n);
            at += static_cast<size_t>(n);
        }
        std::vector<int32_t> ids;
        parser.Finish(ids);
    } catch (const ExceptionQVX&) {
    }
    return 0;
}
