// The plain point tables of a job: survey points (also joined with their
// survey info), control, design, isoline and total-station points.
// North/east in degrees or metres as the row's system says, heights in metres.
#pragma once

#include "storage/PointDataSet.h"

namespace storage {
// Column layouts of the plain point tables, defined with their code.
struct SurveyPointRows;
struct ControlPointRows;
struct DesignPointRows;
struct IsolinePointRows;
struct TotalStationPointRows;
}  // namespace storage

// What the plain point tables share: a row read and its INSERT and UPDATE
// formed from the table's column layout, an added record typed as the set,
// and the rows that belong to a point deleted with it.
template <class Rows>
class CPointTable : public CPointDataSet {
public:
    bool AddNewPoint(CDBPoint& point, IMsgBox* msgBox, EAddPointCheckPointExistance check) override;
    bool DeletePoint(const CDBPoint& point) override;

protected:
    explicit CPointTable(std::string table) : CPointDataSet(std::move(table)) {}
    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    bool FormSQLInsert(const CDBPoint& point, SqlCommand& cmd) override;
    bool FormSQLUpdate(const CDBPoint& point, SqlCommand& cmd) override;
};

extern template class CPointTable<storage::SurveyPointRows>;
extern template class CPointTable<storage::ControlPointRows>;
extern template class CPointTable<storage::DesignPointRows>;
extern template class CPointTable<storage::IsolinePointRows>;
extern template class CPointTable<storage::TotalStationPointRows>;

class CSurveyPoints : public CPointTable<storage::SurveyPointRows> {
public:
    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return OT_SURVEY; }
    // Moves every survey point of an RTK base by the shifts (degrees, metres).
    bool ModifyRoverPoints(int baseId, double dLat, double dLon, double dHgt);

protected:
    friend class CJobDB;
    CSurveyPoints() : CPointTable("tab_SurveyPoints") {}
    bool ExtractPointQMT(sqlite3_stmt* stmt, CDBPoint& point) const;
    std::array<const char*, 3> CoordinateColumns() const override { return {"lat", "lon", "hgt"}; }
};

class CSurveyPointsWithSurveyInfo : public CSurveyPoints {
protected:
    friend class CJobDB;
    CSurveyPointsWithSurveyInfo() = default;
    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    std::string FormSELECTAll() const override;
    std::string FormFormatForFind() const override;
};

class CControlPoints : public CPointTable<storage::ControlPointRows> {
public:
    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return OT_CONTROL; }

private:
    friend class CJobDB;
    CControlPoints() : CPointTable("tab_ControlPoints") {}
};

class CDesignPoints : public CPointTable<storage::DesignPointRows> {
public:
    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return OT_DESIGN; }

protected:
    bool ExtractPointQMT(sqlite3_stmt* stmt, CDBPoint& point) const;

private:
    friend class CJobDB;
    CDesignPoints() : CPointTable("tab_DesignPoints") {}
};

class CIsolinePoints : public CPointTable<storage::IsolinePointRows> {
public:
    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return OT_ISOLINEPOINT; }

private:
    friend class CJobDB;
    CIsolinePoints() : CPointTable("tab_IsolinePoints") {}
};

class CTotalStationPoints : public CPointTable<storage::TotalStationPointRows> {
public:
    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return OT_TSPOINT; }

private:
    friend class CJobDB;
    CTotalStationPoints() : CPointTable("tab_TotalStationPoints") {}
};
