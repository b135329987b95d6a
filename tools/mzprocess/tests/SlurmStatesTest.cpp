// How the cluster pool reads the states squeue shows while tasks end, some
// cancelled alone, some with their whole job, some ending by themselves at
// the same moment. A cluster cannot be made to show these moments on cue,
// so Slurm's commands here are scripts on PATH: squeue prints the rows the
// test writes for the jobs asked (a job handed in later shows only once it
// was), sbatch hands out job numbers, and every call is logged.
#include "MzRun.h"

#include "Slurm.h"
#include "utils/DurableReplace.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

using namespace mzrun;
using namespace mzp;

namespace {

using Clock = std::chrono::steady_clock;

// Written whole, then renamed into place: a reader sees the old text or the new.
void Replace(const fs::path& path, const std::string& text) {
    std::error_code ec;
    ASSERT_TRUE(durable::ReplaceFileContents(path, text, ec)) << path << ": " << ec.message();
}

class FakeSlurm {
public:
    explicit FakeSlurm(const fs::path& folder) : bin_(folder / "bin"), state_(folder / "state") {
        fs::create_directories(bin_);
        fs::create_directories(state_);
        const std::string s = state_.string();
        WriteScript(bin_ / "sbatch", "n=$(cat " + s + "/next 2>/dev/null || echo 100)\necho \"$@\" >> " + s +
                                         "/sbatch.log\necho $((n + 1)) > " + s + "/next\necho $n\n");
        // The rows of the jobs asked for, as squeue --jobs gives them; the
        // queue file's first line (its step) goes to the log once they are out.
        WriteScript(bin_ / "squeue",
                    "q=$(cat " + s +
                        "/queue)\nfor a in \"$@\"; do case \"$a\" in --jobs=*) jobs=\"${a#--jobs=}\";; "
                        "esac; done\nfor j in $(echo \"$jobs\" | tr ',' ' '); do echo \"$q\" | grep \"^${j}_\"; done\n"
                        "echo \"$q\" | head -n 1 >> " +
                        s + "/squeue.log\nexit 0\n");
        WriteScript(bin_ / "sinfo", "echo 'mznode|idle'\n");
        for (const char* c : {"scontrol", "scancel"}) WriteScript(bin_ / c, "echo \"$@\" >> " + s + "/" + c + ".log\n");
        // The first job's three tasks waiting, as squeue shows them once sbatch took the job.
        Replace(state_ / "queue",
                "#0\n100_0|PENDING|None|JobHeldUser\n100_1|PENDING|None|JobHeldUser\n100_2|PENDING|None|JobHeldUser\n");
        const char* path = std::getenv("PATH");
        saved_ = path ? path : "";
        setenv("PATH", (bin_.string() + ":" + saved_).c_str(), 1);
    }
    ~FakeSlurm() { setenv("PATH", saved_.c_str(), 1); }

    // The rows squeue prints from now on; returns once the pool has read
    // them in two polls, so that it decided on them, or once every task ended.
    void Show(const std::string& rows, const std::function<bool()>& allEnded) {
        const std::string step = "#" + std::to_string(++step_);
        Replace(state_ / "queue", step + "\n" + rows);
        auto served = [&] {
            const std::vector<std::string> log = Log("squeue");
            return std::count(log.begin(), log.end(), step);
        };
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (served() < 2 && !allEnded() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(served() >= 2 || allEnded()) << "the pool stopped asking squeue";
    }
    std::vector<std::string> Log(const std::string& command) const {
        return mzp::Lines(mzp::ReadWholeFile((state_ / (command + ".log")).string()));
    }

private:
    fs::path bin_, state_;
    std::string saved_;
    int step_ = 0;
};

// A task's outcome as its runner writes it: the engine ended with code 0.
void Finished(const SlurmPool& pool, int index) {
    EngineJob done;
    done.Outcome = EngineJob::State::Done;
    done.Seconds = 1;
    Replace(fs::path(pool.RunFolder()) / ("task-" + std::to_string(index) + ".outcome"), OutcomeText(done));
}

}  // namespace

// Each case: the rows squeue shows one after another (an outcome written
// first where a step names one), then what became of the three tasks and
// which were handed in again.
TEST(SlurmStates, ACancelOfOneTaskIsToldFromACancelOfTheWholeJob) {
    using State = EngineJob::State;
    struct Step {
        std::vector<int> outcomes;  // the tasks whose runner writes its outcome before the rows show
        std::string rows;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::vector<State> outcomes;
        std::vector<std::string> again;  // sbatch's arrays after the first
    } cases[] = {
        {"a task cancelled alone while another ends by itself runs again",
         {{{0},
           "100_0|COMPLETING|mznode|None\n100_1|CANCELLED|mznode|None\n100_2|RUNNING|mznode|None\n"
           "101_1|PENDING|None|None\n"},
          {{2},
           "100_0|COMPLETED|mznode|None\n100_1|CANCELLED|mznode|None\n100_2|COMPLETING|mznode|None\n"
           "101_1|RUNNING|mznode|None\n"},
          {{},
           "100_0|COMPLETED|mznode|None\n100_1|CANCELLED|mznode|None\n100_2|COMPLETED|mznode|None\n"
           "101_1|RUNNING|mznode|None\n"},
          {{1},
           "100_0|COMPLETED|mznode|None\n100_1|CANCELLED|mznode|None\n100_2|COMPLETED|mznode|None\n"
           "101_1|COMPLETED|mznode|None\n"}},
         {State::Done, State::Done, State::Done},
         {"--array=1"}},
        {"a task cancelled alone and slow to stop runs again though the others end before it is gone",
         {{{}, "100_0|RUNNING|mznode|None\n100_1|COMPLETING|mznode|None\n100_2|RUNNING|mznode|None\n"},
          {{0, 2}, "100_0|COMPLETED|mznode|None\n100_1|COMPLETING|mznode|None\n100_2|COMPLETED|mznode|None\n"},
          {{},
           "100_0|COMPLETED|mznode|None\n100_1|CANCELLED|mznode|None\n100_2|COMPLETED|mznode|None\n"
           "101_1|PENDING|None|None\n"},
          {{1},
           "100_0|COMPLETED|mznode|None\n100_1|CANCELLED|mznode|None\n100_2|COMPLETED|mznode|None\n"
           "101_1|COMPLETED|mznode|None\n"}},
         {State::Done, State::Done, State::Done},
         {"--array=1"}},
        {"the whole job cancelled while a running task is stopped ends the run",
         {{{}, "100_0|COMPLETING|mznode|None\n100_1|CANCELLED|None|None\n100_2|CANCELLED|None|None\n"},
          {{}, "100_0|CANCELLED|mznode|None\n100_1|CANCELLED|None|None\n100_2|CANCELLED|None|None\n"}},
         {State::Cancelled, State::Cancelled, State::Cancelled},
         {}},
        {"the whole job cancelled as a task ends by itself keeps that task's outcome",
         {{{0}, "100_0|COMPLETING|mznode|None\n100_1|CANCELLED|None|None\n100_2|CANCELLED|None|None\n"},
          {{}, "100_0|COMPLETED|mznode|None\n100_1|CANCELLED|None|None\n100_2|CANCELLED|None|None\n"}},
         {State::Done, State::Cancelled, State::Cancelled},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mztest::IsolatedFolder dir("mzprocess-slurm-states-");
        FakeSlurm slurm(dir.Path());
        fs::create_directories(dir.Path() / "shared");
        ClusterSettings settings;
        settings.SharedDir = (dir.Path() / "shared").string();
        std::vector<EngineJob> jobs(3);
        std::mutex lock;
        std::map<std::string, State> ended;
        {
            SlurmPool pool(settings, jobs.size(), "fingerprint", 60, Clock::now() + std::chrono::hours(1), dir.Path().string(),
                           false);
            pool.Open();
            pool.Start([&](EngineJob& j) {
                std::lock_guard<std::mutex> g(lock);
                ended[j.Name] = j.Outcome;
            });
            for (size_t i = 0; i < jobs.size(); ++i) {
                jobs[i].Name = "v" + std::to_string(i);
                jobs[i].Folder = (dir.Path() / jobs[i].Name).string();
                fs::create_directories(jobs[i].Folder);
                jobs[i].Argv = {"/bin/true"};
                jobs[i].StdoutFile = "out";
                jobs[i].StderrFile = "err";
                pool.Add(jobs[i]);
            }
            for (const Step& s : c.steps) {
                for (int i : s.outcomes) Finished(pool, i);
                slurm.Show(s.rows, [&] {
                    std::lock_guard<std::mutex> g(lock);
                    return ended.size() == jobs.size();
                });
            }
            pool.Finish();
        }
        for (size_t i = 0; i < jobs.size(); ++i)
            EXPECT_EQ(static_cast<int>(ended[jobs[i].Name]), static_cast<int>(c.outcomes[i])) << jobs[i].Name;
        const std::vector<std::string> sbatch = slurm.Log("sbatch");
        ASSERT_EQ(sbatch.size(), c.again.size() + 1);
        for (size_t k = 0; k < c.again.size(); ++k) EXPECT_NE(sbatch[k + 1].find(c.again[k]), std::string::npos) << sbatch[k + 1];
        if (!c.again.empty()) {
            EXPECT_NE(jobs[1].Note.find("ran again on the cluster after its task ended CANCELLED on mznode"), std::string::npos)
                << jobs[1].Note;
        }
    }
}
