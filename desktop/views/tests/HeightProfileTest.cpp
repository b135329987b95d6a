// The height profile: key conditions of selections, UTF-8 cuts, the
// vertical curves of an alignment against an independent evaluation of the
// curve formula, and the page on the record sets of 0759 and 3040: rows and
// heights, enable and disable, map-area selection and "Make stop" with its
// occupation split.
#include "HeightProfileForm.h"
#include "LandHeightProfileForm.h"
#include "SitePropsForm.h"
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "TwoStations.h"
#include "ViewsTestSupport.h"
#include "mztest/RecordedMessages.h"
#include "project/Recordset.h"
#include "views/HeightProfile.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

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
    form.miEnableClick(false);
    const std::string rec = std::to_string(r->ID);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Epochs WHERE Enabled = 0 AND RecID = " + rec), 3);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Epochs WHERE Enabled = 0 AND EpochID IN (" + std::to_string(chosen[0]) + "," +
                           std::to_string(chosen[1]) + "," + std::to_string(chosen[2]) + ")"),
              3);
    EXPECT_EQ(form.Points().size(), positioned - 3);
    form.miEnableClick(true);
    EXPECT_EQ(Count(p, "SELECT Count(*) FROM Epochs WHERE Enabled = 0 AND RecID = " + rec), 0);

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
    const double t0 = static_cast<double>(rows.front().Time) / kTicksPerSecond;
    form.SelectInChartWindow(t0, t0 + 600, -1e9, 1e9);
    size_t early = 0;
    for (const auto& row : rows) early += row.HasPosition && row.Enabled && row.Time <= rows.front().Time + 600 * kTicksPerSecond;
    EXPECT_EQ(form.Selection().size(), early);

    // No selection: "No select epoch", nothing changes.
    form.SetSelection({});
    form.miMakeStopClick();
    EXPECT_TRUE(messages->Saw("No select epoch"));

    // Make stop over 3 of 10 epochs inside one kinematic occupation of the whole file.
    p.Exec("INSERT INTO Occupations (FileId, Name, BegTime, EndTime, static) VALUES (?, 'walk', ?, ?, FALSE)",
           {r->FileID, static_cast<double>(rows.front().Time) / kTicksPerSecond - 1, static_cast<double>(rows.back().Time) / kTicksPerSecond + 1});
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
    const std::string file = std::to_string(r->FileID);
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
