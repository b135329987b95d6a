// Project properties, scenario, engine settings, cameras and occupations.
#include "project/CameraEvents.h"
#include "project/Occupation.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"

#include "core/Exceptions.h"
#include "gnss/Epoch.h"

#include "GnssTestDb.h"
#include "ProjectTestHelpers.h"
#include "core/MessageDialog.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using namespace qvx;
using testsupport::App;
using testsupport::Count;

namespace {

constexpr gnss::models::GpsTime kT0 = 20000000000000;
constexpr gnss::models::GpsTime S = 10000;  // one second

struct Ev {
    int kind;
    std::string p;
    gnss::models::GpsTime t;
};

void Feed(TQVX_Occupation& occ, const Ev& ev) {
    TQVX_FreeEvent e(nullptr, nullptr);
    e.SetFreeEvent(ev.kind, ev.p, ev.t);
    occ.AddEvent(e);
}

struct Row {
    std::string name;
    gnss::models::GpsTime beg, end;
    bool isStatic;
    friend bool operator==(const Row&, const Row&) = default;
};
std::ostream& operator<<(std::ostream& o, const Row& r) {
    return o << r.name << " " << (r.beg - kT0) / S << ".." << (r.end - kT0) / S << (r.isStatic ? " static" : " moving");
}

std::vector<Row> Occupations(TXNV_Database& db) {
    std::vector<Row> rows;
    auto rs = db.OpenRecordset("SELECT * FROM Occupations ORDER BY BegTime");
    for (; !rs->Eof(); rs->MoveNext())
        rows.push_back({rs->GetString("Name"), rs->GetInt64("BegTime"), rs->GetInt64("EndTime"), rs->GetBoolean("static")});
    return rows;
}

}  // namespace

TEST(ProjectProperties, EnginesEpochDefaultsAndReports) {
    GnssTestDb db;
    TQVX_ProjectProperties p(db.project.get(), db.param.get());
    p.SetProjectPath(db.File("p.wqa"));
    ASSERT_TRUE(p.Load(0, false));
    // engine numbers outside 1..4 select the default engine; 3 and 4 (the
    // own engine and rnx2rtkp named) keep the static engine's settings
    for (const auto& [n, e] : std::vector<std::pair<int, int>>{
             {0, 2}, {5, 2}, {255, 2}, {1, 1}, {2, 2}, {kOwnStaticEngine, 3}, {kRtklibStaticEngine, 4}}) {
        p.SetStaticEngine(n);
        EXPECT_EQ(p.StaticEngine, e) << n;
        EXPECT_EQ(p.StaticSettings->Engine, e >= 3 ? 2 : e) << n;
    }
    // rnx2rtkp named is stored and read back as it is
    p.SetStaticEngine(kRtklibStaticEngine);
    p.SaveProject(0);
    TQVX_ProjectProperties reread(db.project.get(), db.param.get());
    reread.SetProjectPath(db.File("p.wqa"));
    ASSERT_TRUE(reread.Load(0, false));
    EXPECT_EQ(reread.StaticEngine, kRtklibStaticEngine);
    p.SetStaticEngine(2);
    p.SetKinematicEngine(0);
    EXPECT_EQ(p.KinematicEngine, 1);
    // a new project has no default rows: the RTK defaults of the settings table
    auto* rtk = dynamic_cast<TQVX_RTKSettings*>(p.KinematicSettings->EngineSettings.get());
    ASSERT_NE(rtk, nullptr);
    EXPECT_EQ(rtk->Params.sigPhi, 0.05);
    EXPECT_EQ(rtk->Params.nft, 4);
    EXPECT_EQ(rtk->Params.dLatgr, 19191.0);
    EXPECT_EQ(rtk->Params.bMode, 3);
    auto* st = dynamic_cast<TQVX_StaticSettings*>(p.StaticSettings->EngineSettings.get());
    ASSERT_NE(st, nullptr);
    // the template's default static row: automatic mode, 12° cut-off
    EXPECT_EQ(st->EngineMode, 9);
    EXPECT_EQ(st->MinElevation, 12);

    // the reference epoch keeps every digit through the database
    p.SetReferenceEpoch(2020.123);
    // all 17 report switches survive a save
    p.SetReportMask(0x1FFFF);
    p.Coordinator = "O'Hara";
    p.SaveProject(0);
    TQVX_ProjectProperties back(db.project.get(), db.param.get());
    back.SetProjectPath(db.File("p.wqa"));
    ASSERT_TRUE(back.Load(0, false));
    EXPECT_EQ(back.ReferenceEpoch, 2020.123);
    EXPECT_EQ(back.ReportMask(), 0x1FFFFu);
    EXPECT_EQ(back.Coordinator, "O'Hara");
    for (uint32_t mask : {0x1u, 0x8000u, 0x10000u, 0x10001u}) {
        back.SetReportMask(mask);
        back.SaveProject(0);
        ASSERT_TRUE(p.Load(0, false));
        EXPECT_EQ(p.ReportMask(), mask);
    }
    EXPECT_FALSE(p.Load(77, false));  // no such row: false, fields kept
    EXPECT_EQ(p.ReportMask(), 0x10001u);
}

TEST(ProjectProperties, HeightProfileSatellitesSwitch) {
    GnssTestDb db;
    // A project from before the switch reads it as off and gains its column on save.
    ASSERT_FALSE(db.project->FieldExists("Project", "ShowSatellites"));
    TQVX_ProjectProperties p(db.project.get(), db.param.get());
    p.SetProjectPath(db.File("p.wqa"));
    p.ShowSatellites = true;
    ASSERT_TRUE(p.Load(0, false));
    EXPECT_FALSE(p.ShowSatellites);
    p.Comment = "kept";
    for (bool on : {true, false, true}) {
        p.ShowSatellites = on;
        p.SaveProject(0);
        TQVX_ProjectProperties back(db.project.get(), db.param.get());
        back.SetProjectPath(db.File("p.wqa"));
        ASSERT_TRUE(back.Load(0, false));
        EXPECT_EQ(back.ShowSatellites, on);
        EXPECT_EQ(back.Comment, "kept");
    }
    EXPECT_TRUE(db.project->FieldExists("Project", "ShowSatellites"));
}

// The system set as the project's is a column of its Project row: it stays
// when the project is closed and opened again, and a save of other settings
// keeps it; a new project reads none.
TEST(ProjectProperties, ReadoutSystemSurvivesCloseAndReopen) {
    GnssTestDb db;
    {
        TQVX_ProjectProperties fresh(db.project.get(), db.param.get());
        fresh.SetProjectPath(db.File("p.wqa"));
        fresh.ReadoutCoordSysID = 9;
        ASSERT_TRUE(fresh.Load(0, false));
        EXPECT_EQ(fresh.ReadoutCoordSysID, 0);
        fresh.ReadoutCoordSysID = 7;
        fresh.SaveProject(0);
    }
    db.project.reset();
    db.project = TXNV_Database::Create(db.File("p.wqa"), "");
    TQVX_ProjectProperties back(db.project.get(), db.param.get());
    back.SetProjectPath(db.File("p.wqa"));
    ASSERT_TRUE(back.Load(0, false));
    EXPECT_EQ(back.ReadoutCoordSysID, 7);
    EXPECT_EQ(Count(*db.project, "SELECT ReadoutCoordSysID FROM [Project] WHERE ProjID = 0"), 7);
    back.Comment = "second save";
    back.SaveProject(0);
    ASSERT_TRUE(back.Load(0, false));
    EXPECT_EQ(back.ReadoutCoordSysID, 7);
}

TEST(ProcessSettings, EqualStaticSettingsShareOneRow) {
    GnssTestDb db;
    const auto store = [&](double pressure, bool quendal) {
        TQVX_ProcessSettings s(db.project.get());
        s.Engine = 2;
        s.CreateEngineSettings();
        auto& e = dynamic_cast<TQVX_StaticSettings&>(*s.EngineSettings);
        e.MinElevation = 15, e.EngineMode = 9, e.MaxDist = 400, e.Pressure = pressure, e.Temperature = 20, e.Humidity = 50;
        e.Quendal = quendal;
        s.ID = s.SettingsID = -1;
        s.Default = false;
        if (!s.FindStored()) s.Save();
        return s.ID;
    };
    const int before = Count(*db.project, "SELECT Count(*) FROM StaticSettings");
    const int rowsBefore = Count(*db.project, "SELECT Count(*) FROM ProcessSettings");
    const int a = store(980, false), b = store(980.2, true), c = store(990, false);
    EXPECT_EQ(a, b);  // 980.2 hPa rounds to the stored 980; Quendal is not compared
    EXPECT_NE(a, c);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM StaticSettings"), before + 2);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM ProcessSettings"), rowsBefore + 2);
    // stored values out of range are mapped
    db.project->Execute("UPDATE StaticSettings SET EngineMode = 11, TropoModel = 12");
    TQVX_StaticSettings s(db.project.get());
    s.Load(Count(*db.project, "SELECT Max(SettingsID) FROM StaticSettings"));
    EXPECT_EQ(s.EngineMode, 9);
    EXPECT_EQ(s.TropoModel, 1);
}

TEST(Scenario, FormatTimeModes) {
    // GPS week 2100 starts 2100 × 604800 s after the GPS epoch
    const gnss::models::GpsTime w2100 = gnss::models::GpsTime{2100} * 604800 * S;
    struct Case {
        int mode;
        bool prefix;
        gnss::models::GpsTime t;
        std::string text;
    } cases[] = {
        {1, true, w2100, "2100 / 0.000"},
        {1, true, 0, "0 / 0.000"},
        {1, false, w2100 + 12500, "1.250"},
        {0, false, 12345678901234, "1 234 567 890.123"},
        {2, true, w2100, "08/04/2020 00:00:00"},  // GPS week 2100 began on Sunday 5 April 2020? see below
        {9, true, 0, ""},
    };
    // date check: `date -u -d '1980-01-06 + 14700 days'` gives Sun 2020-04-05
    cases[4].text = "2020-04-05 00:00:00";
    for (const Case& c : cases) EXPECT_EQ(TQVX_Scenario::FormatTime(c.mode, nullptr, c.prefix, c.t), c.text) << c.mode;
}

TEST(Scenario, FormatTimeWithAFormat) {
    // 2020-04-05 13:04:05.678 9 GPS (`date -u -d '1980-01-06 + 14700 days'` is that Sunday).
    const gnss::models::GpsTime t = gnss::models::GpsTime{2100} * 604800 * S + (13 * 3600 + 4 * 60 + 5) * S + 6789;
    struct Case {
        int mode;
        const char* format;
        bool prefix;
        std::string text;
    } cases[] = {
        // A given format stands instead of the default, with or without the date flag.
        {2, "DD/MM/YYYY HH:nn:ss.zzz", false, "05/04/2020 13:04:05.678"},
        {2, "DD/MM/YYYY HH:nn:ss.zzz", true, "05/04/2020 13:04:05.678"},
        {2, "HH:nn:ss.zzz", true, "13:04:05.678"},
        {2, "hh:nn:ss.zzz AMPM", false, "01:04:05.678 PM"},
        {2, "d.m.yy h:mm", false, "5.4.20 13:04"},
        {2, "yyyy-mm-dd'T'hh:nn:ss", false, "2020-04-05T13:04:05"},
        // UTC: 18 leap seconds in 2020, carried back over the minute.
        {3, "DD/MM/YYYY HH:nn:ss", false, "05/04/2020 13:03:47"},
        // Empty or no format: the default, the date only with the flag.
        {2, "", true, "2020-04-05 13:04:05"},
        {2, nullptr, false, "13:04:05"},
    };
    for (const Case& c : cases) EXPECT_EQ(TQVX_Scenario::FormatTime(c.mode, c.format, c.prefix, t), c.text) << c.format;
}

TEST(Scenario, TimeFormatOfManyRowsKeepsEachDay) {
    // One format object over times back and forth across days, as the rows
    // of a report: the date it keeps for a day never stands for another's.
    // 2020-04-05 is the Sunday of GPS week 2100; `date -u -d '2020-04-05 + 31 days'` is 2020-05-06.
    const gnss::models::GpsTime sunday = gnss::models::GpsTime{2100} * 604800 * S;
    const gnss::models::GpsTime times[] = {
        sunday + 86399 * S + 9990,  // the last millisecond of the day
        sunday + 86400 * S,         // the next day
        sunday + 43200 * S,         // back to the first
        sunday + 43201 * S,         // the same day again
        sunday + 31 * 86400 * S + 3723 * S,
    };
    struct Case {
        const char* format;
        std::vector<std::string> texts;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz",
         {"2020-04-05 23:59:59.999", "2020-04-06 00:00:00.000", "2020-04-05 12:00:00.000", "2020-04-05 12:00:01.000",
          "2020-05-06 01:02:03.000"}},
        // the date after the time of day
        {"hh:nn dd/mm/yyyy",
         {"23:59 05/04/2020", "00:00 06/04/2020", "12:00 05/04/2020", "12:00 05/04/2020", "01:02 06/05/2020"}},
        // a text before the date, and one between the date and the time
        {"'day' d', at' h:nn", {"day 5, at 23:59", "day 6, at 0:00", "day 5, at 12:00", "day 5, at 12:00", "day 6, at 1:02"}},
    };
    for (const Case& c : cases) {
        TTimeFormat format(2, c.format, false);
        for (size_t k = 0; k < std::size(times); ++k) EXPECT_EQ(format(times[k]), c.texts[k]) << c.format << " " << k;
    }
    // Before the GPS epoch (1980-01-06 00:00:00) the time of day counts from
    // the start of its calendar day, as the date does.
    TTimeFormat format(2, "yyyy-mm-dd hh:nn:ss.zzz", false);
    EXPECT_EQ(format(-1 * S), "1980-01-05 23:59:59.000");
    EXPECT_EQ(format(-1 * S + 10), "1980-01-05 23:59:59.001");
    EXPECT_EQ(format(0), "1980-01-06 00:00:00.000");
}

TEST(Scenario, VectorLengthBounds) {
    TQVX_Scenario s(nullptr);
    EXPECT_TRUE(s.VectorLengthAccepted(1e9));
    s.MinVectorLength = 10;
    EXPECT_FALSE(s.VectorLengthAccepted(10));
    EXPECT_TRUE(s.VectorLengthAccepted(10.001));
    s.MaxVectorLength = std::nan("");
    EXPECT_TRUE(s.VectorLengthAccepted(1e9));
}

TEST(Cameras, NewIdsStepByTwoAndScaleOfTheRing) {
    GnssTestDb db;
    TQVX_Camera a(db.param.get()), b(db.param.get());
    a.CameraType = "A";
    a.Save();
    b.Save();
    EXPECT_EQ(a.CameraID, 2);
    EXPECT_EQ(b.CameraID, 4);
    TQVX_Camera ring(db.param.get());
    ring.AddMarker(0, 0, 0, 0);
    ring.AddMarker(10, 0, 1, 0);
    ring.AddMarker(10, 10, 1, 1);
    EXPECT_NEAR(ring.ComputeScale(), 0.1 * (1 + 1 + 1) / 3 * 1.0 + 0 * 0, 1e-12 + 0.0);
    TQVX_Airplane plane(db.param.get());
    plane.Load(12345);
    EXPECT_EQ(plane.AirplaneID, 0);
    EXPECT_EQ(plane.Camera->CameraID, 0);
}

TEST(CameraEvents, HeaderGivesEachEventItsTime) {
    GnssTestDb db;
    TQVX_EventsHeader h(db.project.get(), db.param.get());
    h.FileID = 5;
    h.GPSTimeBeg = kT0;
    h.Write();
    TQVX_Event e(db.project.get());
    e.FileID = 5;
    e.EventTime = 12.5;
    e.GPSTime = 1;  // overridden by the header's rule
    e.EventName = "IMG1";
    e.Write();
    const int32_t first = e.EventID;
    e.Write();  // an existing row is edited
    EXPECT_EQ(e.EventID, first);
    auto rs = db.project->OpenRecordset(
        "SELECT EH.*, E.EventID, E.EventTime, E.GPSTime, E.EventName, E.Drift, E.Pitch, E.Roll FROM EventsHeader EH "
        "INNER JOIN Events E ON EH.FileID = E.FileID ORDER BY EH.FileID");
    TQVX_EventsHeader loaded(db.project.get(), db.param.get());
    loaded.LoadFromRecordset(*rs, true);
    ASSERT_EQ(loaded.Events.size(), 1u);
    EXPECT_EQ(loaded.Events[0]->GPSTime, kT0 + 125000);
    EXPECT_EQ(loaded.Events[0]->GetColumnText(4), "Float");
}

TEST(Occupation, FreeEventSequences) {
    struct Case {
        const char* what;
        std::vector<Ev> events;
        gnss::models::GpsTime finish;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"two _SIT in a row: the first ends at the second",
         {Ev{3, "STATIC", kT0}, Ev{4, "A", kT0}, Ev{4, "B", kT0 + 60 * S}},
         kT0 + 100 * S,
         {{"A", kT0, kT0 + 60 * S, true}, {"B", kT0 + 60 * S, kT0 + 100 * S, true}}},
        {"unnamed static spans are named after the file",
         {Ev{3, "STATIC", kT0}, Ev{3, "STATIC", kT0 + 10 * S}, Ev{3, "DYNAMIC", kT0 + 20 * S}},
         kT0 + 30 * S,
         {{"BASE_001", kT0, kT0 + 10 * S, true},
          {"BASE_002", kT0 + 10 * S, kT0 + 20 * S, true},
          {"", kT0 + 20 * S, kT0 + 30 * S, false}}},
        {"a span that ends before the file is not written",
         {Ev{3, "STATIC", kT0 - 20 * S}, Ev{3, "DYNAMIC", kT0}},
         kT0 + 5 * S,
         {{"", kT0, kT0 + 5 * S, false}}},
        {"equal begin and end is dropped", {Ev{3, "STATIC", kT0 + 10 * S}, Ev{3, "STATIC", kT0 + 10 * S}}, kT0 + 10 * S, {}},
        {"_SAV closes with its name", {Ev{4, "X", kT0}, Ev{6, "Y", kT0 + 7 * S}}, kT0 + 9 * S, {{"Y", kT0, kT0 + 7 * S, false}}},
    };
    for (const Case& c : cases) {
        GnssTestDb db;
        TQVX_Occupation occ(db.project.get(), nullptr);
        occ.FileID = 1;
        occ.BaseName = "BASE";
        occ.FileBeg = kT0;
        occ.FileEnd = kT0 + 100 * S;
        occ.PrepareForWrite();
        for (const Ev& e : c.events) Feed(occ, e);
        occ.FinishAt(c.finish);
        occ.EndWrite();
        EXPECT_EQ(Occupations(*db.project), c.rows) << c.what;
    }
}

TEST(Occupation, AntennaEventsAndRinexBlock) {
    struct Case {
        std::string param;
        double height, deltaH;
        bool slant, toARP;
    } cases[] = {{"1.5S", 1.5, 0, true, false}, {"1.5+0.1", 1.5, 0.1, false, true}, {"2.000V", 2.0, 0, false, true}};
    for (const Case& c : cases) {
        TQVX_Occupation occ(nullptr, nullptr);
        Feed(occ, Ev{2, c.param, kT0});
        EXPECT_DOUBLE_EQ(occ.Current.Antenna.Height, c.height) << c.param;
        EXPECT_DOUBLE_EQ(occ.Current.Antenna.DeltaH, c.deltaH) << c.param;
        EXPECT_EQ(occ.Current.Antenna.Slant, c.slant) << c.param;
        EXPECT_EQ(occ.Current.Antenna.ToARP, c.toARP) << c.param;
    }
    TQVX_Occupation occ(nullptr, nullptr);
    EXPECT_THROW(Feed(occ, Ev{10, "{not-a-guid}", kT0}), ExceptionQVX);
    Feed(occ, Ev{11, "  0x1F", kT0});
    EXPECT_EQ(occ.Current.VertexID, 31);
    Feed(occ, Ev{11, "12abc", kT0});
    EXPECT_EQ(occ.Current.VertexID, 12);
    EXPECT_THROW(occ.WriteAndClear(), ExceptionQVX);  // still closed

    // kT0 is 2043-05-23 03:33:20 GPS (`date -u -d '1980-01-06 + 2000000000 sec'`); values in
    // columns 1-60, labels from 61

    occ.Current.BegTime = kT0;
    occ.Current.EndTime = kT0 + 90 * S;
    occ.Current.Name = "P1";
    occ.Current.Static = false;
    occ.Current.Flags = ofSite | ofVertex;
    const std::string block = occ.RinexHeaderBlock();
    EXPECT_EQ(block,
              " 43  5 23  3 33 20.0000000  2  4"
              "\r\n" +
                  std::string("            *** FROM NOW ON KINEMATIC DATA! ***").append(13, ' ') +
                  "COMMENT"
                  "\r\nP1" +
                  std::string(58, ' ') +
                  "MARKER NAME"
                  "\r\nVertexID: 12" +
                  std::string(48, ' ') +
                  "COMMENT"
                  "\r\n  2043     5    23     3    34   50.0000000" +
                  std::string(17, ' ') + "TIME OF LAST OBS");
}

TEST(Occupation, StopsFromVelocities) {
    // speeds per epoch (1 s apart): 'o' slow, '#' fast; MaxSpeedCreateStop 0.5, MaxEpochCreateStop 3
    struct Case {
        const char* speeds;
        std::vector<Row> rows;
    } cases[] = {
        // segments end at their last epoch; the moving part after a stop carries its name
        {"###ooooo###",
         {{"", kT0, kT0 + 2 * S, false}, {"1", kT0 + 3 * S, kT0 + 7 * S, true}, {"1", kT0 + 8 * S, kT0 + 10 * S, false}}},
        {"##oo####", {{"", kT0, kT0 + 7 * S, false}}},  // the short slow run joins the moving part
        {"########", {{"", kT0, kT0 + 7 * S, false}}},
        {"oo######", {{"", kT0, kT0 + 7 * S, false}}},  // a short start still yields the moving span
        {"oooo", {{"1", kT0, kT0 + 3 * S, true}}},
    };
    for (const Case& c : cases) {
        GnssTestDb db;
        TQVX_ProjectProperties props(db.project.get(), db.param.get());
        props.MaxSpeedCreateStop = 0.5;
        props.MaxEpochCreateStop = 3;
        props.MakeCurrent();
        const std::string speeds = c.speeds;
        db.project->ExecuteBound(
            "INSERT INTO Recordset (FileID, Name, RecType, GPSTimeBeg, GPSTimeEnd) VALUES (1, 'r', 0, ?, ?)",
            {dao::Currency{kT0}, dao::Currency{kT0 + static_cast<gnss::models::GpsTime>(speeds.size() - 1) * S}});
        // an old occupation enclosing the whole span goes
        db.project->ExecuteBound("INSERT INTO Occupations (FileId, Name, BegTime, EndTime) VALUES (1, 'old', ?, ?)",
                                 {dao::Currency{kT0 - 100 * S}, dao::Currency{kT0 + 100 * S}});
        for (size_t i = 0; i < speeds.size(); ++i) {
            db.project->ExecuteBound("INSERT INTO Epochs (FileID, RecID, GPSTime, clcType) VALUES (1, 1, ?, 0)",
                                     {dao::Currency{kT0 + static_cast<gnss::models::GpsTime>(i) * S}});
            db.project->ExecuteBound("INSERT INTO Velocities (EpochID, clcType, X, Y, Z) VALUES (?, 0, ?, 0, 0)",
                                     {static_cast<int>(i + 1), speeds[i] == 'o' ? 0.1 : 2.0});
        }
        TQVX_Recordset r(db.project.get(), nullptr);
        r.LoadByID(1);
        r.SetRecType(2);
        r.MakeStopOccupations();
        EXPECT_EQ(Occupations(*db.project), c.rows) << c.speeds;
    }
    // no velocities: the old rows stay
    GnssTestDb db;
    db.project->ExecuteBound("INSERT INTO Recordset (FileID, Name, RecType) VALUES (1, 'r', 0)", {});
    db.project->ExecuteBound("INSERT INTO Occupations (FileId, Name, BegTime, EndTime) VALUES (1, 'old', 0, 0)", {});
    TQVX_Recordset r(db.project.get(), nullptr);
    r.LoadByID(1);
    r.SetRecType(2);
    r.MakeStopOccupations();
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Occupations"), 1);
}

TEST(Epoch, ProjectSatelliteListExclusionsApply) {
    GnssTestDb db;
    TQVX_ProjectProperties props(db.project.get(), db.param.get());
    props.SetDefaultSatellites();
    props.Sats->Items(2).SetExcluded(true);  // satellite 3
    props.MakeCurrent();
    TQVX_Epoch epoch(db.project.get(), db.param.get(), false);
    EXPECT_TRUE(epoch.ExcludedSatellites.test(3));
    EXPECT_FALSE(epoch.ExcludedSatellites.test(4));
}

TEST(Scenario, StoredByNameInTheParameterDatabase) {
    GnssTestDb db;
    TQVX_Scenario s(db.param.get());
    s.Name = "Aerial";
    s.MaxRMS = 3.5;
    s.SetReportMask(0x10004);
    s.Save();
    const int32_t id = s.ScenarioID;
    s.MaxRMS = 4.5;
    s.Save();  // the same name overwrites its row
    EXPECT_EQ(s.ScenarioID, id);
    EXPECT_EQ(Count(*db.param, "SELECT Count(*) FROM Scenario"), 1);
    TQVX_Scenario back(db.param.get());
    back.Load(id);
    EXPECT_EQ(back.Name, "Aerial");
    EXPECT_EQ(back.MaxRMS, 4.5);
    EXPECT_EQ(back.ReportMask(), 0x10004u);
    EXPECT_EQ(back.Sats->Count(), 60);  // the stored list was empty: the default satellites
    EXPECT_EQ(back.Sats->Items(36).Number, 38);
    back.Delete();
    EXPECT_EQ(Count(*db.param, "SELECT Count(*) FROM Scenario"), 0);
}

TEST(CameraEvents, HeadersOfTwoFilesSplitTheRows) {
    GnssTestDb db;
    for (int file : {5, 6}) {
        TQVX_EventsHeader h(db.project.get(), db.param.get());
        h.FileID = file;
        h.GPSTimeBeg = kT0;
        h.Write();
        for (int i = 0; i < file - 3; ++i) {
            TQVX_Event e(db.project.get());
            e.FileID = file;
            e.EventTime = i;
            e.Write();
        }
    }
    db.project->Execute("INSERT INTO ProcessedEvents (EventID, SolutionID, X, Y, Z) VALUES (1, 9, 1, 2, 3)");
    auto rs = db.project->OpenRecordset(
        "SELECT EH.*, E.EventID, E.EventTime, E.GPSTime, E.EventName, E.Drift, E.Pitch, E.Roll FROM EventsHeader EH "
        "INNER JOIN Events E ON EH.FileID = E.FileID ORDER BY EH.FileID, E.EventID");
    TQVX_EventsHeader first(db.project.get(), db.param.get()), second(db.project.get(), db.param.get());
    first.LoadFromRecordset(*rs, true);
    EXPECT_EQ(first.Events.size(), 2u);
    EXPECT_EQ(rs->GetInteger("FileID"), 6);  // left on the next file's first row
    second.LoadFromRecordset(*rs, true);
    EXPECT_EQ(second.Events.size(), 3u);
    EXPECT_TRUE(rs->Eof());
    // the processed position goes to the GIS tables under its solution's id
    auto objects = db.project->OpenRecordset("SELECT * FROM Objects WHERE ObjectID = 0");
    auto coords = db.project->OpenRecordset("SELECT * FROM Coords WHERE CoordID = 0");
    TGISTarget target{2, objects.get(), coords.get(), {}};
    first.Events[0]->CopyToGISLayer(target);
    first.Events[1]->CopyToGISLayer(target);  // not processed: nothing
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Objects WHERE ObjectName = '9' AND LayerID = 2"), 1);
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Coords WHERE X = 1 AND Z = 3"), 1);
}

TEST(ProjectProperties, GeoidNames) {
    GnssTestDb db;
    struct Dialogs : MessageDialogService {
        std::vector<std::string> shown;
        int Show(const MessageDialogRequest& r) override {
            shown.push_back(r.text);
            return mrOk;
        }
        void ShowStandardError(const std::string& text) override { shown.push_back(text); }
    };
    auto dialogs = std::make_shared<Dialogs>();
    const auto previous = SetMessageDialogService(dialogs);
    TQVX_ProjectProperties p(db.project.get(), db.param.get());
    p.SetGeoid("EGM96");  // never looks for a file
    EXPECT_EQ(p.GeoidSource, TQVX_ProjectProperties::GeoidKind::Egm96);
    EXPECT_TRUE(dialogs->shown.empty());
    db.param->ExecuteBound("INSERT INTO LocalGeoidHeader (GeoidName) VALUES (?)", {"Local 1"});
    p.SetGeoid("Local 1");
    EXPECT_EQ(p.GeoidSource, TQVX_ProjectProperties::GeoidKind::Local);
    p.SetGeoid("../../etc/passwd");
    EXPECT_EQ(p.GeoidSource, TQVX_ProjectProperties::GeoidKind::None);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_NE(dialogs->shown[0].find("not exists"), std::string::npos) << dialogs->shown[0];
    SetMessageDialogService(previous);
}

TEST(ProjectProperties, CoordinateTexts) {
    TQVX_ProjectProperties p(nullptr, nullptr);
    std::string a, b, h;
    p.FormatDisplayCoordinates(a, b, " ", false, h, 0, 0, 0);
    EXPECT_TRUE(a.empty() && b.empty() && h.empty());
    // grid: easting first, grouped by the separator, four decimals
    p.FormatCoordinates(a, b, false, " ", false, h, 12.34567, 5412345.12344, 376543.5);
    EXPECT_EQ(a, "376 543.5000");
    EXPECT_EQ(b, "5 412 345.1234");
    EXPECT_EQ(h, "12.3457");
    p.DecimalDegrees = true;
    p.FormatCoordinates(a, b, true, " ", false, h, 0, -33.5, 151.25);
    EXPECT_NE(a.find("151.25000000"), std::string::npos) << a;
    EXPECT_NE(b.find("33.50000000"), std::string::npos) << b;
}

TEST(Occupation, FailedInsertIsReported) {
    // the 16-bit VertexID column cannot hold 100000: the reader learns of it
    // and no half-written row stays behind
    GnssTestDb db;
    TQVX_Occupation occ(db.project.get(), nullptr);
    occ.FileID = 1;
    occ.FileBeg = kT0;
    occ.FileEnd = kT0 + 100 * S;
    occ.PrepareForWrite();
    Feed(occ, Ev{3, "STATIC", kT0});
    Feed(occ, Ev{11, "100000", kT0});
    EXPECT_THROW(occ.FinishAt(kT0 + 50 * S), ExceptionQVX);
    occ.EndWrite();
    EXPECT_EQ(Count(*db.project, "SELECT Count(*) FROM Occupations"), 0);
}
