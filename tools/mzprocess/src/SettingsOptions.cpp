#include "SettingsOptions.h"

#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"

#include "gnss/TimeScales.h"
#include "gnss/PreciseOrbits.h"
#include "gnss/SatArray.h"
#include "gnss/SatelliteSlots.h"
#include "gnss/models/Troposphere.h"
#include "utils/SatSystem.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace mzp {

using namespace qvx;

namespace {

// Whether a satellite list processes a satellite of the system (an index):
// lists one of it that it does not exclude.
bool ListProcesses(const qvx::TQVX_SatArrayNew& list, int system) {
    const gnss::models::SatSet excluded = list.ExcludedSatsSet(false);
    for (int i = 0; i < list.Count(); ++i) {
        const int n = list.Items(i).Number;
        if (n > 0 && n < 256 && !excluded.test(static_cast<size_t>(n)) &&
            gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(n)) == system)
            return true;
    }
    return false;
}

// The static settings' bands, troposphere, ionosphere and orbits.
void FromStatic(const TQVX_StaticSettings& st, mzb::BaselineRun& run, std::vector<std::string>& notes) {
    mzb::BaselineOptions& o = run.Options;
    switch (st.EngineMode) {
        case 1:
            o.Frequencies = 2;
            break;
        case 2:
            o.Frequencies = 1;
            break;
        case 3:
            o.Frequencies = 2;
            notes.push_back("frequency mode L2 only is not available; L1 + L2 used");
            break;
        case 4:
        case 5:
        case 6:
        case 7:
            o.Frequencies = 2;
            notes.push_back("frequency mode " + StaticModeName(st.EngineMode) + " is not available; L1 + L2 used");
            break;
        case 8:
            run.CodeOnly = true;
            o.FixAmbiguities = false;
            break;
        case 10:
            o.Frequencies = 2;
            o.FixAmbiguities = false;
            break;
        default:
            o.Frequencies = 0;
            break;  // Auto: each system's bands that both receivers hold
    }
    // The settings' model by its stored number; "Zero" (1) leaves the troposphere out.
    int model = st.TropoModel;
    std::string name, code;
    if (model == 1) {
        o.Troposphere = false;
    } else if (gnss::models::NextTropoModelName(model, name, code)) {
        o.TropoModel = code;
    } else {
        notes.push_back("troposphere model number " + std::to_string(st.TropoModel) + " is unknown; Saastamoinen used");
    }
    o.Iono = st.IonoCorr ? mzb::Ionosphere::Auto : mzb::Ionosphere::Off;
    if (st.UsePreciseNav) notes.push_back(kNoPreciseOrbitsNote);
}

// The kinematic settings' bands, ambiguities, systems and masks.
void FromRtk(const RTKParams& r, mzb::BaselineRun& run, std::vector<std::string>& notes) {
    mzb::BaselineOptions& o = run.Options;
    // The kinematic settings choose L1 or L1 + L2, with no automatic
    // choice: L1 + L2 takes each system's bands that both receivers hold
    // (the engine's notes say which), so a pair of single-band receivers
    // is processed on L1 as rnx2rtkp's l1+2 does, not refused.
    o.Frequencies = r.numChanW == 1 ? 1 : 0;
    o.Iono = r.Iono ? mzb::Ionosphere::Auto : mzb::Ionosphere::Off;
    switch (r.bMode) {
        case 0:
            run.CodeOnly = true;
            o.FixAmbiguities = false;
            break;
        case 1:
            run.CodeOnly = true;
            o.FixAmbiguities = false;
            notes.push_back("smoothed code differences are not available; code differences used");
            break;
        case 2:
            o.FixAmbiguities = false;
            break;
        default:
            break;
    }
    // Fix level: low, medium, high.
    o.RatioThreshold = r.nft <= 2 ? 2.5 : r.nft >= 6 ? 4.0 : 3.0;
    o.Systems = std::string(r.bGPS ? "G" : "") + (r.bGLN ? "R" : "");
    if (o.Systems.empty()) {
        o.Systems = "G";
        notes.push_back("no satellite system chosen; GPS used");
    }
    if (r.MinPot > 0 && r.MinPot < 60) o.SnrMask = r.MinPot;
    if (r.Lag > 0) o.MaxAge = r.Lag;
    run.InterpolateBase = run.InterpolateBase || r.bMMTT;
    if (r.AzimMin != r.AzimMax) notes.push_back("azimuth shading is not available; the elevation mask alone used");
    if (r.bPrecb) notes.push_back("the precise base position of the settings is not used; the base site's mark used");
    if (r.bCAONLY) notes.push_back("C/A-only positioning is not available; carrier processing used");
}

}  // namespace

mzb::BaselineRun RunFromSettings(TQVX_ProcessSettings* settings, int kind, const TQVX_ProjectProperties& props,
                                 std::vector<std::string>& notes) {
    mzb::BaselineRun run;
    mzb::BaselineOptions& o = run.Options;
    o.Kinematic = kind != 0;
    run.MovingBase = kind != 0 && props.MovingBase;
    run.InterpolateBase = props.InterpolateBase;
    // Kinematic runs resolve ambiguities epoch by epoch, never holding a fix.
    o.FixAmbiguities = true;
    double mask = props.CutOffAngle > 0 ? props.CutOffAngle : 15;
    auto* st = settings ? dynamic_cast<TQVX_StaticSettings*>(settings->EngineSettings.get()) : nullptr;
    auto* rtk = settings ? dynamic_cast<TQVX_RTKSettings*>(settings->EngineSettings.get()) : nullptr;
    if (st) {
        if (st->MinElevation > 0) mask = st->MinElevation;
        FromStatic(*st, run, notes);
    } else if (rtk) {
        if (rtk->Params.Elev > 0) mask = rtk->Params.Elev;
        FromRtk(rtk->Params, run, notes);
    }
    o.ElevationMask = mask;
    // Galileo and BeiDou where the project's satellites process them: a new
    // project's list takes the systems of Options > Satellites, Process
    // (GPS and GLONASS by default), and its properties' Satellites page
    // changes them.
    if (props.Sats && props.Sats->Count() > 0)
        for (const auto& [letter, index] : {std::pair{'E', 3}, {'C', 8}})
            if (ListProcesses(*props.Sats, index)) o.Systems += letter;
    return run;
}

bool PreciseOrbitsAsked(TQVX_ProcessSettings* settings) {
    auto* st = settings ? dynamic_cast<TQVX_StaticSettings*>(settings->EngineSettings.get()) : nullptr;
    return st && st->UsePreciseNav;
}

bool WritePreciseOrbits(TXNV_Database& db, TXNV_Database& param, int64_t start, int64_t end, const std::string& path,
                        std::string& why) {
    TQVX_PreciseNav nav(&db, &param);
    try {
        nav.Init();
        nav.SelectRange(start, end);
    } catch (const std::exception& e) {
        why = e.what();
        return false;
    }
    if (nav.NumEpochs <= 0 || nav.Interval <= 0) {
        why = "Precise ephemeris not found";
        return false;
    }
    const gnss::models::GpsCalendarTime c0 = gnss::models::DecodeGpsTime(nav.GPSTimeBeg);
    const double interval = static_cast<double>(nav.Interval) / gnss::models::kTicksPerSecond;
    const std::string timeSystem = nav.TimeSystem.size() == 3 && nav.TimeSystem != "ccc" ? nav.TimeSystem : "GPS";
    // The own engine takes the time systems a fixed offset from GPS time.
    if (timeSystem != "GPS" && timeSystem != "GAL" && timeSystem != "QZS" && timeSystem != "BDT" && timeSystem != "TAI") {
        why = "the precise orbit is in " + timeSystem + " time";
        return false;
    }
    std::string out;
    char buf[128];
    // SP3-c (Hilla 2002): the full header, so that any SP3 reader takes it.
    std::snprintf(buf, sizeof buf, "#cP%4u %2u %2u %2u %2u %11.8f %7d ORBIT %-5.5s %-3.3s %-4.4s\n", c0.year, c0.month, c0.day,
                  c0.hour, c0.minute, c0.seconds, nav.NumEpochs, nav.CoordSystem.empty() ? "IGS" : nav.CoordSystem.c_str(),
                  nav.OrbitType.empty() ? "FIT" : nav.OrbitType.c_str(), nav.Agency.empty() ? "MZP" : nav.Agency.c_str());
    out += buf;
    // Modified Julian Day: GPS day 0 (1980-01-06) is MJD 44244.
    const double days = static_cast<double>(nav.GPSTimeBeg) / gnss::models::kTicksPerSecond / 86400.0;
    std::snprintf(buf, sizeof buf, "## %4lld %15.8f %14.8f %5d %15.13f\n",
                  static_cast<long long>(gnss::models::GpsTimeToWeek(nav.GPSTimeBeg)),
                  static_cast<double>(gnss::models::GpsTimeOfWeek(nav.GPSTimeBeg)) / gnss::models::kTicksPerSecond, interval,
                  44244 + static_cast<int>(std::floor(days)), days - std::floor(days));
    out += buf;
    // The satellites (17 a line, at least 5 lines) and their accuracy codes.
    std::vector<int> sats;
    for (int sv = 0; sv < 256; ++sv)
        if (!nav.Epochs[sv].empty() && gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sv)).size() == 3)
            sats.push_back(sv);
    const size_t lines = std::max<size_t>(5, (sats.size() + 16) / 17);
    std::string ids, accuracies;
    for (size_t l = 0; l < lines; ++l) {
        std::string list, acc;
        for (size_t k = l * 17; k < l * 17 + 17; ++k) {
            list += k < sats.size() ? gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sats[k])) : "  0";
            std::snprintf(buf, sizeof buf, "%3d", k < sats.size() ? nav.Accuracy[static_cast<size_t>(sats[k])] : 0);
            acc += buf;
        }
        std::snprintf(buf, sizeof buf, "+  %3s   ", l == 0 ? std::to_string(sats.size()).c_str() : "");
        ids += buf + list + "\n";
        accuracies += "++       " + acc + "\n";
    }
    out += ids + accuracies;
    out += "%c M  cc " + timeSystem + " ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc\n";
    out += "%c cc cc ccc ccc cccc cccc cccc cccc ccccc ccccc ccccc ccccc\n";
    out += "%f  1.2500000  1.025000000  0.00000000000  0.000000000000000\n";
    out += "%f  0.0000000  0.000000000  0.00000000000  0.000000000000000\n";
    out += "%i    0    0    0    0      0      0      0      0         0\n";
    out += "%i    0    0    0    0      0      0      0      0         0\n";
    out += "/* written by mzprocess from the project's precise orbits\n";
    out += "/*\n/*\n/*\n";
    for (int i = 0; i < nav.NumEpochs; ++i) {
        const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(nav.GPSTimeBeg + nav.Interval * i);
        std::snprintf(buf, sizeof buf, "*  %4u %2u %2u %2u %2u %11.8f\n", c.year, c.month, c.day, c.hour, c.minute, c.seconds);
        out += buf;
        // Every satellite of the header in every epoch, in the header's order
        // (readers take the header's count of lines an epoch); one without a
        // position there gets SP3's absent values, 0 and a clock of 999999.999999.
        for (const int sv : sats) {
            const auto& e = nav.Epochs[sv];
            std::array<double, 4> r{0, 0, 0, 999999.999999};
            if (static_cast<int>(e.size()) > i && !std::isnan(e[i][0]) && !std::isnan(e[i][1]) && !std::isnan(e[i][2]))
                r = {e[i][0], e[i][1], e[i][2], std::isnan(e[i][3]) ? 999999.999999 : e[i][3]};
            std::snprintf(buf, sizeof buf, "P%s%14.6f%14.6f%14.6f%14.6f\n",
                          gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sv)).c_str(), r[0], r[1], r[2],
                          r[3]);
            out += buf;
        }
    }
    out += "EOF\n";
    std::ofstream f(path, std::ios::binary);
    f << out;
    if (!f) {
        why = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace mzp
