/*
 * Loads and stores almanac rows and turns them into Earth-fixed satellite positions in metres. A
 * row is Keplerian, GLONASS or neither, and that picks the columns, the health rule and the orbit
 * model. Read fills the fields, steps to the next row and, for GLONASS, has PrepareGlonass put the
 * constants that do not depend on time into g_. SatPosition then hands an epoch to KeplerPosition,
 * which works from the row's fields alone, or to GlonassPosition, which relies on g_ and on the
 * four-year cycle start that its first call stores.
 */
#include "gnss/Almanac.h"

#include "gnss/models/Geodesy.h"
#include "core/LeapSecondsDatabase.h"
#include "gnss/models/Constants.h"

#include <cmath>
#include <limits>

namespace qvx {

namespace {

constexpr double kAlmanacGM = gnss::kGpsGM;
constexpr double kGlonassGMkm = gnss::kGlonassGM / 1e9;  // km^3/s^2, the almanac's units
constexpr double kGlonassAe = 6378.136;
constexpr double kGlonassJ2Term = 0.001623938625;  // 3/2 J2
// 1356 weeks of 604800 s plus 14 s: the start of BeiDou time on the GPS scale. KeplerPosition
// subtracts it to find the BeiDou week and adds it back to the reference time.
constexpr int64_t kBeidouOffsetSeconds = 820108814;

double Wrap2Pi(double x) {
    x = std::fmod(x, 2 * M_PI);
    return x < 0 ? x + 2 * M_PI : x;
}

// C01 to C05 and C59 to C63 (numbers 211 to 215 and 187 to 191)
bool IsBeidouGeo(gnss::models::SatNumber s) { return (s >= 211 && s <= 215) || (s >= 187 && s <= 191); }

// The J2 short-periodic terms of the GLONASS interface document at argument L.
struct Periodic {
    double a, h, l, lambda, i, L;
};

Periodic PeriodicTerms(double a, double h, double l, double sini, double cosi, double aeA2, double L) {
    const double B = kGlonassJ2Term * aeA2;
    const double s2 = sini * sini, c2 = cosi * cosi;
    const double sL = std::sin(L), cL = std::cos(L), s2L = std::sin(2 * L), c2L = std::cos(2 * L);
    const double s3L = std::sin(3 * L), c3L = std::cos(3 * L), s4L = std::sin(4 * L), c4L = std::cos(4 * L);
    Periodic p;
    p.a = a * (2 * B * (1 - 1.5 * s2) * (l * cL + h * sL) +
               B * s2 * (0.5 * h * sL - 0.5 * l * cL + c2L + 3.5 * l * c3L + 3.5 * h * s3L));
    p.h = B * (1 - 1.5 * s2) * (sL + 1.5 * l * s2L - 1.5 * h * c2L) -
          0.25 * B * s2 * (sL - 7.0 / 3 * s3L + 5 * l * s2L - 8.5 * l * s4L + 8.5 * h * c4L + h * c2L) - 0.5 * B * c2 * l * s2L;
    p.l = B * (1 - 1.5 * s2) * (cL + 1.5 * l * c2L + 1.5 * h * s2L) -
          0.25 * B * s2 * (-cL - 7.0 / 3 * c3L - 5 * h * s2L - 8.5 * l * c4L - 8.5 * h * s4L + l * c2L) + 0.5 * B * c2 * h * s2L;
    p.lambda = -B * cosi * (3.5 * l * sL - 2.5 * h * cL - 0.5 * s2L - 7.0 / 6 * l * s3L + 7.0 / 6 * h * c3L);
    p.i = 0.5 * B * sini * cosi * (-l * cL + h * sL + c2L + 7.0 / 3 * l * c3L + 7.0 / 3 * h * s3L);
    p.L = 2 * B * (1 - 1.5 * s2) * (1.75 * l * sL - 1.75 * h * cL) +
          3 * B * s2 * (-7.0 / 24 * h * cL - 7.0 / 24 * l * sL - 49.0 / 72 * h * c3L + 49.0 / 72 * l * s3L + 0.25 * s2L) +
          B * c2 * (3.5 * l * sL - 2.5 * h * cL - 0.5 * s2L - 7.0 / 6 * l * s3L + 7.0 / 6 * h * c3L);
    return p;
}

}  // namespace

TQVX_Almanac::TQVX_Almanac() { Init(); }

TQVX_Almanac::TQVX_Almanac(TXNV_Database* database, TXNV_Database* paramDatabase) : TQVX_Object(database, paramDatabase) {
    Init();
}

void TQVX_Almanac::Init() {
    TQVX_Object::Init();
    TableName = "Almanach";
}

bool TQVX_Almanac::Read() {
    TXNV_Recordset* rs = ReadRecordset();
    // True means that no row was loaded, at the end of the table or without a recordset; false
    // means one was. A reading loop therefore runs while Read gives false.
    if (!rs || rs->Eof()) return true;
    GPSTime = rs->GetInt64("GPSTime");
    SatNum = static_cast<gnss::models::SatNumber>(rs->GetInteger("SatNum"));
    SatCode = static_cast<uint8_t>(rs->GetInteger("SatCode"));
    if (IsGlonass()) {
        Glonass.sv = static_cast<uint8_t>(rs->GetInteger("sv"));
        Glonass.frqNum = static_cast<int8_t>(rs->GetInteger("frqNum"));
        Glonass.dna = static_cast<int16_t>(rs->GetInteger("dna"));
        Glonass.tlam = static_cast<float>(rs->GetDouble("tlam"));
        Glonass.health = static_cast<uint8_t>(rs->GetInteger("health"));
        Glonass.tauN = static_cast<float>(rs->GetDouble("tauN"));
        Glonass.tauSys = rs->GetDouble("tauSys");
        Glonass.ecc = static_cast<float>(rs->GetDouble("ecc"));
        Glonass.lambda = static_cast<float>(rs->GetDouble("lambda"));
        Glonass.argPer = static_cast<float>(rs->GetDouble("argPer"));
        Glonass.delT = static_cast<float>(rs->GetDouble("delT"));
        Glonass.delTdt = static_cast<float>(rs->GetDouble("delTdt"));
        Glonass.deli = static_cast<float>(rs->GetDouble("deli"));
    } else if (IsKepler()) {
        Kepler.sv = static_cast<uint8_t>(rs->GetInteger("sv"));
        Kepler.wna = static_cast<int16_t>(rs->GetInteger("wna"));
        Kepler.toa = rs->GetInteger("toa");
        Kepler.health = static_cast<uint8_t>(rs->GetInteger("health"));
        Kepler.healthS = static_cast<uint8_t>(rs->GetInteger("healthS"));
        Kepler.config = static_cast<uint8_t>(rs->GetInteger("config"));
        Kepler.af1 = static_cast<float>(rs->GetDouble("af1"));
        Kepler.af0 = static_cast<float>(rs->GetDouble("af0"));
        Kepler.rootA = static_cast<float>(rs->GetDouble("rootA"));
        Kepler.ecc = static_cast<float>(rs->GetDouble("ecc"));
        Kepler.m0 = static_cast<float>(rs->GetDouble("m0"));
        Kepler.omega0 = static_cast<float>(rs->GetDouble("omega0"));
        Kepler.argPer = static_cast<float>(rs->GetDouble("argPer"));
        Kepler.deli = static_cast<float>(rs->GetDouble("deli"));
        Kepler.omegaDot = static_cast<float>(rs->GetDouble("omegaDot"));
    }
    rs->MoveNext();
    // g_ belongs to the row just read: without this call GlonassPosition would mix the new
    // elements with constants of an earlier satellite.
    if (IsGlonass()) PrepareGlonass();
    return false;
}

void TQVX_Almanac::Write() {
    TXNV_Recordset* rs = WriteRecordset();
    if (!rs) throw ExceptionQVX("TQVX_Almanac: PrepareForWrite was not called");
    rs->AddNew();
    rs->SetValue("SatNum", int{SatNum});
    rs->SetValue("GPSTime", dao::Currency{GPSTime});
    rs->SetValue("SatCode", int{SatCode});
    if (IsGlonass()) {
        rs->SetValue("sv", int{Glonass.sv});
        rs->SetValue("frqNum", int{Glonass.frqNum});
        rs->SetValue("dna", int{Glonass.dna});
        rs->SetValue("tlam", double{Glonass.tlam});
        rs->SetValue("health", int{Glonass.health});
        rs->SetValue("tauN", double{Glonass.tauN});
        rs->SetValue("tauSys", Glonass.tauSys);
        rs->SetValue("ecc", double{Glonass.ecc});
        rs->SetValue("lambda", double{Glonass.lambda});
        rs->SetValue("argPer", double{Glonass.argPer});
        rs->SetValue("delT", double{Glonass.delT});
        rs->SetValue("delTdt", double{Glonass.delTdt});
        rs->SetValue("deli", double{Glonass.deli});
    } else if (IsKepler()) {
        rs->SetValue("sv", int{Kepler.sv});
        rs->SetValue("wna", int{Kepler.wna});
        rs->SetValue("toa", int{Kepler.toa});
        rs->SetValue("health", int{Kepler.health});
        rs->SetValue("healthS", int{Kepler.healthS});
        rs->SetValue("config", int{Kepler.config});
        rs->SetValue("af1", double{Kepler.af1});
        rs->SetValue("af0", double{Kepler.af0});
        rs->SetValue("rootA", double{Kepler.rootA});
        rs->SetValue("ecc", double{Kepler.ecc});
        rs->SetValue("m0", double{Kepler.m0});
        rs->SetValue("omega0", double{Kepler.omega0});
        rs->SetValue("argPer", double{Kepler.argPer});
        rs->SetValue("deli", double{Kepler.deli});
        rs->SetValue("omegaDot", double{Kepler.omegaDot});
    }
    rs->Update();
}

bool TQVX_Almanac::IsHealthy() const {
    // The two families count in opposite senses: GLONASS is healthy at 1 or 3, a Keplerian
    // satellite only at 0.
    if (IsGlonass()) return Glonass.health == 1 || Glonass.health == 3;
    // Codes without fields carry no health: their rows are taken as healthy.
    return !IsKepler() || Kepler.health == 0;
}

// False means the row has no orbit model, and result is left untouched. True does not promise a
// usable position, as KeplerPosition can answer with NaN.
bool TQVX_Almanac::SatPosition(gnss::models::GpsTime t, Xyz& result) {
    if (IsKepler()) {
        KeplerPosition(t, result);
        return true;
    }
    if (IsGlonass()) {
        GlonassPosition(t, result);
        return true;
    }
    return false;
}

void TQVX_Almanac::KeplerPosition(gnss::models::GpsTime t, Xyz& r) const {
    const bool beidou = SatCode == 8;
    const gnss::models::GpsTime base = beidou ? t - kBeidouOffsetSeconds * gnss::models::kTicksPerSecond : t;
    const int64_t W = gnss::models::GpsTimeToWeek(base);
    // wna is the week modulo 1024, from which the full week nearest the epoch is rebuilt. With W =
    // 2050 and wna = 1020, D is 2 - 1020 = -1018, week starts as 3068 and the last test brings it
    // to 2044, six weeks before the epoch.
    const int64_t D = (W % 1024) - Kepler.wna;
    int64_t week = W - D;
    if (D > 512) week += 1024;
    if (D < -512) week -= 1024;
    double toaAbs = static_cast<double>(week) * 604800.0 + Kepler.toa + (beidou ? kBeidouOffsetSeconds : 0);
    double tk = static_cast<double>(t) / gnss::models::kTicksPerSecond - toaAbs;

    const double A = double{Kepler.rootA} * Kepler.rootA;
    const double e = Kepler.ecc;
    const double n = std::sqrt(kAlmanacGM / (A * A * A));
    const double M = n * tk + Kepler.m0 * M_PI;
    double E = M;
    for (int k = 0; k < 50; ++k) {
        const double step = (M - (E - e * std::sin(E))) / (e * std::cos(E) - 1);
        E -= step;
        // A rootA of 0 makes n and M infinite and the sine NaN. No later step could recover from
        // that, so all three coordinates become NaN at once.
        if (std::isnan(step)) {
            r.X = r.Y = r.Z = std::numeric_limits<double>::quiet_NaN();
            return;
        }
        if (std::fabs(step) < 1e-10) break;
    }
    const double nu = Wrap2Pi(std::atan2(std::sqrt(1 - e * e) * std::sin(E), std::cos(E) - e));
    const double u = nu + Kepler.argPer * M_PI;
    const double rad = A * (1 - e * std::cos(E));
    const double inc = (0.30 + Kepler.deli) * M_PI;
    // The satellite clock correction reaches only the node and the turn about Z below, because M
    // is already fixed. Applied before M, it would also move the satellite along its orbit, about
    // 4 m for 1 ms at 3.9 km/s.
    tk -= Kepler.af0 + Kepler.af1 * tk;
    const bool geo = beidou && IsBeidouGeo(SatNum);
    // For a geostationary BeiDou satellite the Earth's turn since the reference time is left out
    // of the node, because the rotation by ang below applies it after the tilt. Counted in both
    // places, it would turn the satellite twice.
    const double Omega = geo ? Kepler.omega0 * M_PI + Kepler.omegaDot * M_PI * tk - gnss::models::kEarthRotationRate * Kepler.toa
                             : Kepler.omega0 * M_PI + (Kepler.omegaDot * M_PI - gnss::models::kEarthRotationRate) * tk -
                                   gnss::models::kEarthRotationRate * Kepler.toa;
    const double cu = std::cos(u), su = std::sin(u), cO = std::cos(Omega), sO = std::sin(Omega);
    const double ci = std::cos(inc), si = std::sin(inc);
    double X = rad * (cu * cO - su * ci * sO);
    double Y = rad * (cu * sO + su * ci * cO);
    double Z = rad * su * si;
    if (geo) {
        // Inclined by -5 degrees about X, then turned with the Earth about Z.
        const double c5 = std::cos(-5 * M_PI / 180), s5 = std::sin(-5 * M_PI / 180);
        const double y1 = Y * c5 + Z * s5, z1 = -Y * s5 + Z * c5;
        const double ang = gnss::models::kEarthRotationRate * tk, ca = std::cos(ang), sa = std::sin(ang);
        const double x1 = X;
        X = ca * x1 + sa * y1;
        Y = -sa * x1 + ca * y1;
        Z = z1;
    }
    r.X = X;
    r.Y = Y;
    r.Z = Z;
}

// Has to run again whenever the Glonass fields change, since GlonassPosition takes g_ as it finds
// it. Lengths are in kilometres, angles in radians; a delT of -2656 s means a revolution of 40544
// s.
void TQVX_Almanac::PrepareGlonass() {
    Derived& d = g_;
    d.lambda = Glonass.lambda * M_PI;
    d.Tdr = 43200.0 + Glonass.delT;
    d.i = (0.35 + Glonass.deli) * M_PI;
    d.omega = Glonass.argPer * M_PI;
    d.e = Glonass.ecc;
    const double e2 = d.e * d.e, oneMinusE2 = 1 - e2;
    d.sini = std::sin(d.i);
    d.cosi = std::cos(d.i);
    d.sin2i = d.sini * d.sini;
    d.cos2i = d.cosi * d.cosi;
    // Semi-major axis from the draconic period, with the J2 correction.
    double a = std::cbrt(kGlonassGMkm * std::pow(d.Tdr / (2 * M_PI), 2));
    // Kepler's third law needs the osculating period, but the almanac gives the one from node to
    // node, and the difference depends on a itself, hence the loop. It starts from Tdr taken as it
    // is, about 25508 km for 40544 s, and ends once a moves by less than 0.001 km.
    for (int k = 0; k < 100; ++k) {
        const double p = a * oneMinusE2;
        const double q = 1 + d.e * std::cos(d.omega);
        const double Tosc =
            d.Tdr / (1 - kGlonassJ2Term * std::pow(kGlonassAe / p, 2) *
                             ((2 - 2.5 * d.sin2i) * std::pow(oneMinusE2, 1.5) / (q * q) + q * q * q / oneMinusE2));
        const double next = std::cbrt(kGlonassGMkm * std::pow(Tosc / (2 * M_PI), 2));
        const bool done = std::fabs(next - a) < 0.001;
        a = next;
        if (done) break;
    }
    d.a = a;
    d.n = 2 * M_PI / d.Tdr;
    d.aeA = kGlonassAe / a;
    d.aeA2 = d.aeA * d.aeA;
    d.nodeRate = -kGlonassJ2Term * d.n * d.aeA2 * d.cosi / (oneMinusE2 * oneMinusE2);
    d.h = d.e * std::sin(d.omega);
    d.l = d.e * std::cos(d.omega);
    // At the ascending node the true anomaly is -omega. The eccentric and mean anomalies there
    // follow from it and start the count of motion since the node.
    d.E0 = 2 * std::atan(std::tan(-d.omega / 2) * std::sqrt((1 - d.e) / (1 + d.e)));
    d.M0 = d.E0 - d.e * std::sin(d.E0);
}

void TQVX_Almanac::GlonassPosition(gnss::models::GpsTime t, Xyz& r) {
    const Derived& d = g_;
    // Moscow time of the leap-second table in force, not a fixed offset.
    const gnss::models::GpsTime Tg =
        t + 10800 * gnss::models::kTicksPerSecond - int64_t{gnss::models::LeapSecondsAt(t)} * gnss::models::kTicksPerSecond;
    // The first epoch asked fixes the four-year cycle in which days are counted. Later calls keep
    // it, so NT runs on past the cycle's end instead of falling back to 1 while dna still refers
    // to the old cycle.
    if (!cycleKnown_) {
        cycleStart_ = FourYearCycleStart(Tg);
        cycleKnown_ = true;
    }
    const double td = static_cast<double>(((Tg % gnss::models::kTicksPerDay) + gnss::models::kTicksPerDay) %
                                          gnss::models::kTicksPerDay / gnss::models::kTicksPerSecond);
    const int64_t NT = (Tg - cycleStart_) / gnss::models::kTicksPerDay + 1;
    // Seconds since the almanac's node passage, at tlam on day dna. With td = 7200, tlam = 3600
    // and NT one day past dna, dt is 90000; for Tdr = 40544 and no delTdt, k is 2 and the last
    // node came 81088 s later, so tk = 84688.
    const double dt = td - Glonass.tlam + static_cast<double>(NT - Glonass.dna) * 86400.0;
    const double k = std::floor(dt / d.Tdr);
    const double sinceNode0 = d.Tdr * k + Glonass.delTdt * k * k;
    const double tk = Glonass.tlam + sinceNode0;
    // In the same example 7200 - 84688 is negative, because that node fell on the previous day;
    // adding a day gives 8912 s, the same as 90000 - 81088.
    double tau = td - std::fmod(tk, 86400.0);
    if (tau < 0) tau += 86400.0;
    const double lambdaK = Wrap2Pi(d.lambda + d.nodeRate * sinceNode0);

    const double L0 = d.M0 + d.omega;
    const double L1 = L0 + d.n * tau;
    // The almanac's elements hold at the node, so only the change of the periodic terms since then
    // is added; at tau = 0 the differences vanish.
    const Periodic p0 = PeriodicTerms(d.a, d.h, d.l, d.sini, d.cosi, d.aeA2, L0);
    const Periodic p1 = PeriodicTerms(d.a, d.h, d.l, d.sini, d.cosi, d.aeA2, L1);
    const double a = d.a + (p1.a - p0.a);
    const double h = d.h + (p1.h - p0.h);
    const double l = d.l + (p1.l - p0.l);
    const double inc = d.i + (p1.i - p0.i);
    const double lam = lambdaK + (p1.lambda - p0.lambda);
    const double e = std::sqrt(h * h + l * l);
    const double w = std::atan2(h, l);
    const double M = L1 + (p1.L - p0.L) - w;
    double E = M;
    for (int it = 0; it < 100; ++it) {
        const double next = M + e * std::sin(E);
        const bool done = std::fabs(next - E) < 1e-8;
        E = next;
        if (done) break;
    }
    const double nu = 2 * std::atan(std::tan(E / 2) * std::sqrt((1 + e) / (1 - e)));
    const double u = w + nu;
    const double rad = a * (1 - e * std::cos(E));
    const double cu = std::cos(u), su = std::sin(u), cl = std::cos(lam), sl = std::sin(lam);
    const double ci = std::cos(inc), si = std::sin(inc);
    const double X = rad * (cu * cl - su * sl * ci) * 1000;
    const double Y = rad * (cu * sl + su * cl * ci) * 1000;
    const double Z = rad * su * si * 1000;
    // lambda is a longitude on the Earth as it stood at the almanac's node passage, and nodeRate
    // holds only the drift from the flattening. The Earth's own rotation enters here, over the
    // whole dt and not over tau.
    const double R = gnss::models::kGlonassEarthRotationRate * dt;
    r.X = X * std::cos(R) + Y * std::sin(R);
    r.Y = -X * std::sin(R) + Y * std::cos(R);
    r.Z = Z;
}

}  // namespace qvx
