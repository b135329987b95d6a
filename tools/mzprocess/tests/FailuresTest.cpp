// What mzprocess does when things go wrong: each failure gives its exit
// code and one line on standard error, is told in the returned project's
// summary, and loses nothing (the input is never changed; vectors that did
// not fail keep their results). Stub engines stand in for a crashing,
// hanging or silent rnx2rtkp.
#include "MzRun.h"

#include "core/VersionControl.h"
#include "mztest/ProjectCopy.h"

using namespace mzrun;

namespace {

// A stub that answers the engine check like rnx2rtkp and then does body.
std::string Stub(const fs::path& folder, const std::string& name, const std::string& body) {
    const fs::path p = folder / name;
    WriteScript(p, "case \"$1\" in -\\?) echo 'usage: rnx2rtkp [option]... file file [...]'; exit 0;; esac\n" + body);
    return p.string();
}

// The -o file of the command line.
const char* kOutArg = "out=''; prev=''; for a in \"$@\"; do [ \"$prev\" = \"-o\" ] && out=\"$a\"; prev=\"$a\"; done\n";

std::string Bytes(const fs::path& p) { return mzp::ReadWholeFile(p.string()); }

}  // namespace

TEST(mzprocessFailures, EngineFailuresAreToldPerVector) {
    const struct {
        const char* name;
        std::string body;
        std::vector<std::string> args;
        const char* told;  // in the summary
        int fixed, floats, failed;
    } cases[] = {
        {"crash", "kill -SEGV $$\n", {}, "0759 - 3040: forward run: engine crashed (signal 11", 0, 0, 1},
        {"hang", "sleep 600\n", {"--time-limit", "2"}, "engine stopped after its time limit of 2 s", 0, 0, 1},
        {"silent", "exit 0\n", {}, "0759 - 3040: the engine gave no solution", 0, 0, 1},
        {"failing", "echo 'error : no obs data' >&2; exit 1\n", {}, "engine failed with exit code 1", 0, 0, 1},
        // A float solution at the last epoch: written, not for adjustment, with the reason.
        {"float",
         std::string(kOutArg) +
             "printf '1316 521970.000 -3978241.8 3382841.0 3649902.2 2 8 0.01 0.01 0.01 0 0 0 0 1.4\\n' > \"$out\"\n",
         {},
         "0759 - 3040: float: the engine's solution is float",
         0,
         1,
         0},
    };
    TwoStations s;
    const std::string before = Bytes(s.project);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(s.out);
        std::vector<std::string> argv{Program(),
                                      s.project.string(),
                                      s.out.string(),
                                      "--engine-kind",
                                      "rtklib",
                                      "--engine",
                                      Stub(s.dir.Path(), c.name, c.body)};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Result r = Exec(s.dir.Path(), argv);
        EXPECT_EQ(r.Code, 0) << r.Err;
        const std::string summary = r.Summary();
        EXPECT_NE(summary.find(c.told), std::string::npos) << summary;
        const std::string counts = "mzprocess: 1 vectors, " + std::to_string(c.fixed) + " fixed, " + std::to_string(c.floats) +
                                   " float" + (c.failed ? ", 1 failed" : "");
        EXPECT_NE(summary.find(counts), std::string::npos) << summary;
        auto out = Open(s.out);
        EXPECT_NE(Text(*out, "SELECT Comment FROM Project WHERE ProjID = 0").find(summary), std::string::npos);
        EXPECT_EQ(Value(*out, "SELECT Count (*) FROM Solution"), c.floats);
        EXPECT_EQ(Value(*out, "SELECT Count (*) FROM Solution WHERE EnableForAdjust"), 0);
        EXPECT_EQ(Bytes(s.project), before);
        if (c.floats == 0) continue;
        // The engine's ratio (1.4) stays in Contrast; ContrastRatio, which the
        // program's readers take as fixed from 1 up, says float, and so does the report.
        EXPECT_NEAR(Value(*out, "SELECT Contrast FROM Solution"), 1.4, 1e-9);
        EXPECT_LT(Value(*out, "SELECT ContrastRatio FROM Solution"), 1.0);
        out.reset();
        const fs::path dir = s.dir.Path() / "float-report";
        const Result rep = Exec(s.dir.Path(), {Program(), "--report", dir.string(), s.out.string()});
        ASSERT_EQ(rep.Code, 0) << rep.Err;
        std::string text;
        for (const auto& e : fs::directory_iterator(dir))
            for (char ch : Bytes(e.path()))
                if (ch != 0) text += ch;
        EXPECT_NE(text.find("Solution type:                Float"), std::string::npos) << text;
    }
}

// No engine: exit 4 naming the Debian package, both for the check and for a
// run of rnx2rtkp, which still returns the project with the reason in its
// summary; the default run, by the own engine, does not need rnx2rtkp.
TEST(mzprocessFailures, MissingEngineNamesThePackage) {
    TwoStations s;
    const std::string missing = (s.dir.Path() / "no-such-rnx2rtkp").string();
    const Result check = Exec(s.dir.Path(), {Program(), "--check-engine", "--engine", missing});
    EXPECT_EQ(check.Code, 4);
    EXPECT_NE(check.Err.find("rtklib"), std::string::npos) << check.Err;
    EXPECT_EQ(Exec(s.dir.Path(), {Program(), "--check-engine", "--engine", "/usr/bin/rnx2rtkp"}).Code, 0);
    // A program that runs but is not the engine.
    EXPECT_EQ(Exec(s.dir.Path(), {Program(), "--check-engine", "--engine", "/bin/true"}).Code, 4);
    // The check without a kind needs the own engine too; rnx2rtkp's alone does not.
    const std::string noOwn = "MZ_MZBASELINE=" + (s.dir.Path() / "no-such-mzbaseline").string();
    const Result ownCheck = Exec(s.dir.Path(), {"/usr/bin/env", noOwn, Program(), "--check-engine"});
    EXPECT_EQ(ownCheck.Code, 4);
    EXPECT_NE(ownCheck.Err.find("own baseline engine"), std::string::npos) << ownCheck.Err;
    EXPECT_EQ(Exec(s.dir.Path(), {"/usr/bin/env", noOwn, Program(), "--check-engine", "--engine-kind", "rtklib"}).Code, 0);

    const Result r =
        Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--engine-kind", "rtklib", "--engine", missing});
    EXPECT_EQ(r.Code, 4);
    EXPECT_NE(r.Err.find("rtklib"), std::string::npos) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_NE(r.Summary().find("0759 - 3040: engine missing"), std::string::npos) << r.Summary();
    auto out = Open(s.out);
    EXPECT_EQ(Value(*out, "SELECT Count (*) FROM Solution"), 0);
    out.reset();
    // The default needs rnx2rtkp only for what the own engine does not process.
    fs::remove(s.out);
    const Result own = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--engine", missing});
    EXPECT_EQ(own.Code, 0) << own.Err;
    EXPECT_NE(own.Summary().find("1 vectors, 1 fixed, 0 float;"), std::string::npos) << own.Summary();
    EXPECT_NE(own.Summary().find("0759 - 3040: processed by the program's own engine"), std::string::npos) << own.Summary();
}

// Input that is not a project, and a project of a newer program: nothing
// is written, the reason is one line. An older project is upgraded in the
// copy and processed; the input keeps its version.
TEST(mzprocessFailures, NotAProjectNewerAndOlderProjects) {
    TwoStations s;
    const fs::path text = s.dir.Path() / "notes.wqa";
    std::ofstream(text) << "not a database\n";
    const fs::path other = s.dir.Path() / "param.wqa";
    mztest::CopyParams(other);
    for (const fs::path& in : {text, other, s.dir.Path() / "missing.wqa"}) {
        const Result r = Exec(s.dir.Path(), {Program(), in.string(), s.out.string()});
        EXPECT_EQ(r.Code, 2) << in;
        EXPECT_NE(r.Err.find("is not a project"), std::string::npos) << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        EXPECT_FALSE(fs::exists(s.out));
    }
    const int current = qvx::TQVX_VersionControl().StepCount;
    const fs::path newer = s.dir.Path() / "newer.wqa";
    fs::copy_file(s.project, newer);
    Open(newer)->ExecuteBound("UPDATE Version SET num = ? WHERE ID = 1", {current + 1});
    const Result r = Exec(s.dir.Path(), {Program(), newer.string(), s.out.string()});
    EXPECT_EQ(r.Code, 3);
    EXPECT_NE(r.Err.find("newer"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(s.out));
    for (const auto& e : fs::directory_iterator(s.dir.Path()))
        EXPECT_EQ(e.path().filename().string().find("out.wqa"), std::string::npos) << e.path();

    // Of version 128: without the columns step 129 adds and the table of step 131 (the other later steps
    // change values only).
    const int before = 128;
    const fs::path older = s.dir.Path() / "older.wqa";
    fs::copy_file(s.project, older);
    {
        auto db = Open(older);
        db->Database().DeleteField("Solution", "RecID");
        db->Database().DeleteField("Solution", "Frame");
        db->Database().DeleteTableDef("PreciseClock_File");
        db->ExecuteBound("UPDATE Version SET num = ? WHERE ID = 1", {before});
    }
    const Result up = Exec(s.dir.Path(), {Program(), older.string(), s.out.string()});
    EXPECT_EQ(up.Code, 0) << up.Err;
    EXPECT_NE(up.Summary().find("project upgraded from version " + std::to_string(before)), std::string::npos) << up.Summary();
    auto out = Open(s.out);
    EXPECT_EQ(Value(*out, "SELECT num FROM Version WHERE ID = 1"), current);
    EXPECT_TRUE(out->FieldExists("Solution", "RecID"));
    EXPECT_TRUE(out->FieldExists("Solution", "Frame"));
    EXPECT_TRUE(out->TableExists("PreciseClock_File"));
    // The vector's solution, of no record set alone.
    EXPECT_EQ(Value(*out, "SELECT Count (*) FROM Solution WHERE EnableForAdjust AND VectorID > 0 AND RecID = 0"), 1);
    EXPECT_EQ(Value(*Open(older), "SELECT num FROM Version WHERE ID = 1"), before);
}

// No common epochs: the rover's epochs moved half a second off the base's.
TEST(mzprocessFailures, NoCommonEpochs) {
    TwoStations s;
    Open(s.project)->ExecuteBound(
        "UPDATE Epochs SET GPSTime = GPSTime + 0.5 WHERE RecID IN (SELECT RecID FROM Recordset WHERE Name = '3040')", {});
    const Result r = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string()});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Summary().find("0759 - 3040: no common epochs"), std::string::npos) << r.Summary();
    EXPECT_EQ(Value(*Open(s.out), "SELECT Count (*) FROM Solution"), 0);
}

// The time budget: three stations (3041 a copy of 3040 under another name),
// an engine that works only for 0759 - 3040 and hangs in the other two
// vectors' folders. What was left out is told; a resend with the default engine (the
// program's own) skips the vector whose solution is current and processes the rest.
TEST(mzprocessFailures, TimeBudgetAndResend) {
    mztest::IsolatedFolder dir("mzprocess-budget-");
    const fs::path copy = dir.Path() / "30410920.05o";
    {
        std::ifstream in(Rinex("30400920.05o"));
        std::ofstream o(copy);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("MARKER NAME") != std::string::npos) line.replace(0, 4, "3041");
            o << line << "\n";
        }
    }
    const fs::path project = dir.Path() / "in.wqa", out = dir.Path() / "out.wqa", again = dir.Path() / "again.wqa";
    const Result made = Exec(dir.Path(), {Program(), "--new", project.string(), Rinex("07590920.05o"), Rinex("30400920.05o"),
                                          copy.string(), Rinex("07590920.05n"), Rinex("30400920.05n")});
    ASSERT_EQ(made.Code, 0) << made.Err;
    ASSERT_EQ(made.Summary(), "3 record sets, 3 sites, 3 vectors");
    // dated today, as a project the program makes (days from 1899-12-30; 1970-01-01 is day 25569)
    {
        auto db = Open(project);
        auto created = db->OpenRecordsetBound("SELECT CreationDate FROM Project", {});
        ASSERT_FALSE(created->Eof());
        EXPECT_NEAR(created->GetDouble("CreationDate"), 25569 + std::time(nullptr) / 86400.0, 1.0);
    }
    const std::string stub =
        Stub(dir.Path(), "partial",
             "case \"$(ls base) $(ls rover)\" in 0759*3040*) exec /usr/bin/rnx2rtkp \"$@\";; esac\nsleep 600\n");
    const fs::path progress = dir.Path() / "progress.txt";
    const Result r = Exec(dir.Path(), {Program(), project.string(), out.string(), "--engine-kind", "rtklib", "--engine", stub,
                                       "--budget", "20", "--jobs", "6", "--progress", progress.string()});
    EXPECT_EQ(r.Code, 0) << r.Err;
    const std::string summary = r.Summary();
    EXPECT_NE(summary.find("3 vectors, 1 fixed, 0 float, 2 failed"), std::string::npos) << summary;
    EXPECT_NE(summary.find("the time budget ran out"), std::string::npos) << summary;
    EXPECT_NE(Bytes(progress).find("Done: "), std::string::npos);
    EXPECT_EQ(Value(*Open(out), "SELECT Count (*) FROM Solution"), 1);

    const Result resend = Exec(dir.Path(), {Program(), out.string(), again.string(), "--jobs", "2"});
    EXPECT_EQ(resend.Code, 0) << resend.Err;
    EXPECT_NE(resend.Summary().find(", 1 current"), std::string::npos) << resend.Summary();
    EXPECT_NE(resend.Summary().find("skipped: its solution is current"), std::string::npos) << resend.Summary();
    auto db = Open(again);
    EXPECT_EQ(Value(*db, "SELECT Count (*) FROM Solution"), 3);
    // Both summaries stay in the comment, oldest first.
    const std::string comment = Text(*db, "SELECT Comment FROM Project WHERE ProjID = 0");
    EXPECT_LT(comment.find(summary), comment.find(resend.Summary()));
}

// Vectors outside the project's length limits are left out, and told.
TEST(mzprocessFailures, VectorLengthLimits) {
    TwoStations s;
    // 0759 - 3040 is 3,335.39 m long.
    const struct {
        double min, max;
        bool kept;
    } cases[] = {{0, 0, true}, {0, 3000, false}, {3400, 0, false}, {3000, 3400, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + " " + std::to_string(c.max));
        const fs::path in = s.dir.Path() / "limits.wqa";
        fs::copy_file(s.project, in, fs::copy_options::overwrite_existing);
        // The project's own readout system rides along into the processed copy.
        Open(in)->ExecuteBound("UPDATE Project SET MinVectorLength = ?, MaxVectorLength = ?, ReadoutCoordSysID = 3",
                               {c.min, c.max});
        fs::remove(s.out);
        const Result r = Exec(s.dir.Path(), {Program(), in.string(), s.out.string()});
        EXPECT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(r.Summary().find("1 vectors, 0 fixed, 0 float, 1 left out; 0759 - 3040: outside the vector-length limits") !=
                      std::string::npos,
                  !c.kept)
            << r.Summary();
        EXPECT_EQ(Value(*Open(s.out), "SELECT Count (*) FROM Solution"), c.kept ? 1 : 0);
        EXPECT_EQ(Value(*Open(s.out), "SELECT ReadoutCoordSysID FROM Project WHERE ProjID = 0"), 3);
    }
}

// The progress file as the engine sees it while it runs: one line naming
// the vector, its kind and the share of the runs done.
TEST(mzprocessFailures, ProgressWhileTheEngineRuns) {
    TwoStations s;
    const fs::path progress = s.dir.Path() / "progress.txt", seen = s.dir.Path() / "seen.txt";
    const std::string stub = Stub(s.dir.Path(), "watching",
                                  "cat '" + progress.string() + "' >> '" + seen.string() + "'\nexec /usr/bin/rnx2rtkp \"$@\"\n");
    const Result r = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--engine-kind", "rtklib", "--engine",
                                         stub, "--progress", progress.string(), "--jobs", "1"});
    EXPECT_EQ(r.Code, 0) << r.Err;
    const std::string lines = Bytes(seen);
    EXPECT_NE(lines.find("Vector 1 of 1: 0759 - 3040, static, 0 %\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Vector 1 of 1: 0759 - 3040, static, 50 %\n"), std::string::npos) << lines;
    EXPECT_EQ(Bytes(progress), "Done: " + r.Summary() + "\n");
}
