// The engine's satellite numbers over the one clock and ANTEX readers, and
// the reading of packed input files.
#include "PppProducts.h"
#include "utils/UnpackBudget.h"
#include "utils/Unzipper.h"

#include "gnss/files/CompactRinex.h"
#include "gnss/files/Gzip.h"
#include "gnss/files/RinexClock.h"
#include "gnss/files/TextLines.h"
#include "gnss/models/Satellites.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mzb {

namespace {

using gnss::files::Trim;

// The engine's satellite number of "G05" (GPS, GLONASS, Galileo, BeiDou),
// 0 for other systems or a malformed code.
int SatOf(std::string_view code) {
    if (code.size() < 3) return 0;
    int system = 0;
    switch (code[0]) {
        case 'G': case ' ': system = 1; break;
        case 'R': system = 2; break;
        case 'E': system = 3; break;
        case 'C': system = 8; break;
        default: return 0;
    }
    const std::string n = Trim(code.substr(1, 2));
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int k = std::atoi(n.c_str());
    if (k < 1) return 0;
    return gnss::models::MakeSatNumber(k, system);
}

}  // namespace

bool ClockFile::At(int sat, double t, double& clock) const {
    const auto it = Satellites.find(sat);
    if (it == Satellites.end() || it->second.empty()) return false;
    const auto& r = it->second;
    auto b = std::lower_bound(r.begin(), r.end(), t, [](const auto& a, double v) { return a.first < v; });
    if (b != r.end() && std::fabs(b->first - t) < 1e-6) return clock = b->second, true;
    if (b == r.begin() || b == r.end()) return false;
    const auto a = b - 1;
    if (b->first - a->first > 300.5) return false;
    clock = a->second + (b->second - a->second) * (t - a->first) / (b->first - a->first);
    return true;
}

bool ParseClock(std::string_view text, ClockFile& out, std::string& error) {
    return gnss::files::ReadRinexClock(
        text,
        [&out](const gnss::files::ClockRecord& c) {
            const int sat = SatOf(c.Satellite);
            if (sat == 0) return;
            auto& r = out.Satellites[sat];
            if (!r.empty() && r.back().first >= c.Time) {
                // Files of several days in any order: keep time order, the first record of a time.
                const auto at =
                    std::lower_bound(r.begin(), r.end(), c.Time, [](const auto& a, double v) { return a.first < v; });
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

bool ReadInputFile(const std::string& path, std::string& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot read " + path, false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    if (gnss::files::PackingOf(out) == gnss::files::Packing::Gzip) {
        // within the bounds of a file from outside: 1000 times its size (past
        // 1 MiB), and the job's budget
        const uint64_t ratio = microzip::Unzipper::kOutsideArchive.maxRatio;
        const size_t bound = static_cast<size_t>(
            std::min<uint64_t>(std::max<uint64_t>(out.size() * ratio, 1u << 20), unpack::Budget::kJobBytes));
        std::string plain;
        if (!gnss::files::Gunzip(out, plain, error, path, bound)) return false;
        out.swap(plain);
    }
    if (gnss::files::KindOfText(out).Kind == gnss::files::TextKind::CompactRinex) {
        std::istringstream cin(out);
        std::ostringstream rnx;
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
