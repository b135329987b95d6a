// One almanac row of table Almanach: the coarse orbit that receivers
// broadcast for every satellite of a system, read and written as a table
// object, with the satellite's Earth-fixed position (metres) at a time.
// Kepler almanacs (GPS, Galileo, IRNSS, QZSS, BeiDou) are good to a few
// kilometres over days; GLONASS almanacs follow the interface document's
// algorithm with its J2 periodic terms.
#pragma once

#include "core/BaseObject.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"

#include <cstdint>

namespace qvx {

struct AlmanacKepler {
    uint8_t sv = 0;
    int16_t wna = 0;  // week modulo 1024
    int32_t toa = 0;  // seconds of week
    uint8_t health = 0, healthS = 0, config = 0;
    float af1 = 0, af0 = 0, rootA = 0, ecc = 0;
    float m0 = 0, omega0 = 0, argPer = 0, deli = 0, omegaDot = 0;  // semicircles (per second)
};

struct AlmanacGlonass {
    uint8_t sv = 0;
    int8_t frqNum = 0;
    int16_t dna = 0;  // day in the four-year cycle, from 1
    float tlam = 0;   // seconds of the day
    uint8_t health = 0;
    float tauN = 0;
    double tauSys = 0;
    float ecc = 0, lambda = 0, argPer = 0, delT = 0, delTdt = 0, deli = 0;
};

struct Xyz {
    double X = 0, Y = 0, Z = 0;
};

class TQVX_Almanac : public TQVX_Object {
public:
    TQVX_Almanac();
    TQVX_Almanac(TXNV_Database* database, TXNV_Database* paramDatabase);
    void Init() override;
    // Reads the current row and moves on; true when the recordset was at its end.
    bool Read() override;
    // Appends one row with the common columns and those of SatCode's kind.
    void Write() override;

    bool IsHealthy() const;
    // Earth-fixed metres at a GPS time value; false (result untouched) for a
    // system without a position algorithm. A Kepler iteration that fails
    // gives NaN.
    bool SatPosition(gnss::models::GpsTime t, Xyz& result);

    // Derives the GLONASS values from the fields (Read does it).
    void PrepareGlonass();
    bool IsGlonass() const { return SatCode == 2; }
    bool IsKepler() const { return SatCode == 1 || SatCode == 3 || SatCode == 5 || SatCode == 7 || SatCode == 8; }

    gnss::models::GpsTime GPSTime = 0;
    gnss::models::SatNumber SatNum = 0;
    uint8_t SatCode = 0;
    AlmanacKepler Kepler;
    AlmanacGlonass Glonass;

private:
    void KeplerPosition(gnss::models::GpsTime t, Xyz& r) const;
    void GlonassPosition(gnss::models::GpsTime t, Xyz& r);

    struct Derived {
        double lambda = 0, Tdr = 0, i = 0, omega = 0, e = 0, a = 0, n = 0, nodeRate = 0, h = 0, l = 0;
        double sini = 0, sin2i = 0, cosi = 0, cos2i = 0, aeA = 0, aeA2 = 0, E0 = 0, M0 = 0;
    } g_;
    gnss::models::GpsTime cycleStart_ = 0;
    bool cycleKnown_ = false;
};

}  // namespace qvx
