// The point features of a job's background maps, one layer or all layers.
#pragma once

#include "storage/PointDataSet.h"

class CBackgroundMapPoints : public CPointDataSet {
public:
    void SetLayerID(int layer) { layer_ = layer; }
    int GetLayerID() const { return layer_; }
    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return OT_BACKGROUND; }
    bool AddNewPoint(CDBPoint& point, IMsgBox* msgBox, EAddPointCheckPointExistance check) override;
    bool DeleteAllPoints() override;

protected:
    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    bool FormSQLInsert(const CDBPoint& point, SqlCommand& cmd) override;
    bool FormSQLUpdate(const CDBPoint& point, SqlCommand& cmd) override;
    std::string FormWHERE() const override;

private:
    friend class CJobDB;
    CBackgroundMapPoints() : CPointDataSet("tab_BackgroundMapPoints") {}
    int layer_ = -1;
};
