// The run-time page on the 0759-3040 vector: its common epochs against
// sqlite3's count over the same window, as the window moves in the GPS-time
// frame and on the time line, and "Clear and update"; the process-properties
// dialog's OK and Close.
#include "GPSTimeForm.h"
#include "ProcessPropsForm.h"
#include "RunTimeForm.h"
#include "TwoStations.h"
#include "ViewsTestSupport.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "views/RunTimeCounts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace qvx;
using viewstest::App;
using viewstest::Shot;

namespace {

// sqlite3's own count of the epochs both record sets have between two times (seconds).
int Sqlite3Count(const std::string& file, int rec1, int rec2, double from, double to) {
    char sql[512];
    std::snprintf(sql, sizeof sql,
                  "SELECT count(*) FROM Epochs E1 JOIN Epochs E2 ON E1.GPSTime = E2.GPSTime WHERE E1.RecID = %d AND "
                  "E2.RecID = %d AND E1.GPSTime >= %.4f AND E1.GPSTime <= %.4f;",
                  rec1, rec2, from, to);
    const std::string command = "sqlite3 '" + file + "' \"" + sql + "\"";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    int n = -1;
    if (std::fscanf(p, "%d", &n) != 1) n = -1;
    pclose(p);
    return n;
}

}  // namespace

TEST(RunTimeForm, CommonEpochsFollowTheWindow) {
    App();
    managertest::TwoStations p;
    ASSERT_GT(p.manager->Vectors().Count(), 0);
    auto* v = static_cast<TQVX_Vector*>(p.manager->Vectors().Items(0));
    ASSERT_TRUE(v->Rec1 && v->Rec2);
    const std::string file = p.db.File("p.wqa");
    auto* form = new TQVX_RunTimeForm(*p.manager);
    form->SetLine(v);
    EXPECT_EQ(form->edName->text().toStdString(), v->GetName());
    const double b = static_cast<double>(v->CommonBeg) / gnss::models::kTicksPerSecond,
                 e = static_cast<double>(v->CommonEnd) / gnss::models::kTicksPerSecond;
    const int all = Sqlite3Count(file, v->Rec1->ID, v->Rec2->ID, b, e);
    ASSERT_GT(all, 100);
    EXPECT_EQ(form->edEpochQuantity->text().toInt(), all);
    EXPECT_EQ(form->edTimeSpan->text().toLongLong(), SpanMinutes(v->CommonBeg, v->CommonEnd));
    Shot(*form, "run_time_page.png", 1100, 560);

    // Twenty minutes in from the start by the GPS-time frame.
    form->GPSTimeFrame->SetBegin(v->CommonBeg + 1200 * gnss::models::kTicksPerSecond);
    form->TimeChanged();
    EXPECT_EQ(v->GPSTimeBeg, v->CommonBeg + 1200 * gnss::models::kTicksPerSecond);
    EXPECT_EQ(form->edEpochQuantity->text().toInt(), Sqlite3Count(file, v->Rec1->ID, v->Rec2->ID, b + 1200, e));
    EXPECT_LT(form->edEpochQuantity->text().toInt(), all);

    // The time line moves the window; the frame's limits hold.
    form->TimeLineChanged(v->CommonBeg + 600 * gnss::models::kTicksPerSecond,
                          v->CommonEnd + 3600 * gnss::models::kTicksPerSecond);
    EXPECT_EQ(v->GPSTimeBeg, v->CommonBeg + 600 * gnss::models::kTicksPerSecond);
    EXPECT_EQ(v->GPSTimeEnd, v->CommonEnd);
    EXPECT_EQ(form->edEpochQuantity->text().toInt(), Sqlite3Count(file, v->Rec1->ID, v->Rec2->ID, b + 600, e));

    // "Clear and update": the whole span again.
    form->btnClearSettingsClick();
    EXPECT_EQ(v->GPSTimeBeg, v->CommonBeg);
    EXPECT_EQ(form->edEpochQuantity->text().toInt(), all);
    form->close();  // stores the settings
    delete form;
}

TEST(ProcessPropsForm, OkStoresTheSwitchesCloseRollsBack) {
    App();
    managertest::TwoStations p;
    const bool before = p.props.SaveResiduals;
    // Close: nothing reaches the database.
    QTimer::singleShot(0, [] {
        if (auto* f = qobject_cast<TQVX_ProcessPropsForm*>(QApplication::activeModalWidget())) {
            f->cbSaveResiduals->setChecked(!f->cbSaveResiduals->isChecked());
            f->CloseBtn->click();
        }
    });
    EXPECT_FALSE(RunProcessProperties(p.props, *p.db.project, nullptr));
    EXPECT_EQ(p.props.SaveResiduals, before);
    // OK: stored in the project row and the engines' defaults.
    QTimer::singleShot(0, [] {
        if (auto* f = qobject_cast<TQVX_ProcessPropsForm*>(QApplication::activeModalWidget())) {
            Shot(*f, "process_properties.png", 900, 600);
            f->cbSaveResiduals->setChecked(!f->cbSaveResiduals->isChecked());
            f->OKBtn->click();
        }
    });
    EXPECT_TRUE(RunProcessProperties(p.props, *p.db.project, nullptr));
    EXPECT_EQ(p.props.SaveResiduals, !before);
    TQVX_ProjectProperties reread(p.db.project.get(), p.db.param.get());
    reread.ProjectFile = p.props.ProjectFile;
    reread.Load(0, false);
    EXPECT_EQ(reread.SaveResiduals, !before);
    EXPECT_EQ(reread.StaticEngine, 2);
    EXPECT_EQ(reread.KinematicEngine, 1);
    // The entries name their engines; the stored default shows the own engine.
    std::vector<std::pair<int, std::string>> entries;
    QTimer::singleShot(0, [&entries] {
        if (auto* f = qobject_cast<TQVX_ProcessPropsForm*>(QApplication::activeModalWidget())) {
            for (int i = 0; i < f->cbStaticEngine->count(); ++i)
                entries.emplace_back(f->cbStaticEngine->itemData(i).toInt(), f->cbStaticEngine->itemText(i).toStdString());
            entries.emplace_back(f->cbStaticEngine->currentData().toInt(), "chosen");
            f->CloseBtn->click();
        }
    });
    EXPECT_FALSE(RunProcessProperties(p.props, *p.db.project, nullptr));
    const std::vector<std::pair<int, std::string>> expected{
        {2, "Own engine, double differences (rnx2rtkp for moving base, code only)"},
        {kRtklibStaticEngine, "RTKLIB rnx2rtkp"},
        {2, "chosen"}};
    EXPECT_EQ(entries, expected);
    // rnx2rtkp chosen, then the own engine again: each stored, and shown
    // chosen when the window opens again; a stored 3 (the own engine named)
    // is shown as the own engine and kept.
    for (const auto& [choose, stored] : std::vector<std::pair<int, int>>{
             {kRtklibStaticEngine, kRtklibStaticEngine}, {2, 2}, {kOwnStaticEngine, kOwnStaticEngine}}) {
        if (choose == kOwnStaticEngine) {
            p.props.SetStaticEngine(kOwnStaticEngine);
            p.props.SaveProject(0);
        }
        QTimer::singleShot(0, [choose] {
            if (auto* f = qobject_cast<TQVX_ProcessPropsForm*>(QApplication::activeModalWidget())) {
                if (choose != kOwnStaticEngine) f->cbStaticEngine->setCurrentIndex(f->cbStaticEngine->findData(choose));
                f->OKBtn->click();
            }
        });
        EXPECT_TRUE(RunProcessProperties(p.props, *p.db.project, nullptr));
        TQVX_ProjectProperties chosen(p.db.project.get(), p.db.param.get());
        chosen.ProjectFile = p.props.ProjectFile;
        chosen.Load(0, false);
        EXPECT_EQ(chosen.StaticEngine, stored) << choose;
        EXPECT_EQ(chosen.StaticSettings->Engine, 2) << choose;
        int shown = -1, index = -1;
        QTimer::singleShot(0, [&shown, &index] {
            if (auto* f = qobject_cast<TQVX_ProcessPropsForm*>(QApplication::activeModalWidget())) {
                shown = f->cbStaticEngine->currentData().toInt();
                index = f->cbStaticEngine->currentIndex();
                f->CloseBtn->click();
            }
        });
        EXPECT_FALSE(RunProcessProperties(p.props, *p.db.project, nullptr));
        EXPECT_EQ(shown, stored) << choose;
        EXPECT_EQ(index, stored == kRtklibStaticEngine ? 1 : 0) << choose;
    }
}
