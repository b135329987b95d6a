/*
 * Gives the raster layers their windows by filling the hook table that RasterHooks returns with
 * functions that open dialogs, then adds the style dialog.
 */
#include "RasterWindows.h"

#include "ExportChoosers.h"
#include "RasterRegistrationForm.h"
#include "RasterStyleForm.h"
#include "core/MessageDialog.h"
#include "gisformats/TabFileManager.h"

namespace qvx {

void InstallRasterWindows() {
    auto& hooks = RasterHooks();
    hooks.ChooseCoordSys = [](const std::string& title) { return ChooseExportCoordSys(title, nullptr); };
    hooks.ChooseExportCoordSys = [](const std::string& title, bool& addInfo) {
        // Set before the dialog opens, so whatever the caller passed in addInfo is overwritten.
        addInfo = true;
        return ChooseExportCoordSysOption(addInfo, title, "Add Coordinate System Info");
    };
    hooks.ShowMessage = [](const std::string& text) { MessageBoxFmt("%s", {text}, MsgDlgType::Warning, {MsgDlgBtn::OK}); };
    hooks.RegistrationOpen = [] { return TQVX_RasterZavaMapFreeForm::Current() != nullptr; };
    InstallRasterStyleDialog();
}

}  // namespace qvx
