// The main window's geoid commands: Tools > Local geoid, and the
// coordinate system editor with the download of its GeoData package.
#include "GeoidsDownloading.h"
#include "MainForm.h"
#include "ProjectLists.h"

#include "coordsys/geoid/GeoidModels.h"
#include "core/DataModule.h"
#include "core/Folders.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/ProjectProperties.h"

#include <platform/Process.h>
#include <platform/Registry.h>

#include <QInputDialog>

#include <algorithm>
#include <filesystem>

namespace qvx {

void TQVX_MainForm::LocalGeoid() {
    TQVX_ProcessManager& manager = lists_->Manager();
    std::vector<TQVX_LocalGeoidSite> sites;
    const TQVX_ObjectList& siteList = manager.Sites();
    for (int i = 0; i < siteList.Count(); ++i) {
        const auto* site = dynamic_cast<const TQVX_Site*>(siteList.Items(i));
        if (!site) continue;
        sites.push_back({site->HasNode, site->Node.NodeX, site->Node.NodeY, site->Node.NodeZ});
    }
    std::vector<std::array<double, 3>> references;
    const TQVX_ObjectList& referenceList = manager.ReferencePoints();
    for (int i = 0; i < referenceList.Count(); ++i)
        if (const auto* p = dynamic_cast<const TQVX_Point*>(referenceList.Items(i)))
            references.push_back({p->GetX(), p->GetY(), p->GetZ()});
    try {
        TQVX_LocalGeoidManager geoids(data_.ParamDatabase.get());
        geoids.Build(sites, references, properties_->MaxSiteRMS);
        if (geoids.Geoid().Count() <= 1) {
            // What a point of the geoid is, how many it takes and how many the project gives.
            const auto adjusted = std::count_if(sites.begin(), sites.end(), [](const auto& s) { return s.HasNetworkPosition; });
            MessageBoxFmt(
                "A local geoid needs at least 2 points: sites with an adjusted network position within %s m "
                "(3 x the project's site RMS) of a reference point with a known height. This project has %s "
                "(sites: %s, adjusted: %s, reference points: %s).",
                {FormatFloatPattern("0.###", 3 * properties_->MaxSiteRMS), std::to_string(geoids.Geoid().Count()),
                 std::to_string(sites.size()), std::to_string(adjusted), std::to_string(references.size())},
                MsgDlgType::Warning, {MsgDlgBtn::OK});
            return;
        }
        std::optional<std::string> name;
        if (AskText) {
            name = AskText(GetStr(572), GetStr(584), properties_->ProjectName);
        } else {
            bool ok = false;
            const QString text =
                QInputDialog::getText(this, QString::fromStdString(GetStr(572)), QString::fromStdString(GetStr(584)),
                                      QLineEdit::Normal, QString::fromStdString(properties_->ProjectName), &ok);
            if (ok) name = text.toStdString();
        }
        if (!name || name->empty()) return;
        geoids.Geoid().SetName(*name);
        geoids.Geoid().Save();
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
}

void TQVX_MainForm::CoordinateSystemEditor() {
    namespace fs = std::filesystem;
    const std::string editor = CsEditorPath();
    if (fs::exists(editor)) {
        auto& reg = platform::Registry::CurrentUser();
        const std::string key = "Software\\Corvane GNSS\\Coordinate System Editor";
        reg.WriteString(key, "CrsDbPath", Dirs().CoordSysDBFile);
        reg.WriteString(key, "BinFilesPath", Dirs().GeoDataDir);
        if (!platform::RunAndWaitW(editor, {}, platform::SW_SHOWNORMAL))
            MessageBoxFmt("\"Coordinate System Editor\" could not be started: %s", {editor}, MsgDlgType::Warning,
                          {MsgDlgBtn::OK});
        return;
    }
    if (MessageBoxFmt("\"Coordinate System Editor\" not found. Download rigth now?", {}, MsgDlgType::Confirmation,
                      {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
        return;
    const std::string folder = SelectFolder ? SelectFolder("Select folder for downloading") : std::string();
    if (folder.empty()) return;
    TGeoidsDownloading download(this);
    download.Mode = 1;
    download.FileName = "GeoData.msi";
    download.TargetFolder = folder;
    if (download.exec() == QDialog::Accepted) {
        // A downloaded package is never started from here: the user installs it.
        MessageBoxFmt("The installation package was saved as %s.", {(fs::path(folder) / "GeoData.msi").string()},
                      MsgDlgType::Information, {MsgDlgBtn::OK});
        return;
    }
    if (download.ErrorText().empty()) return;  // cancelled
    MessageBoxFmt("Downloading failed: %s. Update \"GeoData\" from %s.", {download.ErrorText(), download.Settings.Server},
                  MsgDlgType::Error, {MsgDlgBtn::OK});
}

}  // namespace qvx
