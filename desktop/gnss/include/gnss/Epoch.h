// One observation epoch of a receiver in memory: time, navigation position
// and clocks, one observation slot per satellite (code and phase in metres,
// Doppler in hertz, signal-to-noise in dB-Hz), loaded from and saved to the
// project tables Epochs, SatHeader, Coordinates, Velocities, RotationMatrix
// and SatArray. Saving appends through prepared statements inside the
// caller's transaction; code comes back to 0.1 mm, phase to float precision.
#pragma once

#include <functional>

#include "core/BaseObject.h"
#include "gnss/Antenna.h"
#include "gnss/EphemerisStore.h"
#include "gnss/TimeScales.h"
#include "gnss/BroadcastIono.h"
#include "gnss/PhaseTables.h"
#include "gnss/PreciseOrbits.h"
#include "gnss/SatelliteSlots.h"
#include "gnss/TropoCall.h"

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qvx {

class TQVX_CustomEpoch;
class TQVX_CrdProvider;

// No broadcast ephemeris for the epoch and no way to fetch one: "No ephemeris".
QVX_DECLARE_EXCEPTION(ExceptionQVXNoEphemeris, ExceptionQVX);

// How an epoch computes its own position; applied once per run.
struct PositionSettings {
    bool UsePreciseOrbits = false;
    uint16_t Systems = (1u << 1) | (1u << 2);  // bit i = system index i
    gnss::models::SatSet ExcludedSats;
    double NonGpsWeight = 0.3;
    double ElevationMask = 5.0;  // degrees
    bool StoreInEpochs = true;
    uint8_t IonoMode = 3;  // 0 none, 1 iono-free, 2 smoothed dual-frequency, 3 and 4 broadcast model
    bool Smoothing = false;
    double RmsThreshold = 10.0;
    uint8_t TropoModel = 0;
    bool FixedSite = false;
    bool UseStoredCoordinates = false;
    uint8_t CodeItem = 0;
    double AprioriWeight = 0.0;
    double AprioriFactor = 0.9;
};

// The per-satellite values of the position computation, kept in the
// working areas of the slot record.
struct SatState {
    double SignalTime = 0;  // seconds of week of the satellite's time scale, -1 without code
    double SatPos[3] = {0, 0, 0};
    double SatVel[3] = {0, 0, 0};
    double Azimuth = 0, Elevation = 0;
    double SatClock = 0, TransmitTime = 0, TravelTime = 0, RelCorrection = 0;
    double IonoL1 = 0, IonoDelay = 0, IonoRatio = 0, TropoDelay = 0;
    double GroupDelay = 0, GroupDelayUsed = 0, SatPhaseCentreZ = 0, P1C1Bias = 0, Range = 0;
    uint8_t Computed = 0, Attempted = 0;
    int8_t GlonassChannel = 0;
    double GpsTimeOffset = 0, SystemTimeOffset = 0;
};
SatState ReadSatState(const ObsSlotRecord& slot);
void WriteSatState(ObsSlotRecord& slot, const SatState& state);

struct SolutionBlock {
    uint8_t clcType = 0;  // 0 none, 1 from the receiver, 2 computed
    uint8_t SatUsed = 0;
    uint8_t SolutionType = 0;
    double X = 0, Y = 0, Z = 0;
    double TOffset = 0;  // receiver clock, metres (system 1)
    float Rms = 0, pdop = 0, hdop = 0, tdop = 0;
    std::array<double, 9> Clocks{};  // receiver clock of systems 1..8, metres; [2] is talt
};

struct VelocityBlock {
    uint8_t Type = 0;
    double vx = 0, vy = 0, vz = 0, ClockDrift = 0;
    float Sigma = 0;
};

// The velocity block cleared; the solution block cleared with no clock (NaN).
void ClearEpochAuxRecord(VelocityBlock& block);
void ClearEpochStateRecord(SolutionBlock& block);

struct RotationBlock {
    bool Valid = false;
    int32_t Time = 0;
    float q00 = 0, q01 = 0, q02 = 0, q12 = 0;
};

// One observation as the readers and writers exchange it.
struct ObsValue {
    double Value = 0;
    uint8_t LossOfLock = 0;
    uint8_t Strength = 0;
};

// Reads and writes one slot of an epoch as one SatHeader row.
class TQVX_ObsSlot : public TQVX_Object {
public:
    TQVX_ObsSlot();
    explicit TQVX_ObsSlot(TQVX_CustomEpoch* epoch);
    void Init() override;

    // Caches the six column ordinals of a read recordset.
    void BindColumns(TXNV_Recordset& rs);
    // Reads one SatHeader row at the cursor into the current record and
    // moves on; true when the recordset was at its end.
    bool Read() override;
    void Write() override { Save(); }
    void PrepareForWrite() override;
    // Appends the current record; false when nothing was written.
    bool Save();
    // Appends the current record with its observations packed beforehand.
    bool Insert(dao::Variant&& obs);
    // Appends SatHeader rows of (EpochID, SatNum, SatCode, Elevation,
    // Azimuth, Obs), six values a row.
    void AppendRows(std::span<const dao::Variant> rows);

    TQVX_CustomEpoch& Epoch() const;
    ObsSlotRecord& Record() const { return *current_; }
    void PointAt(ObsSlotRecord* record) { current_ = record ? record : &own_; }
    int SystemIndex() const { return current_->System; }
    // The carrier of an item (the satellite's channel); the wavelength its
    // phase is held in metres with (the channel the phase was stored with).
    double ItemFrequency(int item) const;
    double ItemWavelength(int item) const;
    double ItemWavelengthOrOne(int item) const;
    // Packs the current record's items into a byte-array variant (Null for nothing to pack).
    dao::Variant PackObs() const;
    void UnpackObs(const dao::Variant& blob);
    void NormalisePhase();
    double ValueWithPcv(int item) const;
    bool FillCaFromP = false;

private:
    TQVX_CustomEpoch* epoch_ = nullptr;
    ObsSlotRecord own_{};
    ObsSlotRecord* current_ = &own_;
    std::array<int, 6> col_{-1, -1, -1, -1, -1, -1};  // EpochID, SatNum, SatCode, Elevation, Azimuth, Obs
    std::array<int, 6> wcol_{-1, -1, -1, -1, -1, -1};
};

// Fetches the broadcast navigation of the day of a time into the project
// (the reference-station download installs it at start-up); none installed:
// an epoch without ephemerides gets none.
using EphemerisDownloadFunction = std::function<void(TXNV_Database* project, TXNV_Database* param, gnss::models::GpsTime time)>;
EphemerisDownloadFunction& EphemerisDownloader();

struct EpochRows;

class TQVX_CustomEpoch : public TQVX_Object {
public:
    TQVX_CustomEpoch(TXNV_Database* database, TXNV_Database* paramDatabase, bool withSlots);
    ~TQVX_CustomEpoch() override;
    void Init() override;

    void SetRecordset(std::unique_ptr<TXNV_Recordset> recordset, bool owned) override;
    // Reads the epoch at the cursor with all its slots; true only when the
    // recordset was already at its end.
    bool Read() override;
    void PrepareForWrite() override;
    void EndWrite() override;
    void Write() override { Save(); }
    // Appends the epoch and its slots; false when nothing was written.
    bool Save();
    // Save in two halves, so that one thread can make an epoch ready while
    // another writes the one before: PrepareSave normalises the phases and
    // packs each slot's observations without touching the databases (false
    // when there is nothing to write), SavePrepared appends the epoch.
    bool PrepareSave();
    // PrepareSave without the packing, which PackObservations then does on
    // the rows moved out (on a thread of its own, if the caller likes).
    bool NormaliseForSave();
    bool SavePrepared();
    // The epoch as SavePrepared writes it, moved out after PrepareSave (the
    // epoch is left without slots, as the next read begins), and taken in by
    // the epoch that writes it (the slots are swapped in).
    void MoveRows(EpochRows& rows);
    void TakeRows(EpochRows& rows);

    TQVX_ObsSlot& GetSlot(int index);
    int SlotCount() const { return static_cast<int>(slots_.size()); }
    ObsSlotRecord& Slot(int index) { return slots_.at(static_cast<size_t>(index)); }
    const ObsSlotRecord& Slot(int index) const { return slots_.at(static_cast<size_t>(index)); }
    // Appends a cleared slot for a satellite and maps it; returns its index.
    int AddSlot(gnss::models::SatNumber sat);
    // The epoch's slots exchanged with slots filled elsewhere (another epoch's,
    // as AddSlot left them), the satellites' index made again for them.
    void SwapSlots(std::vector<ObsSlotRecord>& other);
    void ClearSatIndex();
    void ClearSlots();
    void Assign(const TQVX_CustomEpoch* other);
    void SetEpochFlags(gnss::models::ObsSet itemSet);
    void UpdateObsMask();
    gnss::models::ObsSet EpochItemSet() const { return itemSet_; }
    gnss::models::ObsSet SystemItemSet(int system) const { return systemSets_.at(static_cast<size_t>(system)); }
    const gnss::models::SatSet& SeenSatellites() const { return seen_; }
    int SlotOfSat(gnss::models::SatNumber sat) const { return satMap_[sat] == 255 ? -1 : satMap_[sat]; }

    void GetObs(int slot, int item, ObsValue& out) const;
    int SetObs(int slot, int item, int formatVersion, const ObsValue& in);
    // As the slot's: the carrier by GlonassChannel, the metres per cycle of
    // a stored phase by PhaseChannel.
    double ItemFrequency(int slot, int item) const;
    double ItemWavelength(int slot, int item) const;
    void FillSlotTimes();
    void MoveBeidouB2Items();
    void SetFillCaFromP(bool flag);
    // The broadcast ephemerides the epoch works with: its own, or a store
    // shared in by the caller (which keeps owning it).
    TQVX_EphemArrayRT* Ephemerides() const { return ephemerides_; }
    void ShareEphemerides(TQVX_EphemArrayRT* store) { ephemerides_ = store ? store : ownEphemerides_.get(); }
    // The GLONASS frequency channel of a slot: from the satellite's current
    // ephemeris, else the channel the reader put into the slot.
    int GlonassChannel(const ObsSlotRecord& slot) const;
    // The channel a GLONASS slot's phases are held in metres with: the one the
    // file's phases of that satellite were stored with where it is known (a
    // cycle read comes back as the same cycle, whatever navigation the project
    // holds by then), else GlonassChannel. Other systems: the slot's own.
    int PhaseChannel(const ObsSlotRecord& slot) const;
    // The stored-with channels of the file at hand, satellite → channel
    // (-7..24); an import keeps them with the file, a writer gives them back.
    std::map<gnss::models::SatNumber, int> PhaseChannels() const;
    void SetPhaseChannels(const std::map<gnss::models::SatNumber, int>& channels);
    // An import of a file fixes each satellite's channel at its first phase:
    // the current ephemeris's, else the one of any ephemeris of the satellite
    // in the loaded window, else the slot's own (a header's or a stream's).
    bool FixPhaseChannels = false;

    void SetAntenna(const TQVX_Antenna* antenna);
    // The antenna of a Recordset row (its antenna columns and catalogue type).
    void SetAntennaFromRecordset(int32_t recID);
    bool AntennaHasCalibration(const TQVX_Antenna* antenna) const;
    const TQVX_Antenna* Antenna() const { return antenna_.get(); }
    bool ApplyPcv() const { return applyPcv_; }
    // (o . u) - pcv towards (azimuth, elevation) in radians; 0 without calibration.
    double PhaseCentreCorrection(int item, int system, double azimuth, double elevation);

    void OpenResultTables();
    void WriteResults();
    void OpenSatArray();
    void ResetSatArcs();
    void TrackSatelliteArcs();
    void FlushNewSatellites();

    // --- stand-alone position (weighted least squares over the codes) ---
    void ApplySettings(const PositionSettings& settings);
    void SetUsePreciseOrbits(bool flag);
    void SetCodeItem(int item) { codeItem_ = item; }
    void SetBandItems(int code, int a, int b);
    void SetIonoMode(int mode);
    void SetTropoModel(int index);
    void SetFixedSite(bool flag);
    void SetExcludedSatellites(const gnss::models::SatSet& set);
    void ReleaseEphemerides();
    // Ephemerides, ionosphere and precise orbits of a run's time span; restarts smoothing.
    void LoadNavigation(gnss::models::GpsTime start, gnss::models::GpsTime end);
    bool LoadPreciseOrbits(gnss::models::GpsTime start, gnss::models::GpsTime end);
    void ComputePositionAuto() { ComputePositionWith(0); }
    void ComputePositionWith(int codeItem) { ComputePosition(codeItem); }
    void ComputePosition(int codeItem);
    // ComputePositionAuto, false instead of any exception.
    bool TryComputePosition();
    bool ComputeSatellite(gnss::models::SatNumber sat, const Point3D& receiver, ObsSlotRecord& slot, gnss::models::GpsTime time);
    bool ComputeSlotSatellite(int slot);
    void RecomputeMissingSatellites();
    bool ComputeVelocity();
    void ResetSmoothing();
    void UpdateTropoPosition();
    void DownloadEphemeris(gnss::models::GpsTime time);
    // Moves the observations to a nearby instant by the change of each range.
    bool ShiftToTime(gnss::models::GpsTime newTime);
    int CodeItem() const { return codeItem_; }
    int IonoMode() const { return ionoMode_; }
    int EffectiveIonoMode() const { return effectiveIonoMode_; }
    // No broadcast ionosphere record was loaded with the navigation: the
    // model modes use the ionosphere-free code where a satellite has two
    // bands, else none.
    bool NoBroadcastIonosphere() const { return noBroadcastIono_; }
    // What the last position computation did: why it left the epoch without
    // a position, the satellites it saw without an ephemeris at the epoch's
    // time (of the systems in use), the satellites its best pass kept, and
    // the ionosphere mode of its solution (0 none, 1 ionosphere-free code,
    // 3 and 4 the broadcast model).
    enum class PositionFailure : uint8_t { None, NoEphemeris, TooFewSatellites, NoSolution };
    struct PositionDiagnosis {
        PositionFailure Failure = PositionFailure::None;
        gnss::models::SatSet WithoutEphemeris;
        int Usable = 0;
        int IonoMode = 0;
    };
    const PositionDiagnosis& LastDiagnosis() const { return diagnosis_; }
    const gnss::models::SatSet& AutoExcluded() const { return autoExcluded_; }
    const gnss::models::SatSet& SatsWithEphemeris() const { return satsWithEphemeris_; }
    int SmoothingRecordCount() const { return static_cast<int>(smoothing_.size()); }
    TQVX_IonoArray* IonoStore() const { return iono_.get(); }
    gnss::models::TQVX_TropoModel* TropoModel() const { return tropo_.get(); }
    bool EphemerisDownloadAllowed = true;
    bool PositionComputed = false;
    // Runs a step that reads or writes the databases (a navigation download
    // and its reload); an epoch computed off the thread that owns them hands
    // the step to that thread. Unset: the step runs at once.
    std::function<void(const std::function<void()>&)> DatabaseStep;

    // --- simulated receivers ---
    bool GenerateFromProvider(TQVX_CrdProvider* provider);
    bool SimulateFromPosition(const double position[4], gnss::models::GpsTime time);
    bool SimulateSatellite(gnss::models::SatNumber sat, const double position[4], ObsSlotRecord& slot);

    // The ordered join that reads a recordset's epochs with their slots.
    std::string BuildSelectSql(int32_t recID) const;
    gnss::models::SatSet ExcludedSatellites;

    // Identity and time.
    int32_t RecID = 0, EpochID = 0, FileID = 0;
    gnss::models::GpsTime GPSTime = 0;
    uint8_t EpochFlag = 0, NumSat = 0;
    // The receiver's own time tag minus GPSTime, seconds, where the import
    // moved the epoch onto GPSTime (Epochs.TimeTag), and what it added to
    // each satellite's code and phase then, metres, by satellite number
    // (in the slot's blob); the export takes both off again.
    double TimeTag = 0;
    std::vector<std::pair<int32_t, double>> RangeShifts;
    double RangeShift(int32_t sat) const;
    SolutionBlock Solution;
    SolutionBlock Coordinates;  // written to Coordinates when its type is not 0
    VelocityBlock Velocity;
    RotationBlock Rotation;

    // Switches of the code that fills or uses the epoch.
    bool ProviderMode = false;    // simulated receivers: no phase normalisation on save
    bool KeepArcState = false;    // OpenSatArray keeps the satellite-arc state
    bool NoArcTracking = false;   // no SatArray rows
    bool ApplyPhaseBias = false;  // normalisation first adds the quarter-cycle shift
    bool LoadRotation = false;    // Read also reads q00, q01, q02, q12
    // The firmware-dependent tables of the reader or writer that owns this epoch.
    TQVX_PhaseTables PhaseTables;

    struct PhasePair {
        double Lambda = 0;  // metres, 0 until first needed
        double Offset = 0;  // whole cycles removed, metres
    };
    PhasePair& PhaseState(gnss::models::SatNumber sat, int band) { return phase_.at(sat).at(static_cast<size_t>(band - 1)); }

private:
    friend class TQVX_ObsSlot;
    void CacheEpochColumns(TXNV_Recordset& rs);
    void WriteArc(gnss::models::SatNumber sat);

    std::vector<ObsSlotRecord> slots_;
    std::vector<dao::Variant> rows_;  // SavePrepared's SatHeader rows, kept for their storage
    // PrepareSave's packed observations, one a slot; packedReady_ while
    // they wait for SavePrepared (spent, they keep their storage for the
    // next epoch's)
    std::vector<dao::Variant> packed_;
    bool packedReady_ = false;
    std::array<uint8_t, 256> satMap_{};
    void FixPhaseChannel(const ObsSlotRecord& slot);
    std::array<int8_t, 256> phaseChannels_ = [] {
        std::array<int8_t, 256> a;
        a.fill(-128);
        return a;
    }();
    gnss::models::SatSet seen_;
    std::array<gnss::models::ObsSet, 9> systemSets_{};
    gnss::models::ObsSet itemSet_ = 0;
    bool fillCaFromP_ = false;
    bool applyPcv_ = false;
    std::unique_ptr<TQVX_ObsSlot> accessor_;
    std::unique_ptr<TQVX_Antenna> antenna_;

protected:
    std::unique_ptr<TQVX_EphemArrayRT> ownEphemerides_;
    TQVX_EphemArrayRT* ephemerides_ = nullptr;

private:
    std::array<int, 24> rcol_{};  // read ordinals, Epochs columns
    std::array<int, 20> wcol_{};  // write ordinals (TimeTag -1 in a table without it)
    std::unique_ptr<TXNV_Recordset> coordinates_, velocities_, rotations_, satArray_;

    std::array<uint8_t, 256> lastElevation_{};
    std::array<gnss::models::GpsTime, 256> arcStart_{};
    gnss::models::SatSet previous_;
    std::array<std::array<PhasePair, 6>, 256> phase_{};

    // position state
    struct Smoothing {
        double Count = 0, EffectiveCount = 0, LastGeometryFree = 0, Gamma = 1, InvOneMinusGamma = 1;
        double CodeRatio = 1, Band2Ratio = 0, LastOutput = 0;
        std::vector<double> xv, yv;
    };
    bool SolvePass(bool& converged);
    bool Solve();
    void ExclusionSearch();
    double IonoDelayOf(gnss::models::SatNumber sat, ObsSlotRecord& slot, SatState& st, const Point3D& receiver);
    // the receiver position whose latitude and longitude (radians) the ionosphere last took
    Point3D geodeticOf_{std::numeric_limits<double>::quiet_NaN(), 0, 0};
    double geodeticLat_ = 0, geodeticLon_ = 0;
    Smoothing* SmoothingOf(gnss::models::SatNumber sat);
    Smoothing& NewSmoothing(gnss::models::SatNumber sat);
    void InitSatSmoothing(gnss::models::SatNumber sat, const ObsSlotRecord& slot);
    double SmoothedCode(gnss::models::SatNumber sat, const ObsSlotRecord& slot, int kind);
    void PrimeFilter(Smoothing& r, double d);
    TQVX_EphemArray* Store() const;

    PositionDiagnosis diagnosis_;
    int keptMost_ = 0;  // the most satellites a pass of the computation kept
    int codeItem_ = 1, bandA_ = 1, bandB_ = 1;
    int ionoMode_ = -1, effectiveIonoMode_ = 0;
    bool noBroadcastIono_ = false;
    bool smoothing_on_ = false, smoothingUpdate_ = false;
    double nonGpsWeight_ = 0.3, elevationMask_ = 5.0, rmsThreshold_ = 10.0, aprioriWeight_ = 0, aprioriFactor_ = 0.9;
    uint16_t systems_ = (1u << 1) | (1u << 2);
    gnss::models::SatSet userExcluded_, autoExcluded_, satsWithEphemeris_;
    int exclusionCounter_ = 0;
    SolutionBlock lastGood_{};
    double aprioriSum_[3] = {0, 0, 0}, aprioriW_ = 0;
    bool fixedSite_ = false;
    double site_[3] = {0, 0, 0};
    gnss::models::GpsTime lastDownload_ = std::numeric_limits<gnss::models::GpsTime>::min() / 2;
    bool usePrecise_ = false, preciseLoaded_ = false;
    std::unique_ptr<TQVX_PreciseNav> precise_;
    std::unique_ptr<gnss::models::TQVX_TropoModel> tropo_;
    int tropoIndex_ = 255;
    bool tropoDefaulted_ = false;
    std::vector<Smoothing> smoothing_;  // grows past 61 satellites in long multi-system runs
    std::array<int16_t, 256> smoothingIndex_{};
    std::vector<double> filterX_, filterY_;
    double filterGain_ = 1;
    int filterPoles_ = 0;
    // simulation
    double simCodeNoise_ = 0, simPhaseNoise_ = 0;
    bool simNoise_ = false;
    uint64_t noiseState_ = 1;
    double Normal();

protected:
    std::unique_ptr<TQVX_IonoArray> iono_;
    friend class TQVX_CrdProvider;
};

// What an epoch's rows are written from, handed from the epoch that was read
// and computed to the one that writes.
struct EpochRows {
    int32_t RecID = 0, FileID = 0;
    gnss::models::GpsTime GPSTime = 0;
    uint8_t EpochFlag = 0, NumSat = 0;
    double TimeTag = 0;
    std::vector<std::pair<int32_t, double>> RangeShifts;
    SolutionBlock Solution, Coordinates;
    VelocityBlock Velocity;
    RotationBlock Rotation;
    gnss::models::SatSet Seen;
    std::vector<ObsSlotRecord> Slots;
    // the phase normalisation of each slot's satellite, band 1..6
    std::vector<std::array<TQVX_CustomEpoch::PhasePair, 6>> Phases;
    // each slot's packed observations (null: nothing to write), when
    // PackedReady; otherwise spent ones, whose storage the next packing reuses
    std::vector<dao::Variant> Packed;
    bool PackedReady = false;
};

// Packs the observations of every slot of rows moved out after NormaliseForSave.
void PackObservations(EpochRows& rows);

// An epoch with its own ephemeris store over the project database.
class TQVX_Epoch : public TQVX_CustomEpoch {
public:
    TQVX_Epoch(TXNV_Database* database, TXNV_Database* paramDatabase, bool withSlots)
        : TQVX_CustomEpoch(database, paramDatabase, withSlots) {
        ownEphemerides_ = std::make_unique<TQVX_EphemArray>(database, paramDatabase);
        ephemerides_ = ownEphemerides_.get();
        iono_ = std::make_unique<TQVX_IonoArray>(database, paramDatabase);
    }
};

}  // namespace qvx
