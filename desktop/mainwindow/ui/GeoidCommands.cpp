// The main window's geoid commands: Tools > Local geoid.
#include "MainForm.h"
#include "ProjectLists.h"

#include "coordsys/legacy/GeoidModels.h"
#include "core/DataModule.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/ProjectProperties.h"

#include <QInputDialog>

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
            MessageBoxFmt(GetStr(546), {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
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

}  // namespace qvx
