// The data quality of one receiver's observations, epoch by epoch: how many
// of the observations the orbits expect above the elevation mask are
// present (per system and band), cycle slips (geometry-free and
// Melbourne-Wuebbena combinations on two carriers, code minus phase on
// one), the code multipath combinations MP1, MP2 and MP5 as RMS per
// satellite and overall (Estey and Meertens 1999), signal-to-noise ratios
// per band and elevation bin, receiver clock jumps and data gaps.
// Codes and phases in metres, SNR in dB-Hz, elevations in degrees.
#pragma once

#include "gnss/GpsTime.h"
#include "gnss/Satellites.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

constexpr double kQualityNaN = std::numeric_limits<double>::quiet_NaN();

// One band (1..6, as the slots number them) of one satellite in one epoch.
struct QualitySignal {
    double Frequency = 0;         // Hz; 0: the carrier is unknown (no GLONASS channel)
    double Code = kQualityNaN;    // m
    double Phase = kQualityNaN;   // m
    double Snr = kQualityNaN;     // dB-Hz
};

struct QualitySatellite {
    gnss::models::SatNumber Sat = 0;
    int System = 0;
    double Elevation = kQualityNaN;  // degrees; NaN unknown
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
    // Jump of the geometry-free phase L1 - L2 against its straight-line
    // prediction from the two epochs before, metres. A one-cycle slip on
    // either GPS carrier moves it 0.19 or 0.24 m, equal slips on both
    // 0.054 m; the prediction error of 30 s data is a few millimetres of
    // phase noise plus the ionosphere's change of rate, a centimetre or two
    // in a quiet ionosphere.
    double GeometryFreeThreshold = 0.05;
    // Departure of the Melbourne-Wuebbena combination from its running mean
    // over the arc, wide-lane cycles (0.86 m for GPS). Its noise is about
    // 0.7 times the code noise, 0.3 to 0.4 cycles at low elevations; two
    // cycles keep code multipath from posing as slips, and a slip of one
    // wide-lane cycle moves the geometry-free phase by 0.19 m or more. A
    // jump seen by this test alone counts once the next epoch confirms it.
    double WideLaneThreshold = 2.0;
    // Wide-lane slips the epoch tests miss, looked for when an arc closes
    // (the arc's epochs with both combinations): the mean of the
    // Melbourne-Wuebbena combination over up to WideLaneStepEpochs epochs
    // after an epoch against that over as many before it moves by more than
    // WideLaneStepCycles and by WideLaneStepSigmas times the noise of that
    // difference (the combination's epoch noise from the median of its
    // changes); and at the step, or within three epochs of it, the
    // geometry-free phase jumps against its neighbours' drift by at least
    // WideLaneStepJump and four times its noise, by what whole cycles of the
    // step's wide lane give within that noise (4 to 8 mm). A
    // (5, 4) slip on GPS L1/L2 (one wide-lane cycle, -0.025 m of
    // geometry-free phase) is found so in an arc of quiet phase; a drift of
    // the combination with the code multipath has no such jump.
    double WideLaneStepCycles = 0.6;
    double WideLaneStepSigmas = 4.5;
    int WideLaneStepEpochs = 20;
    double WideLaneStepJump = 0.015;
    // Code minus phase on a satellite with one phase band against its
    // straight-line prediction from the two epochs before, metres: the
    // prediction error is about 2.5 times the code noise (up to half a
    // metre at low elevations) plus the ionosphere's change of rate; only
    // slips of some 25 L1 cycles and more show above it.
    double CodeMinusPhaseThreshold = 5.0;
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

enum QualitySlipTest : uint8_t { qsGeometryFree = 1, qsWideLane = 2, qsCodeMinusPhase = 4 };

struct QualitySlip {
    gnss::models::GpsTime Time = 0;
    gnss::models::SatNumber Sat = 0;
    uint8_t Tests = 0;  // QualitySlipTest bits that saw it
    double GeometryFreeJump = kQualityNaN;  // m
    double WideLaneJump = kQualityNaN;      // cycles
    double CodeMinusPhaseJump = kQualityNaN;  // m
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
    int64_t Expected = -1;  // -1: no orbits
    int64_t Present = 0;    // of the expected satellite-epochs (all, without orbits)
    std::map<int, QualityRms> SnrByBin;  // mean is SumSquares / Count here: sums of SNR
    // SNR of the observations above the mask (the bins above keep them all)
    double SnrSum = 0;
    int64_t SnrCount = 0;
};

// One satellite-epoch for the charts.
struct QualitySample {
    gnss::models::GpsTime Time = 0;
    gnss::models::SatNumber Sat = 0;
    float Elevation = 0;  // NaN unknown
    std::array<float, kMpKinds> Mp{};  // m, arc mean removed; NaN none
    float Snr1 = 0;  // carrier-1 SNR, NaN none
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
    std::vector<QualityBandResult> Bands;      // by system, band
    std::vector<QualitySatelliteResult> Satellites;  // by satellite number
    std::array<QualityRms, kMpKinds> Mp{};
    std::map<int, std::array<QualityRms, kMpKinds>> MpBySystem;
    int64_t DualPhaseEpochs = 0;
    std::vector<QualitySlip> Slips;
    std::vector<QualityClockJump> ClockJumps;
    std::vector<QualityGap> Gaps;
    std::vector<QualitySample> Samples;

    int64_t ExpectedObservations() const;  // -1 without orbits
    int64_t PresentObservations() const;
    // Dual-phase satellite-epochs per slip; 0 without slips.
    double ObservationsPerSlip() const;
};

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
    void CloseArc(SatTrack& track);
    double Nominal() const;
    void DetectClockJump(QualityEpoch& epoch);

    QualitySettings s_;
    bool orbits_ = false;
    QualityResult r_;
    std::vector<gnss::models::GpsTime> times_;
    double minStep_ = 0;
    double codeCorrection_ = 0;  // m, sum of the clock jumps so far
    std::vector<std::unique_ptr<SatTrack>> tracks_;  // by satellite number
    std::array<int64_t, 9> expectedBySystem_{};
    std::map<std::pair<int, int>, QualityBandResult> bands_;
};

}  // namespace qvx
