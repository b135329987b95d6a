// The files a vector's engine run reads: RINEX 3.03 written by the
// project's own writer over the vector's span, with the cycle slip the
// receiver flagged kept, navigation beside them, and the engine given the
// base mark and both antennas.
#include "MzRun.h"

#include "gnss/SatArray.h"
#include "gnss/SatelliteSlots.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <map>

using namespace mzrun;

namespace {

std::vector<std::string> Lines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

fs::path OnlyFile(const fs::path& folder, const std::string& ending) {
    fs::path found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().string().size() >= ending.size() && e.path().string().ends_with(ending)) found = e.path();
    return found;
}

}  // namespace

TEST(mzprocessFiles, RinexOfTheVectorKeepsSlipsAndTheConfigurationIsMarkToMark) {
    TwoStations s;
    SetStatic(s.project, 10, 1, qvx::kRtklibStaticEngine);
    Open(s.project)->ExecuteBound("UPDATE Project SET SaveResiduals = True", {});
    const Result r = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--keep-work"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const auto w = r.Out.find("work: ");
    ASSERT_NE(w, std::string::npos);
    const fs::path work = r.Out.substr(w + 6, r.Out.find('\n', w) - w - 6);
    const fs::path v = work / "v1";
    const fs::path rover = OnlyFile(v / "rover", "o"), base = OnlyFile(v / "base", "o");
    ASSERT_FALSE(rover.empty());
    ASSERT_FALSE(base.empty());
    EXPECT_FALSE(OnlyFile(v / "base", "n").empty());
    const auto lines = Lines(rover);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].substr(0, 9), "     3.03");
    // 30400920.05o flags a slip on G01 L1 at 00:18:59.999 (loss-of-lock 1); the
    // file is written at the receiver's own time tags and the L1C there keeps the flag.
    bool seen = false;
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].rfind("> 2005 04 02 00 18 59.9990000", 0) == 0)
            for (size_t j = i + 1; j < lines.size() && lines[j][0] != '>'; ++j)
                if (lines[j].rfind("G01", 0) == 0) {
                    ASSERT_GE(lines[j].size(), 34u) << lines[j];
                    EXPECT_EQ(lines[j][33], '1') << lines[j];
                    seen = true;
                }
    EXPECT_TRUE(seen);
    // Every epoch of the hour, 120.
    int epochs = 0;
    for (const auto& l : lines) epochs += l.rfind("> ", 0) == 0;
    EXPECT_EQ(epochs, 120);
    // The base at its mark from the project, both antennas given.
    auto db = Open(s.project);
    const std::string conf = mzp::ReadWholeFile((v / "fwd.conf").string());
    char expect[64];
    std::snprintf(expect, sizeof expect, "=%.4f", Value(*db, "SELECT X FROM Site WHERE SiteName = '0759'"));
    EXPECT_NE(conf.find("ant2-postype       =xyz"), std::string::npos) << conf;
    EXPECT_NE(conf.find(std::string("ant2-pos1          ") + expect), std::string::npos) << conf;
    EXPECT_NE(conf.find("ant1-antdelu       =0.0000"), std::string::npos);
    EXPECT_NE(conf.find("ant2-antdelu       =0.0000"), std::string::npos);
    EXPECT_NE(mzp::ReadWholeFile((v / "bwd.conf").string()).find("pos1-soltype       =backward"), std::string::npos);
    // Residuals kept as asked: L1 and L2 carrier residuals in cycles, at rover epochs.
    auto out = Open(s.out);
    EXPECT_EQ(Value(*out, "SELECT Count (*) FROM Solution WHERE HasResiduals"), 1);
    EXPECT_GT(Value(*out, "SELECT Count (*) FROM Residuals WHERE Flags = 1"), 500);
    EXPECT_GT(Value(*out, "SELECT Count (*) FROM Residuals WHERE Flags = 2"), 500);
    EXPECT_LT(Value(*out, "SELECT Max (Abs (Residual)) FROM Residuals"), 0.5);
    EXPECT_EQ(Value(*out,
                    "SELECT Count (*) FROM Residuals R LEFT JOIN Epochs E ON E.GPSTime = R.GPSTime AND E.RecID = "
                    "(SELECT RecID FROM Recordset WHERE Name = '3040') WHERE E.EpochID IS NULL"),
              0);
    std::error_code ec;
    fs::remove_all(work, ec);
}

// Satellites excluded in the project's list (G01) and in the vector's own
// list (G03) are not written for the engine.
TEST(mzprocessFiles, ProjectAndVectorExclusionsLeaveSatellitesOut) {
    TwoStations s;
    {
        auto db = Open(s.project);
        auto rs = db->OpenRecordsetBound("SELECT * FROM Project WHERE ProjID = 0", {});
        // The default list (GPS 1 to 36, GLONASS 1 to 24), G01 excluded.
        qvx::TQVX_SatArrayNew sats;
        for (int n = 1; n <= 61; ++n) {
            if (n == 37) continue;
            auto sat = std::make_unique<qvx::TQVX_SatNew>();
            sat->Number = n;
            sat->SetUsed(true);
            sat->SetExcluded(n == gnss::models::MakeSatNumber(1, 1));
            sats.Add(std::move(sat));
        }
        rs->Edit();
        sats.SaveToField(*rs);
        rs->Update();
        auto vr = db->OpenRecordsetBound("SELECT * FROM Vector", {});
        qvx::TQVX_SatArrayNew own;
        auto g03 = std::make_unique<qvx::TQVX_SatNew>();
        g03->Number = gnss::models::MakeSatNumber(3, 1);
        g03->SetUsed(true);
        g03->SetExcluded(true);
        own.Add(std::move(g03));
        vr->Edit();
        own.SaveToField(*vr);
        vr->Update();
    }
    const Result r = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--keep-work"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const auto w = r.Out.find("work: ");
    ASSERT_NE(w, std::string::npos);
    const fs::path work = r.Out.substr(w + 6, r.Out.find('\n', w) - w - 6);
    for (const char* side : {"rover", "base"}) {
        SCOPED_TRACE(side);
        const auto lines = Lines(OnlyFile(work / "v1" / side, "o"));
        int g01 = 0, g03 = 0, g07 = 0;
        for (const auto& l : lines) {
            g01 += l.rfind("G01 ", 0) == 0;
            g03 += l.rfind("G03 ", 0) == 0;
            g07 += l.rfind("G07 ", 0) == 0;
        }
        EXPECT_EQ(g01, 0);
        EXPECT_EQ(g03, 0);
        EXPECT_EQ(g07, 120);  // G07 is in all 120 epochs of both files
    }
    EXPECT_EQ(Value(*Open(s.out), "SELECT Count (*) FROM Solution"), 1);
    std::error_code ec;
    fs::remove_all(work, ec);
}

// The work folders of a run go under $TMPDIR, private to the user, and are
// removed when the run ends unless --keep-work keeps them for reading.
TEST(mzprocessFiles, WorkFoldersArePrivateAndGoUnlessKept) {
    const mztest::TempFolder tmp("mzprocess-tmpdir-");
    const char* was = getenv("TMPDIR");
    const std::string saved = was ? was : "";
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    struct Restore {
        bool had;
        std::string value;
        ~Restore() { had ? setenv("TMPDIR", value.c_str(), 1) : unsetenv("TMPDIR"); }
    } restore{was != nullptr, saved};
    const auto leftovers = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(tmp.Path())) {
            const std::string name = e.path().filename().string();
            // the test's own folder (TwoStations) lies here too
            if (name.rfind("mzprocess-", 0) == 0 && name.rfind("mzprocess-test-", 0) != 0) found.push_back(e.path());
        }
        return found;
    };

    TwoStations s;  // mzprocess --new works in a folder of its own too
    EXPECT_TRUE(leftovers().empty());
    for (const bool keep : {false, true}) {
        std::vector<std::string> argv{Program(), s.project.string(), s.out.string()};
        if (keep) argv.push_back("--keep-work");
        const Result r = Exec(s.dir.Path(), argv);
        ASSERT_EQ(r.Code, 0) << r.Err;
        const auto left = leftovers();
        if (!keep) {
            EXPECT_TRUE(left.empty()) << left.front();
            continue;
        }
        ASSERT_EQ(left.size(), 1u);
        EXPECT_NE(r.Out.find("work: " + left[0].string() + "\n"), std::string::npos) << r.Out;
        struct stat st {};
        ASSERT_EQ(lstat(left[0].c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// A record set in several vectors over the same span and satellites is
// written once and linked into each vector's folder; over another span it
// is written again: every vector's files hold its own record sets over its
// own span, whichever thread wrote them first.
TEST(mzprocessFiles, ARecordSetIsWrittenOnceForTheVectorsOfTheSameSpan) {
    mztest::IsolatedFolder dir("mzprocess-test-");
    const fs::path copy = dir.Path() / "30410920.05o";
    CopyAsMarker(Rinex("30400920.05o"), copy, "3041");
    const fs::path project = dir.Path() / "in.wqa", out = dir.Path() / "out.wqa";
    const Result made = Exec(dir.Path(), {Program(), "--new", project.string(), Rinex("07590920.05o"), Rinex("30400920.05o"),
                                          copy.string(), Rinex("07590920.05n"), Rinex("30400920.05n")});
    ASSERT_EQ(made.Code, 0) << made.Err;
    ASSERT_EQ(made.Summary(), "3 record sets, 3 sites, 3 vectors");
    // The vector 3040 - 3041 over its first half hour only.
    std::map<int, std::pair<std::string, std::string>> names;  // by vector: base, rover
    int shortened = 0;
    {
        auto db = Open(project);
        auto rs = db->OpenRecordset(
            "SELECT v.VectorID, a.Name AS A, b.Name AS B FROM Vector v JOIN Recordset a ON a.RecID = v.RecID1 "
            "JOIN Recordset b ON b.RecID = v.RecID2");
        for (; !rs->Eof(); rs->MoveNext()) {
            names[rs->GetInteger("VectorID")] = {rs->GetString("A"), rs->GetString("B")};
            if (rs->GetString("A") != "0759" && rs->GetString("B") != "0759") shortened = rs->GetInteger("VectorID");
        }
        rs.reset();
        ASSERT_NE(shortened, 0);
        db->ExecuteBound("UPDATE Vector SET GPSTimeEnd = GPSTimeBeg + (GPSTimeEnd - GPSTimeBeg) / 2 WHERE VectorID = ?",
                         {shortened});
    }
    const Result r = Exec(dir.Path(), {Program(), project.string(), out.string(), "--jobs", "3", "--keep-work"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Summary().find("3 vectors, "), std::string::npos) << r.Summary();
    const auto w = r.Out.find("work: ");
    ASSERT_NE(w, std::string::npos);
    const fs::path work = r.Out.substr(w + 6, r.Out.find('\n', w) - w - 6);
    struct Written {
        std::string marker;
        int epochs = 0;
        ino_t inode = 0;
    };
    auto read = [](const fs::path& obs) {
        Written f;
        struct stat st {};
        if (stat(obs.c_str(), &st) == 0) f.inode = st.st_ino;
        for (const std::string& l : Lines(obs)) {
            if (l.find("MARKER NAME") != std::string::npos) f.marker = l.substr(0, l.find(' '));
            f.epochs += l.rfind("> ", 0) == 0;
        }
        return f;
    };
    std::map<std::pair<std::string, bool>, ino_t> inodes;  // by marker and whether over the whole span
    for (const auto& [id, ends] : names) {
        const fs::path v = work / ("v" + std::to_string(id));
        for (const auto& [sub, marker] : {std::pair{"base", ends.first}, std::pair{"rover", ends.second}}) {
            SCOPED_TRACE("v" + std::to_string(id) + " " + sub);
            const Written f = read(OnlyFile(v / sub, "o"));
            EXPECT_EQ(f.marker, marker);
            if (id == shortened) {
                EXPECT_TRUE(f.epochs > 50 && f.epochs < 70) << f.epochs;
            } else {
                EXPECT_EQ(f.epochs, 120);
            }
            EXPECT_FALSE(OnlyFile(v / sub, "n").empty());
            const auto [it, first] = inodes.try_emplace({marker, id != shortened}, f.inode);
            EXPECT_TRUE(first || it->second == f.inode) << "written twice";
        }
    }
    EXPECT_EQ(inodes.size(), 5u);  // 0759, 3040 and 3041 over the whole hour, 3040 and 3041 over its half
    std::error_code ec;
    fs::remove_all(work, ec);
}
