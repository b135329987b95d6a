// The "Classificator" button: the window is there while the button is
// down, goes when it is released, and closing the window releases the
// button; the codes typed into it reach the parameter database.
#include "MainFormTestSupport.h"

#include "ClassifierRecognize.h"

using namespace qvx;
using namespace qvx::test;

namespace {

TEST_F(ProgramFixture, ClassificatorButtonShowsTheWindowWhileDown) {
    Form();
    QAction* button = form->Action("tbClassificator");
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isCheckable());
    button->trigger();
    Events();
    TQVX_ClassifierRecognizeForm* w = TQVX_ClassifierRecognizeForm::Instance();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Classificator");
    EXPECT_EQ(w->Root()->text(0), "All");
    EXPECT_EQ(w->tvClassificatorTree->currentItem()->text(0), "Default");

    w->OpenCellEditor(0, TQVX_ClassifierRecognizeForm::colCode);
    w->InplaceEditor->setText("A.B_C/1");
    QTest::keyClick(w->InplaceEditor, Qt::Key_Return);
    dao::Variant code;
    data->ParamDatabase->QueryValueBound("SELECT Code FROM ClassifierRecognize", {}, 0, code);
    EXPECT_EQ(code.AsString(), "ABC1");

    button->trigger();
    Events();
    EXPECT_FALSE(TQVX_ClassifierRecognizeForm::Instance());
    button->trigger();
    Events();
    ASSERT_TRUE(TQVX_ClassifierRecognizeForm::Instance());
    EXPECT_EQ(TQVX_ClassifierRecognizeForm::Instance()->dbGridRecognize->rowCount(), 1);
    TQVX_ClassifierRecognizeForm::Instance()->close();
    Events();
    EXPECT_FALSE(TQVX_ClassifierRecognizeForm::Instance());
    EXPECT_FALSE(button->isChecked());
}

}  // namespace
