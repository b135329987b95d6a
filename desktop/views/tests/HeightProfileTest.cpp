// The height profile: key conditions of selections, UTF-8 cuts, the
// vertical curves of an alignment against an independent evaluation of the
// curve formula, and the page on the record sets of 0759 and 3040: rows and
// heights, enable and disable, map-area selection and "Make stop" with its
// occupation split.
#include "HeightProfileForm.h"
#include "utils/Text.h"
#include "LandHeightProfileForm.h"
#include "ChartSupport.h"
#include "SitePropsForm.h"
#include "SiteTreeForm.h"
#include "TreeWidgetFill.h"
#include "TablePropertiesForm.h"
#include "core/GeoRoutines.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "TwoStations.h"
#include "ViewsTestSupport.h"
#include "mztest/RecordedMessages.h"
#include "project/ProjectProperties.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"
#include "project/Stop.h"
#include "project/Vector.h"
#include "views/HeightProfile.h"

#include <QAbstractAxis>
#include <QChart>
#include <QApplication>
#include <QChartView>
#include <QSplitter>
#include <QComboBox>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

using namespace qvx;
using viewstest::App;
using viewstest::Shot;

namespace {

int Count(managertest::TwoStations& p, const std::string& sql) { return p.Count(sql); }

}  // namespace

TEST(HeightProfile, KeyConditions) {
    struct Case {
        std::vector<int32_t> keys;
        const char* expected;
    } cases[] = {
        {{}, ""},
        {{7}, "K IN (7)"},
        {{9, 4}, "K IN (9,4)"},
        {{5, 6, 7, 8, 9, 10}, "(K BETWEEN 5 AND 10)"},
        {{1, 3, 4, 5}, "(K BETWEEN 3 AND 5) OR K IN (1)"},
        {{1, 2, 3, 10}, "K IN (1,2,3,10)"},
        {{1, 2, 3, 4, 5, 6, 20}, "(K BETWEEN 1 AND 6) OR K IN (20)"},
        {{10, 1, 2, 3, 4, 5, 30, 31}, "(K BETWEEN 1 AND 5) OR (K BETWEEN 30 AND 31) OR K IN (10)"},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildKeyCondition("K", c.keys), c.expected);
}

TEST(HeightProfile, Utf8CutsAtCharacters) {
    const std::string name = std::string(49, 'a') + "\xC3\xA4" + "b";  // 49 + ä + b
    EXPECT_EQ(CutUtf8(name, 50), std::string(49, 'a'));
    EXPECT_EQ(CutUtf8(name, 51), std::string(49, 'a') + "\xC3\xA4");
    EXPECT_EQ(CutUtf8("short", 50), "short");
    const std::string euro = "\xE2\x82\xAC\xE2\x82\xAC";  // two 3-byte characters
    EXPECT_EQ(CutUtf8(euro, 5), "\xE2\x82\xAC");
}

TEST(HeightProfile, VerticalCurvesMatchTheFormula) {
    // The profile of the LandXML import test: a curve of 80 m at 150 m.
    const std::vector<RProfileVertex> v = {{0, 100, 0}, {150, 104.5, 80}, {300, 101, 0}, {450, 99.25, 120}, {600, 100, 0}};
    for (double step : {1.0, 7.0, 200.0}) {
        const auto line = AlignmentProfileLine(v, true, step);
        std::ostringstream cmd;
        cmd << "/usr/bin/python3 " << MZ_SOURCE_DIR << "/desktop/views/tests/alignment_profile.py " << step;
        for (const auto& x : v) cmd << " " << x.Station << "," << x.Elevation << "," << x.CurveLength;
        FILE* p = popen(cmd.str().c_str(), "r");
        ASSERT_TRUE(p);
        std::vector<std::pair<double, double>> expected;
        double a = 0, b = 0;
        while (std::fscanf(p, "%lf %lf", &a, &b) == 2) expected.push_back({a, b});
        pclose(p);
        ASSERT_EQ(line.size(), expected.size()) << step;
        for (size_t i = 0; i < line.size(); ++i) {
            EXPECT_NEAR(line[i].first, expected[i].first, 1e-9);
            EXPECT_NEAR(line[i].second, expected[i].second, 1e-9);
        }
    }
    // The parabola meets both tangents: its start, vertex-side middle and end.
    const auto line = AlignmentProfileLine(v, true, 1.0);
    EXPECT_DOUBLE_EQ(line[1].first, 110);
    EXPECT_NEAR(line[1].second, 100 + 110 * 4.5 / 150, 1e-12);
    // A step longer than the curve: its start and end only.
    EXPECT_EQ(AlignmentProfileLine({{0, 0, 0}, {10, 1, 4}, {20, 0, 0}}, true, 50).size(), 4u);
    // "Line" joins the vertices.
    EXPECT_EQ(AlignmentProfileLine(v, false, 1.0).size(), v.size());

    // The window draws the same line and redraws on its own controls.
    App();
    TQVX_LandHeightProFileForm form;
    form.ShowProfile(&v);
    EXPECT_EQ(form.Line().size(), line.size());
    Shot(form, "alignment_profile.png", 800, 400);
    form.rseSmooth->setValue(200);
    EXPECT_EQ(form.Line().size(), AlignmentProfileLine(v, true, 200).size());
    form.cbMode->setCurrentIndex(1);
    EXPECT_EQ(form.Line().size(), v.size());
}

TEST(HeightProfileForm, RowsEnableDisableMapAreaAndMakeStop) {
    App();
    auto messages = std::make_shared<mztest::RecordedMessages>();
    auto previous = SetMessageDialogService(messages);
    // Heights go through the display system: the build's coordinate library.
    LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so");
    SetCrsDatabasePath(MZ_CRS_DB);
    managertest::TwoStations p;
    Services().ParamDatabase = [&p] { return p.db.param.get(); };
    Services().ProjectDatabase = [&p] { return p.db.project.get(); };
    TQVX_Recordset* r = p.Recordsets()[0];
    const int epochs = Count(p, "SELECT Count(*) FROM Epochs WHERE RecID = " + std::to_string(r->ID));
    ASSERT_GT(epochs, 20);
    // A stop-and-go record set whose track is on the map.
    r->RecType = 2;
    TQVX_HeightProfileForm form(*p.manager);
    std::vector<std::pair<double, double>> track;
    form.TrackChanged = [&](const std::vector<std::pair<double, double>>& t) { track = t; };
    form.SetProfileObject(r);
    ASSERT_EQ(form.View(), pvRecordset);
    ASSERT_EQ(form.Rows().size(), static_cast<size_t>(epochs));
    EXPECT_EQ(form.cbMode->count(), 6);  // no heading and pitch for a record set
    const auto& rows = form.Rows();
    size_t positioned = 0;
    for (const auto& row : rows) positioned += row.HasPosition;
    ASSERT_GT(positioned, 20u);
    EXPECT_EQ(form.Points().size(), positioned);
    Shot(form, "height_profile.png", 1000, 500);

    // The current row's marker sits on its point; the cursor over a point reads its time and height.
    form.ViewDBGrid->setCurrentCell(12, 0);
    ASSERT_TRUE(form.CurrentMarkerPoint());
    ASSERT_TRUE(rows[12].HasPosition);
    const auto& pts = form.Points();
    const auto at12 = std::find_if(pts.begin(), pts.end(), [&](const auto& q) {
        return q.first == static_cast<double>(rows[12].Time) / gnss::models::kTicksPerSecond;
    });
    ASSERT_NE(at12, pts.end());
    EXPECT_DOUBLE_EQ(form.CurrentMarkerPoint()->y(), at12->second);
    const QPointF scene = form.AChart->mapToPosition(*form.CurrentMarkerPoint());
    // Two pixels before the point: the first point at or after the mouse is row 12's.
    form.ChartMouseMove(QPointF(form.ChartView->mapFromScene(scene)) - QPointF(2, 0));
    EXPECT_NE(form.lbX->text().toStdString().find(
                  TQVX_Scenario::FormatTime(p.manager->Properties()->TimeMode, "", true, rows[12].Time)),
              std::string::npos)
        << form.lbX->text().toStdString();
    EXPECT_EQ(form.lbY->text().toStdString(), "Height: " + FormatFloatPattern("0.000", at12->second));
    EXPECT_EQ(FormatCount(999), "999");
    EXPECT_EQ(FormatCount(1234567), "1 234 567");

    // The satellites of the current epoch and the observations of one of them.
    form.tbSatellites->setChecked(true);
    form.ViewDBGrid->setCurrentCell(5, 0);
    ASSERT_GT(form.SatDBGrid->rowCount(), 4);
    form.SatDBGrid->setCurrentCell(1, 0);
    std::set<std::string> types;
    for (int i = 0; i < form.ObsDBGrid->rowCount(); ++i) types.insert(form.ObsDBGrid->item(i, 0)->text().toStdString());
    // The file's L1 C1 L2 P2: the C/A phase is type CP.
    EXPECT_EQ(types, (std::set<std::string>{"C1", "CP", "L2", "P2"}));
    // The satellite stays when the epoch changes.
    const QString sat = form.SatDBGrid->item(1, 1)->text();
    form.ViewDBGrid->setCurrentCell(6, 0);
    ASSERT_GE(form.SatDBGrid->currentRow(), 0);
    EXPECT_EQ(form.SatDBGrid->item(form.SatDBGrid->currentRow(), 1)->text(), sat);
    Shot(form, "height_profile_satellites.png", 1000, 600);
    form.tbSatellites->setChecked(false);

    // Disable exactly the selected keys, enable them again.
    const std::vector<int32_t> chosen = {rows[2].Key, rows[3].Key, rows[7].Key};
    form.SetSelection(chosen);
    EXPECT_EQ(form.Selection(), chosen);
    const double meanX = r->X;
    form.miEnableClick(false);
    // The record set's mean position follows the enabled epochs.
    EXPECT_NE(r->X, meanX);
    const std::string rec = std::to_string(r->ID);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Epochs WHERE Enabled = 0 AND RecID = " + rec), 3);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Epochs WHERE Enabled = 0 AND EpochID IN (" + std::to_string(chosen[0]) + "," +
                           std::to_string(chosen[1]) + "," + std::to_string(chosen[2]) + ")"),
              3);
    EXPECT_EQ(form.Points().size(), positioned - 3);
    // A disabled current row has no marker.
    form.ViewDBGrid->selectionModel()->setCurrentIndex(form.ViewDBGrid->model()->index(3, 0), QItemSelectionModel::NoUpdate);
    EXPECT_FALSE(form.CurrentMarkerPoint());
    EXPECT_EQ(form.Selection(), chosen);
    form.miEnableClick(true);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Epochs WHERE Enabled = 0 AND RecID = " + rec), 0);
    EXPECT_NEAR(r->X, meanX, 1e-6);

    // A map click around row 12 selects that row and hands its position to the map.
    double lat = 0, lon = 0;
    ASSERT_TRUE(RowLatLon(rows[12], lat, lon));
    form.SelectInMapArea(false, false, lat - 1e-9, lon - 1e-9, lat + 1e-9, lon + 1e-9);
    const auto one = form.Selection();
    ASSERT_FALSE(one.empty());
    EXPECT_TRUE(std::find(one.begin(), one.end(), rows[12].Key) != one.end());
    ASSERT_EQ(track.size(), one.size());
    EXPECT_NEAR(track.back().second, lat, 1e-6);

    // A chart zoom over the first ten minutes and every value selects those rows.
    const double t0 = static_cast<double>(rows.front().Time) / gnss::models::kTicksPerSecond;
    form.SelectInChartWindow(t0, t0 + 600, -1e9, 1e9);
    size_t early = 0;
    for (const auto& row : rows)
        early += row.HasPosition && row.Enabled && row.Time <= rows.front().Time + 600 * gnss::models::kTicksPerSecond;
    EXPECT_EQ(form.Selection().size(), early);

    // No selection: "No select epoch", nothing changes.
    form.SetSelection({});
    form.miMakeStopClick();
    EXPECT_TRUE(messages->Saw("No select epoch"));

    // A file without occupations takes no stop: the user is told so before any dialog and nothing changes.
    const std::string file = std::to_string(r->FileID);
    ASSERT_EQ(Count(p, "SELECT Count(*) FROM Occupations WHERE FileId = " + file), 0);
    bool dialogShown = false;
    form.RunStopDialog = [&](TQVX_SitePropsForm&) { return dialogShown = true; };
    const std::string noOccupation = "No stop made: no occupation of the record set's file covers the selected epochs.";
    form.SetSelection({rows[20].Key, rows[24].Key, rows[29].Key});
    form.miMakeStopClick();
    EXPECT_TRUE(messages->Saw(noOccupation));
    EXPECT_FALSE(dialogShown);
    // Two occupations with a gap inside the span cannot take it either.
    const auto secondsOf = [&](size_t i) { return static_cast<double>(rows[i].Time) / gnss::models::kTicksPerSecond; };
    p.Exec("INSERT INTO Occupations (FileId, Name, BegTime, EndTime, static) VALUES (?, 'a', ?, ?, FALSE)",
           {r->FileID, secondsOf(0), secondsOf(22)});
    p.Exec("INSERT INTO Occupations (FileId, Name, BegTime, EndTime, static) VALUES (?, 'b', ?, ?, FALSE)",
           {r->FileID, secondsOf(26), secondsOf(rows.size() - 1)});
    messages->texts.clear();
    form.miMakeStopClick();
    EXPECT_TRUE(messages->Saw(noOccupation));
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Occupations WHERE FileId = " + file), 2);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Stops WHERE StopRecID = " + std::to_string(r->ID)), 0);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Epochs WHERE Enabled = 0 AND RecID = " + std::to_string(r->ID)), 0);
    p.Exec("DELETE FROM Occupations WHERE FileId = ?", {r->FileID});

    // Make stop over 3 of 10 epochs inside one kinematic occupation of the whole file.
    p.Exec("INSERT INTO Occupations (FileId, Name, BegTime, EndTime, static) VALUES (?, 'walk', ?, ?, FALSE)",
           {r->FileID, static_cast<double>(rows.front().Time) / gnss::models::kTicksPerSecond - 1,
            static_cast<double>(rows.back().Time) / gnss::models::kTicksPerSecond + 1});
    form.SetSelection({rows[20].Key, rows[24].Key, rows[29].Key});
    std::vector<std::string> counts;
    form.RunStopDialog = [&](TQVX_SitePropsForm& d) {
        counts = {d.MakeStopParams->ceAll->text().toStdString(), d.MakeStopParams->ceSelected->text().toStdString(),
                  d.MakeStopParams->ceDisable->text().toStdString()};
        d.edName->setText(QString::fromUtf8((std::string(49, 'S') + "\xC3\xA4").c_str()));
        return true;
    };
    form.miMakeStopClick();
    EXPECT_EQ(counts, (std::vector<std::string>{"10", "3", "7"}));
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Occupations WHERE FileId = " + file), 3);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Occupations WHERE FileId = " + file + " AND static = TRUE"), 1);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Epochs WHERE Enabled = 0 AND RecID = " + rec), 7);
    dao::Variant name;
    p.db.project->QueryValueBound("SELECT Name FROM Occupations WHERE static = TRUE AND FileId = ?", {r->FileID}, 0, name);
    EXPECT_EQ(name.AsString(), std::string(49, 'S'));  // the "ä" does not fit in 50 bytes
    const std::string stopsOfSet = "SELECT Count(*) FROM Stops WHERE StopRecID = " + rec;
    ASSERT_EQ(Count(p, stopsOfSet), 1);

    // A second stop over the first one's span replaces it: one stop, the occupation again in three.
    form.SetSelection({rows[20].Key, rows[22].Key, rows[31].Key});
    form.miMakeStopClick();
    EXPECT_EQ(counts, (std::vector<std::string>{"12", "3", "9"}));
    EXPECT_EQ(Count(p, stopsOfSet), 1);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Occupations WHERE FileId = " + file), 3);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Occupations WHERE FileId = " + file + " AND static = TRUE"), 1);
    ReleaseFactory();
    Services() = CoordSysServices{};
    SetCrsDatabasePath({});
    SetMessageDialogService(previous);
}

TEST(HeightProfile, MapGesturesOnTheSelection) {
    // Rows 1..4 along a meridian, 0.001° apart; row 3 disabled.
    std::vector<RProfileRow> rows;
    for (int i = 1; i <= 4; ++i) {
        RProfileRow r;
        r.Key = i;
        r.Enabled = i != 3;
        r.HasPosition = true;
        double x = 0, y = 0, z = 0;
        BLHToXYZ(45.0 + 0.001 * i, 10.0, 100.0, nullptr, x, y, z);
        r.Position = {x, y, z};
        rows.push_back(r);
    }
    // A box around rows 2 and 3.
    const double a = 45.0015, b = 45.0035;
    struct Case {
        bool remove, add, enabledOnly;
        std::vector<int32_t> selection, expected;
    } cases[] = {
        {false, false, true, {1}, {2}},              // plain: the enabled rows inside only
        {false, false, false, {1}, {2, 3}},          // a record set's disabled rows are on the map too
        {false, true, true, {4}, {2, 4}},            // add: joins the selection
        {true, false, false, {1, 2, 3, 4}, {1, 4}},  // remove: the rows inside leave it
        {true, true, false, {2, 4}, {4}},            // both flags: removing wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapAreaSelection(rows, c.selection, c.remove, c.add, a, 9.99, b, 10.01, c.enabledOnly), c.expected)
            << c.remove << c.add << c.enabledOnly;
    // A map giving longitudes from 0 to 360 finds the western rows too.
    for (RProfileRow& r : rows) {
        double x = 0, y = 0, z = 0;
        BLHToXYZ(45.0 + 0.001 * r.Key, -10.0, 100.0, nullptr, x, y, z);
        r.Position = {x, y, z};
    }
    EXPECT_EQ(RowsInArea(rows, a, 349.99, b, 350.01, true), (std::vector<int32_t>{2}));
}

TEST(HeightProfile, MovingBaseRowsTakeTheBaseOfEachEpoch) {
    App();
    managertest::TwoStations p;
    auto* v = static_cast<TQVX_Vector*>(p.manager->Vectors().Items(0));
    ASSERT_TRUE(v->Rec1 && v->Rec2);
    p.Exec("INSERT INTO Solution (VectorID, VectorType) VALUES (?, 1)", {v->ID});
    const int solution = p.Id("SELECT Max(SolutionID) FROM Solution");
    // Five results at the base's first epochs; the fourth disabled.
    std::vector<double> times;
    for (auto rs = p.db.project->OpenRecordsetBound("SELECT GPSTime FROM Epochs WHERE RecID = ? ORDER BY GPSTime", {v->Rec1->ID});
         !rs->Eof() && times.size() < 5; rs->MoveNext())
        times.push_back(rs->GetDouble("GPSTime"));
    ASSERT_EQ(times.size(), 5u);
    for (size_t i = 0; i < times.size(); ++i)
        p.Exec(
            "INSERT INTO RTK_Results (SolutionID, GPSTime, GPS, GLO, fix, dX, dY, dZ, sXX, sYY, sZZ, pdop, Enabled) "
            "VALUES (?, ?, 6, 1, 1, ?, 2, 3, 0.0001, 0.0004, 0.0004, 1.5, ?)",
            {solution, times[i], 10.0 + static_cast<double>(i), i != 3});
    RProfileSource src;
    src.View = pvSolution;
    src.ObjectID = solution;
    src.MovingBase = true;
    const auto rows = LoadProfileRows(*p.db.project, src);
    ASSERT_EQ(rows.size(), 5u);  // the disabled row stays in the table
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 3) {
            EXPECT_FALSE(rows[i].HasPosition);
            continue;
        }
        // Without an adjusted or chained base: the base's navigation position of the epoch plus the vector.
        dao::Variant bx, by, bz;
        p.db.project->QueryValueBound("SELECT X FROM Epochs WHERE RecID = ? AND GPSTime = ?", {v->Rec1->ID, times[i]}, 0, bx);
        p.db.project->QueryValueBound("SELECT Y FROM Epochs WHERE RecID = ? AND GPSTime = ?", {v->Rec1->ID, times[i]}, 0, by);
        p.db.project->QueryValueBound("SELECT Z FROM Epochs WHERE RecID = ? AND GPSTime = ?", {v->Rec1->ID, times[i]}, 0, bz);
        ASSERT_TRUE(rows[i].HasPosition);
        EXPECT_NEAR(rows[i].Position[0], bx.AsDouble() + 10.0 + static_cast<double>(i), 1e-6);
        EXPECT_NEAR(rows[i].Position[1], by.AsDouble() + 2, 1e-6);
        EXPECT_NEAR(rows[i].Position[2], bz.AsDouble() + 3, 1e-6);
        EXPECT_NEAR(rows[i].Base[0], bx.AsDouble(), 1e-6);
        EXPECT_NEAR(rows[i].Rms, 0.03, 1e-9);  // √(sXX + sYY + sZZ)
        EXPECT_EQ(rows[i].SatUsed, 7);
        EXPECT_NEAR(*ProfileValue(5, rows[i], {}), 0.03, 1e-9);
    }
    // The fixed rows inside a stop's window, disabled ones left out.
    EXPECT_EQ(RowsInTimeWindows(*p.db.project, src,
                                {{static_cast<gnss::models::GpsTime>(std::llround(times[1] * gnss::models::kTicksPerSecond)),
                                  static_cast<gnss::models::GpsTime>(std::llround(times[4] * gnss::models::kTicksPerSecond))}}),
              (std::vector<int32_t>{rows[1].Key, rows[2].Key, rows[4].Key}));
}

TEST(HeightProfileForm, SatellitesButtonIsTheProjectsChoice) {
    App();
    managertest::TwoStations p;
    TQVX_Recordset* r = p.Recordsets()[0];
    TQVX_HeightProfileForm form(*p.manager);
    form.SetProfileObject(r);
    EXPECT_TRUE(form.tbSatellites->isEnabled());
    EXPECT_FALSE(form.tbSatellites->isChecked());
    form.tbSatellites->click();
    EXPECT_TRUE(p.manager->Properties()->ShowSatellites);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Project WHERE ShowSatellites <> 0"), 1);
    // Another page opens the record set with the satellites of its first epoch.
    TQVX_HeightProfileForm other(*p.manager);
    other.SetProfileObject(r);
    EXPECT_TRUE(other.tbSatellites->isChecked());
    EXPECT_GT(other.SatDBGrid->rowCount(), 3);
    EXPECT_GT(other.ObsDBGrid->rowCount(), 1);
    other.show();
    other.ViewDBGrid->setCurrentCell(1, 0);
    EXPECT_GT(other.SatDBGrid->rowCount(), 3);
    other.tbSatellites->click();
    EXPECT_FALSE(p.manager->Properties()->ShowSatellites);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Project WHERE ShowSatellites <> 0"), 0);
}

TEST(HeightProfileForm, MapClicksStopsZoomTrackAndColumns) {
    App();
    managertest::TwoStations p;
    TQVX_Recordset* r = p.Recordsets()[0];
    r->RecType = 1;
    TQVX_HeightProfileForm form(*p.manager);
    std::vector<std::pair<double, double>> track;
    form.TrackChanged = [&](const std::vector<std::pair<double, double>>& t) { track = t; };
    // A map of one pixel a microdegree, north up.
    int zooms = 0;
    form.MapLink.GeoToScreen = [](double lat, double lon, double& x, double& y) {
        x = lon * 1e6, y = -lat * 1e6;
        return true;
    };
    form.MapLink.ScreenToGeo = [](double x, double y, double& lat, double& lon) {
        lon = x / 1e6, lat = -y / 1e6;
        return true;
    };
    form.MapLink.ZoomToTrackSelection = [&] { ++zooms; };
    form.SetProfileObject(r);
    const auto& rows = form.Rows();
    ASSERT_GT(rows.size(), 40u);
    EXPECT_FALSE(form.tbShowSelectionOnMap->isEnabled());
    // The positions as the display system writes them: north, east, height.
    {
        std::string east, north, height;
        ASSERT_TRUE(rows[0].HasPosition);
        p.manager->Properties()->FormatDisplayCoordinates(east, north, " ", false, height, rows[0].Position[0],
                                                          rows[0].Position[1], rows[0].Position[2]);
        EXPECT_EQ(form.ViewDBGrid->item(0, 2)->text().toStdString(), north);
        EXPECT_EQ(form.ViewDBGrid->item(0, 3)->text().toStdString(), east);
        EXPECT_EQ(form.ViewDBGrid->item(0, 4)->text().toStdString(), height);
        EXPECT_FALSE(north.empty());
        // Epochs carry their RMS.
        ASSERT_EQ(form.ViewDBGrid->columnCount(), 8);
        EXPECT_EQ(form.ViewDBGrid->horizontalHeaderItem(7)->text().toStdString(), text::Trim(GetStr(227)));
        EXPECT_EQ(form.ViewDBGrid->item(0, 7)->text().toStdString(), FormatFloatPattern("0.000", rows[0].Rms));
    }

    // A click on row 12's point, then Shift (add) on row 30, then Ctrl (remove) on row 12.
    double lat = 0, lon = 0;
    ASSERT_TRUE(RowLatLon(rows[12], lat, lon));
    form.SelectAtMapPoint(false, false, lat, lon);
    const auto first = form.Selection();
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(std::count(first.begin(), first.end(), rows[12].Key));
    EXPECT_TRUE(form.tbShowSelectionOnMap->isEnabled());
    EXPECT_EQ(track.size(), first.size());
    double lat30 = 0, lon30 = 0;
    ASSERT_TRUE(RowLatLon(rows[30], lat30, lon30));
    form.SelectAtMapPoint(false, true, lat30, lon30);
    auto both = form.Selection();
    EXPECT_TRUE(std::count(both.begin(), both.end(), rows[12].Key));
    EXPECT_TRUE(std::count(both.begin(), both.end(), rows[30].Key));
    form.SelectAtMapPoint(true, false, lat, lon);
    both = form.Selection();
    EXPECT_FALSE(std::count(both.begin(), both.end(), rows[12].Key));
    EXPECT_TRUE(std::count(both.begin(), both.end(), rows[30].Key));
    form.tbShowSelectionOnMap->click();
    EXPECT_EQ(zooms, 1);

    // A stop of the record set selected on the map: its epochs become the selection.
    TOccupationRecord o;
    o.BegTime = rows[5].Time;
    o.EndTime = rows[9].Time;
    o.Static = true;
    p.manager->CreateStop(r->ID, o, false, nullptr);
    p.manager->LoadStops();
    const auto& stops = p.manager->Stops();
    TQVX_Stop* listed = nullptr;
    for (int i = 0; i < stops.Count(); ++i)
        if (auto* s = static_cast<TQVX_Stop*>(stops.Items(i)); s->StopRecID == r->ID && s->GPSTimeBeg == o.BegTime) listed = s;
    ASSERT_TRUE(listed);
    form.SelectStopRowsInProfile();  // not selected on the map: nothing changes
    EXPECT_EQ(form.Selection(), both);
    listed->Selected = true;
    form.SelectStopRowsInProfile();
    EXPECT_EQ(form.Selection(), (std::vector<int32_t>{rows[5].Key, rows[6].Key, rows[7].Key, rows[8].Key, rows[9].Key}));
    listed->Selected = false;

    // The same stop clicked in the site tree: the map highlights it and the
    // open profile selects its epochs; a click on a site leaves the stop out
    // and the profile's selection stays.
    {
        form.SelectAtMapPoint(false, false, lat30, lon30);
        const auto before = form.Selection();
        r->RecType = 2;                                  // listed under "Stop"
        p.manager->Properties()->ProjectName = "Day92";  // the tree shows an open project
        TQVX_SiteTreeForm sites(*p.manager);
        std::vector<TQVX_Feature*> highlighted;
        sites.MapHighlight.Clear = [&] {
            for (TQVX_Feature* f : highlighted) f->Selected = false;
            highlighted.clear();
        };
        sites.MapHighlight.Add = [&](TQVX_Feature* f) {
            f->Selected = true;
            highlighted.push_back(f);
        };
        sites.ProfileFollow = [&](TQVX_Feature*) { form.SelectStopRowsInProfile(); };
        sites.RefreshTree();
        QTreeWidgetItem* stopRoot = nullptr;
        for (int i = 0; i < sites.ATreeView->topLevelItemCount(); ++i)
            if (NodeOfItem(sites.ATreeView->topLevelItem(i))->Role == NodeRole::StopRoot)
                stopRoot = sites.ATreeView->topLevelItem(i);
        ASSERT_TRUE(stopRoot);
        ASSERT_EQ(stopRoot->childCount(), 1);
        QTreeWidgetItem* stopItem = nullptr;
        for (int i = 0; i < stopRoot->child(0)->childCount(); ++i)
            if (NodeOfItem(stopRoot->child(0)->child(i))->Object == listed) stopItem = stopRoot->child(0)->child(i);
        ASSERT_TRUE(stopItem);
        QTreeWidgetItem* site = sites.ATreeView->topLevelItem(0)->child(0)->child(0);
        ASSERT_EQ(NodeOfItem(site)->Role, NodeRole::Site);
        emit sites.ATreeView->itemClicked(site, 0);
        EXPECT_EQ(highlighted, (std::vector<TQVX_Feature*>{NodeOfItem(site)->Object}));
        EXPECT_EQ(form.Selection(), before);
        sites.ATreeView->setCurrentItem(stopItem);
        emit sites.ATreeView->itemClicked(stopItem, 0);
        EXPECT_EQ(highlighted, (std::vector<TQVX_Feature*>{listed}));
        EXPECT_FALSE(NodeOfItem(site)->Object->Selected);
        EXPECT_EQ(form.Selection(), (std::vector<int32_t>{rows[5].Key, rows[6].Key, rows[7].Key, rows[8].Key, rows[9].Key}));
        listed->Selected = false;
        r->RecType = 1;
    }

    // A static record set shows nothing on the map until its track is shown.
    r->RecType = 0;
    TQVX_HeightProfileForm still(*p.manager);
    still.SetProfileObject(r);
    ASSERT_FALSE(still.Rows().empty());
    EXPECT_TRUE(still.tbShowTrack->isEnabled());
    double lat0 = 0, lon0 = 0;
    RowLatLon(still.Rows()[0], lat0, lon0);
    still.SelectInMapArea(false, false, lat0 - 1, lon0 - 1, lat0 + 1, lon0 + 1);
    EXPECT_TRUE(still.Selection().empty());
    int zoomedTo = 0;
    still.MapLink.ZoomTo = [&](double west, double east, double south, double north) {
        ++zoomedTo;
        EXPECT_TRUE(west <= lon0 && lon0 <= east && south <= lat0 && lat0 <= north);
    };
    still.tbShowTrackClick(true);
    EXPECT_TRUE(r->TrackLoaded);
    EXPECT_EQ(zoomedTo, 1);  // showing the track zooms the map to it
    still.SelectInMapArea(false, false, lat0 - 1, lon0 - 1, lat0 + 1, lon0 + 1);
    EXPECT_FALSE(still.Selection().empty());
    // Disabling epochs of a static record set moves its site and its track.
    ASSERT_TRUE(r->GetSite());
    const double siteX = r->GetSite()->GetX();
    const size_t trackPoints = r->Points.size();
    still.SetSelection({still.Rows()[0].Key, still.Rows()[1].Key, still.Rows()[2].Key});
    still.miEnableClick(false);
    EXPECT_NE(r->GetSite()->GetX(), siteX);
    EXPECT_LT(r->Points.size(), trackPoints);
    still.miEnableClick(true);
    EXPECT_NEAR(r->GetSite()->GetX(), siteX, 1e-6);
    EXPECT_EQ(r->Points.size(), trackPoints);
    still.tbShowTrackClick(false);
    EXPECT_FALSE(r->TrackLoaded);

    // A date time mode: the bottom axis shows times of day, and a chart
    // window in its coordinates selects the rows plotted inside it.
    ASSERT_TRUE(p.manager->Properties());
    const int keptMode = p.manager->Properties()->TimeMode;
    p.manager->Properties()->TimeMode = 3;
    form.DrawChart();
    const auto axes = form.AChart->axes(Qt::Horizontal);
    ASSERT_EQ(axes.size(), 1);
    EXPECT_EQ(axes[0]->type(), QAbstractAxis::AxisTypeDateTime);
    const double x0 = ChartTimeX(3, rows[0].Time), x9 = ChartTimeX(3, rows[9].Time);
    form.SelectInPlotWindow(x0, x9, -1e9, 1e9);
    size_t plotted = 0;
    for (size_t i = 0; i <= 9; ++i) plotted += rows[i].HasPosition && rows[i].Enabled;
    EXPECT_EQ(form.Selection().size(), plotted);
    p.manager->Properties()->TimeMode = keptMode;
    form.DrawChart();

    // Table and chart: at least one of them stays.
    form.tbGrid->click();
    EXPECT_FALSE(form.tbGrid->isChecked());
    form.tbChart->click();
    EXPECT_TRUE(form.tbGrid->isChecked());
    form.tbChart->click();
    EXPECT_TRUE(form.tbChart->isChecked() && form.tbGrid->isChecked());

    // Column settings: a hidden, narrowed and moved column comes back in a new page.
    form.ViewDBGrid->setColumnHidden(5, true);
    form.ViewDBGrid->setColumnWidth(0, 321);
    form.ViewDBGrid->horizontalHeader()->moveSection(6, 1);
    form.close();
    dao::Variant stored;
    p.db.param->QueryValueBound("SELECT Count(*) FROM TableProps WHERE TableName = 'Epochs'", {}, 0, stored);
    EXPECT_EQ(stored.AsInt32(), 1);
    TQVX_HeightProfileForm again(*p.manager);
    r->RecType = 1;
    again.SetProfileObject(r);
    EXPECT_TRUE(again.ViewDBGrid->isColumnHidden(5));
    EXPECT_EQ(again.ViewDBGrid->columnWidth(0), 321);
    EXPECT_EQ(again.ViewDBGrid->horizontalHeader()->visualIndex(6), 1);
    // Through the dialog: the satellites column shown again under another caption.
    again.RunTablePropsDialog = [](QDialog& d) {
        auto& t = static_cast<TXNV_TablePropertiesForm&>(d);
        for (int row = 0; row < t.SG->rowCount(); ++row) {
            if (!t.SG->item(row, 0) || t.SG->item(row, 0)->text() != "PDOP") continue;
            t.SG->item(row, 1)->setText("Dilution");
            t.SG->item(row, 4)->setCheckState(Qt::Checked);
        }
        return true;
    };
    again.miTablePropsClick(*again.ViewDBGrid);
    EXPECT_FALSE(again.ViewDBGrid->isColumnHidden(5));
    EXPECT_EQ(again.ViewDBGrid->horizontalHeaderItem(5)->text().toStdString(), "Dilution");
    Shot(again, "height_profile_columns.png", 1000, 500);

    // The table's width beside the chart comes back in the next page.
    TXNV_Database* kept = TQVX_ResStrings::Instance().Database;
    TQVX_ResStrings::Instance().Database = p.db.param.get();
    {
        int width = 0;
        {
            // The page keeps its place when it goes, as the main window's page does on closing.
            TQVX_HeightProfileForm first(*p.manager);
            first.SetProfileObject(r);
            Shot(first, "height_profile_first.png", 1000, 500);
            first.TableChartSplitter()->setSizes({330, 670});
            QApplication::processEvents();
            width = first.TableChartSplitter()->sizes()[0];
            first.close();
        }
        TQVX_HeightProfileForm second(*p.manager);
        second.SetProfileObject(r);
        Shot(second, "height_profile_second.png", 1000, 500);
        EXPECT_NE(width, 0);
        EXPECT_EQ(second.TableChartSplitter()->sizes()[0], width);
    }
    TQVX_ResStrings::Instance().Database = kept;
}
