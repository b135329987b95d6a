// One table of a job seen as a cursor, a store of points and a map layer:
// iteration, finds by id, name or coordinate, insertion with a name check,
// update, deletion with its dependent rows, and the layer's extents.
#pragma once

#include "storage/DBPoint.h"
#include "storage/MapLayer.h"
#include "storage/SqlCommand.h"

#include <array>
#include <mutex>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;
class CJobDB;

class CPointDataSet : public IMapLayer {
public:
    explicit CPointDataSet(std::string tableName);
    ~CPointDataSet() override;
    CPointDataSet(const CPointDataSet&) = delete;
    CPointDataSet& operator=(const CPointDataSet&) = delete;

    // IMapPointIteratorWithExtents / IMapLayer
    bool GetMapExtents(double& minN, double& minE, double& maxN, double& maxE) override;
    IMapPointIterator* GetMapPoints(double, double, double, double) override { return this; }
    bool SavePlotCacheFile() override { return false; }
    bool ResetTransaction() override;

    // IMapPointIterator
    bool GetFirstPoint() override { return ToFirstPoint(); }
    bool GetNextPoint(TMapPointInfo& info) override;
    bool GetNextPoint(CS::TCoordinate* coord, std::vector<std::u16string>* texts) override;
    int GetPointCount() const override;
    std::u16string GetFileName() const override { return u"fff"; }

    // IMapLayerSettings
    bool GetLayerSettings(TMapLayerSettings& settings) override;
    bool SetLayerSettings(const TMapLayerSettings& settings) override;
    bool IsLayerVisible() const override;

    virtual std::u16string GetDataSetName() const = 0;
    virtual EObjectType GetDataSetType() const = 0;
    virtual bool ToFirstPoint() const;
    virtual bool ToNextPoint(CDBPoint& point) const;
    virtual bool FindPoint(const CS::TCoordinate& coord, CDBPoint& point) const;
    virtual bool FindPoint(const std::u16string& name, CDBPoint& point) const;
    virtual bool FindPoint(int id, CDBPoint& point) const;
    virtual bool IsPointExist(const std::u16string& name) const;
    virtual bool IsPointLikeExist(const std::u16string& prefix) const;
    // The first free "name_N" for N from 2 to 999; empty when all are taken.
    virtual std::u16string GenerateNewPointName(const std::u16string& name);
    virtual bool AddNewPoint(CDBPoint& point, IMsgBox* msgBox, EAddPointCheckPointExistance check);
    virtual bool UpdatePoint(const CDBPoint& point);
    virtual bool DeletePoint(const CDBPoint& point);
    virtual bool DeleteAllPoints();
    virtual bool BeginTransaction();
    virtual bool CommitTransaction();
    virtual bool IsDatasetChanged() const { return changed_; }
    virtual void SetDatasetChanged() { changed_ = true; }
    virtual void ResetDatasetChanged() { changed_ = false; }
    virtual CJobDB* GetJobDB() const { return job_; }

    int GetVersion() const { return version_; }
    const std::string& GetTableName() const { return table_; }

    // Binding to the job's connection; the job calls these on open and close.
    bool AttachDB(CJobDB* job, sqlite3* db, int version);
    bool Close();

protected:
    virtual bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const = 0;
    virtual bool FormSQLInsert(const CDBPoint& point, SqlCommand& cmd) = 0;
    virtual bool FormSQLUpdate(const CDBPoint& point, SqlCommand& cmd) = 0;
    // A WHERE fragment with its leading blank; it holds numbers only.
    virtual std::string FormWHERE() const { return {}; }
    // A whole SELECT replacing "SELECT * FROM table WHERE"; empty for none.
    virtual std::string FormSELECTAll() const { return {}; }
    // A SELECT of one row whose id is bound to its one "?"; empty for none.
    virtual std::string FormFormatForFind() const { return {}; }
    // The north, east and height columns of the table.
    virtual std::array<const char*, 3> CoordinateColumns() const { return {"n", "e", "h"}; }

    void ResetDataSet() const;
    bool PrepareStatement() const;
    int ExecuteSQLInsert(const SqlCommand& cmd);
    bool ExecuteSQLUpdate(const SqlCommand& cmd);
    bool ExecuteSQL(const std::string& text, std::initializer_list<SqlValue> values = {});
    bool IsQMT() const;
    sqlite3* Connection() const { return db_; }
    bool FindFirst(const SqlCommand& cmd, CDBPoint& point) const;
    // Runs a cached write statement; SQLITE_DONE on success.
    int RunCached(const SqlCommand& cmd);
    void ClearWriteCache();

    std::string table_;
    TMapLayerSettings settings_;

private:
    int version_ = 0;
    sqlite3* db_ = nullptr;
    mutable sqlite3_stmt* stmt_ = nullptr;
    mutable std::recursive_mutex lock_;
    // Insert and update statements, prepared once and bound again per row.
    std::unordered_map<std::string, sqlite3_stmt*> writeCache_;
    SqlCommand writeCmd_;                 // the row being added or updated
    sqlite3_stmt** lastWrite_ = nullptr;  // writeCache_'s entry of lastWriteText_ (its nodes stay put)
    std::string lastWriteText_;
    bool changed_ = true;
    CJobDB* job_ = nullptr;
};
