// One field job: the SQLite file of a survey job with its fixed schema, its
// settings, coordinate systems, codes, styles, localizations, survey records,
// media, history and one data set for each point table.
#pragma once

#include "storage/BackgroundMapPoints.h"
#include "storage/CodeDataSets.h"
#include "storage/Codes.h"
#include "storage/ComplexObjects.h"
#include "storage/EquipmentInfo.h"
#include "storage/HostInterfaces.h"
#include "storage/JobHistory.h"
#include "storage/Localization.h"
#include "storage/Media.h"
#include "storage/PointTables.h"
#include "storage/RTKBases.h"
#include "storage/RoadDataSets.h"
#include "storage/SurveyInfo.h"
#include "storage/JobTransformations.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

struct BackgroundLayerInfo {
    int32_t id = 0;
    std::u16string description;
    int32_t representation = 0;
};

class CCodeDataSetArrayPtr : public std::vector<std::unique_ptr<CCodeDataSet>> {};

class CJobDB {
public:
    static constexpr int CURRENT_DB_VERSION = 50;
    static constexpr int MIN_SUPPORT_VERSION = 20;
    static constexpr int MIN_SUPPORT_QMT_VERSION = 5;

    enum ECodeMapLayers { CodeLayersKept = 1, CodeLayersReplaced = 2 };

    CJobDB();
    virtual ~CJobDB();
    CJobDB(const CJobDB&) = delete;
    CJobDB& operator=(const CJobDB&) = delete;

    // Lifecycle
    bool New(const std::u16string& name, IProgressThreadDlg* progress = nullptr, const std::u16string& caption = {});
    bool Open(const std::u16string& name);
    bool Close();
    bool IsOpen() const { return db_ != nullptr; }
    std::u16string GetJobName();
    bool IsQMTJob() const { return qmt_; }
    void SetIMessageBox(IMessageBox* box) { msgBox_ = box; }
    void ReleaseIMessageBox() { msgBox_ = nullptr; }
    bool IsCodeTabChanged() const { return codeTabChanged_; }
    void ResetCodeTabChanged() { codeTabChanged_ = false; }
    bool IsJobWasClosed() const { return jobWasClosed_; }
    void ResetJobWasClosedParam() { jobWasClosed_ = false; }
    int GetDBVersion() const { return version_; }
    const std::u16string& GetFileName() const { return fileName_; }

    // Settings and transactions
    std::u16string GetSetting(const std::u16string& key, const std::u16string& def);
    bool SetSetting(const std::u16string& key, const std::u16string& value);
    int GetIntSetting(const std::u16string& key, int def);
    bool BeginTransaction();
    bool CommitTransaction();
    bool RollbackTransaction();

    // Coordinate systems and transformations
    CS::CSVSIDs GetCS_CWSIds();
    bool GetCWS(CS::TCoordinateSystem& system, bool byUserName);
    bool SetCWS(const CS::TCoordinateSystem& system);
    bool GetCS(const CS::CSID& id, CS::TCS& cs, bool byUserName);
    bool AddCS(const CS::TCS& cs);
    bool DeleteCS(const CS::TCS& cs);
    CS::CSID GetGeoidId();
    bool SetGeoidId(const CS::CSID& id);
    CS::CSVSIDs GetBaseReferenceFrame();
    bool SetReferenceFrame(const CS::CSVSIDs& ids);
    void GetCS_UserCSName(std::u16string& name);
    bool SetCS_UserCSName(const std::u16string& name);
    CS::TCoordinateFormat GetCS_MeasureUnits();
    bool SetCS_MeasureUnits(const CS::TCoordinateFormat& format);
    CS::ECoordinateOrder GetCS_CoordinateOrder();
    bool SetCS_CoordinateOrder(CS::ECoordinateOrder order);
    bool GetCS_InvertedLocalAxis();
    bool SetCS_InvertedLocalAxis(bool inverted);
    std::u16string GetTransformationName();
    void SaveTransformationName(const std::u16string& name);
    bool GetTransformation(const CS::CSVSIDs& source, const CS::CSVSIDs& target, std::u16string& xml);
    bool AddTransformation(const CS::CSVSIDs& source, const CS::CSVSIDs& target, const std::u16string& xml);
    bool DeleteTransformation(const CS::CSVSIDs& source, const CS::CSVSIDs& target);
    int GetTransformationCounter() const { return transformationCounter_; }
    CTransformations& GetTransformations() { return transformations_; }

    // Feature codes
    std::u16string GetCurCodeLibraryName();
    void SetCurCodeLibraryName(const std::u16string& name);
    std::u16string GetCurCodeName();
    void SetCurCodeName(const std::u16string& name);
    // A clause is empty or " ORDER BY <column> [ASC|DESC]" over tab_Codes;
    // any other text is refused, never run.
    bool GetCodeNames(std::vector<std::u16string>& list, const std::u16string& clause) const;
    bool GetCodeNamesForLayer(std::vector<std::u16string>& list, int layer) const;
    bool GetCodeNamesForGroup(std::vector<std::u16string>& list, const std::u16string& group, const std::u16string& clause) const;
    bool GetCodeNamesWithDescriptions(std::vector<std::u16string>& list, const std::u16string& clause,
                                      const std::u16string& group) const;
    bool GetCodeNamesWithDescriptionsAndNumbers(std::vector<std::u16string>& list, const std::u16string& clause,
                                                const std::u16string& group) const;
    bool GetCodeGroups(std::vector<std::u16string>& list, const std::u16string& parent) const;
    bool AddCodeGroup(const std::u16string& group, const std::u16string& description, const std::u16string& parent);
    bool RenameCodeGroup(const std::u16string& oldName, const std::u16string& newName);
    bool DeleteCodeGroup(const std::u16string& group);
    bool SetUseCode(const std::u16string& code);
    bool GetCode(const std::u16string& name, TCode& code);
    bool IsCodeExist(const std::u16string& name);
    bool SetCode(TCode& code);
    bool DeleteCode(const std::u16string& name);
    TDomain GetDomain(int id) const;
    bool GetValueListForDomain(int id, std::vector<std::u16string>& list) const;
    bool AddFeatureValues(int pointId, EObjectType type, const std::vector<TFeatureValue>& values);
    bool GetFeatureValues(int pointId, EObjectType type, std::vector<TFeatureValue>& values);

    // Representations
    bool GetRepresentation(int id, TMapLayerSettings& settings);
    bool SetRepresentation(TMapLayerSettings& settings);
    bool GetRepresentationForCode(const std::u16string& code, TMapLayerSettings& settings);
    bool DeleteRepresentation(int id);

    // Map layers
    bool GetBackgroundLayers(std::vector<int32_t>& list);
    int AddBackgroundMapLayer(const std::u16string& description, TMapLayerSettings& settings);
    bool DeleteBackgroundMapLayer(int id);
    bool DeleteBackgroundMapLayer(const std::u16string& description);
    int GetBackgroundLayerInfo(int id, BackgroundLayerInfo& info);
    int GetBackgroundLayerInfo(const std::u16string& description, BackgroundLayerInfo& info);
    void GetMapLayers(std::vector<IMapLayer*>& list, unsigned mask);
    void GetMapLayersEx(std::vector<IMapLayer*>& list, unsigned mask);
    void AddMapLayerEx(int representation, std::vector<IMapLayer*>& list, IMapLayer& dataSet);
    ECodeMapLayers GetIMapLayerPrtVectorWithCodes(std::vector<IMapLayer*>& list, unsigned mask);

    // Data sets
    CSurveyPoints& GetSurveyPoints() { return surveyPoints_; }
    CSurveyPointsWithSurveyInfo& GetSurveyPointsWithSurveyInfo() { return surveyPointsInfo_; }
    CControlPoints& GetControlPoints() { return controlPoints_; }
    CDesignPoints& GetDesignPoints() { return designPoints_; }
    CIsolinePoints& GetIsolinePoints() { return isolinePoints_; }
    CTotalStationPoints& GetTSPoints() { return tsPoints_; }
    CRTKBases& GetRTKBases() { return rtkBases_; }
    CCurPosDataSet& GetCurPosBaseDataSet() { return curPos_; }
    CCurPosPathDataSet& GetCurPosTrailDataSet() { return curPosTrail_; }
    CComplexObjects& GetAllComplexObjects() { return allObjects_; }
    CComplexObjects& GetPolylines() { return polylines_; }
    CComplexObjects& GetPolygons() { return polygons_; }
    CComplexObjects& GetPolylinesPolygons() { return polylinesPolygons_; }
    CComplexObjects& GetIsolines() { return isolines_; }
    CComplexObjects& GetTriangles() { return triangles_; }
    CRoadsEx& GetRoadsEx() { return roads_; }
    CRoadStartPointsEx& GetRoadStartPointsEx() { return roadStartPoints_; }
    CRoadHAlignLinesEx& GetRoadHAlignLinesEx() { return roadLines_; }
    CRoadHAlignArcsEx& GetRoadHAlignArcsEx() { return roadArcs_; }
    CRoadHAlignSpiralsEx& GetRoadHAlignSpiralsEx() { return roadSpirals_; }
    CRoadVAlignGradesEx& GetRoadVAlignGradesEx() { return roadGrades_; }
    CRoadVAlignParabolsEx& GetRoadVAlignParabolsEx() { return roadParabolas_; }
    CRoadXSectionsEx& GetRoadXSections() { return roadXSections_; }
    CRoadXSectionTemplatesEx& GetRoadXSectionTemplates() { return roadTemplates_; }
    CRoadXSectionTemplateSegmentsEx& GetRoadXSectionTemplateSegments() { return roadSegments_; }
    CBackgroundMapPoints& GetBackgroundMapLayer(int layer);

    bool AddSurveyPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check);
    bool AddControlPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check);
    bool AddDesignPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check);
    bool AddComplexObject(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check);
    bool AddBackgroundMapPoint(CDBPoint& p, IMsgBox* box, EAddPointCheckPointExistance check);

    // Media files
    bool GetMedia(int id, TMedia& media);
    bool GetMediasForPoint(int pointId, int pointType, std::vector<TMedia>& list);
    bool GetAllMedias(std::vector<TMedia>& list);
    int AddMedia(const TMedia& media);
    bool ReplaceMedia(int id, const TMedia& media);
    bool DeleteMedia(int id, bool deleteFile);
    bool DeleteAllMediasForPoint(int pointId, int pointType, bool deleteFiles);
    std::u16string GetJobFolder();
    std::u16string GetJobMediaFolder();
    std::u16string GenerateMediaFileName(const std::u16string& base, const std::u16string& extension);

    // Localizations
    bool GetLocalization(int id, bool withPoints, CS::CLocalization& loc);
    bool FindLocalization(const CS::CSVSIDs& source, const CS::CSVSIDs& target, bool withPoints, CS::CLocalization& loc);
    bool SetLocalization(CS::CLocalization& loc);
    std::u16string CreateLocalizationXML(const CS::CLocalization& loc);

    // RTK bases
    bool AddRTKBase(CRTKBase& base);
    bool GetRTKBase(int id, CRTKBase& base);
    bool GetRTKBase(double lat, double lon, double hgt, CRTKBase& base);
    bool UpdateRTKBaseID(const CRTKBase& base);

    // Survey records
    bool AddSurveyInfo(TSurveyInfo& info);
    bool GetSurveyInfo(int id, TSurveyInfo& info);
    // Survey records for one pass over points, which name them mostly in
    // ascending order (often one record for many points): one statement walks
    // the table forward, and only a record behind it or far ahead costs a new
    // search. The statement stays open while the object lives; the job must
    // outlive it.
    class SurveyInfoScan {
    public:
        explicit SurveyInfoScan(CJobDB& job);
        ~SurveyInfoScan();
        SurveyInfoScan(const SurveyInfoScan&) = delete;
        SurveyInfoScan& operator=(const SurveyInfoScan&) = delete;
        bool Get(int id, TSurveyInfo& info);

    private:
        void Advance();
        CJobDB& job_;
        sqlite3_stmt* st_ = nullptr;
        bool onRow_ = false;
        long long rowId_ = 0;
        TSurveyInfo last_;
        bool haveLast_ = false;
    };
    bool UpdateSurveyInfo(TSurveyInfo& info);
    bool AddStakeoutInfo(TStakeoutInfo& info);
    bool GetStakeoutInfoById(int id, TStakeoutInfo& info);
    bool GetStakeoutInfoBySurveyId(int surveyPointId, TStakeoutInfo& info);
    bool GetStakeoutInfoByDesignId(int designPointId, EObjectType type, TStakeoutInfo& info);
    bool AddTSMeasurement(TTSMeasurement& m);
    bool GetTSMeasurementById(int id, TTSMeasurement& m);
    bool AddRawData(const std::vector<uint8_t>& data);
    // The blob of a row; false when there is none.
    bool GetRawData(int id, std::vector<uint8_t>& data);
    bool AddAntenna(TAntennaInfo& antenna);
    bool GetAntenna(int id, TAntennaInfo& antenna);

    // History
    void AddToJobHistory(const std::u16string& text, TJobHistoryRecord::EJobHistoryPriority priority);
    const CJobHistory& GetJobHistory() const { return history_; }

    // Lookups across data sets
    CPointDataSet* GetPointDataSetByType(EObjectType type);
    CPointDataSet* FindPoint(int id, EObjectType type, CDBPoint& point);
    CPointDataSet* FindPoint(const std::u16string& name, EObjectType type, CDBPoint& point);
    bool DeletePoint(int id, EObjectType type);
    bool GetDBPointByDBObject(const TDBObject& object, CDBPoint& point);
    bool IsOneOfDataSetsChanged();
    std::u16string GetComplexObjectsForPoint(const CDBPoint& point, bool withOrder);
    bool GetComplexObjectsForPoint(const CDBPoint& point, int& objectId, std::u16string& names, EObjectType& type);
    bool IsPointRefToComplexObject(const CDBPoint& point);
    int GetCountOfComplexObjectsForPoint(const CDBPoint& point);
    bool GetEquipmentInfo(TEquipmentInfo& info);
    bool GetEquipmentInfo(std::u16string& receiverName, std::u16string& receiverSN, std::u16string& antenna,
                          std::u16string& controllerName, std::u16string& controllerSN);
    bool SetEquipmentInfo(const TEquipmentInfo& info);
    bool LoadSurveyTrajectoriesFromDataBase(std::vector<CDBPoint>& list);
    bool GetTrajectoryEpochs(int trajectoryId, std::vector<CDBPoint>& list);

    sqlite3* Connection() const { return db_; }

private:
    friend class CPointDataSet;
    friend class CRTKBases;

    std::u16string PrepareJobFileName(const std::u16string& name);
    void SetJobName(const std::u16string& path);
    int GetVersion(const std::string& table);
    bool IsTableExist(const std::string& table) { return GetVersion(table) > 0; }
    bool CreateTable(const char* name, const char* columns, int version, int subversion);
    bool GetTableVersion(const std::string& table, int& version, int& subversion);
    bool CheckOrCreateTables();
    void UpgradeColumns(int version);
    void AttachDBToPoints();
    void DetachDBToPoints();
    bool AddDefaultValues();
    bool AddPredefinedRepresentations();
    int LocalMessageBox(const std::u16string& text, const std::u16string& caption, int type, int icon);
    bool ExecuteSQL(const std::string& statement, const std::u16string& caption, const std::vector<SqlValue>& values = {});
    int ExecuteInsertSQL(const SqlCommand& cmd);
    bool SetCS_CWSIds2(const CS::CSID& cs, const CS::CSID& vs);
    bool SetCS_CWSIds2(const CS::CSVSIDs& ids);
    int SetDefaultCodeRepresentation();
    void FillCodeDataSetArrayPtr(std::vector<IMapLayer*>& list);
    bool GetSurveyInfoQMT(int id, TSurveyInfo& info);
    bool GetStakeoutInfo(const SqlCommand& cmd, TStakeoutInfo& info);
    bool GetTSMeasurement(const SqlCommand& cmd, TTSMeasurement& m);
    bool ListCodes(std::vector<std::u16string>& list, const std::string& select, const std::u16string& clause,
                   const std::vector<SqlValue>& values, int form) const;
    bool DeleteMediaFile(const std::u16string& name);
    bool OpenConnection(const std::u16string& file, bool create);
    bool BuildNewJob(IProgressThreadDlg* progress, const std::u16string& caption);

    sqlite3* db_ = nullptr;
    // The survey-record lookup runs once a point on an import: prepared once a connection.
    sqlite3_stmt* surveyInfoQuery_ = nullptr;
    CSurveyPoints surveyPoints_;
    CSurveyPointsWithSurveyInfo surveyPointsInfo_;
    CControlPoints controlPoints_;
    CDesignPoints designPoints_;
    CIsolinePoints isolinePoints_;
    CTotalStationPoints tsPoints_;
    CComplexObjects allObjects_{OT_NONE, OT_NONE};
    CComplexObjects polygons_{OT_POLYGON, OT_NONE};
    CComplexObjects polylines_{OT_POLYLINE, OT_NONE};
    CComplexObjects polylinesPolygons_{OT_POLYLINE, OT_POLYGON};
    CComplexObjects isolines_{OT_ISOLINE, OT_NONE};
    CComplexObjects triangles_{OT_TRIANGLE, OT_NONE};
    CRoadsEx roads_;
    CRoadStartPointsEx roadStartPoints_;
    CRoadHAlignLinesEx roadLines_;
    CRoadHAlignArcsEx roadArcs_;
    CRoadHAlignSpiralsEx roadSpirals_;
    CRoadVAlignGradesEx roadGrades_;
    CRoadVAlignParabolsEx roadParabolas_;
    CRoadXSectionsEx roadXSections_;
    CRoadXSectionTemplatesEx roadTemplates_;
    CRoadXSectionTemplateSegmentsEx roadSegments_;
    CRTKBases rtkBases_;
    CCodeDataSetArrayPtr codeLayers_;
    CCurPosDataSet curPos_;
    CCurPosPathDataSet curPosTrail_;
    CBackgroundMapPoints background_;
    CJobHistory history_;
    CTransformations transformations_;

    IMessageBox* msgBox_ = nullptr;
    int version_ = 0;
    bool jobWasClosed_ = false;
    bool codeTabChanged_ = true;
    int transformationCounter_ = 0;
    bool qmt_ = false;
    bool repTitleType2_ = false;  // tab_Representations has titletype2
    std::u16string fileName_;
};

CJobDB& GetJobDB();
void SetJobDB(CJobDB* job);
