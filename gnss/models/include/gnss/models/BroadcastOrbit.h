// Broadcast ephemerides as receivers decode them and the satellite
// position, velocity and clock computed from them. Method: GPS, Galileo,
// QZSS and BeiDou from Keplerian elements by IS-GPS-200's algorithm (each
// system's own GM and Earth rotation rate; BeiDou GEO satellites through
// the -5 degree rotation of the BeiDou ICD), GLONASS by fourth-order
// Runge-Kutta integration of its state vector with the J2 term and the
// luni-solar accelerations of the record (GLONASS ICD, appendix A), steps
// of about 225 s. Units: metres, m/s, seconds, Earth-fixed. Limits:
// more than 7205 s from the reference time (Keplerian) or 1800 s (GLONASS),
// or from a corrupt record, NaN; Kepler's equation by fixed-point steps,
// then Newton's, 30 of each at most. Accuracy: that of the broadcast orbits,
// about a metre; the clock to the record's polynomial.
#pragma once

#include "gnss/models/Constants.h"
#include "gnss/models/Geodesy.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/Satellites.h"

#include <cstdint>
#include <limits>

namespace gnss::models {

struct EphemData {
    SatNumber Svprn = 0;
    GpsTime Time = 0;
    uint16_t Health = 0;
    double af0 = 0, af1 = 0, af2 = 0;
    double tgd = 0;
    double minusTauC = 0;
    int32_t toc = 0;  // seconds of week
    int32_t toe = 0;  // seconds of week
    int32_t tom = 0;  // time of message, seconds of week
    uint16_t TocGpsWeek = 0;
    uint8_t SatCode = 0;  // system index 1..8
    uint16_t iode = 0;
    int32_t Tk = 0;
    // Keplerian group (GPS, Galileo, IRNSS, QZSS, BeiDou).
    double crs = 0, deltan = 0, mo = 0, cuc = 0, ecc = 0, cus = 0, roota = 0, cic = 0, Omega0 = 0, cis = 0, io = 0, crc = 0,
           omega = 0, Omegadot = 0, idot = 0;
    uint16_t iodc = 0;
    // Galileo-specific values carried under the state-vector column names.
    float galX = 0, galXdot = 0, galY = 0, galYdot = 0, galYdot2 = 0;
    // State-vector group (GLONASS, SBAS): km, km/s, km/s².
    double pos[3] = {0, 0, 0}, vel[3] = {0, 0, 0}, acc[3] = {0, 0, 0};
    int8_t freqNum = 0;
    uint8_t LeapSec = 0;
    uint8_t Aoi = 0;
    uint8_t flags = 0;
    float fDelTauN = 0;
    uint8_t nFt = 0;
    uint8_t nN4 = 0;
    uint16_t flags2 = 0;
    double tGPS = 0;
    // The navigation file's own values, written back as read (NaN: not
    // given, or stored before the project kept them): the accuracy field
    // (SV accuracy in metres, Galileo's SISA), the transmission time in
    // seconds of week, the fit interval (hours, or BeiDou's AODC).
    double Accuracy = std::numeric_limits<double>::quiet_NaN();
    double TransmitTime = std::numeric_limits<double>::quiet_NaN();
    double FitInterval = std::numeric_limits<double>::quiet_NaN();
};

struct SatPosition {
    double X = 0, Y = 0, Z = 0;     // metres, Earth-fixed
    double Vx = 0, Vy = 0, Vz = 0;  // m/s
    double Relativity = 0;          // seconds
    double Clock = 0;               // seconds
};

constexpr double kGM = gnss::kGpsGM;
constexpr double kOmegaE = kEarthRotationRate;
constexpr double kRelativityF = -4.442807633e-10;
constexpr double kGlonassGM = gnss::kGlonassGM;
constexpr double kGlonassOmegaE = kGlonassEarthRotationRate;
constexpr double kGlonassJ2Term = 66062828214.240536805;  // 1.5 J2 ae²
constexpr double kHalfWeek = 302400.0;
constexpr double kWeekSeconds = 604800.0;
constexpr double kKeplerTolerance = 1e-14;
// A sound orbit converges in a handful of steps; the cap keeps a corrupt
// eccentricity from a file or stream from stalling the program.
constexpr int kKeplerMaxIterations = 30;

// The systems whose records hold Keplerian elements; GLONASS and SBAS hold a
// state vector.
inline bool IsKeplerian(SatSystem s) {
    return s == SatSystem::Gps || s == SatSystem::Galileo || s == SatSystem::Qzss || s == SatSystem::Beidou;
}
inline bool IsKeplerian(int system) { return IsKeplerian(SatSystemOf(system)); }

void ClearEphemData(EphemData& e);
double WeekCrossover(double reference, double t);
double EphemClockCorrection(const EphemData& e, double t);
// Fills the result for systems 1, 3, 7, 8 (Keplerian) and 2 (GLONASS);
// other systems leave it as it was. t is a time of week in seconds.
void EphemSatPosition(const EphemData& e, SatPosition& result, double t);
// Number of Runge-Kutta steps for an integration over dt seconds.
int GlonassStepCount(double dt);

}  // namespace gnss::models
