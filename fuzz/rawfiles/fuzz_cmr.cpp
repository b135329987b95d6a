// CMR and CMR+ streams recorded inside receiver logs: any bytes are framed
// and decoded without reading past a frame or the page buffer.
#include "StreamFeed.h"
#include "rawfiles/CmrParser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvx;
    if (size < 1) return 0;
    TQVX_Epoch epoch(nullptr, nullptr, true);
    TQVX_Epoch reference(nullptr, nullptr, true);
    // A reference epoch that resolves every GPS satellite's ambiguity.
    for (int prn = 1; prn <= 32; ++prn) {
        const int i = reference.AddSlot(gnss::models::MakeSatNumber(prn, 1));
        reference.Slot(i).Items[0].value = 2.1e7 + prn * 1000.0;
        reference.Slot(i).Present |= 1u << 1;
    }
    TQVX_FileHeader header(nullptr, nullptr);
    TQVX_CMR_Parser parser(2, &header, nullptr, &epoch, RFileInfo{}, EncodeGpsTime(2012, 10, 14, 10, 0, 5));
    parser.ReferenceEpoch = &reference;
    parser.OnEpoch = [](TQVX_CustomEpoch& e) {
        if (e.SlotCount() > 32 * 2) std::abort();
    };
    FeedStream(parser, data, size);
    return 0;
}
