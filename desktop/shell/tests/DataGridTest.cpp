#include "CustomVantorDBGrid.h"
#include "shell/RecordsetGridModel.h"

#include "Clipboard.h"
#include "core/Exceptions.h"
#include "core/MessageDialog.h"
#include "ShellTestSupport.h"

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <set>

namespace qvx {
namespace {

using test::App;

// Ten epochs with keys 101..110 (not the record numbers, so that a mix-up
// of keys and positions shows), a Boolean, a colour and a text column.
class DataGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        const RFieldDesc fields[] = {{"EpochID", 4, 0}, {"SiteID", 4, 0}, {"GPSTime", 7, 0},
                                     {"Name", 10, 50},  {"Valid", 1, 0},  {"Color", 4, 0}};
        db_.Db().CreateTable("Epochs", fields);
        for (int i = 0; i < 10; ++i)
            db_.Db().ExecuteBound("INSERT INTO Epochs (EpochID, SiteID, GPSTime, Name, Valid, Color) VALUES (?, ?, ?, ?, ?, ?)",
                                  {101 + i, 7 + i % 2, 1000.5 + 10 * (9 - i), "E" + std::to_string(i), i % 2 == 0, 0x0000FF});
        model_.Open(db_.Db(), "Epochs", "EpochID", "SiteID");
        grid_.KeyFieldName = "EpochID";
        grid_.KeyFieldNameExt = "SiteID";
        grid_.MultiSelect = true;
        grid_.SetDataSet(&model_);
        grid_.OnSelectionChanged = [this](TCustomVantorDBGrid*) { ++selectionEvents_; };
        grid_.OnMouseDown = [this](TCustomVantorDBGrid*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++mouseDowns_; };
        grid_.resize(600, 400);
        grid_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
    }

    void Click(int record, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const QRect r = grid_.visualRect(model_.index(record, 1));
        QTest::mouseClick(grid_.viewport(), Qt::LeftButton, mods, r.center());
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(&grid_, key, mods); }
    void Wheel(int delta) {
        const QPoint local = grid_.viewport()->rect().center();
        QWheelEvent e(local, grid_.viewport()->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid_.viewport(), &e);
    }
    // The selected record numbers (0-based), in the order they were added.
    std::vector<int> Selected() const {
        std::vector<int> out;
        for (int32_t k : grid_.SelectedIDs.IDs()) out.push_back(k - 101);
        return out;
    }

    bool app_ = (App(), true);
    test::TempDatabase db_;
    TRecordsetGridModel model_;
    TCustomVantorDBGrid grid_;
    int selectionEvents_ = 0;
    int mouseDowns_ = 0;
};

TEST_F(DataGridTest, ClicksWithCtrlAndShiftSelectByKeyValues) {
    Click(2);
    EXPECT_EQ(Selected(), std::vector<int>({2}));
    EXPECT_EQ(grid_.SelectedIDs.ExtIDs(), std::vector<int32_t>({7}));  // SiteID of record 2
    // A plain click on the only selected record leaves nothing selected.
    Click(2);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(selectionEvents_, 2);
    EXPECT_EQ(mouseDowns_, 2);

    // Shift+click after a click on record 3 selects 3..clicked in record
    // order, whichever the direction.
    Click(3);
    Click(6, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), std::vector<int>({3, 4, 5, 6}));
    EXPECT_EQ(grid_.SelectionAnchor(), 3);
    Click(1, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), std::vector<int>({1, 2, 3}));

    // Ctrl+click on a selected record removes only that one; on another adds it.
    Click(2, Qt::ControlModifier);
    EXPECT_EQ(Selected(), std::vector<int>({1, 3}));
    Click(8, Qt::ControlModifier);
    EXPECT_EQ(Selected(), std::vector<int>({1, 3, 8}));
    EXPECT_EQ(grid_.SelectedID(2), 109);
    EXPECT_EQ(grid_.SelectedID(3), -1);
}

TEST_F(DataGridTest, ArrowsWithAndWithoutShift) {
    Click(0);
    // Shift+Down twice from the anchor, then Shift+Up once: the anchor and
    // the next record stay selected.
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), std::vector<int>({0, 1, 2}));
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), std::vector<int>({0, 1}));
    EXPECT_EQ(grid_.CurrentRecord(), 1);

    // Down without Shift selects the new record alone and moves the anchor.
    Key(Qt::Key_Down);
    EXPECT_EQ(Selected(), std::vector<int>({2}));
    EXPECT_EQ(grid_.SelectionAnchor(), 2);
    // Up onto a record that was selected empties the selection.
    Click(1, Qt::ControlModifier);
    EXPECT_EQ(Selected(), std::vector<int>({2, 1}));
    Key(Qt::Key_Down);  // to record 2, which was selected: nothing is left
    EXPECT_TRUE(Selected().empty());

    // Ctrl+Shift+End selects from the anchor to the last record.
    Click(7);
    Key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Selected(), std::vector<int>({7, 8, 9}));
    EXPECT_EQ(grid_.CurrentRecord(), 9);
    // Ctrl+Home without Shift moves and takes the anchor along.
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid_.CurrentRecord(), 0);
    EXPECT_EQ(grid_.SelectionAnchor(), 0);
    EXPECT_EQ(Selected(), std::vector<int>({7, 8, 9}));
}

TEST_F(DataGridTest, WheelMovesAndSelectsOneRecord) {
    Click(4);
    Wheel(-120);
    EXPECT_EQ(grid_.CurrentRecord(), 5);
    EXPECT_EQ(Selected(), std::vector<int>({5}));
    Wheel(120);
    Wheel(120);
    EXPECT_EQ(grid_.CurrentRecord(), 3);
    EXPECT_EQ(Selected(), std::vector<int>({3}));
    EXPECT_EQ(grid_.SelectionAnchor(), 3);
}

TEST(DataGridEmpty, ClicksOnAnEmptyGridDoNothing) {
    App();
    test::TempDatabase db;
    const RFieldDesc fields[] = {{"EpochID", 4, 0}, {"Name", 10, 50}};
    db.Db().CreateTable("Epochs", fields);
    TRecordsetGridModel model;
    model.Open(db.Db(), "Epochs", "EpochID");
    TCustomVantorDBGrid grid;
    grid.MultiSelect = true;
    grid.SetDataSet(&model);
    int downs = 0;
    grid.OnMouseDown = [&](TCustomVantorDBGrid*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++downs; };
    grid.resize(300, 200);
    grid.show();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(downs, 0);
    EXPECT_EQ(grid.SelectedIDCount(), 0);
}

TEST_F(DataGridTest, TitleRightClicksSortAscendingThenDescending) {
    std::vector<std::pair<std::string, bool>> sorts;
    grid_.OnSort = [&](TCustomVantorDBGrid*, const std::string& f, bool asc) { sorts.emplace_back(f, asc); };
    const int timeColumn = model_.ColumnOfField(model_.FieldIndex("GPSTime"));
    Click(4);  // the current record follows its key through the sort
    grid_.SortByColumn(timeColumn);
    EXPECT_EQ(model_.SortedBy(), "[GPSTime] ASC");
    EXPECT_EQ(model_.KeyAt(0), 110);  // GPSTime falls with the key
    EXPECT_EQ(grid_.KeyOfRecord(grid_.CurrentRecord()), 105);
    grid_.SortByColumn(timeColumn);
    EXPECT_EQ(model_.SortedBy(), "[GPSTime] DESC");
    EXPECT_EQ(model_.KeyAt(0), 101);
    grid_.SortByColumn(timeColumn);
    EXPECT_EQ(model_.SortedBy(), "[GPSTime] ASC");
    ASSERT_EQ(sorts.size(), 3u);
    EXPECT_EQ(sorts[0], std::make_pair(std::string("GPSTime"), true));
    EXPECT_EQ(sorts[1], std::make_pair(std::string("GPSTime"), false));

    // A sort text with " DESC" for another column that names this one as a
    // substring sorts ascending.
    model_.SetSortedBy("[GPSTime] DESC");
    grid_.SortByColumn(timeColumn);
    EXPECT_EQ(model_.SortedBy(), "[GPSTime] ASC");

    // The selection survives the sort: it is made of keys.
    EXPECT_EQ(Selected(), std::vector<int>({4}));
}

TEST_F(DataGridTest, SortTextsThatAreNotFieldsAreRefused) {
    EXPECT_THROW(model_.SetSortedBy("[Nope] ASC"), ExceptionQVX);
    EXPECT_THROW(model_.SetSortedBy("[Name]; DROP TABLE Epochs"), ExceptionQVX);
    EXPECT_EQ(model_.SortedBy(), "");
    EXPECT_EQ(model_.RecordCount(), 10);
}

TEST_F(DataGridTest, CtrlCPutsTabSeparatedSelectedRowsOnTheClipboard) {
    for (const char* hidden : {"SiteID", "Color", "Valid"}) model_.FindField(hidden)->Visible = false;
    model_.FindField("GPSTime")->DisplayFormat = "0.000";
    model_.FieldsChanged();
    Click(1);
    Click(3, Qt::ControlModifier);
    grid_.setFocus();
    Key(Qt::Key_C, Qt::ControlModifier);
    // In record order, every visible field after a tab, lines ended by CR LF.
    const std::string expected = "\t102\t1080.500\tE1\r\n\t104\t1060.500\tE3\r\n";
    EXPECT_EQ(ClipboardGetTextW(), expected);
    // OnGetCellText changes what is copied.
    grid_.OnGetCellText = [](TCustomVantorDBGrid*, const TGridField& f, int, TFieldAlignment&, std::string& t) {
        if (f.FieldName == "Name") t = "<" + t + ">";
    };
    EXPECT_EQ(grid_.CopySelectedRows(), "\t102\t1080.500\t<E1>\r\n\t104\t1060.500\t<E3>\r\n");
}

TEST_F(DataGridTest, HintShowsTheWholeTextOfACutCellOnly) {
    const int nameColumn = model_.ColumnOfField(model_.FieldIndex("Name"));
    grid_.OnGetCellText = [](TCustomVantorDBGrid*, const TGridField& f, int r, TFieldAlignment&, std::string& t) {
        if (f.FieldName == "Name" && r == 1) t = "a name far too long for its narrow column";
    };
    grid_.setColumnWidth(nameColumn, 60);
    auto hint = [&](int record) {
        const QRect r = grid_.visualRect(model_.index(record, nameColumn));
        QHelpEvent e(QEvent::ToolTip, r.center(), grid_.viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(grid_.viewport(), &e);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    EXPECT_EQ(hint(0), "");  // "E0" fits
    EXPECT_EQ(hint(1), "a name far too long for its narrow column");
}

TEST_F(DataGridTest, NumbersTooWideForTheirColumnKeepTheirLeadingDigits) {
    const int column = model_.ColumnOfField(model_.FieldIndex("GPSTime"));
    const std::string texts[] = {"796 435 200.000", "-3976218.9364264281"};
    grid_.OnGetCellText = [&](TCustomVantorDBGrid*, const TGridField& f, int r, TFieldAlignment& a, std::string& t) {
        if (f.FieldName != "GPSTime") return;
        t = texts[r % 2];
        a = TFieldAlignment::Right;
    };
    const QFontMetrics fm(grid_.font());
    grid_.setColumnWidth(column, fm.horizontalAdvance("796 43") + 5);
    for (int r = 0; r < 2; ++r) {
        const QString whole = QString::fromStdString(texts[r]);
        TFieldAlignment a = TFieldAlignment::Left;
        const QString shown = grid_.ShownCellText(r, column, &a);
        EXPECT_EQ(a, TFieldAlignment::Right);
        ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // What is shown is the number's start, never its end.
        EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_GE(shown.size(), 3) << shown.toStdString();
    }
    // The optimal width shows them whole.
    grid_.setColumnWidth(column, grid_.CalcColumnOptimalWidth(column, false));
    EXPECT_EQ(grid_.ShownCellText(1, column).toStdString(), texts[1]);
}

// Widths from a layout (stored, fixed, or the rows' own) never cut a
// title: each title is drawn whole with the painter's inset.
TEST_F(DataGridTest, GivenWidthsNeverCutTheTitles) {
    const QFontMetrics fm(grid_.horizontalHeader()->font());
    model_.FindField("Valid")->DisplayLabel = "Valid for adjustment";
    model_.FieldsChanged();
    for (const char* field : {"EpochID", "Valid", "Name"}) {
        SCOPED_TRACE(field);
        const int column = model_.ColumnOfField(model_.FieldIndex(field));
        const QString title = model_.headerData(column, Qt::Horizontal).toString();
        grid_.setColumnWidth(column, 12);
        QApplication::processEvents();
        // PaintTitle draws into the section less 2 pixels each side.
        EXPECT_GE(grid_.columnWidth(column) - 4, fm.horizontalAdvance(title));
        grid_.setColumnWidth(column, 400);
        EXPECT_EQ(grid_.columnWidth(column), 400);
    }
}

TEST_F(DataGridTest, AltClickGivesTheColumnItsOptimalWidth) {
    const int nameColumn = model_.ColumnOfField(model_.FieldIndex("Name"));
    model_.FindField("Name")->DisplayLabel = "N";
    grid_.setColumnWidth(nameColumn, 300);
    int resized = -1, cellClicks = 0;
    grid_.OnColumnResized = [&](TCustomVantorDBGrid*, int c) { resized = c; };
    grid_.OnCellClick = [&](TCustomVantorDBGrid*, int) { ++cellClicks; };
    grid_.OnGetCellText = [](TCustomVantorDBGrid*, const TGridField& f, int, TFieldAlignment&, std::string& t) {
        if (f.FieldName == "Name") t += " (long text)";
    };
    const QRect r = grid_.visualRect(model_.index(0, nameColumn));
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, Qt::AltModifier, r.center());
    const QFontMetrics fm(grid_.font());
    EXPECT_EQ(grid_.columnWidth(nameColumn), fm.horizontalAdvance("E0 (long text)") + 15);
    EXPECT_EQ(resized, nameColumn);
    EXPECT_EQ(cellClicks, 0);
    EXPECT_TRUE(Selected().empty());  // no selection either
}

TEST_F(DataGridTest, CtrlDeleteRemovesTheClickedRecordsAfterConfirmation) {
    struct Confirm : MessageDialogService {
        int answer = mrOk;
        std::vector<std::string> texts;
        int Show(const MessageDialogRequest& r) override {
            texts.push_back(r.text);
            return answer;
        }
        void ShowStandardError(const std::string&) override {}
    };
    auto confirm = std::make_shared<Confirm>();
    auto old = SetMessageDialogService(confirm);
    Click(1);
    Click(3, Qt::ControlModifier);
    confirm->answer = mrCancel;
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(model_.RecordCount(), 10);
    confirm->answer = mrOk;
    Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(confirm->texts.size(), 2u);
    EXPECT_EQ(confirm->texts[1], "Delete all selected records?");
    EXPECT_EQ(model_.RecordCount(), 8);
    EXPECT_EQ(model_.RecordOfKey(102), -1);
    EXPECT_EQ(model_.RecordOfKey(104), -1);
    dao::Variant rows;
    db_.Db().QueryValueBound("SELECT Count(*) FROM Epochs", {}, 0, rows);
    EXPECT_EQ(rows.AsInt64(), 8);
    // One record: the simpler question, and the current record goes.
    Click(0);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(confirm->texts.back(), "Delete record?");
    EXPECT_EQ(model_.RecordCount(), 7);
    SetMessageDialogService(old);
}

TEST_F(DataGridTest, ScreenshotShowsColumnsChecksAndColours) {
    Click(2);
    Click(5, Qt::ControlModifier);
    grid_.OnGetCellText = nullptr;
    QTest::qWait(20);
    const QImage shot = grid_.grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString((test::ShotDir() / "data-grid.png").string())));
    // A selected row carries the selection colour; the "Color" column shows
    // the stored colour (0x0000FF is red) in unselected rows.
    const int colorColumn = model_.ColumnOfField(model_.FieldIndex("Color"));
    const QRect sel = grid_.visualRect(model_.index(2, 3));
    const QRect col = grid_.visualRect(model_.index(0, colorColumn));
    const QPoint offset = grid_.viewport()->mapTo(&grid_, QPoint(0, 0));
    EXPECT_EQ(QColor(shot.pixel(sel.center() + offset + QPoint(sel.width() / 2 - 2, 0))), TCustomVantorDBGrid::SelectionColor);
    EXPECT_EQ(QColor(shot.pixel(col.center() + offset)), QColor(255, 0, 0));
}

TEST(RecordsetGridModel, ReadsPagesOfAQueryWithABoundKey) {
    App();
    test::TempDatabase db;
    const RFieldDesc fields[] = {{"EpochID", 4, 0}, {"GPSTime", 7, 0}, {"Name", 10, 50}};
    db.Db().CreateTable("Epochs", fields);
    db.Db().BeginTrans();
    for (int i = 1; i <= 1000; ++i)
        db.Db().ExecuteBound("INSERT INTO Epochs (EpochID, GPSTime, Name) VALUES (?, ?, ?)",
                             {i, i * 0.5, "N'" + std::to_string(i)});
    db.Db().CommitTrans();
    TRecordsetGridModel model;
    model.Open(db.Db(), "SELECT EpochID, GPSTime, Name FROM Epochs WHERE EpochID > 500 ORDER BY EpochID DESC", "EpochID");
    ASSERT_EQ(model.RecordCount(), 500);
    EXPECT_EQ(model.KeyAt(0), 1000);
    EXPECT_EQ(model.DisplayText(499, model.FieldIndex("Name")), "N'501");
    EXPECT_EQ(model.Value(1, model.FieldIndex("GPSTime")).AsDouble(), 499.5);
    EXPECT_EQ(model.RecordOfKey(750), 250);
    EXPECT_EQ(model.RecordOfKey(10), -1);
    EXPECT_EQ(model.PagesRead(), 2);
}

}  // namespace
}  // namespace qvx
