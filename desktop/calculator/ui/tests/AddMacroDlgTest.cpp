// The macro dialog: the parameter grid follows the body, OK checks the
// entries in order and stays open on an error, and a macro made in it is
// stored and parsed.
#include "AddMacroDlg.h"
#include "GnssTestDb.h"
#include "calculator/EpochCalc.h"
#include "core/MessageDialog.h"
#include "mztest/RecordedMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace qvx;

namespace {

// Makes the process's single QApplication on the first call and hands it back afterwards. It is
// left undeleted on purpose of lifetime: argc, name and argv are static because Qt keeps
// references to them for as long as the application object exists.
QApplication& App() {
    static int argc = 1;
    static char name[] = "desktop_calculator_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

using Messages = mztest::RecordedMessages;

// App() has to come first, as no widget can be built without a QApplication. The recording service
// then takes the messages, so a refused OK leaves a text to compare instead of a box waiting for a
// user.
struct MacroDialog : ::testing::Test {
    void SetUp() override {
        App();
        messages = std::make_shared<Messages>();
        SetMessageDialogService(messages);
        evaluator.SetDatabase(db.param.get());
    }
    // The message service is global, so it is cleared before the next test installs its own.
    void TearDown() override { SetMessageDialogService(nullptr); }
    std::string LastMessage() const { return messages->texts.empty() ? std::string() : messages->texts.back(); }
    // The table owns the new item and deletes the one it replaces, so a cell can be set
    // repeatedly.
    void Set(QTableWidget* g, int row, int column, const char* text) { g->setItem(row, column, new QTableWidgetItem(text)); }

    GnssTestDb db;
    TQVX_EpochCalc calc{nullptr, nullptr};
    // A reference into calc, so it must stay declared below it: members are initialised in
    // declaration order.
    TQVX_Evaluator& evaluator = *calc.Evaluator;
    std::shared_ptr<Messages> messages;
};

TEST_F(MacroDialog, GridFollowsTheBodyAndOkChecksInOrder) {
    TAddMacroDlg dlg(evaluator.MacroList(), false);
    REC_Macro start;
    start.id = 0;
    // Four references but two distinct numbers, @0 and @1, hence two parameters and two rows.
    start.body = "OBSC(@0,@1,C1,RN)-OBSC(@0,@1,P1,RN)";
    dlg.ShowRecord(start);
    EXPECT_EQ(dlg.edParamsNum->text(), "2");
    EXPECT_EQ(dlg.lsParams->rowCount(), 2);
    EXPECT_EQ(dlg.edType->currentIndex(), 5);
    EXPECT_EQ(dlg.edType->count(), 7);

    // Numbers must run from 0 without a gap: @0 and @2 leave out 1, which the message names.
    dlg.edBody->setPlainText("@0+@2");
    dlg.RecalcClick();
    EXPECT_EQ(LastMessage(), "Argument 1 not found in macro");
    dlg.edBody->setPlainText(QString::fromStdString(start.body));
    dlg.RecalcClick();

    // Each refusal is answered by mending just the entry it named, so the next OK gets one check
    // further: name, parameter names, the @ sign, description.
    EXPECT_FALSE(dlg.OKClick());
    EXPECT_EQ(LastMessage(), "Macro name is empty");
    // Lower case and a space on purpose: the record below holds the name as C1P1.
    dlg.edName->setText("c1 p1");
    EXPECT_FALSE(dlg.OKClick());
    EXPECT_EQ(LastMessage(), "Empty string in column Parameter");
    Set(dlg.lsParams, 0, 1, "rec");
    Set(dlg.lsParams, 1, 1, "s@t");
    EXPECT_FALSE(dlg.OKClick());
    EXPECT_EQ(LastMessage(), "@ is illegal for parameters");
    Set(dlg.lsParams, 1, 1, "sat");
    Set(dlg.lsParams, 1, 2, "satellite number");
    // an empty description is filled for review and the dialog stays
    const size_t shown = messages->texts.size();
    // False with no new message sets this refusal apart from a failed check.
    EXPECT_FALSE(dlg.OKClick());
    EXPECT_EQ(messages->texts.size(), shown);
    // The description is the body with @0 and @1 replaced by the parameter names in brackets.
    EXPECT_EQ(dlg.edDescription->toPlainText(), "OBSC((rec),(sat),C1,RN)-OBSC((rec),(sat),P1,RN)");
    ASSERT_TRUE(dlg.OKClick());
    EXPECT_EQ(dlg.Record.nam, "C1P1");
    EXPECT_EQ(dlg.Record.fields, "rec\r\nsat");
    // Row 0 was given no description, which is allowed and leaves an empty first line, so lines
    // still match rows.
    EXPECT_EQ(dlg.Record.fieldsDesc, "\r\nsatellite number");
    EXPECT_EQ(dlg.Record.numarg, 2);

    // shown as a user sees it, then stored and called
    const auto dir = std::filesystem::path(MZ_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    dlg.show();
    QApplication::processEvents();
    dlg.grab().save(QString::fromStdString((dir / "AddMacroDlg.png").string()));

    REC_Macro made = dlg.Record;
    evaluator.MacroList().Add(made);
    // The call's arguments replace the numbers, 0 for @0 and 5 for @1, and the minus becomes SUB.
    ASSERT_TRUE(evaluator.Parse("C1P1(0,5)"));
    EXPECT_EQ(evaluator.ExpressionText(), "SUB(OBSC(0,5,C1,RN),OBSC(0,5,P1,RN))");
    TAddMacroDlg again(evaluator.MacroList(), false);
    again.ShowRecord(start);
    again.edName->setText("C1P1");
    // The parameter rows are unnamed here too, so the duplicate name is reported ahead of them.
    EXPECT_FALSE(again.OKClick());
    EXPECT_EQ(LastMessage(), "Macro C1P1 already exists");
}

TEST_F(MacroDialog, EditShowsTheStoredMacroAndDialogsRunFromTheList) {
    REC_Macro m;
    m.id = 0;
    m.nam = "HALF";
    m.body = "@0/2";
    m.description = "half of it";
    m.fields = "x";
    m.fieldsDesc = "any value";
    m.typ = 2;
    evaluator.MacroList().Add(m);
    InstallMacroDialogs();
    // the edit dialog opens on the stored macro; change the body and press OK
    QTimer::singleShot(0, [] {
        // Edit creates the dialog itself, so it can be reached only by searching the top-level
        // windows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<TAddMacroDlg*>(w)) {
                EXPECT_EQ(dlg->edName->text(), "HALF");
                EXPECT_EQ(dlg->lsParams->item(0, 1)->text(), "x");
                EXPECT_EQ(dlg->lsParams->item(0, 2)->text(), "any value");
                EXPECT_EQ(dlg->edType->currentIndex(), 2);
                dlg->edBody->setPlainText("@0 / 4");
                dlg->btnOK->click();
            }
    });
    evaluator.MacroList().Edit("HALF");
    // The spaces typed around the slash are gone in the stored body.
    EXPECT_EQ(evaluator.MacroList().GetByName("HALF").body, "@0/4");
    // A second evaluator on the same database finds the new body, so the edit was written and not
    // just kept in memory.
    TQVX_Evaluator fresh(nullptr);
    fresh.SetDatabase(db.param.get());
    EXPECT_EQ(fresh.MacroList().GetByName("HALF").body, "@0/4");
    // Cancel adds nothing
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<TAddMacroDlg*>(w)) dlg->btnCancel->click();
    });
    const int before = evaluator.MacroList().Count();
    evaluator.MacroList().AddFromText("@0*@0");
    EXPECT_EQ(evaluator.MacroList().Count(), before);
    // The hooks are global as well and would otherwise stay in place for later tests.
    SetMacroDialogHooks({});
}

}  // namespace
