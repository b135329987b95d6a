// The number of workers changes nothing in the processed project: the same
// project processed with one worker and with four gives the same Solution,
// Residuals, RTK_Results, RTK_Residuals and SNG_Solution rows, in the same
// order, to the last bit, whatever order the vectors' inputs were written
// and their runs ended in.
#include "MzRun.h"

#include "gnss/SatArray.h"

#include <chrono>
#include <thread>

using namespace mzrun;

namespace {

// The rows of the result tables as sqlite3 prints them in quote mode (reals
// with 20 significant digits, so a difference in the last bit shows), in
// the order they were written; the processing time is left out.
std::string ResultRows(const fs::path& folder, const fs::path& project) {
    const fs::path sql = folder / "rows.sql";
    std::ofstream(sql) << ".mode quote\n"
                          "UPDATE Solution SET ProcessDateTime = 0;\n"
                          "SELECT 'Solution', * FROM Solution ORDER BY rowid;\n"
                          "SELECT 'Residuals', * FROM Residuals ORDER BY rowid;\n"
                          "SELECT 'RTK_Results', * FROM RTK_Results ORDER BY rowid;\n"
                          "SELECT 'RTK_Residuals', * FROM RTK_Residuals ORDER BY rowid;\n"
                          "SELECT 'SNG_Solution', * FROM SNG_Solution ORDER BY rowid;\n";
    const Result r = Exec(folder, {"/bin/sh", "-c", "exec /usr/bin/sqlite3 \"$0\" < \"$1\"", project.string(), sql.string()});
    EXPECT_EQ(r.Code, 0) << r.Err;
    return r.Out;
}

size_t Count(const std::string& rows, const std::string& table) {
    size_t n = 0;
    for (size_t at = rows.find("'" + table + "',"); at != std::string::npos; at = rows.find("'" + table + "',", at + 1)) ++n;
    return n;
}

}  // namespace

TEST(mzprocessWorkers, OneAndFourWorkersWriteTheSameRows) {
    mztest::IsolatedFolder dir("mzprocess-workers-");
    // A third station: 3040's file under the marker 3041, its record set
    // kinematic (so the project holds static and kinematic vectors).
    const fs::path copy = dir.Path() / "30410920.05o";
    CopyAsMarker(Rinex("30400920.05o"), copy, "3041");
    const fs::path project = dir.Path() / "in.wqa";
    const Result made = Exec(dir.Path(), {Program(), "--new", project.string(), Rinex("07590920.05o"), Rinex("30400920.05o"),
                                          copy.string(), Rinex("07590920.05n"), Rinex("30400920.05n")});
    ASSERT_EQ(made.Code, 0) << made.Err;
    ASSERT_EQ(made.Summary(), "3 record sets, 3 sites, 3 vectors");
    {
        auto db = Open(project);
        db->ExecuteBound("UPDATE Project SET SaveResiduals = True", {});
        db->ExecuteBound("UPDATE Recordset SET RecType = 1 WHERE Name = '3041'", {});
    }
    std::string rows[2];
    const int workers[2] = {1, 4};
    for (int k = 0; k < 2; ++k) {
        const fs::path out = dir.Path() / ("out" + std::to_string(workers[k]) + ".wqa");
        const Result r = Exec(dir.Path(), {Program(), project.string(), out.string(), "--jobs", std::to_string(workers[k])});
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_NE(r.Summary().find("3 vectors, "), std::string::npos) << r.Summary();
        rows[k] = ResultRows(dir.Path(), out);
    }
    // Every table the comparison stands on holds rows.
    EXPECT_EQ(Count(rows[0], "Solution"), 3u) << rows[0].substr(0, 2000);
    EXPECT_GT(Count(rows[0], "Residuals"), 100u);
    EXPECT_GT(Count(rows[0], "RTK_Results"), 100u);
    EXPECT_GT(Count(rows[0], "RTK_Residuals"), 100u);
    EXPECT_TRUE(rows[0] == rows[1]) << "the rows of --jobs 1 and --jobs 4 differ";
}

// The satellite list each vector gets stored as its solution is written
// (read beside its runs by the thread that wrote its inputs) is the common
// list of its own two record sets over their common span, whichever thread
// read it: three vectors whose lists differ, processed with three workers.
TEST(mzprocessWorkers, EachVectorStoresTheSatellitesOfItsOwnRecordSets) {
    mztest::IsolatedFolder dir("mzprocess-workers-");
    // 3040's file under the marker 3041, cut after 00:39:30, so that the
    // vectors to 3041 span 40 minutes of the hour and see fewer satellites.
    const fs::path cut = dir.Path() / "30410920.05o";
    {
        std::ifstream in(Rinex("30400920.05o"));
        std::ofstream o(cut);
        bool header = true;
        for (std::string line; std::getline(in, line);) {
            if (header && line.find("MARKER NAME") != std::string::npos) line.replace(0, 4, "3041");
            // an epoch line: " 05  4  2  0 mm ss.sssssss"
            if (!header && line.rfind(" 05  4  2", 0) == 0 && std::stoi(line.substr(12, 3)) >= 40) break;
            if (line.find("END OF HEADER") != std::string::npos) header = false;
            o << line << "\n";
        }
    }
    const fs::path project = dir.Path() / "in.wqa";
    const Result made = Exec(dir.Path(),
                             {Program(), "--new", project.string(), Rinex("07590920.05o"), Rinex("30400920.05o"), cut.string(),
                              Rinex("07590920.05n"), Rinex("30400920.05n")},
                             60);
    ASSERT_EQ(made.Code, 0) << made.Err;
    ASSERT_EQ(made.Summary(), "3 record sets, 3 sites, 3 vectors");
    const fs::path out = dir.Path() / "out.wqa";
    const Result r = Exec(dir.Path(), {Program(), project.string(), out.string(), "--jobs", "3"}, 60);
    ASSERT_EQ(r.Code, 0) << r.Err;

    auto db = Open(out);
    std::vector<std::vector<uint8_t>> lists;
    auto vectors = db->OpenRecordset("SELECT * FROM [Vector] ORDER BY VectorID");
    for (; !vectors->Eof(); vectors->MoveNext()) {
        qvx::TQVX_SatArrayNew stored;
        stored.LoadFromField(*vectors);
        // The record sets' files and common span, as the project forms the vector.
        int32_t file[2] = {0, 0};
        gnss::models::GpsTime beg = 0, end = INT64_MAX;
        for (int k = 0; k < 2; ++k) {
            auto rec = db->OpenRecordsetBound("SELECT * FROM [Recordset] WHERE RecID = ?",
                                              {vectors->GetInteger(k == 0 ? "RecID1" : "RecID2")});
            ASSERT_FALSE(rec->Eof());
            file[k] = rec->GetInteger("FileID");
            beg = std::max(beg, rec->GetInt64("GPSTimeBeg"));
            end = std::min(end, rec->GetInt64("GPSTimeEnd"));
        }
        qvx::TQVX_SatArrayNew own;
        own.LoadCommonFromSatArray(*db, file[0], file[1], beg, end);
        EXPECT_GT(own.Count(), 4);
        EXPECT_TRUE(stored.ToBytes() == own.ToBytes()) << "vector " << vectors->GetInteger("VectorID");
        lists.push_back(stored.ToBytes());
    }
    ASSERT_EQ(lists.size(), 3u);
    // The lists tell the vectors apart, so that one stored with another's would show.
    EXPECT_TRUE(lists[0] != lists[1] && lists[0] != lists[2] && lists[1] != lists[2]);
}

// A worker starts its next engine before it reads what the last one wrote:
// with one worker, the first job's reading waits until the second job's
// command has begun (its file is there), which it never would if the
// worker read first. Every job is read and told once, the last one too,
// and a job that cannot start is read and told like the others.
TEST(mzprocessWorkers, TheNextEngineRunsWhileTheLastOnesResultsAreRead) {
    mztest::IsolatedFolder dir("mzprocess-pool-");
    const fs::path begun = dir.Path() / "second-begun";
    std::vector<mzp::EngineJob> jobs(4);
    for (size_t k = 0; k < jobs.size(); ++k) {
        jobs[k].Folder = dir.Path().string();
        jobs[k].Name = "job" + std::to_string(k);
        jobs[k].TimeLimit = 60;
    }
    jobs[0].Argv = {"/bin/true"};
    jobs[1].Argv = {"/bin/sh", "-c", "touch \"$0\"", begun.string()};
    jobs[2].Argv = {(dir.Path() / "no-such-engine").string()};
    jobs[3].Argv = {"/bin/true"};
    bool seenWhileReading = false;
    jobs[0].Then = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!fs::exists(begun) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        seenWhileReading = fs::exists(begun);
    };
    std::vector<int> read(jobs.size(), 0);
    for (size_t k = 1; k < jobs.size(); ++k) jobs[k].Then = [&read, k] { ++read[k]; };
    std::vector<std::string> told;
    mzp::LocalPool pool(1, mzp::LocalPool::Clock::time_point::max());
    std::vector<mzp::EngineJob*> all;
    for (mzp::EngineJob& j : jobs) all.push_back(&j);
    pool.Run(all, [&](mzp::EngineJob& j) { told.push_back(j.Name); });
    EXPECT_TRUE(seenWhileReading);
    EXPECT_EQ(told, (std::vector<std::string>{"job0", "job1", "job2", "job3"}));
    EXPECT_EQ(read, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_TRUE(jobs[0].Succeeded() && jobs[1].Succeeded() && jobs[3].Succeeded());
    EXPECT_EQ(jobs[2].Outcome, mzp::EngineJob::State::SpawnFailed);
}
