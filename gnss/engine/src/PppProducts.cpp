// The engine's satellite numbers over the one clock and ANTEX readers, and
// the reading of packed input files.
#include "PppProducts.h"
#include "utils/UnpackBudget.h"
#include "utils/Unzipper.h"

#include "gnss/files/CompactRinex.h"
#include "gnss/files/Gzip.h"
#include "gnss/files/NgsAntinfo.h"
#include "gnss/files/RinexClock.h"
#include "gnss/files/TextLines.h"
#include "gnss/models/Satellites.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mzb {

namespace {

using gnss::files::Trim;

// The engine's satellite number of "G05" (GPS, GLONASS, Galileo, BeiDou),
// 0 for other systems or a malformed code.
int SatOf(std::string_view code) {
    // A usable code has the system letter and two number columns; characters after the third are
    // ignored.
    if (code.size() < 3) return 0;
    int system = 0;
    switch (code[0]) {
        // A blank system letter counts as GPS, so " 05" and "G05" give the same number.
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
    const std::string n = Trim(code.substr(1, 2));
    // atoi would take "5x" as 5 and accept a sign, so everything but digits is refused first. Trim
    // has already let a blank-padded "G 5" through as 5.
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int k = std::atoi(n.c_str());
    if (k < 1) return 0;
    return gnss::models::MakeSatNumber(k, system);
}

}  // namespace

// A binary search, so each satellite's records must be in ascending time, the order ParseClock
// keeps. `clock` is written only when the result is true.
bool ClockFile::At(int sat, double t, double& clock) const {
    const auto it = Satellites.find(sat);
    if (it == Satellites.end() || it->second.empty()) return false;
    const auto& r = it->second;
    auto b = std::lower_bound(r.begin(), r.end(), t, [](const auto& a, double v) { return a.first < v; });
    // A record within a microsecond of t is taken as it stands. This comes before the edge test
    // below, which would otherwise refuse a t equal to the first record's time.
    if (b != r.end() && std::fabs(b->first - t) < 1e-6) return clock = b->second, true;
    // Nothing is extrapolated: a time before the first record or after the last has no clock.
    if (b == r.begin() || b == r.end()) return false;
    const auto a = b - 1;
    if (b->first - a->first > 300.5) return false;
    // The divisor cannot be zero, for lower_bound leaves a->first < t <= b->first. With records at
    // 0 s and 300 s, t = 100 gives the earlier clock plus a third of the difference.
    clock = a->second + (b->second - a->second) * (t - a->first) / (b->first - a->first);
    return true;
}

// Records are merged into what `out` already holds, so several files can be read into one
// ClockFile. Those handed over before a failure stay in it.
bool ParseClock(std::string_view text, ClockFile& out, std::string& error) {
    return gnss::files::ReadRinexClock(
        text,
        [&out](const gnss::files::ClockRecord& c) {
            const int sat = SatOf(c.Satellite);
            if (sat == 0) return;
            auto& r = out.Satellites[sat];
            // A later record is simply appended. An equal time must take this branch too, or the
            // duplicate would not be noticed.
            if (!r.empty() && r.back().first >= c.Time) {
                // Files of several days in any order: keep time order, the first record of a time.
                const auto at = std::lower_bound(r.begin(), r.end(), c.Time, [](const auto& a, double v) { return a.first < v; });
                // With 0, 30 and 60 held, another record at 30 is dropped here, while one at 45 is
                // inserted before 60.
                if (at != r.end() && std::fabs(at->first - c.Time) < 1e-6) return;
                r.insert(at, {c.Time, c.Clock});
            } else {
                r.emplace_back(c.Time, c.Clock);
            }
        },
        error);
}

bool ParseAntex(std::string_view text, Antex& out, std::string& error) {
    return gnss::files::ParseAntex(text, out, error, [](std::string_view code) { return SatOf(code) != 0; });
}

namespace {

// "FIELD, NGS/TUM, 11-JUL-05" of a METH / BY / # / DATE text.
std::string MethodText(const std::string& method) {
    std::string out;
    // Pairs of start column and width; columns 40 to 49 are passed over.
    for (const auto& [from, to] : {std::pair<size_t, size_t>{0, 20}, {20, 20}, {50, 10}}) {
        // substr throws when its start lies past the end. The starts ascend, so once one is out of
        // reach the later ones are too.
        if (method.size() <= from) break;
        const std::string field = Trim(method.substr(from, to));
        if (!field.empty()) out += (out.empty() ? "" : ", ") + field;
    }
    return out;
}

// The ionosphere-free (L1, L2) phase centre's height above the reference
// point of each receiver type of the sources, m.
std::vector<double> IonoFreeHeights(const std::vector<CalibrationSource>& sources) {
    const double f1 = 1575.42, f2 = 1227.60;
    // The coefficients are about 2.546 and -1.546 and add up to 1; the unit of the frequencies
    // cancels. Offsets of 90 mm on L1 and 120 mm on L2 give about 44 mm.
    const double a = f1 * f1 / (f1 * f1 - f2 * f2), b = -f2 * f2 / (f1 * f1 - f2 * f2);
    std::vector<double> heights;
    for (const CalibrationSource& s : sources)
        for (const AntexEntry& e : s.Calibrations.Entries) {
            // Entries with either serial field filled are not type calibrations: a satellite's
            // entry carries its code, such as G01, in Serial.
            if (!e.Serial.empty() || !e.SerialNumber.empty()) continue;
            const auto g1 = e.Frequencies.find("G01"), g2 = e.Frequencies.find("G02");
            if (g1 != e.Frequencies.end() && g2 != e.Frequencies.end())
                heights.push_back(a * g1->second.Offset[2] + b * g2->second.Offset[2]);
        }
    return heights;
}

std::string Millimetres(double m) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f mm", m * 1000);
    return b;
}

}  // namespace

// Searches the sources in two passes and returns at the first entry accepted. Only when both
// passes find nothing does control reach the note on the missing calibration, with `antex`
// unchanged.
std::string CalibrateReceiver(const std::string& type, const std::vector<CalibrationSource>& sources, Antex& antex,
                              bool& calibrated) {
    calibrated = false;
    const std::string wanted = gnss::files::AntennaTypeColumns(type);
    const std::string shown = Trim(type);
    std::string searched;
    for (const CalibrationSource& s : sources) searched += (searched.empty() ? "" : ", ") + s.Name;
    if (!shown.empty()) {
        // Its radome's calibration in any source first, the bare antenna's only where none has that.
        for (const bool bareAllowed : {false, true}) {
            // If the first source has only the bare antenna and the second has it with its radome,
            // the second wins, since the first pass sets bare matches aside.
            for (const CalibrationSource& s : sources) {
                bool radomeless = false;
                AntexEntry entry;
                if (s.Ngs) {
                    Antex one;
                    std::string error;
                    if (!gnss::files::AddNgsReceiverEntry(s.PcvText, type, one, error, &radomeless)) continue;
                    // `one` is created anew for each source, so its front entry is the one just
                    // added.
                    entry = one.Entries.front();
                } else {
                    const AntexEntry* e = s.Calibrations.Receiver(type, &radomeless);
                    if (!e) continue;
                    // Copied, because the sources are const and the entry's type is rewritten
                    // before it goes into `antex`.
                    entry = *e;
                }
                if (radomeless && !bareAllowed) continue;
                // The type is 16 columns of antenna name followed by the radome, so replacing what
                // follows column 16 names the bare antenna.
                const std::string name = Trim(radomeless ? wanted.substr(0, 16) + "NONE" : wanted);
                std::string note = "receiver antenna " + shown + ": the calibration " + name;
                if (const std::string m = MethodText(entry.Method); !m.empty()) note += " (" + m + ")";
                note += " of " + s.Name;
                if (radomeless)
                    note += ", the antenna without radome: " + searched +
                            " hold none with its radome, whose effect (a few mm in height) is not applied";
                // The engine takes the first entry of the type: this one, under the type asked for.
                entry.Type = wanted;
                antex.Entries.insert(antex.Entries.begin(), std::move(entry));
                calibrated = true;
                return note;
            }
        }
    }
    std::string note = shown.empty() ? std::string("the observation file names no receiver antenna: none calibrated")
                                     : "receiver antenna " + shown + " has no calibration in " +
                                           (searched.empty() ? std::string("the files") : searched);
    note += ": its phase centre is taken at the reference point";
    std::vector<double> h = IonoFreeHeights(sources);
    if (h.size() >= 3) {
        // The sort is needed for the lowest, highest and middle values quoted next. With an even
        // count the upper of the two middle ones serves as median: the third of four.
        std::sort(h.begin(), h.end());
        note += ", while the ionosphere-free phase centres of the " + std::to_string(h.size()) +
                " calibrated antenna types lie " + Millimetres(h.front()) + " to " + Millimetres(h.back()) +
                " above theirs (median " + Millimetres(h[h.size() / 2]) + "): that much error in the height";
    } else {
        note += ": a geodetic antenna's ionosphere-free phase centre lies centimetres above it, that much error in the height";
    }
    return note;
}

// Unpacking comes before the compact RINEX test, since a file may be both and its kind shows only
// in the unpacked text. After a failure `out` may still hold the packed or unrestored content.
bool ReadInputFile(const std::string& path, std::string& out, std::string& error) {
    // Binary mode keeps the platform from translating line ends, which would corrupt gzip data.
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot read " + path, false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    if (gnss::files::PackingOf(out) == gnss::files::Packing::Gzip) {
        // within the bounds of a file from outside: 1000 times its size (past
        // 1 MiB), and the job's budget
        const uint64_t ratio = microzip::Unzipper::kOutsideArchive.maxRatio;
        // The product is formed in 64 bits, so it does not wrap where size_t is 32 bits wide. A
        // 500-byte file would get 500,000 bytes by the ratio, and so is given the 1 MiB floor.
        const size_t bound =
            static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(out.size() * ratio, 1u << 20), unpack::Budget::kJobBytes));
        std::string plain;
        if (!gnss::files::Gunzip(out, plain, error, path, bound)) return false;
        out.swap(plain);
    }
    if (gnss::files::KindOfText(out).Kind == gnss::files::TextKind::CompactRinex) {
        std::istringstream cin(out);
        std::ostringstream rnx;
        // The restorer reports trouble by throwing; callers here expect false and a message. `out`
        // is replaced only once the whole text has been restored.
        try {
            gnss::files::RestoreCompactRinex(cin, rnx);
        } catch (const std::exception& x) {
            return error = path + ": compact RINEX: " + x.what(), false;
        }
        out = rnx.str();
    }
    return true;
}

}  // namespace mzb
