// What mzprocess does with a project it cannot trust and with outputs that
// are not plain files: a damaged file, a trigger or view the program's
// projects do not have, a linked table, an output that is the input or no
// regular file, a progress file that is a pipe, numbers past their range;
// and what a killed run leaves for the next one to clear. Nothing is
// written where it should not be, the input never changes, and each refusal
// is one line.
#include "MzRun.h"

#include "platform/Process.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace mzrun;

namespace {

std::string Bytes(const fs::path& p) { return mzp::ReadWholeFile(p.string()); }

void Sql(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " in " << sql;
    sqlite3_free(err);
    sqlite3_close(h);
}

size_t Lines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

constexpr int kLastPage = 1 << 30;

// A statement that never ends by itself: counting without a bound.
const char* kBurn = "SELECT count(*) FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x FROM c)";

}  // namespace

// Each kind of project that is not taken: exit 2, the reason in one line
// naming what was found, no output, the input unchanged, within seconds
// (the trigger would have held the run, and the service after it, for ever).
TEST(mzprocessOutside, ProjectsThatAreNotTaken) {
    TwoStations s;
    const struct {
        const char* name;
        std::string sql;   // run on a copy of the project
        int pageFill;      // >= 0: the page of this number overwritten with 0xFF instead (kLastPage: the file's last)
        const char* told;  // in the one line on standard error
    } cases[] = {
        {"burning trigger", std::string("CREATE TRIGGER burn AFTER UPDATE ON Project BEGIN ") + kBurn + "; END", -1,
         "holds what the program's projects do not have: trigger burn"},
        {"a known trigger's name on another body",
         std::string("DROP TRIGGER \"bool:Project:2\"; CREATE TRIGGER \"bool:Project:2\" AFTER UPDATE ON Project BEGIN ") +
             kBurn + "; END",
         -1, "trigger bool:Project:2"},
        {"a view of its own", std::string("CREATE VIEW Spin AS ") + kBurn, -1, "view Spin"},
        {"a linked table", "INSERT INTO __dao_links VALUES ('Other', ';DATABASE=/etc/passwd', 'x')", -1,
         "links tables of other files"},
        {"a damaged page", "", 3, "is damaged"},
        // Far from the schema, so that only the pass over the whole file finds it.
        {"a damaged page at the file's end", "", kLastPage, "is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = s.dir.Path() / "outside.wqa";
        fs::copy_file(s.project, in, fs::copy_options::overwrite_existing);
        if (c.pageFill >= 0) {
            // One 4 KiB page of 0xFF, as a bad sector or a broken copy leaves it.
            const auto number = c.pageFill == kLastPage ? fs::file_size(in) / 4096 - 1 : static_cast<uintmax_t>(c.pageFill);
            std::fstream f(in, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(static_cast<std::streamoff>(4096 * number));
            const std::string page(4096, '\xFF');
            f.write(page.data(), static_cast<std::streamsize>(page.size()));
        } else {
            Sql(in, c.sql);
        }
        const std::string before = Bytes(in);
        fs::remove(s.out);
        const auto t0 = std::chrono::steady_clock::now();
        const Result r = Exec(s.dir.Path(), {Program(), in.string(), s.out.string(), "--budget", "30"}, 60);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
        EXPECT_EQ(r.Code, 2) << r.Err;
        EXPECT_NE(r.Err.find(c.told), std::string::npos) << r.Err;
        EXPECT_EQ(Lines(r.Err), 1u) << r.Err;
        EXPECT_FALSE(fs::exists(s.out));
        // The copy made while the file was checked goes with the refusal.
        for (const auto& e : fs::directory_iterator(s.out.parent_path()))
            EXPECT_NE(e.path().filename().string().rfind(s.out.filename().string() + ".tmp-", 0), 0u) << e.path();
        EXPECT_EQ(Bytes(in), before);
        // The service's note on what it gives back is refused the same way.
        const Result note = Exec(s.dir.Path(), {Program(), "--add-comment", in.string(), "a line"}, 60);
        EXPECT_EQ(note.Code, 2) << note.Err;
        EXPECT_EQ(Bytes(in), before);
    }
    // A sound project takes the note as a line of its comment, and is processed;
    // it is one the program has saved since, with a Yes/No column of a later
    // version (whose keeping writes the table's Yes/No triggers anew).
    const fs::path in = s.dir.Path() / "sound.wqa";
    fs::copy_file(s.project, in, fs::copy_options::overwrite_existing);
    {
        auto db = Open(in);
        const qvx::RFieldDesc field{"ShowSatellites", dao::dbBoolean, 0};
        db->AddFields("Project", std::span<const qvx::RFieldDesc>(&field, 1));
        db->ExecuteBound("UPDATE Project SET Comment = 'first'", {});
    }
    const Result note = Exec(s.dir.Path(), {Program(), "--add-comment", in.string(), "2026-01-01: not processed: why"});
    EXPECT_EQ(note.Code, 0) << note.Err;
    EXPECT_EQ(Text(*Open(in), "SELECT Comment FROM Project WHERE ProjID = 0"), "first\r\n2026-01-01: not processed: why");
    const Result r = Exec(s.dir.Path(), {Program(), in.string(), s.out.string(), "--budget", "60"});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Summary().find("1 vectors, 1 fixed"), std::string::npos) << r.Summary();
}

// The pages are checked while the vectors' inputs are written: a page
// damaged far from the schema, at any worker count, still stops the run
// before any engine starts (an engine that marks each run it is given
// leaves no mark), with the one line and exit code of every damaged file.
TEST(mzprocessOutside, ADamagedFileRunsNoEngine) {
    TwoStations s;
    const fs::path in = s.dir.Path() / "damaged.wqa", mark = s.dir.Path() / "engine-ran";
    fs::copy_file(s.project, in, fs::copy_options::overwrite_existing);
    {
        std::fstream f(in, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(fs::file_size(in) - 4096));
        const std::string page(4096, '\xFF');
        f.write(page.data(), static_cast<std::streamsize>(page.size()));
    }
    const fs::path engine = s.dir.Path() / "engine.sh";
    WriteScript(engine,
                "case \"$1\" in -\\?) echo 'usage: rnx2rtkp [option]... file file [...]'; exit 0;; esac\n"
                "echo \"$@\" >> '" +
                    mark.string() + "'\nexec /usr/bin/rnx2rtkp \"$@\"\n");
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const Result r = Exec(
            s.dir.Path(),
            {Program(), in.string(), s.out.string(), "--jobs", jobs, "--engine-kind", "rtklib", "--engine", engine.string()}, 60);
        EXPECT_EQ(r.Code, 2) << r.Err;
        EXPECT_NE(r.Err.find("is damaged"), std::string::npos) << r.Err;
        EXPECT_EQ(Lines(r.Err), 1u) << r.Err;
        EXPECT_FALSE(fs::exists(s.out));
        EXPECT_FALSE(fs::exists(mark)) << Bytes(mark);
    }
    // The same engine on the sound file is given the vector's two runs.
    const Result r = Exec(
        s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--engine-kind", "rtklib", "--engine", engine.string()});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(Lines(Bytes(mark)), 2u) << Bytes(mark);
}

// An output that is a symbolic link: followed as the user gave it, and
// said; refused where the processing service runs mzprocess (--no-links), the
// file it names left unmade.
TEST(mzprocessOutside, AnOutputThatIsALink) {
    TwoStations s;
    const fs::path target = s.dir.Path() / "elsewhere.wqa", link = s.dir.Path() / "link.wqa";
    fs::create_symlink(target, link);
    const Result refused = Exec(s.dir.Path(), {Program(), s.project.string(), link.string(), "--no-links"});
    EXPECT_EQ(refused.Code, 1) << refused.Err;
    EXPECT_NE(refused.Err.find(link.string() + " is a symbolic link, which is not followed here"), std::string::npos)
        << refused.Err;
    EXPECT_FALSE(fs::exists(target));
    const Result followed = Exec(s.dir.Path(), {Program(), s.project.string(), link.string()});
    EXPECT_EQ(followed.Code, 0) << followed.Err;
    EXPECT_NE(followed.Err.find(link.string() + " is a symbolic link: " + target.string() + " is written"), std::string::npos)
        << followed.Err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_regular_file(target));
    // a project changed in place through a link, likewise
    const Result comment = Exec(s.dir.Path(), {Program(), "--add-comment", link.string(), "note", "--no-links"});
    EXPECT_EQ(comment.Code, 1);
    EXPECT_NE(comment.Err.find("not followed here"), std::string::npos) << comment.Err;
}

// Outputs that are not a regular file or a new name, and the input under
// another name: refused before any work, nothing written beside them, the
// input unchanged. A progress file that is a pipe is written in place (a
// rename would put a plain file where the pipe was).
TEST(mzprocessOutside, OutputsThatAreNotPlainFiles) {
    TwoStations s;
    const fs::path folder = s.dir.Path() / "folder", fifo = s.dir.Path() / "fifo", hard = s.dir.Path() / "hard.wqa",
                   soft = s.dir.Path() / "soft.wqa";
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_hard_link(s.project, hard);
    fs::create_symlink(s.project, soft);
    const std::string before = Bytes(s.project);
    const struct {
        std::vector<std::string> args;
        const char* told;
    } cases[] = {
        {{s.project.string(), s.project.string()}, "is the input"},
        {{s.project.string(), hard.string()}, "is the input"},
        {{s.project.string(), soft.string()}, "is the input"},
        {{s.project.string(), folder.string()}, "is not a regular file"},
        {{s.project.string(), fifo.string()}, "is not a regular file"},
        {{s.project.string(), s.out.string(), "--progress", folder.string()}, "is no file to write to"},
        {{s.project.string(), s.out.string(), "--progress", s.project.string()}, "is the input or the output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + (c.args.size() > 2 ? " " + c.args[3] : std::string()));
        std::vector<std::string> argv{Program()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Result r = Exec(s.dir.Path(), argv);
        EXPECT_EQ(r.Code, 1) << r.Err;
        EXPECT_NE(r.Err.find(c.told), std::string::npos) << r.Err;
        EXPECT_EQ(Lines(r.Err), 1u) << r.Err;
        EXPECT_EQ(Bytes(s.project), before);
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_TRUE(fs::is_symlink(soft));
        EXPECT_FALSE(fs::exists(s.out));
        for (const auto& e : fs::directory_iterator(s.dir.Path()))
            EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    }
    // The pipe as progress file: its reader gets every line, the pipe stays one.
    std::string heard;
    std::thread reader([&] {
        std::ifstream pipe(fifo);
        for (std::string line; std::getline(pipe, line);) heard += line + "\n";
    });
    // Held open while the run writes, so that the reader sees one stream to its end;
    // the open waits for the reader, so no line of the run finds the pipe without one.
    const int keep = ::open(fifo.c_str(), O_WRONLY);
    const Result r = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--progress", fifo.string()});
    ::close(keep);
    reader.join();
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_NE(heard.find("Opening "), std::string::npos) << heard;
    EXPECT_NE(heard.find("Done: " + r.Summary() + "\n"), std::string::npos) << heard;
}

// Numbers past their range are refused as usage errors: a budget so large
// that its deadline overflowed once left every vector out.
TEST(mzprocessOutside, NumbersPastTheirRange) {
    TwoStations s;
    const struct {
        const char* option;
        const char* value;
    } cases[] = {{"--budget", "9223372036"}, {"--budget", "inf"},      {"--budget", "nan"},     {"--budget", "1e400"},
                 {"--budget", "2592001"},    {"--budget", "0"},        {"--time-limit", "inf"}, {"--time-limit", "9223372036"},
                 {"--sigma-scale", "nan"},   {"--sigma-scale", "inf"}, {"--jobs", "nan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        const Result r = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), c.option, c.value});
        EXPECT_EQ(r.Code, 1) << r.Err;
        EXPECT_NE(r.Err.find(std::string("mzprocess: ") + c.option), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(s.out));
    }
    const Result r = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string(), "--budget", "2592000"});
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Summary().find("time budget"), std::string::npos) << r.Summary();
}

// A run killed while its engine runs: the engine ends with it, and what it
// left (the output's temporary, its work folder) goes with the next run.
TEST(mzprocessOutside, AKilledRunLeavesNothingRunning) {
    TwoStations s;
    const fs::path tmp = s.dir.Path() / "tmp", pidFile = s.dir.Path() / "engine.pid";
    fs::create_directories(tmp);
    const fs::path stub = s.dir.Path() / "sleeper";
    WriteScript(stub, "case \"$1\" in -\\?) echo 'usage: rnx2rtkp [option]... file file [...]'; exit 0;; esac\necho $$ > '" +
                          pidFile.string() + ".part'\nmv '" + pidFile.string() + ".part' '" + pidFile.string() +
                          "'\nexec sleep 600\n");
    auto run = platform::StartProcess("/usr/bin/env", {"TMPDIR=" + tmp.string(), Program(), s.project.string(), s.out.string(),
                                                       "--engine-kind", "rtklib", "--engine", stub.string()});
    ASSERT_TRUE(run);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(pidFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(pidFile));
    const pid_t engine = std::stoi(Bytes(pidFile));
    ASSERT_EQ(::kill(engine, 0), 0);
    ::kill(run->Pid(), SIGKILL);
    EXPECT_EQ(run->Wait(60000).value_or(-1), 128 + SIGKILL);
    // The engine goes with its parent (its process group is its own).
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ended = ::kill(engine, 0) != 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(ended) << "engine " << engine << " still runs";
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(s.dir.Path()))
        if (e.path().filename().string().rfind("out.wqa.tmp-", 0) == 0) left.push_back(e.path());
    for (const auto& e : fs::directory_iterator(tmp))
        if (e.path().filename().string().rfind("mzprocess-", 0) == 0) left.push_back(e.path());
    ASSERT_EQ(left.size(), 2u);
    // Older than the moment between a file's making and its lock, as a dead run's leftovers are.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const fs::path& p : left) fs::last_write_time(fs::is_directory(p) ? p / ".lock" : p, old);
    const Result again = Exec(
        s.dir.Path(), {"/usr/bin/env", "TMPDIR=" + tmp.string(), Program(), s.project.string(), s.out.string(), "--keep-work"});
    EXPECT_EQ(again.Code, 0) << again.Err;
    for (const fs::path& p : left) EXPECT_FALSE(fs::exists(p)) << p;
    // The kept work folder is the user's: no later run takes it.
    size_t kept = 0;
    for (const auto& e : fs::directory_iterator(tmp))
        kept += e.path().filename().string().rfind("mzprocess-", 0) == 0 && !fs::exists(e.path() / ".lock");
    EXPECT_EQ(kept, 1u);
}
