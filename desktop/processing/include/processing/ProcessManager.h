// The processing manager of the open project: the twelve object lists that
// the map, trees and reports read (sites, stops, reference points, record
// sets, edges, solutions, vectors, triangles, loops, event files,
// single-point solutions, positions), their loads from the project
// database, the file import that turns receiver files into record sets,
// sites, stops and vectors, the deletions and edits that keep those rows
// consistent, and the progress and log windows of its long operations.
// Windows are reached through TQVX_ProcessHost, which the shell implements.
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/TimeScales.h"
#include "project/Feature.h"
#include "project/ObjectList.h"
#include "rawfiles/StreamFileInfo.h"
#include "utils/Progress.h"
#include "utils/UnpackBudget.h"
#include "utils/Unzipper.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvx {

class TQVX_Antenna;
class TQVX_BaseObject;
class TQVX_CrdProvider;
class TQVX_FileHeader;
class TQVX_EventsHeader;
class TQVX_Fiducial;
class TQVX_Occupation;
class TQVX_Position;
class TQVX_ProjectProperties;
class TQVX_Recordset;
class TQVX_Site;
class TQVX_SNG_Solution;
class TQVX_Solution;
class TQVX_Stop;
class TQVX_Vector;
class TQVX_YQVCoordSys;
struct TOccupationRecord;
struct PositionSettings;

using TFileInfoArray = std::vector<RFileInfo>;

// The description of a record set to create.
struct RQVX_Recordset {
    int32_t FileID = 0;
    std::string Name;
    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0, TimeInterval = 0;
    uint8_t RecType = 0;
    uint8_t KeepFlag = 0;
};

// The progress window of a long operation (gauge, caption, Cancel).
class TQVX_ProgressWindow {
public:
    virtual ~TQVX_ProgressWindow() = default;
    virtual void Show() = 0;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetGauge(int percent) = 0;
    // Hands the gauge and caption to the progress hooks.
    virtual void ForwardProgress() {}
    virtual bool CancelPressed() const = 0;
    virtual void SetCancelEnabled(bool enabled) {}
    // The item label beside the caption (centred on the bevel); HideItems hides it.
    virtual void ShowItems(const std::string& text, bool centred) {}
    virtual void HideItems() {}
    virtual void Resize(bool larger) {}
};

// The log window: the progress window with a memo of lines.
class TQVX_LogWindow {
public:
    virtual ~TQVX_LogWindow() = default;
    virtual void Show() = 0;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetGauge(int percent) = 0;
    virtual void ForwardProgress() {}
    virtual void SetButtonCaption(const std::string& text) {}
    virtual bool Cancelled() const = 0;
    virtual void AddLine(const std::string& line) = 0;
    virtual std::vector<std::string> Lines() const = 0;
};

// What the manager needs of the windows around it. Every operation has a
// quiet default, so logic runs (and is tested) without windows.
class TQVX_ProcessHost {
public:
    enum Tree : unsigned { kSourceTree = 1, kVectorTree = 2, kSiteTree = 4, kEventFileList = 8, kLayerTree = 16 };
    virtual ~TQVX_ProcessHost() = default;
    virtual std::unique_ptr<TQVX_ProgressWindow> CreateProgressWindow() { return nullptr; }
    virtual std::unique_ptr<TQVX_LogWindow> CreateLogWindow() { return nullptr; }
    // Lets pending window messages run.
    virtual void ProcessMessages() {}
    virtual void ShowError(const std::string& text) {}
    // A message of something the user should know that did not fail.
    virtual void ShowWarning(const std::string& text) { ShowError(text); }
    // A Yes/No confirmation; true for Yes.
    virtual bool Confirm(const std::string& text) { return false; }
    virtual bool HasMainWindow() const { return false; }
    // The main window and the map window.
    virtual void EnableMainWindows(bool enabled) {}
    virtual void RefreshTrees(unsigned trees) {}
    virtual void ShowEntireNetwork() {}
    virtual void RepaintMap() {}
    // The height-profile page: its mode (0 none, 1 solution, 2 record set) and object id.
    virtual int HeightProfileMode() const { return 0; }
    virtual int32_t HeightProfileObjectID() const { return 0; }
    virtual void ShowInHeightProfile(TQVX_Feature* object) {}
    virtual void EnableHeightProfile(bool enabled) {}
    virtual void CloseHeightProfile() {}
    // The run-time page of the main window and the vector it shows (0 none).
    virtual int32_t RunTimeVectorID() const { return 0; }
    virtual void ShowInRunTime(TQVX_Vector* vector) {}
    virtual void EnableRunTime(bool enabled) {}
    virtual void CloseRunTime() {}
    // The reports the scenario writes after an import (kind 0..16 with its objects).
    virtual void WriteReport(int kind, const std::vector<TQVX_Feature*>& objects) {}
    // The bounds (longitude and latitude in degrees) of the map window's
    // visible shapefile, LandXML and registered raster layers, then of the
    // dynamic layers and the field objects: the project extent takes them in.
    virtual std::vector<TBounds> MapLayerBounds() const { return {}; }
    // The file selection window over the linked tables of another project
    // (their names end in suffix): the chosen file ids, none after Cancel.
    virtual std::optional<std::vector<int32_t>> ChooseFilesToImport(const std::string& suffix, const std::string& caption) {
        return std::nullopt;
    }
    // The vector tree's handler of the end of processing.
    virtual std::function<void(bool)> ProcessingFinishedHandler() { return {}; }
};

class TQVX_ProcessManager;
// The writer of the binary vector files that ExportVectorFile hands its
// folder to; the import and export subsystem installs it.
using VectorFileWriter = std::function<void(TQVX_ProcessManager& manager, const std::string& folder)>;
void SetVectorFileWriter(VectorFileWriter writer);

class TQVX_ProcessManager {
public:
    static constexpr int kListCount = 12;
    // Layer masks: bit i stands for list i.
    static constexpr uint16_t kMaskNetwork = 243;         // 0, 1, 4, 5, 6, 7
    static constexpr uint16_t kMaskNetworkNoStops = 241;  // 0, 4, 5, 6, 7
    static constexpr uint16_t kMaskMerge = 115;           // 0, 1, 4, 5, 6

    // The project and parameter databases and the project's properties are
    // the caller's and must outlive the manager (or be replaced by SetProject).
    TQVX_ProcessManager(TXNV_Database* project, TXNV_Database* param, TQVX_ProjectProperties* properties,
                        TQVX_ProcessHost* host = nullptr);
    ~TQVX_ProcessManager();
    TQVX_ProcessManager(const TQVX_ProcessManager&) = delete;
    TQVX_ProcessManager& operator=(const TQVX_ProcessManager&) = delete;

    void SetProject(TXNV_Database* project, TQVX_ProjectProperties* properties);
    TXNV_Database* ProjectDatabase() const { return project_; }
    TXNV_Database* ParamDatabase() const { return param_; }
    TQVX_ProjectProperties* Properties() const { return properties_; }
    TQVX_ProcessHost& Host() const { return *host_; }

    // The process-wide manager of the main window (none before it exists).
    static TQVX_ProcessManager* Current();
    static void SetCurrent(TQVX_ProcessManager* manager);

    // ---- Object lists ----
    TQVX_ObjectList& List(int index) const { return *lists_.at(static_cast<size_t>(index)); }
    TQVX_ObjectList& Sites() const { return List(okSite); }
    TQVX_ObjectList& Stops() const { return List(okStop); }
    TQVX_ObjectList& ReferencePoints() const { return List(okReferencePoint); }
    TQVX_ObjectList& Recordsets() const { return List(okRecordset); }
    TQVX_ObjectList& Edges() const { return List(okEdge); }
    TQVX_ObjectList& Solutions() const { return List(okSolution); }
    TQVX_ObjectList& Vectors() const { return List(okVector); }
    TQVX_ObjectList& Triangles() const { return List(okTriangle); }
    TQVX_ObjectList& Loops() const { return List(okLoop); }
    TQVX_ObjectList& EventHeaders() const { return List(okEventFile); }
    TQVX_ObjectList& SngSolutions() const { return List(okSngSolution); }
    TQVX_ObjectList& Positions() const { return List(okPosition); }
    TQVX_ObjectList& FieldObjectList() const { return *fieldObjectList_; }

    // ---- Loads ----
    void LoadSites();
    void LoadStops();
    void LoadEdges();
    void LoadLoops();
    void LoadSolutions();
    void LoadSngSolutions();
    void LoadTriangles();
    void LoadEvents();
    void FetchPositions();
    // presentIds: the points of the parameter database to mark present.
    void LoadReferencePoints(bool fromProject, TQVX_ObjectList* target, const std::vector<int32_t>& presentIds);
    void ImportGnssStations(const std::string& path, int kind);
    void LoadGnssStations(const std::string& a, const std::string& b, const std::string& c);

    // ---- Finders ----
    TQVX_Recordset* RecordsetByID(int32_t id) const;
    TQVX_Recordset* RecordsetByName(const std::string& name) const;
    TQVX_Site* SiteByID(int32_t id) const;
    TQVX_Layer* LayerByName(const std::string& name) const;
    bool SolutionByLayerName(const std::string& name, TQVX_Solution*& solution, int32_t& fileId) const;
    bool HasSolutionLayer(const std::string& name) const;
    bool EventHeaderByLayerName(const std::string& name, int32_t& id, bool& isFirst) const;
    bool HasEventLayer(const std::string& name) const;
    TQVX_Site* RootSiteOfSolutionChain(TQVX_Site* site) const;

    // ---- Progress and log ----
    void ShowProgress(const std::string& caption);
    void ShowLogWindow(const std::string& caption);
    // Raises ExcCancelledByUser when Cancel was pressed.
    void StepProgress(double fraction);
    void ShowProgressItems(const std::string& text);
    void ShowProgressItemsCentered(const std::string& text);
    void ResizeProgressWindow(bool larger);
    void HideProgress();
    void HideLogWindow();
    TQVX_ProgressWindow* ProgressWindow() const { return progress_.get(); }
    TQVX_LogWindow* LogWindow() const { return log_.get(); }
    // The progress events handed to readers.
    void ReaderProgress(TQVX_BaseObject& sender, const std::string& text, bool& cancel, int percent);
    void ReaderLogProgress(TQVX_BaseObject& sender, const std::string& text, bool& cancel, int percent);

    // ---- Site positions and map ----
    void ResolveSitePositions();
    void ResolveSitePosition(TQVX_Site* site);
    void InvalidateLayers(uint16_t mask, bool redraw);
    void GetProjectExtent(TBounds& extent);

    // ---- Other operations ----
    // The binary vector files of the static solutions into a folder.
    void ExportVectorFile(const std::string& folder);
    static bool SameTextIgnoringBlanks(const std::string& a, const std::string& b);
    static int CompareVectorsByFirstRecordset(const TQVX_Vector* a, const TQVX_Vector* b);

    // ---- File import ----
    void ImportFiles(const TFileInfoArray& files, bool sortByName, bool unused = false);
    void ImportFileList(bool closeWindows);
    // False to end the run. fileIds: five slots, -1 where unused.
    bool ImportOneFile(RFileInfo& info, std::array<int32_t, 5>& fileIds, bool showErrors);
    void ImportNavigationFiles(const std::vector<std::string>& names);
    // Files of every kind the import reads, chosen together: the navigation
    // files first (the observations need their ephemerides), then the others
    // by the type their content gives, whatever their names; one message at
    // the end names every refused file and every file that gave no record
    // set or epochs without positions. With unpackArchives, a zip archive of
    // several files is unpacked into a temporary folder of its own (within
    // ArchiveLimits; an archive with an entry that would leave its folder, a
    // link or another special entry is refused whole, and told) and its
    // files join the list; an archive inside one is not unpacked again.
    void ImportGnssFiles(const std::vector<std::string>& paths, bool sortByName, bool unpackArchives = true);
    // The account of the last import, a line a file (or a record set) in the
    // order of the files: "BASE0080.23o: record set 1 (BASE), 601 epochs,
    // 601 with positions", "x.23n: navigation, 31 records; ionosphere: ...",
    // "y.obs: not a file this program reads", "x.zip: refused: entry ../a
    // escapes the folder", "day.zip: zip archive, 3 files unpacked" (its
    // files then named day.zip/BASE.23o); it also closes ImportLog.txt.
    const std::vector<std::string>& ImportAccount() const { return account_; }
    // The observation files the last import read again with the navigation
    // it brought (TakeBackFilesReadWithoutNavigation).
    int FilesReadAgain() const { return readAgain_; }
    // The project files (RinexFiles rows) each file of the last import
    // became, by its full name: the earlier file's where it was merged into
    // an earlier file of its receiver.
    const std::map<std::string, std::vector<int32_t>>& FileRowsRead() const { return fileRows_; }
    // The receiver files the last ImportGnssFiles gave the file list (not
    // its navigation, meteo or orbit files), those of its archives with the
    // full names they had while they were read (the names their RinexFiles
    // rows keep; the unpacked files themselves are gone).
    const std::vector<std::string>& ReceiverFilesRead() const { return receiverFiles_; }
    // The name of a site or record set from a file name, where the file has
    // no marker name: the station of a RINEX 2 short name (BASE0080.23o ->
    // BASE) or a RINEX 3 long name (ESBC00DNK_R_... -> ESBC), else the name
    // without its extensions.
    static std::string StationNameFromFileName(const std::string& fileName);
    void ImportFromProject(const std::string& path);
    void MergeWithEarlierFile(int32_t& fileId, std::string& fileName);
    void MoveFilePhaseOffsets(int32_t fromFile, int32_t toFile);
    void MergeReceiverFiles();
    void MergeFileGroup(const std::vector<int32_t>& fileIds);
    void WriteAutoReports();
    void DeleteOrphanEpochs();
    void RestoreEpochKeys();
    TFileInfoArray& PendingFiles() { return pending_; }

    // ---- Record sets, stops and vectors after import ----
    void SplitEpochsIntoRecordsets(int32_t fileId, bool stopAndGo, uint8_t keepFlag);
    std::unique_ptr<TQVX_Recordset> CreateRecordset(const RQVX_Recordset& description, bool noEpochUpdate);
    bool IsStaticRecordset(const TQVX_Recordset& recordset);
    void AssignSites(int32_t fileId, const TQVX_Site* templateSite, double maxDistance);
    void MakeStopsFromOccupations(int32_t fileId, int32_t recId, const std::string& fileName,
                                  gnss::models::GpsTime recordsetBegin, gnss::models::GpsTime recordsetEnd);
    std::unique_ptr<TQVX_Stop> CreateStop(int32_t recId, const TOccupationRecord& occupation, bool returnOnly,
                                          TXNV_Recordset* stopsTable);
    void BuildVectors();

    // ---- Implemented in ProcessManagerDelete.cpp ----
    void DeleteFileData(const std::vector<int32_t>& fileIds);
    void DeleteRecordsetData(const std::vector<int32_t>& recIds);
    void DeleteRecordsets(const std::vector<TQVX_Recordset*>& recordsets);
    void DeleteSite(TQVX_Site* site);
    bool DeleteSiteIfEmpty(TQVX_Recordset* recordset);
    void DeleteVectorSolutions(TQVX_Vector* vector);
    // The solutions of the record set positioned alone (its PPP track),
    // which its data or antenna no longer give; its track is drawn anew.
    void DeleteOwnSolutions(TQVX_Recordset& recordset);
    void DeleteSolution(TQVX_Solution* solution);
    void ReleaseStopsOfSolution(int32_t solutionId);

    // ---- Group commands of the map (ProcessManagerGroups.cpp) ----
    // Every fixed site of the group let go; site positions resolved again
    // and the layers of sites, stops, solutions and vectors redrawn. False
    // when none was fixed.
    bool FreeSites(const std::vector<TQVX_Site*>& sites);
    // Each vector's two record sets swapped and the vector written back,
    // in one transaction; with deleteSolutions their solutions go first
    // (triangles reloaded then). The vector list is sorted again.
    void InvertVectors(const std::vector<TQVX_Vector*>& vectors, bool deleteSolutions);
    // The solutions' adjustment flag set and written back; each redrawn.
    void SetAdjustmentFlags(const std::vector<TQVX_Solution*>& solutions, bool enabled);
    bool ClearProjectData();

    // ---- Implemented in ProcessManagerEdit.cpp ----
    void ChangeRecordsetAntenna(TQVX_Recordset* recordset, const TQVX_Antenna& oldAntenna);
    void ChangeStopAntenna(TQVX_Stop* stop, const TQVX_Antenna& oldAntenna);
    // settings: the caller's position-computation settings record, handed whole to the epoch.
    void RecomputeEpochCoordinates(TQVX_Recordset* recordset, const PositionSettings& settings);
    void RecordsetFromStop(TQVX_Stop* stop);
    void MakeStopsFromSolution(TQVX_Solution* solution, int minEpochs, double maxDistance);
    void SplitRecordsetAt(TQVX_Recordset* recordset, gnss::models::GpsTime time);
    bool CheckReferencePointSnaps();
    bool MakeReferencePointFromSite(TQVX_Site* site);
    // Holds the site at known coordinates: the point (of the project, its
    // group, name, position, sigmas and system filled; ID -1) becomes a
    // reference point of the project, or replaces the one of its name in its
    // group, and the site is placed on it and tied to it (snapped as a
    // reference site), so that an adjustment holds it. The stored point.
    TQVX_Fiducial* HoldSiteAt(TQVX_Site& site, std::unique_ptr<TQVX_Fiducial> point);
    static int32_t FindReferencePointId(TXNV_Database& database, const TQVX_Fiducial& point);
    // Field base stations and reference points by position, for the field
    // imports. The BCoordID of the AldoraBaseCoord row within 0.000000009 of
    // X, Y and Z in each value (the first by BCoordID), or of a row added at
    // X, Y, Z; with moveFound a found row takes X, Y, Z.
    static int32_t FindOrAddBaseCoord(TXNV_Database& database, double x, double y, double z, bool moveFound);
    // The first reference point (by PointID) within 0.00009 of X, Y and Z in
    // each value, of that group unless groupID is negative; 0 when none.
    static int32_t FindReferencePointXYZ(TXNV_Database& database, int32_t groupID, double x, double y, double z);

    // ---- Implemented in ProcessManagerSites.cpp ----
    bool IsProjectDatum(int32_t datumId) const;
    void AddReferencePoint(int32_t pointId);
    // A reference-point file into a store's points, and the document of
    // library points; raise ExceptionQVX (also when the file layer is absent).
    void ImportReferencePoints(const std::string& fileName, TXNV_Database* database);
    void ExportReferencePoints(const std::string& fileName, const std::string& pointIds);
    void DeleteReferencePoint(TQVX_Fiducial* point);
    void UpdateReferencePointUsers(TQVX_Fiducial* point);
    void DeletePosition(TQVX_Position* position);
    void DeleteStop(TQVX_Stop* stop);
    void AddRecordset(int32_t recordsetId);
    void AddSite(int32_t siteId);
    void RefreshRecordsetVectors(TQVX_Recordset* recordset, bool refreshRunTimeWindow);
    void SetReceiverRover(int32_t receiverId, bool isRover);
    bool EmulateReceiverData(gnss::models::GpsTime time);
    void ImportFolder(const std::string& folder, bool unpackArchives);

    // ---- Implemented in ProcessManagerMaps.cpp ----
    void LoadCoordSystems();
    void ClearCoordSystems();
    TQVX_YQVCoordSys* CoordSysByID(int32_t id);
    // The place in FieldCoordSystems of the loaded system of that
    // AldoraCoordSys row; -1 when none is loaded (or id is 0).
    int FieldCoordSysIndex(int32_t coordSysId) const;
    void AddFieldCoordSys(const std::string& name, int type, const std::string& guid, const std::string& definition);
    TQVX_YQVCoordSys* FindFieldCoordSys(const std::string& definition, const std::string& guid);
    void SaveFavoriteCoordSystems();
    TXNV_LayerProps* LayerPropsByID(int32_t styleId);
    TXNV_LayerProps* FindOrAddLayerProps(const TXNV_LayerProps& style, uint32_t options);
    void ClearLayerProps();
    void CreateFieldObjectLayer();
    void CreateDinLayers();
    void UpdateIntField(const std::string& table, const std::string& column, int32_t value, const std::string& keyColumn,
                        int32_t key);
    void UpdateTextField(const std::string& table, const std::string& column, const std::string& text,
                         const std::string& keyColumn, int32_t key);
    static void ResetExtent(TBounds& extent);
    static void ExtendExtent(TBounds& extent, const TBounds& other, bool unwrapLongitude);

    // ---- Fields ----
    // Set by the reference-station download before it imports: the map keeps
    // its view after the import (which clears the flag).
    static inline bool KeepMapView = false;
    // Whether the reader's progress texts replace the progress caption.
    bool ShowReaderCaptions = false;
    // The processing-completion callback recorded by an import.
    std::function<void(bool)> ProcessingFinished;
    bool EpochKeysDropped = false;
    bool SatHeaderKeysDropped = false;
    // The distinct datums of the project's reference points.
    std::vector<int32_t> ReferenceDatums;
    // The map's dynamic layers and field-object layer, each optional; the
    // map subsystem makes them, so they are held through their layer base.
    std::shared_ptr<TQVX_Layer> DinLayers;
    std::shared_ptr<TQVX_Layer> FieldObjectLayer;
    // The style cache and the field coordinate systems (shared pointers, so
    // the manager frees systems whose class it does not see).
    std::vector<std::unique_ptr<TXNV_LayerProps>> LayerPropsCache;
    std::vector<std::shared_ptr<TQVX_YQVCoordSys>> FieldCoordSystems;

    // ---- Hooks and helpers of the deletion, edit, site and map operations ----
    // The result of the nearest-object search of the map window's snapping.
    struct RNearestObject {
        uint8_t Found = 0;
        float ScreenX = 0, ScreenY = 0;
        double X = 0, Y = 0, Z = 0;
    };
    // What those operations need of the map window, the trees and the
    // program's other windows. The windows install them; each is optional.
    struct TQVX_ManagerHooks {
        std::function<void(uint32_t message, intptr_t wParam, intptr_t lParam)> PostToAllForms;
        // Removes a solution's track layer from the map (the layer tree follows).
        std::function<void(const std::string& layerName)> RemoveMapLayer;
        // The field-object layer (bound to the field-point tree) and the dynamic
        // layers made on the project database and loaded; the map's lists of
        // them are emptied first.
        std::function<std::shared_ptr<TQVX_Layer>(TXNV_Database& project)> MakeFieldObjectLayer;
        std::function<std::shared_ptr<TQVX_Layer>(TXNV_Database& project)> MakeDinLayers;
        std::function<void(const std::vector<int32_t>& pointIds)> ReloadFieldPointCoordinates;
        std::function<void()> CoordSystemsChanged;
        std::function<void()> DropMapFieldCoordSys;
        // The map's "Multilayer select" button and its current layer.
        std::function<bool()> MultilayerSelect;
        std::function<const TQVX_Layer*()> CurrentLayer;
        // The searches of the map's GIS layers and of the field-object layer.
        std::function<void(RNearestObject& result, double& best, double maxDistance, double latitude, double longitude,
                           bool multilayer)>
            NearestInMapLayers;
        // The site tree's level-2 node of an object (reference points, positions, stops).
        std::function<void(const TQVX_Feature& object)> DeleteSiteTreeNode;
        // The attach window's tie of a site to a reference point.
        std::function<void(TQVX_Site& site, const TQVX_Fiducial& point)> AssignFiducialToPoint;
        // The recordset properties dialog on an emulated file's header and the
        // emulation parameters dialog; true for OK.
        std::function<bool(TQVX_FileHeader& header)> RecordsetPropertiesDialog;
        std::function<bool(TQVX_CrdProvider& provider)> EmulationParametersDialog;
        // The style comparison of the maps with its options (a bit set of the
        // style groups symbol, line, region, text, label and picture).
        std::function<bool(const TXNV_LayerProps& a, const TXNV_LayerProps& b, uint32_t options)> SameStyle;
        // The reference-point files: a document or binary file read into a
        // store, and the document of library points (ids separated by commas).
        std::function<void(const std::string& fileName, TXNV_Database& database)> ImportReferencePointFile;
        std::function<void(const std::string& fileName, const std::string& pointIds)> ExportReferencePointFile;
        // The reference-station lists: one file imported for a system, and a
        // system's list downloaded and imported (system, user, password);
        // progress drives the progress window and answers its Cancel.
        std::function<void(const std::string& path, int sysId, const progress::Report& progress)> ImportStationList;
        std::function<void(const std::string& sysId, const std::string& user, const std::string& password,
                           const progress::Report& progress)>
            LoadStationList;
    };
    // What the field coordinate systems need of the coordinate-system
    // subsystem, which makes and reads the systems; installed with it.
    struct RCoordSysInfo {
        int32_t CoordSysID = 0;
        std::string Name, Kind, Definition;
        TGUID SysGuid;
    };
    struct TQVX_CoordSysHooks {
        // The project's system of an AldoraCoordSys row; null when it cannot be
        // built (the subsystem's own coordinate-system error), any other error raises.
        std::function<std::shared_ptr<TQVX_YQVCoordSys>(int32_t coordSysId)> LoadProjectSystem;
        std::function<RCoordSysInfo(const TQVX_YQVCoordSys& system)> Describe;
        std::function<void(TQVX_YQVCoordSys& system, const TGUID& guid)> SetGuid;
        // Frees the coordinate library's cached transformation.
        std::function<void()> ReleaseCachedTransformation;
        // The coordinate-system row writer (a new row gets a new SysGuid).
        std::function<void(TXNV_Recordset& row, const std::string& name, const std::string& definition, const std::string& kind)>
            WriteRecord;
    };
    TQVX_CoordSysHooks CoordSysHooks;
    TQVX_ManagerHooks Hooks;
    // Runs a station-list hook inside the progress window; an error is shown.
    void RunStationList(const std::function<void(const progress::Report&)>& run);
    // The program setting Snap (true when missing).
    bool SnapEnabled = true;
    // What one ZIP archive of an import may unpack to; an archive past it
    // is refused, and told in the account.
    microzip::Unzipper::Limits ArchiveLimits = microzip::Unzipper::kOutsideArchive;
    // What one import run may hold on disk unpacked, its archives and packed
    // files (zip, gzip, bzip2, compress) together, counted as written; a file
    // that would pass it is refused by name.
    uint64_t UnpackBudget = unpack::Budget::kJobBytes;
    void FindNearestObject(RNearestObject& result, double maxDistance, double latitude, double longitude);
    // The files of a folder and its subfolders (depth first, by name) whose
    // names match a mask ("?" one character, "*" any run, without regard to case).
    static void CollectFiles(const std::string& folder, const std::string& mask, gnss::files::ImportKind fileType,
                             TFileInfoArray& list);

private:
    // The budget of the import run in hand, and what its unpacked archives
    // hold of it until the run ends (StartImportRun makes both afresh).
    std::unique_ptr<unpack::Budget> unpackBudget_;
    std::unique_ptr<unpack::Held> archivesHeld_;
    // The rows of record sets and of what hangs on them, the record sets
    // given by a subquery of RecIDs.
    void DeleteRecordsetRows(const std::string& recIdQuery);
    // The solutions of record sets (of their vectors, and theirs positioned
    // alone) with what hangs on them, the record sets given by a subquery.
    void DeleteRecordsetSolutions(const std::string& recIdQuery);
    // A site's row with its edges, their loops and its node.
    void DeleteSiteRows(int32_t siteId);
    // Single-point solutions leaving their list; stops that pointed to them let go.
    void RemoveSngSolutions(const std::function<bool(const TQVX_SNG_Solution&)>& which);
    void ResetVectorProcessing(TQVX_Vector* vector);
    void PostSolutionsChanged();
    // The occupations of one DeleteStop (its own and its neighbours).
    void MergeStopOccupation(TQVX_Stop& stop);
    void SnapSiteToPoint(TQVX_Site& site, const TQVX_Fiducial& point);
    // One stop of fixed kinematic results with its single-point solution; false without results.
    bool MakeStopFromGroup(TQVX_Solution& solution, const std::string& name, gnss::models::GpsTime begin,
                           gnss::models::GpsTime end);
    std::unique_ptr<TQVX_Site> LoadSiteRow(int32_t siteId);
    TQVX_Site* FindOrLoadSite(int32_t siteId);
    // The files of a zip archive of the run, unpacked into a new temporary
    // folder (added to temps, which the caller removes); none when it was
    // refused. The account tells either, and every entry left out.
    std::vector<std::string> UnpackArchive(const std::string& archive, std::vector<std::string>& temps);
    // A file's name in the account: its name, or archive/entry for a file of
    // an archive the run unpacked.
    std::string AccountName(const std::string& path) const;

    // The import of one file inside its transaction (steps after the duplicate test).
    bool ReadAndSplitFile(RFileInfo& info, std::array<int32_t, 5>& fileIds, bool showErrors);
    void LoadRecordsetList();
    std::string ProjectFolder() const;
    void WriteImportLog();
    // A refusal or skip of the run: one import-log line (in the log window
    // when it is open), and a place in the closing message.
    // A RINEX clock file kept whole in the project, or refused by name.
    void KeepPreciseClocks(const std::string& path);
    // An antenna calibration, bias, ocean-loading or ERP file kept whole for
    // the processing (rawfiles/ProcessingFiles.h), told in the account.
    void KeepProcessingProduct(const std::string& path);
    // A SINEX file's stations as reference points, told in the account.
    void ImportSinex(const std::string& path);
    void NoteRefused(const std::string& fileName, const std::string& reason);
    void NoteSkipped(const std::string& fileName, const std::string& reason);
    // "3 files imported, 1 refused: ..." when anything was refused or
    // skipped, or a file gave no record set or epochs without positions; a
    // receiver file that gave no record set counts as refused.
    void ShowImportSummary(const std::string& files);
    // A run begins: counts, account and merges of the last one forgotten.
    void StartImportRun();
    // One line of the account; notable lines also reach the closing message.
    void NoteAccount(const std::string& line, bool notable);
    // The account of a file the reader read: its record sets with their
    // epochs and positions, why epochs lack positions; true when its epochs
    // became no record set at all.
    bool AccountFile(const std::string& fileName, const std::array<int32_t, 5>& ids,
                     const std::array<int32_t, 5>& epochsBeforeSplit, const std::string& whyNoPositions);
    // Observation files read before the navigation of their time came: none
    // of their epochs has a position, so their record sets have no site and
    // no vector. Where the project's navigation now covers a file's epochs,
    // the file is still where it was read from, and no vector or solution
    // hangs on its record sets, its record sets go (told in the account) and
    // its path is returned, to be read again with the navigation.
    std::vector<std::string> TakeBackFilesReadWithoutNavigation();
    // Whether two files (their RinexFiles rows) are one receiver's: a real
    // receiver number, the same marker, approximate positions within 100 m;
    // false says why in why.
    bool SameReceiverFiles(int32_t fileA, int32_t fileB, std::string& why);
    // Closes a run: the account into the import log, the log written, the message.
    void FinishImportRun(const std::string& files);
    void DropKeys(const char* table, std::initializer_list<const char*> indexes);
    double ProjectSpaceLeft(int64_t extraBytes) const;
    void ClearResolvedMarks();

    TXNV_Database* project_ = nullptr;
    TXNV_Database* param_ = nullptr;
    TQVX_ProjectProperties* properties_ = nullptr;
    TQVX_ProcessHost* host_ = nullptr;
    std::unique_ptr<TQVX_ProcessHost> ownHost_;
    std::unique_ptr<TQVX_ProgressWindow> progress_;
    std::unique_ptr<TQVX_LogWindow> log_;
    std::array<std::unique_ptr<TQVX_ObjectList>, kListCount> lists_;
    std::unique_ptr<TQVX_ObjectList> fieldObjectList_;
    TFileInfoArray pending_;
    std::vector<const TQVX_Site*> resolved_;
    int imported_ = 0;
    int readAgain_ = 0;
    // set while ImportGnssFiles runs: its parts count into one summary
    bool oneSummary_ = false;
    std::vector<std::string> refused_, skipped_;
    std::vector<std::string> importNotes_;  // import-log lines written without the log window
    std::vector<std::string> account_;
    std::vector<std::string> notable_;  // the account's lines for the closing message
    std::map<std::string, std::vector<int32_t>> fileRows_;
    std::vector<std::string> receiverFiles_;
    // while a run reads them: the folders of its unpacked archives, each with the archive's name
    std::vector<std::pair<std::string, std::string>> unpackedFolders_;
};

}  // namespace qvx
