#include "views/SatSelection.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qvx {

bool IsShownSatNumber(int n) {
    return (n >= 1 && n <= 69) || (n >= 71 && n <= 191) || (n >= 193 && n <= 202) || (n >= 211 && n <= 254);
}

namespace {

gnss::models::SatSet FixedShownSet() {
    gnss::models::SatSet s;
    for (int n = 1; n < 256; ++n) s[static_cast<size_t>(n)] = IsShownSatNumber(n);
    return s;
}

bool InSystems(uint16_t systems, int system) { return system > 0 && system < 16 && ((systems >> system) & 1u) != 0; }

}  // namespace

void RSatSelection::LoadDefaults(uint16_t importSystems, uint16_t satCalcTypes) {
    Status.fill(0);
    Systems = importSystems;
    Shown = FixedShownSet();
    for (int n = 1; n < 256; ++n) {
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(n));
        if (!InSystems(importSystems, system)) continue;
        Status[static_cast<size_t>(n)] = InSystems(satCalcTypes, system) ? 0x0A : 0x1A;
    }
}

void RSatSelection::LoadSatellites(const TQVX_SatArrayNew& sats, uint16_t satCalcTypes) {
    Status.fill(0);
    Systems = 0;
    Shown = FixedShownSet();
    for (int i = 0; i < sats.Count(); ++i) {
        const TQVX_SatNew& s = sats.Items(i);
        if (s.Number <= 0 || s.Number > 255) continue;
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(s.Number));
        if (system > 0 && system < 16) Systems |= static_cast<uint16_t>(1u << system);
        Status[static_cast<size_t>(s.Number)] = static_cast<uint8_t>(s.Flags | ssObserved);
    }
    Systems &= satCalcTypes;
}

std::vector<int> RSatSelection::VisibleSystems() const {
    std::vector<int> v;
    for (int system = 1; system <= 8; ++system) {
        if (!InSystems(Systems, system)) continue;
        for (int n = 1; n < 256; ++n)
            if (Shown[static_cast<size_t>(n)] &&
                gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(n)) == system) {
                v.push_back(system);
                break;
            }
    }
    return v;
}

uint8_t RSatSelection::ToggleExcluded(int number) {
    uint8_t& s = Status.at(static_cast<size_t>(number));
    if (s & ssExcluded)
        s &= static_cast<uint8_t>(~ssExcluded);
    else
        s = static_cast<uint8_t>((s | ssExcluded) & ~ssForbidden);
    return s;
}

bool RSatSelection::ToggleForbidden(int number) {
    uint8_t& s = Status.at(static_cast<size_t>(number));
    if (!(s & ssObserved) || (s & ssExcluded)) return false;
    s ^= ssForbidden;
    return true;
}

gnss::models::SatSet RSatSelection::CheckedSats() const {
    gnss::models::SatSet set;
    for (int n = 1; n < 256; ++n) set[static_cast<size_t>(n)] = (Status[static_cast<size_t>(n)] & ssExcluded) != 0;
    return set;
}

int SatStatusIcon(uint8_t s) {
    if (!(s & ssObserved)) return 0;
    if (s & ssExcluded) return 4;
    if (!(s & ssUsed)) return 3;
    if (s & ssUnhealthy) return 2;
    if (s & ssForbidden) return 5;
    return 1;
}

namespace {

BarColour IntervalColour(bool satExcluded, const SatInterval& in, int threshold) {
    if (satExcluded || (in.Flags & ssExcluded)) return BarColour::Red;
    if (!(in.Flags & ssUsed)) return BarColour::Blue;
    if (in.Flags & ssUnhealthy) return BarColour::Orange;
    return in.Elevation > threshold ? BarColour::Green : BarColour::Silver;
}

// Shortens a bar by s/10 at each end and cuts it at the processing window:
// the outside parts red.
void ClippedBars(RTimeLineBar bar, const RTimeLineInput& in, std::vector<RTimeLineBar>& out) {
    bar.Begin += in.Step / 10;
    bar.End -= in.Step / 10;
    if (bar.End <= bar.Begin) return;
    bool labelled = false;  // only the first piece carries the label
    const auto piece = [&](int64_t b, int64_t e, BarColour c) {
        if (e <= b) return;
        RTimeLineBar p = bar;
        p.Begin = b;
        p.End = e;
        p.Colour = c;
        p.Labelled = bar.Labelled && !labelled;
        labelled = true;
        out.push_back(p);
    };
    const int64_t wb = in.WindowBegin, we = in.WindowEnd > in.WindowBegin ? in.WindowEnd : bar.End;
    piece(bar.Begin, std::min(bar.End, wb), BarColour::Red);
    piece(std::max(bar.Begin, wb), std::min(bar.End, we), bar.Colour);
    piece(std::max(bar.Begin, we), bar.End, BarColour::Red);
}

}  // namespace

std::vector<RTimeLineBar> TimeLineBars(const TQVX_SatArrayNew& sats, const RTimeLineInput& in) {
    std::vector<RTimeLineBar> bars;
    ClippedBars({-1, in.DataBegin, in.DataEnd, BarColour::Green, true}, in, bars);
    for (int row = 0; row < sats.Count(); ++row) {
        const TQVX_SatNew& s = sats.Items(row);
        bool first = true;
        std::optional<RTimeLineBar> open;
        int64_t previousEnd = INT64_MIN;
        const auto close = [&] {
            if (!open) return;
            open->Labelled = first;
            first = false;
            ClippedBars(*open, in, bars);
            open.reset();
        };
        for (const SatInterval& iv : s.Intervals()) {
            if (iv.Begin > in.DataEnd) continue;
            if (iv.Begin < previousEnd) continue;  // overlapping intervals are ignored
            previousEnd = iv.End;
            const BarColour c = IntervalColour(s.IsExcluded(), iv, in.ElevationThreshold);
            if (open && open->Colour == c && open->End == iv.Begin) {
                open->End = iv.End;
                continue;
            }
            close();
            open = RTimeLineBar{row, iv.Begin, iv.End, c, false};
        }
        close();
    }
    return bars;
}

std::optional<RTimeLineClick> SnapTimeLineClick(double x, double y, int64_t interval, int count) {
    if (interval <= 0) return std::nullopt;
    const int row = static_cast<int>(std::lround(y));
    if (row < -1 || row >= count) return std::nullopt;
    const int64_t t = interval * std::llround(x * 10000.0 / static_cast<double>(interval));
    if (t == 0) return std::nullopt;
    return RTimeLineClick{t, row};
}

}  // namespace qvx
