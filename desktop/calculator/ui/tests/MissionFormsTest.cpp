// The mission planning windows on a real project: almanacs written from the
// broadcast orbits of testdata/rinex/brdc1820.10n, a point near Yokosuka;
// the sky-plot drawing geometry, the obstruction editor's clicks stored and
// read back, the playback arithmetic, the graphs, the almanac view, the
// point list and the city chooser.
#include "CoordinatesForm.h"
#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"
#include "TwoStations.h"
#include "processing/ProcessManager.h"
#include "MissionForms.h"
#include "MissionPointForm.h"
#include "MissionSkyPlot.h"
#include "calculator/LoadManager.h"
#include "core/MessageDialog.h"
#include "gnss/Ephemeris.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"
#include "core/GeoRoutines.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "project/ProjectProperties.h"
#include "mztest/RecordedMessages.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

using namespace qvx;

namespace {

// Builds the QApplication once and returns the same one to every test, since Qt allows one per
// process and widgets need it. The arguments are static because Qt refers to them after the
// constructor has returned.
QApplication& App() {
    static int argc = 1;
    static char name[] = "desktop_calculator_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

using Answers = mztest::RecordedMessages;

// Collects what a shell command prints to standard output. Lines longer than the buffer arrive in
// pieces and are joined again; the result is empty when the pipe can't be opened, and the exit
// status is not passed on.
std::string Output(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// Forces the alpha byte to FF, so that comparisons with ARGB constants depend on the colour alone.
uint32_t Pixel(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }

// Gives each test a fresh project database, properties with a 10 degree cut-off, and a message
// service that records texts and answers Yes, so no question stops the run. A test that needs a
// stored plan calls StorePlan before it builds the window, because the window takes its points and
// satellites from the project when it opens.
struct Planner : ::testing::Test {
    void SetUp() override {
        App();
        answers = std::make_shared<Answers>();
        answers->answer = mrYes;
        SetMessageDialogService(answers);
        props = std::make_unique<TQVX_ProjectProperties>(db.project.get(), db.param.get());
        props->TimeMode = 2;
        props->CutOffAngle = 10;
    }
    void TearDown() override { SetMessageDialogService(nullptr); }
    // The SEM and Yuma files of the day from the broadcast orbits.
    void WriteAlmanacs() {
        // The script gets the navigation file, the two output names and the day; of its outputs
        // StorePlan loads a.al3.
        const std::string cmd = "/usr/bin/python3 " MZ_SOURCE_DIR
                                "/desktop/calculator/tests/almanac_from_rinex.py " MZ_TESTDATA_DIR "/rinex/brdc1820.10n " +
                                db.File("a.alm") + " " + db.File("a.al3") + " 2010-07-01";
        // A fatal failure in a helper leaves only the helper, not the test that called it.
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    // A stored plan of the day with one point and the almanacs loaded.
    void StorePlan() {
        WriteAlmanacs();
        // Load returns 0 on success; the plan saved below has no satellites of its own, they come
        // from these almanacs.
        ASSERT_EQ(TMP_LoadManager(afSem, db.File("a.al3"), db.project.get(), db.param.get()).Load(), 0);
        TQVX_MissionPoints plan(db.project.get(), false);
        plan.GPSTimeBeg = EncodeGpsTime(2010, 7, 1, 0, 0, 0);
        // The end is midnight of the next day, so the interval is a full 24 hours.
        plan.GPSTimeEnd = EncodeGpsTime(2010, 7, 2, 0, 0, 0);
        plan.CutOffAngle = 10;
        plan.SetCount(1);
        plan.Items(0)->PointName = "Yokosuka";
        plan.Items(0)->Lat = 35.16;
        plan.Items(0)->Lon = 139.61;
        plan.SaveToDatabase();
    }
    // Declared first and so destroyed last: props holds pointers to the project and parameter
    // databases inside it.
    GnssTestDb db;
    std::unique_ptr<TQVX_ProjectProperties> props;
    std::shared_ptr<Answers> answers;
};

TEST(SkyPlotDrawing, GridDiscsAndHorizonFollowTheRadiusAndCutOff) {
    App();
    struct Case {
        int R, cutOff;
    };
    for (const Case c : {Case{190, 15}, Case{190, 0}, Case{120, 30}}) {
        Bitmap32 bmp = MakeBitmap32(2 * c.R, 2 * c.R);
        DrawSkyPlotGrid(bmp, c.R, c.cutOff);
        // The horizon lies 10 pixels inside the square and elevation falls linearly from the
        // centre. For R 190 and cut-off 15, h is 180 and the white disc ends at 180 - 2 * 15 * 180
        // / 180 = 150.
        const double h = c.R - 10, white = h - 2.0 * c.cutOff * h / 180;
        // Along azimuth 22.5 degrees, clear of the radial lines and circles.
        auto at = [&](double r) {
            // Azimuth runs clockwise from north at the top, so x grows with the sine, and y
            // shrinks with the cosine because pixel rows count downwards.
            const double a = 22.5 * M_PI / 180;
            return Pixel(bmp, static_cast<int>(std::lround(c.R + r * std::sin(a))),
                         static_cast<int>(std::lround(c.R - r * std::cos(a))));
        };
        // Sampling three pixels to either side of the edge stays off its antialiased blend.
        EXPECT_EQ(at(white - 3), 0xFFFFFFFFu) << c.R << " " << c.cutOff;
        // With cut-off 0 the white disc reaches the horizon and there is no silver ring to sample.
        if (c.cutOff > 0) {
            EXPECT_EQ(at(white + 3), 0xFFC0C0C0u) << c.R << " " << c.cutOff;
        }
        // Four pixels past the horizon is still within the 10 pixel margin, where only the
        // background may show.
        EXPECT_EQ(at(h + 4), kButtonFaceArgb) << c.R;
        // The horizon circle passes the east point (2R - 10, R).
        int x = 0, y = 0;
        // Angles go in as radians, azimuth first. East at elevation 0 lies h to the right of the
        // centre: R + R - 10, or 370 for R 190.
        AzElToPixel(c.R, M_PI / 2, 0, x, y);
        EXPECT_EQ(x, 2 * c.R - 10);
        EXPECT_EQ(y, c.R);
    }
}

TEST(SkyPlotDrawing, ObstructionsFillInsideTheHorizonOnly) {
    App();
    GnssTestDb db;
    TQVX_MissionPoint p(db.project.get());
    p.SetObstructionCount(1);
    // A wedge from azimuth 80 to 100 degrees, elevation 0 to 30, corners in radians.
    auto& o = *p.Obstructions(0);
    o.Vertices = {{float(80 * M_PI / 180), 0},
                  {float(80 * M_PI / 180), float(30 * M_PI / 180)},
                  {float(100 * M_PI / 180), float(30 * M_PI / 180)},
                  {float(100 * M_PI / 180), 0}};
    Bitmap32 bmp = MakeBitmap32(380, 380);
    DrawSkyPlotGrid(bmp, 190, 0);
    DrawObstructions(bmp, p, 190, kButtonFaceArgb);
    int x = 0, y = 0;
    // The middle of the wedge: elevation 15 is 180 * (1 - 15 / 90) = 150 pixels from the centre,
    // at (340, 190). The sample is taken three pixels lower, off the plot's east-west axis.
    AzElToPixel(190, 90 * M_PI / 180, 15 * M_PI / 180, x, y);
    const QColor inside = QColor::fromRgb(bmp.pixel(x, y + 3));
    // Grey at alpha 200 over white.
    EXPECT_NEAR(inside.red(), 0x80 * 200 / 255 + 255 * 55 / 255, 3);
    // 188 pixels from the centre, beyond the horizon at 180 but still inside the bitmap.
    EXPECT_EQ(Pixel(bmp, 378, 190), kButtonFaceArgb);
    // At the fixed radius the satellite behind the wedge is hidden.
    p.UpdatePixelPolygons(kDefaultSkyPlotRadius);
    // IsVisible takes degrees with the elevation first, unlike the vertices, which are radians
    // with the azimuth first. It is asked for the same radius the pixel polygons were just built
    // for. Elevation 15 falls in the wedge, 45 is above its top at 30.
    EXPECT_FALSE(p.IsVisible(kDefaultSkyPlotRadius, 15, 90));
    EXPECT_TRUE(p.IsVisible(kDefaultSkyPlotRadius, 45, 90));
}

TEST(PlannerTimeBarAndAges, PiecesAndColours) {
    struct Bar {
        double b, e;
        size_t pieces;
    };
    // An interval that passes midnight is split there, and equal ends, 0 and 0, give two pieces as
    // well; 0 to 24 stays whole.
    for (const Bar c : {Bar{22, 2, 2}, Bar{0, 24, 1}, Bar{0, 0, 2}, Bar{10.5, 12.5, 1}})
        EXPECT_EQ(TimeBarPieces(c.b, c.e).size(), c.pieces) << c.b << "-" << c.e;
    const auto night = TimeBarPieces(22, 2);
    EXPECT_EQ(night[0], (std::pair<double, double>{22, 24}));
    EXPECT_EQ(night[1], (std::pair<double, double>{0, 2}));
    // 22:00 and 02:00 of a date value.
    EXPECT_DOUBLE_EQ(DayHourOf(40000 + 22.0 / 24), 22);
    // Only the fraction of the day counts. At this size a double resolves about 7e-12 of a day,
    // far coarser than this comparison allows, so the hour has to come out rounded.
    EXPECT_DOUBLE_EQ(DayHourOf(40001 + 2.5 / 24), 2.5);
    struct Age {
        int days;
        uint32_t argb;
    };
    // The colour runs from green through yellow at 20 days and orange at 40 to red at 60, and
    // stays red beyond. A negative age gets the background colour.
    for (const Age a : {Age{0, 0xFF00FF00u}, Age{20, 0xFFFFFF00u}, Age{40, 0xFFFF8000u}, Age{60, 0xFFFF0000u},
                        Age{365, 0xFFFF0000u}, Age{-1, kButtonFaceArgb}})
        EXPECT_EQ(AlmanacAgeColor(a.days), a.argb) << a.days;
    // 59 days is almost red: no green left to speak of.
    EXPECT_LT((AlmanacAgeColor(59) >> 8) & 0xFF, 16u);
}

TEST_F(Planner, OpensOnAnEmptyPlanWithTodayAndTheProjectCutOff) {
    TMP_MainForm planner(*db.project, *props);
    EXPECT_EQ(planner.Plan->Count(), 0);
    // With no plan stored the interval still spans one whole day.
    EXPECT_EQ(planner.Plan->GPSTimeEnd - planner.Plan->GPSTimeBeg, gnss::models::kTicksPerDay);
    EXPECT_EQ(planner.edCutOff->value(), 10);
    for (QAction* a : {planner.tbGraph, planner.tbObstr, planner.tbAzEl}) EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(planner.stAgeGPS->text(), "---------------");
    // View commands do nothing without points.
    planner.tbAzEl->setChecked(true);
    planner.tbAzElClick();
    // The window is not shown in this test, so isVisible would be false in any case; isVisibleTo
    // tells whether the plot would appear along with the window.
    EXPECT_FALSE(planner.SkyPlot->isVisibleTo(&planner));
    EXPECT_FALSE(planner.tbAzEl->isChecked());
}

TEST_F(Planner, ComputesTheStoredPlanAndShowsItsViews) {
    StorePlan();
    TMP_MainForm planner(*db.project, *props);
    planner.resize(1100, 800);
    planner.show();
    ASSERT_EQ(planner.Plan->Count(), 1);
    ASSERT_EQ(planner.Plan->Satellites.Count(), 32);
    ASSERT_EQ(planner.Plan->Epochs.size(), 1441u);  // 24 h at 60 s, both ends
    // The almanacs are of the plan's day.
    EXPECT_EQ(planner.stAgeGPS->text(), "0");
    // Only a GPS almanac was loaded, so the GLONASS age keeps its dashes.
    EXPECT_EQ(planner.stAgeGLO->text(), "---------------");

    planner.tbAzEl->setChecked(true);
    // setChecked does not emit triggered, so the tests set the state and then call the handler
    // themselves.
    planner.tbAzElClick();
    QApplication::processEvents();
    EXPECT_TRUE(planner.SkyPlot->isVisible());
    EXPECT_TRUE(planner.Playback->trbCurrTime->isEnabled());
    // The satellites drawn at 00:00 are those the DOP used.
    const TMP_Epoch& first = planner.Plan->Epochs.front();
    // The label counts the satellites drawn, while Used comes from the computation of the epoch;
    // the two must agree on cut-off and obstructions.
    EXPECT_EQ(planner.SkyPlot->stGPSN->text().toInt(), first.Used);
    // The first DOP value is the PDOP, shown with two decimals.
    EXPECT_EQ(planner.SkyPlot->stPDOP->text(), QString::number(first.Dop[0], 'f', 2));

    planner.tbGraph->setChecked(true);
    planner.TBGraphClick();
    EXPECT_FALSE(planner.SkyPlot->isVisible());
    EXPECT_TRUE(planner.Graphs->rbAzimuth->isChecked());
    // One point per epoch in the count; every epoch's count is the number of satellites plotted.
    ASSERT_EQ(planner.Graphs->AllSeries->count(), 1441);
    EXPECT_EQ(planner.Graphs->AllSeries->at(0).y(), first.Used);
    planner.Graphs->rbDOP->setChecked(true);
    // Asked relative to the graph window, so the answer does not depend on whether the window
    // itself is on the screen.
    EXPECT_TRUE(planner.Graphs->PDOPs->isVisibleTo(planner.Graphs));
    EXPECT_EQ(planner.Graphs->DopSeries[0]->count(), 1441);
    EXPECT_EQ(planner.Graphs->DopSeries[1]->count(), 0);  // "H" unchecked
    EXPECT_DOUBLE_EQ(planner.Graphs->DopSeries[0]->at(0).y(), first.Dop[0]);
}

TEST_F(Planner, AFailedImportKeepsTheSatellitesAndTheExtensionDecides) {
    StorePlan();
    TMP_MainForm planner(*db.project, *props);
    ASSERT_EQ(planner.Plan->Satellites.Count(), 32);
    // Kept from an epoch well inside the plan, to show afterwards that a failed import left the
    // computed results alone too.
    const double pdop = planner.Plan->Epochs.at(100).Dop[0];
    // A Yuma file whose ID is out of range.
    const std::string bad = db.File("bad.alm");
    {
        FILE* f = fopen(bad.c_str(), "w");
        fputs("******** Week 566 almanac for PRN-40 ********\nID:                         40\n", f);
        fclose(f);
    }
    planner.ImportFile(1, bad);
    EXPECT_FALSE(answers->texts.empty());
    EXPECT_EQ(planner.Plan->Satellites.Count(), 32);
    EXPECT_DOUBLE_EQ(planner.Plan->Epochs.at(100).Dop[0], pdop);
    // The typed pattern loads nothing; a .agl file loads as .agl whatever the format.
    answers->texts.clear();
    planner.ImportFile(1, "*.txt");
    EXPECT_TRUE(answers->texts.empty());
    const std::string agl = db.File("g.agl");
    {
        FILE* f = fopen(agl.c_str(), "w");
        // The record breaks off after two lines, so the reader must complain, and its wording
        // tells which reader ran.
        fputs("x\n 3 1 1 1 7 2010\n 0 0 0 0 0 0\n", f);
        fclose(f);
    }
    // The format argument is the same 1 as for the Yuma file above; here the extension overrides
    // it.
    planner.ImportFile(1, agl);
    // The .agl reader's message, not Yuma's.
    ASSERT_FALSE(answers->texts.empty());
    EXPECT_NE(answers->texts.back().find("the passage of the first node"), std::string::npos) << answers->texts.back();
    EXPECT_EQ(planner.Plan->Satellites.Count(), 32);
}

TEST_F(Planner, ObstructionClicksCloseStoreAndHideSatellites) {
    StorePlan();
    TMP_MainForm planner(*db.project, *props);
    planner.resize(1100, 800);
    planner.show();
    planner.tbObstr->setChecked(true);
    planner.tbObstrClick();
    TMP_ObstructionsForm& ed = *planner.ObstructionEditor;
    ASSERT_TRUE(ed.isVisible());
    // Clicks are pixels of the plot, so positions must be converted with the radius the planner is
    // using.
    const int R = planner.SkyPlotRadius;
    // Around the sky position of the first satellite the DOP used at 00:00.
    TQVX_MissionPoint& point = *planner.SelectedPoint;
    // Takes the first satellite above 30 degrees at epoch 0, well clear of the cut-off. AzEl is
    // indexed by satellite, then by epoch.
    int sat = -1;
    for (int s = 0; s < planner.Plan->Satellites.Count() && sat < 0; ++s)
        if (point.AzEl[static_cast<size_t>(s)][0].El > 30) sat = s;
    ASSERT_GE(sat, 0);
    const TAzEl ae = point.AzEl[static_cast<size_t>(sat)][0];
    int cx = 0, cy = 0;
    // AzEl holds degrees, AzElToPixel expects radians.
    AzElToPixel(R, ae.Az * M_PI / 180, ae.El * M_PI / 180, cx, cy);
    // Three corners with legs of 50 pixels, far enough apart that neither B nor C can be taken for
    // a closing click on A.
    const QPoint A(cx - 25, cy - 25), B(cx + 25, cy - 25), C(cx + 25, cy + 25);
    for (QPoint p : {A, B, C}) ed.Click(p.x(), p.y());
    // Three corners are still an open line, but already enough for the Complete button.
    EXPECT_FALSE(ed.WorkPoint.LastObstructionClosed);
    EXPECT_TRUE(ed.btnComplete->isEnabled());
    ed.Click(A.x() + 2, A.y() - 1);  // within 2 px of A: closes on A
    ASSERT_EQ(ed.WorkPoint.ObstructionCount(), 1);
    const TQVX_Obstruction& o = *ed.WorkPoint.Obstructions(0);
    // A closed obstruction repeats its first vertex: three corners plus the closing one make four.
    ASSERT_EQ(o.Count(), 4);
    EXPECT_TRUE(ed.WorkPoint.LastObstructionClosed);
    // Exact equality: the closing vertex is A's own stored value, not the position clicked two
    // pixels away.
    EXPECT_EQ(o.Vertices[3].X, o.Vertices[0].X);
    EXPECT_EQ(o.Vertices[3].Y, o.Vertices[0].Y);
    // Delete last line reopens it on A, B, C; a click near A closes it again.
    ed.tbDelLineClick();
    // Deleting the last line takes away the closing vertex, so the count drops from 4 to 3 and the
    // obstruction is open again.
    EXPECT_EQ(ed.WorkPoint.Obstructions(0)->Count(), 3);
    EXPECT_FALSE(ed.WorkPoint.LastObstructionClosed);
    // Closed through the button this time, with no click on the plot.
    ed.btnCompleteClick();
    EXPECT_TRUE(ed.WorkPoint.LastObstructionClosed);
    // A copy taken before saving, to compare with what comes back from the database.
    const std::vector<TSinglePoint> corners = ed.WorkPoint.Obstructions(0)->Vertices;
    ed.tbSaveClick();
    EXPECT_FALSE(ed.WorkPoint.Modified);

    // Stored in corner order, as sqlite3 reads the project file.
    const std::string rows =
        Output("sqlite3 " + db.File("p.wqa") + " 'SELECT ObstructionID, X, Y FROM Obstruction ORDER BY rowid'");
    int lines = 0;
    for (char ch : rows) lines += ch == '\n';
    // One row per vertex, the closing one included.
    EXPECT_EQ(lines, 4) << rows;
    // A new plan object, so its vertices can come only from the database and not from the editor's
    // memory.
    TQVX_MissionPoints back(db.project.get(), false);
    back.LoadFromDatabase(10);
    ASSERT_EQ(back.Count(), 1);
    ASSERT_EQ(back.Items(0)->ObstructionCount(), 1);
    const auto& v = back.Items(0)->Obstructions(0)->Vertices;
    // Must be fatal, since the loop indexes both lists with the same i.
    ASSERT_EQ(v.size(), corners.size());
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_FLOAT_EQ(v[i].X, corners[i].X) << i;
        EXPECT_FLOAT_EQ(v[i].Y, corners[i].Y) << i;
    }
}

TEST_F(Planner, ObstructionSatelliteIsNotUsedAtTheNextComputation) {
    StorePlan();
    TMP_MainForm planner(*db.project, *props);
    TQVX_MissionPoint& point = *planner.SelectedPoint;
    // Taken before the obstruction exists, as the reference for the drop by one.
    const int used = planner.Plan->Epochs.front().Used;
    int sat = -1;
    for (int s = 0; s < planner.Plan->Satellites.Count() && sat < 0; ++s)
        if (point.AzEl[static_cast<size_t>(s)][0].El > 30) sat = s;
    ASSERT_GE(sat, 0);
    const TAzEl ae = point.AzEl[static_cast<size_t>(sat)][0];
    point.SetObstructionCount(1);
    // Half the side of the box, 4 degrees, in radians like the vertices.
    const float a = float(ae.Az * M_PI / 180), e = float(ae.El * M_PI / 180), d = float(4 * M_PI / 180);
    // Five vertices for four corners: the last repeats the first to close the box around the
    // satellite.
    point.Obstructions(0)->Vertices = {{a - d, e - d}, {a + d, e - d}, {a + d, e + d}, {a - d, e + d}, {a - d, e - d}};
    // The obstruction was changed directly in the plan's point, so the epochs are stale until they
    // are computed again.
    planner.Recompute();
    EXPECT_EQ(planner.Plan->Epochs.front().Used, used - 1);
    // The sky plot, at any size, leaves it out too.
    planner.resize(700, 500);
    planner.show();
    planner.tbAzEl->setChecked(true);
    planner.tbAzElClick();
    QApplication::processEvents();
    planner.SkyPlot->UpdateVisibleSatellites();
    // The flags are indexed by satellite number; sat is only the position in the plan's list.
    EXPECT_FALSE(planner.SkyPlot->VisibleFlags[static_cast<size_t>(planner.Plan->Satellites.Items(sat).Number)]);
    EXPECT_EQ(planner.SkyPlot->stGPSN->text().toInt(), used - 1);
}

// The sky plot's counts follow each satellite's system: a Galileo or QZSS
// satellite is neither GPS nor GLONASS, whatever its number.
TEST_F(Planner, SkyPlotCountsVisibleSatellitesBySystem) {
    // Nothing is stored in this test: the window opens on an empty plan, which is then filled by
    // hand with one point, one epoch and five satellites.
    TMP_MainForm planner(*db.project, *props);
    TQVX_MissionPoints& plan = *planner.Plan;
    plan.SetCount(1);
    plan.Items(0)->Lat = 35.16;
    plan.Items(0)->Lon = 139.61;
    plan.CutOffAngle = 10;
    // Set to the time of the only epoch, since the drawing takes its satellites and PDOP from the
    // plan's current time.
    plan.CurrentTime = plan.GPSTimeBeg;
    plan.Epochs.assign(1, TMP_Epoch{});
    plan.Epochs[0].Time = plan.GPSTimeBeg;
    plan.Epochs[0].Dop = {1.5, 1, 1, 1, 2};
    // Number within the system first, then the system: two of system 1, one each of 2, 3 and 7.
    const gnss::models::SatNumber sats[] = {gnss::models::MakeSatNumber(5, 1), gnss::models::MakeSatNumber(7, 1),
                                            gnss::models::MakeSatNumber(3, 2), gnss::models::MakeSatNumber(11, 3),
                                            gnss::models::MakeSatNumber(2, 7)};
    plan.Items(0)->AzEl.clear();
    for (size_t i = 0; i < std::size(sats); ++i) {
        // Checked first, as the number later serves as an index into the visibility flags.
        ASSERT_NE(sats[i], 0) << i;
        auto sat = std::make_unique<TQVX_SatNew>();
        sat->Number = sats[i];
        sat->SetUsed(true);
        plan.Satellites.Add(std::move(sat));
        // One entry per satellite in the order they are added, each with a single epoch. At 72
        // degree steps and elevation 45 all five stand apart and above the cut-off.
        plan.Items(0)->AzEl.push_back({TAzEl{72.0 * static_cast<double>(i), 45}});
    }
    // The window opened without points, so the list has to be filled before SelectedPoint can be
    // given to the sky plot.
    planner.FillPointList(0);
    planner.SkyPlot->SetPoint(planner.SelectedPoint);
    // The satellites are drawn over the background, which therefore has to be built first.
    planner.SkyPlot->RebuildBackground(nullptr, kButtonFaceArgb);
    planner.SkyPlot->UpdateVisibleSatellites();
    for (gnss::models::SatNumber n : sats) EXPECT_TRUE(planner.SkyPlot->VisibleFlags[n]) << int(n);
    // All five are visible, but the counters add up to three: the satellites of systems 3 and 7
    // belong to neither.
    EXPECT_EQ(planner.SkyPlot->stGPSN->text(), "2");
    EXPECT_EQ(planner.SkyPlot->stGLON->text(), "1");
    EXPECT_EQ(planner.SkyPlot->stPDOP->text(), "1.50");
}

TEST_F(Planner, PlaybackKeepsTheTimeAcrossSpeedsAndStopsAtTheEnd) {
    StorePlan();
    TMP_MainForm planner(*db.project, *props);
    TMP_PlaybackForm& pb = *planner.Playback;
    struct Speed {
        int speed, maximum;
    };
    // Over the 24 hour plan, 1440 positions are one minute each, 720 are two minutes and 60 are 24
    // minutes.
    for (const Speed s : {Speed{1, 1440}, Speed{4, 720}, Speed{14, 68}, Speed{15, 60}})
        EXPECT_EQ(PlaybackMaximum(s.speed), s.maximum);
    pb.SetSpeed(1);
    pb.trbCurrTime->setValue(720);  // 12 h
    pb.SetSpeed(4);
    // The bar's range halves from 1440 to 720, so its position halves as well to stay at 12 hours.
    EXPECT_EQ(pb.trbCurrTime->value(), 360);
    EXPECT_EQ(pb.TrackTime(), planner.Plan->GPSTimeBeg + gnss::models::kTicksPerDay / 2);
    // Played at speed 15 from the start: the end after 60 steps.
    pb.SetSpeed(15);
    pb.tbBeginClick();
    pb.SetTrackTime(planner.Plan->GPSTimeBeg);
    pb.tbPlayClick();
    EXPECT_TRUE(pb.ATimer->isActive());
    // The point list is locked during playback and released when it stops.
    EXPECT_FALSE(planner.tbPoints->isEnabled());
    int ticks = 0;
    // The timer's handler is called directly, so the test does not wait in real time; the limit of
    // 100 ends the loop if playback fails to stop.
    while (pb.ATimer->isActive() && ticks < 100) {
        pb.ATimerTimer();
        ++ticks;
    }
    // Sixty ticks move the bar from 0 to 60, and one more finds it at the end and stops the timer.
    EXPECT_EQ(ticks, 61);
    EXPECT_TRUE(planner.tbPoints->isEnabled());
    EXPECT_TRUE(pb.sbRedraw->isEnabled());
    EXPECT_EQ(planner.Plan->CurrentTime, planner.Plan->GPSTimeEnd);
}

// Record sets and a vector of the day near Yokosuka, their satellites, and
// the broadcast orbits of brdc1820.10n in the project.
struct Tracks : Planner {
    void SetUp() override {
        // The base part prepares the message service and the properties, which the tests here use
        // as well.
        Planner::SetUp();
        // Each orbit record is written to the project, where the track window later finds it.
        for (const auto& e : gnsstest::ReadRinex2Nav(gnsstest::TestData("rinex/brdc1820.10n"), 1, 15)) {
            TQVX_Ephem w(db.project.get(), nullptr);
            w.Data = e;
            w.WriteRecord();
        }
        // Both passes build the same record set and site, except for the name and a latitude 0.01
        // degrees, about 1.1 km, further north for the second.
        for (int i = 0; i < 2; ++i) {
            auto& rec = i == 0 ? rec1 : rec2;
            auto& site = i == 0 ? site1 : site2;
            rec = std::make_unique<TQVX_Recordset>(db.project.get(), db.param.get());
            site = std::make_unique<TQVX_Site>(db.project.get());
            rec->Name = i == 0 ? "BASE0010" : "ROVR0010";
            rec->GPSTimeBeg = EncodeGpsTime(2010, 7, 1, 2, 0, 0);
            rec->GPSTimeEnd = EncodeGpsTime(2010, 7, 1, 4, 0, 0);
            BLHToXYZ(35.16 + 0.01 * i, 139.61, 30, nullptr, site->X, site->Y, site->Z);
            rec->X = site->X;
            rec->Y = site->Y;
            rec->Z = site->Z;
            // A plain pointer: the site stays owned by the fixture.
            rec->Site = site.get();
            // Added in order of number, so satellite n is at index n - 1.
            for (int n = 1; n <= 32; ++n) {
                auto s = std::make_unique<TQVX_SatNew>();
                s->Number = n;
                s->SetUsed(true);
                s->SetHealthy(n != 1);  // PRN 1: health 63 that day
                // The satellite is observed during the whole two hours of the record set.
                s->AddInterval({rec->GPSTimeBeg, rec->GPSTimeEnd, 0, 0});
                rec->Satellites->Add(std::move(s));
            }
        }
        vector = std::make_unique<TQVX_Vector>(db.project.get());
        // The vector only points to the record sets; the fixture keeps them, and as vector is
        // declared last it is destroyed before them.
        vector->Rec1 = rec1.get();
        vector->Rec2 = rec2.get();
        vector->GPSTimeBeg = rec1->GPSTimeBeg;
        vector->GPSTimeEnd = rec1->GPSTimeEnd;
        // The vector gets its satellites from the first record set; both were filled alike.
        vector->Satellites->Assign(*rec1->Satellites);
    }
    std::unique_ptr<TQVX_Recordset> rec1, rec2;
    std::unique_ptr<TQVX_Site> site1, site2;
    std::unique_ptr<TQVX_Vector> vector;
};

TEST_F(Tracks, AVectorGivesTwoPointsFromItsSitesAndARecordSetOne) {
    TQVX_MissionPoints plan(db.project.get(), true);
    std::string reason;
    ASSERT_TRUE(plan.SetFromObject(*vector, 15, &reason)) << reason;
    ASSERT_EQ(plan.Count(), 2);
    // The sites hold X, Y and Z, so latitude and longitude are converted back, hence a tolerance
    // instead of equality.
    EXPECT_NEAR(plan.Items(0)->Lat, 35.16, 1e-9);
    EXPECT_NEAR(plan.Items(1)->Lat, 35.17, 1e-9);
    EXPECT_NEAR(plan.Items(1)->Lon, 139.61, 1e-9);
    EXPECT_NEAR(plan.Items(1)->Alt, 30, 1e-6);
    EXPECT_EQ(plan.GPSTimeBeg, rec1->GPSTimeBeg);
    EXPECT_EQ(plan.CutOffAngle, 15);
    EXPECT_EQ(plan.TimeStep, 600000);
    EXPECT_EQ(plan.Satellites.Count(), 32);
    // Sites without a name of their own go by their record set's.
    EXPECT_EQ(plan.Items(1)->PointName, "ROVR0010");
    ASSERT_TRUE(plan.SetFromObject(*rec2, 10, &reason));
    // One point and not three: a successful call replaces the points of the one before.
    EXPECT_EQ(plan.Count(), 1);
    EXPECT_NEAR(plan.Items(0)->Lat, 35.17, 1e-9);
    // A vector one of whose record sets has no site is reported and changes nothing.
    rec2->Site = nullptr;
    rec2->RecType = 1;
    // The vector is refused as a whole although its first record set still has a site.
    EXPECT_FALSE(plan.SetFromObject(*vector, 10, &reason));
    EXPECT_NE(reason.find("without site"), std::string::npos) << reason;
    // The single point set from rec2 is still there, so the check comes before any change to the
    // plan.
    EXPECT_EQ(plan.Count(), 1);
    vector->Rec1 = nullptr;
    // A vector that lacks a record set altogether is refused the same way.
    EXPECT_FALSE(plan.SetFromObject(*vector, 10, &reason));
}

TEST_F(Tracks, SkyPlotOfAVectorShowsBothPointsFromTheBroadcastOrbits) {
    // Passing an object as the last argument opens the window for that object's tracks instead of
    // the stored plan.
    TMP_MainForm tracks(*db.project, *props, nullptr, vector.get());
    tracks.resize(1100, 800);
    tracks.show();
    QApplication::processEvents();
    EXPECT_EQ(tracks.windowTitle().toStdString(), "Satellite tracks");
    EXPECT_EQ(tracks.cbPoint->count(), 2);
    // Importing, editing points, showing almanacs and editing obstructions belong to planning and
    // are switched off for tracks.
    for (QAction* a : {tracks.tbImport, tracks.tbPoints, tracks.tbShowAlm, tracks.tbObstr}) EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(tracks.SkyPlot->isVisible());
    ASSERT_EQ(tracks.Plan->Epochs.size(), 121u);  // 2 h at 60 s
    // Positions from the broadcast orbits: PRN 2 at 02:00 within 400 m of
    // igs15904.sp3 (-13852.363356, -20737.426203, -9790.994987 km) after the
    // light time and the Earth's turn (about 70 ms of travel: some 300 m).
    const Xyz& p = tracks.Plan->Epochs[0].Positions[1];
    // The reference coordinates are negative and converted from km to m, so adding them gives the
    // differences; hypot of three values is the distance in space.
    EXPECT_LT(std::hypot(p.X + 13852363.356, p.Y + 20737426.203, p.Z + 9790994.987), 400.0);
    EXPECT_GT(tracks.Plan->Epochs[0].Used, 4);
    EXPECT_EQ(tracks.SkyPlot->stGPSN->text().toInt(), tracks.Plan->Epochs[0].Used);
    // Both points' tracks: the second point's sky plot is its own.
    tracks.cbPoint->setCurrentIndex(1);
    tracks.cbPointChange();
    // Compares addresses: the plot must refer to the plan's own second point, not to a copy.
    EXPECT_EQ(tracks.SkyPlot->Point(), tracks.Plan->Items(1));
    std::filesystem::create_directories(MZ_BINARY_DIR "/screenshots");
    EXPECT_TRUE(tracks.grab().save(MZ_BINARY_DIR "/screenshots/mission-tracks.png"));
    // Nothing of the tracks is stored.
    tracks.close();
    dao::Variant rows;
    // The plan had two points, so any row here would come from the track window.
    db.project->QueryValueBound("SELECT Count(*) FROM MissionPoint", {}, 0, rows);
    EXPECT_EQ(rows.AsInt32(), 0);
}

// A real project: 0759 and 3040 of 2005 day 92 imported with their
// navigation files (two sites, one vector). The vector's sky plot has both
// sites as points and the satellites the record sets saw.
TEST(TracksOfAProject, VectorSkyPlotFromTheImportedStations) {
    App();
    managertest::TwoStations p;
    p.props.TimeMode = 3;
    p.props.CutOffAngle = 10;
    ASSERT_EQ(p.manager->Vectors().Count(), 1);
    // The item is cast to the vector type; the fatal count check above ensures that there is one.
    auto* vector = static_cast<TQVX_Vector*>(p.manager->Vectors().Items(0));
    TMP_MainForm tracks(*p.db.project, p.props, nullptr, vector);
    tracks.resize(1100, 800);
    tracks.show();
    QApplication::processEvents();
    ASSERT_EQ(tracks.Plan->Count(), 2);
    // Point 0 follows Rec1 and point 1 follows Rec2, and the list shows the names of their sites.
    EXPECT_EQ(tracks.cbPoint->itemText(0).toStdString(), vector->Rec1->GetSite()->GetName());
    EXPECT_EQ(tracks.cbPoint->itemText(1).toStdString(), vector->Rec2->GetSite()->GetName());
    ASSERT_FALSE(tracks.Plan->Epochs.empty());
    EXPECT_GT(tracks.Plan->Satellites.Count(), 4);
    // The broadcast orbits of the day put satellites in the sky of both points.
    int seen = 0;
    // The best epoch is taken, because the number of satellites used may differ from epoch to
    // epoch.
    for (const TMP_Epoch& e : tracks.Plan->Epochs) seen = std::max(seen, e.Used);
    EXPECT_GE(seen, 5);
    EXPECT_TRUE(tracks.SkyPlot->isVisible());
    tracks.SkyPlot->UpdateVisibleSatellites();
    // The window opens at the first epoch, so the label is compared with that one.
    EXPECT_EQ(tracks.SkyPlot->stGPSN->text().toInt(), tracks.Plan->Epochs.front().Used);
    std::filesystem::create_directories(MZ_BINARY_DIR "/screenshots");
    EXPECT_TRUE(tracks.grab().save(MZ_BINARY_DIR "/screenshots/mission-tracks-day92.png"));
}

TEST(AlmanacView, HealthAndFieldsByTheAlmanacsSystem) {
    App();
    GnssTestDb db;
    TQVX_ProjectProperties props(db.project.get(), db.param.get());
    TMP_AlmanacForm view(props);
    TQVX_Almanac gps;
    gps.SatCode = 1;
    gps.GPSTime = EncodeGpsTime(2010, 7, 1, 0, 0, 0);
    gps.Kepler.sv = 5;
    gps.Kepler.health = 63;
    gps.Kepler.ecc = 0.0123f;
    view.ShowAlmanac(gps);
    EXPECT_EQ(view.pcAlm->currentIndex(), 0);
    // GPS health counts as good only at 0 in these cases, GLONASS health at 1: the same number
    // means opposite things on the two pages.
    EXPECT_EQ(view.Field("stHealthA")->text(), "Bad");
    // The trailing space belongs to the text of the numeric fields.
    EXPECT_EQ(view.Field("stSVG")->text(), "5 ");
    // Scientific form with three decimals: 0.0123 becomes 1.230E-02.
    EXPECT_EQ(view.Field("STecc")->text(), "1.230E-02 ");
    gps.Kepler.health = 0;
    view.ShowAlmanac(gps);
    EXPECT_EQ(view.Field("stHealthA")->text(), "Good");
    TQVX_Almanac glo;
    glo.SatCode = 2;
    glo.Glonass.frqNum = -7;
    glo.Glonass.health = 1;
    view.ShowAlmanac(glo);
    EXPECT_EQ(view.pcAlm->currentIndex(), 1);
    EXPECT_EQ(view.Field("STfrqNum")->text(), "-7 ");
    EXPECT_EQ(view.Field("stHealthR")->text(), "Good");
    glo.Glonass.health = 0;
    view.ShowAlmanac(glo);
    EXPECT_EQ(view.Field("stHealthR")->text(), "Bad");
    // Another system leaves the view as it was.
    TQVX_Almanac gal;
    gal.SatCode = 3;
    view.ShowAlmanac(gal);
    // Page 1 and the last GLONASS health are still shown, so the system is checked before any
    // field is filled.
    EXPECT_EQ(view.pcAlm->currentIndex(), 1);
    EXPECT_EQ(view.Field("stHealthR")->text(), "Bad");
}

TEST(CityChooser, TableAndEntries) {
    App();
    const auto& table = CityTable();
    ASSERT_EQ(table.size(), 119u);
    size_t entries = 0;
    // Sums the cities over all countries; the USA alone accounts for 360 of the 534.
    for (const auto& c : table) entries += c.second.size();
    EXPECT_EQ(entries, 534u);
    EXPECT_EQ(table[112].first, "USA");
    EXPECT_EQ(table[112].second.size(), 360u);
    TMP_CityForm cities;
    EXPECT_EQ(cities.cbCountry->currentIndex(), 112);
    cities.SelectCountry(5);
    EXPECT_EQ(cities.cbCountry->itemText(5), "Argentina");
    // Choosing a country also selects a city and fills in its coordinates.
    EXPECT_EQ(cities.CityName, "Buenos Aires");
    // The table holds minutes of arc, negative to the south and west: -2076 / 60 is -34.6 degrees
    // and -3507 / 60 is -58.45.
    EXPECT_DOUBLE_EQ(cities.Latitude, -2076 / 60.0);
    EXPECT_DOUBLE_EQ(cities.Longitude, -3507 / 60.0);
    // A malformed entry keeps the values shown.
    auto answers = std::make_shared<Answers>();
    answers->answer = mrYes;
    SetMessageDialogService(answers);
    // An entry reads name=latitude,longitude. The first call fails at the latitude; the second has
    // a good latitude and fails at the empty longitude.
    EXPECT_FALSE(cities.ParseCity("Nowhere=x,5"));
    EXPECT_FALSE(cities.ParseCity("Nowhere=5,"));
    ASSERT_EQ(answers->texts.size(), 2u);
    EXPECT_EQ(answers->texts[0], "Not a valid value for Latitude (deg)");
    EXPECT_EQ(answers->texts[1], "Not a valid value for Longitude (deg)");
    // The name is not taken over from an entry whose numbers can't be read.
    EXPECT_EQ(cities.CityName, "Buenos Aires");
    // There is no fixture here to do it, so the test takes its recorder out of the global service
    // itself.
    SetMessageDialogService(nullptr);
}

TEST(WorldMap, TabCornersRegisterTheWholeWorldAtAnySize) {
    App();
    TMP_WorldMap map;
    ASSERT_TRUE(map.LoadTab(MZ_SOURCE_DIR "/data/mission/Map.tab"));
    struct Case {
        double x, y, lat, lon;
    };
    // On the 2048 by 1024 raster, longitude is x * 360 / 2048 - 180 and latitude is 90 - y * 180 /
    // 1024, so (512, 256) gives 45 north, 90 west.
    for (const Case c : {Case{0, 0, 90, -180}, Case{1024, 512, 0, 0}, Case{2048, 1024, -90, 180}, Case{512, 256, 45, -90}}) {
        double lat = 0, lon = 0;
        map.PixelToLatLon(c.x, c.y, lat, lon);
        EXPECT_NEAR(lat, c.lat, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(lon, c.lon, 1e-9) << c.x << "," << c.y;
        double x = 0, y = 0;
        // The way back must return the same pixel, so the two conversions are inverses.
        map.LatLonToPixel(c.lat, c.lon, x, y);
        EXPECT_NEAR(x, c.x, 1e-9);
        EXPECT_NEAR(y, c.y, 1e-9);
    }
    // Drawn at the dialog's size, the projection follows the picture (when the build copied it).
    if (!map.Render(648, 355).isNull()) {
        double lat = 0, lon = 0;
        // Half of 648 by 355: the centre is still 0, 0, because pixels now refer to the rendered
        // size and not to the raster.
        map.PixelToLatLon(324, 177.5, lat, lon);
        EXPECT_NEAR(lat, 0, 1e-9);
        EXPECT_NEAR(lon, 0, 1e-9);
    }
    // Fewer than two control points: not a world raster.
    GnssTestDb db;
    const std::string bad = db.File("bad.tab");
    {
        FILE* f = fopen(bad.c_str(), "w");
        // A single control point fixes a position but no scale.
        fputs("!table\nDefinition Table\n  File \"x.jpg\"\n  (-180,90) (0,0) Label \"Pt 1\"\n", f);
        fclose(f);
    }
    TMP_WorldMap other;
    EXPECT_FALSE(other.LoadTab(bad));
    EXPECT_FALSE(other.LoadTab(db.File("missing.tab")));
}

TEST_F(Planner, PointListChangesThePlanOnlyOnOk) {
    TMP_MainForm planner(*db.project, *props);
    {
        // The inner block ends the first dialog before a second one is opened on the same plan.
        TMP_PointFreeForm list(*planner.Plan, planner, nullptr);
        // With no points there is nothing to accept.
        EXPECT_FALSE(list.bbOKPoints->isEnabled());
        // A blank name is refused.
        list.edPointName->setText("   ");
        list.tbInsertPointClick();
        EXPECT_EQ(list.Work.Count(), 0);
        EXPECT_FALSE(answers->texts.empty());
        // Entered against the alphabet, so that the order of the tree and that of the list can be
        // told apart.
        for (const char* name : {"Zulu", "Alpha"}) {
            list.edPointName->setText(name);
            list.Coordinates->SetLatitude(std::string(name) == "Zulu" ? 10 : 20);
            list.tbInsertPointClick();
        }
        // The tree is alphabetical, the list keeps the order of entry.
        QTreeWidgetItem* root = list.DestTree->topLevelItem(0);
        // Fatal, because child(0) would be null in an empty tree.
        ASSERT_EQ(root->childCount(), 2);
        EXPECT_EQ(root->child(0)->text(0), "Alpha");
        EXPECT_EQ(list.Work.Items(0)->PointName, "Zulu");
        EXPECT_TRUE(list.bbOKPoints->isEnabled());
        // Insertions went to the dialog's own Work list, so rejecting it leaves the plan as it
        // was.
        list.reject();
    }
    EXPECT_EQ(planner.Plan->Count(), 0);  // Cancel
    // Starts again from the plan, which is still empty.
    TMP_PointFreeForm list(*planner.Plan, planner, nullptr);
    list.edPointName->setText("Zulu");
    list.tbInsertPointClick();
    list.edPointName->setText("Alpha");
    list.Coordinates->SetLatitude(-34.6);
    list.tbInsertPointClick();
    // A map click fills the frame through the world projection, height 0.
    list.MapClick(324, 177);
    // The click lies at the centre of a 648 by 355 map, half a pixel off in height. One pixel is
    // about 0.56 degrees of longitude and 0.51 of latitude, so 0.6 allows roughly one pixel.
    EXPECT_NEAR(list.Coordinates->Latitude(), 0, 0.6);
    EXPECT_NEAR(list.Coordinates->Longitude(), 0, 0.6);
    list.BBOKPointsClick();
    ASSERT_EQ(planner.Plan->Count(), 2);
    ASSERT_NE(planner.SelectedPoint, nullptr);
    // The point inserted last is the selected one, although Zulu comes first in the list.
    EXPECT_EQ(planner.SelectedPoint->PointName, "Alpha");
    EXPECT_EQ(planner.cbPoint->count(), 2);
    // Read through a new plan object: OK also stores the points and does not only change the open
    // window.
    TQVX_MissionPoints stored(db.project.get(), false);
    stored.LoadFromDatabase(10);
    EXPECT_EQ(stored.Count(), 2);
}

}  // namespace

// The print header: the display system's lines after the project's, then the
// selected point in that system with angular labels for a geographic one.
TEST_F(Planner, PrintHeaderNamesTheDisplaySystemAndPlacesThePoint) {
    StorePlan();
    TMP_MainForm planner(*db.project, *props);
    // The last lines of the header describe the selected point, so it is set explicitly.
    planner.SelectedPoint = planner.Plan->Items(0);
    const std::vector<std::string> lines = planner.PrintHeaderLines();
    ASSERT_EQ(lines.size(), 16u);
    // 15 spaces, the 9 characters of the label and 6 more spaces make the 30 characters compared.
    EXPECT_EQ(lines[0].substr(0, 30), std::string(15, ' ') + "Program: " + std::string(6, ' '));
    EXPECT_TRUE(lines[5].empty());
    // rfind with position 0 can match only at the start, so these checks test for a prefix.
    EXPECT_EQ(lines[6].rfind("Coordinate system category: ", 0), 0u) << lines[6];
    EXPECT_EQ(lines[7].rfind("Coordinate system: ", 0), 0u) << lines[7];
    EXPECT_EQ(lines[8].rfind("Units: ", 0), 0u) << lines[8];
    // The label alone has 7 characters; a line of more than 30 must also carry padding and a name.
    EXPECT_GT(lines[8].size(), 30u) << "the unit's name";
    EXPECT_TRUE(lines[9].empty());
    EXPECT_NE(lines[10].find("Yokosuka"), std::string::npos);
    // Longitude is printed before latitude, and the degrees are those StorePlan gave the point,
    // 139.61 and 35.16.
    EXPECT_EQ(lines[13].rfind("Longitude:", 0), 0u) << lines[13];
    EXPECT_NE(lines[13].find("139"), std::string::npos) << lines[13];
    EXPECT_EQ(lines[14].rfind("Latitude:", 0), 0u) << lines[14];
    EXPECT_NE(lines[14].find("35"), std::string::npos) << lines[14];
    EXPECT_EQ(lines[15].rfind("Height:", 0), 0u) << lines[15];
}
