// Kinematic and stop-and-go processing of 0759 - 3040 with 3040 as the
// rover, by rnx2rtkp and by the program's own engine: one RTK_Results row
// per solved epoch on the rover's own epoch times, fixed epochs on the
// static vector, stops of 3040 solved and the free ones snapped to their
// single-point solutions.
#include "MzRun.h"

#include <cmath>

using namespace mzrun;

namespace {

struct Xyz {
    double x, y, z;
};

double Apart(const Xyz& a, const Xyz& b) {
    return std::sqrt(std::pow(a.x - b.x, 2) + std::pow(a.y - b.y, 2) + std::pow(a.z - b.z, 2));
}

Xyz StaticVector(TwoStations& s) {
    SetStatic(s.project, 10, 1, qvx::kRtklibStaticEngine);
    const Result r = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--ar-mode", "fix-and-hold"});
    EXPECT_EQ(r.Code, 0) << r.Err;
    auto db = Open(s.out);
    return {Value(*db, "SELECT dX FROM Solution"), Value(*db, "SELECT dY FROM Solution"), Value(*db, "SELECT dZ FROM Solution")};
}

// The rover record set as kinematic (1) or stop and go (2), in a copy
// whose default kinematic settings are the static ones: 10°, no ionosphere
// model, both carriers, carrier fixed.
fs::path AsRover(TwoStations& s, int type, const std::string& name) {
    const fs::path p = s.dir.Path() / name;
    fs::copy_file(s.project, p, fs::copy_options::overwrite_existing);
    auto db = Open(p);
    db->ExecuteBound("UPDATE Recordset SET RecType = ? WHERE Name = '3040'", {type});
    db->ExecuteBound("UPDATE ProcessSettings SET SettingsID = 1 WHERE Engine = 1 AND [Default] AND NOT Static", {});
    db->ExecuteBound("UPDATE RTK_Settings SET Elev = 10, Iono = False, numChanW = 2, bMode = 3 WHERE SettingsID = 1", {});
    return p;
}

}  // namespace

TEST(mzprocessKinematic, EpochsJoinTheRoverAndFixesLieOnTheStaticVector) {
    TwoStations s;
    const Xyz ref = StaticVector(s);
    const fs::path in = AsRover(s, 1, "kinematic.wqa");
    Open(in)->ExecuteBound("UPDATE Project SET SaveResiduals = True", {});
    for (const std::string kind : {"rtklib", "own"}) {
        SCOPED_TRACE(kind);
        const fs::path out = s.dir.Path() / ("kinematic-out-" + kind + ".wqa");
        const Result r = Exec(s.dir.Path(), {Program(), in.string(), out.string(), "--engine-kind", kind});
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(r.Summary().find("processed by the program's own engine") != std::string::npos, kind == "own") << r.Summary();
        auto db = Open(out);
        EXPECT_EQ(Value(*db, "SELECT VectorType FROM Solution"), 1);
        const double rover = Value(*db, "SELECT RecID FROM Recordset WHERE Name = '3040'");
        const double rows = Value(*db, "SELECT Count (*) FROM RTK_Results");
        EXPECT_GT(rows, 100);
        EXPECT_EQ(Value(*db,
                        "SELECT Count (*) FROM RTK_Results R INNER JOIN Epochs E ON E.GPSTime = R.GPSTime "
                        "AND E.RecID = ?",
                        {rover}),
                  rows);
        const double fixed = Value(*db, "SELECT Count (*) FROM RTK_Results WHERE fix = 1");
        EXPECT_GT(fixed, 0);
        // A track counts epochs, with either engine: measured, float and fixed.
        EXPECT_EQ(Value(*db, "SELECT NumMeas FROM Solution"), rows);
        EXPECT_EQ(Value(*db, "SELECT NumFixed FROM Solution"), fixed);
        EXPECT_EQ(Value(*db, "SELECT NumAmbig FROM Solution"), rows - fixed);
        auto rs = db->OpenRecordsetBound("SELECT dX, dY, dZ, sXX FROM RTK_Results WHERE fix = 1", {});
        double worst = 0;
        while (!rs->Eof()) {
            worst = std::max(worst, Apart({rs->GetDouble("dX"), rs->GetDouble("dY"), rs->GetDouble("dZ")}, ref));
            EXPECT_GE(rs->GetDouble("sXX"), 0.0005 * 0.0005 - 1e-12);
            rs->MoveNext();
        }
        EXPECT_LT(worst, 0.03);
        // L1+L2 at 10°: the own engine fixes every epoch (rnx2rtkp -p 2 on the
        // same files leaves 6 of 120 float).
        if (kind == "own") EXPECT_EQ(fixed, rows);
        // Each epoch's carrier residuals (cycles) beside it: the satellites of
        // both bands, small at fixed epochs.
        const double residuals =
            Value(*db, "SELECT Count (*) FROM RTK_Residuals P INNER JOIN RTK_Results R ON R.ResultID = P.ResultID");
        EXPECT_GT(residuals, 8 * rows);
        EXPECT_LT(Value(*db,
                        "SELECT Max (Abs (P.Residual)) FROM RTK_Residuals P INNER JOIN RTK_Results R ON R.ResultID = P.ResultID "
                        "WHERE R.fix = 1"),
                  0.5);
    }
}

TEST(mzprocessKinematic, OwnEngineOnOneBandFixesNoWrongEpochAtFewSatellites) {
    TwoStations s;
    // The static hour the engine's tests and bench_mzprocess judge epochs by
    // (rnx2rtkp fix-and-hold, L1+L2 at 10°, through mzprocess). StaticVector,
    // the same from the project's own RINEX, lies 3.3 mm from it; against that
    // one the fixed epoch of 00:09:30 at 25° (five satellites, formal sigma
    // 2.9 cm) lies 3.15 cm off, against this one 2.84 cm: no margin to spare.
    const Xyz ref{-2022.77098, 468.63021, -2610.28848};
    struct Row {
        int elev;
        // Fixed epochs at least: the engine on the original files fixes 114 and
        // 47 of 120 (rnx2rtkp kinematic, forward, ratio 3: 114 with one 8 cm
        // off, and 109 with 16 of them 3 - 8 cm off, all at five satellites or
        // fewer).
        int leastFixed;
    } rows[] = {{15, 100}, {25, 40}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.elev) + " degrees, L1");
        const fs::path in = AsRover(s, 1, "l1-" + std::to_string(row.elev) + ".wqa");
        Open(in)->ExecuteBound("UPDATE RTK_Settings SET Elev = ?, numChanW = 1 WHERE SettingsID = 1", {row.elev});
        const fs::path out = s.dir.Path() / ("l1-out-" + std::to_string(row.elev) + ".wqa");
        const Result r = Exec(s.dir.Path(), {Program(), in.string(), out.string(), "--engine-kind", "own"});
        ASSERT_EQ(r.Code, 0) << r.Err;
        auto db = Open(out);
        EXPECT_GE(Value(*db, "SELECT Count (*) FROM RTK_Results WHERE fix = 1"), row.leastFixed);
        auto rs = db->OpenRecordsetBound("SELECT GPSTime, dX, dY, dZ, GPS FROM RTK_Results WHERE fix = 1", {});
        int few = 0;
        while (!rs->Eof()) {
            const double d = Apart({rs->GetDouble("dX"), rs->GetDouble("dY"), rs->GetDouble("dZ")}, ref);
            EXPECT_LT(d, 0.03) << rs->GetDouble("GPSTime") << " at " << rs->GetInteger("GPS") << " satellites";
            few += rs->GetInteger("GPS") <= 5 ? 1 : 0;
            rs->MoveNext();
        }
        // At 25° most fixed epochs have five satellites: the case the check is for.
        if (row.elev == 25) EXPECT_GT(few, 30);
    }
}

TEST(mzprocessKinematic, StopsAgreeWithTheStaticVector) {
    for (const std::string kind : {"rtklib", "own"}) {
        SCOPED_TRACE(kind);
        TwoStations s;
        const Xyz ref = StaticVector(s);
        const fs::path in = AsRover(s, 2, "stopgo.wqa"), out = s.dir.Path() / "stopgo-out.wqa";
        {
            auto db = Open(in);
            const double rover = Value(*db, "SELECT RecID FROM Recordset WHERE Name = '3040'");
            const double t0 = Value(*db, "SELECT GPSTimeBeg FROM Vector");
            // Three ten-minute stops; the second already snapped by hand (type 4) stays so.
            for (int k = 0; k < 3; ++k)
                db->ExecuteBound(
                    "INSERT INTO Stops (StopName, StopRecID, GPSTimeBeg, GPSTimeEnd, SnapedObjType, SnapID) VALUES (?, ?, ?, ?, "
                    "?, 0)",
                    {"S" + std::to_string(k), rover, t0 + 300 + 1200 * k, t0 + 900 + 1200 * k, k == 1 ? 4 : 0});
        }
        const Result r = Exec(s.dir.Path(), {Program(), in.string(), out.string(), "--engine-kind", kind});
        ASSERT_EQ(r.Code, 0) << r.Err;
        auto db = Open(out);
        EXPECT_EQ(Value(*db, "SELECT VectorType FROM Solution"), 2);
        EXPECT_EQ(Value(*db, "SELECT Count (*) FROM SNG_Solution"), 3);
        auto rs = db->OpenRecordsetBound(
            "SELECT G.SolutionID, G.dX, G.dY, G.dZ, G.SX, S.SnapedObjType, S.SnapID, S.StopName FROM SNG_Solution G "
            "INNER JOIN Stops S ON S.StopID = G.StopID ORDER BY S.StopName",
            {});
        int n = 0;
        while (!rs->Eof()) {
            SCOPED_TRACE(rs->GetString("StopName"));
            // rnx2rtkp by hand in kinematic mode on the original files puts the
            // means of the fixed epochs of these stops 4.9, 7.5 and 11.0 mm
            // from the static vector.
            EXPECT_LT(Apart({rs->GetDouble("dX"), rs->GetDouble("dY"), rs->GetDouble("dZ")}, ref), n == 2 ? 0.012 : 0.01);
            EXPECT_GE(rs->GetDouble("SX"), 0.0005 - 1e-9);
            if (n == 1) {
                EXPECT_EQ(rs->GetInteger("SnapedObjType"), 4);
            } else {
                EXPECT_EQ(rs->GetInteger("SnapedObjType"), 2);
                EXPECT_EQ(rs->GetInteger("SnapID"), rs->GetInteger("SolutionID"));
            }
            ++n;
            rs->MoveNext();
        }
        EXPECT_EQ(n, 3);
    }
}
