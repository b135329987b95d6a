// View > RTK++ monitor: the real-time positioning page docked below the map,
// its track on the main map and its streams stored in the open project.
#include "MainForm.h"

#include "MapFreeForm.h"
#include "MapPanel.h"
#include "RtkMonitorForm.h"
#include "core/DataModule.h"
#include "platform/Registry.h"
#include "receivers/ReceiverShell.h"

#include <QTabWidget>

namespace qvx {

void TQVX_MainForm::ShowRtkMonitor() {
    auto* page = new TQVX_RtkMonitorForm(pcForms);
    page->setWindowFlags(Qt::Widget);
    page->setAttribute(Qt::WA_DeleteOnClose);
    // The shell's register when it runs (its connections hold indexes);
    // else read without starting the shell and its listening port.
    page->Sources = [this] {
        ASourceTable entries;
        auto take = [&](const TSourceTable& t) {
            for (int i = 0; i < t.Count(); ++i) entries.push_back(t.GetItems(i));
        };
        if (ReceiverShellExists())
            take(ReceiverShell().SourceTable());
        else if (data_.ParamDatabase)
            take(TSourceTable(data_.ParamDatabase.get()));
        return entries;
    };
    page->ReloadSources();
    page->Map = RtkMapHooks([this]() -> TQVX_MapFreeForm* { return map_ ? &map_->Map() : nullptr; });
    page->SetProject(ProjectContext().ProjectOpen ? data_.ProjectDatabase.get() : nullptr, data_.ParamDatabase.get());
    page->UseSettings(&platform::Registry::CurrentUser());
    page->ImportFiles = [this](const std::vector<std::string>& files) {
        if (!ProjectContext().ProjectOpen) return std::vector<std::string>{"no project is open: not imported"};
        return ImportGnssFiles(files);
    };
    pageForms_[6] = page;
    DockPageForm(page, "RTK++ monitor");
    pcForms->setCurrentWidget(page);
}

}  // namespace qvx
