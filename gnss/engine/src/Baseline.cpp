#include "EngineModel.h"

#include <charconv>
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
    out +=
        "%  GPST              x-ecef(m)      y-ecef(m)      z-ecef(m)   Q  ns   sdx(m)   sdy(m)   sdz(m)  "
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
    std::snprintf(
        buf, sizeof buf, "%4d %10.3f %14.4f %14.4f %14.4f %3d %3d %12.9f %12.9f %12.9f %12.9f %12.9f %12.9f %6.2f %6.1f\n", week,
        tow, s.X, s.Y, s.Z, s.Quality, s.Satellites, std::sqrt(std::max(0.0, s.Qxx)), std::sqrt(std::max(0.0, s.Qyy)),
        std::sqrt(std::max(0.0, s.Qzz)), sq(s.Qxy), sq(s.Qyz), sq(s.Qzx), std::min(age, 9999.99), std::min(s.Ratio, 999.9));
    return buf;
}

std::string PosText(const BaselineResult& r, const std::string& roverName, const std::string& baseName) {
    std::string out = PosHeader(r.Kinematic, "mzbaseline", {roverName, baseName}, r.BaseX, r.BaseY, r.BaseZ);
    for (const auto& s : r.Epochs) out += PosLine(s, s.Age);
    return out;
}

}  // namespace mzb

namespace mzb {

namespace {

// v with `decimals` digits, as printf's %.Nf writes it (std::to_chars gives
// the same digits at a fraction of the cost; a day's residual lines are most
// of the engine's output).
void AppendFixed(std::string& out, double v, int decimals) {
    char buf[400];  // the longest double in fixed notation, 309 digits, and its decimals
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    out.append(buf, r.ptr);
}

void AppendInt(std::string& out, int v) {
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

// Lines as RTKLIB's solution status writes them:
// $SAT,week,tow,sat,band,az,el,code,phase,1,0.0,fix,0,1,0,0,0.
std::string StatText(const BaselineResult& r) {
    std::string out;
    out.reserve(r.Residuals.size() * 72);
    for (const SatelliteResidual& s : r.Residuals) {
        const int week = static_cast<int>(std::floor(s.Time / 604800.0));
        out += "$SAT,";
        AppendInt(out, week);
        out += ',';
        AppendFixed(out, s.Time - week * 604800.0, 3);
        out += ',';
        out += gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(s.Prn));
        out += ',';
        AppendInt(out, s.Band);
        out += ',';
        AppendFixed(out, s.Azimuth, 1);
        out += ',';
        AppendFixed(out, s.Elevation, 1);
        out += ',';
        AppendFixed(out, s.Code, 4);
        out += ',';
        AppendFixed(out, s.Phase, 4);
        out += s.Fixed ? ",1,0.0,2,0,1,0,0,0\n" : ",1,0.0,1,0,1,0,0,0\n";
    }
    return out;
}

}  // namespace mzb
