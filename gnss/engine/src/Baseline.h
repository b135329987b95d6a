// The program's own baseline engine: a vector between a base of known
// position and a rover, static (one position) or kinematic (one position an
// epoch), from double differences of carrier phase and code of GPS, Galileo
// and BeiDou (GLONASS float) on one or two bands.
//
// Method: satellite positions from the broadcast ephemerides or SP3 precise
// orbits, the Saastamoinen troposphere of the observation model on each
// undifferenced range, cycle slips by the geometry-free, Melbourne-Wuebbena,
// phase-minus-code and Doppler tests; static vectors by a batch least-squares
// float solution (StaticBatch.cpp), kinematic ones by forward and backward
// Kalman filters combined, or the forward filter alone as the real-time
// engine runs it (KinematicFilter.cpp); LAMBDA integer fixing with partial
// fixing, validated by the ratio test, the bootstrapped success rate and the
// phase residuals. The ionosphere: on short baselines (a few km, where its
// double difference stays well below a cycle) not modelled, on longer ones
// estimated as weighted parameters (Ionosphere.h).
//
// Limits: one base and one rover; at least four satellites above the mask at
// both; at most 500 ambiguities a static vector and 240 written solutions,
// 20000 epochs a kinematic one; no moving base (tools/mzprocess gives those
// vectors to rnx2rtkp). One receiver alone is precise point positioning's
// (Ppp.h).
//
// Accuracy: on the 3.3 km pair 0759 - 3040 (1 h, 30 s) the fixed static
// vector agrees with RTKLIB's rnx2rtkp to 2 mm horizontally and 5 mm
// vertically, the kinematic epochs lie within 3 cm of it
// (tests/StaticBaselineTest.cpp, KinematicBaselineTest.cpp).
#pragma once

#include "Ionosphere.h"
#include "Rinex2.h"
#include "gnss/files/NgsAntinfo.h"
#include "gnss/models/PhaseCentre.h"

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mzb {

// An antenna's calibration for L1 and L2, as an NGS ANTINFO (.pcv) entry
// gives it (gnss/files NgsAntinfo.h reads it, FindNgsEntry), applied by
// gnss/models' receiver range correction (PhaseCentre.h).
struct AntennaModel {
    bool Known = false;
    gnss::files::NgsEntry Calibration;
    // The correction added to a computed range to the reference point; 0
    // when not Known.
    double Range(int band, double azimuth, double elevation) const {
        if (!Known) return 0;
        const gnss::files::NgsBand& b = Calibration.Bands[band % 2];
        return gnss::models::ReceiverRangeCorrection({b.North, b.East, b.Up}, b.Zenith, 5, azimuth, elevation);
    }
};

struct BaselineOptions {
    // 1 L1, 2 L1+L2 (the bands "1" and "2" of each system, Rinex2.h), 0
    // automatic: each system's second band where both files hold it.
    int Frequencies = 2;
    // The systems used, by letter: G GPS, R GLONASS, E Galileo, C BeiDou.
    // Each has its own reference satellite, so no inter-system bias enters
    // a double difference. GLONASS's satellites' frequencies differ, so its
    // double differences are integers only where the receivers'
    // inter-frequency biases are alike (GlonassAr below).
    std::string Systems = "G";
    double ElevationMask = 15;  // degrees
    // The least signal strength of a phase, dB-Hz (0: none): a band whose
    // phase a receiver gives weaker is left out of that epoch at that end,
    // a satellite with its first band; a record without strengths passes.
    double SnrMask = 0;
    bool Troposphere = true;
    // The troposphere model by its code (gnss::models: VORN, ZERO, SMPL, GCAT,
    // MOPS, GDGN, NWBR, SAAS, NEIL, BRNS), at standard weather.
    std::string TropoModel = "SAAS";
    // The ionosphere as weighted double-difference parameters
    // (Ionosphere.h), by default from 10 km on, where a mid-latitude
    // daytime ionosphere of 1 - 2 mm/km reaches 1 - 2 cm at the zenith
    // (Odijk 2002) and starts to bias a short-baseline solution. Static
    // vectors eliminate them epoch by epoch; kinematic ones carry them as
    // filter states, a random walk from epoch to epoch.
    Ionosphere Iono = Ionosphere::Auto;
    double IonosphereAutoLength = 10000;  // m
    // m per km of baseline: the sigma of the vertical single-difference
    // ionosphere (Odijk 2002: 1 - 2 mm/km at mid-latitude daytime).
    double IonosphereSigmaPerKm = 0.0015;
    // When above 0, the ratio test's critical value comes from this
    // probability of a wrong fix (the fixed-failure-rate ratio test) instead
    // of RatioThreshold. Off by default: from the a-priori weights here the
    // model's failure rates are pessimistic on short single-frequency
    // sessions (on the 48 L1 windows of 0759 - 3040 at 25 degrees, 0.001
    // fixes 9 where the ratio 3 fixes 26, none wrong either way; partial
    // fixing down to 3 ambiguities with the ratio 3 adds 5 wrong fixes, with
    // this test none). With the a-priori sigmas scaled to the residuals'
    // (code 0.12 m, phase 1.3 mm) it lets wrong fixes through: the model
    // leaves out multipath and the ionosphere, which the scale does not.
    double FailureRate = 0;
    double RatioThreshold = 3.0;
    // Least bootstrapped success rate of the fixed subset; 0: reported, not
    // required. From the a-priori weights here it is pessimistic on short
    // single-frequency sessions (0.05 to 0.2 for two-minute L1 windows of
    // 0759 - 3040 whose fixes are right), so the ratio test, the residuals and
    // the fixed position's sigma decide by default.
    double MinSuccessRate = 0;
    double PhaseSigma = 0.003;  // m, a of sigma^2 = a^2 + a^2 / sin^2(el)
    double CodeSigma = 0.3;     // m, likewise
    // The part of the code's variance that stays correlated over a session
    // (its weight falls with the session's length; see CodeVarianceFactor).
    // 0.25: the autocorrelation of the code residuals of the 0759 - 3040
    // hour at a 25° mask from 30 s to 10 min lags (0.1 - 0.2 at 10°).
    double CodeCorrelation = 0.25;
    double MaxNormalizedResidual = 4;  // fixed DD phase residual over its sigma
    // Kinematic, on a receiver of low-cost code (metres over its
    // correlation time): partial fixing stops short of this share of the
    // ambiguities it was given. A fix of a few of many (4 of 12 of a u-blox
    // rover's after its slips) leaves the position on the float rest, which
    // no residual checks, and lay 0.5 - 0.9 m off on the real walk where the
    // fixes of half or more lay within 5 cm; a geodetic receiver's
    // established ambiguities fix while a rising satellite's converge.
    double LeastFixedShare = 0.5;
    double MaxFixedSigma = 0.05;             // m, 3-D formal sigma of a fixed position
    double StartTime = 0, EndTime = 0;       // GPS seconds, 0 for the whole files
    bool HaveBase = false;                   // else the base header's approximate position
    double BaseX = 0, BaseY = 0, BaseZ = 0;  // the base mark, ECEF m
    // Mark to antenna reference point, up, east and north (m), at each end:
    // the base's ARP is its mark plus this, the rover's mark its ARP minus it.
    double BaseUp = 0, BaseEast = 0, BaseNorth = 0;
    double RoverUp = 0, RoverEast = 0, RoverNorth = 0;
    AntennaModel BaseAntenna, RoverAntenna;  // phase centres; none when not Known
    // The running solutions from the last epoch back to the first (the last
    // one, from all the data, is the same either way).
    bool Backward = false;
    // Kinematic: the forward filter alone, each epoch from the data up to it
    // and nothing after (what a receiver in the field computes; the
    // real-time engine, Realtime.h, runs this same filter): no backward
    // pass, no second pass over the vector, the code weighted as CodeSigma
    // and the rover's troposphere at its approximate position.
    bool Forward = false;
    bool FixAmbiguities = true;  // false: the float solution only
    // GLONASS's ambiguities fixed as integers. Its satellites send on
    // frequencies of their own, and a receiver's phase delays differ from
    // frequency to frequency by its make (the inter-frequency biases,
    // centimetres a channel between makes; Wanninger 2012, GPS Solut.
    // 16:539-548): they cancel only between receivers of one make. Auto:
    // where both files name receivers of the same make (the first word of
    // their receiver types); On: always (the user knows them alike); Off:
    // float, as before.
    enum class GlonassFixing { Auto, On, Off } GlonassAr = GlonassFixing::Auto;
    // Satellites left out of the vector (satellite numbers): asked for, or
    // left out by the screening of a vector whose fix fails on them.
    std::set<int> Excluded;
    // Arcs cut where no test saw a slip: a satellite's phase at the rover
    // starts a new arc at the epoch of this key (EpochKey), as the
    // screening finds an unseen slip.
    std::set<std::pair<int, long long>> CutArcs;
    // A static vector whose fix fails (its ratio, a phase residual) is
    // screened: an arc's step is cut, else the satellite whose phases stand
    // out is left out, and the vector solved again, up to three times.
    bool Screen = true;
    // Kinematic processing: a position every epoch. Single-frequency arcs are
    // also cut where phase minus code jumps (see ProcessKinematic).
    bool Kinematic = false;
    // m, 3-D formal sigma of a kinematic epoch's fixed position at four
    // double differences or fewer (five satellites of one system; one
    // redundant double difference: a fix there has no residual check of its
    // own, and its position is as good as its geometry). 0.03, the tolerance a fixed epoch is judged by: on 0759 -
    // 3040 at 25 degrees, L1, fixed 5-satellite epochs of sigmas 2.8 - 2.9 cm
    // lie within 2.9 cm of the static vector, those of 3.8 - 4.9 cm up to 3.4 cm off.
    // The same limit holds for a fix of fewer than four ambiguities.
    double MaxFixedSigmaFew = 0.03;
    // Kinematic, forward filter alone (Forward, and the real-time engine):
    // fix and hold. After HoldAfter validated fixes in a row the fixed
    // integers enter the filter as measurements of their ambiguities
    // (variance HoldVariance, cycles²), so later epochs start from them;
    // every epoch is still fixed and validated afresh. A slip of a held
    // satellite, or a float epoch, ends the run: the next hold waits for
    // HoldAfter fixes again. Off by default, as post-processing validates
    // each epoch on its own data (and a held wrong fix would last).
    bool Hold = false;
    int HoldAfter = 10;
    double HoldVariance = 0.001;
    // Kinematic: the ambiguities are started afresh when the filter has
    // had no epoch for more than this many epoch intervals (the interval:
    // the shortest step between the filter's epochs so far), as rtkrcv's
    // outage limit (maxout, 5 epochs) does. Counted in the data's epochs
    // rather than seconds so that one setting suits 1 Hz and 30 s data
    // alike; a receiver's lock-time indicator cannot tell whether its
    // phase went on through a gap in the corrections or the stream. 0:
    // never.
    int MaxOutage = 5;
    // s: the age of differential: a rover epoch is solved with the base's
    // latest epoch at or before it within this age (a base logged beside
    // other output, or a stream that drops epochs, gives fewer epochs than
    // its rover), as rnx2rtkp's and rtkrcv's maxage (30 s), in post-processing
    // and in real time (Realtime.h, each system's latest base epoch); a rover
    // epoch with none that near is not solved, and counted.
    double MaxAge = 30;
};

// The residuals of one satellite, band and epoch of the last solution:
// double differences against the reference satellite, which has its own
// line with zeros.
struct SatelliteResidual {
    double Time = 0;                    // GPS seconds
    int Prn = 0, Band = 1;              // the satellite number (GPS: PRN); the band 1 or 2
    double Azimuth = 0, Elevation = 0;  // degrees at the rover
    double Code = 0, Phase = 0;         // m
    bool Fixed = false;
};

// One line of the solution file.
struct Solution {
    double Time = 0;                                              // GPS seconds of the last epoch used
    double X = 0, Y = 0, Z = 0;                                   // rover ECEF, m
    double Qxx = 0, Qyy = 0, Qzz = 0, Qxy = 0, Qyz = 0, Qzx = 0;  // m²
    int Quality = 5;                                              // 1 fixed, 2 float
    int Satellites = 0;
    double Ratio = 0;
    double Age = 0;  // s, the rover epoch's time less that of the base epoch it was solved with
};

struct BaselineResult {
    bool Ok = false;
    bool Kinematic = false;
    std::string Error;
    double BaseX = 0, BaseY = 0, BaseZ = 0;
    // One solution per epoch from the data up to that epoch, the last from all of it.
    std::vector<Solution> Epochs;
    int Ambiguities = 0, FixedAmbiguities = 0;
    bool Partial = false;  // static: some of the ambiguities fixed, the solution written as float
    // Kinematic: by satellite, the fixed epochs whose position was taken
    // without its phase, which stood out of the others' residuals.
    std::map<int, int> LeftOutOfFixes;
    double SuccessRate = 0;             // bootstrapped, of the full set at the last epoch (or of the fixed subset)
    double CriticalRatio = 0;           // the ratio test's critical value at the last epoch
    double FloatSigma = 0;              // m, 3-D formal sigma of the last float position
    double PhaseRms = 0, PhaseMax = 0;  // m, double-difference residuals of the last solution
    double NormalizedMax = 0;           // the largest of them over its sigma
    int ReferencePrn = 0;               // satellite number; the first system's (GPS's) with several
    int Slips = 0;
    int CodeOutliers = 0;  // code double differences left out
    std::vector<SatelliteResidual> Residuals;
    std::vector<std::string> Notes;
};

// A satellite at the transmission of a signal received at GPS time t (s)
// with the code range `code` (m), from its precise orbit where the
// navigation data hold one for that time, else from the ephemeris nearest
// in time: its position in the Earth-fixed frame of the
// transmission (m, before the Earth's rotation during the signal's travel),
// the transmission time (GPS s) and the satellite clock with its
// relativistic term (s).
struct SatelliteState {
    double X = 0, Y = 0, Z = 0, Transmit = 0, Clock = 0;
};
bool SatelliteAtTransmission(const NavFile& nav, int sat, double t, double code, SatelliteState& out);

// A receiver's position from its own code ranges (single point
// positioning), for a file that gives no approximate position: band 1's
// code of the systems named (letters as BaselineOptions::Systems) at up to
// 30 epochs spread over the file, each by iterated weighted least squares
// with a clock per system, the troposphere and, where the navigation gives
// it, the broadcast ionosphere (Klobuchar); a range over 30 m from its
// epoch's solution left out; the median of the epochs' positions.
// Accuracy: metres (0.6 - 2.9 m from the marks of 0759, 3040 and ESBC's
// GPS, GLONASS and Galileo single-band files; within 2.1 m of rnx2rtkp's
// single mode with the same models, tests/CodePositionTest.cpp): good to
// start a vector or PPP from, not a mark.
struct CodePositionResult {
    bool Ok = false;
    double X = 0, Y = 0, Z = 0;  // ECEF, m
    int Epochs = 0, Tried = 0;   // epochs solved, of those tried
    bool Ionosphere = false;     // the broadcast ionosphere was applied
    std::string Error;
};
CodePositionResult CodePosition(const ObsFile& obs, const NavFile& nav, const std::string& systems);

BaselineResult ProcessStatic(const ObsFile& rover, const ObsFile& base, const NavFile& nav, const BaselineOptions& options);

// A moving rover: its position re-estimated at every epoch, the
// double-difference ambiguities constant over their arcs, by an extended
// Kalman filter run forward and backward over the epochs and combined epoch
// by epoch (with options.Backward the backward filter alone); each epoch's
// ambiguities fixed and validated as ProcessStatic's. With the weighted
// ionosphere each satellite's double-difference delay is a state too, float. As there, each system
// has its own reference satellite (a reference change re-expresses only
// that system's ambiguities) and GLONASS's are fixed as GlonassAr says. Where a satellite's
// fixed residuals over ten minutes exceed the elevation model's sigmas, its
// phase variances there are raised to them and the vector solved again. One
// solution per epoch with at least four satellites.
BaselineResult ProcessKinematic(const ObsFile& rover, const ObsFile& base, const NavFile& nav, const BaselineOptions& options);

// The solutions in RTKLIB's position-file layout (ECEF, GPS week and seconds).
std::string PosHeader(bool kinematic, const std::string& program, const std::vector<std::string>& inputs, double baseX,
                      double baseY, double baseZ);
std::string PosLine(const Solution& s, double age);  // age of the corrections, s
std::string PosText(const BaselineResult& r, const std::string& roverName, const std::string& baseName);
// The residuals as the $SAT lines of RTKLIB's status file
// ($SAT,week,tow,sat,frq,az,el,resp,resc,vsat,snr,fix,slip,lock,outc,slipc,rejc).
std::string StatText(const BaselineResult& r);

}  // namespace mzb
