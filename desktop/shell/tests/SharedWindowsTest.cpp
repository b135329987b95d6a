/*
 * Drives shared dialogs, grids and small controls as a user or a calling window would, then checks
 * the widgets, the models and the stored settings behind them. The fixture supplies a temporary
 * database with a four-row Points table, a registry file in the same folder and a recorder in
 * place of the message dialogs. Grid tests open Points through a TRecordsetGridModel and attach it
 * to a grid before the dialogs or layout routines work on it. Edits in a dialog reach the model,
 * manager or key store through a commit call such as OKBtnClick, and the tests read them back from
 * there.
 */
#include "BFSEdit.h"
#include "CheckEditListBox.h"
#include "Clipboard.h"
#include "ContextMenuWExplr.h"
#include "OtherFunctionUi.h"
#include "SmallDialogs.h"
#include "SortAndFindForm.h"
#include "TablePropertiesForm.h"
#include "XNV_CheckTree.h"
#include "ZelqLockLabel.h"
#include "exDBGrid.h"

#include "ShellTestSupport.h"
#include "core/MessageDialog.h"
#include "mztest/RecordedMessages.h"
#include "core/RegistryValues.h"
#include "core/ResStrings.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <QHelpEvent>
#include <QApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <QToolButton>

namespace qvx {

// A window with one grid. Both object names become parts of the registry path of the saved layout,
// QVX_PointsTestForm\TableWidth\PointsGrid, so renaming either breaks the paths the layout test
// reads directly.
class TPointsTestForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TPointsTestForm() {
        setObjectName("QVX_PointsTestForm");
        grid = new TCustomVantorDBGrid(this);
        grid->setObjectName("PointsGrid");
        FormCreated();
    }
    TCustomVantorDBGrid* grid;
};

namespace {

using test::App;

// Records what the message dialogs were asked to show.
using RecordingDialogs = mztest::RecordedMessages;

// Points with a text, a number and a Boolean; settings in a registry file
// of the test's own.
class SharedWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // Must be set before a test touches the registry. setenv copies the text, so the temporary
        // path may go away at the end of the statement.
        setenv("MZ_REGISTRY_FILE", (db_.Dir() / "registry.ini").c_str(), 1);
        const RFieldDesc fields[] = {{"PointID", 4, 0}, {"PointName", 10, 50}, {"X", 7, 0}, {"Valid", 1, 0}};
        db_.Db().CreateTable("Points", fields);
        // The keys count up from 10 in this order: abc 10, O'Brien 11, abd 12, zz 13. The X of zz
        // lies 0.0000005 below 2.5, close enough to match a search for 2.5.
        const std::pair<const char*, double> rows[] = {{"abc", 1.0}, {"O'Brien", 2.5}, {"abd", 3.0}, {"zz", 2.4999995}};
        int id = 10;
        for (const auto& [n, x] : rows)
            db_.Db().ExecuteBound("INSERT INTO Points (PointID, PointName, X, Valid) VALUES (?, ?, ?, ?)", {id++, n, x, true});
        dialogs_ = std::make_shared<RecordingDialogs>();
        // The service in use before is kept so that TearDown can put it back; otherwise later
        // tests would go on writing into this recorder.
        old_ = SetMessageDialogService(dialogs_);
    }
    void TearDown() override {
        SetMessageDialogService(old_);
        unsetenv("MZ_REGISTRY_FILE");
    }
    // Members are initialized in the order of their declaration, so App() runs before db_ is
    // constructed. SetUp would be too late for that.
    bool app_ = (App(), true);
    test::TempDatabase db_;
    std::shared_ptr<RecordingDialogs> dialogs_;
    std::shared_ptr<MessageDialogService> old_;
};

// Keeps the sort text per table in a map, so the dialog can be tested without a persistent store.
// An empty key list removes the entry, and GetSort answers a table without an entry with an empty
// text, so a cleared sort and one that was not set look the same.
class MemorySortKeys : public ISortKeyStore {
public:
    void SetSort(const std::string& t, const std::vector<std::pair<std::string, bool>>& k) override {
        if (k.empty())
            sorts.erase(t);
        else
            sorts[t] = BuildSortText(k);
    }
    std::string GetSort(const std::string& t) const override {
        auto it = sorts.find(t);
        return it == sorts.end() ? std::string() : it->second;
    }
    std::map<std::string, std::string> sorts;
};

TEST_F(SharedWindowsTest, FindSortDialogFindsAndStoresSortKeys) {
    TRecordsetGridModel model;
    model.Open(db_.Db(), "Points", "PointID");
    // The combo boxes show this label, while searches and stored sort keys use the field name
    // PointName.
    model.FindField("PointName")->DisplayLabel = "Name";
    TCustomVantorDBGrid grid;
    grid.SetDataSet(&model);
    MemorySortKeys keys;
    TXNV_SortAndFindForm dlg(nullptr, db_.Db(), "PointName", grid, "Points", keys);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Find / Sort");
    EXPECT_EQ(dlg.cbFieldName->currentText().toStdString(), "Name");
    EXPECT_EQ(dlg.cbSort[0]->currentText().toStdString(), "Name");
    EXPECT_EQ(dlg.cbSort[1]->currentText().toStdString(), "(none)");
    // The first key starts as the field the dialog was opened for and is locked for the user.
    // Setting it from code, as done further down, still works.
    EXPECT_FALSE(dlg.cbSort[0]->isEnabled());

    // A quote in the search text is searched for literally.
    dlg.edFind->setText("O'Brien");
    EXPECT_TRUE(dlg.Find("PointID", "Points"));
    EXPECT_EQ(grid.KeyOfRecord(grid.CurrentRecord()), 11);
    // The star is a wildcard: abc (10) and abd (12) both match. The first one is found although
    // the grid stands on record 11, so the search does not continue from the current record.
    dlg.edFind->setText("ab*");
    EXPECT_TRUE(dlg.Find("PointID", "Points"));
    EXPECT_EQ(grid.KeyOfRecord(grid.CurrentRecord()), 10);
    EXPECT_FALSE(dlg.Find("PointID", "Other"));  // another table: no query
    dlg.edFind->setText("   ");
    EXPECT_FALSE(dlg.Find("PointID", "Points"));
    // Neither a foreign table nor a blank search text brings up a message; a search that ran and
    // found nothing does.
    EXPECT_TRUE(dialogs_->texts.empty());
    dlg.edFind->setText("nothing");
    EXPECT_FALSE(dlg.Find("PointID", "Points"));
    ASSERT_EQ(dialogs_->texts.size(), 1u);
    EXPECT_EQ(dialogs_->texts[0], "The value is not found.");

    // A float and 2.5: 2.499999 to 2.500001; the sort of the grid applies.
    dlg.cbFieldName->setCurrentText("X");
    dlg.edFind->setText("2.5");
    // Records 11 (2.5) and 13 (2.4999995) both lie in the range. Descending order puts 2.5 first;
    // ascending order would lead to 13.
    model.SetSortedBy("[X] DESC");
    EXPECT_TRUE(dlg.Find("PointID", "Points"));
    EXPECT_EQ(grid.KeyOfRecord(grid.CurrentRecord()), 11);
    // An integer field and 12a: the query-error message.
    dlg.cbFieldName->setCurrentText("PointID");
    dlg.edFind->setText("12a");
    EXPECT_FALSE(dlg.Find("PointID", "Points"));
    ASSERT_EQ(dialogs_->texts.size(), 2u);
    // rfind from position 0 tests the start of the text alone. What follows the line break
    // describes the query error, and its wording is left open.
    EXPECT_EQ(dialogs_->texts[1].rfind("The value is not found.\n\r", 0), 0u);

    // Existing values of the chosen field, in order.
    dlg.cbFieldName->setCurrentText("Name");
    dlg.cbExistingValues->setChecked(true);
    ASSERT_EQ(dlg.cbFind->count(), 4);
    EXPECT_EQ(dlg.cbFind->itemText(0).toStdString(), "abc");

    // Keys A ascending, (none), C descending; all (none) removes the line.
    dlg.cbSort[0]->setCurrentText("Name");
    // Index 0 is "(none)". The gap it leaves between the first and third key must not show in the
    // stored text.
    dlg.cbSort[1]->setCurrentIndex(0);
    dlg.cbSort[2]->setCurrentText("X");
    dlg.rbDesc[2]->setChecked(true);
    dlg.OKBtnClick();
    EXPECT_EQ(keys.GetSort("Points"), "[PointName], [X] DESC");
    // Reads the text stored under the table name and hands it to the model of the grid, which
    // closes the path from the dialog's boxes to the sorted records.
    ApplyStoredSort(grid, "Points", keys);
    EXPECT_EQ(model.SortedBy(), "[PointName], [X] DESC");
    for (auto* c : dlg.cbSort) c->setCurrentIndex(0);
    dlg.OKBtnClick();
    EXPECT_EQ(keys.GetSort("Points"), "");
}

TEST_F(SharedWindowsTest, FormLayoutRoundTripsThroughTheRegistry) {
    TRecordsetGridModel model;
    model.Open(db_.Db(), "Points", "PointID");
    // Supplies the defaults for one field by name: X gets the format 0.00 and the first place,
    // other fields no format and the second. The width of 77 differs from the 111 set below, so a
    // restored width can be told from a default.
    auto defaults = [](const std::string& name, RParamsField& p) {
        p.FieldName = name;
        p.Format = name == "X" ? "0.00" : "";
        p.Width = 77;
        p.Index = name == "X" ? 0 : 1;
        return true;
    };
    {
        TPointsTestForm form;
        form.grid->SetDataSet(&model);
        // No layout yet: "No Params Form", and the window applies its defaults.
        EXPECT_THROW(LoadFormLayout(form, defaults, false), ExceptionQVX);
        // A window without a stored layout reports version 0, so real versions have to start above
        // it.
        EXPECT_EQ(GetFormLayoutVersion(form), 0);
        form.move(30, 40);
        form.resize(400, 300);
        // Column 1 is PointName here, as the fields still stand in table order.
        form.grid->setColumnWidth(1, 111);
        model.FindField("X")->DisplayFormat = "0.000";
        model.FindField("Valid")->Visible = false;
        // The two fields were changed directly, so the model is told before the layout is saved
        // from it.
        model.FieldsChanged();
        SaveFormLayout(form);
        SetFormLayoutVersion(form, 3);
    }
    EXPECT_EQ(RegReadInt("QVX_PointsTestForm\\TableWidth\\PointsGrid\\Width", "PointName"), 111);
    EXPECT_EQ(RegReadStr("QVX_PointsTestForm\\TableWidth\\PointsGrid\\Format", "X"), "0.000");
    // A new model and a new window know nothing of the changes above, so what they show after
    // loading was read from the registry.
    TRecordsetGridModel fresh;
    fresh.Open(db_.Db(), "Points", "PointID");
    TPointsTestForm form;
    form.grid->SetDataSet(&fresh);
    LoadFormLayout(form, defaults, false);
    EXPECT_EQ(GetFormLayoutVersion(form), 3);
    EXPECT_EQ(form.size(), QSize(400, 300));
    EXPECT_FALSE(fresh.FindField("Valid")->Visible);
    EXPECT_EQ(fresh.FindField("X")->DisplayFormat, "0.000");
    // The column is looked up by field name, because hidden fields and loaded positions may have
    // shifted the column numbers.
    EXPECT_EQ(form.grid->columnWidth(fresh.ColumnOfField(fresh.FieldIndex("PointName"))), 111);
    // A stored empty format takes the default again.
    RegWriteStr("QVX_PointsTestForm\\TableWidth\\PointsGrid\\Format", "X", "");
    LoadFormLayout(form, defaults, false);
    // The format comes from the defaults callback, 0.00 for X, and replaces the 0.000 that the
    // model still held from the first load.
    EXPECT_EQ(fresh.FindField("X")->DisplayFormat, "0.00");
    // Another window class does not see the layout.
    TQVX_MLang_Form other;
    // The object name is the root of the registry path, so under another name there is no layout
    // and loading raises as it does for a new window.
    other.setObjectName("QVX_OtherForm");
    EXPECT_THROW(LoadFormLayout(other, defaults, false), ExceptionQVX);
}

TEST_F(SharedWindowsTest, TablePropertiesDialogEditsOrderAndVisibility) {
    const RFieldDesc props[] = {{"OperatorID", 4, 0}, {"TableName", 10, 100}, {"DBGridProps", 11, 0}};
    // The fixture creates just Points, so the table behind the manager has to be added before the
    // manager is made.
    db_.Db().CreateTable("TableProps", props);
    TRecordsetGridModel model;
    model.Open(db_.Db(), "Points", "PointID");
    TCustomVantorDBGrid grid;
    // Naming the key has an effect at the end: PointID is hidden although its box is not
    // unchecked.
    grid.KeyFieldName = "PointID";
    grid.SetDataSet(&model);
    TXNV_FieldsVisibilityManager manager(0, "Points", &db_.Db());
    // The manager sits between grid and dialog: it is filled from the grid, edited by the dialog
    // on OK, and written back by ApplyToGrid. The grid does not change until that last call.
    ReadFromGrid(manager, grid);
    TXNV_TablePropertiesForm dlg(nullptr, manager);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Table view properties");
    ASSERT_EQ(dlg.SG->rowCount(), 4);
    EXPECT_EQ(dlg.SG->horizontalHeaderItem(4)->text().toStdString(), "Visible");
    EXPECT_EQ(dlg.SG->item(2, 0)->text().toStdString(), "X");
    // Move X to the top, hide Valid, give PointName a width that is no number.
    dlg.SG->verticalHeader()->moveSection(2, 0);
    dlg.SG->item(3, 4)->setCheckState(Qt::Unchecked);
    dlg.SG->item(1, 2)->setText("wide");
    dlg.OKBtnClick();
    EXPECT_EQ(manager.Find("X")->Order, 0);
    // "wide" cannot be read as a number; the entry ends up with a width of 64 and the dialog
    // closes without an error.
    EXPECT_EQ(manager.Find("PointName")->Width, 64);
    ApplyToGrid(manager, grid);
    // The order is checked twice, in the list of fields and in the columns shown, since hidden
    // fields take a place in the first and none in the second.
    EXPECT_EQ(model.FieldIndex("X"), 0);
    EXPECT_EQ(model.FieldOfColumn(0), model.FieldIndex("X"));  // the first column
    EXPECT_FALSE(model.FindField("Valid")->Visible);
    EXPECT_FALSE(model.FindField("PointID")->Visible);  // the key field
    dlg.show();
    dlg.resize(500, 300);
    QTest::qWait(20);
    // The button ends 4 pixels left of the panel's middle: in a panel 500 wide its right edge
    // would be at 246. The dialog must be shown and the events processed first, or the resize has
    // not reached the buttons.
    EXPECT_EQ(dlg.OKBtn->x() + dlg.OKBtn->width(), dlg.ButtonPanel->width() / 2 - 4);
    bool defaulted = false;
    dlg.SetDefaultHandler([&] { defaulted = true; });
    QTest::mouseClick(dlg.DefaultBtn, Qt::LeftButton);
    EXPECT_TRUE(defaulted);
}

TEST_F(SharedWindowsTest, SimpleTablePropertiesDialogOrdersAndHidesFields) {
    TRecordsetGridModel model;
    model.Open(db_.Db(), "Points", "PointID");
    // This dialog edits the model directly, with no manager in between, so OK takes effect without
    // a separate apply step.
    TXNV_NewTablePropertiesForm dlg(nullptr, model, "Vectors");
    ASSERT_EQ(dlg.SG->columnCount(), 7);
    EXPECT_TRUE(dlg.SG->isColumnHidden(1));
    EXPECT_TRUE(dlg.SG->isColumnHidden(3));  // "Vectors" hides alignment and format
    EXPECT_EQ(dlg.SG->horizontalHeaderItem(6)->text().toStdString(), GetStr(653));
    // Logical row 3 is Valid; it goes to the top, while row 1 in the next line is still PointName.
    dlg.SG->verticalHeader()->moveSection(3, 0);
    dlg.SG->item(1, 6)->setCheckState(Qt::Unchecked);
    dlg.OKBtnClick();
    EXPECT_EQ(model.Fields()[0].FieldName, "Valid");
    EXPECT_FALSE(model.FindField("PointName")->Visible);
    // Four fields less the hidden PointName leave three columns, whereas Fields() still holds the
    // hidden one.
    EXPECT_EQ(model.columnCount(), 3);
}

TEST_F(SharedWindowsTest, MessagesPostedToAllFormsArriveOnTheLoop) {
    struct Listening : TQVX_MLang_Form {
        std::vector<uint32_t> got;
        void WndProc(const platform::WindowMessage& m) override { got.push_back(m.id); }
    };
    Listening a, b;
    a.show();
    b.show();
    // Neither window has called FormCreated, yet both must receive the notice.
    PostToAllForms(20307, 1, 2);
    EXPECT_TRUE(a.got.empty());  // posted, not sent
    // Running the event loop delivers the posted messages. Without it both lists would stay empty.
    QTest::qWait(20);
    EXPECT_EQ(a.got, std::vector<uint32_t>({20307}));
    EXPECT_EQ(b.got, std::vector<uint32_t>({20307}));
}

TEST_F(SharedWindowsTest, GroupedHeaderGrid) {
    TRecordsetGridModel model;
    model.Open(db_.Db(), "Points", "PointID");
    TexDBGrid grid;
    grid.SetDataSet(&model);
    EXPECT_EQ(grid.TitleRow()->height(), 19);
    grid.SetSubHeader(true);
    // The sub-header doubles the title row, from 19 to 38 pixels, to make room for the group
    // captions above the column titles.
    EXPECT_EQ(grid.TitleRow()->height(), 38);
    // Start and count are changed for columns 1 and up; for column 0 the callback leaves them as
    // they came in.
    grid.OnGetHeaderRect = [](int c, int& start, int& count) {
        if (c >= 1) {
            start = 1;
            count = c == 3 ? 5 : 2;  // column 3 would run past the last column
        }
    };
    int s, n;
    grid.GroupOf(2, s, n);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(n, 2);
    // The callback answers start 1 and count 5, that is columns 1 to 5, but the last column is 3.
    // Such a group is dropped and the column stands alone.
    grid.GroupOf(3, s, n);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(n, 1);
    grid.SetAllowColumnMoved(false);
    EXPECT_FALSE(grid.TitleRow()->sectionsMovable());

    grid.SetFixedCols(2);
    grid.resize(500, 200);
    grid.show();
    grid.setFocus();
    // The keys act on the current cell of the focused grid, so both focus and a current record are
    // set before the first key.
    grid.MoveToRecord(1);
    QTest::keyClick(&grid, Qt::Key_Home);
    // With two fixed columns, 0 and 1, column 2 is the leftmost one the cursor may enter: Home
    // stops there and Left does not pass it.
    EXPECT_EQ(grid.currentIndex().column(), 2);
    QTest::keyClick(&grid, Qt::Key_Left);
    EXPECT_EQ(grid.currentIndex().column(), 2);
    // A press on a fixed column moves the record and keeps the column.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(model.index(3, 0)).center());
    EXPECT_EQ(grid.CurrentRecord(), 3);
    EXPECT_EQ(grid.currentIndex().column(), 2);
    // New callbacks give the picture a consistent heading, Position over columns 1 and 2. The
    // earlier ones described an impossible group for column 3.
    grid.OnGetHeaderText = [](int c, std::string& t) { t = c >= 1 && c <= 2 ? "Position" : ""; };
    grid.OnGetHeaderRect = [](int c, int& start, int& count) {
        if (c == 1 || c == 2) {
            start = 1;
            count = 2;
        }
    };
    QTest::qWait(20);
    // The check is that the picture could be written; what it shows is not compared.
    EXPECT_TRUE(grid.grab().save(QString::fromStdString((test::ShotDir() / "grouped-header-grid.png").string())));
}

TEST_F(SharedWindowsTest, FixedColumnsStayWhileTheGridScrolls) {
    // Together with the four fixture rows this makes 44 records, enough to scroll. From record 4
    // on the key is the record number plus 16, so record 12 is P28.
    for (int id = 20; id < 60; ++id)
        db_.Db().ExecuteBound("INSERT INTO Points (PointID, PointName, X, Valid) VALUES (?, ?, ?, ?)",
                              {id, "P" + std::to_string(id), id * 0.5, id % 2 == 0});
    TRecordsetGridModel model;
    model.Open(db_.Db(), "Points", "PointID");
    TexDBGrid grid;
    grid.MultiSelect = true;
    grid.SetDataSet(&model);
    grid.SetSubHeader(true);
    grid.OnGetHeaderText = [](int c, std::string& t) { t = c <= 1 ? "Point" : "Values"; };
    grid.OnGetHeaderRect = [](int c, int& start, int& count) {
        start = c <= 1 ? 0 : 2;
        count = 2;
    };
    // Four columns of 150 make 600 pixels in a grid 420 wide, which forces sideways scrolling.
    for (int c = 0; c < model.columnCount(); ++c) grid.setColumnWidth(c, 150);
    grid.SetFixedCols(2);
    grid.resize(420, 260);
    grid.show();
    grid.setFocus();
    QTest::qWait(20);
    QTableView* fixed = grid.FixedView();
    ASSERT_TRUE(fixed->isVisible());
    // The fixed view lies over the left edge of the grid: two columns of 150 wide, and as high as
    // the title row and the viewport together, so it covers the headers too.
    EXPECT_EQ(fixed->geometry(),
              QRect(grid.viewport()->x(), grid.TitleRow()->y(), 300, grid.viewport()->height() + grid.TitleRow()->height()));
    EXPECT_EQ(fixed->horizontalHeader()->height(), 38);
    EXPECT_FALSE(fixed->isColumnHidden(1));
    EXPECT_TRUE(fixed->isColumnHidden(2));
    EXPECT_EQ(grid.columnWidth(2), 150);  // hidden in the fixed view only

    // Sideways: the scrolling columns move under the fixed ones, which keep
    // their place at the left edge.
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    // Guards the checks that follow: if the grid had hardly scrolled, the fixed columns would seem
    // to hold their place without doing so.
    ASSERT_GT(grid.horizontalScrollBar()->value(), 100);
    // The grid's own column 0 has moved out to the left. What the user still sees is the copy in
    // the fixed view, which is checked next.
    EXPECT_LT(grid.visualRect(model.index(0, 0)).left(), 0);
    const QPoint edge = fixed->viewport()->mapTo(&grid, fixed->visualRect(model.index(0, 0)).topLeft());
    EXPECT_EQ(edge.x(), grid.viewport()->x());
    EXPECT_EQ(fixed->visualRect(model.index(0, 1)).left(), 150);
    EXPECT_EQ(fixed->horizontalScrollBar()->value(), 0);

    // Width and height changes reach the fixed view.
    grid.setColumnWidth(0, 90);
    EXPECT_EQ(fixed->columnWidth(0), 90);
    // The view shrinks with its column: 90 + 150 = 240.
    EXPECT_EQ(fixed->width(), 240);
    // Row 12 becomes taller than the others so that a height missing from the fixed view would
    // shift the rows below it; row 13 is compared for that reason.
    grid.setRowHeight(12, 40);
    EXPECT_EQ(fixed->rowHeight(12), 40);

    // Downwards: the rows stay side by side.
    grid.verticalScrollBar()->setValue(10);
    EXPECT_EQ(fixed->verticalScrollBar()->value(), 10);
    // Equal scroll bar values are not enough, as row heights count as well, so the topmost visible
    // row is compared too.
    EXPECT_EQ(fixed->rowAt(0), grid.rowAt(0));
    for (int row : {10, 12, 13})
        EXPECT_EQ(fixed->visualRect(model.index(row, 0)).top(), grid.visualRect(model.index(row, 2)).top()) << row;

    // A click on a fixed cell selects its record as a click on the grid
    // does; the current column and the sideways scrolling stay.
    grid.MoveToRecord(10);
    // End puts the cursor in a scrolling column far to the right. A click that took over the fixed
    // column or scrolled back would then be noticed.
    QTest::keyClick(&grid, Qt::Key_End);
    const int column = grid.currentIndex().column();
    const int scrolled = grid.horizontalScrollBar()->value();
    QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {}, fixed->visualRect(model.index(13, 1)).center());
    EXPECT_EQ(grid.CurrentRecord(), 13);
    EXPECT_EQ(grid.currentIndex().column(), column);
    EXPECT_EQ(grid.horizontalScrollBar()->value(), scrolled);
    EXPECT_EQ(grid.SelectedIDCount(), 1);
    EXPECT_TRUE(grid.RecordSelected(13));
    // Control adds record 11 to the selected 13, and 11 becomes the start for the Shift click that
    // follows.
    QTest::mouseClick(fixed->viewport(), Qt::LeftButton, Qt::ControlModifier, fixed->visualRect(model.index(11, 0)).center());
    EXPECT_EQ(grid.CurrentRecord(), 11);
    EXPECT_EQ(grid.SelectedIDCount(), 2);
    QTest::mouseClick(fixed->viewport(), Qt::LeftButton, Qt::ShiftModifier, fixed->visualRect(model.index(14, 0)).center());
    // Record 13 was selected before and lies inside the new range, so it is counted once.
    EXPECT_EQ(grid.SelectedIDCount(), 4);  // 11 to 14
    // The focus stays with the grid after clicks on the fixed view, so the keys below still reach
    // it.
    EXPECT_EQ(grid.focusWidget(), &grid);

    // A cut fixed cell shows its whole text as a hint.
    grid.setColumnWidth(1, 20);
    const QRect cut = fixed->visualRect(model.index(12, 1));
    // The tool tip event is built and sent by hand, which avoids waiting for a resting mouse
    // pointer.
    QHelpEvent hint(QEvent::ToolTip, cut.center(), fixed->viewport()->mapToGlobal(cut.center()));
    QApplication::sendEvent(fixed->viewport(), &hint);
    EXPECT_EQ(QToolTip::text().toStdString(), "P28");
    QToolTip::hideText();
    grid.setColumnWidth(1, 150);

    // The keys still treat the leading columns as fixed.
    QTest::keyClick(&grid, Qt::Key_Home);
    EXPECT_EQ(grid.currentIndex().column(), 2);
    // Being inside the viewport is not enough: a cell further left than the width of the fixed
    // view would be covered by it.
    EXPECT_GE(grid.visualRect(grid.currentIndex()).left(), fixed->width());
    QTest::keyClick(&grid, Qt::Key_Left);
    EXPECT_EQ(grid.currentIndex().column(), 2);

    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    QTest::qWait(20);
    EXPECT_TRUE(grid.grab().save(QString::fromStdString((test::ShotDir() / "grouped-header-grid-scrolled.png").string())));

    // The fixed columns are the leading ones in the order the user gave.
    grid.TitleRow()->moveSection(3, 0);
    EXPECT_FALSE(fixed->isColumnHidden(3));
    EXPECT_FALSE(fixed->isColumnHidden(0));
    EXPECT_TRUE(fixed->isColumnHidden(1));
    EXPECT_EQ(fixed->horizontalHeader()->visualIndex(3), 0);
    EXPECT_EQ(fixed->width(), 150 + 90);

    grid.SetFixedCols(0);
    EXPECT_FALSE(fixed->isVisible());
}

TEST_F(SharedWindowsTest, LockLabelTakesTheBoundFieldsCaption) {
    TRecordsetGridModel model;
    model.Open(db_.Db(), "Points", "PointID");
    model.FindField("X")->DisplayLabel = "Easting";
    QWidget box;
    QLineEdit easting(&box), name(&box), loose(&box);
    easting.setProperty("DataField", "x");  // field names are not case-sensitive
    // The source may be stored as a QPointer or, as for the next control, as a plain QObject
    // pointer. Qt keeps DataField and datafield as different properties, so both spellings have to
    // be looked up.
    easting.setProperty("DataSource", QVariant::fromValue(QPointer<QObject>(&model)));
    name.setProperty("datafield", "PointName");
    name.setProperty("datasource", QVariant::fromValue(static_cast<QObject*>(&model)));
    loose.setProperty("DataField", "X");  // no source: no binding
    struct Case {
        QLineEdit* control;
        const char* expected;
    };
    // The colon goes onto the bound field's caption as well as onto the label's own: "Easting:"
    // and "Own:".
    for (const Case& c : {Case{&easting, "Easting:"}, Case{&name, "PointName:"}, Case{&loose, "Own:"}}) {
        TZelqLockLabel label(&box);
        label.SetAddColon(true);
        label.SetCaption("Own");
        label.SetFocusControl(c.control);
        EXPECT_EQ(label.text().toStdString(), c.expected) << c.control->property("DataField").toString().toStdString();
    }
    TZelqLockLabel label(&box);
    label.SetCaption("Own");
    label.SetFocusControl(&easting);
    EXPECT_EQ(label.text().toStdString(), "Easting");
    // Switching the display label off brings back the label's own caption while the binding stays
    // in place.
    label.SetUseDisplayLabel(false);
    EXPECT_EQ(label.text().toStdString(), "Own");
    label.SetUseDisplayLabel(true);
    // A new binding of the control shows at once; an unknown field or a
    // source that is gone gives the label's own caption back.
    easting.setProperty("DataField", "Valid");
    // No method of the label is called in between: it follows changes to the properties of its
    // control by itself.
    EXPECT_EQ(label.text().toStdString(), "Valid");
    easting.setProperty("DataField", "NoSuchField");
    EXPECT_EQ(label.text().toStdString(), "Own");
    easting.setProperty("DataField", "X");
    EXPECT_EQ(label.text().toStdString(), "Easting");
    {
        auto gone = std::make_unique<TRecordsetGridModel>();
        gone->Open(db_.Db(), "Points", "PointID");
        // This second model has no DisplayLabel for X, so the caption changes from Easting to the
        // bare field name.
        easting.setProperty("DataSource", QVariant::fromValue(QPointer<QObject>(gone.get())));
        EXPECT_EQ(label.text().toStdString(), "X");
    }
    // Leaving the block destroyed the model and cleared the QPointer. The caption is worked out
    // anew, finds no source and falls back to "Own".
    label.UpdateCaption();
    EXPECT_EQ(label.text().toStdString(), "Own");
}

TEST_F(SharedWindowsTest, ShellMenuOpensAndCopiesPaths) {
    const auto dir = db_.Dir();
    std::ofstream(dir / "a.txt") << "a";
    std::ofstream(dir / "b.jpg") << "b";
    std::vector<QUrl> opened;
    // Replaces the routine that opens addresses, so the test records them and no other program is
    // started.
    auto old = SetUrlOpener([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    // The second name points to a folder that does not matter: just its file name is used, looked
    // for next to a.txt.
    auto menu = BuildShellContextMenu({(dir / "a.txt").string(), "/elsewhere/b.jpg"}, nullptr);
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts, QStringList({"Open", "Open folder", "Copy path"}));
    menu->actions()[0]->trigger();
    ASSERT_EQ(opened.size(), 2u);  // names resolved in the first file's folder
    EXPECT_EQ(opened[1].toLocalFile().toStdString(), (dir / "b.jpg").string());
    menu->actions()[1]->trigger();
    EXPECT_EQ(opened.back().toLocalFile().toStdString(), dir.string());
    // Separators count in actions() although they were left out of the texts above, so Copy path
    // has index 3, not 2.
    menu->actions()[3]->trigger();
    EXPECT_EQ(ClipboardGetTextW(), (dir / "a.txt").string() + "\n" + (dir / "b.jpg").string());
    // A missing file in an existing folder gives no menu, while a missing folder raises an error.
    EXPECT_FALSE(BuildShellContextMenu({(dir / "missing.txt").string()}, nullptr));
    EXPECT_THROW(BuildShellContextMenu({"/no/such/folder/x.txt"}, nullptr), EPlatformError);
    // The browser shows web pages only.
    EXPECT_TRUE(ShowBrowser("https://example.org/help", "Help"));
    EXPECT_FALSE(ShowBrowser("file:///bin/sh", "Help"));
    // The recording function refers to the local list of addresses, so it must be taken out before
    // the test returns.
    SetUrlOpener(old);
}

TEST_F(SharedWindowsTest, SmallDialogs) {
    TQVX_AboutForm about;
    EXPECT_EQ(about.windowTitle().toStdString(), "About");
    EXPECT_EQ(about.lbProgramName->text().toStdString(), "Morvex Zava");
    EXPECT_FALSE(about.lbVersionNumber->text().isEmpty());

    struct Stop : IRenameItem {
        std::string name;
        bool stop = true;
        int writes = 0;
        bool IsStop() const override { return stop; }
        std::string StopName() const override { return name; }
        void SetStopName(const std::string& n) override { name = n; }
        void Write() override { ++writes; }
    };
    Stop a, b, notStop;
    a.name = "12";
    b.name = "13";
    notStop.name = "7";
    notStop.stop = false;
    TQVX_GroupRenameForm rename;
    int renamed = 0;
    rename.OnRenamed = [&] { ++renamed; };
    rename.SetItems("12", {&a, &b, &notStop});
    EXPECT_EQ(rename.lbSample->text().toStdString(), "Sample:stop_12");
    rename.rbDelete->setChecked(true);
    rename.edGroupNameFormulaChange();
    // Deleting strips "stop_" from the sample name, but 12 does not contain it and stays as it is.
    EXPECT_EQ(rename.lbSample->text().toStdString(), "Sample:12");
    // Back to adding before the real run; in delete mode the names 12 and 13 would not change.
    rename.rbAdd->setChecked(true);
    rename.bImportClick();
    EXPECT_EQ(a.name, "stop_12");
    EXPECT_EQ(b.writes, 1);
    EXPECT_EQ(notStop.name, "7");
    // The callback runs once for the whole batch, not once for each of the two renamed stops.
    EXPECT_EQ(renamed, 1);

    TQvx_DateDialog dates;
    dates.MonthCalendar1->setSelectedDate(QDate(2024, 3, 1));
    dates.MonthCalendar1Click();
    // Day of the year in the leap year 2024: 31 + 29 + 1 = 61. The second calendar moves to the
    // chosen day along with it.
    EXPECT_EQ(dates.txDay->text().toStdString(), "61");
    EXPECT_EQ(dates.MonthCalendar2->selectedDate(), QDate(2024, 3, 1));
    EXPECT_NO_THROW(dates.OKBtnClick());  // equal dates
    // One day range is left to reject: a last date before the first. Equal dates passed just
    // above.
    dates.MonthCalendar2->setSelectedDate(QDate(2024, 2, 28));
    try {
        dates.OKBtnClick();
        FAIL();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Last date 2024-02-28 less then first date 2024-03-01");
    }
    dates.ProjectFolder = "/data/projects/Survey";
    dates.rbDirectory->setChecked(true);
    // Called directly after the choice, this handler enables the output box and fills in the
    // project folder.
    dates.rbProjectClick();
    EXPECT_TRUE(dates.edOutputFile->isEnabled());
    EXPECT_EQ(dates.edOutputFile->text().toStdString(), "/data/projects/Survey");

    TfrmInfoBySQL::SetProjectDatabase(&db_.Db());
    TfrmInfoBySQL* info = ShowInfoBySQL();
    EXPECT_EQ(ShowInfoBySQL(), info);  // one at a time
    // The record is turned on its side: one line for each field, its name and value parted by a
    // tab.
    info->ShowQuery("SELECT PointID, PointName FROM Points WHERE PointID = 11", true);
    EXPECT_EQ(info->TntMemo1->toPlainText().toStdString(), "PointID\t11\nPointName\tO'Brien");
    // With true the text replaces the query result instead of being added to it.
    info->AddText(true, "x");
    EXPECT_EQ(info->TntMemo1->toPlainText().toStdString(), "x");
    info->close();
    // The window is not gone as soon as close returns; the event loop has to run before Instance
    // answers null.
    QTest::qWait(10);
    EXPECT_EQ(TfrmInfoBySQL::Instance(), nullptr);
    // The form class keeps the plain pointer beyond this test, while the database ends with the
    // fixture.
    TfrmInfoBySQL::SetProjectDatabase(nullptr);
}

TEST_F(SharedWindowsTest, SmallControls) {
    TXNV_CheckTree tree;
    auto* root = new QTreeWidgetItem(&tree, {"root"});
    auto* parent = new QTreeWidgetItem(root, {"parent"});
    auto* c1 = new QTreeWidgetItem(parent, {"c1"});
    auto* c2 = new QTreeWidgetItem(parent, {"c2"});
    tree.SetNodeChecked(c1, true);
    EXPECT_EQ(TXNV_CheckTree::PictureOf(parent), TXNV_CheckTree::PartlyChecked);
    // A partly checked node counts as checked for its own parent. It is the single child of root,
    // so root shows the full check although c2 is unchecked.
    EXPECT_EQ(TXNV_CheckTree::PictureOf(root), TXNV_CheckTree::Checked);
    EXPECT_TRUE(tree.IsNodeChecked(parent));
    // Unchecking a node goes both ways: down to c1 and c2, and up to root, which has no checked
    // child left.
    tree.SetNodeChecked(parent, false);
    EXPECT_FALSE(tree.IsNodeChecked(c1));
    EXPECT_FALSE(tree.IsNodeChecked(c2));
    EXPECT_EQ(TXNV_CheckTree::PictureOf(root), TXNV_CheckTree::Unchecked);

    TBFSEdit edit;
    edit.DisplayFormat = "0.00";
    int changes = 0;
    edit.OnChangeValue = [&](TBFSEdit*) { ++changes; };
    edit.SetValue(1.5);
    EXPECT_EQ(edit.text().toStdString(), "1.50");
    edit.setText("abc");
    // Text that is no number is dropped on commit, and the box shows the last value again in its
    // format.
    edit.Commit();
    EXPECT_EQ(edit.text().toStdString(), "1.50");
    EXPECT_EQ(edit.Value(), 1.5);
    edit.setText("2.25");
    edit.Commit();
    EXPECT_EQ(edit.Value(), 2.25);
    // Three steps, one notice: SetValue from code, the rejected abc and the accepted 2.25.
    EXPECT_EQ(changes, 1);
    edit.EmtyText = "none";
    edit.setText("");
    edit.Commit();
    EXPECT_EQ(edit.text().toStdString(), "none");
    // An empty entry shows the substitute text but does not reset the value, so a caller reading
    // Value still gets 2.25.
    EXPECT_EQ(edit.Value(), 2.25);

    // Colons already in the caption are removed first; the new one goes on the side facing the
    // control, at the end for a label on the left and at the start for one on the right.
    EXPECT_EQ(DecorateCaption("Na:me", true, lpsLeftCenter), "Name:");
    EXPECT_EQ(DecorateCaption("Name", true, lpsRightCenter), ":Name");
    EXPECT_EQ(DecorateCaption("Name:", false, lpsRightCenter), "Name");
    const QRect ctl(100, 50, 80, 20);
    const QSize lbl(30, 10);
    // Left of the control: x = 100 - 30 - 5 = 65, and centred, y = 50 + (20 - 10) / 2 = 55. Top
    // right: x = 180 - 30 = 150, y = 50 - 10 - 5 = 35. Bottom centre: x = 100 + (80 - 30) / 2 =
    // 125, y = 70 + 5 = 75.
    EXPECT_EQ(LockPosition(lpsLeftCenter, ctl, lbl, 5, {}), QPoint(65, 55));
    EXPECT_EQ(LockPosition(lpsTopRight, ctl, lbl, 5, {}), QPoint(150, 35));
    EXPECT_EQ(LockPosition(lpsBottomCenter, ctl, lbl, 5, {}), QPoint(125, 75));
    EXPECT_EQ(LockPosition(lpsCustom, ctl, lbl, 5, {7, 8}), QPoint(7, 8));
    QWidget box;
    QLineEdit target(&box);
    target.setGeometry(100, 50, 80, 20);
    TZelqLockLabel label(&box);
    label.SetAddColon(true);
    label.SetCaption("Height");
    label.SetFocusControl(&target);
    EXPECT_EQ(label.text().toStdString(), "Height:");
    // By default the label sits left of its control with a gap of 5 pixels: 100 - 5 = 95.
    EXPECT_EQ(label.x() + label.width(), 95);
    box.show();  // a hidden control reports its moves only when shown
    target.move(200, 50);
    EXPECT_EQ(label.x() + label.width(), 195);

    TCheckEditListBox list;
    list.CheckListBox->addItems({"Map A\tinfo", "Map B"});
    list.CheckListBox->setCurrentRow(1);
    list.CheckListBoxDblClick();
    list.Edit->setText("Map A");
    // The first entry reads "Map A", a tab and more text, and still counts as a duplicate: the
    // part before the tab is the name. The edited entry keeps its old text.
    EXPECT_THROW(list.CommitEdit(), ExceptionQVX);
    EXPECT_EQ(list.CheckListBox->item(1)->text().toStdString(), "Map B");
    list.CheckListBoxDblClick();
    list.Edit->setText("Map C");
    list.CommitEdit();
    EXPECT_EQ(list.CheckListBox->item(1)->text().toStdString(), "Map C");
    // Page Down on the last row appends an entry and moves to it. Delete then removes that entry,
    // and the current row falls back to the new last one.
    list.HandleListKey(Qt::Key_PageDown);
    EXPECT_EQ(list.CheckListBox->count(), 3);
    EXPECT_EQ(list.CheckListBox->currentRow(), 2);
    list.HandleListKey(Qt::Key_Delete);
    EXPECT_EQ(list.CheckListBox->count(), 2);
    EXPECT_EQ(list.CheckListBox->currentRow(), 1);
}

TEST_F(SharedWindowsTest, GridMenusAndButtonPanel) {
    TRecordsetGridModel model;
    model.Open(db_.Db(), "Points", "PointID");
    model.FindField("Valid")->Visible = false;
    QMenu menu;
    std::vector<std::string> clicked;
    AddHiddenFieldsMenu(menu, model, "X", [&](QAction* a) { clicked.push_back(a->data().toString().toStdString()); });
    QStringList texts;
    for (QAction* a : menu.actions()) texts << (a->isSeparator() ? "-" : a->text());
    // The hidden field comes first; after the separator follows X, the field named in the call.
    EXPECT_EQ(texts, QStringList({"Valid", "-", "X"}));
    QMenu formats;
    model.FindField("X")->DisplayFormat = "0.000";
    AddFieldFormatMenu(formats, *model.FindField("X"), nullptr);
    QMenu* sub = formats.actions()[1]->menu();
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->actions().size(), 10);
    // The format 0.000 has three decimals and ticks the entry with index 3. The tags run one ahead
    // of the index, hence 4.
    EXPECT_TRUE(sub->actions()[3]->isChecked());
    EXPECT_EQ(MenuTag(sub->actions()[3]), 4);
    // The tag given to the parent action is passed down to the entries of its submenu.
    SetMenuTags(formats.actions()[1], 9);
    EXPECT_EQ(MenuTag(sub->actions()[0]), 9);

    QMenu popup;
    popup.addAction("Open")->setObjectName("miOpen");
    popup.addSeparator();
    popup.addAction("Sort")->setObjectName("miSort");
    QAction* close = popup.addAction("Close project");
    close->setObjectName("miCloseProject");
    QWidget panel;
    panel.resize(120, 10);
    std::vector<QToolButton*> buttons;
    int closed = 0;
    // Three actions and a separator give two buttons. Each is 26 high, so the second starts at 26
    // and the panel grows from 10 to 52.
    BuildButtonPanel(buttons, panel, popup, true, [&] { ++closed; });
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[1]->y(), 26);
    EXPECT_EQ(panel.height(), 52);
    // The buttons follow the panel when its layout widens it later.
    panel.resize(300, panel.height());
    EXPECT_EQ(buttons[0]->width(), 300);
    // This button stands for Close project and runs the callback passed to BuildButtonPanel.
    buttons[1]->click();
    EXPECT_EQ(closed, 1);
    // Switching the panel off empties the list along with hiding the panel, so the caller is left
    // with no pointers to old buttons.
    BuildButtonPanel(buttons, panel, popup, false);
    EXPECT_TRUE(buttons.empty());
    EXPECT_TRUE(panel.isHidden());
}

}  // namespace
}  // namespace qvx

#include "SharedWindowsTest.moc"
