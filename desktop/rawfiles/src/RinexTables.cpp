// Which observation slot item a RINEX observation code fills, by version
// and satellite system.
#include "rawfiles/RinexReader.h"

#include "gnss/Satellites.h"

#include <string>
#include <string_view>

namespace qvx {

namespace {

struct Entry {
    const char* code;
    // Items 1 to 18 run in threes of code, phase and Doppler, starting at 1, 4, 7, 10, 13 and 16.
    // Items 19 to 24 hold the strengths of those six groups in the same order, so the group at 13
    // has its strength at 23.
    int item;
};

// Scans the table for the whole code, so "C1" doesn't match "C1C". A miss gives 0, which is free
// to mean "no item" because the tables number from 1.
int Find(std::initializer_list<Entry> table, std::string_view code) {
    for (const auto& e : table)
        if (code == e.code) return e.item;
    return 0;
}

}  // namespace

// Versions 8 and 9 both give 303, so the result can't be turned back into a version. Outside 1 to
// 9 the answer is 0.
int OriginalFileVersionOf(int v) {
    static const int table[10] = {0, 200, 210, 211, 212, 300, 301, 302, 303, 303};
    return v >= 1 && v <= 9 ? table[v] : 0;
}

// Handles the two-character codes, indexes 1 to 42, for versions 1 to 4. A version, system or code
// without a table entry falls through to 0.
int Rinex2Item(int v, int system, int codeIndex) {
    if (codeIndex < 1 || codeIndex > 42) return 0;
    const std::string code = RinexObsCode(codeIndex);
    if (v == 1) {
        if (system == 1) return Find({{"C1", 1}, {"P1", 4}, {"L1", 5}, {"D1", 6}, {"P2", 10}, {"L2", 11}, {"D2", 12}}, code);
        if (system == 2)
            return Find({{"C1", 1}, {"P1", 4}, {"L1", 5}, {"D1", 6}, {"S1", 20}, {"P2", 10}, {"L2", 11}, {"D2", 12}, {"S2", 22}},
                        code);
        return 0;
    }
    if (v == 2) {
        // For these two systems L1, D1 and S1 belong to the group of P1 (4, 5, 6, 20), not to that
        // of C1. System 4 below has no P1, so its L1 goes to item 2.
        if (system == 1 || system == 2)
            return Find({{"C1", 1}, {"P1", 4}, {"L1", 5}, {"D1", 6}, {"S1", 20}, {"P2", 10}, {"L2", 11}, {"D2", 12}, {"S2", 22}},
                        code);
        if (system == 4) return Find({{"C1", 1}, {"L1", 2}, {"D1", 3}, {"S1", 19}}, code);
        return 0;
    }
    // Systems 3 and 4 read the same in both versions and return here, so the separate branches
    // below leave them out.
    if (v == 3 || v == 4) {
        if (system == 3)
            return Find({{"C1", 1},  {"L1", 2},  {"D1", 3},  {"S1", 19}, {"C5", 13}, {"L5", 14}, {"D5", 15},
                         {"S5", 23}, {"C6", 7},  {"L6", 8},  {"D6", 9},  {"S6", 21}, {"C7", 10}, {"L7", 11},
                         {"D7", 12}, {"S7", 22}, {"C8", 4},  {"L8", 5},  {"D8", 6},  {"S8", 20}},
                        code);
        if (system == 4)
            return Find({{"C1", 1}, {"L1", 2}, {"D1", 3}, {"S1", 19}, {"C5", 13}, {"L5", 14}, {"D5", 15}, {"S5", 23}}, code);
    }
    if (v == 3) {
        if (system == 1)
            return Find({{"C1", 1},  {"P1", 4},  {"L1", 5},  {"D1", 6},  {"S1", 20}, {"C2", 7},  {"P2", 10},
                         {"L2", 11}, {"D2", 12}, {"S2", 22}, {"C5", 13}, {"L5", 14}, {"D5", 15}, {"S5", 23}},
                        code);
        if (system == 2)
            return Find({{"C1", 1}, {"P1", 4}, {"L1", 5}, {"D1", 6}, {"S1", 20}, {"C2", 7}, {"P2", 10}, {"L2", 11},
                         {"D2", 12}, {"S2", 22}},
                        code);
    }
    // Version 4 has no C1 or C2 for systems 1 and 2: item 1 is reached through CA, item 7 through
    // CC or CD. With their own letters, both phases of a band can be told apart, LA as 2 and L1 as
    // 5.
    if (v == 4) {
        if (system == 1)
            return Find({{"P1", 4},  {"L1", 5},  {"D1", 6},  {"S1", 20}, {"P2", 10}, {"L2", 11}, {"D2", 12},
                         {"S2", 22}, {"C5", 13}, {"L5", 14}, {"D5", 15}, {"S5", 23}, {"CA", 1},  {"LA", 2},
                         {"DA", 3},  {"SA", 19}, {"CC", 7},  {"LC", 8},  {"DC", 9},  {"SC", 21}},
                        code);
        if (system == 2)
            return Find({{"P1", 4},  {"L1", 5},  {"D1", 6}, {"S1", 20}, {"P2", 10}, {"L2", 11}, {"D2", 12}, {"S2", 22},
                         {"CA", 1},  {"LA", 2},  {"DA", 3}, {"SA", 19}, {"CD", 7},  {"LD", 8},  {"DD", 9},  {"SD", 21}},
                        code);
        if (system == 7)
            return Find({{"C5", 13}, {"L5", 14}, {"D5", 15}, {"S5", 23}, {"CA", 1},  {"LA", 2},  {"DA", 3},  {"SA", 19},
                         {"CB", 16}, {"LB", 17}, {"DB", 18}, {"SB", 24}, {"CC", 7},  {"LC", 8},  {"DC", 9},  {"SC", 21}},
                        code);
        if (system == 8)
            return Find({{"C2", 1}, {"L2", 2}, {"D2", 3}, {"S2", 19}, {"C7", 13}, {"L7", 14}, {"D7", 15}, {"S7", 23}}, code);
    }
    return 0;
}

// Handles the three-character codes, indexes 43 to 232, for versions 5 to 9. The tables list code
// signals alone and the other kinds are computed from them: for system 1, S2W looks up C2W, finds
// 10 and returns 18 + 9 / 3 + 1 = 22.
int Rinex3Item(int v, int system, int codeIndex) {
    if (v < 5 || v > 9 || codeIndex < 43 || codeIndex > 232) return 0;
    const std::string code = RinexObsCode(codeIndex);
    if (code.size() != 3) return 0;
    // the code item of the signal; L, D and S follow it
    const std::string signal = std::string("C") + code.substr(1);
    int item = 0;
    switch (system) {
        case 1:
            item = Find({{"C1C", 1}, {"C1W", 4}, {"C2X", 7}, {"C2W", 10}, {"C5X", 13}, {"C1X", 16}}, signal);
            break;
        case 2:
            item = Find({{"C1C", 1}, {"C1P", 4}, {"C2C", 7}, {"C2P", 10}}, signal);
            // C3X counts from version 6 on; in version 5 it stays without an item.
            if (!item && v >= 6) item = Find({{"C3X", 13}}, signal);
            break;
        case 3:
            item = Find({{"C1X", 1}, {"C8X", 4}, {"C6X", 7}, {"C7X", 10}, {"C5X", 13}}, signal);
            break;
        case 4:
            item = Find({{"C1C", 1}, {"C5I", 13}}, signal);
            break;
        case 5:
            if (v >= 8) item = Find({{"C5A", 13}}, signal);
            break;
        case 7:
            if (v >= 6) item = Find({{"C1C", 1}, {"C2X", 7}, {"C6X", 10}, {"C5X", 13}, {"C1X", 16}}, signal);
            if (!item && v >= 7) item = Find({{"C1Z", 4}}, signal);
            break;
        case 8:
            // The three tables exclude each other, and version 5 gets none. Item 1 is C1I in
            // version 7 but C2I before and after it, and from version 8 C7I moves from 13 to 10
            // because C5X takes 13.
            if (v == 6) item = Find({{"C2I", 1}, {"C6X", 7}, {"C7I", 13}}, signal);
            if (v == 7) item = Find({{"C1I", 1}, {"C6X", 7}, {"C7I", 13}}, signal);
            if (v >= 8) item = Find({{"C2I", 1}, {"C1C", 4}, {"C6I", 7}, {"C7I", 10}, {"C5X", 13}, {"C1Z", 16}}, signal);
            break;
        default:
            break;
    }
    // Must come before the arithmetic below, which would turn an unknown signal's phase into item
    // 1 and its strength into 19.
    if (item == 0) return 0;
    switch (code[0]) {
        case 'C': return item;
        case 'L': return item + 1;
        case 'D': return item + 2;
        // Integer division numbers the groups from 0, so 1, 4, 7, 10, 13 and 16 become 19 to 24.
        case 'S': return 18 + (item - 1) / 3 + 1;
        default: return 0;
    }
}

}  // namespace qvx
