// The calculator's data and run controller: loads every epoch that all
// chosen record sets share, with the observations of each shared
// satellite, holds them compactly in memory (present items only, index
// arrays per epoch) and runs one expression over the epochs, handing each
// value to a chart series or a text file. Times are GPS time values
// (0.1 ms ticks); positions metres, Earth-fixed.
#pragma once

#include "calculator/Evaluator.h"
#include "core/BaseObject.h"
#include "gnss/Epoch.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qvx {

struct RRecordset {
    int32_t RecID = 0, FileID = 0;
    std::string Name, Comment;
    bool EntireFile = false;
    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0, TimeInterval = 0;
    int32_t RecType = 0;
    double Rms = 0, X = 0, Y = 0, Z = 0;
    int32_t SiteID = 0;
    double Day = 0;  // date value of GPSTimeBeg, truncated
};

struct RVec6 {
    double X = 0, Y = 0, Z = 0, TOffset = 0, Talt = 0, pdop = 0;
};
struct RVec3 {
    double X = 0, Y = 0, Z = 0;
};

// The observations of one satellite by one record set at one epoch, items
// 1..18 at Items[0..17], bit k of Present for item k.
struct OBS_rec {
    uint32_t Present = 0;
    ObsItemValue Items[18]{};
};

// The computed state of one satellite seen from one receiver.
struct RSatInfo {
    SatState State;
    double Time = -1;  // seconds of week the state belongs to
    uint8_t ComputedMark = 0, HealthMark = 0, AttemptedMark = 0;
};

class TQVX_EpochCalc : public TQVX_Object {
public:
    // Either database may be none: without a project nothing can be loaded,
    // without a parameter database there are no macros.
    TQVX_EpochCalc(TXNV_Database* project, TXNV_Database* param);
    ~TQVX_EpochCalc() override;
    bool Read() override { return true; }
    void Write() override {}

    void SetRecordsets(const std::vector<int32_t>& ids);
    std::vector<RRecordset> GetProjectRecordsets() const { return projectRecordsets_; }
    int RecordsetCount() const { return static_cast<int>(Recordsets.size()); }
    void SetSatellites(const std::vector<int>& numbers);
    void SetExpression(const std::string& text);
    void SetTropoModel(int index);
    void SetUsePrecise(bool flag);
    void Clear() { ClearData(); }

    // --- run protocol ---
    void Prepare();
    void Rewind();
    bool AtEnd() const;
    double EvaluateNext();
    void SkipEpoch();
    void Finish();
    std::string FormatTime(int kind, bool compact, gnss::models::GpsTime time, double step, bool withDay) const;

    // --- for the data nodes ---
    void SetCurrentTime(gnss::models::GpsTime t);
    const RVec6* EpochVector(int r) const;
    bool SatRecord(int r, int sat, OBS_rec& out) const;
    double ObservationValue(int r, int sat, int item) const;
    const ObsItemValue* ObservationItem(int r, int sat, int item) const;
    bool HasRow(int sat) const { return RowOf(sat) >= 0; }
    RSatInfo* SatInfoRecord(int r, int sat);
    int SatRowCount() const;
    int SatColumnOf(int sat) const { return sat >= 0 && sat < 256 ? SatColumn[static_cast<size_t>(sat)] : -1; }
    void LoadReceiverPositions(int r);
    const RVec3* ReceiverPosition(int r) const;
    void LoadVelocities(int r, int type);
    const RVec3* VelocityVector(int r, int type) const;
    void StoreSolution(int column, double value);
    double GetSolution(int column) const;
    void StoreResidual(int column, double value);
    double GetResidual(int column) const;
    void ClearSolutions();
    // The satellite computation of one (record set, satellite) at the current
    // epoch from a receiver position; false when it cannot be computed.
    bool ComputeSatellite(int r, int sat, const Point3D& receiver, RSatInfo& info);

    std::unique_ptr<TQVX_Evaluator> Evaluator;
    std::unique_ptr<TQVX_Epoch> EpochModel;

    std::string ExpressionText, LastExpressionText;
    std::vector<int32_t> RecordsetIds;
    std::vector<RRecordset> Recordsets;
    std::vector<gnss::models::GpsTime> EpochTimes;
    int EpochCount = 0;
    std::vector<RVec6> EpochVectors;  // epoch * n + r
    std::array<int, 256> SatColumn{};
    std::vector<int> SatNumbers;
    int SatCount = 0;
    gnss::models::SatSet SatPresent, SelectedSet, UsedSats;
    std::vector<int> SelectedSats;
    std::vector<uint32_t> RecordsetItems;
    gnss::models::GpsTime BeginTime = 0, EndTime = 0;
    int CurrentIndex = 0;
    gnss::models::GpsTime CurrentTime = 0;
    double CurrentSecondsOfWeek = 0;
    bool Preparing = false, Running = false, FirstEpoch = false;
    bool TimeWindow = false;
    gnss::models::GpsTime TimeFrom = 0, TimeTo = 0;
    bool LoadFiltered = false;
    int LoadEvery = 1;
    bool UsePrecise = false;
    bool UsePhaseVariations = false;

private:
    void ClearData();
    void LoadEpochs();
    int64_t LoadEpochRange();
    std::string EpochJoinSql(std::vector<dao::Variant>& ids) const;
    void IndexSatellite(int sat);
    int RowOf(int sat) const;
    std::string FilterClause(bool aliased) const;

    struct RowObs {
        uint32_t Present = 0;
        uint32_t Offset = 0;  // first item in pool_
    };
    struct EpochIndex {
        uint32_t FirstRow = 0, RowCount = 0;
        uint32_t IndexStart = 0, IndexCount = 0;
    };
    std::vector<EpochIndex> epochs_;
    std::vector<RowObs> rows_;                   // row * n + r
    std::vector<ObsItemValue> pool_;             // present items of all rows, in item order
    std::vector<int16_t> satRowIndex_;           // per epoch: the row of each column (relative), -1 absent
    std::vector<RSatInfo> satInfo_;              // r * SatCount + column
    std::vector<std::vector<RVec3>> positions_;  // per record set, empty until loaded
    std::vector<std::array<std::vector<RVec3>, 2>> velocities_;
    std::vector<std::array<double, 4>> solutions_;
    std::vector<bool> solutionSet_;
    std::vector<std::vector<double>> residuals_;
    std::vector<RRecordset> projectRecordsets_;
};

// --- base classes of the data nodes ------------------------------------------

class TEC_QRLFunc : public TEC_Func {
public:
    explicit TEC_QRLFunc(TQVX_Evaluator* e);
    void Optimize() override;
    virtual void Prepare() {}

    int IntArg(int i) const;
    int SatArg(int i) const;
    int RecArg(int i) const;
    double FloatArg(int i) const;
    int TypeArg(int i) const;
    int CodeArg(int i) const;
    int KindArg(int i) const;
    std::string StringArg(int i) const;
    gnss::models::GpsTime CurrentTimeValue() const;
    int CurrentIndexValue() const;

    TQVX_EpochCalc* Calc;
};

class TEC_QRLRuntime : public TEC_QRLFunc {
public:
    using TEC_QRLFunc::TEC_QRLFunc;
    double Value() override;
    virtual void Restart() {}
    // The epoch value; the base restarts the state at the first epoch.
    virtual double Compute();
};

class TEC_QRL2Path : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    void Optimize() override;
    virtual void BeginPass() = 0;
    virtual void Accumulate() = 0;
    virtual void EndPass() = 0;
};

// Chart series as the windows give them: points with gaps.
class TQVX_Series {
public:
    virtual ~TQVX_Series() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void AddPoint(double x, double y) = 0;
    // A gap: the line breaks at x.
    virtual void AddNullPoint(double x, double y) = 0;
    virtual void Clear() = 0;
};

// Runs the expression into a series; fewer than two points raise "Empty series".
void RunToSeries(TQVX_EpochCalc& calc, TQVX_Series& series);
// One line "%19s\t%g" CR LF for each epoch with a value.
void RunToFile(TQVX_EpochCalc& calc, std::ostream& out, int timeKind);

}  // namespace qvx
