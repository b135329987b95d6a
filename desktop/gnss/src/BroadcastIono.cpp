/*
 * Computes the Klobuchar ionospheric delay from broadcast coefficients and moves ionosphere and
 * time-parameter records between memory and the database. The delay functions differ in how they
 * take position and time, and all of them end in one helper that works with geodetic radians and
 * seconds of the day. Row classes read one record per call or append one, while the array class
 * loads a span of ionosphere records and keeps the one nearest to a chosen time as current.
 */
#include "gnss/BroadcastIono.h"

#include "gnss/models/Geodesy.h"
#include "gnss/SatelliteSlots.h"
#include "gnss/models/Klobuchar.h"

#include <cmath>
#include <cstdlib>

namespace qvx {

namespace {

// The one Klobuchar model, at the receiver's geodetic position.
double KlobucharAtTimeOfDay(double lat, double lon, double azimuth, double elevation, const IonoData& iono, int& daytime,
                            double timeOfDay) {
    // The record keeps its coefficients in single precision, and the model is given double arrays.
    const double a[4] = {iono.alpha[0], iono.alpha[1], iono.alpha[2], iono.alpha[3]};
    const double b[4] = {iono.beta[0], iono.beta[1], iono.beta[2], iono.beta[3]};
    bool day = false;
    const double delay = gnss::KlobucharL1Delay(lat, lon, azimuth, elevation, a, b, timeOfDay, day);
    daytime = day ? 1 : 0;
    return delay;
}

// Converts the Cartesian position to latitude and longitude in radians on the WGS84 ellipsoid. The
// height is a by-product that the model does not take.
double KlobucharAtTimeOfDay(const Point3D& receiver, double azimuth, double elevation, const IonoData& iono, int& daytime,
                            double timeOfDay) {
    double lat = 0, lon = 0, h = 0;
    XyzToBlhRad(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, receiver, lat, lon, h);
    return KlobucharAtTimeOfDay(lat, lon, azimuth, elevation, iono, daytime, timeOfDay);
}

}  // namespace

double KlobucharDelay(const Point3D& receiver, double azimuth, double elevation, const IonoData& iono, int& daytime,
                      double secondsOfWeek) {
    // The model works with the time of day, so whole days are removed: 100000 s of the week
    // becomes 13600 s.
    return KlobucharAtTimeOfDay(receiver, azimuth, elevation, iono, daytime, std::fmod(secondsOfWeek, 86400.0));
}

double KlobucharDelayGeodetic(double latitude, double longitude, double azimuth, double elevation, const IonoData& iono,
                              int& daytime, double secondsOfWeek) {
    return KlobucharAtTimeOfDay(latitude, longitude, azimuth, elevation, iono, daytime, std::fmod(secondsOfWeek, 86400.0));
}

double KlobucharDelayAt(const Point3D& receiver, double azimuth, double elevation, int& daytime, gnss::models::GpsTime t,
                        const IonoData& iono) {
    // The cast comes before the division so that fractions of a second are kept.
    const double tod = static_cast<double>(gnss::models::GpsTimeOfDay(t)) / gnss::models::kTicksPerSecond;
    return KlobucharAtTimeOfDay(receiver, azimuth, elevation, iono, daytime, tod);
}

// --- rows -----------------------------------------------------------------

TQVX_Iono::TQVX_Iono() { TQVX_Iono::Init(); }
TQVX_Iono::TQVX_Iono(TXNV_Database* database, TXNV_Database* paramDatabase) : TQVX_Object(database, paramDatabase) {
    TQVX_Iono::Init();
}
// The constructors call this with the class name in front, since virtual dispatch does not reach
// derived classes during construction. The base Init runs first, then the table name and a blank
// record are set.
void TQVX_Iono::Init() {
    TQVX_Object::Init();
    TableName = "Iono";
    Data = IonoData{};
}

namespace {
void ReadIonoRow(TXNV_Recordset& rs, IonoData& d) {
    d.Time = rs.GetInt64("GPSTime");
    // Goes through double, which holds each unsigned 32-bit value exactly, including those too
    // large for a signed integer.
    d.tot = static_cast<uint32_t>(rs.GetDouble("tot"));
    d.week = static_cast<uint16_t>(rs.GetInteger("wn"));
    for (int i = 0; i < 4; ++i) {
        d.alpha[i] = static_cast<float>(rs.GetDouble("alpha" + std::to_string(i)));
        d.beta[i] = static_cast<float>(rs.GetDouble("beta" + std::to_string(i)));
    }
}
}  // namespace

// Returns true when there is no row left and false when one was read, so a loop runs while the
// result is false. Data is untouched at the end, and the recordset moves on after each row.
bool TQVX_Iono::Read() {
    TXNV_Recordset* rs = ReadRecordset();
    if (!rs || rs->Eof()) return true;
    ReadIonoRow(*rs, Data);
    rs->MoveNext();
    return false;
}

void TQVX_Iono::Write() {
    const IonoData& d = Data;
    Database->ExecuteBound(
        "INSERT INTO Iono (GPSTime, tot, wn, alpha0, alpha1, alpha2, alpha3, beta0, beta1, beta2, beta3) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?)",
        {dao::Currency{d.Time}, static_cast<long long>(d.tot), int{d.week}, double{d.alpha[0]}, double{d.alpha[1]},
         double{d.alpha[2]}, double{d.alpha[3]}, double{d.beta[0]}, double{d.beta[1]}, double{d.beta[2]}, double{d.beta[3]}});
}

TQVX_TimeParams::TQVX_TimeParams() { TQVX_TimeParams::Init(); }
TQVX_TimeParams::TQVX_TimeParams(TXNV_Database* database, TXNV_Database* paramDatabase) : TQVX_Object(database, paramDatabase) {
    TQVX_TimeParams::Init();
}
void TQVX_TimeParams::Init() {
    TQVX_Object::Init();
    TableName = "TimeParams";
    Data = TimeParamsData{};
}

// Lies outside the unnamed namespace, so code in other source files can link to it too.
void ReadTimeParamsRow(TXNV_Recordset& rs, TimeParamsData& d) {
    d.Time = rs.GetInt64("GPSTime");
    d.Sys1 = static_cast<uint8_t>(rs.GetInteger("Sys1"));
    d.Sys2 = static_cast<uint8_t>(rs.GetInteger("Sys2"));
    d.A0 = rs.GetDouble("a0");
    d.A1 = static_cast<float>(rs.GetDouble("a1"));
    // The column holds the unsigned value and the field the same 32 bits as signed. A stored
    // 4294967295 becomes -1 here, and Write casts it back to 4294967295.
    d.tot = static_cast<int32_t>(static_cast<uint32_t>(rs.GetDouble("tot")));
    d.WNt = static_cast<uint16_t>(rs.GetInteger("wnt"));
    d.dtLS = static_cast<int8_t>(rs.GetInteger("dtls"));
    d.DN = static_cast<uint8_t>(rs.GetInteger("dn"));
    d.WNLSF = static_cast<uint16_t>(rs.GetInteger("wnlsf"));
    d.dtLSF = static_cast<int8_t>(rs.GetInteger("dtlsf"));
}

// Same contract as TQVX_Iono::Read: true means the rows are used up.
bool TQVX_TimeParams::Read() {
    TXNV_Recordset* rs = ReadRecordset();
    if (!rs || rs->Eof()) return true;
    ReadTimeParamsRow(*rs, Data);
    rs->MoveNext();
    return false;
}

void TQVX_TimeParams::Write() {
    const TimeParamsData& d = Data;
    Database->ExecuteBound(
        "INSERT INTO TimeParams (GPSTime, Sys1, Sys2, a0, a1, tot, wnt, dtls, dn, wnlsf, dtlsf) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?)",
        {dao::Currency{d.Time}, int{d.Sys1}, int{d.Sys2}, d.A0, double{d.A1},
         static_cast<long long>(static_cast<uint32_t>(d.tot)), int{d.WNt}, int{d.dtLS}, int{d.DN}, int{d.WNLSF}, int{d.dtLSF}});
}

// --- the loaded records -----------------------------------------------------

bool TQVX_IonoArray::LoadAround(gnss::models::GpsTime start, gnss::models::GpsTime end) {
    // An end of zero stands for a single moment, so the window is built around start alone.
    if (end == 0) end = start;
    const gnss::models::GpsTime day = 86400 * gnss::models::kTicksPerSecond;
    // The window reaches 11 days beyond both ends, so a span without records of its own can still
    // find one nearby.
    auto rs = Database->OpenRecordsetBound(
        "SELECT Iono.* FROM Iono WHERE Iono.GPSTime >= ? And Iono.GPSTime <= ? ORDER BY Iono.GPSTime",
        {dao::Currency{start - 11 * day}, dao::Currency{end + 11 * day}});
    // With no rows the earlier records and the current one stay as they were. They are cleared
    // only once there is something to replace them.
    if (rs->Eof()) return false;
    records_.clear();
    for (; !rs->Eof(); rs->MoveNext()) {
        IonoData d;
        ReadIonoRow(*rs, d);
        records_.push_back(d);
    }
    // SelectNearest compares against the current record, so one left from an earlier load must not
    // compete with the new ones.
    current_ = IonoData{};
    SelectNearest(start);
    return true;
}

// Returns 0 and keeps the current record if nothing is loaded, otherwise 1. Only a strictly nearer
// record replaces the current one, so a tie keeps it: for records at 10 and 20 and t = 15,
// whichever of the two is already current remains.
int TQVX_IonoArray::SelectNearest(gnss::models::GpsTime t) {
    if (records_.empty()) return 0;
    for (const auto& r : records_)
        if (std::llabs(t - r.Time) < std::llabs(t - current_.Time)) current_ = r;
    return 1;
}

// Copies the records and the selection, leaving the database connection of this object alone.
void TQVX_IonoArray::Assign(const TQVX_IonoArray& other) {
    records_ = other.records_;
    current_ = other.current_;
}

}  // namespace qvx
