/*
 * Reads code biases from Bias-SINEX and DCB texts and answers which bias holds for a satellite or
 * receiver at a given time. Both parsers append to one CodeBiases, absolute biases to Osb and
 * differences to Dsb, turn nanoseconds into metres, and end by rebuilding the index. OsbAt and
 * DsbAt build the same text key as Index and let ValueAt choose or interpolate among the rows
 * under it. The index holds row positions, so a change to Osb or Dsb needs a new Index call before
 * the next lookup.
 */
#include "gnss/files/CodeBias.h"

#include "gnss/files/SinexBlocks.h"
#include "gnss/files/TextLines.h"
#include "gnss/models/Constants.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace gnss::files {

namespace {

// Metres a nanosecond of the speed of light (the division is exact to the
// last bit of the nanosecond light distance).
constexpr double kNsToMetres = gnss::kSpeedOfLight / 1e9;
// Bounds the rows of one file. The messages of both parsers spell the number out, so they change
// with it.
constexpr size_t kMaxRows = 1000000;
// The end of an open window: a finite number beyond real GPS seconds, so the plain test t < End
// needs no special case.
constexpr double kOpen = 1e300;

// Receivers are matched by the marker's first four letters, as BLQ stations
// are: files name them by 4 letters or by the 9 of RINEX 3 long names.
std::string StationKey(std::string_view s) {
    std::string k = Trim(s);
    if (k.size() > 4) k.resize(4);
    for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return k;
}

// Index and the lookups must form keys alike. A satellite's row has no station, so G05 with C1C
// gives "|G05|C1C|"; for a receiver, "algo" and "ALGO00CAN" both start the key with "ALGO".
std::string Key(const std::string& station, const std::string& prn, const std::string& a, const std::string& b) {
    return StationKey(station) + '|' + prn + '|' + a + '|' + b;
}

bool IsCode(std::string_view s) {
    return s.size() == 3 && s[0] == 'C' && std::isdigit(static_cast<unsigned char>(s[1])) &&
           std::isalpha(static_cast<unsigned char>(s[2]));
}

bool IsSatellite(std::string_view s) {
    return s.size() == 3 && std::isupper(static_cast<unsigned char>(s[0])) && std::isdigit(static_cast<unsigned char>(s[1])) &&
           std::isdigit(static_cast<unsigned char>(s[2]));
}

bool IsSystem(std::string_view s) { return s.size() == 1 && std::isupper(static_cast<unsigned char>(s[0])); }

// YYYY:DDD:SSSSS in GPS seconds; blanks 0, 0000:000:00000 `zero`.
bool SinexTime(std::string_view f, double& t, double zero) {
    t = 0;
    // Blank gives 0, which ValueAt reads as "holds at any time" if both ends are 0 and as a time
    // stamp if only the end is.
    if (TrimView(f).empty()) return true;
    SinexEpoch e;
    if (!ReadSinexEpoch(f, e, 80)) return false;  // the two-digit years of version 0.01
    if (!e.Set()) return t = zero, true;
    if (e.Year < 1980 || e.Year > 2200) return false;
    t = e.GpsSeconds();
    return true;
}

// The value at t of the rows of one key: the window holding t, else the
// time stamps around it, linearly.
bool ValueAt(const std::vector<CodeBiasEntry>& rows, const std::vector<size_t>& idx, double t, double& v) {
    // Stamps at 100 and 300 with 2 m and 4 m give, at t = 150, the weight 0.25 and so 2.5 m.
    const CodeBiasEntry *before = nullptr, *after = nullptr;
    for (size_t i : idx) {
        const auto& r = rows[i];
        if (r.Start == 0 && r.End == 0) return v = r.Metres, true;
        if (r.End != 0) {
            // The end is exclusive, so where two windows meet the later one holds. The first
            // window in row order that fits wins, even over stamps already seen.
            if (t >= r.Start && t < r.End) return v = r.Metres, true;
            continue;
        }
        if (r.Start <= t && (!before || r.Start > before->Start)) before = &r;
        if (r.Start >= t && (!after || r.Start < after->Start)) after = &r;
    }
    // Stamps are not extrapolated: before the first or after the last there is no value.
    if (!before || !after) return false;
    // A stamp exactly at t is both neighbours, and the weight below would be 0 / 0.
    if (after->Start == before->Start) return v = before->Metres, true;
    const double w = (t - before->Start) / (after->Start - before->Start);
    v = before->Metres + w * (after->Metres - before->Metres);
    return true;
}

bool Lookup(const std::vector<CodeBiasEntry>& rows, const std::map<std::string, std::vector<size_t>>& index,
            const std::string& key, double t, double& v) {
    const auto it = index.find(key);
    return it != index.end() && ValueAt(rows, it->second, t, v);
}

}  // namespace

// Clearing first keeps rows of an earlier file from being listed twice when a second file is
// added. Osb keys leave the second code empty, as OsbAt does.
void CodeBiases::Index() {
    osbIndex_.clear(), dsbIndex_.clear();
    for (size_t i = 0; i < Osb.size(); ++i) osbIndex_[Key(Osb[i].Station, Osb[i].Prn, Osb[i].Obs1, "")].push_back(i);
    for (size_t i = 0; i < Dsb.size(); ++i) dsbIndex_[Key(Dsb[i].Station, Dsb[i].Prn, Dsb[i].Obs1, Dsb[i].Obs2)].push_back(i);
}

bool CodeBiases::OsbAt(const std::string& station, const std::string& prn, const std::string& code, double t,
                       double& metres) const {
    if (Lookup(Osb, osbIndex_, Key(station, prn, code, ""), t, metres)) return true;
    // A receiver's bias may be given for a whole system, so G05 falls back to G. A satellite's own
    // bias has no such fallback.
    return !station.empty() && !prn.empty() && Lookup(Osb, osbIndex_, Key(station, prn.substr(0, 1), code, ""), t, metres);
}

bool CodeBiases::DsbAt(const std::string& station, const std::string& prn, const std::string& obs1, const std::string& obs2,
                       double t, double& metres) const {
    // The satellite's own row goes before the system's. For a satellite bias both rounds use the
    // same name.
    for (const std::string& p : {prn, station.empty() ? prn : prn.substr(0, 1)}) {
        if (Lookup(Dsb, dsbIndex_, Key(station, p, obs1, obs2), t, metres)) return true;
        // A difference stored the other way round serves with its sign changed: C1W-C1C of 0.3 m
        // answers C1C-C1W with -0.3 m.
        if (Lookup(Dsb, dsbIndex_, Key(station, p, obs2, obs1), t, metres)) return metres = -metres, true;
    }
    return false;
}

bool LooksLikeBiasSinex(std::string_view text) { return text.substr(0, 5) == "%=BIA"; }

bool LooksLikeDcb(std::string_view text) {
    const std::string_view head = text.substr(0, 2048);
    return head.find("CODE BIASES FOR SATELLITES") != std::string_view::npos && head.find("DCB") != std::string_view::npos;
}

bool ParseBiasSinex(std::string_view text, CodeBiases& out, std::string& error) {
    SinexBlocks blocks(text);
    if (!LooksLikeBiasSinex(blocks.Header())) {
        error = "line 1: not a Bias-SINEX file (no %=BIA header)";
        return false;
    }
    const std::string agency = Trim(Field(blocks.Header(), 11, 3));
    // Counted locally and added to out.Skipped only when the whole text has been read.
    int rows = 0, skipped = 0;
    std::string_view title, l;
    while (blocks.Next(title, l)) {
        if (title != "BIAS/SOLUTION") continue;
        const std::string where = "line " + std::to_string(blocks.Number()) + ": ";
        const std::string type = Trim(Field(l, 1, 4));
        const std::string prn = Trim(Field(l, 11, 3)), station = Trim(Field(l, 15, 9));
        const std::string obs1 = Trim(Field(l, 25, 4)), obs2 = Trim(Field(l, 30, 4));
        const std::string unit = Trim(Field(l, 65, 4));
        // Type and unit are checked before rows are skipped, so an unknown one stops the parse
        // instead of passing as a skipped row.
        if (type != "OSB" && type != "DSB" && type != "DCB" && type != "ISB" && type != "LCB" && type != "IFB") {
            error = where + "unknown bias type '" + type + "'";
            return false;
        }
        if (unit != "ns" && unit != "cyc") {
            error = where + "unit '" + unit + "' (ns or cyc)";
            return false;
        }
        if (++rows > static_cast<int>(kMaxRows)) {
            error = where + "more than 1000000 rows";
            return false;
        }
        // Phase rows, rows in cycles and types that are neither absolute nor a code difference are
        // valid but not kept. Their codes, times and values go unchecked, though they count
        // towards the row limit.
        if (unit == "cyc" || obs1.empty() || obs1[0] == 'L' || type == "ISB" || type == "LCB" || type == "IFB") {
            ++skipped;
            continue;
        }
        CodeBiasEntry e;
        e.Station = station, e.Prn = prn, e.Obs1 = obs1;
        // Without a station the row must name a satellite. With one, the satellite field may also
        // be blank or a lone system letter.
        if (!(station.empty() ? IsSatellite(prn) : (prn.empty() || IsSatellite(prn) || IsSystem(prn)))) {
            error = where + "no satellite or receiver named";
            return false;
        }
        if (!IsCode(obs1) || (type != "OSB" && !IsCode(obs2))) {
            error = where + "bad observation code";
            return false;
        }
        // An end of zeros is open; a blank end makes the start a time stamp.
        if (!SinexTime(Field(l, 35, 14), e.Start, 0) || !SinexTime(Field(l, 50, 14), e.End, kOpen) ||
            (e.End != 0 && e.End <= e.Start)) {
            error = where + "bad time window";
            return false;
        }
        // The value and its sigma are free-format after the unit: writers differ in their widths.
        std::vector<double> v;
        FreeNumbers(l.size() > 69 ? l.substr(69) : std::string_view{}, v);
        // Written as a negated <= so that a NaN fails too. The limit is in nanoseconds, before the
        // conversion.
        if (v.empty() || !(std::fabs(v[0]) <= 1e6)) {
            error = where + "bad bias value";
            return false;
        }
        e.Metres = v[0] * kNsToMetres;
        if (type == "OSB") {
            out.Osb.push_back(std::move(e));
        } else {
            e.Obs2 = obs2;
            out.Dsb.push_back(std::move(e));
        }
    }
    // The loop also stops on a malformed block structure, so its end alone does not mean success.
    if (!blocks.Error().empty()) {
        error = blocks.Error();
        return false;
    }
    // A block without rows is accepted; a missing block is not.
    if (!blocks.Opened("BIAS/SOLUTION")) {
        error = "no BIAS/SOLUTION block";
        return false;
    }
    out.Skipped += skipped;
    out.Sources.push_back("Bias-SINEX" + (agency.empty() ? std::string() : " of " + agency));
    out.Index();
    return true;
}

// Reads in three stages: lines up to the one naming the kind of difference, lines up to the row of
// asterisks, then the data rows. The kind fixes the observation codes of every row.
bool ParseDcb(std::string_view text, CodeBiases& out, std::string& error) {
    Lines lines{text};
    std::string_view l;
    std::string title, kind;
    std::string code1[2], code2[2];  // GPS, GLONASS codes of the difference
    bool inRows = false;
    int rows = 0;
    while (lines.Next(l)) {
        const std::string where = "line " + std::to_string(lines.number) + ": ";
        if (lines.number == 1) title = Trim(l.substr(0, std::min<size_t>(l.size(), 64)));
        // The title line itself may name the kind, so it is searched as well.
        if (kind.empty()) {
            for (const char* k : {"(P1-C1)", "(P1-P2)", "(P2-C2)"})
                if (l.find(k) != std::string_view::npos && l.find("CODE BIASES") != std::string_view::npos) kind = k;
            // Index 0 serves GPS and index 1 GLONASS, and the value is code1 minus code2. P1-C1
            // becomes C1W-C1C for GPS and C1P-C1C for GLONASS.
            if (kind == "(P1-C1)") code1[0] = "C1W", code2[0] = "C1C", code1[1] = "C1P", code2[1] = "C1C";
            if (kind == "(P1-P2)") code1[0] = "C1W", code2[0] = "C2W", code1[1] = "C1P", code2[1] = "C2P";
            if (kind == "(P2-C2)") code1[0] = "C2W", code2[0] = "C2L", code1[1] = "C2P", code2[1] = "C2C";
            continue;
        }
        if (!inRows) {
            inRows = l.substr(0, 3) == "***";
            continue;
        }
        if (TrimView(l).empty()) continue;
        // PRN (A3) or system letter and station (A1, 4X, A16), then value and rms.
        const std::string id = Trim(Field(l, 0, 3));
        CodeBiasEntry e;
        if (IsSatellite(id)) {
            e.Prn = id;
        } else if (IsSystem(id)) {
            e.Prn = id;
            e.Station = Trim(Field(l, 5, 16));
            if (e.Station.empty()) {
                error = where + "a receiver row without a station name";
                return false;
            }
        } else {
            error = where + "no satellite or receiver named";
            return false;
        }
        std::vector<double> v;
        // Reading starts after the station field, so digits in a station name are not taken for
        // the value.
        FreeNumbers(l.size() > 26 ? l.substr(26) : std::string_view{}, v);
        if (v.empty() || !(std::fabs(v[0]) <= 1e6)) {
            error = where + "bad bias value";
            return false;
        }
        if (++rows > static_cast<int>(kMaxRows)) {
            error = where + "more than 1000000 rows";
            return false;
        }
        // R selects the GLONASS codes, any other letter the GPS ones.
        const int g = e.Prn[0] == 'R' ? 1 : 0;
        e.Obs1 = code1[g], e.Obs2 = code2[g];
        e.Metres = v[0] * kNsToMetres;
        out.Dsb.push_back(std::move(e));
    }
    if (kind.empty()) {
        error = "not a DCB file: no (P1-C1), (P1-P2) or (P2-C2) code biases";
        return false;
    }
    // The brackets around the kind are cut off: "(P1-C1)" is listed as "DCB P1-C1" with the title
    // after it.
    out.Sources.push_back("DCB " + kind.substr(1, kind.size() - 2) + " (" + title + ")");
    out.Index();
    return true;
}

}  // namespace gnss::files
