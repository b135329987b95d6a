/*
 * Checks the small dialog that asks how to treat an existing background: which buttons it shows,
 * where they stand and what exec returns. SetMode comes before show or exec, as it decides between
 * the two-button and three-button forms and sets the check box.
 */
#include "YQVMassageDlgForm.h"
#include "DeviceUiTestSupport.h"

#include "core/ResStrings.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace qvx {
namespace {

using test::UiApp;

TEST(YQVBackgroundDialog, ButtonsOfEachMode) {
    UiApp();
    struct {
        bool exists;
        const char* exportText;
    } cases[] = {{false, "OK"}, {true, "Replace"}};
    for (const auto& c : cases) {
        TQVX_YQVMassageDlgForm form;
        form.SetMode(c.exists, false);
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(form.windowTitle(), "YQV Background");
        EXPECT_FALSE(form.cbHighLevel->isChecked());
        EXPECT_EQ(form.bImport->isVisible(), c.exists);
        // The caption is compared with the string resource and below with the literal, so a
        // changed resource number or text shows up.
        EXPECT_EQ(form.bExoprt->text().toStdString(), GetStr(c.exists ? 526 : 212));
        EXPECT_EQ(form.bExoprt->text(), c.exportText);
        EXPECT_EQ(form.bCancel->text(), "Cancel");
        // With three buttons the middle one is centred on the panel and its neighbours stand 4
        // pixels off. With two, each stands 4 pixels from the centre line, leaving a gap of 8.
        auto placed = [&] {
            const int half = form.ButtonPanel->width() / 2;
            if (c.exists) {
                EXPECT_EQ(form.bImport->text(), "Append");
                EXPECT_EQ(form.bExoprt->x(), half - form.bExoprt->width() / 2);
                EXPECT_EQ(form.bImport->x() + form.bImport->width() + 4, form.bExoprt->x());
                EXPECT_EQ(form.bCancel->x(), form.bExoprt->x() + form.bExoprt->width() + 4);
            } else {
                EXPECT_EQ(form.bExoprt->x() + form.bExoprt->width() + 4, half);
                EXPECT_EQ(form.bCancel->x(), half + 4);
            }
        };
        placed();
        // The layout follows the panel.
        const int before = form.bCancel->x();
        form.resize(form.width() + 100, form.height());
        QApplication::processEvents();
        // 100 pixels more width move the panel's centre by 50, and the buttons with it.
        EXPECT_EQ(form.bCancel->x(), before + 50);
        placed();
    }
}

TEST(YQVBackgroundDialog, Results) {
    UiApp();
    const struct {
        const char* button;
        int result;
    } cases[] = {{"bImport", TQVX_YQVMassageDlgForm::kAppend}, {"bExoprt", QDialog::Accepted}, {"bCancel", QDialog::Rejected}};
    for (const auto& c : cases) {
        TQVX_YQVMassageDlgForm form;
        form.SetMode(true, true);
        EXPECT_TRUE(form.cbHighLevel->isChecked());
        // The click is queued before exec, which blocks until the dialog ends, and runs inside its
        // event loop. The button is found by object name, so those names have to stay.
        QTimer::singleShot(0, &form, [&] { QTest::mouseClick(form.findChild<QPushButton*>(c.button), Qt::LeftButton); });
        EXPECT_EQ(form.exec(), c.result) << c.button;
    }
}

}  // namespace
}  // namespace qvx
