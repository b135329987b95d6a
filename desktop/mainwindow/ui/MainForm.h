// The main window of the desktop program: menus, tool bars, the six docked
// tree pages, the map panel and the page forms below it; it opens, creates
// and closes projects (menu, command line, recent list), routes the posted
// messages of workers and other windows, keeps the options, exports the
// map, shows the project database's size against the 2 GiB limit and sends
// a project to the online processing service and opens the result.
#pragma once

#include <QPointer>

#include "MLangForm.h"
#include "mainwindow/MainFormRoutines.h"

#include <array>
#include <functional>
#include <optional>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QWidget;

namespace qvx {

struct TEventMapHooks;
class TQVX_EventForm;
class TQVX_ProjPropsForm;

class TQVX_YQVTableForm;
struct RProjectTableLinks;
struct RYQVTableLinks;

class TQVX_YQVCoordSys;

class TQVX_DataForm;
class TLocalProcessingService;
class TQVX_GisTreeForm;
class TQVX_LayerTreeForm;
class TQVX_MapLayer;
class TQMV_ID;
class TQMV_YQV;
class TQVX_ObjectListNew;
class TQVX_MapPanel;
class TQVX_MapFreeForm;
class TQVX_MapSheetCommands;
struct TKmlProject;
class TQVX_ProjectLists;
struct TLandAlignment;
class TQVX_ProjectProperties;
class TQVX_Client;
class TQVX_Feature;
class TQVX_ReportManager;
class TQVX_Solution;
class TQVX_SiteTreeForm;
class TQVX_FansTreeForm;
class TQMV_DrawLayers;
class TQVX_SourceTreeForm;
class TQVX_ESMapLayer;
class TQVX_Recordset;
class TQVX_VectorTreeForm;
class TQVX_TabFileManager;
class TQMV_NMEALayers;
class TQVX_RasterZavaMapFreeForm;

class TQVX_MainForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // args: the command line after the program name.
    TQVX_MainForm(TQVX_DataForm& data, std::vector<std::string> args, QWidget* parent = nullptr);
    ~TQVX_MainForm() override;

    // existing false: a file just made (no backup question before an
    // upgrade; the open properties are stored into it) unless keepRow, which
    // reads its own project row (a processed project comes back with the
    // summary in its Comment).
    bool OpenProject(const std::string& path, bool existing, bool keepRow = false);
    void CloseProject(bool closeDatabase);
    // Opens the mission planner, or closes the open one.
    void ToggleMissionPlanning();
    // A planner in satellite-tracks mode on a record set or vector.
    void ShowSatelliteTracks(TQVX_Feature& object);
    // "New project" (isNew) and "Project properties".
    void tbProjPropsClick(bool isNew);
    void EnableProjectCommands(bool enabled);
    void HideOptionalCommands();
    // The field-device project list and the device exports of other windows.
    void InstallDeviceProjectList();
    void UpdateRecentProjectsMenu();
    void RefreshMap(bool redraw);
    // Centres the map-drawing projection on the extent of the visible lists.
    void CenterDisplayProjection();
    void CompactCurrentProject();
    void TogglePageForm(int slot);
    void ClosePageForm(int slot, bool closeForm);
    void LayoutPanels();
    void ImportFiles();
    // GNSS files of every kind into the open project (Import files' own
    // step, also for the RTK++ monitor's saved streams): its account.
    const std::vector<std::string>& ImportGnssFiles(const std::vector<std::string>& files);
    // Import files' Coordinates (by a template or Visual Import), PNEZD and Survey entries.
    void ImportCoordinateText(const std::vector<std::string>& files, bool pnezd, bool survey);
    // Every receiver log of a folder and its subfolders, and the navigation
    // and meteo files inside its archives.
    void ImportFolder(const std::string& folder);
    // The files of another project.
    void ImportFromProject(const std::string& path);
    // The folder chooser of "Import folder" (a test answers it).
    std::function<std::string(const std::string& title)> SelectFolderName;
    void ShowOptions();
    // Tools > Local geoid: a local geoid from the project's network sites and
    // reference points, stored under a name the user gives.
    void LocalGeoid();
    // The coordinate system editor: started when the user installed it,
    // else its installation package is offered for download (saved, never run).
    void CoordinateSystemEditor();
    // The one-line text question (caption, prompt, default); nothing when cancelled (a test answers it).
    std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt, const std::string& initial)>
        AskText;
    // Options > "Fiducial points": the library editor.
    void ShowFiducialPoints();
    // The project's reference points loaded again, their sites updated, the map and site tree redrawn.
    void ReloadReferencePoints();
    // Exports; empty fileName asks for one.
    void ExportMapToDXF(const std::string& fileName);
    // The whole map as KML to a chosen file, or as Project.kml opened at once.
    void ExportMapToKML(const std::string& fileName);
    void ShowInGoogleEarth();
    // The report summary dialog over the open project (the "Report" button, the source tree's root).
    void ShowReportSummary();
    // Points and vertices as PNEZD text in a chosen coordinate system.
    void ExportMapToPNEZD(const std::string& fileName);
    // The same points by a coordinate template of kind 3 (its fields,
    // separators and angle forms); nothing without a system or template.
    void ExportMapToTxt(const std::string& fileName);
    TKmlProject KmlProject() const;
    // The map's objects as shapefiles ("shp"), MapInfo TAB ("tab") or MIF ("mif") in a chosen folder.
    void ExportMapToFolder(const std::string& format);
    // The vector tree's exports of solutions ("MS STAR NET", "XML", "Extended";
    // selected null: the whole project) and "Export to..." > "O-file".
    void ExportSolutions(int kind, TQVX_Solution* selected);
    // The Solutions page's exports of one kinematic solution's epochs (a
    // vector's or a receiver's own track): kind of RProjectTableLinks.
    void ExportTrack(int kind, int32_t solutionID);
    void ExportOFiles();
    // Online processing of the open project: kind 0, or 2 by CORS.
    void SendToProcess(int kind);
    // The automatic-processing server: a register entry chosen in the NMEA
    // dialog, or this computer's processing service (the setting left empty).
    void SetAutoProcessServer();
    static constexpr const char* kLocalProcessingChoice = "(this computer)";
    // Tools > Connect to receiver > TCP/IP: the receiver monitor, importing into this project.
    void ShowReceiverMonitor();
    // View > NMEA: the deviation page of the NMEA layers, docked as page 13.
    void ShowNmeaPage();
    void ShowRtkMonitor();
    // Project > GNSS stations > Load data: reference-station files near the
    // project's sites for its span, imported; Load SP3 from internet: precise orbits of chosen days.
    void LoadStationData();
    // Project > GNSS stations > Load stations list: the lists of the systems (all when none given).
    void LoadStationLists(std::vector<int> systems);
    void LoadPreciseOrbits();
    // The stations layers of the site systems and "Load internet data" (StationCommands.cpp).
    void InstallStationsLayer();
    std::unique_ptr<TQVX_MapLayer> CreateStationsLayer(int sysId);
    void LoadStationsByDate(TQVX_ESMapLayer& layer, const std::vector<int32_t>& stationIds, int day);
    void MakeStationReferencePoints(const std::vector<int32_t>& stationIds);
    void ImportStationFolder(const std::string& folder, bool referenceNetwork);
    void LoadInternetData(TQVX_Recordset& recordset);
    void ProcessedProjectReady(const std::string& sentProject, const std::string& downloadedFile);
    void WndProc(const platform::WindowMessage& message) override;
    // Says in the status bar what a finished job did.
    void ReportDone(const std::string& text);

    // The process-wide flag that guards opening and page toggles.
    static bool Busy();

    // File choosers, replaceable (tests answer them).
    std::function<std::vector<std::string>(const std::string& title, const std::string& filter)> SelectOpenFileNames;
    // The filter the last open dialog ended on (empty when the chooser does not tell).
    std::string SelectedOpenFilter;
    std::function<std::string(const std::string& filter, const std::string& defaultExt, const std::string& initial)>
        SelectSaveFileName;
    std::function<std::string(const std::string& title)> SelectFolder;
    // The client of the last "Send to process" (none when it ended).
    TQVX_Client* CurrentClient() const;
    // Milliseconds between polls of new online sessions (5000).
    int ProcessPollInterval = 5000;
    // The processing service on this machine, once "Send to process" started it.
    TLocalProcessingService* LocalService() const { return localService_.get(); }

    TQVX_ProjectLists& Lists() const { return *lists_; }
    TQVX_ProjectProperties& Properties() const { return *properties_; }
    TQVX_MapPanel* MapWindow() const { return map_; }
    // Map > Export map, Page bounds and Print.
    TQVX_MapSheetCommands& MapSheet() const { return *mapSheet_; }
    TSizeIndicator SizeIndicator() const { return size_; }
    QAction* Action(const char* name) const;

    // Components.
    QMenuBar* MainMenu;
    QMenu* miProject;
    QMenu* miMap;
    QMenu* miView;
    QMenu* miTools;
    QMenu* miOptions;
    QMenu* miHelp;
    QWidget* ControlBar1;
    QSplitter* Splitter1;
    QWidget* LeftPanel;
    QTabWidget* pcProject;
    QWidget* RightPanel;
    QSplitter* Splitter2;
    QTabWidget* pcForms;
    // The closing line of each import, export and compaction.
    QStatusBar* StatusBar;
    // The message line of ReportDone; a message that does not fit opens in full on a click.
    class TQVX_StatusMessage* StatusMessage = nullptr;
    // The source tree's own tree view.
    QTreeWidget* tvSource;
    // The docked trees of the Source, Process and Adjustment pages.
    TQVX_SourceTreeForm* SourceTree = nullptr;
    TQVX_VectorTreeForm* VectorTree = nullptr;
    TQVX_SiteTreeForm* SiteTree = nullptr;
    // The Fans page; ShowFanLayer shows a fan layer in it (the first one of
    // the project when the page is opened without one).
    TQVX_FansTreeForm* FansTree = nullptr;
    void ShowFanLayer(TQMV_DrawLayers* layer);
    // The fan image page (slot 14) for the layer.
    void ShowFanImagePage(TQMV_DrawLayers& layer);
    // The map's layer tree (Map page) and the field objects' tree (Survey page).
    TQVX_LayerTreeForm* LayerTree = nullptr;
    TQVX_GisTreeForm* GisTree = nullptr;
    // Background files added to the map by their extension ("Add layer").
    void AddMapLayers(const std::vector<std::string>& files);
    std::vector<std::unique_ptr<TQVX_MapLayer>> OpenMapFiles(const std::vector<std::string>& files);
    // The entries of the LandXML alignments with selected parts in the map's
    // multi-object menu (at most 52), made from the layer tree's LandXML menu.
    void AddLandXMLMenuItems(QMenu& menu);
    // A new height-profile window of the alignment.
    void ShowLandHeightProfile(const TLandAlignment& alignment);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The menu bar, the tool bars, the splitters with the project and form tabs and the status bar.
    void BuildFrame();
    // The file and folder choosers the commands ask through (tests replace them).
    void InstallFileChoosers();
    void InstallVisualImportOpener();
    void BuildMenus();
    void BuildProjectMenu();
    void BuildMapMenu();
    void BuildViewMenu();
    void BuildToolsMenu();
    void BuildOptionsMenu();
    void BuildHelpMenu();
    // Map > Export map, Page bounds and Print (MapSheetCommands.cpp).
    void BuildMapSheetCommands();
    void BuildToolBars();
    void BuildPages();
    // Every command's picture from the icon theme.
    void ApplyCommandImages();
    void ApplyButtonPanelSetting();
    void BuildTrees();
    void LinkFansPage(const std::function<TQVX_MLang_Form*(const char*, TQVX_MLang_Form*)>& dock);
    // The map trees and the map commands (MapCommands.cpp).
    void BuildMapTrees();
    // Its steps: the trees' and the map window's links, in this order.
    void LinkLayerTreeLayers(TQVX_MapFreeForm& map);
    void LinkProjectTrees(TQVX_MapFreeForm& map);
    void LinkLayerTreeCommands(TQVX_MapFreeForm& map);
    void LinkMapSelections(TQVX_MapFreeForm& map);
    void LinkGisTree(TQVX_MapFreeForm& map);
    void LinkMapCommands(TQVX_MapFreeForm& map);
    void LinkMapHooks(TQVX_MapFreeForm& map);
    // The classifier recognition of the field model (source: a tree node, or null for the selection).
    void RecognizeFields(TQMV_YQV& model, TQMV_ID* source, int mode);
    // The layer tree's Export submenu: one GIS layer to a file of the format.
    void ExportDynamicLayer(TQVX_ObjectListNew& layer, const std::string& format);
    // "Export all" after the project lists: the dynamic layers and the
    // field objects in a system the user chooses (nothing on Cancel).
    // Asks for the system, then writes the project's object lists and the
    // layers in it; false when no system was chosen (nothing written).
    bool ExportLayersToFolder(const std::string& folder, const std::string& format);
    // The GIS tree's Export submenu: one field object to a file of the format.
    void ExportFieldObject(TQMV_ID* object, const std::string& format);
    // The field objects' property window and snap tree (none: the map
    // window's selection); the snap tree's answer is whether it wrote.
    void ShowFieldProperties(TQMV_ID* object);
    bool ShowFieldSnapTree(TQMV_ID* object, bool baseMode);
    // The "Points" page comparing field points with the project's sites.
    void ShowPointsTable();
    // Page 7, the media of the GIS tree's selected object.
    void ShowMediaPage();
    void RefreshMapTrees();
    struct MapCommandState;
    std::shared_ptr<MapCommandState> mapState_;
    // Tools > Register raster image: a picture to register, docked in page 4.
    void RegisterRasterImage();
    // "Raster correction": the registration page (opened when it is not) on a raster layer of the map.
    void CorrectRasterLayer(TQVX_TabFileManager& raster);
    // The NMEA dialog on a stream layer, or on a new one (null); on OK the layer is written and started.
    void EditNmeaLayer(TQMV_NMEALayers* layer);
    // The main map's display (readout) coordinate system; none without one.
    TQVX_YQVCoordSys* DisplayCoordSys() const;
    void DockRasterPage(TQVX_RasterZavaMapFreeForm* form);
    // Page 5, the receiver list, docked on first use.
    void ShowReceiverList();
    void ShowRunTimePage();
    void ShowProfilePage(TQVX_Feature* object);
    // The edge table (slot 3) or the loop table (slot 9) as a page.
    void ShowNetworkTable(int slot);
    // The map side of the events window's "Show on map" commands.
    TEventMapHooks EventMapHooks(TQVX_EventForm* events);
    // The system the project properties set as the project's, on the map's readout.
    void StoreProjectSystem(const TQVX_ProjPropsForm& dialog);
    void ShowProjectSystem(const TQVX_ProjPropsForm& dialog);
    // The field-point table page (slot 12), created when missing; none without a project.
    TQVX_YQVTableForm* ShowYQVTable();
    void FieldTableLinks(RProjectTableLinks& links, RYQVTableLinks& yqv);
    void DockPageForm(QWidget* form, const char* caption);
    // The tab caption of a page-form slot.
    static const char* PageCaption(size_t slot);
    // Docks a new page into its slot, shown and checked; the slot and its
    // menu item are freed when the page goes.
    void AdoptPageForm(int slot, QWidget* page);
    QAction* AddAction(QMenu* menu, const char* name, const QString& caption, std::function<void()> handler = {});
    QAction* AddButton(QToolBar* bar, const char* name, const QString& caption, std::function<void()> handler = {});
    void RunStartRequest();
    // A recent-list entry: opened, or dropped with a message when its file is gone.
    void OpenRecentProject(const std::string& path);
    struct RecordsetTotals {
        int recordsets = 0;
        int64_t epochs = 0, positioned = 0;
    };
    RecordsetTotals Totals() const;
    // Where a user's installation of the coordinate system editor is.
    std::string CsEditorPath() const;
    // The closing line of an import; readAgain the observation files it read
    // again with the navigation (-1: as the manager counted them).
    void ReportImport(const std::string& what, const RecordsetTotals& before, const std::string& source, int readAgain = -1);
    // An import of an open project, the project reloaded after it and its
    // totals reported as `what` (" stopped" after a failure, which is shown).
    void RunImport(const std::function<void()>& import, const std::string& what, const std::string& source);
    void SetCaption();
    void RefreshSourceTree();
    void UpdateSizeIndicator();
    void ShowError(const std::string& text);
    // Import files of the GIS kinds (GisImportKind).
    void ImportGisFiles(int kind, const std::vector<std::string>& files);
    void OpenRecordsetMessage(int32_t id);

    class Host;
    std::unique_ptr<Host> host_;
    TQVX_DataForm& data_;
    std::vector<std::string> args_;
    bool shown_ = false;
    std::unique_ptr<TQVX_ProjectProperties> properties_;
    std::unique_ptr<TQVX_ProjectLists> lists_;
    // The system the coordinates clipboard lists map picks in.
    std::unique_ptr<TQVX_YQVCoordSys> mapCoordSys_;
    // The map's display system (WGS 84 geographic), made on first need; null without the coordinate library.
    TQVX_YQVCoordSys* MapDisplayCoordSys();
    void LinkCoordinatesClipboard();
    // The reports of a tree command or of an import: one report manager over
    // the open project writes each kind with its objects.
    void LinkReports();
    void WriteReports(const std::vector<std::pair<int, std::vector<TQVX_Feature*>>>& request);
    // One report command of a tree or window on a fresh report manager; its
    // file goes to the status bar, a failure to a message.
    void RunReport(const std::function<std::string(TQVX_ReportManager&)>& write);
    TQVX_MapPanel* map_ = nullptr;
    std::unique_ptr<TQVX_MapSheetCommands> mapSheet_;
    std::vector<QAction*> projectCommands_;
    std::vector<QAction*> recentActions_;
    std::array<QAction*, 16> pageItems_{};
    std::array<QWidget*, 16> pageForms_{};
    TSizeIndicator size_;
    QObject* client_ = nullptr;
    // The project file as it was sent to the processing (its size and time),
    // and the processed copy that is to replace it once the project is closed.
    struct SentProject {
        std::string Path;
        uintmax_t Size = 0;
        std::filesystem::file_time_type Time{};
    };
    std::optional<SentProject> sent_;
    std::string replacement_;
    // Replaces the closed project's file by the processed copy; false with why.
    bool ReplaceByProcessedProject(const std::string& project, const std::string& processed, std::string& why);
    // The default processing server: started on first use, stopped at the end.
    std::unique_ptr<TLocalProcessingService> localService_;
    // The one mission planner of the open project (Tools > Mission planning).
    QPointer<QWidget> planner_;
    // The satellite tracks of record sets and vectors ("Sky plot" of the trees).
    std::vector<QPointer<QWidget>> tracksWindows_;
};

}  // namespace qvx
