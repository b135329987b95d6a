// A Sats field of any content either reads as a list that stores back to
// a field reading the same, or as an empty list.
#include "gnss/SatArray.h"

#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvx::TQVX_SatArrayNew list;
    const std::span<const uint8_t> bytes(data, size);
    if (list.FromBytes(bytes)) {
        // Stored again it reads back to the same bytes (reserved bytes become 0).
        const auto back = list.ToBytes();
        qvx::TQVX_SatArrayNew again;
        if (back.size() > size || !again.FromBytes(back) || again.ToBytes() != back) std::abort();
        for (int i = 0; i < list.Count(); ++i) {
            auto& s = list.Items(i);
            s.SetCutTime(1, s.IntervalCount() ? s.GetInterval(0).End : 0);
            s.SetCutTime(1, 0);
        }
        (void)list.ExcludedSatsText(true);
    } else if (list.Count() != 0) {
        std::abort();
    }
    return 0;
}
