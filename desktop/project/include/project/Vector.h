// Vectors pair two record sets that observed at the same time (the static
// one always the base); solutions are their processed baselines (ECEF
// components in metres with precisions and correlations) and single-point
// stop-and-go results. Static ones draw as one segment from the base site
// to the rover, kinematic ones as a track.
#pragma once

#include "project/Line.h"
#include "project/ProcessSettings.h"

#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_Recordset;
class TQVX_Solution;

class TQVX_Vector : public TQVX_Line {
public:
    explicit TQVX_Vector(TXNV_Database* database);

    // Reads the row and moves on; false when a record set is missing. A row
    // with the kinematic record set first is rewritten static-first.
    bool ReadFields(TXNV_Recordset& rs);
    void LoadFields(TXNV_Recordset& rs) override { ReadFields(rs); }
    void SaveFields(TXNV_Recordset& rs) override;
    bool FindByRecordsets();
    void CountCommonEpochs();
    void Write() override;
    std::string GetName() const override;
    int IsKinematic() const override;
    void RebuildSatellites() override;
    gnss::models::GpsTime CommonInterval() const;
    gnss::models::GpsTime SatelliteStep() const;
    // The interval at which both record sets have epochs: the least common
    // multiple of the two intervals in ticks (1 s and 1.5 s give 3 s).
    gnss::models::GpsTime CommonRecordingInterval() const;
    TQVX_ProcessSettings* GetProcessSettings();
    void Refresh(bool cascade, const TXNV_LayerProps& style) override;
    std::string GetVertexText(int index, int kind) const override;
    void ExportMITAB(MapInfoLayer& layer, const TXNV_LayerProps& style) override;
    bool ExportShape(shape::ShapeWriter& shp, shape::TableWriter& dbf, int record) override;

    TQVX_Recordset* Rec1 = nullptr;
    TQVX_Recordset* Rec2 = nullptr;
    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0, CommonBeg = 0, CommonEnd = 0;
    int32_t EpochQuantity = 0;
    std::vector<TQVX_Solution*> Solutions;
    bool OFile = false;
};

class TQVX_CommonSolution : public TQVX_Line {
public:
    using TQVX_Line::TQVX_Line;
    TQVX_Vector* Vector = nullptr;
};

class TQVX_Solution : public TQVX_CommonSolution {
public:
    TQVX_Solution(TXNV_Database* database, TQVX_Vector* vector);

    void LoadFields(TXNV_Recordset& rs) override;
    void SaveFields(TXNV_Recordset& rs) override;
    void Reload();
    void SetSettingsID(int32_t id);
    TQVX_ProcessSettings* GetProcessSettings();
    int IsKinematic() const override { return VectorType; }
    void SetKinematic(int type) override;
    std::string GetName() const override;
    std::string GetDisplayName(int number) const;
    // Renames the stored row; the text is bound, never spliced into SQL.
    void Rename(const std::string& text);
    std::string EngineModeName();
    const TXNV_LayerProps& StyleForFrequencyMode(const TXNV_LayerProps& style) const;
    void Refresh(bool cascade, const TXNV_LayerProps& style) override;
    std::string GetVertexText(int index, int kind) const override;
    void ExportMITAB(MapInfoLayer& layer, const TXNV_LayerProps& style) override;
    bool ExportShape(shape::ShapeWriter& shp, shape::TableWriter& dbf, int record) override;

    uint8_t VectorType = 0;
    bool EnableForAdjust = true;
    int32_t SettingsID = 0;
    std::unique_ptr<TQVX_ProcessSettings> Settings;
    std::string Name;
    double BaseX = 0, BaseY = 0, BaseZ = 0;
    int32_t NumMeas = 0, NumUsed = 0, NumAmbig = 0, NumFixed = 0;
    float ContrastRatio = 0, RmsResID = 0;
    double dX = 0, dY = 0, dZ = 0;
    float SX = 0, SY = 0, SZ = 0, CXY = 0, CXZ = 0, CYZ = 0;
    double Interval = 0;
    double ProcessDateTime = 0;
    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0;
    bool HasResiduals = false;
    int32_t SatUsed = 0, EpochCount = 0;
    std::string RefIDs;
    uint32_t SetObs = 0;
    double Contrast = 0;
    // One receiver positioned alone: its record set (0 for a vector's
    // solution; such a solution has no vector) and the frame and epoch of
    // its positions, which are then Earth-centred from BaseX..BaseZ = 0.
    int32_t RecID = 0;
    std::string Frame;
    std::string ReceiverName;  // that record set's name, for its files and lists
};

class TQVX_SNG_Solution : public TQVX_CommonSolution {
public:
    explicit TQVX_SNG_Solution(TXNV_Database* database) : TQVX_CommonSolution(database) { Kind = okSngSolution; }
    void LoadFields(TXNV_Recordset& rs) override;
    void SaveFields(TXNV_Recordset& rs) override;
    std::string GetName() const override;
    int IsKinematic() const override { return 2; }

    int32_t ParentSolutionID = 0;
    TQVX_Solution* ParentSolution = nullptr;
    int32_t VectorID = 0, SiteID = 0, StopID = 0;
    double dX = 0, dY = 0, dZ = 0, SX = 0, SY = 0, SZ = 0, CXY = 0, CXZ = 0, CYZ = 0;
};

std::string SolutionModeName(int vectorType, int mode);

// The solutions of one receiver positioned alone (Solution.RecID), latest first.
std::vector<int32_t> SingleReceiverSolutions(TXNV_Database& db, int32_t recID);
// One such solution read from the project (it belongs to no vector and so to
// none of the program's lists); null when the row is none of them.
std::unique_ptr<TQVX_Solution> LoadSingleReceiverSolution(TXNV_Database& db, int32_t solutionID);

}  // namespace qvx
