// The plain point tables of a job: survey points (also joined with their
// survey info), control, design, isoline and total-station points.
// North/east in degrees or metres as the row's system says, heights in metres.
#pragma once

#include "storage/PointDataSet.h"

class CSurveyPoints : public CPointDataSet {
public:
    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return OT_SURVEY; }
    bool AddNewPoint(CDBPoint& point, IMsgBox* msgBox, EAddPointCheckPointExistance check) override;
    bool DeletePoint(const CDBPoint& point) override;
    // Moves every survey point of an RTK base by the shifts (degrees, metres).
    bool ModifyRoverPoints(int baseId, double dLat, double dLon, double dHgt);

protected:
    friend class CJobDB;
    CSurveyPoints() : CPointDataSet("tab_SurveyPoints") {}
    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    bool ExtractPointQMT(sqlite3_stmt* stmt, CDBPoint& point) const;
    bool FormSQLInsert(const CDBPoint& point, SqlCommand& cmd) override;
    bool FormSQLUpdate(const CDBPoint& point, SqlCommand& cmd) override;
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

class CControlPoints : public CPointDataSet {
public:
    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return OT_CONTROL; }
    bool AddNewPoint(CDBPoint& point, IMsgBox* msgBox, EAddPointCheckPointExistance check) override;
    bool DeletePoint(const CDBPoint& point) override;

private:
    friend class CJobDB;
    CControlPoints() : CPointDataSet("tab_ControlPoints") {}
    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    bool FormSQLInsert(const CDBPoint& point, SqlCommand& cmd) override;
    bool FormSQLUpdate(const CDBPoint& point, SqlCommand& cmd) override;
};

class CDesignPoints : public CPointDataSet {
public:
    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return OT_DESIGN; }
    bool AddNewPoint(CDBPoint& point, IMsgBox* msgBox, EAddPointCheckPointExistance check) override;
    bool DeletePoint(const CDBPoint& point) override;

private:
    friend class CJobDB;
    CDesignPoints() : CPointDataSet("tab_DesignPoints") {}
    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    bool ExtractPointQMT(sqlite3_stmt* stmt, CDBPoint& point) const;
    bool FormSQLInsert(const CDBPoint& point, SqlCommand& cmd) override;
    bool FormSQLUpdate(const CDBPoint& point, SqlCommand& cmd) override;
};

class CIsolinePoints : public CPointDataSet {
public:
    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return OT_ISOLINEPOINT; }
    bool AddNewPoint(CDBPoint& point, IMsgBox* msgBox, EAddPointCheckPointExistance check) override;

private:
    friend class CJobDB;
    CIsolinePoints() : CPointDataSet("tab_IsolinePoints") {}
    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    bool FormSQLInsert(const CDBPoint& point, SqlCommand& cmd) override;
    bool FormSQLUpdate(const CDBPoint& point, SqlCommand& cmd) override;
};

class CTotalStationPoints : public CPointDataSet {
public:
    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return OT_TSPOINT; }
    bool AddNewPoint(CDBPoint& point, IMsgBox* msgBox, EAddPointCheckPointExistance check) override;
    bool DeletePoint(const CDBPoint& point) override;

private:
    friend class CJobDB;
    CTotalStationPoints() : CPointDataSet("tab_TotalStationPoints") {}
    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    bool FormSQLInsert(const CDBPoint& point, SqlCommand& cmd) override;
    bool FormSQLUpdate(const CDBPoint& point, SqlCommand& cmd) override;
};
