#include "Rinex2.h"
#include "gnss/files/RinexNav.h"
#include "gnss/files/Sp3.h"

#include "gnss/files/RinexObs.h"
#include "gnss/files/TextLines.h"
#include "gnss/files/TimeSystem.h"
#include "gnss/models/LeapSeconds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace mzb {

namespace {

// Limits against hostile files: no real file comes near them.
constexpr size_t kMaxTypes = 60;
constexpr int kMaxSatsPerEpoch = 200;

std::string At(int line, const char* what) { return "line " + std::to_string(line) + ": " + what; }

// The first of the codes in order of preference that the file has; -1 none.
int Pick(const std::vector<std::string>& types, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        for (size_t i = 0; i < types.size(); ++i)
            if (types[i] == c) return static_cast<int>(i);
    return -1;
}

// A band's columns that the file has, in order of preference (-1 after
// them): a satellite's value is the first of them that holds one. A file
// may name several trackings of one band and fill one per satellite (a
// RINEX 2 L1 beside P1 written as L1P with L1C left blank), and a band's
// trackings differ by what double differences cancel.
using Trackings = std::array<int, 5>;

Trackings PickAll(const std::vector<std::string>& types, std::initializer_list<const char*> codes) {
    Trackings t;
    t.fill(-1);
    size_t n = 0;
    for (const char* c : codes)
        for (size_t i = 0; i < types.size() && n < t.size(); ++i)
            if (types[i] == c) t[n++] = static_cast<int>(i);
    return t;
}

Trackings Only(int column) { return {column, -1, -1, -1, -1}; }

// The columns of a record's observation types (-1: the file has no such type).
struct ObsColumns {
    Trackings L1 = Only(-1), C1 = Only(-1), D1 = Only(-1);
    Trackings L2 = Only(-1);
    int P1 = -1;
    Trackings P2 = Only(-1);
    Trackings L2b = Only(-1), P2b = Only(-1);  // Galileo E5b, BeiDou B3I
    // The signal strength of each phase tracking, by the phase's place (-1 none).
    Trackings S1 = Only(-1), S2 = Only(-1), S2b = Only(-1);
};

// The signal-strength columns of a band's phase trackings, place by place:
// S with the phase's band and tracking (RINEX 3, sec. 5.1: S1C of L1C).
Trackings StrengthsOf(const Trackings& phase, const std::vector<std::string>& t) {
    Trackings s;
    s.fill(-1);
    for (size_t k = 0; k < phase.size() && phase[k] >= 0; ++k) {
        const std::string name = "S" + t[static_cast<size_t>(phase[k])].substr(1);
        const auto at = std::find(t.begin(), t.end(), name);
        if (at != t.end()) s[k] = static_cast<int>(at - t.begin());
    }
    return s;
}

// The first of a band's trackings with a value: its position among them, or -1.
int Filled(const Trackings& t, const std::vector<double>& v) {
    for (size_t k = 0; k < t.size() && t[k] >= 0; ++k)
        if (static_cast<size_t>(t[k]) < v.size() && v[static_cast<size_t>(t[k])] != 0) return static_cast<int>(k);
    return -1;
}

// One satellite's observations from the values and loss-of-lock digits of its record.
SatObs MakeSatObs(int prn, const ObsColumns& c, const std::vector<double>& v, const std::vector<int>& lli) {
    SatObs s;
    s.Prn = prn;
    // a column past the record's values (a list of fewer types) holds none
    const auto strength = [&v](const Trackings& st, int k) {
        const int i = st[static_cast<size_t>(k)];
        return i >= 0 && static_cast<size_t>(i) < v.size() ? static_cast<float>(v[static_cast<size_t>(i)]) : 0.0f;
    };
    if (const int k = Filled(c.L1, v); k >= 0) s.L1 = v[c.L1[k]], s.Lli1 = lli[c.L1[k]], s.Track1 = k, s.S1 = strength(c.S1, k);
    if (const int k = Filled(c.L2, v); k >= 0) s.L2 = v[c.L2[k]], s.Lli2 = lli[c.L2[k]], s.Track2 = k, s.S2 = strength(c.S2, k);
    if (const int k = Filled(c.C1, v); k >= 0) s.C1 = v[c.C1[k]];
    if (c.P1 >= 0 && static_cast<size_t>(c.P1) < v.size()) s.P1 = v[c.P1];
    if (const int k = Filled(c.P2, v); k >= 0) s.P2 = v[c.P2[k]], s.TrackP2 = static_cast<std::int8_t>(k);
    if (const int k = Filled(c.L2b, v); k >= 0)
        s.L2b = v[c.L2b[k]], s.Lli2b = lli[c.L2b[k]], s.Track2b = k, s.S2b = strength(c.S2b, k);
    if (const int k = Filled(c.P2b, v); k >= 0) s.P2b = v[c.P2b[k]], s.TrackP2b = static_cast<std::int8_t>(k);
    if (const int k = Filled(c.D1, v); k >= 0) s.D1 = v[c.D1[k]];
    return s;
}

// The satellite number of a system letter and number within it; 0 for a
// system the engine does not use or a number outside it.
int SatelliteOf(char sys, int n) {
    int system = 0;
    switch (sys) {
        case 'G':
        case ' ':
            system = 1;
            break;
        case 'R':
            system = 2;
            break;
        case 'E':
            system = 3;
            break;
        case 'C':
            system = 8;
            break;
        default:
            return 0;
    }
    return gnss::models::MakeSatNumber(n, system);
}

// The columns of a RINEX 3 system's observation types (RINEX 3.04, table
// A2 and sec. 5.1). GPS: L1 from the C/A phase else the P(Y) or combined
// ones, L2 and its code from the P(Y) (semi-codeless) tracking else the
// civil one. GLONASS: L1 and L2 C/A else P. Galileo: E1 (C, X, B), E5a
// (Q, X, I) and E5b (Q, X, I). BeiDou: B1I (band 2 from RINEX 3.02 on, band 1 in 3.01),
// B2I and B3I (I, Q, X). The first band's phase, civil code and Doppler each from the first
// of its trackings by that preference that holds a value.
ObsColumns Rinex3Columns(char sys, const std::vector<std::string>& t) {
    ObsColumns c;
    switch (sys) {
        case 'G':
            c.L1 = PickAll(t, {"L1C", "L1W", "L1P", "L1X"});
            c.D1 = PickAll(t, {"D1C", "D1W", "D1P", "D1X"});
            c.C1 = PickAll(t, {"C1C", "C1X"});
            c.P1 = Pick(t, {"C1W", "C1P"});
            c.L2 = PickAll(t, {"L2W", "L2P", "L2X", "L2L", "L2S", "L2D"});
            c.P2 = PickAll(t, {"C2W", "C2P", "C2X", "C2L", "C2S", "C2D"});
            break;
        case 'R':
            c.L1 = PickAll(t, {"L1C", "L1P"});
            c.D1 = PickAll(t, {"D1C", "D1P"});
            c.C1 = PickAll(t, {"C1C"});
            c.P1 = Pick(t, {"C1P"});
            c.L2 = PickAll(t, {"L2P", "L2C"});
            c.P2 = PickAll(t, {"C2P", "C2C"});
            break;
        case 'E':
            c.L1 = PickAll(t, {"L1C", "L1X", "L1B"});
            c.D1 = PickAll(t, {"D1C", "D1X", "D1B"});
            c.C1 = PickAll(t, {"C1C", "C1X", "C1B"});
            c.L2 = PickAll(t, {"L5Q", "L5X", "L5I"});
            c.P2 = PickAll(t, {"C5Q", "C5X", "C5I"});
            c.L2b = PickAll(t, {"L7Q", "L7X", "L7I"});
            c.P2b = PickAll(t, {"C7Q", "C7X", "C7I"});
            break;
        case 'C':
            c.L1 = PickAll(t, {"L2I", "L1I"});
            c.D1 = PickAll(t, {"D2I", "D1I"});
            c.C1 = PickAll(t, {"C2I", "C1I"});
            c.L2 = PickAll(t, {"L7I"});
            c.P2 = PickAll(t, {"C7I"});
            c.L2b = PickAll(t, {"L6I", "L6Q", "L6X"});
            c.P2b = PickAll(t, {"C6I", "C6Q", "C6X"});
            break;
        default:
            break;
    }
    c.S1 = StrengthsOf(c.L1, t), c.S2 = StrengthsOf(c.L2, t), c.S2b = StrengthsOf(c.L2b, t);
    return c;
}

}  // namespace

SatObs SatObsFromTypes(char system, int sat, const std::vector<std::string>& types, const std::vector<double>& values,
                       const std::vector<int>& lli) {
    return MakeSatObs(sat, Rinex3Columns(system, types), values, lli);
}

char SystemLetterOf(int sat) {
    switch (gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat))) {
        case 1:
            return 'G';
        case 2:
            return 'R';
        case 3:
            return 'E';
        case 8:
            return 'C';
        default:
            return 0;
    }
}

double GpsSecondsOf(int year, int month, int day, int hour, int minute, double second) {
    return gnss::files::GpsSecondsOf(year, month, day, hour, minute, second);
}

namespace {

using gnss::files::RinexObsEpoch;
using gnss::files::RinexObsValue;
using gnss::files::RinexSatRecord;

// The satellite of a record as the engine keeps it (0: passed over), or
// false with the error for a value or GPS number the engine cannot take.
// RINEX 2: every value is checked, GPS, GLONASS and Galileo are kept (a
// blank letter is GPS); RINEX 3: only the kept systems' satellites are
// checked and kept.
bool Keep(const RinexSatRecord& s, bool rinex3, const std::map<char, ObsColumns>& columns, int& sat, std::string& error) {
    sat = 0;
    if (rinex3) {
        if (s.Id.size() != 3 || !columns.count(s.System)) return true;
        if (s.System == 'G' && (s.Number < 1 || s.Number > 32)) return error = At(s.Line, "bad satellite number"), false;
        if (s.Number < 0 || (sat = SatelliteOf(s.System, s.Number)) == 0) return true;
    }
    for (size_t i = 0; i < s.Values.size(); ++i)
        if (s.Values[i].Is == RinexObsValue::Unreadable)
            return error = At(s.Line + (rinex3 ? 0 : static_cast<int>(i / 5)), "bad observation value"), false;
    if (rinex3) return true;
    const char sys = s.System;
    if ((sys != 'G' && sys != ' ' && sys != 'R' && sys != 'E') || s.Number < 1 || ((sys == 'G' || sys == ' ') && s.Number > 32))
        return true;
    sat = SatelliteOf(sys, s.Number);
    return true;
}

// The columns of the engine's bands in a header's observation types, by
// system, with the RINEX 3 signals of its codes (for code biases) and of
// band 2's code trackings; false with the error for a list it cannot take.
bool ColumnsOf(const gnss::files::RinexObsHeader& h, bool rinex3, std::map<char, ObsColumns>& columns,
               std::map<char, std::array<std::string, 5>>& p2Signals, std::map<char, std::array<std::string, 3>>& codes,
               std::string& error) {
    columns.clear();
    p2Signals.clear();
    const auto badCount = [&](char sys, size_t n) {
        if (n >= 1 && n <= kMaxTypes) return false;
        error = At(h.TypesLine.at(sys), "bad number of observation types");
        return true;
    };
    if (rinex3) {
        for (const auto& [sys, t] : h.Types3) {
            if (sys != 'G' && sys != 'R' && sys != 'E' && sys != 'C') continue;
            if (badCount(sys, t.size())) return false;
            columns[sys] = Rinex3Columns(sys, t);
            const ObsColumns& c = columns[sys];
            const auto name = [&types = t](int i) { return i >= 0 ? types[static_cast<size_t>(i)] : std::string(); };
            codes[sys] = {name(c.C1[0]), name(c.P1), name(c.P2[0])};
            for (size_t k = 0; k < c.P2.size(); ++k) p2Signals[sys][k] = name(c.P2[k]);
        }
    } else if (h.TypesLine.count(' ')) {
        const auto& t = h.Types2;
        if (badCount(' ', t.size())) return false;
        // the last of a code the list repeats
        const auto index = [&](const char* code) {
            const auto at = std::find(t.rbegin(), t.rend(), code);
            return at == t.rend() ? -1 : static_cast<int>(t.rend() - at) - 1;
        };
        // L2's code: P2, else C2 (RINEX 2.11, sec. 5.1: the L2C code of
        // the receivers of L1 and L2C), whichever a satellite's record fills
        const int p2 = index("P2"), c2 = index("C2");
        const Trackings l2Code = p2 >= 0 ? Trackings{p2, c2, -1, -1, -1} : Only(c2);
        columns['G'] = columns[' '] = columns['R'] =
            ObsColumns{Only(index("L1")), Only(index("C1")), Only(index("D1")), Only(index("L2")), index("P1"), l2Code,
                       Only(-1),          Only(-1),          Only(index("S1")), Only(index("S2"))};
        columns['E'] = ObsColumns{Only(index("L1")), Only(index("C1")), Only(index("D1")), Only(index("L5")), -1,
                                  Only(index("C5")), Only(index("L7")), Only(index("C7")), Only(index("S1")), Only(index("S5")),
                                  Only(index("S7"))};
        // RINEX 2's codes as the RINEX 3 signals they are (RINEX 3.04 table 10: P is W for GPS).
        const auto has = [&](const char* c, const char* as) { return index(c) >= 0 ? std::string(as) : std::string(); };
        codes['G'] = {has("C1", "C1C"), has("P1", "C1W"), p2 >= 0 ? "C2W" : has("C2", "C2L")};
        codes['R'] = {has("C1", "C1C"), has("P1", "C1P"), p2 >= 0 ? "C2P" : has("C2", "C2C")};
        codes['E'] = {has("C1", "C1C"), "", has("C5", "C5Q")};
        p2Signals['G'] = {p2 >= 0 ? "C2W" : "C2L", "C2L"};
        p2Signals['R'] = {p2 >= 0 ? "C2P" : "C2C", "C2C"};
    }
    return true;
}

// Each satellite's band 2 from one tracking over a file: the one its
// records fill most. A record without it gives band 2 as missing, not from
// another tracking: a receiver that names L2W and L2L and loses the
// semi-codeless L2W now and then keeps its arcs (another tracking's phase
// would start a new one, stood off by a fraction of a cycle), and one that
// names L2W and fills L2L alone takes L2L throughout.
void OneSecondBandTrackingPerSatellite(ObsFile& f) {
    struct Counts {
        std::array<int, 5> l2{}, p2{}, l2b{}, p2b{};
    };
    std::map<int, Counts> counts;
    for (const ObsEpoch& e : f.Epochs)
        for (const SatObs& s : e.Sats) {
            Counts& c = counts[s.Prn];
            if (s.L2 != 0) ++c.l2[static_cast<size_t>(s.Track2)];
            if (s.P2 != 0) ++c.p2[static_cast<size_t>(s.TrackP2)];
            if (s.L2b != 0) ++c.l2b[static_cast<size_t>(s.Track2b)];
            if (s.P2b != 0) ++c.p2b[static_cast<size_t>(s.TrackP2b)];
        }
    const auto most = [](const std::array<int, 5>& n) {
        return static_cast<int>(std::max_element(n.begin(), n.end()) - n.begin());
    };
    std::map<int, std::array<int, 4>> kept;
    for (const auto& [prn, c] : counts) kept[prn] = {most(c.l2), most(c.p2), most(c.l2b), most(c.p2b)};
    for (ObsEpoch& e : f.Epochs)
        for (SatObs& s : e.Sats) {
            const std::array<int, 4>& k = kept[s.Prn];
            if (s.L2 != 0 && s.Track2 != k[0]) s.L2 = 0, s.Lli2 = 0, s.S2 = 0;
            if (s.P2 != 0 && s.TrackP2 != k[1]) s.P2 = 0;
            if (s.L2b != 0 && s.Track2b != k[2]) s.L2b = 0, s.Lli2b = 0, s.S2b = 0;
            if (s.P2b != 0 && s.TrackP2b != k[3]) s.P2b = 0;
        }
}

}  // namespace

bool ParseObs(std::string_view text, ObsFile& out, std::string& error) {
    // files joined end to end read as one where their headers agree
    gnss::files::RinexJoinedFiles joined(text);
    gnss::files::RinexObsReader reader([&joined](std::string_view& line) { return joined.Line(line); }, 4);
    gnss::files::RinexObsHeader h;
    if (!reader.ReadHeader(h, error)) return false;
    out.Marker = h.Marker;
    out.AntennaType = h.AntennaType;
    out.ReceiverType = h.ReceiverType;
    if (h.HasApprox) out.ApproxX = h.ApproxX, out.ApproxY = h.ApproxY, out.ApproxZ = h.ApproxZ;
    if (h.HasDelta) out.AntennaH = h.DeltaH, out.AntennaE = h.DeltaE, out.AntennaN = h.DeltaN;
    out.Interval = h.Interval;
    const bool rinex3 = h.Layout() == 3;
    // The bands the engine takes by system: RINEX 3 by its codes (GPS,
    // GLONASS, Galileo, BeiDou); RINEX 2.11, sec. 5.1: GPS and GLONASS on
    // L1/L2, Galileo on E1 and E5a (band 5) with E5b (band 7) beside, BeiDou
    // has no RINEX 2 codes. Set again where an event (flag 4) lists new types.
    std::map<char, ObsColumns> columns;
    // By system letter, the RINEX 3 signal of each of band 2's code trackings.
    std::map<char, std::array<std::string, 5>> p2Signals;
    if (!ColumnsOf(h, rinex3, columns, p2Signals, out.Codes, error)) return false;
    if (columns.empty()) {
        error = "header without version or observation types";
        return false;
    }
    // The epochs' tags in GPS time: GLONASS files are tagged in UTC, BeiDou
    // ones in BDT (the offset of a file without LEAP SECONDS from the
    // leap seconds at its first epoch).
    const std::string tagSystem = h.TagTimeSystem();
    double toGps = 0;
    bool toGpsKnown = gnss::files::SecondsToGpsTime(tagSystem, h.LeapSeconds, toGps);
    if (!toGpsKnown && !gnss::files::TrailsByLeapSeconds(tagSystem)) {
        const auto at =
            std::find_if(h.Lines.begin(), h.Lines.end(), [](const auto& l) { return l.first == "TIME OF FIRST OBS"; });
        error = At(static_cast<int>(at - h.Lines.begin()) + 1,
                   ("time system " + tagSystem + " is none of RINEX's (GPS, GLO, GAL, QZS, BDT, IRN)").c_str());
        return false;
    }
    RinexObsEpoch e;
    std::vector<double> v;
    std::vector<int> lli;
    for (;;) {
        const auto r = reader.Next(e, error);
        if (r == gnss::files::RinexObsReader::Result::End) break;
        if (e.Count > kMaxSatsPerEpoch) {
            error = At(e.Line, "bad epoch line");
            return false;
        }
        ObsEpoch epoch;
        for (const RinexSatRecord& s : e.Sats) {
            int sat = 0;
            if (!Keep(s, rinex3, columns, sat, error)) return false;
            if (sat == 0 || r != gnss::files::RinexObsReader::Result::Epoch) continue;
            v.assign(s.Values.size(), 0);
            lli.assign(s.Values.size(), 0);
            for (size_t i = 0; i < s.Values.size(); ++i) v[i] = s.Values[i].Value, lli[i] = s.Values[i].Lli;
            epoch.Sats.push_back(MakeSatObs(sat, columns.at(s.System), v, lli));
        }
        if (r == gnss::files::RinexObsReader::Result::Error) return false;
        // Events are passed over, and so are cycle-slip records (flag 6):
        // the engine finds slips itself. New header lines (flag 4) that list
        // other observation types: the records after them are of those.
        if (e.Flag == 4 && std::any_of(e.EventItems.begin(), e.EventItems.end(), [](const auto& i) {
                return i.Kind == gnss::files::RinexHeaderKind::ObsTypes2 || i.Kind == gnss::files::RinexHeaderKind::ObsTypes3;
            }))
            if (!ColumnsOf(reader.Header(), rinex3, columns, p2Signals, out.Codes, error)) return false;
        if (e.Flag > 1) continue;
        const auto& t = e.Time;
        epoch.Time = GpsSecondsOf(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second);
        // Flag 1, a power failure since the epoch before: the receiver's
        // phases start anew, whatever their loss-of-lock flags say.
        if (e.Flag == 1)
            for (SatObs& s : epoch.Sats) s.Lli1 |= 1, s.Lli2 |= 1, s.Lli2b |= 1;
        if (!toGpsKnown) {
            const int leap = gnss::models::LeapSecondsAt(std::llround(epoch.Time * gnss::models::kTicksPerSecond));
            toGpsKnown = gnss::files::SecondsToGpsTime(tagSystem, leap, toGps);
        }
        epoch.Time += toGps;
        out.Epochs.push_back(std::move(epoch));
    }
    // Epochs in time order, an epoch written twice (a logger's buffer sent
    // again, files spliced with an overlap) once: the first of it kept.
    std::stable_sort(out.Epochs.begin(), out.Epochs.end(), [](const ObsEpoch& a, const ObsEpoch& b) { return a.Time < b.Time; });
    const auto repeats =
        std::unique(out.Epochs.begin(), out.Epochs.end(), [](const ObsEpoch& a, const ObsEpoch& b) { return a.Time == b.Time; });
    out.RepeatedEpochs = static_cast<int>(out.Epochs.end() - repeats);
    out.Epochs.erase(repeats, out.Epochs.end());
    OneSecondBandTrackingPerSatellite(out);
    // Band 2's code as the signal most of a system's satellites give it (a
    // header may name C2W first and fill C2L), for its code biases.
    std::map<char, std::array<int, 5>> p2Counts;
    for (const ObsEpoch& e : out.Epochs)
        for (const SatObs& s : e.Sats)
            if (s.P2 != 0) ++p2Counts[SystemLetterOf(s.Prn)][static_cast<size_t>(s.TrackP2)];
    for (const auto& [sys, n] : p2Counts) {
        const size_t k = static_cast<size_t>(std::max_element(n.begin(), n.end()) - n.begin());
        if (p2Signals.count(sys) && !p2Signals[sys][k].empty()) out.Codes[sys][2] = p2Signals[sys][k];
    }
    if (joined.OtherTypes() > 0) {
        error = At(joined.OtherTypes(),
                   "a second header (files joined end to end) lists other observation types: give "
                   "the files apart");
        return false;
    }
    return true;
}

bool ParseNav(std::string_view text, NavFile& out, std::string& error) {
    gnss::files::NavHeader header;
    // RINEX 2: N for GPS, G for GLONASS files; RINEX 3 names its system in
    // column 41 (M mixed).
    const auto accept = [&error](const gnss::files::NavHeader& h, int line) {
        const char k = h.Kind, sys = h.System;
        if (h.Version < 2 || h.Version >= 4 || (h.Version < 3 && k != 'N' && k != 'G') ||
            (h.Version >= 3 && (k != 'N' || (sys != 'G' && sys != 'M' && sys != 'R' && sys != 'E' && sys != 'C')))) {
            error = At(line, "not a RINEX 2 or 3 GPS, GLONASS, Galileo or BeiDou navigation file");
            return false;
        }
        return true;
    };
    // RINEX 3.04, tables A6-A14: the other systems' records are passed over.
    const auto wanted = [](char sys) { return sys == 'G' || sys == 'R' || sys == 'E' || sys == 'C'; };
    const auto take = [&](const gnss::files::NavRecord& r) {
        const char sys = r.System;
        const int first = r.Line;
        const int sat = SatelliteOf(sys, r.Number);
        if (sat == 0) {
            error = At(first, "bad navigation record");
            return false;
        }
        double f[32];
        std::copy(std::begin(r.Values), std::end(r.Values), f);
        const int leap = header.LeapSeconds;  // GPS - UTC, s; -1: from the program's table
        // A damaged value costs its record (a note counts it): the file's
        // other records stay usable.
        if (r.Damaged) {
            ++out.Skipped;
            return true;
        }
        // Integer fields stored as doubles must fit their integer types: a
        // damaged record is left out rather than converted out of range.
        const auto fits = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
        // The epoch in the system's own time: GPS, Galileo (GST, aligned
        // with GPS weeks), BeiDou (BDT), GLONASS (UTC).
        const double toc = GpsSecondsOf(r.Year, r.Month, r.Day, r.Hour, r.Minute, r.Second);
        if (!(toc >= 0 && toc < 65535 * 604800.0)) {
            error = At(first, "navigation record before the GPS epoch");
            return false;
        }
        gnss::models::EphemData e;
        e.Svprn = static_cast<gnss::models::SatNumber>(sat);
        if (sys == 'R') {
            // RINEX 3.04, table A10 (RINEX 2.11, table A11): -TauN, +GammaN,
            // the message frame time, then X, Y, Z (km) with their rates and
            // accelerations and the health, frequency number and age.
            // Some writers give a negative frequency number as its unsigned
            // byte (253 for -3: brdc0910.09g's R22).
            if (f[10] >= 128 && f[10] <= 255) f[10] -= 256;
            if (!fits(f[6], 0, 65535) || !fits(f[10], -7, 24) || !fits(f[2], -1e9, 1e9)) {
                ++out.Skipped;
                return true;
            }
            e.SatCode = 2;
            e.af0 = f[0], e.af1 = f[1];
            e.Tk = static_cast<int32_t>(std::lround(f[2]));
            e.tom = e.Tk;
            for (int k = 0; k < 3; ++k) e.pos[k] = f[3 + 4 * k], e.vel[k] = f[4 + 4 * k], e.acc[k] = f[5 + 4 * k];
            e.Health = static_cast<uint16_t>(f[6]);
            e.freqNum = static_cast<int8_t>(f[10]);
            // The observation model takes a GLONASS epoch as UTC seconds of
            // the GPS week with GPS - UTC beside it.
            const int64_t ticks = static_cast<int64_t>(std::llround(toc)) * gnss::models::kTicksPerSecond;
            e.LeapSec = static_cast<uint8_t>(leap >= 0 ? leap : std::clamp(gnss::models::LeapSecondsAt(ticks), 0, 255));
            e.TocGpsWeek = static_cast<uint16_t>(std::floor(toc / 604800.0));
            e.toc = static_cast<int32_t>(std::lround(toc - e.TocGpsWeek * 604800.0));
            e.toe = static_cast<int32_t>(std::lround(std::fmod(toc, 86400.0)));
            out.Ephemerides.push_back(e);
            return true;
        }
        if (!fits(f[3], 0, 65535) || !fits(f[11], -1e9, 1e9) || !fits(f[24], 0, 65535) ||
            (sys == 'G' && !fits(f[26], 0, 65535)) || !fits(f[27], -1e9, 1e9)) {
            ++out.Skipped;
            return true;
        }
        e.SatCode = sys == 'G' ? 1 : sys == 'E' ? 3 : 8;
        // BeiDou's weeks count from 2006-01-01, 1356 GPS weeks on (BeiDou
        // ICD 2.1, sec. 3.3); its record's epoch is BDT.
        const double weekStart = sys == 'C' ? 1356 * 604800.0 : 0;
        if (toc < weekStart) {
            error = At(first, "navigation record before its system's epoch");
            return false;
        }
        e.TocGpsWeek = static_cast<uint16_t>(std::floor((toc - weekStart) / 604800.0));
        e.toc = static_cast<int32_t>(std::lround(toc - weekStart - e.TocGpsWeek * 604800.0));
        e.af0 = f[0], e.af1 = f[1], e.af2 = f[2];
        // Broadcast orbit lines 1-7 (RINEX 2.11, table A4; RINEX 3.04,
        // tables A6 Galileo and A14 BeiDou: the same places, the sixth line
        // holding the health and the group delays).
        e.iode = static_cast<uint16_t>(f[3]);
        e.crs = f[4], e.deltan = f[5], e.mo = f[6];
        e.cuc = f[7], e.ecc = f[8], e.cus = f[9], e.roota = f[10];
        e.toe = static_cast<int32_t>(std::lround(f[11]));
        e.cic = f[12], e.Omega0 = f[13], e.cis = f[14];
        e.io = f[15], e.crc = f[16], e.omega = f[17], e.Omegadot = f[18];
        e.idot = f[19];
        e.Health = static_cast<uint16_t>(f[24]);
        e.tgd = f[25];
        e.iodc = sys == 'G' ? static_cast<uint16_t>(f[26]) : 0;
        e.tom = static_cast<int32_t>(f[27]);
        out.Ephemerides.push_back(e);
        return true;
    };
    if (!gnss::files::ReadRinexNav(text, header, accept, wanted, take, error)) return false;
    out.Iono.Merge(header.Iono);
    return true;
}

bool ParseSp3(std::string_view text, NavFile& out, std::string& error) {
    std::map<int, std::vector<gnss::models::PreciseNode>> read;
    if (!gnss::files::ReadSp3(
            text, [](char system, int n) { return SatelliteOf(system, n) != 0; },
            [&read](const gnss::files::Sp3Position& p) {
                read[SatelliteOf(p.System, p.Number)].push_back({p.Time, p.X, p.Y, p.Z, p.Clock, p.HasClock});
            },
            error))
        return false;
    for (auto& [sat, records] : read) gnss::files::JoinPrecise(out.Precise[sat], records);
    // Columns 47-51 of the first line: the frame of the positions.
    const std::string_view first = text.substr(0, text.find('\n'));
    std::string frame(first.size() > 46 ? first.substr(46, 5) : std::string_view());
    while (!frame.empty() && (frame.back() == ' ' || frame.back() == '\r')) frame.pop_back();
    while (!frame.empty() && frame.front() == ' ') frame.erase(frame.begin());
    out.PreciseFrames.push_back(frame);
    return true;
}

}  // namespace mzb
