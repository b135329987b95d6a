/*
 * Checks how the settings window for computing a position takes its start values from a
 * process-wide settings object and writes them back. The window reads LastSettings() when it is
 * built, reject() leaves that object alone, and OKBtnClick() stores what the controls hold, so a
 * new window is opened to see what was kept. Since the object outlives a window, the fixture
 * resets it before a test and puts the earlier value back afterwards.
 */
#include "CoordCalcForm.h"

#include "CoordSysUiTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

using namespace qvx;

namespace {

class CoordCalc : public ::testing::Test {
protected:
    void SetUp() override {
        // The Qt application must exist before a widget is created.
        test::App();
        saved_ = TQVX_CoordCalcForm::LastSettings();
        TQVX_CoordCalcForm::LastSettings() = PositionSettings{};
    }
    void TearDown() override { TQVX_CoordCalcForm::LastSettings() = saved_; }
    PositionSettings saved_;
};

TEST_F(CoordCalc, OpensWithTheDefaultsAndKeepsOnlyConfirmedSettings) {
    {
        TQVX_CoordCalcForm f(nullptr);
        EXPECT_TRUE(f.chGPS->isChecked());
        EXPECT_TRUE(f.chGLONASS->isChecked());
        EXPECT_FALSE(f.chBDS->isChecked());
        EXPECT_TRUE(f.rbBroadcast->isChecked());
        EXPECT_EQ(f.edElevation->text(), "5");
        EXPECT_EQ(f.edGLOWeight->text(), "0.30");
        EXPECT_EQ(f.cbIonoType->currentText(), "MODL");
        EXPECT_EQ(f.cbTropoType->currentText(), "Morvex");
        EXPECT_TRUE(f.chReplaceCurrent->isChecked());
        EXPECT_TRUE(f.rbAuto->isChecked());
        EXPECT_EQ(f.edMemoryFactor->text(), "0.9000");
        // Changed and cancelled: nothing is kept.
        f.edElevation->setText("30");
        f.reject();
    }
    EXPECT_EQ(TQVX_CoordCalcForm::LastSettings().ElevationMask, 5.0);
    {
        TQVX_CoordCalcForm f(nullptr);
        f.chGLONASS->setChecked(false);
        f.chBDS->setChecked(true);
        f.rbPrecise->setChecked(true);
        f.edElevation->setText("15");
        // A decimal comma is accepted as well as a point: 0,5 is kept as 0.5 below.
        f.edGLOWeight->setText("0,5");
        f.cbTropoType->setCurrentIndex(7);  // Saastamoinen
        f.rbP2->setChecked(true);
        f.cbGetFromReceiver->setChecked(true);
        f.OKBtnClick();
        PositionSettings s;
        f.GetSettings(s);
        // One bit per system: GPS and BDS remain checked, giving 2 + 256 = 258, and the bit of the
        // unchecked GLONASS is gone.
        EXPECT_EQ(s.Systems, (1u << 1) | (1u << 8));
        EXPECT_EQ(s.CodeItem, 10);
        test::Shot(f, "calculate_coordinates.png");
    }
    const PositionSettings& kept = TQVX_CoordCalcForm::LastSettings();
    EXPECT_EQ(kept.ElevationMask, 15.0);
    EXPECT_EQ(kept.NonGpsWeight, 0.5);
    EXPECT_TRUE(kept.UsePreciseOrbits);
    EXPECT_TRUE(kept.UseStoredCoordinates);
    EXPECT_EQ(kept.TropoModel, 7);
    // The satellites are the frame's, never the process copy's.
    EXPECT_TRUE(kept.ExcludedSats.none());
    // A second opening shows what was confirmed last.
    TQVX_CoordCalcForm again(nullptr);
    EXPECT_EQ(again.edElevation->text(), "15");
    EXPECT_FALSE(again.chGLONASS->isChecked());
    EXPECT_TRUE(again.chBDS->isChecked());
    EXPECT_TRUE(again.rbP2->isChecked());
    EXPECT_TRUE(again.rbPrecise->isChecked());
}

TEST_F(CoordCalc, CodeWithoutAButtonChecksNoneAndOkStoresAutomatic) {
    const struct {
        uint8_t stored;
        const char* checked;
    } cases[] = {{0, "rbAuto"}, {1, "rbCA"}, {4, "rbP1"}, {10, "rbP2"}, {7, "rbC2"}, {13, "rbC5"}, {2, nullptr}};
    for (const auto& c : cases) {
        TQVX_CoordCalcForm::LastSettings().CodeItem = c.stored;
        TQVX_CoordCalcForm f(nullptr);
        int checked = 0;
        // Counting the checked buttons also catches a window that falls back to one of them for a
        // code it does not offer.
        for (QRadioButton* b : {f.rbAuto, f.rbCA, f.rbP1, f.rbP2, f.rbC2, f.rbC5})
            if (b->isChecked()) {
                ++checked;
                EXPECT_EQ(b->objectName().toStdString(), c.checked ? c.checked : "") << int(c.stored);
            }
        EXPECT_EQ(checked, c.checked ? 1 : 0) << int(c.stored);
        f.OKBtnClick();
        // Stored 10 checks rbP2 and is written back as 10; stored 2 has no button, so nothing is
        // checked and OK writes 0.
        EXPECT_EQ(TQVX_CoordCalcForm::LastSettings().CodeItem, c.checked ? c.stored : 0) << int(c.stored);
    }
}

}  // namespace
