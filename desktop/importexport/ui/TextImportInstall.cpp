#include "TextImportInstall.h"

#include "AntennaForms.h"
#include "ContextMenuWExplr.h"
#include "importexport/AntinfoImport.h"
#include "importexport/TextImport.h"

#include "core/MessageDialog.h"

#include <QUrl>

namespace qvx {

void InstallTextImports() {
    SetImportLogViewer([](const std::string& path) { return OpenUrl(QUrl::fromLocalFile(QString::fromStdString(path))); });
    SetImportLogError([](const std::string& path) {
        MessageBoxFmt("%s", {path}, MsgDlgType::Error, {MsgDlgBtn::OK});
    });
    TQVX_AntennaPropsForm::ImportAntinfoFile = [](const std::string& fileName, TXNV_Database& param) {
        ImportAntinfoFile(fileName, param);
    };
}

}  // namespace qvx
