// Processing on a Slurm cluster: a cluster of one node on loopback
// (slurm_cluster.py, started by each test) runs the project's engine jobs
// as the tasks of one job array. The rows written are those of a local run;
// a task that ends without an outcome runs again, a job cancelled as a
// whole keeps what finished, a node taken down mid-run costs nothing, a
// run of the same name takes over a stopped run's jobs, and the engine's own
// failures read as they do locally.
#include "MzRun.h"

#include "Slurm.h"
#include "mztest/SlurmCluster.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <set>
#include <thread>

using namespace mzrun;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(60);

std::string ClusterScript() { return std::string(MZ_SOURCE_DIR) + "/tools/mzprocess/tests/slurm_cluster.py"; }

// The project's `.dump` with what differs between any two runs masked: the
// processing times, dates (the summary's) and GUIDs.
std::string Dump(const fs::path& folder, const fs::path& project) {
    const fs::path copy = folder / ("dump-" + project.filename().string());
    fs::copy_file(project, copy, fs::copy_options::overwrite_existing);
    {
        auto db = Open(copy);
        db->ExecuteBound("UPDATE Solution SET ProcessDateTime = 0", {});
    }
    const Result r = Exec(folder, {"/usr/bin/sqlite3", copy.string(), ".dump"});
    EXPECT_EQ(r.Code, 0) << r.Err;
    static const std::regex date(R"(\d{4}-\d\d-\d\d \d\d:\d\d)");
    static const std::regex guid(R"(\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}?)");
    return std::regex_replace(std::regex_replace(r.Out, date, "DATE"), guid, "GUID");
}

// The dump without the project's comment (where the summary tells of runs again).
std::string DumpWithoutComment(const fs::path& folder, const fs::path& project) {
    const fs::path copy = folder / ("nocomment-" + project.filename().string());
    fs::copy_file(project, copy, fs::copy_options::overwrite_existing);
    Open(copy)->ExecuteBound("UPDATE Project SET Comment = ''", {});
    return Dump(folder, copy);
}

// mzprocess started in the background, its output in files of the folder.
class Child {
public:
    Child(const fs::path& folder, const std::vector<std::string>& args, const std::string& tag) : folder_(folder), tag_(tag) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (folder / (tag + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (folder / (tag + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> a = args;
        std::vector<char*> argv;
        for (auto& s : a) argv.push_back(s.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0) Kill();
    }
    // The exit code, 128 + the signal; -1 when it outlived the deadline (then it is killed).
    int Wait(std::chrono::seconds limit = std::chrono::seconds(240)) {
        const auto end = Clock::now() + limit;
        int status = 0;
        while (Clock::now() < end) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        Kill();
        return -1;
    }
    void Kill() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    Result Outcome() const {
        Result r;
        r.Out = mzp::ReadWholeFile((folder_ / (tag_ + ".out")).string());
        r.Err = mzp::ReadWholeFile((folder_ / (tag_ + ".err")).string());
        return r;
    }

private:
    fs::path folder_;
    std::string tag_;
    pid_t pid_ = -1;
};

// The start of a stand-in engine: it answers mzprocess's check as rnx2rtkp does.
std::string AnswersCheck() { return "if [ \"$1\" = \"-?\" ]; then echo rnx2rtkp; exit 0; fi\n"; }

// Waits for the condition, looking every 100 ms, a minute at most.
bool WaitFor(const std::function<bool()>& condition) {
    const auto end = Clock::now() + kDeadline;
    while (Clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// Three stations of 2005 day 92 (0759, 3040 and 3040's file as 3041, a
// kinematic record set): one static and two kinematic vectors, residuals kept.
class Cluster : public ::testing::Test {
protected:
    void SetUp() override {
        cluster_ = std::make_unique<mztest::SlurmCluster>(ClusterScript(), (dir.Path() / "cluster").string());
        if (!cluster_->Ready()) GTEST_SKIP() << "no Slurm cluster on this machine: " << cluster_->why;
        fs::create_directories(shared);
        const fs::path copy = dir.Path() / "30410920.05o";
        CopyAsMarker(Rinex("30400920.05o"), copy, "3041");
        const Result made = Exec(dir.Path(), {Program(), "--new", project.string(), Rinex("07590920.05o"), Rinex("30400920.05o"),
                                              copy.string(), Rinex("07590920.05n"), Rinex("30400920.05n")});
        ASSERT_EQ(made.Code, 0) << made.Err;
        ASSERT_EQ(made.Summary(), "3 record sets, 3 sites, 3 vectors");
        auto db = Open(project);
        db->ExecuteBound("UPDATE Project SET SaveResiduals = True", {});
        db->ExecuteBound("UPDATE Recordset SET RecType = 1 WHERE Name = '3041'", {});
    }

    std::vector<std::string> OnCluster(const fs::path& out, std::vector<std::string> extra = {}) const {
        std::vector<std::string> argv{Program(), project.string(), out.string(),   "--scheduler",
                                      "slurm",   "--shared-dir",   shared.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

    // The reference for runs through the stand-in engines below: rnx2rtkp on this machine's workers.
    Result LocalRtklib(const fs::path& out) const {
        return Exec(dir.Path(), {Program(), project.string(), out.string(), "--jobs", "6", "--engine-kind", "rtklib", "--engine",
                                 "/usr/bin/rnx2rtkp"});
    }

    // An rnx2rtkp that takes its time, so that a test can act while its tasks run.
    fs::path SlowEngine(int seconds) const {
        const fs::path p = shared / "slow-rnx2rtkp";
        WriteScript(p, "sleep " + std::to_string(seconds) + "\nexec /usr/bin/rnx2rtkp \"$@\"\n");
        return p;
    }

    std::string Squeue(const std::string& format, const std::string& extra = {}) const {
        std::vector<std::string> argv{"/usr/bin/squeue", "--noheader", "--array", "--states=all", "--format=" + format};
        if (!extra.empty()) argv.push_back(extra);
        return Exec(dir.Path(), argv, 60).Out;
    }
    int Running() const {
        int n = 0;
        for (const std::string& s : mzp::Lines(Squeue("%T"))) n += s == "RUNNING";
        return n;
    }
    void Control(const std::vector<std::string>& argv) const {
        const Result r = Exec(dir.Path(), argv, 60);
        EXPECT_EQ(r.Code, 0) << argv[0] << ": " << r.Err;
    }
    // The one run folder in the shared folder.
    fs::path RunFolder() const {
        for (const auto& e : fs::directory_iterator(shared))
            if (e.is_directory()) return e.path();
        return {};
    }

    mztest::IsolatedFolder dir{"mzprocess-slurm-"};
    std::unique_ptr<mztest::SlurmCluster> cluster_;
    fs::path shared = dir.Path() / "shared";
    fs::path project = dir.Path() / "in.wqa";
};

}  // namespace

TEST_F(Cluster, TheClusterWritesTheRowsOfALocalRun) {
    const fs::path local = dir.Path() / "local.wqa", remote = dir.Path() / "slurm.wqa";
    const Result a = Exec(dir.Path(), {Program(), project.string(), local.string(), "--jobs", "4"});
    ASSERT_EQ(a.Code, 0) << a.Err;
    const Result check = Exec(dir.Path(), {Program(), "--check-engine", "--scheduler", "slurm", "--shared-dir", shared.string()});
    EXPECT_EQ(check.Code, 0) << check.Err;
    EXPECT_NE(check.Out.find("the Slurm cluster answers: mz* up 1 idle (1 node taking jobs)"), std::string::npos) << check.Out;
    const Result b = Exec(dir.Path(), OnCluster(remote, {"--max-tasks", "4"}));
    ASSERT_EQ(b.Code, 0) << b.Err;
    EXPECT_NE(b.Summary().find("3 vectors, "), std::string::npos) << b.Summary();
    EXPECT_EQ(a.Summary().substr(16), b.Summary().substr(16));
    const std::string rows = Dump(dir.Path(), local);
    EXPECT_NE(rows.find("INSERT INTO RTK_Residuals"), std::string::npos);
    EXPECT_NE(rows.find("INSERT INTO Residuals"), std::string::npos);
    EXPECT_TRUE(rows == Dump(dir.Path(), remote)) << "the dumps of the local and the cluster run differ";
    // One job array of six tasks, each a single CPU; the run's folder went with the run.
    const std::vector<std::string> tasks = mzp::Lines(Squeue("%F|%C|%T"));
    EXPECT_EQ(tasks.size(), 6u) << Squeue("%i|%C|%T");
    std::set<std::string> arrays;
    for (const std::string& t : tasks) {
        arrays.insert(t.substr(0, t.find('|')));
        EXPECT_NE(t.find("|1|COMPLETED"), std::string::npos) << t;
    }
    EXPECT_EQ(arrays.size(), 1u);
    EXPECT_TRUE(fs::is_empty(shared));
}

// A project of one receiver (ESBC00DNK 2020 day 177 with the GRGS
// products): its precise point positioning is a task of the cluster's job,
// with the products copied into its folder, and writes the rows of a local run.
TEST(mzprocessSlurm, ASingleReceiverIsPositionedOnTheClusterAsLocally) {
    mztest::IsolatedFolder dir("mzprocess-slurm-ppp-");
    mztest::SlurmCluster cluster(ClusterScript(), (dir.Path() / "cluster").string());
    if (!cluster.Ready()) GTEST_SKIP() << "no Slurm cluster on this machine: " << cluster.why;
    const fs::path shared = dir.Path() / "shared", project = dir.Path() / "in.wqa";
    fs::create_directories(shared);
    const std::string esbc = std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/";
    const Result made =
        Exec(dir.Path(), {Program(), "--new", project.string(), esbc + "ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz",
                          esbc + "ESBC00DNK_R_20201770000_01D_MN.rnx.gz"});
    ASSERT_EQ(made.Code, 0) << made.Err;
    std::vector<std::string> products;
    for (const char* p : {"GRG0MGXFIN_20201760000_01D_15M_ORB.SP3.gz", "GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz",
                          "GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz", "esbc2020.atx"})
        products.insert(products.end(), {"--products", esbc + p});
    const fs::path local = dir.Path() / "local.wqa", remote = dir.Path() / "slurm.wqa";
    std::vector<std::string> a{Program(), project.string(), local.string()},
        b{Program(), project.string(), remote.string(), "--scheduler", "slurm", "--shared-dir", shared.string()};
    a.insert(a.end(), products.begin(), products.end());
    b.insert(b.end(), products.begin(), products.end());
    const Result ra = Exec(dir.Path(), a, 600);
    ASSERT_EQ(ra.Code, 0) << ra.Err;
    const Result rb = Exec(dir.Path(), b, 600);
    ASSERT_EQ(rb.Code, 0) << rb.Err;
    EXPECT_NE(rb.Summary().find("1 single receiver, 1 positioned"), std::string::npos) << rb.Summary();
    EXPECT_EQ(ra.Summary().substr(16), rb.Summary().substr(16));
    EXPECT_EQ(Value(*Open(remote), "SELECT Count (*) FROM ReferencePoint"), 1);
    EXPECT_EQ(Dump(dir.Path(), local), Dump(dir.Path(), remote)) << "the dumps of the local and the cluster run differ";
    // It ran as the one task of a job array, and the run's folder went with the run.
    const Result q = Exec(dir.Path(), {"/usr/bin/squeue", "--noheader", "--array", "--states=all", "--format=%C|%T"}, 60);
    const std::vector<std::string> tasks = mzp::Lines(q.Out);
    ASSERT_EQ(tasks.size(), 1u) << q.Out;
    EXPECT_EQ(tasks[0], "1|COMPLETED");
    EXPECT_TRUE(fs::is_empty(shared));
}

TEST(mzprocessSlurm, CheckEngineTellsWhetherTheClusterAnswers) {
    mztest::IsolatedFolder dir("mzprocess-slurm-check-");
    // A controller that nobody runs: a configuration naming a closed port.
    const fs::path conf = dir.Path() / "slurm.conf";
    std::ofstream(conf)
        << "ClusterName=none\nSlurmctldHost=localhost(127.0.0.1)\nSlurmctldPort=9\nAuthType=auth/none\nMessageTimeout=2\n"
           "NodeName=n1 CPUs=1\nPartitionName=p Nodes=n1 Default=YES\n";
    const char* before = getenv("SLURM_CONF");
    const std::string saved = before ? before : "";
    setenv("SLURM_CONF", conf.c_str(), 1);
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string says;
    } cases[] = {
        {{"--scheduler", "slurm", "--shared-dir", (dir.Path() / "missing").string()}, 4, "the shared folder"},
        {{"--scheduler", "slurm", "--shared-dir", dir.Path().string()}, 4, "the Slurm cluster does not answer"},
        {{"--scheduler", "slurm"}, 1, "--scheduler slurm needs --shared-dir"},
        {{"--shared-dir", dir.Path().string()}, 1, "go with --scheduler slurm"},
        {{"--scheduler", "pbs"}, 1, "--scheduler is local or slurm"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{Program(), "--check-engine"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const Result r = Exec(dir.Path(), argv, 120);
        EXPECT_EQ(r.Code, c.code) << c.says << ": " << r.Err;
        EXPECT_NE(r.Err.find(c.says), std::string::npos) << r.Err;
    }
    // Processing against it: the project comes back unprocessed with the cluster's answer.
    {
        TwoStations two;
        const Result r =
            Exec(two.dir.Path(),
                 {Program(), two.project.string(), two.out.string(), "--scheduler", "slurm", "--shared-dir", dir.Path().string()},
                 120);
        EXPECT_EQ(r.Code, 1) << r.Err;
        EXPECT_NE(r.Err.find("processing failed: the Slurm cluster did not take the job: sbatch"), std::string::npos) << r.Err;
        EXPECT_FALSE(fs::exists(two.out));
        for (const auto& e : fs::directory_iterator(dir.Path()))
            EXPECT_FALSE(e.is_directory() && e.path().filename().string().rfind("mzprocess-", 0) == 0) << "a run folder stayed";
    }
    if (before)
        setenv("SLURM_CONF", saved.c_str(), 1);
    else
        unsetenv("SLURM_CONF");
}

// The engine's own failures read on the cluster as they read locally:
// the summaries (dates aside) and the rows are the same.
TEST_F(Cluster, EngineFailuresReadAsLocalOnes) {
    struct Case {
        std::string name, body, says;
    } cases[] = {
        {"exit", "exit 3\n", "engine failed with exit code 3"},
        {"crash", "kill -SEGV $$\n", "engine crashed (signal 11"},
        {"hang", "sleep 30\n", "engine stopped after its time limit of 2 s"},
    };
    for (const Case& c : cases) {
        const fs::path engine = shared / ("engine-" + c.name);
        WriteScript(engine, AnswersCheck() + c.body);
        const fs::path local = dir.Path() / ("local-" + c.name + ".wqa"), remote = dir.Path() / ("slurm-" + c.name + ".wqa");
        const std::vector<std::string> common{"--engine-kind", "rtklib", "--engine", engine.string(), "--time-limit", "2"};
        std::vector<std::string> argv{Program(), project.string(), local.string(), "--jobs", "6"};
        argv.insert(argv.end(), common.begin(), common.end());
        const Result a = Exec(dir.Path(), argv);
        ASSERT_EQ(a.Code, 0) << a.Err;
        const Result b = Exec(dir.Path(), OnCluster(remote, common));
        ASSERT_EQ(b.Code, 0) << b.Err;
        EXPECT_NE(b.Summary().find(c.says), std::string::npos) << c.name << ": " << b.Summary();
        EXPECT_EQ(a.Summary().substr(16), b.Summary().substr(16)) << c.name;
        EXPECT_EQ(Dump(dir.Path(), local), Dump(dir.Path(), remote)) << c.name;
    }
}

// A task whose runner is killed on its node ends without an outcome: it
// runs once more, then its vector is failed with what the cluster said.
TEST_F(Cluster, ATaskWithoutAnOutcomeRunsOnceMoreThenItsVectorFails) {
    WriteScript(shared / "engine-kill", AnswersCheck() + "kill -KILL $PPID\nsleep 5\n");
    const fs::path out = dir.Path() / "slurm.wqa";
    const Result r = Exec(dir.Path(), OnCluster(out, {"--engine-kind", "rtklib", "--engine", (shared / "engine-kill").string()}));
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Summary().find("3 vectors, 0 fixed, 0 float, 3 failed"), std::string::npos) << r.Summary();
    EXPECT_NE(r.Summary().find("0759 - 3040: forward run: the cluster task ended without a result: FAILED on mznode, also "
                               "when run again"),
              std::string::npos)
        << r.Summary();
    EXPECT_NE(r.Summary().find("ran again on the cluster after its task ended FAILED on mznode"), std::string::npos);
    // Each of the six tasks ran twice.
    EXPECT_EQ(mzp::Lines(Squeue("%i")).size(), 12u) << Squeue("%i|%T");
}

// scancel of one running task: it runs again and nothing is lost; scancel
// of the whole job: the run ends, every vector whose runs both finished
// written, the others failed as cancelled.
TEST_F(Cluster, ScancelOfATaskRunsItAgainAndOfTheJobKeepsWhatFinished) {
    const fs::path local = dir.Path() / "local.wqa";
    const Result here = LocalRtklib(local);
    ASSERT_EQ(here.Code, 0) << here.Err;
    const std::string counts = here.Summary().substr(16, here.Summary().find(';') - 16);
    const std::string slow = SlowEngine(4).string();
    {
        const fs::path out = dir.Path() / "one.wqa";
        Child run(dir.Path(), OnCluster(out, {"--engine-kind", "rtklib", "--engine", slow}), "one");
        ASSERT_TRUE(WaitFor([&] { return Running() > 0; })) << Squeue("%i|%T|%r");
        std::string task;
        for (const std::string& t : mzp::Lines(Squeue("%i|%T")))
            if (t.ends_with("|RUNNING")) task = t.substr(0, t.find('|'));
        Control({"/usr/bin/scancel", task});
        ASSERT_EQ(run.Wait(), 0) << run.Outcome().Err;
        const std::string summary = run.Outcome().Summary();
        EXPECT_NE(summary.find(counts + ";"), std::string::npos) << counts << " | " << summary;
        EXPECT_NE(summary.find("ran again on the cluster after its task ended CANCELLED on mznode"), std::string::npos)
            << summary;
        EXPECT_EQ(DumpWithoutComment(dir.Path(), local), DumpWithoutComment(dir.Path(), out));
    }
    {
        const fs::path out = dir.Path() / "all.wqa";
        Child run(dir.Path(), OnCluster(out, {"--engine-kind", "rtklib", "--engine", slow, "--max-tasks", "2"}), "all");
        fs::path folder;
        // Once the first two tasks wrote their outcomes, the others wait or run.
        ASSERT_TRUE(WaitFor([&] {
            folder = RunFolder();
            int n = 0;
            for (int i = 0; i < 6 && !folder.empty(); ++i) n += fs::exists(folder / ("task-" + std::to_string(i) + ".outcome"));
            return n >= 2;
        }));
        std::set<std::string> finished;  // the task names with an outcome before the cancel
        std::map<int, std::string> names;
        for (const std::string& line : mzp::Lines(mzp::ReadWholeFile((folder / "tasks").string())))
            names[std::stoi(line)] = line.substr(line.find(' ') + 1);
        for (const auto& [i, name] : names)
            if (fs::exists(folder / ("task-" + std::to_string(i) + ".outcome"))) finished.insert(name);
        Control({"/usr/bin/scancel", mzp::Lines(mzp::ReadWholeFile((folder / "jobs").string()))[0]});
        ASSERT_EQ(run.Wait(), 0) << run.Outcome().Err;
        const std::string summary = run.Outcome().Summary();
        // A vector is written when both its runs had finished (an outcome seen
        // at the cancel, or written while the cancel went out).
        auto db = Open(out);
        int written = 0;
        for (const auto& [id, name] : std::map<int, std::string>{{1, "v1"}, {2, "v2"}, {3, "v3"}}) {
            const bool both = finished.count(name + "-fwd") && finished.count(name + "-bwd");
            const bool has = Value(*db, "SELECT Count(*) FROM Solution WHERE VectorID = ?", {id}) > 0;
            if (both) {
                EXPECT_TRUE(has) << name << " finished before the cancel but was not written: " << summary;
            }
            written += has;
        }
        EXPECT_LT(written, 3) << summary;
        EXPECT_NE(summary.find("the cluster job was cancelled"), std::string::npos) << summary;
        EXPECT_NE(summary.find(std::to_string(3 - written) + " failed"), std::string::npos) << summary;
    }
}

// The node taken down while its tasks run: they end NODE_FAIL, run again
// once the node is back, and the rows are those of a local run.
TEST_F(Cluster, ANodeTakenDownMidRunCostsNothing) {
    const fs::path local = dir.Path() / "local.wqa", out = dir.Path() / "slurm.wqa";
    ASSERT_EQ(LocalRtklib(local).Code, 0);
    Child run(dir.Path(), OnCluster(out, {"--engine-kind", "rtklib", "--engine", SlowEngine(4).string()}), "down");
    ASSERT_TRUE(WaitFor([&] { return Running() > 0; })) << Squeue("%i|%T|%r");
    Control({"/usr/bin/scontrol", "update", "nodename=mznode", "state=down", "reason=taken down by the test"});
    // Run again: a second job holds the tasks that failed with the node.
    ASSERT_TRUE(WaitFor([&] {
        std::set<std::string> jobs;
        for (const std::string& j : mzp::Lines(Squeue("%F"))) jobs.insert(j);
        return jobs.size() >= 2;
    })) << Squeue("%i|%T|%r");
    Control({"/usr/bin/scontrol", "update", "nodename=mznode", "state=resume"});
    ASSERT_EQ(run.Wait(), 0) << run.Outcome().Err;
    const std::string summary = run.Outcome().Summary();
    EXPECT_NE(summary.find("ran again on the cluster after its task ended NODE_FAIL on mznode"), std::string::npos) << summary;
    EXPECT_EQ(DumpWithoutComment(dir.Path(), local), DumpWithoutComment(dir.Path(), out)) << summary << "\n" << run.Outcome().Err;
}

// mzprocess stopped while its tasks run (the service stopping): the next
// run of the same name follows the same job array to its end, submitting
// nothing new, and writes what a local run writes.
TEST_F(Cluster, ARunOfTheSameNameTakesOverAStoppedOne) {
    const fs::path local = dir.Path() / "local.wqa", out = dir.Path() / "slurm.wqa";
    ASSERT_EQ(LocalRtklib(local).Code, 0);
    const std::vector<std::string> args{"--engine-kind", "rtklib", "--engine", SlowEngine(4).string(), "--run-name", "job-1"};
    {
        Child run(dir.Path(), OnCluster(out, args), "first");
        ASSERT_TRUE(WaitFor([&] { return Running() > 0; })) << Squeue("%i|%T|%r");
        run.Kill();
    }
    EXPECT_TRUE(fs::exists(shared / "job-1" / "jobs"));
    const Result r = Exec(dir.Path(), OnCluster(out, args));
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Summary().find("the cluster jobs of an earlier run of this project were taken over"), std::string::npos)
        << r.Summary();
    std::set<std::string> jobs;
    for (const std::string& j : mzp::Lines(Squeue("%F"))) jobs.insert(j);
    EXPECT_EQ(jobs.size(), 1u) << Squeue("%i|%T");
    EXPECT_EQ(mzp::Lines(Squeue("%i")).size(), 6u) << Squeue("%i|%T");
    EXPECT_EQ(DumpWithoutComment(dir.Path(), local), DumpWithoutComment(dir.Path(), out));
    EXPECT_FALSE(fs::exists(shared / "job-1"));
}

// The task file the nodes read: written and read back, and refused when it is not one.
TEST(mzprocessSlurm, TaskFilesRoundTripAndBadOnesAreRefused) {
    mzp::EngineJob job;
    job.Folder = "/shared/run/v3";
    job.Argv = {"/usr/bin/rnx2rtkp", "-k", "fwd.conf", "rover/R 1.obs", "#x y"};
    job.StdoutFile = "/shared/run/v3/fwd.out";
    job.StderrFile = "/shared/run/v3/fwd.err";
    job.TimeLimit = 600;
    mzp::EngineJob back;
    std::string why;
    ASSERT_TRUE(mzp::ParseTask(mzp::TaskText(job), back, why)) << why;
    EXPECT_EQ(back.Folder, job.Folder);
    EXPECT_EQ(back.Argv, job.Argv);
    EXPECT_EQ(back.StdoutFile, job.StdoutFile);
    EXPECT_EQ(back.StderrFile, job.StderrFile);
    EXPECT_EQ(back.TimeLimit, 600);
    // What is left of a run's budget may be a fraction of a millisecond, or
    // any fraction of a second: each reads back as written.
    for (const double limit : {6e-5, 0.0004, 1.2345678901234567, 86399.999}) {
        job.TimeLimit = limit;
        ASSERT_TRUE(mzp::ParseTask(mzp::TaskText(job), back, why)) << limit << ": " << why;
        EXPECT_EQ(back.TimeLimit, limit);
    }
    struct Case {
        std::string text, says;
    } bad[] = {
        {"", "names no folder"},
        {"task\nfolder /x\n", "not a task file"},
        {"mzprocess task 1\nfolder /x\narg /bin/true", "ends inside a line"},
        {"mzprocess task 1\nfolder /x\nlimit soon\narg /bin/true\n", "time limit"},
        {"mzprocess task 1\nfolder /x\nlimit -5\narg /bin/true\n", "time limit"},
        {"mzprocess task 1\nfolder /x\nenv A=B\narg /bin/true\n", "unknown line"},
        {"mzprocess task 1\narg /bin/true\n", "names no folder"},
        {std::string("mzprocess task 1\nfolder /x\narg /bin/t\0rue\n", 42), "NUL"},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(mzp::ParseTask(c.text, back, why)) << c.text;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
    job.Argv.push_back("two\nlines");
    EXPECT_THROW(mzp::TaskText(job), std::runtime_error);
    // Outcomes: each one the runner writes reads back.
    for (const auto state : {mzp::EngineJob::State::Done, mzp::EngineJob::State::SpawnFailed, mzp::EngineJob::State::TimedOut}) {
        mzp::EngineJob e;
        e.Outcome = state;
        e.ExitCode = 3, e.Signal = 0, e.Seconds = 1.25, e.Error = "no such file";
        mzp::EngineJob r;
        ASSERT_TRUE(mzp::ParseOutcome(mzp::OutcomeText(e), r));
        EXPECT_EQ(r.Outcome, state);
        EXPECT_EQ(r.ExitCode, 3);
        EXPECT_EQ(r.Seconds, 1.25);
        EXPECT_EQ(r.Error, "no such file");
    }
    mzp::EngineJob r;
    EXPECT_FALSE(mzp::ParseOutcome("7 0 0 1.0\n\n", r));  // Lost is the pool's, never a runner's
    EXPECT_FALSE(mzp::ParseOutcome("1 0 0\n", r));
    // Run names that reach outside the shared folder are refused.
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "a/b", "../x", ".hidden", "a b", std::string(101, 'a')})
        EXPECT_FALSE(mzp::ValidRunName(name)) << name;
    for (const char* name : {"mzprocessd-prjupld-0A1B2C3D-2", "job.1_x"}) EXPECT_TRUE(mzp::ValidRunName(name)) << name;
}

// The runner on a node writes the engine's outcome, except when the engine
// was stopped from outside: Slurm signals a stopped task's processes one by
// one, and an engine ended by the stop before the runner's own signal came
// must not read as a crash (the task runs again instead).
TEST(mzprocessSlurm, TheRunnerWritesNoOutcomeForAnEngineStoppedFromOutside) {
    mztest::IsolatedFolder dir("mzprocess-slurm-runner-");
    struct Case {
        std::string name, body;
        bool outcome;
        std::string says;
    } cases[] = {
        {"exit", "exit 3\n", true, "1 3 0"},
        {"crash", "kill -SEGV $$\n", true, "1 -1 11"},
        {"term", "kill -TERM $$\n", false, "stopped by Terminated"},
        {"int", "kill -INT $$\n", false, "stopped by Interrupt"},
        {"hup", "kill -HUP $$\n", false, "stopped by Hangup"},
    };
    for (const Case& c : cases) {
        const fs::path engine = dir.Path() / ("engine-" + c.name), task = dir.Path() / ("task-" + c.name);
        WriteScript(engine, c.body);
        mzp::EngineJob job;
        job.Folder = dir.Path().string();
        job.Argv = {engine.string()};
        job.TimeLimit = 60;
        { std::ofstream(task) << mzp::TaskText(job); }
        std::string why;
        EXPECT_EQ(mzp::RunTask(task.string(), why), c.outcome) << c.name << ": " << why;
        const fs::path outcome = task.string() + ".outcome";
        ASSERT_EQ(fs::exists(outcome), c.outcome) << c.name;
        const std::string told = c.outcome ? mzp::ReadWholeFile(outcome.string()) : why;
        EXPECT_NE(told.find(c.says), std::string::npos) << c.name << ": " << told;
    }
}
