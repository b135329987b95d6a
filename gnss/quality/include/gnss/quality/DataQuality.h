// The data quality of one receiver's observations, epoch by epoch: how many
// of the observations the orbits expect above the elevation mask are
// present (per system and band), cycle slips (geometry-free and
// Melbourne-Wuebbena combinations, each band's phase second difference and
// its phase against its Doppler on two carriers, code minus phase, second
// difference and Doppler on one), the code
// multipath combinations MP1, MP2 and MP5 as RMS per satellite and overall
// (Estey and Meertens 1999), signal-to-noise ratios per band and elevation
// bin, receiver clock jumps and data gaps.
// Codes and phases in metres, SNR in dB-Hz, elevations in degrees.
#pragma once

#include "gnss/models/GpsTime.h"
#include "gnss/models/Constants.h"
#include "gnss/models/Satellites.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gnss::quality {

constexpr double kQualityNaN = std::numeric_limits<double>::quiet_NaN();

// One band (1..6, as the slots number them) of one satellite in one epoch.
struct QualitySignal {
    double Frequency = 0;          // Hz; 0: the carrier is unknown (no GLONASS channel)
    double Code = kQualityNaN;     // m
    double Phase = kQualityNaN;    // m
    double Doppler = kQualityNaN;  // Hz, positive for an approaching satellite (RINEX)
    double Snr = kQualityNaN;      // dB-Hz
};

struct QualitySatellite {
    gnss::models::SatNumber Sat = 0;
    int System = 0;
    double Elevation = kQualityNaN;        // degrees; NaN unknown
    std::array<QualitySignal, 7> Bands{};  // [1..6]
};

struct QualityEpoch {
    gnss::models::GpsTime Time = 0;
    std::vector<QualitySatellite> Satellites;
    // The satellites the orbits put above the mask at this epoch; only
    // read when the source had orbits (QualityComputation::SetOrbitsKnown).
    std::vector<gnss::models::SatNumber> Expected;
};

struct QualitySettings {
    double ElevationMask = 10.0;  // degrees: completeness; MP and SNR below it are left out when elevations are known
    // Cycle slips: at each epoch of an arc, the residuals of the
    // geometry-free phase L1 - L2 (m, against its straight line through
    // the two epochs before), of the Melbourne-Wuebbena combination
    // (wide-lane cycles, against its mean over the last 20 epochs), of each
    // band's phase second difference (cycles, against the straight line of
    // its last eight) and of each band's phase change against its
    // integrated Doppler (cycles, the trapezoid of the two epochs' Doppler),
    // the last two less the part the other satellites share at that epoch
    // (the receiver clock's), each over its own noise (the median size of
    // the satellite's last 30 residuals, at least the floors below); on one
    // band the code minus phase (m), the second difference and the Doppler.
    // An epoch whose scaled residuals' squares sum above SlipCandidate is
    // decided at the satellite's next epoch, both epochs against the state
    // before it: a slip of n1, n2 whole cycles (GF n1 l1 - n2 l2, wide lane
    // n1 - n2, Doppler n1 and n2, second differences n1 and n2 at the epoch
    // and back at the next) when its fit betters that of no slip by more
    // than SlipTest in chi-square and fits within SlipFit; a code outlier
    // comes back at the next epoch and is no slip; phases that jump by no
    // whole cycles, beyond the GF noise ceiling or a cycle of second
    // difference, break the arc (a slip of no cycles). A third carrier
    // beside the pair (band 5) is tested with carrier 1 alike; its slips
    // split the MP5 series only. Every pair up to 10 cycles a band, the
    // (9, 7) of 3 mm of GF and two wide-lane cycles among them, is found at
    // its epoch with its cycles on a station day, every one-band slip up to
    // 10 cycles on a 1 s u-blox log (mzqc's tests).
    double SlipCandidate = 9.0;
    double SlipTest = 35.0;
    double SlipFit = 40.0;
    double GeometryFreeNoiseFloor = 0.0015;   // m
    double WideLaneNoiseFloor = 0.1;          // cycles
    double DopplerNoiseFloor = 0.03;          // cycles
    double TimeDifferencedNoiseFloor = 0.01;  // cycles
    // A geometry-free phase noisier than this is no continuous phase: its jumps break the arc.
    double GeometryFreeNoiseCeiling = 0.1;  // m
    double CodeMinusPhaseNoiseFloor = 0.1;  // m
    // A satellite missing for more than this many nominal intervals starts
    // a new arc (no slip is counted across it).
    double ArcGapIntervals = 2.5;
    // Consecutive epochs further apart than this many nominal intervals
    // make a data gap.
    double GapIntervals = 1.5;
    // Arcs shorter than this give no multipath (their mean is unsound).
    int MinArcEpochs = 10;
    // Receiver clock jump: the median second difference of the codes over
    // the satellites, metres (half a millisecond of light travel).
    double ClockJumpThreshold = 0.5e-3 * gnss::kSpeedOfLight;
    double SnrBinDegrees = 10.0;
    bool KeepSamples = true;  // per satellite-epoch values for the charts
};

// The tests whose residual at the slip was beyond three times its noise.
enum QualitySlipTest : uint8_t {
    qsGeometryFree = 1,
    qsWideLane = 2,
    qsCodeMinusPhase = 4,
    qsDoppler = 8,
    qsTimeDifferenced = 16,
};

struct QualitySlip {
    gnss::models::GpsTime Time = 0;
    gnss::models::SatNumber Sat = 0;
    uint8_t Tests = 0;                        // QualitySlipTest bits that saw it
    double GeometryFreeJump = kQualityNaN;    // m
    double WideLaneJump = kQualityNaN;        // cycles
    double CodeMinusPhaseJump = kQualityNaN;  // m
    int Cycles1 = 0, Cycles2 = 0;             // the whole cycles of the slip on the two carriers (one band: Cycles1)
    int Cycles5 = 0;                          // on a third carrier beside the two (band 5), tested with carrier 1
    int Second = 2;  // the carrier tested with carrier 1: 2 (the pair, band 5 for a pair of 1 and 5 too), 5 (the third carrier),
                     // 0 (one band)
    bool Whole = true;  // false: the phases jumped by no whole cycles (a break of the carrier's tracking), or
                        // on one band the code alone gave them (its noise above a quarter cycle)
};

struct QualityClockJump {
    gnss::models::GpsTime Time = 0;
    double Milliseconds = 0;  // of the code, rounded to 0.001 ms
};

struct QualityGap {
    gnss::models::GpsTime Last = 0, Next = 0;  // the epochs on either side
};

// MP1, MP2, MP5: code of carrier 1, 2 or 5 against the two phases.
constexpr int kMpKinds = 3;
const char* MultipathName(int kind);

struct QualityRms {
    double SumSquares = 0;
    int64_t Count = 0;
    double Rms() const;
};

struct QualitySatelliteResult {
    gnss::models::SatNumber Sat = 0;
    int64_t Epochs = 0;
    int64_t DualPhaseEpochs = 0;
    int Slips = 0;
    std::array<QualityRms, kMpKinds> Mp{};
};

struct QualityBandResult {
    int System = 0, Band = 0;
    int64_t Expected = -1;               // -1: no orbits
    int64_t Present = 0;                 // of the expected satellite-epochs (all, without orbits)
    std::map<int, QualityRms> SnrByBin;  // mean is SumSquares / Count here: sums of SNR
    // SNR of the observations above the mask (the bins above keep them all)
    double SnrSum = 0;
    int64_t SnrCount = 0;
};

// One satellite-epoch for the charts.
struct QualitySample {
    gnss::models::GpsTime Time = 0;
    gnss::models::SatNumber Sat = 0;
    float Elevation = 0;               // NaN unknown
    std::array<float, kMpKinds> Mp{};  // m, arc mean removed; NaN none
    float Snr1 = 0;                    // carrier-1 SNR, NaN none
};

struct QualityResult {
    std::string Name;
    std::string Error;  // the file could not be read; nothing else holds
    gnss::models::GpsTime First = 0, Last = 0;
    double Interval = 0;  // s, nominal
    int64_t Epochs = 0;
    int64_t ExpectedEpochs = 0;
    int64_t SatelliteEpochs = 0;
    bool OrbitsKnown = false;
    bool ElevationsKnown = false;
    double ElevationMask = 0;
    std::vector<std::string> Notes;
    std::vector<QualityBandResult> Bands;            // by system, band
    std::vector<QualitySatelliteResult> Satellites;  // by satellite number
    std::array<QualityRms, kMpKinds> Mp{};
    std::map<int, std::array<QualityRms, kMpKinds>> MpBySystem;
    int64_t DualPhaseEpochs = 0;
    int64_t PhaseEpochs = 0;  // satellite-epochs with a phase the slip tests take (one band or two)
    std::vector<QualitySlip> Slips;
    std::vector<QualityClockJump> ClockJumps;
    std::vector<QualityGap> Gaps;
    std::vector<QualitySample> Samples;

    int64_t ExpectedObservations() const;  // -1 without orbits
    int64_t PresentObservations() const;
    // Phase satellite-epochs per slip; 0 without slips.
    double ObservationsPerSlip() const;
};

struct QualityCarriers;

// Feed the epochs in time order, then take the result.
class TQVX_DataQuality {
public:
    explicit TQVX_DataQuality(const QualitySettings& settings = {});
    ~TQVX_DataQuality();
    void SetOrbitsKnown(bool known) { orbits_ = known; }
    void Add(QualityEpoch& epoch);  // the codes may be corrected for clock jumps in place
    QualityResult Finish();

private:
    struct Arc;
    struct SatTrack;
    struct SlipState;
    struct SlipResiduals;
    struct SharedPart {
        SatTrack* track;
        double value, sigma;  // m; sigma 0: unknown
    };
    static void SharedParts(std::vector<SharedPart>& parts, double SatTrack::*out, const std::vector<SatTrack*>& others = {});
    void CloseArc(SatTrack& track);
    static void DropPending(SatTrack& track);
    SlipResiduals Residuals(const SatTrack& track, const SlipState& state) const;
    static double Score(const SlipResiduals& r);
    static double PredictedSecondDifference(const SatTrack& track, int band, gnss::models::GpsTime time);
    void Accept(SatTrack& track, const SlipState& state, const SlipResiduals& r);
    void Decide(SatTrack& track, SlipState& now);
    static double SlipChi(const SatTrack& track, const SlipResiduals& a, const SlipResiduals& b, double n1, double n2,
                          bool phasesOnly);
    static std::vector<std::pair<double, double>> SlipCandidates(const SatTrack& track, const SlipResiduals& a,
                                                                 const SlipResiduals& b);
    void RecordSlip(SatTrack& track, const SlipState& state, const SlipResiduals& r, std::pair<double, double> best,
                    bool slipped);
    void TestSlip(SatTrack& track, SlipState now);
    double Nominal() const;
    bool EvenlySpaced(const SatTrack& track, gnss::models::GpsTime now) const;
    bool SlipEpoch(SatTrack& track, const QualitySatellite& s, const QualityCarriers& c, gnss::models::GpsTime time,
                   double arcGap, bool& tested);
    void DetectClockJump(QualityEpoch& epoch);
    void SharedClockParts(const QualityEpoch& epoch);
    void CountBands(const QualitySatellite& s, int bin, bool expected, bool aboveMask);
    SatTrack& TrackOf(const QualitySatellite& s);
    static void KeepCode(SatTrack& track, const QualitySatellite& s, const QualityCarriers& c, gnss::models::GpsTime time);
    void TestThirdCarrier(SatTrack& track, const QualitySatellite& s, const QualityCarriers& c, gnss::models::GpsTime time,
                          double arcGap);
    void AddMultipath(SatTrack& track, const QualitySatellite& s, const QualityCarriers& c, gnss::models::GpsTime time,
                      bool known);

    QualitySettings s_;
    bool orbits_ = false;
    QualityResult r_;
    std::vector<gnss::models::GpsTime> times_;
    double minStep_ = 0;
    double codeCorrection_ = 0;                      // m, sum of the clock jumps so far
    std::vector<std::unique_ptr<SatTrack>> tracks_;  // by satellite number
    std::array<int64_t, 9> expectedBySystem_{};
    std::map<std::pair<int, int>, QualityBandResult> bands_;
};

}  // namespace gnss::quality
