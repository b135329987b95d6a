/*
 * Maps RINEX observation codes to numbered items of a satellite's record. Items 1 to 18 run in
 * threes, C, L and D for each of six bands; items 19 to 24 are the S values of the same bands, and
 * 0 means no item. Rinex2Item serves version codes 1 to 4 and code indices up to 42, Rinex3Item
 * the later versions and indices from 43. Both look up one exact code, while Rinex3ReadSignal
 * takes the code's text and accepts several tracking attributes with a rank. The tables must keep
 * the same band numbering, or the directions stop agreeing.
 */
#include "gnss/files/RinexObsItems.h"

#include "gnss/models/Satellites.h"
#include "utils/SatSystem.h"
#include "utils/Text.h"

#include <algorithm>
#include <cctype>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace gnss::files {

namespace {

// One row of a lookup table. The item must not be 0, because Find returns 0 for a code that is not
// in the table.
struct Entry {
    const char* code;
    int item;
};

// Linear search for an exact match; the first row wins if a code is listed twice. The tables are
// short, and Rinex3Item caches what it gets from here.
int Find(std::initializer_list<Entry> table, std::string_view code) {
    for (const auto& e : table)
        if (code == e.code) return e.item;
    return 0;
}

}  // namespace

// Turns a version code into the RINEX version times 100, so code 3 gives 211. Codes 8 and 9 both
// give 303, so the result does not lead back to a single code. Anything outside the range gives 0.
int OriginalFileVersionOf(int v) {
    static const int table[kRinexVersionCodes + 1] = {0, 200, 210, 211, 212, 300, 301, 302, 303, 303, 305};
    return v >= 1 && v <= kRinexVersionCodes ? table[v] : 0;
}

// Looks up the item for a two-character code. Each version and system has its own table, since the
// same code can move: for GPS, C/A code is C1 in version code 3 but CA in version code 4, and both
// are item 1.
int Rinex2Item(int v, int system, int codeIndex) {
    if (codeIndex < 1 || codeIndex > 42) return 0;
    const std::string code = gnss::models::RinexObsCode(codeIndex);
    if (v == 1) {
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Gps)
            return Find({{"C1", 1}, {"P1", 4}, {"L1", 5}, {"D1", 6}, {"P2", 10}, {"L2", 11}, {"D2", 12}}, code);
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Glonass)
            return Find({{"C1", 1}, {"P1", 4}, {"L1", 5}, {"D1", 6}, {"S1", 20}, {"P2", 10}, {"L2", 11}, {"D2", 12}, {"S2", 22}},
                        code);
        return 0;
    }
    if (v == 2) {
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Gps || gnss::SatSystemOf(system) == gnss::SatSystem::Glonass)
            return Find({{"C1", 1}, {"P1", 4}, {"L1", 5}, {"D1", 6}, {"S1", 20}, {"P2", 10}, {"L2", 11}, {"D2", 12}, {"S2", 22}},
                        code);
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Sbas) return Find({{"C1", 1}, {"L1", 2}, {"D1", 3}, {"S1", 19}}, code);
        return 0;
    }
    // Galileo and SBAS use the same tables in version codes 3 and 4. There is no return at the end
    // of this block, because the other systems go on to the version's own tables below.
    if (v == 3 || v == 4) {
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Galileo)
            return Find({{"C1", 1},  {"L1", 2},  {"D1", 3}, {"S1", 19}, {"C5", 13}, {"L5", 14}, {"D5", 15},
                         {"S5", 23}, {"C6", 7},  {"L6", 8}, {"D6", 9},  {"S6", 21}, {"C7", 10}, {"L7", 11},
                         {"D7", 12}, {"S7", 22}, {"C8", 4}, {"L8", 5},  {"D8", 6},  {"S8", 20}},
                        code);
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Sbas)
            return Find({{"C1", 1}, {"L1", 2}, {"D1", 3}, {"S1", 19}, {"C5", 13}, {"L5", 14}, {"D5", 15}, {"S5", 23}}, code);
    }
    if (v == 3) {
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Gps)
            return Find({{"C1", 1},
                         {"P1", 4},
                         {"L1", 5},
                         {"D1", 6},
                         {"S1", 20},
                         {"C2", 7},
                         {"P2", 10},
                         {"L2", 11},
                         {"D2", 12},
                         {"S2", 22},
                         {"C5", 13},
                         {"L5", 14},
                         {"D5", 15},
                         {"S5", 23}},
                        code);
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Glonass)
            return Find({{"C1", 1},
                         {"P1", 4},
                         {"L1", 5},
                         {"D1", 6},
                         {"S1", 20},
                         {"C2", 7},
                         {"P2", 10},
                         {"L2", 11},
                         {"D2", 12},
                         {"S2", 22}},
                        code);
    }
    // Here the second character may be a letter. CA, LA, DA and SA fill band 1 (items 1, 2, 3 and
    // 19), while CC for GPS and CD for GLONASS both start band 3 at item 7.
    if (v == 4) {
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Gps)
            return Find({{"P1", 4},  {"L1", 5},  {"D1", 6},  {"S1", 20}, {"P2", 10}, {"L2", 11}, {"D2", 12},
                         {"S2", 22}, {"C5", 13}, {"L5", 14}, {"D5", 15}, {"S5", 23}, {"CA", 1},  {"LA", 2},
                         {"DA", 3},  {"SA", 19}, {"CC", 7},  {"LC", 8},  {"DC", 9},  {"SC", 21}},
                        code);
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Glonass)
            return Find({{"P1", 4},
                         {"L1", 5},
                         {"D1", 6},
                         {"S1", 20},
                         {"P2", 10},
                         {"L2", 11},
                         {"D2", 12},
                         {"S2", 22},
                         {"CA", 1},
                         {"LA", 2},
                         {"DA", 3},
                         {"SA", 19},
                         {"CD", 7},
                         {"LD", 8},
                         {"DD", 9},
                         {"SD", 21}},
                        code);
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Qzss)
            return Find({{"C5", 13},
                         {"L5", 14},
                         {"D5", 15},
                         {"S5", 23},
                         {"CA", 1},
                         {"LA", 2},
                         {"DA", 3},
                         {"SA", 19},
                         {"CB", 16},
                         {"LB", 17},
                         {"DB", 18},
                         {"SB", 24},
                         {"CC", 7},
                         {"LC", 8},
                         {"DC", 9},
                         {"SC", 21}},
                        code);
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Beidou)
            return Find({{"C2", 1}, {"L2", 2}, {"D2", 3}, {"S2", 19}, {"C7", 13}, {"L7", 14}, {"D7", 15}, {"S7", 23}}, code);
    }
    // Reached by a system without a table in version codes 3 and 4, and by any version code
    // outside 1 to 4.
    return 0;
}

namespace {

// Works out one cell of the table in Rinex3Item. It swaps the first character for C, looks up the
// item of that code and then steps to the wanted kind: for GPS, L2W becomes C2W, item 10, and the
// result is 11.
int Rinex3ItemOf(int v, int system, int codeIndex) {
    const std::string code = gnss::models::RinexObsCode(codeIndex);
    // Must come before substr and code[0] below, which need a code of full length.
    if (code.size() != 3) return 0;
    // the code item of the signal; L, D and S follow it
    const std::string signal = std::string("C") + code.substr(1);
    int item = 0;
    switch (gnss::SatSystemOf(system)) {
        case gnss::SatSystem::Gps:
            item = Find({{"C1C", 1}, {"C1W", 4}, {"C2X", 7}, {"C2W", 10}, {"C5X", 13}, {"C1X", 16}}, signal);
            break;
        case gnss::SatSystem::Glonass:
            item = Find({{"C1C", 1}, {"C1P", 4}, {"C2C", 7}, {"C2P", 10}}, signal);
            // The second lookup runs only when the first found nothing, so it adds a signal for
            // later versions without replacing an item already found. QZSS does the same with C1Z.
            if (!item && v >= 6) item = Find({{"C3X", 13}}, signal);
            break;
        case gnss::SatSystem::Galileo:
            item = Find({{"C1X", 1}, {"C8X", 4}, {"C6X", 7}, {"C7X", 10}, {"C5X", 13}}, signal);
            break;
        case gnss::SatSystem::Sbas:
            item = Find({{"C1C", 1}, {"C5I", 13}}, signal);
            break;
        case gnss::SatSystem::Irnss:
            if (v >= 8) item = Find({{"C5A", 13}}, signal);
            break;
        case gnss::SatSystem::Qzss:
            if (v >= 6) item = Find({{"C1C", 1}, {"C2X", 7}, {"C6X", 10}, {"C5X", 13}, {"C1X", 16}}, signal);
            if (!item && v >= 7) item = Find({{"C1Z", 4}}, signal);
            break;
        case gnss::SatSystem::Beidou:
            // Item 1 is C2I in version code 6, C1I in 7 and C2I again from 8, so the three
            // conditions must stay exclusive. C6X in the older two gives way to C6I in the last.
            if (v == 6) item = Find({{"C2I", 1}, {"C6X", 7}, {"C7I", 10}}, signal);
            if (v == 7) item = Find({{"C1I", 1}, {"C6X", 7}, {"C7I", 10}}, signal);
            if (v >= 8) item = Find({{"C2I", 1}, {"C1C", 4}, {"C6I", 7}, {"C7I", 10}, {"C5X", 13}, {"C1Z", 16}}, signal);
            break;
        default:
            break;
    }
    // Has to stop here: adding the offset to 0 would turn an unknown phase code into item 1, a
    // valid one.
    if (item == 0) return 0;
    switch (code[0]) {
        case 'C':
            return item;
        case 'L':
            return item + 1;
        case 'D':
            return item + 2;
        case 'S':
            // Three items make one band, so this is 18 plus the band number. S2W has code item 10:
            // (10 - 1) / 3 + 1 is band 4, giving item 22.
            return 18 + (item - 1) / 3 + 1;
        default:
            return 0;
    }
}

}  // namespace

// Answers from a table indexed by version, system and code, each shifted to start at 0. The range
// check has to come first because the array access is unchecked.
int Rinex3Item(int v, int system, int codeIndex) {
    // Index 43 follows directly on the last index that Rinex2Item accepts, so the two functions
    // never both claim a code.
    constexpr int kFirst = 43, kCodes = gnss::models::kRinexObsCodeCount - kFirst + 1;
    if (v < 5 || v > kRinexVersionCodes || system < 1 || system > 8 || codeIndex < kFirst ||
        codeIndex > gnss::models::kRinexObsCodeCount)
        return 0;
    // Writers and readers ask this for every code of every file: the rules
    // above, for each version, system and code, are worked out once.
    static const auto table = [] {
        // A byte is enough, as the highest item is 24. The table is filled on the first call that
        // passes the range check; C++ makes the initialization of a static local run once even
        // with several threads.
        std::array<std::array<std::array<uint8_t, kCodes>, 8>, kRinexVersionCodes - 4> t{};
        for (int version = 5; version <= kRinexVersionCodes; ++version)
            for (int s = 1; s <= 8; ++s)
                for (int c = kFirst; c <= gnss::models::kRinexObsCodeCount; ++c)
                    t[version - 5][s - 1][c - kFirst] = static_cast<uint8_t>(Rinex3ItemOf(version, s, c));
        return t;
    }();
    return table[v - 5][system - 1][codeIndex - kFirst];
}

namespace {

// One slot band of a system: the RINEX 3 frequency digit, the tracking
// attributes that fill it from best to worst, the band's code item and the
// versions that have it. Pilot and combined signals come first, as the usual
// receiver code priorities have them; the band's code of the writer's table
// is always among them.
struct BandRule {
    // The system number as Rinex3ReadSignal receives it; it is compared directly, without
    // SatSystemOf.
    int system;
    // Version codes, both ends included: 5 is RINEX 3.00 and 10 is 3.05.
    int firstVersion, lastVersion;
    char frequency;
    // The position in this string is the rank that Rinex3ReadSignal returns, so reordering the
    // letters changes which signal counts as better.
    const char* attributes;
    // The C item of the band; L and D are the next two numbers.
    int codeItem;
};

// Rows that share system, version and frequency have no attribute in common: GPS band 1 splits
// into C, WPYMN and LXS. That makes the order of the rows irrelevant, and a new attribute must
// keep it so, because the search stops at the first match.
constexpr BandRule kBandRules[] = {
    // GPS: C/A, P(Y) on L1, L2C, P(Y) on L2 (semi-codeless D with it), L5, L1C
    {1, 5, 10, '1', "C", 1},
    {1, 5, 10, '1', "WPYMN", 4},
    {1, 5, 10, '2', "CLSX", 7},
    {1, 5, 10, '2', "WPYDMN", 10},
    {1, 5, 10, '5', "QXI", 13},
    {1, 5, 10, '1', "LXS", 16},
    // GLONASS: C/A and P on G1 and G2, the CDMA G3 from 3.01
    {2, 5, 10, '1', "C", 1},
    {2, 5, 10, '1', "P", 4},
    {2, 5, 10, '2', "C", 7},
    {2, 5, 10, '2', "P", 10},
    {2, 6, 10, '3', "XQI", 13},
    // Galileo: E1, E5 AltBOC, E6, E5b, E5a
    {3, 5, 10, '1', "CXBAZ", 1},
    {3, 5, 10, '8', "QXI", 4},
    {3, 5, 10, '6', "CXBAZ", 7},
    {3, 5, 10, '7', "QXI", 10},
    {3, 5, 10, '5', "QXI", 13},
    // SBAS: L1 and L5
    {4, 5, 10, '1', "C", 1},
    {4, 5, 10, '5', "IQX", 13},
    // IRNSS: L5
    {5, 8, 10, '5', "ABCX", 13},
    // QZSS: C/A, L1 SAIF (from 3.02), L2C, L6, L5, L1C
    {7, 6, 10, '1', "C", 1},
    {7, 7, 10, '1', "Z", 4},
    {7, 6, 10, '2', "LXS", 7},
    {7, 6, 10, '6', "LXSEZ", 10},
    {7, 6, 10, '5', "QXI", 13},
    {7, 6, 10, '1', "LXS", 16},
    // BeiDou 3.01: B1I (band 2 of RINEX 3.01), B3, B2I (1207.14 MHz: band
    // 4, as from 3.03 on; band 5 is B2a's 1176.45 MHz)
    {8, 6, 6, '2', "IQX", 1},
    {8, 6, 6, '6', "IQX", 7},
    {8, 6, 6, '7', "IQX", 10},
    // BeiDou 3.02 calls B1I band 1; writers of 3.02 files also use band 2
    {8, 7, 7, '1', "IQX", 1},
    {8, 7, 7, '2', "IQX", 1},
    {8, 7, 7, '6', "IQX", 7},
    {8, 7, 7, '7', "IQX", 10},
    // BeiDou 3.03 to 3.05: B1I, B1-2, B3I, B2I with B2b, B2a, and on
    // 1575.42 MHz B1A and B1C
    {8, 8, 10, '2', "IQX", 1},
    {8, 8, 10, '1', "C", 4},
    {8, 8, 10, '6', "IQX", 7},
    {8, 8, 10, '7', "IQXDPZ", 10},
    {8, 8, 10, '5', "DPX", 13},
    {8, 8, 10, '1', "ZPDX", 16},
};

}  // namespace

// Finds the item, band and rank for a code as read from a file, rank 0 being the best. For GPS,
// L2W misses the row CLSX and matches WPYDMN at position 0, so item 10 + 1 = 11 with rank 0; D2D
// gives item 12 with rank 3. An unknown code gives an empty result.
Rinex3Signal Rinex3ReadSignal(int v, int system, std::string_view code) {
    // The test for a zero character is needed because strchr also finds the terminator of the
    // string, which would make such a code match a row.
    if (v < 5 || v > kRinexVersionCodes || code.size() != 3 || code[2] == '\0') return {};
    int offset;
    switch (code[0]) {
        case 'C':
            offset = 0;
            break;
        case 'L':
            offset = 1;
            break;
        case 'D':
            offset = 2;
            break;
        case 'S':
            offset = 3;
            break;
        default:
            return {};
    }
    for (const BandRule& r : kBandRules) {
        if (r.system != system || v < r.firstVersion || v > r.lastVersion || r.frequency != code[1]) continue;
        const char* at = std::strchr(r.attributes, code[2]);
        if (!at) continue;
        const int band = gnss::models::ItemBand(r.codeItem);
        // S does not follow C, L and D within the band but sits at 18 plus the band number, hence
        // the separate case. The distance from the start of the attribute string is the rank.
        return {offset == 3 ? 18 + band : r.codeItem + offset, band, static_cast<int>(at - r.attributes)};
    }
    return {};
}

// Reads the number behind the system letter, so G12 gives 12. The letter itself is not checked.
// Returns -1 when the rest is empty, longer than two characters or not all digits; 0 is a possible
// result for G00.
int RinexSatelliteNumber(std::string_view id) {
    // The min keeps substr from throwing on an empty id.
    const std::string_view number = text::TrimView(id.substr(std::min<size_t>(1, id.size())));
    if (number.empty() || number.size() > 2 ||
        !std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return -1;
    // With at most two digits the value stays below 100 and cannot overflow.
    int n = 0;
    for (const char c : number) n = n * 10 + (c - '0');
    return n;
}

}  // namespace gnss::files
