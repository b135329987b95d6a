#include "ExchangeIds.h"

#include "CompositeIds.h"

#include "storage/CoordSys.h"

#include <random>

namespace fieldlink {

std::u16string Wgs84CsId() { return MakeCompositeId(u"CSG_WGS_84", u""); }
std::u16string LocalCsId() { return MakeCompositeId(u"CSL_LOCAL", u""); }

bool IsWgs84Pair(const CS::CSVSIDs& pair) { return SameCompositeId(pair.cs.Text(), Wgs84CsId()); }

std::u16string JoinCsPair(const CS::CSVSIDs& pair) {
    if (IsEmptyCompositeId(pair.vs.Text())) return pair.cs.Text();
    return pair.cs.Text() + u"|" + pair.vs.Text();
}

std::u16string CsTypeWord(const std::u16string& id) {
    struct Prefix {
        const char16_t* prefix;
        const char16_t* word;
    };
    static constexpr Prefix kPrefixes[] = {
        {u"CSG_", u"GEODETIC"}, {u"CSL_", u"LOCAL"}, {u"CSE_", u"ECEF"}, {u"CSP_", u"GRID"}, {u"CSV_", u"VERTICAL"}};
    for (const Prefix& p : kPrefixes)
        if (id.find(p.prefix) != std::u16string::npos) return p.word;
    return u"GRID";
}

bool CutTransformList(std::u16string& text) {
    const auto first = text.find(u"<TRANSFORM_LIST");
    const std::u16string close = u"</TRANSFORM_LIST>";
    const auto last = text.rfind(close);
    if (first == std::u16string::npos || last == std::u16string::npos || first >= last) return false;
    text = text.substr(first, last + close.size() - first);
    return true;
}

std::u16string NewGuidText() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    uint64_t hi = engine(), lo = engine();
    // Version 4, variant 1.
    hi = (hi & ~0xF000ull) | 0x4000ull;
    lo = (lo & ~(3ull << 62)) | (2ull << 62);
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string out;
    auto put = [&](uint64_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i) out += kHex[(v >> (4 * i)) & 0xF];
    };
    put(hi >> 32, 8);
    out += u'-';
    put((hi >> 16) & 0xFFFF, 4);
    out += u'-';
    put(hi & 0xFFFF, 4);
    out += u'-';
    put(lo >> 48, 4);
    out += u'-';
    put(lo & 0xFFFFFFFFFFFFull, 12);
    return out;
}

}  // namespace fieldlink
