#include "Rinex2.h"
#include "TextLines.h"
#include "gnss/files/RinexNav.h"
#include "gnss/files/Sp3.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace mzb {

namespace {

// Limits against hostile files: no real file comes near them.
constexpr size_t kMaxTypes = 60;
constexpr int kMaxSatsPerEpoch = 200;

using detail::Field;
using detail::Lines;

bool Blank(std::string_view s) {
    for (char c : s)
        if (c != ' ') return false;
    return true;
}

// A Fortran number (D or E exponent); blank reads as `blank`.
bool Number(std::string_view s, double& v, double blank = 0) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty()) {
        v = blank;
        return true;
    }
    std::string t(s);
    for (char& c : t)
        if (c == 'D' || c == 'd') c = 'E';
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && std::isfinite(v);
}

// Three blank-separated numbers: some writers shift the header's 3F14.4
// position a column (georinex's demo.10o), which the fixed fields then cut.
bool ThreeNumbers(std::string_view s, double& a, double& b, double& c) {
    double* out[3] = {&a, &b, &c};
    size_t at = 0;
    for (double* v : out) {
        while (at < s.size() && s[at] == ' ') ++at;
        const size_t end = std::min(s.find(' ', at), s.size());
        if (at >= end || !Number(s.substr(at, end - at), *v)) return false;
        at = end;
    }
    while (at < s.size() && s[at] == ' ') ++at;
    return at == s.size();
}

bool Integer(std::string_view s, int& v) {
    double d = 0;
    if (!Number(s, d) || d != std::floor(d) || std::fabs(d) > 1e9) return false;
    v = static_cast<int>(d);
    return true;
}

std::string Label(std::string_view line) {
    std::string l(line.size() > 60 ? line.substr(60) : std::string_view{});
    while (!l.empty() && l.back() == ' ') l.pop_back();
    return l;
}

std::string At(int line, const char* what) { return "line " + std::to_string(line) + ": " + what; }

int FullYear(int yy) { return yy < 80 ? 2000 + yy : (yy < 100 ? 1900 + yy : yy); }

// The first of the codes in order of preference that the file has; -1 none.
int Pick(const std::vector<std::string>& types, std::initializer_list<const char*> codes) {
    for (const char* c : codes)
        for (size_t i = 0; i < types.size(); ++i)
            if (types[i] == c) return static_cast<int>(i);
    return -1;
}

// The columns of a record's observation types (-1: the file has no such type).
struct ObsColumns {
    int L1 = -1, L2 = -1, C1 = -1, P1 = -1, P2 = -1, D1 = -1;
};

// One satellite's observations from the values and loss-of-lock digits of its record.
SatObs MakeSatObs(int prn, const ObsColumns& c, const std::vector<double>& v, const std::vector<int>& lli) {
    SatObs s;
    s.Prn = prn;
    if (c.L1 >= 0) s.L1 = v[c.L1], s.Lli1 = lli[c.L1];
    if (c.L2 >= 0) s.L2 = v[c.L2], s.Lli2 = lli[c.L2];
    if (c.C1 >= 0) s.C1 = v[c.C1];
    if (c.P1 >= 0) s.P1 = v[c.P1];
    if (c.P2 >= 0) s.P2 = v[c.P2];
    if (c.D1 >= 0) s.D1 = v[c.D1];
    return s;
}

// The satellite number of a system letter and number within it; 0 for a
// system the engine does not use or a number outside it.
int SatelliteOf(char sys, int n) {
    int system = 0;
    switch (sys) {
        case 'G': case ' ': system = 1; break;
        case 'R': system = 2; break;
        case 'E': system = 3; break;
        case 'C': system = 8; break;
        default: return 0;
    }
    return qvx::MakeSatNumber(n, system);
}

// The columns of a RINEX 3 system's observation types (RINEX 3.04, table
// A2 and sec. 5.1). GPS: L1 from the C/A phase else the P(Y) or combined
// ones, L2 and its code from the P(Y) (semi-codeless) tracking else the
// civil one. GLONASS: L1 and L2 C/A else P. Galileo: E1 (C, X) and E5a (Q,
// X, I). BeiDou: B1I (band 2 from RINEX 3.02 on, band 1 in 3.01) and B2I.
// The first band's Doppler of the same tracking as its phase, by the same
// preference.
ObsColumns Rinex3Columns(char sys, const std::vector<std::string>& t) {
    ObsColumns c;
    switch (sys) {
        case 'G':
            c.L1 = Pick(t, {"L1C", "L1W", "L1P", "L1X"});
            c.D1 = Pick(t, {"D1C", "D1W", "D1P", "D1X"});
            c.C1 = Pick(t, {"C1C", "C1X"});
            c.P1 = Pick(t, {"C1W", "C1P"});
            c.L2 = Pick(t, {"L2W", "L2P", "L2X", "L2L", "L2S", "L2D"});
            c.P2 = Pick(t, {"C2W", "C2P", "C2X", "C2L", "C2S", "C2D"});
            break;
        case 'R':
            c.L1 = Pick(t, {"L1C", "L1P"});
            c.D1 = Pick(t, {"D1C", "D1P"});
            c.C1 = Pick(t, {"C1C"});
            c.P1 = Pick(t, {"C1P"});
            c.L2 = Pick(t, {"L2P", "L2C"});
            c.P2 = Pick(t, {"C2P", "C2C"});
            break;
        case 'E':
            c.L1 = Pick(t, {"L1C", "L1X"});
            c.D1 = Pick(t, {"D1C", "D1X"});
            c.C1 = Pick(t, {"C1C", "C1X"});
            c.L2 = Pick(t, {"L5Q", "L5X", "L5I"});
            c.P2 = Pick(t, {"C5Q", "C5X", "C5I"});
            break;
        case 'C':
            c.L1 = Pick(t, {"L2I", "L1I"});
            c.D1 = Pick(t, {"D2I", "D1I"});
            c.C1 = Pick(t, {"C2I", "C1I"});
            c.L2 = Pick(t, {"L7I"});
            c.P2 = Pick(t, {"C7I"});
            break;
        default: break;
    }
    return c;
}

// The epochs of a RINEX 3 observation file after its header (RINEX 3.04,
// sec. 5.1 and table A3): "> yyyy mm dd hh mm ss.sssssss  f nnn", then a line
// per satellite of 16-column fields (F14.3, the loss-of-lock and the
// strength digits), the fields of its system's types.
bool ParseObs3(Lines& in, const std::map<char, std::vector<std::string>>& types, ObsFile& out, std::string& error) {
    std::map<char, ObsColumns> columns;
    for (const auto& [sys, t] : types) columns[sys] = Rinex3Columns(sys, t);
    std::string_view line;
    while (in.Next(line)) {
        if (Blank(line)) continue;
        int yy, mo, dd, hh, mi, flag, n;
        double ss;
        if (Field(line, 0, 1) != ">" || !Integer(Field(line, 2, 4), yy) || !Integer(Field(line, 6, 3), mo) ||
            !Integer(Field(line, 9, 3), dd) || !Integer(Field(line, 12, 3), hh) || !Integer(Field(line, 15, 3), mi) ||
            !Number(Field(line, 18, 11), ss) || !Integer(Field(line, 29, 3), flag) || !Integer(Field(line, 32, 3), n) ||
            n < 0 || n > kMaxSatsPerEpoch) {
            error = At(in.number, "bad epoch line");
            return false;
        }
        if (flag > 1) {
            // Event records: n special lines follow.
            for (int k = 0; k < n; ++k)
                if (!in.Next(line)) break;
            continue;
        }
        if (mo < 1 || mo > 12 || dd < 1 || dd > 31 || hh > 24 || mi > 59 || ss < 0 || ss >= 61 || yy < 1980 ||
            yy > 2200) {
            error = At(in.number, "bad epoch time");
            return false;
        }
        ObsEpoch e;
        e.Time = GpsSecondsOf(yy, mo, dd, hh, mi, ss);
        for (int k = 0; k < n; ++k) {
            std::string_view ol;
            if (!in.Next(ol)) {
                error = At(in.number, "observations cut short");
                return false;
            }
            const std::string_view id = Field(ol, 0, 3);
            if (id.size() != 3) continue;
            const auto ty = types.find(id[0]);
            if (ty == types.end()) continue;
            int prn = 0;
            const bool number = Integer(id.substr(1), prn);
            if (id[0] == 'G' && (!number || prn < 1 || prn > 32)) {
                error = At(in.number, "bad satellite number");
                return false;
            }
            const int sat = number ? SatelliteOf(id[0], prn) : 0;
            if (sat == 0) continue;
            const int declared = static_cast<int>(ty->second.size());
            std::vector<double> v(declared, 0);
            std::vector<int> lli(declared, 0);
            for (int i = 0; i < declared; ++i) {
                if (!Number(Field(ol, 3 + 16 * i, 14), v[i])) {
                    error = At(in.number, "bad observation value");
                    return false;
                }
                const auto ls = Field(ol, 3 + 16 * i + 14, 1);
                lli[i] = (ls.size() == 1 && ls[0] >= '0' && ls[0] <= '9') ? ls[0] - '0' : 0;
            }
            e.Sats.push_back(MakeSatObs(sat, columns[id[0]], v, lli));
        }
        out.Epochs.push_back(std::move(e));
    }
    return true;
}

}  // namespace

SatObs SatObsFromTypes(char system, int sat, const std::vector<std::string>& types, const std::vector<double>& values,
                       const std::vector<int>& lli) {
    return MakeSatObs(sat, Rinex3Columns(system, types), values, lli);
}

double GpsSecondsOf(int year, int month, int day, int hour, int minute, double second) {
    return gnss::files::GpsSecondsOf(year, month, day, hour, minute, second);
}

bool ParseObs(std::string_view text, ObsFile& out, std::string& error) {
    Lines in{text};
    std::string_view line;
    std::vector<std::string> types;
    int declared = -1;
    bool version = false;
    int major = 2;
    bool collecting = false;  // continuation lines of a RINEX 3 system's codes
    char current = 0;
    std::map<char, std::vector<std::string>> types3;
    std::map<char, int> declared3;
    for (;;) {
        if (!in.Next(line)) {
            error = "no END OF HEADER";
            return false;
        }
        const std::string label = Label(line);
        if (label == "RINEX VERSION / TYPE") {
            double v = 0;
            if (!Number(Field(line, 0, 9), v) || v < 2 || v >= 4) {
                error = At(in.number, "not a RINEX 2 or 3 file");
                return false;
            }
            major = static_cast<int>(v);
            if (Field(line, 20, 1) != "O") {
                error = At(in.number, "not an observation file");
                return false;
            }
            version = true;
        } else if (label == "MARKER NAME") {
            std::string m(Field(line, 0, 60));
            while (!m.empty() && m.back() == ' ') m.pop_back();
            out.Marker = m;
        } else if (label == "ANT # / TYPE") {
            std::string t(Field(line, 20, 20));
            while (!t.empty() && t.back() == ' ') t.pop_back();
            out.AntennaType = t;
        } else if (label == "APPROX POSITION XYZ") {
            if ((!Number(Field(line, 0, 14), out.ApproxX) || !Number(Field(line, 14, 14), out.ApproxY) ||
                 !Number(Field(line, 28, 14), out.ApproxZ)) &&
                !ThreeNumbers(Field(line, 0, 60), out.ApproxX, out.ApproxY, out.ApproxZ)) {
                error = At(in.number, "bad APPROX POSITION XYZ");
                return false;
            }
        } else if (label == "ANTENNA: DELTA H/E/N") {
            if ((!Number(Field(line, 0, 14), out.AntennaH) || !Number(Field(line, 14, 14), out.AntennaE) ||
                 !Number(Field(line, 28, 14), out.AntennaN)) &&
                !ThreeNumbers(Field(line, 0, 60), out.AntennaH, out.AntennaE, out.AntennaN)) {
                error = At(in.number, "bad ANTENNA: DELTA H/E/N");
                return false;
            }
        } else if (label == "INTERVAL") {
            Number(Field(line, 0, 10), out.Interval);
        } else if (label == "SYS / # / OBS TYPES" && major == 3) {
            // RINEX 3.04, table A2: the system, the count, 13 codes a line;
            // GPS, GLONASS, Galileo and BeiDou are kept.
            const char sys = Field(line, 0, 1).empty() ? ' ' : line[0];
            if (sys == ' ' && collecting) {
                auto& t = types3[current];
                for (int k = 0; k < 13 && static_cast<int>(t.size()) < declared3[current]; ++k)
                    t.emplace_back(Field(line, 7 + 4 * k, 3));
                continue;
            }
            collecting = false;
            if (sys != 'G' && sys != 'R' && sys != 'E' && sys != 'C') continue;
            int count = 0;
            if (!Integer(Field(line, 3, 3), count) || count < 1 || count > static_cast<int>(kMaxTypes)) {
                error = At(in.number, "bad number of observation types");
                return false;
            }
            current = sys, collecting = true;
            declared3[sys] = count;
            auto& t = types3[sys];
            t.clear();
            for (int k = 0; k < 13 && static_cast<int>(t.size()) < count; ++k)
                t.emplace_back(Field(line, 7 + 4 * k, 3));
        } else if (label == "# / TYPES OF OBSERV" && major == 2) {
            if (declared < 0 && (!Integer(Field(line, 0, 6), declared) || declared < 1 ||
                                 declared > static_cast<int>(kMaxTypes))) {
                error = At(in.number, "bad number of observation types");
                return false;
            }
            for (int k = 0; k < 9 && static_cast<int>(types.size()) < declared; ++k) {
                std::string t(Field(line, 10 + 6 * k, 2));
                types.push_back(t);
            }
        } else if (label == "END OF HEADER") {
            break;
        }
    }
    if (version && major == 3) {
        bool complete = !types3.empty();
        for (const auto& [sys, t] : types3) complete = complete && static_cast<int>(t.size()) == declared3[sys];
        if (!complete) {
            error = "header without version or observation types";
            return false;
        }
        return ParseObs3(in, types3, out, error);
    }
    if (!version || declared < 1 || static_cast<int>(types.size()) != declared) {
        error = "header without version or observation types";
        return false;
    }
    int iL1 = -1, iL2 = -1, iC1 = -1, iP1 = -1, iP2 = -1, iL5 = -1, iC5 = -1, iD1 = -1;
    for (int i = 0; i < declared; ++i) {
        if (types[i] == "L1") iL1 = i;
        if (types[i] == "L2") iL2 = i;
        if (types[i] == "C1") iC1 = i;
        if (types[i] == "P1") iP1 = i;
        if (types[i] == "P2") iP2 = i;
        if (types[i] == "L5") iL5 = i;
        if (types[i] == "C5") iC5 = i;
        if (types[i] == "D1") iD1 = i;
    }
    // RINEX 2.11, sec. 5.1: GPS and GLONASS on L1/L2, Galileo on E1 and
    // E5a (band 5); BeiDou has no RINEX 2 codes.
    const ObsColumns gpsColumns{iL1, iL2, iC1, iP1, iP2, iD1};
    const ObsColumns galileoColumns{iL1, iL5, iC1, -1, iC5, iD1};
    const int linesPerSat = (declared + 4) / 5;
    while (in.Next(line)) {
        if (Blank(line)) continue;
        int yy, mo, dd, hh, mi, flag, n;
        double ss;
        if (!Integer(Field(line, 0, 3), yy) || !Integer(Field(line, 3, 3), mo) || !Integer(Field(line, 6, 3), dd) ||
            !Integer(Field(line, 9, 3), hh) || !Integer(Field(line, 12, 3), mi) || !Number(Field(line, 15, 11), ss) ||
            !Integer(Field(line, 26, 3), flag) || !Integer(Field(line, 29, 3), n) || n < 0 || n > kMaxSatsPerEpoch) {
            error = At(in.number, "bad epoch line");
            return false;
        }
        if (flag > 1) {
            // Event records: n special lines follow (RINEX 2.11, table A2).
            for (int k = 0; k < n; ++k)
                if (!in.Next(line)) break;
            continue;
        }
        if (mo < 1 || mo > 12 || dd < 1 || dd > 31 || hh > 24 || mi > 59 || ss < 0 || ss >= 61) {
            error = At(in.number, "bad epoch time");
            return false;
        }
        std::vector<std::string> ids;
        std::string_view head = line;
        for (int k = 0; k < n; ++k) {
            if (k > 0 && k % 12 == 0 && !in.Next(head)) {
                error = At(in.number, "satellite list cut short");
                return false;
            }
            std::string id(Field(head, 32 + 3 * (k % 12), 3));
            if (id.size() != 3) {
                error = At(in.number, "satellite list cut short");
                return false;
            }
            ids.push_back(id);
        }
        ObsEpoch e;
        e.Time = GpsSecondsOf(FullYear(yy), mo, dd, hh, mi, ss);
        for (int k = 0; k < n; ++k) {
            std::vector<double> v(declared, 0);
            std::vector<int> lli(declared, 0);
            for (int l = 0; l < linesPerSat; ++l) {
                std::string_view ol;
                if (!in.Next(ol)) {
                    error = At(in.number, "observations cut short");
                    return false;
                }
                for (int f = 0; f < 5 && l * 5 + f < declared; ++f) {
                    const int i = l * 5 + f;
                    if (!Number(Field(ol, 16 * f, 14), v[i])) {
                        error = At(in.number, "bad observation value");
                        return false;
                    }
                    const auto ls = Field(ol, 16 * f + 14, 1);
                    lli[i] = (ls.size() == 1 && ls[0] >= '0' && ls[0] <= '9') ? ls[0] - '0' : 0;
                }
            }
            const char sys = ids[k][0];
            int prn = 0;
            if ((sys != 'G' && sys != ' ' && sys != 'R' && sys != 'E') ||
                !Integer(std::string_view(ids[k]).substr(1), prn) || prn < 1 || ((sys == 'G' || sys == ' ') && prn > 32))
                continue;
            const int sat = SatelliteOf(sys, prn);
            if (sat == 0) continue;
            e.Sats.push_back(MakeSatObs(sat, sys == 'E' ? galileoColumns : gpsColumns, v, lli));
        }
        out.Epochs.push_back(std::move(e));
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
        qvx::EphemData e;
        e.Svprn = static_cast<qvx::SatNumber>(sat);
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
            const int64_t ticks = static_cast<int64_t>(std::llround(toc)) * qvx::kTicksPerSecond;
            e.LeapSec = static_cast<uint8_t>(leap >= 0 ? leap : std::clamp(qvx::LeapSecondsAt(ticks), 0, 255));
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
    return gnss::files::ReadRinexNav(text, header, accept, wanted, take, error);
}

bool ParseSp3(std::string_view text, NavFile& out, std::string& error) {
    std::map<int, std::vector<PreciseRecord>> read;
    if (!gnss::files::ReadSp3(
            text, [](char system, int n) { return SatelliteOf(system, n) != 0; },
            [&read](const gnss::files::Sp3Position& p) {
                read[SatelliteOf(p.System, p.Number)].push_back({p.Time, p.X, p.Y, p.Z, p.Clock, p.HasClock});
            },
            error))
        return false;
    for (auto& [sat, records] : read) gnss::files::JoinPrecise(out.Precise[sat], records);
    return true;
}

}  // namespace mzb
