// Lines and areas built from job points: polylines, polygons, isolines and
// triangles, and the ordered parts of one object.
#pragma once

#include "storage/PointDataSet.h"

class CComplexObject;

class CComplexObjects : public CPointDataSet {
public:
    CComplexObjects(EObjectType first, EObjectType second);

    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return first_; }
    bool DeletePoint(const CDBPoint& point) override;
    bool DeleteAllPoints() override;
    bool IsDatasetChanged() const override;
    void ResetDatasetChanged() override;
    virtual bool GetComplexObject(int id, CComplexObject& object) const;

protected:
    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    bool FormSQLInsert(const CDBPoint& point, SqlCommand& cmd) override;
    bool FormSQLUpdate(const CDBPoint& point, SqlCommand& cmd) override;
    std::string FormWHERE() const override;

private:
    CComplexObjects* AllObjects() const;
    EObjectType first_;
    EObjectType second_;
};

class CComplexObject : public CPointDataSet {
public:
    explicit CComplexObject(int objectId = 0);

    void Init(int objectId, CJobDB* job, sqlite3* db, int version);
    int GetObjectId() const { return objectId_; }
    std::u16string GetDataSetName() const override { return u"Complex Object"; }
    EObjectType GetDataSetType() const override { return OT_POLYLINE; }

    using CPointDataSet::AddNewPoint;
    using CPointDataSet::DeletePoint;
    using CPointDataSet::FindPoint;
    using CPointDataSet::GetNextPoint;
    bool AddNewPoint(int partId, EObjectType partType, int orderNumber, IMsgBox* msgBox = nullptr,
                     EAddPointCheckPointExistance check = CheckNone);
    bool DeletePoint(int partId, EObjectType partType);
    bool DeleteAllPoints() override;
    virtual bool DeleteAllPointsItself();
    bool GetLastPoint(CDBPoint& point) const;
    bool FindPoint(int partId, EObjectType partType, CDBPoint& point) const;
    // The next part as the point it names.
    bool ToNextRealPoint(CDBPoint& point) const;
    bool GetNextPoint(TMapPointInfo& info) override;

protected:
    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    bool FormSQLInsert(const CDBPoint& point, SqlCommand& cmd) override;
    bool FormSQLUpdate(const CDBPoint& point, SqlCommand& cmd) override;
    std::string FormWHERE() const override;

private:
    void MarkJobChanged(EObjectType partType);
    std::u16string GetPointType(EObjectType type) const;
    int objectId_;
};
