/*
 * Builds the coordinate-system id texts and the GUID texts that the exchange writers put into
 * their files. GUIDs come by two roads: NewGuidText draws both 64-bit halves from a random engine,
 * while KeyedGuidText and AppendKeyedGuid derive them in KeyedHalves from a key, the job's hash,
 * the kind and the row id. Both roads end in GuidChars, so every text has the same layout and the
 * same version bits.
 */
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
    // Tried in this order and searched for anywhere in the id, so CSG_WGS_84 gives GEODETIC; an id
    // with none of them falls through to GRID.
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
    // The closing tag is 17 characters long: with the opening at 5 and the last closing at 40, 40
    // + 17 - 5 = 52 characters stay.
    text = text.substr(first, last + close.size() - first);
    return true;
}

namespace {

uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The 36 characters 8-4-4-4-12 of a version 4 GUID.
void GuidChars(uint64_t hi, uint64_t lo, char* out) {
    // The third group then starts with 4 and the fourth with 8, 9, A or B; the other 122 bits pass
    // through unchanged.
    hi = (hi & ~0xF000ull) | 0x4000ull;
    lo = (lo & ~(3ull << 62)) | (2ull << 62);
    static constexpr char kHex[] = "0123456789ABCDEF";
    int at = 0;
    auto put = [&](uint64_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i) out[at++] = kHex[(v >> (4 * i)) & 0xF];
    };
    put(hi >> 32, 8);
    out[at++] = '-';
    put((hi >> 16) & 0xFFFF, 4);
    out[at++] = '-';
    put(hi & 0xFFFF, 4);
    out[at++] = '-';
    put(lo >> 48, 4);
    out[at++] = '-';
    put(lo & 0xFFFFFFFFFFFFull, 12);
}

std::u16string GuidText(uint64_t hi, uint64_t lo) {
    char c[36];
    GuidChars(hi, lo, c);
    return std::u16string(c, c + 36);
}

}  // namespace

std::u16string NewGuidText() {
    // One engine per thread, so concurrent callers share no state and need no lock.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    const uint64_t hi = engine();
    return GuidText(hi, engine());
}

GuidKey::GuidKey() {
    std::random_device rd;
    // random_device yields 32 bits a call, so two calls fill each half.
    a = (uint64_t(rd()) << 32) ^ rd();
    b = (uint64_t(rd()) << 32) ^ rd();
}

uint64_t JobHash(const std::u16string& job) {
    uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
    for (char16_t c : job) h = (h ^ c) * 0x100000001B3ull;
    return h;
}

namespace {

void KeyedHalves(const GuidKey& key, uint64_t jobHash, int kind, int rowId, uint64_t& hi, uint64_t& lo) {
    // Kind 2 and row 5 give 0x0000000200000005. The cast to uint32_t keeps a negative row id from
    // sign-extending over the kind.
    const uint64_t object = (uint64_t(uint32_t(kind)) << 32) | uint32_t(rowId);
    hi = Mix(key.a ^ Mix(jobHash ^ object));
    lo = Mix(key.b ^ Mix(hi ^ jobHash ^ (object * 0x9E3779B97F4A7C15ull)));
}

}  // namespace

std::u16string KeyedGuidText(const GuidKey& key, const std::u16string& job, int kind, int rowId) {
    uint64_t hi, lo;
    KeyedHalves(key, JobHash(job), kind, rowId, hi, lo);
    return GuidText(hi, lo);
}

// Takes the hash ready made, so a writer of many rows hashes the job text once.
void AppendKeyedGuid(std::string& line, const GuidKey& key, uint64_t jobHash, int kind, int rowId) {
    uint64_t hi, lo;
    KeyedHalves(key, jobHash, kind, rowId, hi, lo);
    char c[36];
    GuidChars(hi, lo, c);
    line.append(c, 36);
}

}  // namespace fieldlink
