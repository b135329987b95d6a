#include "EngineModel.h"
#include "gnss/files/NgsAntinfo.h"

#include <cstdio>

namespace mzb {

using namespace detail;

std::string PosHeader(bool kinematic, const std::string& program, const std::vector<std::string>& inputs, double baseX,
                      double baseY, double baseZ) {
    std::string out;
    char buf[512];
    out += "% program   : " + program + "\n";
    for (const auto& i : inputs) out += "% inp file  : " + i + "\n";
    out += kinematic ? "% pos mode  : kinematic\n" : "% pos mode  : static\n";
    std::snprintf(buf, sizeof buf, "%% ref pos   :%14.4f%15.4f%15.4f\n", baseX, baseY, baseZ);
    out += buf;
    out += "%\n% (x/y/z-ecef=WGS84,Q=1:fix,2:float,3:sbas,4:dgps,5:single,6:ppp,ns=# of satellites)\n";
    out += "%  GPST              x-ecef(m)      y-ecef(m)      z-ecef(m)   Q  ns   sdx(m)   sdy(m)   sdz(m)  "
           "sdxy(m)  sdyz(m)  sdzx(m) age(s)  ratio\n";
    return out;
}

std::string PosLine(const Solution& s, double age) {
    // Covariances as sign(c) sqrt(|c|), as RTKLIB writes them, but to the
    // nanometre: at sub-millimetre sigmas four decimals leave correlations
    // in steps of 0.2.
    auto sq = [](double c) { return c < 0 ? -std::sqrt(-c) : std::sqrt(c); };
    char buf[512];
    const int week = static_cast<int>(std::floor(s.Time / 604800.0));
    const double tow = s.Time - week * 604800.0;
    std::snprintf(buf, sizeof buf,
                  "%4d %10.3f %14.4f %14.4f %14.4f %3d %3d %12.9f %12.9f %12.9f %12.9f %12.9f %12.9f %6.2f %6.1f\n", week,
                  tow, s.X, s.Y, s.Z, s.Quality, s.Satellites, std::sqrt(std::max(0.0, s.Qxx)),
                  std::sqrt(std::max(0.0, s.Qyy)), std::sqrt(std::max(0.0, s.Qzz)), sq(s.Qxy), sq(s.Qyz), sq(s.Qzx),
                  std::min(age, 9999.99), std::min(s.Ratio, 999.9));
    return buf;
}

std::string PosText(const BaselineResult& r, const std::string& roverName, const std::string& baseName) {
    std::string out = PosHeader(r.Kinematic, "mzbaseline", {roverName, baseName}, r.BaseX, r.BaseY, r.BaseZ);
    for (const auto& s : r.Epochs) out += PosLine(s, 0.0);
    return out;
}

}  // namespace mzb

namespace mzb {

std::string StatText(const BaselineResult& r) {
    std::string out;
    char buf[256];
    for (const SatelliteResidual& s : r.Residuals) {
        const int week = static_cast<int>(std::floor(s.Time / 604800.0));
        std::snprintf(buf, sizeof buf, "$SAT,%d,%.3f,%s,%d,%.1f,%.1f,%.4f,%.4f,1,0.0,%d,0,1,0,0,0\n", week,
                      s.Time - week * 604800.0, gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(s.Prn)).c_str(),
                      s.Band, s.Azimuth, s.Elevation, s.Code, s.Phase, s.Fixed ? 2 : 1);
        out += buf;
    }
    return out;
}

}  // namespace mzb

namespace mzb {

double AntennaModel::Range(int band, double azimuth, double elevation) const {
    if (!Known) return 0;
    const double* off = Offset[band % 2];
    const double ce = std::cos(elevation);
    const double los = off[0] * std::cos(azimuth) * ce + off[1] * std::sin(azimuth) * ce + off[2] * std::sin(elevation);
    // Linear between the 5° zenith-angle nodes.
    const double z = std::clamp(90.0 - elevation / kDeg, 0.0, 90.0) / 5.0;
    const int i = std::min(17, static_cast<int>(z));
    const double* v = Variation[band % 2];
    return -los + v[i] + (v[i + 1] - v[i]) * (z - i);
}

bool ParseNgsAntenna(std::string_view text, const std::string& type, AntennaModel& out, std::string& error) {
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.remove_suffix(1);
        return s;
    };
    std::vector<std::string_view> lines;
    for (size_t p = 0; p < text.size();) {
        size_t e = text.find('\n', p);
        if (e == std::string_view::npos) e = text.size();
        lines.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    const std::string_view want = trim(type);
    // Entries of seven lines: the type, then per band the offsets and the 19 variations.
    for (size_t i = 0; i < lines.size(); ++i) {
        // The type is columns 1-20 (antenna and radome); a description may follow.
        if (trim(lines[i]).empty() || trim(lines[i].substr(0, 20)) != want) continue;
        if (i + 6 >= lines.size()) break;
        for (int b = 0; b < 2; ++b) {
            gnss::files::NgsBand band;
            std::string why;
            const size_t at = i + 1 + 3 * b;
            if (!gnss::files::ParseNgsBand(lines[at], lines[at + 1], lines[at + 2], band, why)) {
                error = "the calibration of " + type + " is malformed: " + why;
                return false;
            }
            out.Offset[b][0] = band.North, out.Offset[b][1] = band.East, out.Offset[b][2] = band.Up;
            for (int k = 0; k < 19; ++k) out.Variation[b][k] = band.Zenith[k];
        }
        out.Known = true;
        return true;
    }
    error = "no calibration of " + type;
    return false;
}

}  // namespace mzb
