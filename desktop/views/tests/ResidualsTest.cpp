// The residuals chart: static rows by carrier flags, pairs and sort keys,
// statistics, the RTK residuals by channel, the CSV table in a ',' locale,
// the window of a solution offscreen, and the solution's property window.
#include "GnssTestDb.h"
#include "ResidualsForm.h"
#include "SolutionPropsForm.h"
#include "YQVCoordinatesForm.h"
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Units.h"
#include "core/GeoRoutines.h"
#include "project/ObservationRecordset.h"
#include "TwoStations.h"
#include "ViewsTestSupport.h"
#include "core/ResStrings.h"
#include "gnss/SatelliteSlots.h"
#include "mztest/RecordedMessages.h"
#include "project/Vector.h"
#include "views/Residuals.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QLocale>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <set>

using namespace qvx;
using viewstest::App;
using viewstest::Shot;

namespace {

// Residual times are stored as seconds, not ticks, so adding e to this start moves on by e
// seconds.
constexpr double kT0 = 796435200.0;

// Writes one residual row. A ref of 0 means a satellite on its own, any other value a pair with
// that reference. Flags are bits: 1 puts the row under L1, 2 under L2 and 3 under both.
void AddResidual(TXNV_Database& db, int solution, double t, int sat, int ref, int flags, double v) {
    db.ExecuteBound("INSERT INTO Residuals (SolutionID, GPSTime, SatNum, sv_ref, Flags, Residual) VALUES (?, ?, ?, ?, ?, ?)",
                    {solution, t, sat, ref, flags, v});
}

// A solution row for the residuals to hang on.
int NewSolution(TXNV_Database& db, int vectorID = 0) {
    // The highest ID after the insert is taken as that of the new row, which holds as long as IDs
    // ascend and nothing else inserts in between. Tests that need no vector leave vectorID at 0.
    db.ExecuteBound("INSERT INTO Solution (VectorID, dX) VALUES (?, 1)", {vectorID});
    dao::Variant id;
    db.QueryValueBound("SELECT Max(SolutionID) FROM Solution", {}, 0, id);
    return id.AsInt32();
}

// Finds a series by its title and gives null if there is none. The pointer leads into f.Entries,
// so the fill must outlive it and must not be a temporary.
const RResidualEntry* Entry(const RResidualFill& f, const std::string& title) {
    for (const auto& e : f.Entries)
        if (e.Series.Title == title) return &e;
    return nullptr;
}

}  // namespace

TEST(Residuals, StaticRowsByFlagsKeysAndStatistics) {
    GnssTestDb db;
    const int S = NewSolution(*db.project), other = NewSolution(*db.project);
    const int g5 = gnss::models::MakeSatNumber(5, 1), g12 = gnss::models::MakeSatNumber(12, 1);
    // Satellite 5 gets 0.01, 0.02 and 0.03 with flags 3, and satellite 12 three equal values with
    // flags 1, so the two carriers differ in what they list.
    for (int e = 0; e < 3; ++e) {
        AddResidual(*db.project, S, kT0 + e, g5, 0, 3, 0.01 * (e + 1));
        AddResidual(*db.project, S, kT0 + e, g12, 0, 1, -0.02);
        AddResidual(*db.project, S, kT0 + e, 240, 0, 3, 9.0);  // never plotted or counted
    }
    AddResidual(*db.project, S, kT0, 105, 0, 2, 0.5);        // L2 only, a single sample
    AddResidual(*db.project, S, kT0 + 1, g12, g5, 2, 0.25);  // a pair
    AddResidual(*db.project, other, kT0, g5, 0, 1, 1.0);     // another solution

    const RResidualFill l1 = FillStaticResiduals(*db.project, S, true);
    EXPECT_TRUE(l1.HasData);
    // Under L1 satellites 5 and 12 remain. The row of satellite 105 and the pair have flags 2,
    // satellite 240 is left out, and the last row belongs to the other solution.
    ASSERT_EQ(l1.Entries.size(), 2u);
    EXPECT_EQ(l1.EpochCount, 3);
    EXPECT_EQ(l1.Entries[0].Series.Title, "GPS5");
    // The key is the reference in two digits followed by the satellite in at least two, so
    // satellite 5 without a reference gives 00 and 05.
    EXPECT_EQ(l1.Entries[0].Key, "0005");
    EXPECT_EQ(l1.Entries[1].Key, "0012");
    // An entry refers to its statistics by index into Records, not by its own position in the
    // list.
    const RResidualRecord& r5 = l1.Records[l1.Entries[0].Record];
    EXPECT_EQ(r5.Count, 3);
    EXPECT_NEAR(r5.Mean, 0.02, 1e-12);
    // 0.0001 + 0.0004 + 0.0009 = 0.0014. The RMS divides this by the count less one, here 2, and
    // does not take off the mean first, which gives about 0.0265.
    EXPECT_NEAR(r5.SumOfSquares, 0.0014, 1e-12);
    EXPECT_NEAR(r5.RMS, std::sqrt(0.0014 / 2), 1e-12);
    EXPECT_NEAR(l1.Entries[0].Series.Points[1].X, kT0 + 1, 1e-9);

    // Flags 3 counts under L2 too; satellite 105 sorts before 12 by its key text,
    // and G12 against the reference G5 is keyed 0512.
    const RResidualFill l2 = FillStaticResiduals(*db.project, S, false);
    std::vector<std::string> keys;
    for (const auto& e : l2.Entries) keys.push_back(e.Key);
    // Text order, not numeric: 0005 comes before 00105 because their third characters are 0 and 1,
    // and 0512 is last through its second character. Satellite 12 on its own is absent here, as
    // its rows have flags 1.
    EXPECT_EQ(keys, (std::vector<std::string>{"0005", "00105", "0512"}));
    ASSERT_TRUE(Entry(l2, "GPS12 to GPS5"));
    const RResidualRecord& single = l2.Records[Entry(l2, ObsSatTitle(105))->Record];
    EXPECT_EQ(single.Count, 1);
    // With one sample the count less one is 0, so the RMS is set to 0 and no division takes place.
    EXPECT_EQ(single.RMS, 0.0);
    EXPECT_EQ(single.PeakToPeak, 0.0);
    EXPECT_EQ(single.SatNumber, 105);
    const std::string block = ResidualStatisticsBlock(single);
    // rfind with position 0 tests whether the text begins with this label.
    EXPECT_EQ(block.rfind("PRN:", 0), 0u);
    EXPECT_NE(block.find("\t" + gnss::models::SatNumberToText(105) + "\r\n"), std::string::npos) << block;
    // The single residual of 0.5 appears here as its square.
    EXPECT_NE(block.find("Variance:       \t0.250\r\n"), std::string::npos) << block;

    // No rows: no data.
    EXPECT_FALSE(FillStaticResiduals(*db.project, 99, true).HasData);
}

TEST(Residuals, ThreeHundredPairsAreAllListed) {
    GnssTestDb db;
    const int S = NewSolution(*db.project);
    // One transaction around the 20 x 15 = 300 inserts saves a commit for each row, and it is
    // closed before the table is read.
    db.project->BeginTrans();
    for (int ref = 1; ref <= 20; ++ref)
        for (int sat = 21; sat <= 35; ++sat) AddResidual(*db.project, S, kT0, sat, ref, 1, 0.001 * sat);
    db.project->CommitTrans();
    const RResidualFill f = FillStaticResiduals(*db.project, S, true);
    ASSERT_EQ(f.Entries.size(), 300u);
    std::set<std::string> titles;
    for (const auto& e : f.Entries) {
        titles.insert(e.Series.Title);
        EXPECT_EQ(e.Series.Points.size(), 1u);
        EXPECT_LT(e.Record, f.Records.size());
    }
    // A set drops duplicates, so 300 titles prove that no two pairs share one.
    EXPECT_EQ(titles.size(), 300u);
    EXPECT_TRUE(std::is_sorted(f.Entries.begin(), f.Entries.end(), [](const auto& a, const auto& b) { return a.Key < b.Key; }));
    EXPECT_EQ(f.EpochCount, 1);
}

TEST(Residuals, RtkChannelsAndCsvInACommaLocale) {
    GnssTestDb db;
    const int rtk = NewSolution(*db.project), S = NewSolution(*db.project);
    for (int e = 0; e < 2; ++e) {
        // RTK residuals hang on a result row for each epoch, not directly on the solution, which
        // is why the new ResultID is fetched before they are inserted.
        db.project->ExecuteBound("INSERT INTO RTK_Results (SolutionID, GPSTime) VALUES (?, ?)", {rtk, kT0 + e});
        dao::Variant id;
        db.project->QueryValueBound("SELECT Max(ResultID) FROM RTK_Results", {}, 0, id);
        for (int sat : {3, 9})
            db.project->ExecuteBound("INSERT INTO RTK_Residuals (ResultID, SatNum, Residual, Chanell) VALUES (?, ?, ?, 1)",
                                     {id.AsInt32(), sat, 0.1 * sat});
    }
    const RResidualFill l1 = FillRtkResiduals(*db.project, rtk, 0);
    // The solution has RTK residuals, but in channel 1. HasData therefore stays true for channel 0
    // while its list is empty, unlike a solution without rows, where HasData is false.
    EXPECT_TRUE(l1.HasData);
    EXPECT_TRUE(l1.Entries.empty());
    const RResidualFill l2 = FillRtkResiduals(*db.project, rtk, 1);
    ASSERT_EQ(l2.Entries.size(), 2u);
    // One point for each of the two epochs.
    EXPECT_EQ(l2.Entries[1].Series.Points.size(), 2u);
    // No static rows: an empty table.
    EXPECT_TRUE(ResidualCsvLines(*db.project, rtk).empty());

    const int g5 = gnss::models::MakeSatNumber(5, 1), g12 = gnss::models::MakeSatNumber(12, 1);
    for (int e = 0; e < 3; ++e) {
        AddResidual(*db.project, S, kT0 + e, g5, 0, 1, 0.5 + e);
        // Satellite 12 has no row in the middle epoch, to show that its cell stays empty and the
        // columns do not shift: the expected line is 2;1.5; with nothing after the last separator.
        if (e != 1) AddResidual(*db.project, S, kT0 + e, g12, 0, 1, -1.25);
    }
    // Both the C library and Qt are switched, since either could put a decimal comma into the
    // numbers. If the system lacks this locale, setlocale changes nothing and the Qt default alone
    // is tested.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    const auto lines = ResidualCsvLines(*db.project, S);
    // Put back right after the call and before the first check, because a failed ASSERT leaves the
    // test at once and later tests would inherit the German settings.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], ";G5;G12");
    // The first column is a running epoch number from 1, not the time.
    EXPECT_EQ(lines[1], "1;0.5;-1.25");
    EXPECT_EQ(lines[2], "2;1.5;");
    EXPECT_EQ(lines[3], "3;2.5;-1.25");
}

TEST(ResidualsForm, SolutionWindowCarriersStatisticsAndNoResiduals) {
    App();
    auto messages = std::make_shared<mztest::RecordedMessages>();
    // The recorder takes the place of the message service for this test, so a message is noted and
    // can be asked for with Saw. The previous service is kept to be put back at the end.
    auto previous = SetMessageDialogService(messages);
    managertest::TwoStations p;
    ASSERT_GT(p.manager->Vectors().Count(), 0);
    auto* v = static_cast<TQVX_Vector*>(p.manager->Vectors().Items(0));
    TQVX_Solution solution(p.db.project.get(), v);
    // The solution object is filled by hand. What ties it to the residuals is the ID of the row
    // just inserted.
    solution.ID = NewSolution(*p.db.project, v->ID);
    const int g5 = gnss::models::MakeSatNumber(5, 1), g12 = gnss::models::MakeSatNumber(12, 1);
    // The single satellite counts for both carriers and the pair for L1 alone, so switching to L2
    // has to shorten the list from two entries to one.
    for (int e = 0; e < 20; ++e) {
        AddResidual(*p.db.project, solution.ID, kT0 + 30 * e, g5, 0, 3, 0.002 * std::sin(e));
        AddResidual(*p.db.project, solution.ID, kT0 + 30 * e, g12, g5, 1, 0.003 * std::cos(e));
    }
    auto* form = new TQVX_ResidualsForm(*p.manager, solution);
    ASSERT_TRUE(form->HasData());
    EXPECT_TRUE(form->windowTitle().startsWith("Residuals: "));
    ASSERT_EQ(form->clbSat->count(), 2);
    EXPECT_EQ(form->clbSat->item(0)->text(), "GPS5");
    EXPECT_EQ(form->clbSat->item(1)->text(), "GPS12 to GPS5");
    Shot(*form, "residuals.png", 900, 560);
    form->rbL1Click(false);
    EXPECT_EQ(form->clbSat->count(), 1);
    form->rbL1Click(true);
    // Works on the visibility of the series, while the statistics further down follow the selected
    // list row. The two are independent settings in this test.
    form->SelectAll(false);
    EXPECT_FALSE(form->SeriesVisible(0));
    EXPECT_FALSE(form->SeriesVisible(1));
    form->SelectAll(true);
    EXPECT_TRUE(form->SeriesVisible(1));
    // Selecting the first row makes the statistics those of GPS5 with its 20 epochs.
    form->clbSat->item(0)->setSelected(true);
    const std::string stats = form->StatisticsText();
    EXPECT_NE(stats.find("Samples:        \t20\r\n"), std::string::npos) << stats;
    const std::string csv = p.db.File("res.csv");
    ASSERT_TRUE(form->ExportTo(csv));
    std::ifstream in(csv);
    std::string header;
    std::getline(in, header);
    // getline removes the line feed but leaves the carriage return, so this also checks that the
    // lines of the file end in CR LF.
    EXPECT_EQ(header, ";G5;G12 to G5\r");
    form->close();

    TQVX_Solution empty(p.db.project.get(), v);
    // This solution has a row of its own but no residuals, so a message is expected in place of a
    // visible window.
    empty.ID = NewSolution(*p.db.project, v->ID);
    QWidget owner;
    ShowSolutionResiduals(*p.manager, empty, &owner);
    EXPECT_TRUE(messages->Saw(GetStr(516)));
    EXPECT_TRUE(owner.findChildren<TQVX_ResidualsForm*>().isEmpty() ||
                !owner.findChildren<TQVX_ResidualsForm*>().front()->isVisible());
    SetMessageDialogService(previous);
}

TEST(SolutionPropsForm, StaticIncrementInNorthEastUpAndKinematicCounts) {
    App();
    // The coordinate frames convert through the build's coordinate library.
    LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so");
    SetCrsDatabasePath(MZ_CRS_DB);
    managertest::TwoStations p;
    auto* v = static_cast<TQVX_Vector*>(p.manager->Vectors().Items(0));
    ASSERT_TRUE(v->Rec1 && v->Rec1->GetSite());
    TQVX_Site* site = v->Rec1->GetSite();
    // Ten metres straight up from the base site.
    double lat = 0, lon = 0, h = 0;
    // Both conversions get the same null argument, so they work on the same basis and the end
    // point differs from the site by the 10 m of height alone.
    XYZToBLH(site->GetX(), site->GetY(), site->GetZ(), nullptr, lat, lon, h);
    double ux = 0, uy = 0, uz = 0;
    BLHToXYZ(lat, lon, h + 10, nullptr, ux, uy, uz);
    TQVX_Solution s(p.db.project.get(), v);
    s.ID = NewSolution(*p.db.project, v->ID);
    // The increment is the end point minus the site in X, Y and Z, although the offset is
    // vertical. That gives three mixed components which the grid view must turn back into 0, 0 and
    // 10.
    s.dX = ux - site->GetX(), s.dY = uy - site->GetY(), s.dZ = uz - site->GetZ();
    s.SX = s.SY = s.SZ = 0.01f;
    s.NumMeas = 200, s.NumFixed = 150;
    // The project offers the UTM zone of the site beside the frames' WGS 84.
    TQVX_YQVCoordSys utm;
    // Zones are 6 degrees wide and counted from 1 at longitude -180. For longitude 13 this is
    // floor(193 / 6) + 1 = 33. The sign of the latitude then picks N or S.
    const int zone = static_cast<int>(std::floor((lon + 180) / 6)) + 1;
    utm.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_" + std::to_string(zone) + (lat >= 0 ? "N" : "S"), "", "", "");
    // The callback hands out the address of the local utm, so it has to be taken back before utm
    // goes out of scope, as is done at the end of the test.
    Services().ProjectCoordSystems = [&] { return std::vector<TQVX_YQVCoordSys*>{&utm}; };
    auto* form = new TQVX_SolutionPropsForm(*p.manager, s, "0759 - 3040 (1)");
    EXPECT_EQ(form->windowTitle().toStdString(), "Solution properties: 0759 - 3040 (1)");
    ASSERT_TRUE(form->StartFrame && form->EndFrame);
    // Geodetic frames: the increment stays in X, Y, Z.
    EXPECT_EQ(form->EndFrame->ActiveKindTab(), 1);
    EXPECT_EQ(form->IncrementTitle(0), "dX");
    EXPECT_NEAR(std::stod(form->ValueOf("Increment1")), s.dX, 1e-4);
    EXPECT_NEAR(std::stod(form->ValueOf("Sigma3")), 0.01, 1e-4);
    double x = 0, y = 0, z = 0;
    form->EndFrame->GetXYZ(x, y, z);
    // The end frame shows the site plus the increment, which is the point computed above.
    EXPECT_NEAR(z, uz, 1e-6);
    // The grid tab of the end frame takes the start frame along: north,
    // east and height differences of the projection, sigmas at the start.
    form->EndFrame->ShowKindTab(2);
    EXPECT_EQ(form->StartFrame->ActiveKindTab(), 2);
    EXPECT_EQ(form->StartFrame->CurrentSystem(), &utm);
    EXPECT_EQ(form->IncrementTitle(0), "dN");
    EXPECT_EQ(
        form->lbIncrement->text().toStdString(), GetStr(285) + ", " + [] {
            // UnitLongName returns its text through a parameter, so a small lambda turns the call
            // into a value for the comparison.
            std::string u;
            UnitLongName(7, u);
            return u;
        }());
    // Ten metres along the vertical leave north and east unchanged, so the height difference
    // carries the whole increment and both lengths below are 10 as well.
    EXPECT_NEAR(std::stod(form->ValueOf("Increment3")), 10.0, 1e-3);
    EXPECT_NEAR(std::stod(form->ValueOf("Increment1")), 0.0, 1e-3);
    EXPECT_NEAR(std::stod(form->ValueOf("Increment2")), 0.0, 1e-3);
    // Equal XYZ sigmas stay equal in north, east and up.
    EXPECT_NEAR(std::stod(form->ValueOf("Sigma3")), 0.01, 1e-4);
    EXPECT_NEAR(std::stod(form->ValueOf("IncrementLength")), 10.0, 1e-3);
    EXPECT_NEAR(std::stod(form->ValueOf("Length")), 10.0, 1e-3);
    // No residual rows were written for this solution, so the button has nothing to open.
    EXPECT_FALSE(form->btnResiduals->isEnabled());
    Shot(*form, "solution_properties.png", 620, 520);
    // Back to geodetic from the start frame: X, Y, Z again.
    form->StartFrame->ShowKindTab(1);
    EXPECT_EQ(form->EndFrame->ActiveKindTab(), 1);
    EXPECT_EQ(form->IncrementTitle(2), "dZ");
    form->close();
    // Sigmas below a millimetre (a short vector) keep their size in north, east and up.
    s.SX = s.SY = s.SZ = 0.0004f;
    auto* fine = new TQVX_SolutionPropsForm(*p.manager, s, "fine");
    fine->EndFrame->ShowKindTab(2);
    EXPECT_EQ(fine->IncrementTitle(0), "dN");
    // The tolerance of 0.00005 asks for at least four decimals: a sigma shown as 0.000 would be
    // off by 0.0004 and fail.
    for (const char* sigma : {"Sigma1", "Sigma2", "Sigma3"}) EXPECT_NEAR(std::stod(fine->ValueOf(sigma)), 0.0004, 5e-5) << sigma;
    fine->close();

    // With vector type 1 the window has a start frame but neither an end frame nor an increment
    // label, so code that handles both kinds must test those pointers for null.
    s.VectorType = 1;
    auto* kinematic = new TQVX_SolutionPropsForm(*p.manager, s, "k");
    EXPECT_EQ(kinematic->EndFrame, nullptr);
    EXPECT_TRUE(kinematic->StartFrame != nullptr);
    EXPECT_EQ(kinematic->lbIncrement, nullptr);
    // 150 fixed of 200 measurements are 75 percent.
    EXPECT_EQ(kinematic->ValueOf("FixRatio"), "75.0");
    kinematic->close();
    s.NumMeas = 0;
    auto* none = new TQVX_SolutionPropsForm(*p.manager, s, "k");
    // Without measurements the ratio is given as 0.0 and nothing is divided by zero.
    EXPECT_EQ(none->ValueOf("FixRatio"), "0.0");
    none->close();
    // Events still pending for the closed windows run here, while utm, the callback and the
    // coordinate library are still in place. Only then are these taken down, so that the next test
    // starts without them.
    QApplication::processEvents();
    Services().ProjectCoordSystems = nullptr;
    ReleaseFactory();
    SetCrsDatabasePath({});
}
