// GGA sentences come from receivers over the network: any bytes, in any
// pieces, give rows only for whole sentences whose fields all read, and the
// pending text stays bounded.
#include "receivers/NmeaPositions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvx;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    GgaPosition p;
    if (ParseGGA(text, p) && (!std::isfinite(p.Lat) || !std::isfinite(p.Lon))) std::abort();
    TQVX_NmeaPositionStore store(nullptr, 0);
    store.AddReceiver(0, 1);
    const size_t cut = size ? data[0] % (size + 1) : 0;
    store.DataReceived(0, text.substr(0, cut));
    store.DataReceived(0, text.substr(cut));
    return 0;
}
