#include "FormPositionManager.h"
#include "MLangForm.h"
#include "ProcessMemoForm.h"
#include "ProgressForm.h"
#include "ProgressHooks.h"

#include "ShellTestSupport.h"
#include "core/ResStrings.h"

#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace qvx {

// A window as the program's windows are made: components named as in the
// form resource, texts applied at the end of the constructor.
class TTestForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TTestForm(bool sizeable = true) : TQVX_MLang_Form(nullptr, sizeable) {
        setWindowTitle("TestForm");
        lbName = new QLabel("Name", this);
        lbName->setObjectName("lbName");
        btnOk = new QPushButton("OK", this);
        btnOk->setObjectName("btnOk");
        FormCreated();
    }
    QLabel* lbName;
    QPushButton* btnOk;
};

class TOtherTestForm : public TQVX_WinMenu_Form {
    Q_OBJECT
public:
    TOtherTestForm() {
        setWindowTitle("Other");
        FormCreated();
    }
};

namespace {

using test::App;

// A parameter database with the tables the form base reads.
class FormBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        const RFieldDesc dfm[] = {
            {"FormClassName", 10, 100}, {"ComponentName", 10, 100}, {"PropertyName", 10, 100}, {"CSID", 4, 0}};
        const RFieldDesc base[] = {{"id", 4, 0}, {"IDSTR", 10, 50}, {"TextStr", 12, 0}};
        const RFieldDesc lang[] = {{"id", 4, 0}, {"LangID", 4, 0}, {"TextStr", 12, 0}};
        const RFieldDesc props[] = {{"FormClassName", 10, 100}, {"FormLeft", 4, 0},   {"FormTop", 4, 0},
                                    {"FormWidth", 4, 0},        {"FormHeight", 4, 0}, {"HorzSplitterPos", 4, 0},
                                    {"VertSplitterPos", 4, 0},  {"Maximized", 1, 0}};
        auto& db = db_.Db();
        db.CreateTable("Dfm", dfm);
        db.CreateTable("ResStrings", base);
        db.CreateTable("ResStringsLang", lang);
        db.CreateTable("FormProps", props);
        Text(1000, "Points");
        Text(1001, "Point name");
        Text(1002, "Close");
        Text(1003, "Nobody");
        Dfm("TTestForm", "TTestForm", "Caption", 1000);
        Dfm("TTestForm", "lbName", "Caption", 1001);
        Dfm("TTestForm", "btnOk", "Caption", 1002);
        Dfm("TTestForm", "lbGone", "Caption", 1003);  // a component that no longer exists
        db.ExecuteBound("INSERT INTO ResStringsLang (id, LangID, TextStr) VALUES (?, ?, ?)", {1000, 1049, "Точки"});
        db.ExecuteBound("INSERT INTO ResStringsLang (id, LangID, TextStr) VALUES (?, ?, ?)", {1001, 1049, "Имя точки"});
        auto& rs = TQVX_ResStrings::Instance();
        rs.Database = &db;
        rs.LangID = 1049;
    }
    void TearDown() override {
        auto& rs = TQVX_ResStrings::Instance();
        rs.Database = nullptr;
        rs.LangID = 0;
    }
    void Text(int id, const char* text) {
        db_.Db().ExecuteBound("INSERT INTO ResStrings (id, IDSTR, TextStr) VALUES (?, ?, ?)",
                              {id, "S" + std::to_string(id), text});
    }
    void Dfm(const char* form, const char* component, const char* property, int id) {
        db_.Db().ExecuteBound("INSERT INTO Dfm (FormClassName, ComponentName, PropertyName, CSID) VALUES (?, ?, ?, ?)",
                              {form, component, property, id});
    }
    int FormPropsRows() {
        dao::Variant v;
        db_.Db().QueryValueBound("SELECT Count(*) FROM FormProps", {}, 0, v);
        return static_cast<int>(v.AsInt64());
    }

    test::TempDatabase db_;
};

TEST_F(FormBaseTest, TextsComeInTheLanguageWithTheBaseTextAsFallback) {
    TTestForm form;
    EXPECT_EQ(form.FormClassName(), "TTestForm");
    EXPECT_EQ(form.windowTitle().toStdString(), "Точки");
    EXPECT_EQ(form.lbName->text().toStdString(), "Имя точки");
    EXPECT_EQ(form.btnOk->text().toStdString(), "Close");  // no Russian row: the base text

    // A language change applied to the open window.
    TQVX_ResStrings::Instance().LangID = 0;
    form.ReloadTexts();
    EXPECT_EQ(form.windowTitle().toStdString(), "Points");
    EXPECT_EQ(form.lbName->text().toStdString(), "Point name");
}

TEST_F(FormBaseTest, AnUnknownPropertyOfTheFormItselfIsReportedLaterButNotAtCreation) {
    Dfm("TTestForm", "TTestForm", "Colour", 1003);
    TTestForm form;  // creation swallows the error
    EXPECT_EQ(form.lbName->text().toStdString(), "Имя точки");
    try {
        form.ReloadTexts();
        FAIL() << "no error";
    } catch (const EPropertyError& e) {
        EXPECT_STREQ(e.what(), "Unknown property Colour");
    }
}

TEST_F(FormBaseTest, GeometryIsSavedAndRestoredAndOffScreenValuesAreIgnored) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    {
        TTestForm form;
        form.show();
        form.move(40, 30);
        form.resize(300, 200);
        form.close();
    }  // freeing the window writes its row
    ASSERT_EQ(FormPropsRows(), 1);
    {
        TTestForm form;
        form.show();
        EXPECT_EQ(form.pos(), QPoint(40, 30));
        EXPECT_EQ(form.size(), QSize(300, 200));
        form.close();
    }
    EXPECT_EQ(FormPropsRows(), 1);  // later saves edit the row

    // A saved Left of -8 is not applied, the width still is; a height that
    // runs off the screen is not applied.
    db_.Db().ExecuteBound(
        "UPDATE FormProps SET FormLeft = -8, FormTop = 10, FormWidth = 320, FormHeight = ? WHERE FormClassName = ?",
        {screen.height() + 50, "TTestForm"});
    {
        TTestForm form;
        form.move(50, 60);
        form.resize(250, 150);
        form.show();
        EXPECT_EQ(form.pos().x(), 50);
        EXPECT_EQ(form.width(), 320);
        EXPECT_EQ(form.height(), 150);
        EXPECT_EQ(form.pos().y(), 60);  // top + height does not fit
    }
}

TEST(SavedPlace, TitleBarsStayOnAScreen) {
    // Two screens side by side, the primary on the left; a title bar 24 high.
    const QRect a(0, 0, 1280, 1024), b(1280, 0, 1024, 768);
    const QList<QRect> screens{a, b};
    const QRect current(10, 10, 500, 400);
    const struct {
        QRect saved, expected;
        const char* why;
    } cases[] = {
        {{100, 100, 800, 600}, {100, 100, 800, 600}, "fits: applied as saved"},
        {{1400, 50, 600, 500}, {1400, 50, 600, 500}, "on the second screen"},
        {{-8, 10, 320, 200}, {10, 10, 320, 200}, "a left off the screen is not applied, the width is"},
        {{100, 900, 300, 400}, {100, 10, 300, 400}, "top plus height off the bottom: the top stays"},
        {{5000, 4000, 300, 200}, {10, 10, 500, 400}, "off every screen: nothing of it applies"},
        {{1500, 600, 400, 300}, {1500, 10, 400, 400}, "the second screen is lower: its bottom counts"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlaceSavedGeometry(current, c.saved, screens, a, 24), c.expected) << c.why;
    // A window whose title bar would be off every screen (the place it had
    // before the saved values) comes onto the primary screen whole.
    const QRect lost = PlaceSavedGeometry(QRect(-900, -300, 800, 600), QRect(-900, -300, 800, 600), screens, a, 24);
    EXPECT_TRUE(a.contains(QRect(lost.topLeft(), QSize(lost.width(), 24)))) << lost.x() << "," << lost.y();
    EXPECT_EQ(lost.size(), QSize(800, 600));
    // Half its title bar above the second screen: moved down onto it.
    const QRect above = PlaceSavedGeometry(QRect(1500, -10, 400, 300), QRect(1500, -10, 400, 300), screens, a, 24);
    EXPECT_EQ(above, QRect(1500, 0, 400, 300));
}

// On a real display with a window manager (the X11 run of these tests):
// the frame comes back where it was left, start after start, and the
// whole title bar is on the screen.
TEST_F(FormBaseTest, FrameComesBackWhereItWasLeftUnderAWindowManager) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display with a window manager";
    QPoint left;
    {
        TTestForm form;
        form.resize(400, 300);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.move(100, 100);
        QTest::qWait(300);
        // Where the window manager put it (the frame, or the client when the
        // manager had not framed the window yet).
        left = form.frameGeometry().topLeft();
        EXPECT_LE((left - QPoint(100, 100)).manhattanLength(), 40);
        form.close();
    }
    for (int start = 0; start < 5; ++start) {
        TTestForm form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTest::qWait(300);
        EXPECT_EQ(form.frameGeometry().topLeft(), left) << "start " << start;
        EXPECT_EQ(form.size(), QSize(400, 300)) << "start " << start;
        EXPECT_GT(form.geometry().top(), form.frameGeometry().top());  // a title bar, below the screen's top
        form.close();
    }
    // A place off every screen comes back onto the primary one.
    db_.Db().Execute("UPDATE FormProps SET FormLeft = 9000, FormTop = -5000");
    TTestForm form;
    form.move(9000, -5000);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::qWait(300);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(QRect(form.frameGeometry().topLeft(), QSize(form.frameGeometry().width(), 20))))
        << form.frameGeometry().x() << "," << form.frameGeometry().y();
}

TEST_F(FormBaseTest, PositionManagerRows) {
    int32_t l, t, w, h;
    bool m;
    {
        TXNV_FormPositionManager pm(&db_.Db(), "TNoRow");
        EXPECT_FALSE(pm.GetPosition(l, t, w, h, m));
    }
    EXPECT_EQ(FormPropsRows(), 0);  // nothing written without StoreForm

    db_.Db().ExecuteBound(
        "INSERT INTO FormProps (FormClassName, FormLeft, FormTop, FormWidth, FormHeight) VALUES (?, 1, 2, 0, 40)",
        {"TZeroWidth"});
    TXNV_FormPositionManager zero(&db_.Db(), "TZeroWidth");
    EXPECT_FALSE(zero.GetPosition(l, t, w, h, m));

    {
        // A maximized window keeps its last normal bounds.
        TTestForm form;
        form.show();
        form.move(10, 20);
        form.resize(200, 100);
        form.SaveGeometry();
        form.showMaximized();
        form.SaveGeometry();
        EXPECT_TRUE(form.PositionManager()->Maximized);
        EXPECT_EQ(form.PositionManager()->Width, 200);
        form.PositionManager()->SetHorzSplitter(150);
    }
    TXNV_FormPositionManager pm(&db_.Db(), "TTestForm");
    ASSERT_TRUE(pm.GetPosition(l, t, w, h, m));
    EXPECT_TRUE(m);
    EXPECT_EQ(w, 200);
    int32_t split = 0;
    EXPECT_TRUE(pm.GetHorzSplitter(split));
    EXPECT_EQ(split, 150);
    {
        TTestForm form;
        form.show();
        EXPECT_TRUE(form.isMaximized());
    }
}

TEST_F(FormBaseTest, WindowsMenuFollowsFloatingWindows) {
    QWidget main;
    QMenuBar bar(&main);
    bar.addMenu("Project");
    bar.addMenu("Help");
    TQVX_WinMenu_Form::SetMainForm(&main, &bar);
    {
        TOtherTestForm a;
        ASSERT_NE(TQVX_WinMenu_Form::WindowsMenu(), nullptr);
        EXPECT_EQ(TQVX_WinMenu_Form::WindowsMenu()->title().toStdString(), GetStr(554));
        EXPECT_EQ(bar.actions().size(), 3);
        EXPECT_EQ(bar.actions()[1]->menu(), TQVX_WinMenu_Form::WindowsMenu());  // before the last item
        a.setWindowTitle("Renamed");
        EXPECT_EQ(a.MenuItem()->text().toStdString(), "Renamed");
        // Docking into a panel removes the item, and with it the menu.
        QWidget panel;
        a.setParent(&panel);
        EXPECT_EQ(TQVX_WinMenu_Form::WindowsMenu(), nullptr);
        a.setParent(nullptr);
        EXPECT_NE(TQVX_WinMenu_Form::WindowsMenu(), nullptr);
    }
    EXPECT_EQ(TQVX_WinMenu_Form::WindowsMenu(), nullptr);  // closing the last removes the menu
    TQVX_WinMenu_Form::SetMainForm(nullptr, nullptr);
}

// A notice for every window reaches a window docked into a panel as it
// reaches a floating one.
class THearingForm : public TQVX_MLang_Form {
public:
    THearingForm() : TQVX_MLang_Form(nullptr, true) { FormCreated(); }
    void WndProc(const platform::WindowMessage& m) override { heard.push_back(m.id); }
    std::vector<uint32_t> heard;
};

TEST_F(FormBaseTest, NoticesReachFloatingAndDockedWindows) {
    QWidget panel;  // made first: it goes last, after the window docked into it
    THearingForm floating, docked;
    docked.setParent(&panel);
    PostToAllForms(48001, 0, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(floating.heard, std::vector<uint32_t>{48001});
    EXPECT_EQ(docked.heard, std::vector<uint32_t>{48001});
}

TEST_F(FormBaseTest, ProgressWindowCancelsOnceAndTellsTheThrottledHook) {
    TXNV_ProgressForm form;
    EXPECT_FALSE(form.Cancelled);
    std::vector<std::pair<std::string, double>> calls;
    ThrottledProgressHook = [&](double f, const std::string& text) { calls.emplace_back(text, f); };
    form.Gauge->setValue(40);
    form.ProgressLabel->setText("Reading epochs");
    OneSecondElapsed();  // start a fresh second: the next forward is throttled
    form.ForwardProgress();
    EXPECT_TRUE(calls.empty());
    QTest::qWait(1050);
    form.ForwardProgress();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(std::string("Reading epochs"), 0.4));
    ThrottledProgressHook = nullptr;

    form.show();
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
    EXPECT_TRUE(form.Cancelled);
    EXPECT_FALSE(form.CancelBtn->isEnabled());
    form.Cancelled = false;
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);  // disabled: no second cancel
    EXPECT_FALSE(form.Cancelled);
    form.lbItems->setText("12 of 30 files");
    QTest::qWait(20);
    EXPECT_TRUE(form.grab().save(QString::fromStdString((test::ShotDir() / "progress-form.png").string())));
}

TEST_F(FormBaseTest, AWindowIsAsWideAsItsCaption) {
    // A narrow window whose caption is long; another whose width is fixed stays so.
    TQVX_ProcessMemoForm form;
    form.setWindowTitle("Set map position / size of a rather long caption");
    form.resize(120, 200);
    form.show();
    QTest::qWait(20);
    QFont bold = form.font();
    bold.setBold(true);
    EXPECT_GE(form.width(), QFontMetrics(bold).horizontalAdvance(form.windowTitle()) + 140);
    TQVX_ProcessMemoForm fixed;
    fixed.setWindowTitle(form.windowTitle());
    fixed.setFixedWidth(150);
    fixed.show();
    QTest::qWait(20);
    EXPECT_EQ(fixed.width(), 150);
}

TEST_F(FormBaseTest, ProcessMemoWindowLogAndHooks) {
    TQVX_ProcessMemoForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Progress");  // a caption a user reads
    EXPECT_EQ(form.CancelBtn->text().toStdString(), "Close");
    std::vector<std::string> seen;
    ProgressHook = [&](double, const std::string& text) { seen.push_back(text); };
    form.ForwardProgress();  // no lines yet: nothing
    EXPECT_TRUE(seen.empty());
    form.LogMemo->appendPlainText("12:00:01: Site 1: imported");
    form.LogMemo->appendPlainText("12:00:02: Site 2: imported");
    form.Gauge->setValue(65);
    form.ProgressLabel->setText("Importing raw data files");
    form.ForwardProgress();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "12:00:02: Site 2: imported");
    ProgressHook = nullptr;
    form.show();
    form.resize(500, 300);
    QTest::qWait(20);
    EXPECT_EQ(form.CancelBtn->x(), (form.ButtonPanel->width() - form.CancelBtn->width()) / 2);
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
    EXPECT_TRUE(form.Cancelled);
    EXPECT_TRUE(form.grab().save(QString::fromStdString((test::ShotDir() / "process-memo-form.png").string())));
}

// Both progress windows driven through the report an operation gets.
template <class Form>
void DriveThroughTheReport() {
    auto* form = new Form;
    form->show();
    const progress::Report report = form->Report();
    struct Step {
        double fraction;
        const char* text;
        int gauge;          // the percent shown
        const char* label;  // the text shown
    } steps[] = {
        {0.29, "Reading epochs", 29, "Reading epochs"},  // 29 %, not 28, though 0.29 * 100 < 29
        {-1, "Writing", 29, "Writing"},                  // text alone: the gauge stays
        {0.575, "", 57, "Writing"},                      // no text: the label stays
        {1, "Done", 100, "Done"},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(report(s.fraction, s.text)) << s.text;
        EXPECT_EQ(form->Gauge->value(), s.gauge) << s.text;
        EXPECT_EQ(form->ProgressLabel->text().toStdString(), s.label) << s.text;
    }
    QTest::mouseClick(form->CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(report(1, "after Cancel"));
    EXPECT_FALSE(report(1, "")) << "the answer stays stop";
    delete form;
    EXPECT_TRUE(report(0.5, "window gone"));  // nothing left to stop it
}

TEST_F(FormBaseTest, ProgressWindowsFollowTheirReportAndAnswerCancel) {
    DriveThroughTheReport<TXNV_ProgressForm>();
    DriveThroughTheReport<TQVX_ProcessMemoForm>();
}

TEST(FitLabelCaption, FitsOrEndsInDots) {
    App();
    QWidget container;
    container.resize(200, 30);
    QLabel label(&container);
    label.move(10, 5);
    TProgressPanel panel{&container, &label};
    FitLabelCaption(panel, "Short");
    EXPECT_EQ(label.text().toStdString(), "Short");
    const std::string longText(200, 'W');
    FitLabelCaption(panel, longText);
    const QString shown = label.text();
    EXPECT_TRUE(shown.endsWith("..."));
    EXPECT_LT(QFontMetrics(label.font()).horizontalAdvance(shown), 200 - 10 - 16);
}

}  // namespace
}  // namespace qvx

#include "FormBaseTest.moc"
