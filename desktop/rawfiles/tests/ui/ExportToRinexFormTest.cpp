// The RINEX export window offscreen: the versions it offers, the frames of
// the 30-s GPS file, the flags of an edited window, an unreadable date that
// keeps the window open, and a screenshot.
#include "ExportToRinexForm.h"

#include "RinexExportFrames.h"
#include "RinexWriterTestSupport.h"
#include "SatsForm.h"
#include "core/MessageDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace qvx;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "desktop_rawfiles_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

QTreeWidgetItem* Find(QTreeWidget* tree, const QString& text) {
    const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.front();
}

}  // namespace

TEST(ExportToRinexForm, FramesFlagsAndScreenshot) {
    App();
    GnssTestDb db;
    const int32_t rec =
        rinexwriter::ImportRecordset(db, gnsstest::TestData("rinex/07590920.05o"), gnsstest::TestData("rinex/07590920.05n"));
    TQVX_ExportToRinexForm form(nullptr, db.project.get(), db.param.get(), rec, db.File(""));
    EXPECT_EQ(form.windowTitle(), "Export to RINEX");
    QStringList versions;
    for (int i = 0; i < form.cbRinexVersion->count(); ++i) versions << form.cbRinexVersion->itemText(i);
    EXPECT_EQ(versions.join(" "), "2.0 2.10 2.11 2.12 3.00 3.01 3.02 3.03 3.04 3.05");
    EXPECT_EQ(form.cbRinexVersion->currentText(), "2.11");
    // L1 comes from C/A only in this file
    EXPECT_TRUE(form.cbCA->isChecked());
    EXPECT_FALSE(form.cbRinexNames->isVisibleTo(&form));
    // 2.11: GPS with L1 C1 ... of its items, C2 disabled (not in the file)
    QTreeWidget* obs = form.ObsFrame->Tree();
    ASSERT_EQ(obs->topLevelItemCount(), 1);
    ASSERT_NE(Find(obs, "L1"), nullptr);
    EXPECT_EQ(Find(obs, "L1")->checkState(0), Qt::Checked);
    ASSERT_NE(Find(obs, "C2"), nullptr);
    EXPECT_TRUE(Find(obs, "C2")->isDisabled());
    // 3.04 and 3.05 carry the RINEX 3 codes; 3.05 is version code 10
    for (const auto& [text, code] : {std::pair<const char*, int>{"3.04", 9}, {"3.05", 10}}) {
        form.cbRinexVersion->setCurrentText(text);
        EXPECT_EQ(form.VersionCode(), code) << text;
        EXPECT_NE(Find(obs, "L1C"), nullptr) << text;
        ASSERT_TRUE(form.OKBtnClick());
        EXPECT_EQ(form.Settings().Version, code) << text;
        EXPECT_EQ(form.Settings().Systems, 1u << 1) << text;
    }
    // 3.03: the RINEX 3 codes; unchecking L1C excludes it for GPS
    form.cbRinexVersion->setCurrentText("3.03");
    ASSERT_NE(Find(obs, "L1C"), nullptr);
    Find(obs, "L1C")->setCheckState(0, Qt::Unchecked);
    // one system box (GPS); a click on G03 excludes it
    ASSERT_EQ(form.SatsFrame->findChildren<QGroupBox*>().size(), 1);
    ASSERT_TRUE(form.SatsFrame->SatIcon(3));
    form.SatsFrame->SatIcon(3)->click();

    // an unchanged window sets no flag
    ASSERT_TRUE(form.OKBtnClick());
    EXPECT_EQ(form.TimeWindow().Flags, 0u);
    EXPECT_EQ(form.VersionCode(), 8);
    EXPECT_TRUE(form.Settings().ExcludedCodes[1].test(static_cast<size_t>(gnss::models::RinexObsCodeIndex("L1C"))));
    EXPECT_FALSE(form.Settings().ExcludedCodes[1].test(static_cast<size_t>(gnss::models::RinexObsCodeIndex("C1C"))));
    EXPECT_TRUE(form.Settings().ExcludedSats.test(3));
    EXPECT_EQ(form.Settings().ExcludedSats.count(), 1u);
    EXPECT_EQ(form.Settings().ProgramName, "Morvex");

    // edited start, end and interval
    const gnss::models::GpsTime first = EncodeGpsTime(2005, 4, 2, 0, 0, 0);
    form.edStartTime->setText(
        QString::fromStdString(GpsTimeToStr(gnss::models::tsGPS, first + 600 * gnss::models::kTicksPerSecond)));
    ASSERT_TRUE(form.OKBtnClick());
    EXPECT_EQ(form.TimeWindow().Flags, 0x100u);
    EXPECT_EQ(form.TimeWindow().Start, first + 600 * gnss::models::kTicksPerSecond);
    form.edFinalTime->setText(
        QString::fromStdString(GpsTimeToStr(gnss::models::tsGPS, first + 1200 * gnss::models::kTicksPerSecond)));
    form.edInterval->setText("60");
    ASSERT_TRUE(form.OKBtnClick());
    EXPECT_EQ(form.TimeWindow().Flags, 0x700u);
    EXPECT_DOUBLE_EQ(form.TimeWindow().Interval, 60);

    // an unreadable date: the window stays open, the last settings stand
    form.edStartTime->setText("not a date");
    EXPECT_FALSE(form.OKBtnClick());
    EXPECT_EQ(form.TimeWindow().Flags, 0x700u);

    form.edStartTime->setText(QString::fromStdString(GpsTimeToStr(gnss::models::tsGPS, first)));
    form.resize(760, 420);
    form.show();
    App().processEvents();
    const auto shots = std::filesystem::path(MZ_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(form.grab().save(QString::fromStdString((shots / "export-to-rinex.png").string())));
}
