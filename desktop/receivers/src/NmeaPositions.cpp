#include "receivers/NmeaPositions.h"

#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/LeapSecondsDatabase.h"
#include "core/TextRoutines.h"
#include "receivers/QuarnCommands.h"

#include <charconv>
#include <cmath>

namespace qvx {

bool IsCompleteGGA(std::string_view line) {
    return line.size() >= 9 && line.substr(0, 6) == "$GPGGA" && line[line.size() - 3] == '*';
}

namespace {

bool Number(std::string_view s, double& v) { return !s.empty() && TextToFloat(s, '.', v); }

bool Integer(std::string_view s, int& v) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

bool Angle(std::string_view s, size_t degreeDigits, double& v) {
    double d = 0, m = 0;
    if (s.size() <= degreeDigits || !Number(s.substr(0, degreeDigits), d) || !Number(s.substr(degreeDigits, 12), m)) return false;
    v = d + m / 60.0;
    return true;
}

}  // namespace

bool ParseGGA(std::string_view line, GgaPosition& out) {
    if (!IsCompleteGGA(line)) return false;
    const size_t star = line.rfind('*');
    if (NmeaChecksum(line.substr(1, star - 1)) != line.substr(star + 1, 2)) return false;
    const std::vector<std::string> f = SplitString(line, ",");
    if (f.size() < 15 || f.size() > 17) return false;
    GgaPosition p;
    const std::string& t = f[1];
    int h = 0, m = 0;
    if (t.size() < 6 || !Integer(std::string_view(t).substr(0, 2), h) || !Integer(std::string_view(t).substr(2, 2), m) ||
        !Number(std::string_view(t).substr(4, 5), p.Second))
        return false;
    p.Hour = h;
    p.Minute = m;
    if (!Angle(f[2], 2, p.Lat) || !Angle(f[4], 3, p.Lon)) return false;
    if (f[3] != "N") p.Lat = -p.Lat;
    if (f[5] != "E") p.Lon = -p.Lon;
    if (!Integer(f[6], p.Quality) || !Integer(f[7], p.Satellites) || !Number(f[8], p.Hdop) || !Number(f[9], p.AltAboveGeoid) ||
        !Number(f[11], p.GeoidHeight))
        return false;
    out = p;
    return true;
}

TQVX_NmeaPositionStore::TQVX_NmeaPositionStore(TXNV_Database* project, gnss::models::GpsTime now)
    : project_(project),
      dayStart_(gnss::models::GpsTimeDayStart(now)),
      lastEpoch_(dayStart_),
      leapSeconds_(gnss::models::LeapSecondsAt(dayStart_)) {}

void TQVX_NmeaPositionStore::AddReceiver(int mountIndex, int32_t nmeaId) { receivers_[mountIndex] = {nmeaId, {}}; }

void TQVX_NmeaPositionStore::RemoveReceiver(int mountIndex) { receivers_.erase(mountIndex); }

int32_t TQVX_NmeaPositionStore::NmeaIdOf(int mountIndex) const {
    auto it = receivers_.find(mountIndex);
    return it == receivers_.end() ? -1 : it->second.first;
}

void TQVX_NmeaPositionStore::DataReceived(int mountIndex, std::string_view data) {
    auto it = receivers_.find(mountIndex);
    if (it == receivers_.end()) return;
    std::string& pending = it->second.second;
    pending.append(data);
    size_t start = 0;
    for (;;) {
        const size_t end = pending.find_first_of("\r\n", start);
        if (end == std::string::npos) break;
        HandleLine(it->second.first, std::string_view(pending).substr(start, end - start));
        start = end + 1;
    }
    pending.erase(0, start);
    // A last line that is a whole sentence needs no line end.
    if (IsCompleteGGA(pending)) {
        HandleLine(it->second.first, pending);
        pending.clear();
    }
    // A receiver that never ends a line cannot grow the text without bound.
    if (pending.size() > 4096) pending.clear();
}

void TQVX_NmeaPositionStore::HandleLine(int32_t nmeaId, std::string_view line) {
    GgaPosition p;
    if (!ParseGGA(line, p)) return;
    gnss::models::GpsTime epoch =
        dayStart_ + (int64_t{p.Hour} * 3600 + int64_t{p.Minute} * 60 + leapSeconds_) * gnss::models::kTicksPerSecond +
        std::llround(p.Second * gnss::models::kTicksPerSecond);
    if (lastEpoch_ - epoch > 86000 * gnss::models::kTicksPerSecond) {
        dayStart_ += gnss::models::kTicksPerDay;
        epoch += gnss::models::kTicksPerDay;
    }
    lastEpoch_ = epoch;
    double x = 0, y = 0, z = 0;
    BLHToXYZ(p.Lat, p.Lon, p.AltAboveGeoid + p.GeoidHeight, &kWGS84, x, y, z);
    if (!project_) return;
    project_->ExecuteFmt(
        "INSERT INTO %s  ( ID, GPSTime, Lat, Lon, AltAboveGeoid, GeoidHeight, X, Y, Z, SolutionType, NumSat, HDOP, "
        "Age )  VALUES (%d, %19.4f, %20.9f, %20.9f, %10.4f, %10.4f, %20.4f, %20.4f, %20.4f, %d, %d, %f, %f);",
        "NmeaData", nmeaId, static_cast<double>(epoch) / gnss::models::kTicksPerSecond, p.Lat, p.Lon, p.AltAboveGeoid,
        p.GeoidHeight, x, y, z, p.Quality, p.Satellites, p.Hdop, 0.0);
    ++stored_;
    if (OnStored) OnStored(nmeaId);
}

}  // namespace qvx
