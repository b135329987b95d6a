// The object dialogs offscreen over the two stations of 2005 day 92 (0759
// and 3040, 120 epochs at 30 s each): the record-set properties with a
// thinning undone by Cancel and a time cut kept by OK, the merge window and
// its picker form, the antenna table over two record sets, the vector
// property window and the common-satellites chart, the site, stop and
// position properties with the snapping dialog and the make-stop counts,
// and the tree entries that open them. Screenshots go to the build folder's screenshots/.
#include "AntennaForms.h"
#include "AntennaTreeForm.h"
#include "FilesMergeForm.h"
#include "PhaseCenterForm.h"
#include "RecordsetPropsForm.h"
#include "SitePropsForm.h"
#include "SourceTreeForm.h"
#include "TreeWidgetFill.h"
#include "TwoStations.h"
#include "VectorPropertyForm.h"
#include "SolvedStations.h"
#include "VectorTreeForm.h"
#include "ViewsTestSupport.h"
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"
#include "views/AntennaTable.h"
#include "views/CommonSatellites.h"
#include "views/RecordsetEdits.h"
#include "views/Snapping.h"

#include <QChart>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTreeWidgetItemIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvx;
using viewstest::App;
using viewstest::Shot;

namespace {

// GPS times here are counted in ticks, so second offsets are multiplied by this before they are
// added to GPSTimeBeg.
constexpr gnss::models::GpsTime kS = gnss::models::kTicksPerSecond;

// Fixture shared by the window tests over the two stations. It points the global coordinate
// services at this fixture's databases and takes them back on destruction. Tests declare it first,
// so the forms built on its manager are destroyed before it.
struct Dialogs : managertest::TwoStations {
    Dialogs() {
        App();
        // The coordinates frame of the property windows converts through the build's library.
        LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so");
        SetCrsDatabasePath(MZ_CRS_DB);
        // The services are global while the lambdas capture this fixture and hand out raw
        // pointers, so they may be called only while it lives; the destructor replaces them.
        Services().ParamDatabase = [this] { return db.param.get(); };
        Services().ProjectDatabase = [this] { return db.project.get(); };
        props.ProjectName = "Day92";
        props.TimeMode = 3;
    }
    // Runs before the base class gives up the databases, so the factory is released and the
    // capturing lambdas are dropped while the pointers they return are still valid.
    ~Dialogs() {
        ReleaseFactory();
        Services() = CoordSysServices{};
        SetCrsDatabasePath({});
    }
    // Counts the epochs stored in the project database, which lets a test compare what is stored
    // with what a dialog shows in edEpochs.
    int Epochs(const TQVX_Recordset& r) { return CountRecordsetEpochs(*db.project, r.ID); }
    // Takes the first vector the manager has loaded; the cast is unchecked and relies on the list
    // not being empty.
    TQVX_Vector& Vector() { return *static_cast<TQVX_Vector*>(manager->Vectors().Items(0)); }
    int Solutions() { return Count("SELECT Count (*) FROM Solution"); }
    // Selects the grid rows of the given ids (first column).
    static void SelectRows(QTableWidget& grid, const std::vector<int32_t>& ids) {
        // The Select flag used below adds to the selection and does not replace it, so the old
        // selection has to go first. An id without a row is skipped silently, which is why a
        // caller that depends on the count checks SelectedIDs() afterwards.
        grid.clearSelection();
        for (int32_t id : ids)
            for (int r = 0; r < grid.rowCount(); ++r)
                if (grid.item(r, 0)->text().toInt() == id)
                    grid.selectionModel()->select(grid.model()->index(r, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

}  // namespace

// Thinning is written to the database at once, before OK, so Cancel has to bring back both the
// epoch rows and the interval kept in the record-set object.
TEST(RecordsetProperties, ThinningIsUndoneByCancel) {
    Dialogs d;
    TQVX_Recordset* r = d.Rec("0759");
    TQVX_RecordsetPropsForm form(*d.manager, *r);
    QStringList tabs;
    for (int i = 0; i < form.PageControl->count(); ++i) tabs << form.PageControl->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"General", "Receiver", "Antenna", "Sessions", "Coordinates", "Observation time", "Satellites"}));
    EXPECT_EQ(form.windowTitle(), "Recordset properties: 0759");
    EXPECT_EQ(form.edEpochs->text(), "120");
    EXPECT_EQ(form.edInterval->text(), "30.000");
    EXPECT_FALSE(form.edSite->text().isEmpty());
    EXPECT_TRUE(form.rbStatic->isChecked());
    // Each page is brought to the front before its shot, and the page index in the file name keeps
    // the pictures apart.
    for (int i = 0; i < form.PageControl->count(); ++i) {
        form.PageControl->setCurrentIndex(i);
        Shot(form, ("recordset_props_" + std::to_string(i) + ".png").c_str(), 560, 420);
    }
    // A zero interval is refused. Going from 30 s to 60 s then keeps every second epoch, so 120
    // become 60.
    EXPECT_FALSE(form.ThinTo(0));
    ASSERT_TRUE(form.ThinTo(60));
    EXPECT_EQ(form.edEpochs->text(), "60");
    EXPECT_EQ(form.edInterval->text(), "60.000");
    // The database already holds 60 epochs while the dialog is still open; without this check the
    // 120 after Cancel could also mean that nothing had been written.
    EXPECT_EQ(d.Epochs(*r), 60);
    form.CancelBtnClick();
    EXPECT_EQ(d.Epochs(*r), 120);
    EXPECT_EQ(r->TimeInterval, 30 * kS);
}

TEST(RecordsetProperties, TimeCutKeptByOkDropsTheVectorsSolutions) {
    Dialogs d;
    TQVX_Recordset* r = d.Rec("0759");
    // Gives the vector solutions that depend on this record set. The count is asserted above zero
    // first, since a final count of zero would otherwise prove nothing.
    d.AddDependents(*r, d.Vector().ID, 1);
    d.manager->LoadSolutions();
    ASSERT_GT(d.Solutions(), 0);
    // Copied before the dialog runs, so the limits below stay measured from the original start
    // even when the cut moves the record set's own begin time.
    const gnss::models::GpsTime beg = r->GPSTimeBeg;
    // The callback stands in for the user: it edits the form, presses OK and returns the dialog
    // result, from which the function tells whether the edits were applied.
    const bool applied = RunRecordsetProperties(*d.manager, *r, nullptr, [&](TQVX_RecordsetPropsForm& f) {
        // A cut that starts one second before the record set begins is refused.
        EXPECT_FALSE(f.CutTo(beg - kS, beg + 600 * kS));
        // Both ends of the cut are kept: 600 s to 1200 s at 30 s gives 600 / 30 + 1 = 21 epochs.
        EXPECT_TRUE(f.CutTo(beg + 600 * kS, beg + 1200 * kS));
        EXPECT_EQ(f.edEpochs->text(), "21");
        EXPECT_TRUE(f.ForcedReevaluation);
        f.edName->setText("0759 cut");
        f.OKBtnClick();
        return f.result();
    });
    EXPECT_TRUE(applied);
    EXPECT_EQ(d.Epochs(*r), 21);
    // Solutions computed from the uncut data no longer fit the record set, so accepting the cut
    // removes them.
    EXPECT_EQ(d.Solutions(), 0);
    auto rs = d.db.project->OpenRecordsetBound("SELECT Name, GPSTimeBeg FROM Recordset WHERE RecID = ?", {r->ID});
    EXPECT_EQ(rs->GetString("Name"), "0759 cut");
}

// A comment has no effect on the processing, so saving one must raise neither flag;
// ForcedReevaluation is the one the time cut above sets.
TEST(RecordsetProperties, CommentOnlyChangesNoFlag) {
    Dialogs d;
    TQVX_Recordset* r = d.Rec("3040");
    TQVX_RecordsetPropsForm form(*d.manager, *r);
    form.meComment->setPlainText("tripod reset at 00:40");
    // Called directly instead of through OK, so the edits reach the database while the form and
    // its flags can still be read.
    form.WriteEdits();
    EXPECT_FALSE(form.RecTypeChanged);
    EXPECT_FALSE(form.ForcedReevaluation);
    auto rs = d.db.project->OpenRecordsetBound("SELECT Comment FROM Recordset WHERE RecID = ?", {r->ID});
    EXPECT_EQ(rs->GetString("Comment"), "tripod reset at 00:40");
}

TEST(FilesMergeWindow, MergesBySelectionAndPicks) {
    Dialogs d;
    TQVX_FilesMergeForm form(*d.db.project, 3);
    ASSERT_EQ(form.FileDBGrid->rowCount(), 2);
    EXPECT_EQ(form.FileDBGrid->horizontalHeaderItem(3)->text(), "Begin time");
    std::vector<std::vector<int32_t>> merges;
    // The merge itself is replaced by a recorder, so the files stay in the project and the grid
    // still has its rows for the picker part below.
    form.MergeGroup = [&](const std::vector<int32_t>& g) { merges.push_back(g); };
    form.MergeClick();
    EXPECT_TRUE(merges.empty());  // nothing selected
    // The ids are read before anything is selected: a belongs to the second row, b to the first.
    // Selecting the rows in that reversed order makes selection order distinguishable from grid
    // order.
    const int32_t a = form.FileDBGrid->item(1, 0)->text().toInt(), b = form.FileDBGrid->item(0, 0)->text().toInt();
    form.FileDBGrid->selectRow(1);
    form.FileDBGrid->selectRow(0);
    Shot(form, "files_merge.png", 720, 300);
    ASSERT_EQ(form.SelectedRows().size(), 2u);
    EXPECT_EQ(form.SelectedRows()[0].FileID, a);  // selection order
    form.MergeClick();
    // The two files overlap: two merges of one file each.
    EXPECT_EQ(merges, (std::vector<std::vector<int32_t>>{{a}, {b}}));
    // Merging clears the selection, so the picker part starts with no row chosen.
    EXPECT_TRUE(form.FileDBGrid->selectedItems().isEmpty());

    // The same window now serves as a picker: it gets an OK button, and the choice comes back in
    // ChosenFileIDs as id strings instead of going to MergeGroup.
    form.UseAsPicker("Import from project");
    EXPECT_EQ(form.OKBtn->text(), "OK");
    form.FileDBGrid->selectRow(0);
    form.OnFileSelect();
    EXPECT_EQ(form.ChosenFileIDs, std::vector<std::string>{std::to_string(b)});
}

TEST(AntennaTableWindow, BlankedHeightTypedOnceCancelKeepsTheRows) {
    Dialogs d;
    TQVX_Recordset *a = d.Rec("0759"), *b = d.Rec("3040");
    // The two heights differ on purpose: with both rows selected there is no single value to show,
    // so the height edit must come up blank.
    d.Exec("UPDATE Recordset SET AntennaHeight = 1.5 WHERE RecID = ?", {a->ID});
    d.Exec("UPDATE Recordset SET AntennaHeight = 1.6 WHERE RecID = ?", {b->ID});
    // Reads the Recordset table itself, so the same helper shows the typed height while the dialog
    // is open and the old heights after Cancel.
    auto height = [&](int id) {
        dao::Variant v;
        d.db.project->QueryValueBound("SELECT AntennaHeight FROM Recordset WHERE RecID = ?", {id}, 0, v);
        return v.AsDouble();
    };
    const bool changed = RunAntennaTable(*d.manager, AntennaTableMode::Recordsets, {}, nullptr, [&](TQVX_AntennaTreeForm& f) {
        EXPECT_EQ(f.windowTitle(), "Antennas");
        EXPECT_EQ(f.ViewDBGrid->rowCount(), 2);
        Dialogs::SelectRows(*f.ViewDBGrid, {a->ID, b->ID});
        EXPECT_EQ(f.SelectedIDs().size(), 2u);
        EXPECT_TRUE(f.AntennaFrame->edHeight->text().isEmpty());
        Shot(f, "antennas.png", 1000, 360);
        f.AntennaFrame->edHeight->setText("1.550");
        // Setting the text from code does not emit editingFinished, so the write is called by
        // hand. One typed value goes to both selected rows.
        f.WriteAntennaField(f.AntennaFrame->edHeight);
        EXPECT_DOUBLE_EQ(height(a->ID), 1.55);
        EXPECT_DOUBLE_EQ(height(b->ID), 1.55);
        EXPECT_EQ(f.AntennaFrame->edHeight->text().toDouble(), 1.55);
        EXPECT_TRUE(f.Changed);
        // "Print" writes the rows under their titles into the project folder.
        d.props.ProjectFolder = std::filesystem::path(d.db.File("p.wqa")).parent_path().string() + "/";
        std::string opened;
        // A recorder takes the place of the viewer, so nothing is launched and the path handed to
        // it can be compared with the returned one.
        f.OpenTextFile = [&](const std::string& path) { opened = path; };
        const std::string path = f.miPrintClick();
        EXPECT_EQ(opened, path);
        EXPECT_EQ(std::filesystem::path(path).filename(), "Antennas.txt");
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        EXPECT_GE(lines.size(), 4u);
        // The lines are joined so that the searches below do not depend on which line holds a
        // value. Finding 1.5500 shows that the print uses the height just typed, before the dialog
        // is accepted.
        const std::string all = [&] {
            std::string t;
            for (const auto& l : lines) t += l + "\n";
            return t;
        }();
        EXPECT_NE(all.find("AntennaHeight"), std::string::npos);
        EXPECT_NE(all.find("0759"), std::string::npos);
        EXPECT_NE(all.find("3040"), std::string::npos);
        EXPECT_NE(all.find("1.5500"), std::string::npos);
        // Returning Rejected plays the part of Cancel without a button click; the cast makes the
        // lambda return an int.
        return static_cast<int>(QDialog::Rejected);
    });
    // Cancel reports no change, puts back the two different heights and leaves no tmp_Recordset
    // table behind in the project.
    EXPECT_FALSE(changed);
    EXPECT_DOUBLE_EQ(height(a->ID), 1.5);
    EXPECT_DOUBLE_EQ(height(b->ID), 1.6);
    EXPECT_FALSE(d.db.project->TableExists("tmp_Recordset"));
}

TEST(AntennaTableWindow, OkWithATypeChangeDropsThatVectorsSolutions) {
    Dialogs d;
    TQVX_Recordset* a = d.Rec("0759");
    // Only solutions that exist can be seen to disappear, hence the dependents, the reload and the
    // assertion before the table is opened.
    d.AddDependents(*a, d.Vector().ID, 1);
    d.manager->LoadSolutions();
    ASSERT_GT(d.Solutions(), 0);
    const bool changed = RunAntennaTable(*d.manager, AntennaTableMode::Recordsets, {}, nullptr, [&](TQVX_AntennaTreeForm& f) {
        Dialogs::SelectRows(*f.ViewDBGrid, {a->ID});
        // The template's catalogue offers no second type to choose: the
        // type goes in as the frame's list would write it.
        EXPECT_TRUE(WriteAntennaColumn(*d.db.project, AntennaTableMode::Recordsets, f.SelectedIDs(), AntennaColumn::Type,
                                       "ASH700936D_M", 0));
        // The write above went past the form, which therefore has not noted an edit. The flag is
        // set by hand, as it would stand after WriteAntennaField, so that OK treats the table as
        // changed.
        f.Changed = true;
        f.OKBtnClick();
        return f.result();
    });
    EXPECT_TRUE(changed);
    EXPECT_EQ(d.Solutions(), 0);
}

TEST(VectorWindows, PropertyAndCommonSatellites) {
    Dialogs d;
    TQVX_Vector& v = d.Vector();
    // Created with new, and the pointer is not used again after close().
    auto* w = new TQVX_VectorProperty(*d.manager, v);
    w->show();
    // The expected texts come from a separate load of the same vector, so the test checks the
    // window's formatting without fixing the length as a number.
    const auto prop = LoadVectorProperty(*d.db.project, v.ID);
    ASSERT_TRUE(prop);
    EXPECT_EQ(w->edLength->text(), QString::number(prop->Distance, 'f', 3));
    EXPECT_EQ(w->edBase->text().toStdString(), v.Rec1->Name);
    EXPECT_EQ(w->edEpoch->text(), QString::number(prop->Epochs));
    // 120 epochs have 119 gaps of 30 s between them, so the span is 3570 s, shown as zero days and
    // 00:59:30. Only the start of the text is compared.
    EXPECT_TRUE(w->edSpan->text().startsWith("0 / 00:59:30")) << w->edSpan->text().toStdString();
    Shot(*w, "vector_property.png", 520, 330);
    w->close();
    QApplication::processEvents();

    TQVX_CommonSatellitesForm chart(*d.manager, v);
    // Makes sure the chart has real data, since the axis check that follows would say little about
    // an empty one.
    ASSERT_GT(chart.Points().size(), 100u);
    EXPECT_EQ(chart.AxisMaximum(), CommonSatAxisMaximum(chart.Points()));
    EXPECT_EQ(chart.AChart->series().size(), 2);
    Shot(chart, "common_satellites.png", 900, 520);
    // Every system cleared: an empty chart up to 10.
    for (QCheckBox* b : chart.SystemBoxes) b->setChecked(false);
    // Redraws after the boxes were cleared, so the points are gathered again from the systems
    // still checked, here none.
    chart.DrawChart(15);
    EXPECT_TRUE(chart.Points().empty());
    EXPECT_EQ(chart.AxisMaximum(), 10);
}

TEST(TreeEntries, OpenTheDialogs) {
    Dialogs d;
    TQVX_SourceTreeForm source(*d.manager);
    source.RefreshTree();
    QTreeWidget& tree = *source.ATreeView;
    // Actions are looked up by object name, so these strings must match the names the form gives
    // them.
    auto entry = [](QWidget& w, const char* name) { return w.findChild<QAction*>(name); };
    tree.setCurrentItem(tree.topLevelItem(0));
    // The entries are shown or hidden for the current node only when this runs. No menu is opened
    // here, so it is called after each change of the current item.
    source.UpdatePopupMenu();
    EXPECT_TRUE(entry(source, "miAntennas")->isVisible());
    EXPECT_TRUE(entry(source, "miMergeFiles")->isVisible());
    EXPECT_TRUE(entry(source, "miProperties")->isVisible());
    tree.setCurrentItem(FindTreeNode(tree, d.Rec("0759")));
    source.UpdatePopupMenu();
    EXPECT_TRUE(entry(source, "miProperties")->isVisible());
    EXPECT_TRUE(entry(source, "miProperties")->isEnabled());
    // Merging files belongs to the root entry and must vanish once a record set is the current
    // node.
    EXPECT_FALSE(entry(source, "miMergeFiles")->isVisible());

    TQVX_VectorTreeForm vectors(*d.manager);
    vectors.RefreshTree();
    vectors.ATreeView->setCurrentItem(FindTreeNode(*vectors.ATreeView, &d.Vector()));
    vectors.UpdateMenu();
    EXPECT_TRUE(vectors.miProperties->isVisible());
    EXPECT_TRUE(vectors.miCommonSatellites->isVisible());
    // One property window a vector.
    vectors.PropertiesClick(d.Vector());
    vectors.PropertiesClick(d.Vector());
    // Only visible windows are counted, so the second click has to reuse or replace the first
    // window and not add another.
    int shown = 0;
    for (auto* w : vectors.findChildren<TQVX_VectorProperty*>()) shown += w->isVisible();
    EXPECT_EQ(shown, 1);
}

// One form class serves three kinds of object and builds different frames for each: a site gets
// sigmas but no times, a stop gets times but no sigmas and a second page for its antenna, and a
// position gets both on one page.
TEST(SiteDialogs, PropertiesOfASiteAStopAndAPosition) {
    Dialogs d;
    TQVX_Site* site = d.Rec("0759")->GetSite();
    ASSERT_TRUE(site);
    TQVX_SitePropsForm props(*d.manager, *site);
    EXPECT_EQ(props.windowTitle(), "Site properties: 0759");
    EXPECT_EQ(props.lbSnap->text(), "Snaped to [None]");
    EXPECT_TRUE(props.SigmaFrame);
    EXPECT_FALSE(props.TimeFrame);
    EXPECT_EQ(props.PageControl->count(), 1);
    EXPECT_EQ(props.SigmaFrame->lbSX->text(), "SX");
    // With true the captions switch from the X, Y, Z naming to the local one, so the third sigma
    // reads SU.
    props.SigmaFrame->SetSigmaCaptions(true);
    EXPECT_EQ(props.SigmaFrame->lbSZ->text(), "SU");
    Shot(props, "site_properties.png", 560, 400);

    // The stop is given the whole time range of its record set. It is inserted as a row, and the
    // manager has an object for it only after LoadStops().
    d.Exec("INSERT INTO Stops (StopName, StopRecID, X, Y, Z, GPSTimeBeg, GPSTimeEnd) VALUES ('S1', ?, 1, 2, 3, ?, ?)",
           {d.Rec("0759")->ID, dao::Currency{d.Rec("0759")->GPSTimeBeg}, dao::Currency{d.Rec("0759")->GPSTimeEnd}});
    d.manager->LoadStops();
    auto* stop = static_cast<TQVX_Stop*>(d.manager->Stops().Items(0));
    TQVX_SitePropsForm stopProps(*d.manager, *stop);
    EXPECT_EQ(stopProps.windowTitle(), "Stop properties: S1");
    EXPECT_TRUE(stopProps.TimeFrame);
    EXPECT_FALSE(stopProps.SigmaFrame);
    ASSERT_EQ(stopProps.PageControl->count(), 2);
    EXPECT_EQ(stopProps.PageControl->tabText(1), "Antenna");
    EXPECT_FALSE(stopProps.AntennaFrame->cbAntennaType->isEnabled());
    // Escape inside the embedded antenna frame closes the dialog, not the frame.
    stopProps.show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the outcome can be checked on the next
    // line. isHidden() tells whether the frame itself was hidden; isVisible() would be false as
    // well once the dialog around it had closed.
    QApplication::sendEvent(stopProps.AntennaFrame, &escape);
    EXPECT_FALSE(stopProps.AntennaFrame->isHidden());
    EXPECT_EQ(stopProps.result(), QDialog::Rejected);

    // This position is built in memory and has no row in the project; the form must open for it
    // all the same.
    TQVX_Position position(d.db.project.get());
    position.PositionName = "P1";
    TQVX_SitePropsForm positionProps(*d.manager, position);
    EXPECT_EQ(positionProps.windowTitle().toStdString(), "Position properties: " + position.GetName());
    EXPECT_TRUE(positionProps.TimeFrame && positionProps.SigmaFrame);
    // The form is not shown here, so isVisible() would be false for each of its widgets;
    // isHidden() singles out the one hidden on purpose.
    EXPECT_TRUE(positionProps.sbSnapTo->isHidden());
    EXPECT_EQ(positionProps.PageControl->count(), 1);
}

TEST(SiteDialogs, MakeStopCounts) {
    // This test has no fixture, so the application object must be created here before the first
    // widget.
    App();
    TQVX_MakeStopParamsForm panel;
    // The disabled count is derived: 10 in all less 3 selected leaves 7. With a last argument of
    // zero the intersection warning stays hidden; the second call passes 2 and brings it up.
    panel.SetCounts(10, 3, 0, 0);
    EXPECT_EQ(panel.ceAll->text(), "10");
    EXPECT_EQ(panel.ceSelected->text(), "3");
    EXPECT_EQ(panel.ceDisable->text(), "7");
    EXPECT_TRUE(panel.pnIntersection->isHidden());
    panel.SetCounts(10, 4, 0, 2);
    EXPECT_FALSE(panel.pnIntersection->isHidden());
    EXPECT_EQ(panel.lbIntersection->text(), "Selection intersects 2 stops that will be dropped!");
}

TEST(SiteDialogs, SnappingASiteToAReferencePoint) {
    Dialogs d;
    TQVX_Site* site = d.Rec("3040")->GetSite();
    // One point lies on the Earth's axis, far from the station, the other 0.3 m from the site
    // along X, so the distance question can be tested from both sides.
    d.Exec("INSERT INTO ReferencePoint (Name, X, Y, Z, Type) VALUES ('Far', 0, 0, 6378137, 0)");
    d.Exec("INSERT INTO ReferencePoint (Name, X, Y, Z, Type) VALUES ('Near', ?, ?, ?, 1)", {site->X + 0.3, site->Y, site->Z});
    d.manager->LoadReferencePoints(true, nullptr, {});
    TQVX_RecAttachForm form(*d.manager, *site);
    std::vector<std::string> warned, asked;
    form.Warn = [&](const std::string& t) { warned.push_back(t); };
    // Answers No to each question. The snap to the near point still has to succeed below, which
    // shows that a short distance is accepted without asking.
    form.Confirm = [&](const std::string& t) {
        asked.push_back(t);
        return false;
    };
    EXPECT_FALSE(form.btnFree->isEnabled());
    Shot(form, "snap_to.png", 520, 560);
    // The "Fiducial points" root is no target.
    auto find = [&](const QString& prefix) -> QTreeWidgetItem* {
        // Returns the first item whose caption starts with the prefix, so whatever follows the
        // name in a caption need not be known.
        for (QTreeWidgetItemIterator it(form.Tree); *it; ++it)
            if ((*it)->text(0).startsWith(prefix)) return *it;
        return nullptr;
    };
    ASSERT_TRUE(find("Fiducial points"));
    form.Tree->setCurrentItem(find("Fiducial points"));
    // The button is disabled, and calling the handler directly is refused too, with a warning, so
    // the check does not rest on the button state alone.
    EXPECT_FALSE(form.OKBtn->isEnabled());
    EXPECT_FALSE(form.OKBtnClick());
    EXPECT_EQ(warned, std::vector<std::string>{"Please, select a solution"});
    // A point thousands of kilometres away is asked about; No keeps the site free.
    form.Tree->setCurrentItem(find("Far"));
    EXPECT_FALSE(form.OKBtnClick());
    ASSERT_EQ(asked.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(asked[0].rfind("Distance: ", 0), 0u);
    EXPECT_EQ(site->SnapType, skFree);
    form.Tree->setCurrentItem(find("Near"));
    ASSERT_TRUE(form.OKBtnClick());
    // The point inserted with Type 1 gives a plane snap, and the same kind is stored in the site's
    // row.
    EXPECT_EQ(site->SnapType, skFiducialPlane);
    EXPECT_EQ(d.Count("SELECT SnapedObjType FROM Site WHERE SiteID = " + std::to_string(site->ID)), skFiducialPlane);
    // The unsolved vector now starts at the snapped site.
    EXPECT_EQ(d.Vector().Rec1, d.Rec("3040"));
}

// A table of fewer than 19 values leaves the remaining edits empty; OK stores
// 19 values in metres into the chosen calibration set, both frequencies.
TEST(PhaseCenterDialog, ShortTableShowsItsValuesAndOkStoresNineteen) {
    App();
    TQVX_Antenna antenna;
    // The first index of Calibration() is the calibration set and the second the frequency.
    // CalibrType chooses set 1, so only that set may be shown and written.
    antenna.CalibrType = 1;
    antenna.Calibration(1, 0).noazi = {0.001, 0.0015, -0.002};
    TQVX_PhaseCenterForm form(antenna);
    EXPECT_EQ(form.windowTitle(), "Phase center variations");
    // The table holds metres and the edits show millimetres with two decimals: 0.0015 becomes
    // 1.50.
    EXPECT_EQ(form.Edits[0][1]->text(), "1.50");
    EXPECT_EQ(form.Edits[0][2]->text(), "-2.00");
    EXPECT_TRUE(form.Edits[0][3]->text().isEmpty());
    EXPECT_TRUE(form.Edits[1][0]->text().isEmpty());
    form.cbAvailable[1]->setChecked(false);
    EXPECT_FALSE(form.Edits[1][0]->isEnabled());
    // A comma is taken as the decimal sign: 2,5 mm is stored as 0.0025 m.
    form.Edits[0][10]->setText("2,5");
    // This edit is disabled because its frequency was unchecked, yet OK still stores its value, as
    // -0.00075 m.
    form.Edits[1][18]->setText("-0.75");
    form.OKBtnClick();
    const TAntennaCalibration& l1 = antenna.Calibration(1, 0);
    const TAntennaCalibration& l2 = antenna.Calibration(1, 1);
    ASSERT_EQ(l1.noazi.size(), 19u);
    ASSERT_EQ(l2.noazi.size(), 19u);
    EXPECT_DOUBLE_EQ(l1.noazi[1], 0.0015);
    EXPECT_DOUBLE_EQ(l1.noazi[10], 0.0025);
    // An edit left empty is stored as zero, which is how a table of three values grows to 19.
    EXPECT_DOUBLE_EQ(l1.noazi[18], 0.0);
    EXPECT_DOUBLE_EQ(l2.noazi[18], -0.00075);
    // The grid fields agree with the count: 19 values have 18 steps of 5 between them, which reach
    // from 0 to 90.
    EXPECT_EQ(l1.nzen, 19);
    EXPECT_DOUBLE_EQ(l1.dzen, 5);
    EXPECT_DOUBLE_EQ(l1.zen2, 90);
    // The set not chosen is untouched.
    EXPECT_TRUE(antenna.Calibration(0, 0).noazi.empty());
}

namespace {

// The processed stations with the coordinate library the dialogs' frames need.
struct SolvedDialogs : viewstest::SolvedStations {
    // The same global setup as in Dialogs, repeated because the base class differs; the destructor
    // must undo it before the databases go.
    SolvedDialogs() {
        App();
        LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so");
        SetCrsDatabasePath(MZ_CRS_DB);
        Services().ParamDatabase = [this] { return db.param.get(); };
        Services().ProjectDatabase = [this] { return db.project.get(); };
    }
    ~SolvedDialogs() {
        ReleaseFactory();
        Services() = CoordSysServices{};
        SetCrsDatabasePath({});
    }
};

// Compares the whole caption, distance included, so a lookup such as "Solution 2 (2.50 m)" also
// checks the computed distance. Returns null when there is no exact match.
QTreeWidgetItem* ItemCaptioned(QTreeWidget& tree, const QString& caption) {
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if ((*it)->text(0) == caption) return *it;
    return nullptr;
}

}  // namespace

// "Snap to..." of a stop lists the stop's single-point solutions from the
// embedded tree; the one picked becomes the stop's snap. The rover site's
// dialog lists its static solutions with their distances.
TEST(VectorTreeModes, SnappingDialogsPickFromTheFilteredTree) {
    SolvedDialogs p;
    // Turns the rover's record set into a stop-and-go one in memory, so that the stop's dialog
    // offers single-point solutions. It is set back to 0 below before the site's dialog lists the
    // static ones.
    p.v->Rec2->RecType = 2;
    TQVX_Stop& stop = *p.Stop(p.stop);
    {
        TQVX_RecAttachForm form(*p.manager, stop);
        QTreeWidgetItem* pick = ItemCaptioned(*form.Tree, "Solution 2 (2.50 m)");
        ASSERT_TRUE(pick);
        form.Tree->setCurrentItem(pick);
        EXPECT_TRUE(form.OKBtn->isEnabled());
        Shot(form, "snap_stop_to_solution.png", 520, 560);
        ASSERT_TRUE(form.OKBtnClick());
        // Read while the form is still open, because the tree item belongs to it; the solution
        // object is the one the stop must now point to.
        auto* chosen = static_cast<TQVX_SNG_Solution*>(NodeOfItem(pick)->Object);
        EXPECT_EQ(stop.SnapType, skSolution);
        EXPECT_EQ(stop.SnapID, chosen->ID);
        EXPECT_EQ(stop.Solution, chosen);
        EXPECT_EQ(p.Count("SELECT SnapID FROM Stops WHERE StopID = " + std::to_string(stop.ID)), chosen->ID);
    }
    {
        // Opened again, the dialog selects the stop's snap; the stop now
        // stands at that solution's end point.
        TQVX_RecAttachForm form(*p.manager, stop);
        ASSERT_TRUE(form.Tree->currentItem());
        // The distance in the caption is measured from the stop's present place: 2.50 m before the
        // snap, 0.00 m after it.
        EXPECT_EQ(form.Tree->currentItem()->text(0), "Solution 2 (0.00 m)");
        EXPECT_TRUE(form.btnFree->isEnabled());
    }
    p.v->Rec2->RecType = 0;
    TQVX_RecAttachForm site(*p.manager, *p.rover);
    EXPECT_TRUE(ItemCaptioned(*site.Tree, "Solution 1 (0.00 m)"));
    EXPECT_TRUE(ItemCaptioned(*site.Tree, "Mine (3.00 m)"));
    // Double clicks pick; they do not hide solutions.
    QTreeWidgetItem* first = ItemCaptioned(*site.Tree, "Solution 1 (0.00 m)");
    // Remembered before the signal is sent by hand, so the check holds whether the solution
    // started out visible or hidden.
    const bool visible = static_cast<TQVX_Solution*>(NodeOfItem(first)->Object)->Visible;
    emit site.Tree->itemDoubleClicked(first, 0);
    EXPECT_EQ(static_cast<TQVX_Solution*>(NodeOfItem(first)->Object)->Visible, visible);
}

// "Snap to..." of the stop-and-go record set: every stop takes its
// single-point solution of the chosen solution; a stop without one goes free.
TEST(VectorTreeModes, RecordsetSnapsAllItsStopsToOneSolution) {
    SolvedDialogs p;
    p.v->Rec2->RecType = 2;
    TQVX_Stop& p1 = *p.Stop(p.stop);
    TQVX_Stop& p2 = *p.Stop(p.other);
    // Opens a fresh dialog for each snap. The free button is expected to be disabled both times,
    // even on the second call, when the stops are already snapped.
    auto snapTo = [&](const QString& caption) {
        TQVX_RecAttachStopsForm form(*p.manager, *p.v->Rec2);
        EXPECT_EQ(form.windowTitle().toStdString(), "Zava all stops of recordset \"" + p.v->Rec2->Name + "\"");
        EXPECT_FALSE(form.btnFree->isEnabled());
        QTreeWidgetItem* pick = ItemCaptioned(*form.Tree, caption);
        EXPECT_TRUE(pick) << caption.toStdString();
        if (!pick) return;
        form.Tree->setCurrentItem(pick);
        EXPECT_TRUE(form.OKBtn->isEnabled());
        EXPECT_TRUE(form.OKBtnClick());
    };
    // Searches for the single-point solution that belongs to both the given stop and the given
    // parent solution; null means the stop has none there.
    auto sngOf = [&](int solution, const TQVX_Stop& stop) -> TQVX_SNG_Solution* {
        for (int i = 0; i < p.manager->SngSolutions().Count(); ++i) {
            auto* s = static_cast<TQVX_SNG_Solution*>(p.manager->SngSolutions().Items(i));
            if (s->StopID == stop.ID && s->ParentSolutionID == solution) return s;
        }
        return nullptr;
    };
    snapTo("Solution 1");
    EXPECT_EQ(p1.SnapType, skSolution);
    // Compares pointers: the stop must refer to the manager's own solution object, not merely to
    // an equal id.
    EXPECT_EQ(p1.Solution, sngOf(p.s1, p1));
    EXPECT_EQ(p2.SnapType, skSolution);
    EXPECT_EQ(p2.Solution, sngOf(p.s1, p2));
    EXPECT_EQ(p.Count("SELECT SnapID FROM Stops WHERE StopID = " + std::to_string(p2.ID)), sngOf(p.s1, p2)->ID);
    snapTo("Mine");  // only P1 has a single-point solution of it
    EXPECT_EQ(p1.Solution, sngOf(p.s2, p1));
    // The second snap also has to undo the first for this stop: kind, id and stored row all go
    // back to free, so no link to the earlier solution remains.
    EXPECT_EQ(p2.SnapType, skFree);
    EXPECT_EQ(p2.SnapID, -1);
    EXPECT_EQ(p.Count("SELECT SnapedObjType FROM Stops WHERE StopID = " + std::to_string(p2.ID)), skFree);
}
