// mzprocess --new with what users hand it beside their files: zip archives
// (a day's files in one, read in its place; one that could harm the
// machine refused by name with the reason, the other files read), and a
// pair under one placeholder receiver number of which the user marks one
// the rover: that one alone is the rover, and the processed vector runs
// from the other to it. The file rows keep the paths the user gave.
#include "MzRun.h"

#include "mztest/SimulatedRinex.h"
#include "mztest/ZipArchives.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <utility>

using namespace mzrun;

namespace {

bool HasLine(const std::string& out, const std::string& line) {
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (l == line) return true;
    return false;
}

}  // namespace

TEST(mzprocessArchives, ArchivesThatCouldHarmAreToldAndTheOtherFilesRead) {
    using E = mztest::ZipEntry;
    const std::string nav = ReadText(Rinex("07590920.05n"));
    std::vector<E> day;
    for (const char* name : {"07590920.05o", "30400920.05o", "07590920.05n", "30400920.05n"})
        day.push_back({name, ReadText(Rinex(name)), E::File, E::Deflated});
    const struct {
        const char* archive;
        std::vector<E> entries;
        const char* told;
        bool withPair;  // the pair's plain files given beside the archive
    } cases[] = {
        {"climb.zip",
         {{"ok.21n", nav}, {"../../evil.21n", nav}},
         "climb.zip: refused: entry ../../evil.21n escapes the folder",
         true},
        {"one.zip", {{"../evil.21n", nav}}, "one.zip: refused: entry ../evil.21n escapes the folder", true},
        {"link.zip", {{"l", "/", E::Link}, {"ok.21n", nav}}, "link.zip: refused: entry l is a link", true},
        {"bomb.zip",
         {{"z.bin", "", E::File, E::Bzip2, 64 << 20}},
         "bomb.zip: refused: its entries unpack to more than 1000 times its size",
         true},
        {"day092.zip", day, "day092.zip: zip archive, 4 files unpacked", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        mztest::IsolatedFolder dir("mzprocess-zip-");
        const fs::path given = dir.Path() / "given" / "day";
        fs::create_directories(given);
        ASSERT_TRUE(mztest::MakeZip(given / c.archive, c.entries));
        std::vector<std::string> argv{Program(), "--new", (dir.Path() / "in.wqa").string(), (given / c.archive).string()};
        if (c.withPair)
            for (const char* name : {"07590920.05o", "30400920.05o", "07590920.05n", "30400920.05n"}) argv.push_back(Rinex(name));
        const Result r = Exec(dir.Path(), argv);
        EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
        EXPECT_TRUE(HasLine(r.Out, c.told)) << r.Out;
        EXPECT_EQ(r.Summary(), "2 record sets, 2 sites, 1 vectors") << r.Out;
        for (const fs::path& p : {given / "evil.21n", dir.Path() / "given" / "evil.21n", dir.Path() / "evil.21n"})
            EXPECT_FALSE(fs::exists(p)) << p;
    }
}

// The run's unpacking budget as the processing service gives it: a day's
// archive that fits is read, a packed file past what is left is refused by
// name, the other files read; a budget that is no count of bytes is refused.
TEST(mzprocessArchives, TheRunsUnpackingBudget) {
    using E = mztest::ZipEntry;
    mztest::IsolatedFolder dir("mzprocess-budget-");
    std::vector<E> day;
    for (const char* name : {"07590920.05o", "30400920.05o", "07590920.05n", "30400920.05n"})
        day.push_back({name, ReadText(Rinex(name)), E::File, E::Deflated});
    ASSERT_TRUE(mztest::MakeZip(dir.Path() / "day092.zip", day));
    uint64_t unpacked = 0;
    for (const E& e : day) unpacked += e.Data.size();
    // a second copy of the rover, gzipped: past what the day's archive leaves
    const std::string q = "'" + dir.Path().string() + "/";
    ASSERT_EQ(std::system(("gzip -c '" + Rinex("30400920.05o") + "' > " + q + "again.05o.gz'").c_str()), 0);
    const std::string budget = std::to_string(unpacked + 1000);
    const Result r = Exec(dir.Path(), {Program(), "--new", (dir.Path() / "in.wqa").string(), (dir.Path() / "day092.zip").string(),
                                       (dir.Path() / "again.05o.gz").string(), "--unpack-budget", budget});
    EXPECT_EQ(r.Code, 0) << r.Out << r.Err;
    EXPECT_TRUE(HasLine(r.Out, "day092.zip: zip archive, 4 files unpacked")) << r.Out;
    EXPECT_TRUE(HasLine(r.Out, "again.05o.gz: refused: unpacking it passes the job's unpacking budget of " + budget + " bytes"))
        << r.Out;
    EXPECT_EQ(r.Summary(), "2 record sets, 2 sites, 1 vectors") << r.Out;
    const Result bad =
        Exec(dir.Path(), {Program(), "--new", (dir.Path() / "x.wqa").string(), Rinex("07590920.05o"), "--unpack-budget", "-5"});
    EXPECT_EQ(bad.Code, 1);
    EXPECT_NE(bad.Err.find("--unpack-budget needs a count of bytes"), std::string::npos) << bad.Err;
}

// The simulators' pair (rec_num, 00000, unknown or a blank in both files'
// REC # line) made by mzprocess --new; the user marks one file's receiver
// the rover, as the source tree's "Rover to Rover Vectors" does; mzprocess
// then gives one vector, from the other file to the rover, fixed within
// 1 cm of the truth.
TEST(mzprocessArchives, OnePlaceholderNumberedReceiverMarkedRoverIsTheVectorsRover) {
    const struct {
        const char* number;
        bool baseFileIsRover;  // the file named BASE marked the rover
    } cases[] = {{"rec_num", true}, {"00000", false}, {"unknown", true}, {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.number + "'" + (c.baseFileIsRover ? ", BASE marked rover" : ", ROVR marked rover"));
        mztest::IsolatedFolder dir("mzprocess-rover-");
        simrinex::PairSimulation p;
        p.ReceiverNumber = c.number;
        p.Seconds = 300;
        {
            auto project = mztest::OpenProjectCopy(dir.Path() / "sim.wqa");
            auto param = mztest::OpenParamsCopy(dir.Path() / "simparam.zqd");
            ASSERT_GT(simrinex::WritePair(*project, *param, dir.Path(), p), 6);
        }
        const fs::path in = dir.Path() / "in.wqa", out = dir.Path() / "out.wqa";
        const Result made = Exec(
            dir.Path(), {Program(), "--new", in.string(), (dir.Path() / p.BaseName).string(), (dir.Path() / p.RoverName).string(),
                         (dir.Path() / p.GpsNavName).string(), (dir.Path() / p.GalileoNavName).string()});
        ASSERT_EQ(made.Code, 0) << made.Out << made.Err;
        const std::string rover = c.baseFileIsRover ? p.BaseName : p.RoverName;
        {
            auto db = Open(in);
            EXPECT_EQ(Value(*db, "SELECT Count (*) FROM Receiver"), 2);
            db->ExecuteBound(
                "UPDATE Receiver SET IsRover = TRUE WHERE ReceiverID IN (SELECT ReceiverID FROM RinexFiles "
                "WHERE OriginalFileName = ?)",
                {rover});
        }
        const Result r = Exec(dir.Path(), {Program(), in.string(), out.string()});
        ASSERT_EQ(r.Code, 0) << r.Out << r.Err;
        EXPECT_NE(r.Summary().find("1 vectors, 1 fixed"), std::string::npos) << r.Summary();
        auto db = Open(out);
        ASSERT_EQ(Value(*db, "SELECT Count (*) FROM Vector"), 1);
        ASSERT_EQ(Value(*db, "SELECT Count (*) FROM Solution"), 1);
        EXPECT_EQ(Text(*db,
                       "SELECT F.OriginalFileName FROM (Vector V INNER JOIN Recordset R ON V.RecID2 = R.RecID) "
                       "INNER JOIN RinexFiles F ON R.FileID = F.FileID"),
                  rover);
        // from the other file's truth to the rover's
        const double sign = c.baseFileIsRover ? -1 : 1;
        const double off = std::sqrt(std::pow(Value(*db, "SELECT dX FROM Solution") - sign * (p.Rover[0] - p.Base[0]), 2) +
                                     std::pow(Value(*db, "SELECT dY FROM Solution") - sign * (p.Rover[1] - p.Base[1]), 2) +
                                     std::pow(Value(*db, "SELECT dZ FROM Solution") - sign * (p.Rover[2] - p.Base[2]), 2));
        EXPECT_LT(off, 0.01);
    }
}

// The files are read where the user keeps them: every kind's file row holds
// the path given (made absolute), never a working copy's, and each account
// line names the file once; the files themselves are left as they were.
TEST(mzprocessNew, FileRowsKeepThePathsTheUserGave) {
    mztest::IsolatedFolder dir("mz-new-names-");
    const fs::path given = dir.Path() / "day 1";
    fs::create_directories(given);
    const std::string data = MZ_TESTDATA_DIR;
    const std::vector<std::pair<std::string, std::string>> files = {
        {Rinex("07590920.05n"), "07590920.05n"},
        {Rinex("30400920.05o"), "30400920.05o"},
        {data + "/qrl/07590920.qrl", "07590920.qrl"},
        {data + "/rtcm3/30400920_msm7.rtcm3", "30400920_msm7.rtcm3"},
        {data + "/ubx/ubx_20080526.ubx", "ubx_20080526.ubx"},
    };
    std::vector<std::string> argv{Program(), "--new", (dir.Path() / "in.wqa").string()};
    std::set<std::string> paths;
    for (const auto& [from, name] : files) {
        fs::copy_file(from, given / name);
        // given relative to the folder mzprocess runs in
        argv.push_back("day 1/" + name);
        paths.insert((given / name).string());
    }
    const Result made = Exec(dir.Path(), argv);
    ASSERT_TRUE(made.Code == 0 || made.Code == 5) << made.Out << made.Err;
    for (const auto& [from, name] : files) {
        EXPECT_EQ(ReadText(given / name), ReadText(from)) << name;
        if (name.ends_with(".05n")) continue;
        std::istringstream out(made.Out);
        int lines = 0;
        for (std::string l; std::getline(out, l);) {
            if (l.rfind(name + ": ", 0) == 0) ++lines;
            EXPECT_EQ(l.find(name + name.substr(name.rfind('.'))), std::string::npos) << l;
        }
        EXPECT_GE(lines, 1) << name << "\n" << made.Out;
    }
    auto db = Open(dir.Path() / "in.wqa");
    auto rs = db->OpenRecordset("SELECT DISTINCT FileName FROM RinexFiles");
    std::set<std::string> stored;
    for (; !rs->Eof(); rs->MoveNext()) stored.insert(rs->GetString("FileName"));
    paths.erase((given / "07590920.05n").string());
    EXPECT_EQ(stored, paths);
}
