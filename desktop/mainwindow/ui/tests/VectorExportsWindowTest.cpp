// The vector exports as a user reaches them in the running main window: a
// project of the GSI stations 0759 and 3040 (2005 day 92, testdata/rinex)
// imported through "Import files", with a stored static solution of their
// vector; the vector tree's Export > "XML" and "Export to..." > "O-file".
#include "MainFormTestSupport.h"
#include "ProjectLists.h"
#include "ProcessSettingsFrames.h"
#include "SitePropsForm.h"
#include "SiteTreeForm.h"
#include "TreeWidgetFill.h"
#include "VectorTreeForm.h"

#include "importexport/VectorOutputFile.h"
#include "processing/ProcessManager.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidgetItemIterator>
#include <QTimer>
#include <QTreeWidget>

#include <pugixml.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace qvx::test {
namespace {

std::string Output(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) ::pclose(p);
    return out;
}

class VectorExportsWindow : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        logs = PairLogs();
        OpenAndImport("Survey", logs);
        TQVX_ProcessManager& m = form->Lists().Manager();
        ASSERT_EQ(m.Recordsets().Count(), 2);
        ASSERT_GE(m.Vectors().Count(), 1);
        vector = static_cast<TQVX_Vector*>(m.Vectors().Items(0));
        ASSERT_TRUE(vector->Rec1->GetSite() && vector->Rec2->GetSite());
        // The baseline between the two record sets' mean positions, stored as a processed solution.
        const TQVX_Recordset& a = *vector->Rec1;
        const TQVX_Recordset& b = *vector->Rec2;
        dX = b.X - a.X;
        mainrows::AddSolution(*m.ProjectDatabase(), vector->ID, {dX, b.Y - a.Y, b.Z - a.Z},
                              static_cast<double>(a.GPSTimeBeg) / gnss::models::kTicksPerSecond,
                              static_cast<double>(a.GPSTimeEnd) / gnss::models::kTicksPerSecond);
        m.LoadSolutions();
        m.Host().RefreshTrees(TQVX_ProcessHost::kVectorTree);
        form->VectorTree->RefreshTree();
        Events();
        ASSERT_EQ(m.Solutions().Count(), 1);
        // A copy of the project for a look at the running program.
        if (const char* keep = std::getenv("MZ_VECTOR_EXPORT_KEEP_PROJECT")) {
            for (const auto& e : fs::directory_iterator(root / "projects"))
                fs::copy(e.path(), fs::path(keep) / e.path().filename(), fs::copy_options::overwrite_existing);
        }
    }
    std::vector<std::string> logs;
    TQVX_Vector* vector = nullptr;
    double dX = 0;
};

TEST_F(VectorExportsWindow, VectorTreeXmlWritesTheDocumentInTheChosenSystem) {
    ASSERT_TRUE(UseProjectWgs84());
    ASSERT_FALSE(form->Lists().Manager().FieldCoordSystems.empty());
    TQVX_VectorTreeForm& tree = *form->VectorTree;
    ASSERT_GT(tree.ATreeView->topLevelItemCount(), 0);
    tree.ATreeView->setCurrentItem(tree.ATreeView->topLevelItem(0));
    // The root's menu offers the three exports.
    QTest::mouseClick(tree.ATreeView->viewport(), Qt::LeftButton, {},
                      tree.ATreeView->visualItemRect(tree.ATreeView->topLevelItem(0)).center());
    Events();
    EXPECT_TRUE(tree.miXML->isVisible());
    EXPECT_TRUE(tree.miMSStarNet->isVisible());
    EXPECT_TRUE(tree.miExtended->isVisible());
    const std::string file = (root / "projects" / "vectors.xml").string();
    form->SelectSaveFileName = [&](const std::string& filter, const std::string& ext, const std::string&) {
        EXPECT_EQ(filter, "XML files (*.xml)");
        EXPECT_EQ(ext, ".xml");
        return file;
    };
    // Cancel in the chooser writes nothing; OK writes the file.
    for (const bool ok : {false, true}) {
        std::string title;
        QTimer::singleShot(300, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                title = dialog->windowTitle().toStdString();
                if (const char* shot = std::getenv("MZ_VECTOR_EXPORT_SCREENSHOT")) dialog->grab().save(QString::fromUtf8(shot));
                ok ? dialog->accept() : dialog->reject();
            }
        });
        tree.miXML->trigger();
        Events();
        EXPECT_EQ(title, "Select coordinate system for export");
        EXPECT_EQ(fs::exists(file), ok);
    }
    EXPECT_EQ(Output("xmllint --noout '" + file + "'"), "");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str()));
    pugi::xml_node data = doc.child("data");
    EXPECT_STREQ(data.first_child().name(), "Project");
    EXPECT_STREQ(data.child("Project").child_value("JobName"), "Survey");
    pugi::xml_node v = data.child("Vector");
    ASSERT_TRUE(v);
    EXPECT_FALSE(v.next_sibling("Vector"));
    EXPECT_EQ(v.child_value("BasePoint"), vector->Rec1->GetSite()->SiteName);
    EXPECT_EQ(v.child_value("RoverPoint"), vector->Rec2->GetSite()->SiteName);
    EXPECT_NEAR(std::stod(v.child_value("DX")), dX, 1e-6);
}

TEST_F(VectorExportsWindow, OFileCommandWritesOneFilePerStaticSolution) {
    InstallVectorFileWriter();
    QAction* command = form->Action("miExportOFile");
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->isVisible()) << "a built command shows";
    const fs::path out = root / "ofiles";
    fs::create_directories(out);
    form->SelectFolder = [&](const std::string& title) {
        EXPECT_EQ(title, "Select folder for export files");
        return out.string();
    };
    command->trigger();
    Events();
    SetVectorFileWriter({});
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    // The logs start at 2 April 2005 00:00:00 GPS time, which is still
    // 1 April (day 091) in UTC, whose calendar date names the file.
    EXPECT_EQ(files[0].extension(), ".091");
    EXPECT_EQ(files[0].filename().string().rfind("O" + vector->Rec1->GetSite()->SiteName.substr(0, 6), 0), 0u);
    EXPECT_EQ(fs::file_size(files[0]), 2264u);
    // Python's struct module at the published offsets: the magic text and dX.
    const std::string read = Output(
        "/usr/bin/python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
        "print(d[0:11].decode(), '%.4f' % struct.unpack_from('<d', d, 84+1194+904)[0])\" '" +
        files[0].string() + "'");
    char expected[64];
    std::snprintf(expected, sizeof expected, "VECTOR FILE %.4f\n", dX);
    EXPECT_EQ(read, expected);
}

// The site tree's "Snap to..." on the rover site shows the site's solved
// vectors with each solution's distance; the vector tree's "Process
// properties" reaches the static frame, whose "..." stores the style of
// solutions of that engine mode.
TEST_F(VectorExportsWindow, SnapDialogAndModeStyleFromTheTrees) {
    // The dialog shows the coordinates through the coordinate library, as the program loads it at start.
    ASSERT_TRUE(UseProjectWgs84());
    TQVX_SiteTreeForm& sites = *form->SiteTree;
    sites.RefreshTree();
    QTreeWidgetItem* rover = nullptr;
    for (QTreeWidgetItemIterator it(sites.ATreeView); *it && !rover; ++it)
        if (const TQVX_TreeNode* n = NodeOfItem(*it); n && n->Object == vector->Rec2->GetSite()) rover = *it;
    ASSERT_TRUE(rover);
    sites.ATreeView->setCurrentItem(rover);
    QTest::mouseClick(sites.ATreeView->viewport(), Qt::LeftButton, {}, sites.ATreeView->visualItemRect(rover).center());
    Events();
    auto* snap = sites.pmTree->findChild<QAction*>("miSnapTo");
    ASSERT_TRUE(snap);
    EXPECT_TRUE(snap->isVisible());
    std::vector<std::string> solutions;
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<TQVX_RecAttachForm*>(QApplication::activeModalWidget());
        if (!dialog) return;
        for (QTreeWidgetItemIterator it(dialog->Tree); *it; ++it)
            if (const TQVX_TreeNode* n = NodeOfItem(*it); n && n->Role == NodeRole::Solution)
                solutions.push_back((*it)->text(0).toStdString());
        dialog->reject();
    });
    snap->trigger();
    Events();
    // The stored solution is the difference of the two sites: its end point is the rover.
    EXPECT_EQ(solutions, std::vector<std::string>{"Solution 1 (0.00 m)"});

    TQVX_VectorTreeForm& tree = *form->VectorTree;
    tree.ATreeView->setCurrentItem(tree.ATreeView->topLevelItem(0));
    QTest::mouseClick(tree.ATreeView->viewport(), Qt::LeftButton, {},
                      tree.ATreeView->visualItemRect(tree.ATreeView->topLevelItem(0)).center());
    Events();
    ASSERT_TRUE(tree.miProcessProperties->isVisible());
    bool edited = false;
    QTimer::singleShot(300, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* frame = dialog ? dialog->findChild<TQVX_StaticSettingsForm*>() : nullptr;
        if (!frame) return;
        frame->EditStyle = [&](TXNV_LayerProps& style, QWidget*) {
            edited = true;
            style.LineWidth = 3;
            return true;
        };
        for (size_t i = 0; i < frame->rbEngineMode.size(); ++i)
            if (frame->rbEngineMode[i]->property("tag").toInt() == 2) frame->StyleButtons[i]->click();
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == "OK" && b->isVisible()) {
                b->click();
                break;
            }
    });
    tree.miProcessProperties->trigger();
    Events();
    EXPECT_TRUE(edited);
    TXNV_LayerProps stored;
    ASSERT_TRUE(stored.LoadByEngineMode(*form->Lists().Manager().ProjectDatabase(), 2));
    EXPECT_EQ(stored.LineWidth, 3);
}

}  // namespace
}  // namespace qvx::test
