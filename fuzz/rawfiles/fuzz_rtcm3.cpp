// RTCM 3 streams arrive from the network and from recorded files: any bytes,
// in any chunking, are framed and decoded without reading past a frame, and
// every epoch they yield has at most one slot per satellite.
#include "StreamFeed.h"
#include "rawfiles/RtcmParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvx;
    if (size < 1) return 0;
    TQVX_Epoch epoch(nullptr, nullptr, true);
    TQVX_Ephem ephem;
    TQVX_RTCM_Parser parser(data[0] & 0x80 ? 2 : 0, nullptr, &ephem, &epoch, RFileInfo{}, EncodeGpsTime(2009, 10, 2, 23, 10, 0));
    parser.OnEpoch = [](TQVX_CustomEpoch& e) {
        gnss::models::SatSet seen;
        for (int i = 0; i < e.SlotCount(); ++i) {
            const auto sat = static_cast<size_t>(e.Slot(i).Sat);
            if (sat == 0 || sat > 255 || seen.test(sat)) std::abort();
            seen.set(sat);
        }
    };
    FeedStream(parser, data, size);
    return 0;
}
