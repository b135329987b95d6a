#include "ProcessSettingsFrames.h"

#include "CoordinatesForm.h"
#include "project/ProcessSettings.h"

#include "GnssTestDb.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QDoubleSpinBox>
#include <QSlider>
#include <QSpinBox>

#include <filesystem>

using namespace qvx;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "desktop_processing_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

void Shot(QWidget& w, const char* file) {
    const auto dir = std::filesystem::path(MZ_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    w.resize(w.sizeHint().expandedTo(QSize(420, 360)));
    w.show();
    QApplication::processEvents();
    w.grab().save(QString::fromStdString((dir / file).string()));
}

class FramesTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    TQVX_ProcessSettings Settings(uint8_t engine) {
        TQVX_ProcessSettings s(db.project.get());
        s.LoadDefault(engine, engine == 2);
        return s;
    }
    GnssTestDb db;
};

}  // namespace

TEST_F(FramesTest, RtkPreciseBaseSplitsIntoDegreesMinutesSeconds) {
    auto s = Settings(1);
    TQVX_RTKSettingsForm f(&s, db.project.get(), 0);
    f.Coordinates->SetBLH(-45.5, -10.25, 123.456);
    emit f.Coordinates->Edited();  // as the user's typing reports it
    f.ApplyChanges();
    const RTKParams& p = static_cast<TQVX_RTKSettings&>(*s.EngineSettings).Params;
    EXPECT_EQ(p.dLatgr, 45);
    EXPECT_EQ(p.dLatmin, 30);
    EXPECT_EQ(p.dLatsec, 0);
    EXPECT_EQ(p.cLatdir, "S");
    EXPECT_EQ(p.dLongr, 10);
    EXPECT_EQ(p.dLonmin, 15);
    EXPECT_EQ(p.dLonsec, 0);
    EXPECT_EQ(p.cLondir, "W");
    // The frame holds the point as X, Y, Z: the values come back within a few 1e-12.
    EXPECT_NEAR(p.dEllht, 123.456, 1e-6);
    TQVX_RTKSettingsForm again(&s, db.project.get(), 0);  // shown back
    double lat = 0, lon = 0, h = 0;
    again.Coordinates->GetBLH(lat, lon, h);
    EXPECT_NEAR(lat, -45.5, 1e-10);
    EXPECT_NEAR(lon, -10.25, 1e-10);
    EXPECT_FALSE(again.Changed());
}

TEST_F(FramesTest, RtkAppliesNothingUnchangedAndOnlyWhatChanged) {
    auto s = Settings(1);
    auto& p = static_cast<TQVX_RTKSettings&>(*s.EngineSettings).Params;
    p.nft = 5;  // no control shows it: "Low"
    p.bRescale = false;
    TQVX_RTKSettingsForm f(&s, db.project.get(), 0);
    EXPECT_EQ(f.cbFixLevel->currentIndex(), 0);
    f.ApplyChanges();
    EXPECT_EQ(p.nft, 5);
    EXPECT_FALSE(p.bRescale);
    f.cbMismatched->setChecked(!p.bMMTT);
    EXPECT_TRUE(f.Changed());
    f.ApplyChanges();
    EXPECT_TRUE(p.bMMTT);
    EXPECT_TRUE(p.bRescale);  // forced on every apply
    EXPECT_EQ(p.nft, 2);
    EXPECT_FALSE(f.Changed());
}

TEST_F(FramesTest, RtkEditsFollowTheirTrackBarsAndBasesExcludeEachOther) {
    auto s = Settings(1);
    TQVX_RTKSettingsForm f(&s, db.project.get(), 0);
    f.edMemoryFactor->setValue(0.5);
    EXPECT_EQ(f.tbMemoryFactor->value(), 5000);
    f.tbMemoryFactor->setValue(9997);
    EXPECT_DOUBLE_EQ(f.edMemoryFactor->value(), 0.9997);
    f.cbPreciseBase->setChecked(true);
    EXPECT_FALSE(f.cbAverageBase->isChecked());
    EXPECT_TRUE(f.Coordinates->edHeight->isEnabled());
    f.cbAverageBase->setChecked(true);
    EXPECT_FALSE(f.cbPreciseBase->isChecked());
    EXPECT_FALSE(f.Coordinates->edHeight->isEnabled());
    f.cbIono->setChecked(false);
    EXPECT_FALSE(f.edIonoFactor->isEnabled());
    f.pcTabs->setCurrentIndex(1);
    Shot(f, "rtk_settings_frame.png");
}

TEST_F(FramesTest, StaticDefaultThenApplyStoresTheDefaults) {
    auto s = Settings(2);
    auto& st = static_cast<TQVX_StaticSettings&>(*s.EngineSettings);
    st.EngineMode = 5;  // no button: none checked
    TQVX_StaticSettingsForm f(&s);
    for (auto* b : f.rbEngineMode) EXPECT_FALSE(b->isChecked());
    f.ApplyChanges();
    EXPECT_EQ(st.EngineMode, 5);  // unchanged frame: nothing written
    f.DefaultClick();
    f.ApplyChanges();
    EXPECT_EQ(st.MinElevation, 12);
    EXPECT_EQ(st.EngineMode, 9);
    EXPECT_EQ(st.TropoModel, 0);
    EXPECT_EQ(st.MaxDist, 500);
    EXPECT_EQ(st.Pressure, 980);
    EXPECT_EQ(st.Temperature, 20);
    EXPECT_EQ(st.Humidity, 50);
    TQVX_StaticSettings stored(db.project.get());
    stored.Load(st.SettingsID);
    EXPECT_EQ(stored.MaxDist, 500);  // saved, as FindEqual found no equal row
    EXPECT_EQ(f.cbTropoModel->count(), 10);
    Shot(f, "static_settings_frame.png");
}
