#include "EngineModel.h"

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
