/*
 * Connects the text import windows to the code that reads the files, through hooks that are filled
 * once by an install function. The reference point path asks for a coordinate system, then gets a
 * template, then imports, and stops at the first question left unanswered. The batch path shows
 * the same template chooser but only turns the chosen template into a plain description for the
 * calculator.
 */
#include "TextImportInstall.h"

#include "AntennaForms.h"
#include "CoordCalculatorForm.h"
#include "CoordTemplateForm.h"
#include "ExportChoosers.h"
#include "FiducialForms.h"
#include "ContextMenuWExplr.h"
#include "importexport/AntinfoImport.h"
#include "importexport/PointListImports.h"
#include "importexport/TextImport.h"

#include "coordsys/BatchConversion.h"
#include "coordsys/YQVCoordSys.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "processing/ProcessManager.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace qvx {

bool ImportReferencePointsByTemplate(const std::string& fileName, bool pnezd, TXNV_Database& database, int32_t groupID,
                                     QWidget* owner) {
    // The template window may hand the system to Visual Import: an own copy.
    std::shared_ptr<TQVX_YQVCoordSys> system = ChooseCoordSysCopy(owner);
    // No system chosen means nothing has been read or written yet, so leaving here has no effect
    // on the database.
    if (!system) return false;
    std::unique_ptr<TQVX_CoordTemplate> tmpl;
    // PNEZD files have a preset layout, so the template window is skipped; both branches leave
    // tmpl non-null for the import.
    if (pnezd) {
        tmpl = std::make_unique<TQVX_CoordTemplate>();
        tmpl->SetImportPNEZD();
    } else {
        tmpl = ChooseCoordTemplate(1, system, {}, nullptr, owner);
        if (!tmpl) return false;
    }
    const TReferenceImportResult r =
        ImportReferencePointFile(fileName, database, groupID, tmpl.get(), system.get(), TQVX_ProcessManager::Current());
    // False covers a cancelled choice as well as an import that ran but added no points.
    return r.Added > 0;
}

RBatchTemplate BatchTemplateOf(const TQVX_CoordTemplate& tmpl) {
    RBatchTemplate b;
    b.Separator = tmpl.Separator;
    b.DecimalSeparator = tmpl.DecimalSeparator;
    b.IgnoreEmpty = tmpl.IgnorNull;
    // Source columns count from 1 in the template and from 0 in the batch: SourceNo 3 becomes 2,
    // and 0 becomes -1.
    for (const TQVX_FiducialFieldRec& f : tmpl.Fields) b.Fields.push_back({f.SourceNo - 1, f.DestID});
    b.LatitudeMode = tmpl.LatitudeForm;
    b.LongitudeMode = tmpl.LongitudeForm;
    return b;
}

void InstallTextImports() {
    SetImportLogViewer([](const std::string& path) { return OpenUrl(QUrl::fromLocalFile(QString::fromStdString(path))); });
    SetImportLogError([](const std::string& path) { MessageBoxFmt("%s", {path}, MsgDlgType::Error, {MsgDlgBtn::OK}); });
    TQVX_AntennaPropsForm::ImportAntinfoFile = [](const std::string& fileName, TXNV_Database& param) {
        ImportAntinfoFile(fileName, param);
    };
    TQVX_CoordCalculatorForm::BatchTemplateHook() = [](const TQVX_YQVCoordSys& left,
                                                       const std::string&) -> std::optional<RBatchTemplate> {
        // The template window of mode 0 on the left system; it keeps a copy of its own.
        auto system = std::make_shared<TQVX_YQVCoordSys>();
        system->LoadFromXml(left.Kind, left.Name, left.GetDefinition());
        const std::unique_ptr<TQVX_CoordTemplate> tmpl = ChooseCoordTemplate(0, system, {}, nullptr);
        // An empty optional tells the caller that no template was chosen, as distinct from a
        // template with no fields.
        if (!tmpl) return std::nullopt;
        return BatchTemplateOf(*tmpl);
    };
    TQVX_FiducialTreeForm::ImportTextFile = [](const std::string& fileName, bool pnezd, TXNV_Database& database, int32_t groupID,
                                               QWidget* owner) {
        return ImportReferencePointsByTemplate(fileName, pnezd, database, groupID, owner);
    };
}

}  // namespace qvx
