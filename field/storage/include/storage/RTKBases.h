// The RTK base stations of a job: whole base records, and the bases seen as
// points with a search by position (degrees).
#pragma once

#include "storage/AntennaInfo.h"
#include "storage/PointDataSet.h"

class CRTKBase {
public:
    CRTKBase() { position.ids.cs = CS::kWGS84; }

    int32_t id = 0;
    int32_t baseid = -1;
    std::u16string name;
    CS::TCoordinate position;
    std::u16string text;  // carried, not stored
    TAntennaInfo antenna;
    CDBPoint point;
};

class CRTKBases : public CPointDataSet {
public:
    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return OT_RTKBASE; }
    bool AddNewPoint(CDBPoint& point, IMsgBox* msgBox, EAddPointCheckPointExistance check) override;
    bool DeletePoint(const CDBPoint& point) override;
    // The first base within the tolerance (degrees of latitude; the longitude
    // window widens by 1/cos of the latitude).
    bool FindRTKBase(double lat, double lon, double tolerance, CDBPoint& point) const;

protected:
    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    bool ExtractPointQMT(sqlite3_stmt* stmt, CDBPoint& point) const;
    bool FormSQLInsert(const CDBPoint& point, SqlCommand& cmd) override;
    bool FormSQLUpdate(const CDBPoint& point, SqlCommand& cmd) override;
    std::array<const char*, 3> CoordinateColumns() const override { return {"Lat", "Lon", "Hgt"}; }

private:
    friend class CJobDB;
    CRTKBases() : CPointDataSet("tab_RTKBases") {}
};
