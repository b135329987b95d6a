// The main window's map exports: DXF, KML and Google Earth, PNEZD and
// template text, and shapefile, TAB or MIF folders.
#include "MainForm.h"
#include "ProjectLists.h"
#include "MapPanel.h"
#include "MapFreeForm.h"
#include "core/DataModule.h"
#include "core/ProgramMessages.h"
#include "project/ProjectProperties.h"
#include "EventsMapLayer.h"
#include "MapExports.h"
#include "maps/DinLayers.h"
#include "maps/DxfExport.h"
#include "gisformats/GoogleKML.h"
#include "MapSheetCommands.h"
#include "CoordTemplateForm.h"
#include "ExportChoosers.h"
#include "coordsys/ExportCoordSys.h"
#include "maps/Exports.h"
#include "coordsys/YQVCoordSys.h"
#include "HeightProfileForm.h"
#include "FiducialForms.h"
#include "NMEATableForm.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "project/MapServices.h"
#include "project/ObservationRecordset.h"
#include "PointsTableForm.h"
#include "WaitCursor.h"

#include <QStatusBar>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;

void TQVX_MainForm::ExportMapToDXF(const std::string& name) {
    std::string file = name;
    if (file.empty()) file = SelectSaveFileName("DXF files (*.dxf)", ".dxf", properties_->ProjectName);
    if (file.empty()) return;
    RDXFParams params;
    if (!ChooseDXFParams(params, map_ ? map_->Map().ReadoutCoordSys : nullptr)) return;
    {
        WaitCursor cursor;
        auto* din = dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get());
        qvx::ExportMapToDXF(*lists_, din, params, file);
    }
    ReportDone("Map exported to DXF: " + file);
}

TKmlProject TQVX_MainForm::KmlProject() const {
    TKmlProject k;
    for (int kind = 0; kind <= 6; ++kind) k.Layers.push_back(kind == 3 ? nullptr : lists_->List(kind));
    TQVX_ProcessManager& m = lists_->Manager();
    k.DinLayers = dynamic_cast<TQMV_DinLayers*>(m.DinLayers.get());
    k.FieldObjects = dynamic_cast<TQMV_ID*>(m.FieldObjectLayer.get());
    for (const auto& st : m.LayerPropsCache) k.Styles.push_back(st.get());
    if (TXNV_Database* db = m.ProjectDatabase()) k.ReceiverTracks = SingleReceiverTracks(*db, m.ParamDatabase());
    k.ProjectFolder = properties_->ProjectFolder;
    if (!k.ProjectFolder.empty() && k.ProjectFolder.back() != '/') k.ProjectFolder += '/';
    return k;
}

void TQVX_MainForm::ExportMapToKML(const std::string& name) {
    std::string file = name;
    if (file.empty()) file = SelectSaveFileName("KML files (*.kml);;KMZ packages (*.kmz)", ".kml", properties_->ProjectName);
    if (file.empty()) return;
    {
        WaitCursor cursor;
        TQVX_GoogleKML::ExportToFile(KmlProject(), file, nullptr);
    }
    ReportDone("Map exported to KML: " + file);
}

void TQVX_MainForm::ExportMapToPNEZD(const std::string& name) {
    std::string file = name;
    if (file.empty()) file = SelectSaveFileName("PNEZD files (*.txt)", ".txt", properties_->ProjectName);
    if (file.empty()) return;
    // Nothing is written when no system is chosen.
    TQVX_YQVCoordSys* system = ChooseExportCoordSys(GetStr(759), nullptr, this);
    if (!system) return;
    {
        WaitCursor cursor;
        const TQVX_ExportCoordSys display(*system);
        RTXTFile text(file);
        text.Coords = {&display, false, false};
        qvx::ExportMapToText(*lists_, dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get()), text);
        text.Close();
    }
    ReportDone("Points exported to PNEZD: " + file);
}

void TQVX_MainForm::ExportMapToTxt(const std::string& name) {
    std::string file = name;
    if (file.empty()) file = SelectSaveFileName("Txt files (*.txt)", ".txt", properties_->ProjectName);
    if (file.empty()) return;
    // The template window keeps a system of its own.
    std::shared_ptr<TQVX_YQVCoordSys> system = ChooseCoordSysCopy(this);
    if (!system) return;
    const std::unique_ptr<TQVX_CoordTemplate> tmpl = ChooseCoordTemplate(3, system, {}, nullptr, this);
    if (!tmpl || !system) return;
    {
        WaitCursor cursor;
        const TQVX_ExportCoordSys display(*system);
        RTXTFile text(file, tmpl.get());
        text.Coords = {&display, false, false};
        qvx::ExportMapToText(*lists_, dynamic_cast<TQMV_DinLayers*>(lists_->Manager().DinLayers.get()), text);
        text.Close();
    }
    ReportDone("Points exported by template: " + file);
}

void TQVX_MainForm::ShowInGoogleEarth() {
    if (!ProjectContext().ProjectOpen) return;
    std::string path;
    {
        WaitCursor cursor;
        path = TQVX_GoogleKML::WriteProjectKml(KmlProject());
    }
    if (TQVX_GoogleKML::Open(path)) {
        ReportDone("Project opened in the globe viewer: " + path);
        return;
    }
    // Without a globe viewer on this desktop the user learns where the file is.
    ReportDone("Project written for a globe viewer: " + path);
    MessageBoxFmt(
        "The project is written for a globe viewer as\n%s\n\nNo program on this desktop opens KML files: open "
        "the file in a globe viewer (Google Earth, Marble, a web globe) or set one as the handler of KML files.",
        {path}, MsgDlgType::Information, {MsgDlgBtn::OK});
}

void TQVX_MainForm::ExportMapToFolder(const std::string& format) {
    const std::string folder = SelectFolder("Select folder for export files");
    if (folder.empty()) return;
    // The system comes first: nothing is written when none is chosen, and
    // the project's objects and the layers are written in the same one.
    if (!ExportLayersToFolder(folder, format)) return;
    const char* kind = format == "shp" ? "ESRI Shape" : format == "tab" ? "MapInfo TAB" : "MIF/MID";
    ReportDone(std::string("Map exported as ") + kind + " files to " + folder);
}

}  // namespace qvx
