// "Report" > "Data quality" on a record set of the sources tree writes the
// data quality report through the main window's report frame.
#include "MainFormTestSupport.h"
#include "NodeTreeForm.h"
#include "SourceTreeForm.h"
#include "TreeWidgetFill.h"
#include "calculator/DopReport.h"
#include "coordsys/CoordSysInstall.h"

#include <QMenu>
#include <QTreeWidget>

namespace qvx::test {
namespace {

using MainFormQuality = ProgramFixture;

TEST_F(MainFormQuality, DataQualityReportFromTheSourcesTree) {
    const std::string log = WriteReceiverLog(root / "projects");
    InstallCoordSysServices(*data);
    ASSERT_TRUE(LoadCoordLibrary());
    Form({NewProject("Survey")});
    RecordedReportOpens reports;
    const std::vector<std::string>& opened = reports.opened;
    form->SelectOpenFileNames = [&](const std::string&, const std::string&) { return std::vector<std::string>{log}; };
    form->Action("miImportFiles")->trigger();
    Events(200);
    TQVX_SourceTreeForm& sources = *form->SourceTree;
    sources.RefreshTree();
    QTreeWidgetItem* set = nullptr;
    for (QTreeWidgetItemIterator it(sources.ATreeView); *it; ++it)
        if (const TQVX_TreeNode* n = NodeOfItem(*it); n && n->Role == NodeRole::Recordset) set = *it;
    ASSERT_TRUE(set);
    sources.ATreeView->setCurrentItem(set);
    sources.UpdatePopupMenu();
    QAction* quality = sources.findChild<QAction*>("miReportQuality");
    ASSERT_TRUE(quality);
    EXPECT_TRUE(quality->isVisible());
    ASSERT_TRUE(quality->isEnabled());
    quality->trigger();
    Events(100);
    ASSERT_EQ(opened.size(), 1u) << (dialogs->texts.empty() ? "" : dialogs->texts.front());
    EXPECT_NE(opened[0].find("_DataQualityReport."), std::string::npos) << opened[0];
    EXPECT_TRUE(fs::exists(opened[0]));
}

}  // namespace
}  // namespace qvx::test
