// Every write, sync, truncation and journal call of an import of two RINEX
// files failed in turn, once and for good, as SQLite's I/O-error tests run:
// the import ends with a shown error, its own or one its caller shows
// (never a crash, never silence over a lost file); the project, opened as the program opens it, passes SQLite's
// integrity check and holds the state before the import, after its first
// file or after both, never a part of a file; and once the disk is back the
// same import, run again, completes it.
#include "ManagerFixture.h"

#include "FaultVfs.h"
#include "core/ProjectOpen.h"
#include "mztest/DatabaseState.h"
#include "utils/IoFault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <tuple>

using namespace qvx;

namespace {

namespace fs = std::filesystem;

struct Project : managertest::Fixture {
    explicit Project(std::vector<std::pair<const char*, const char*>> sources = {{"rinex/07590920.05o", "a_0759.05o"},
                                                                                 {"rinex/30400920.05o", "b_3040.05o"}}) {
        // Fixed file times, so that two runs store the same rows.
        for (const auto& [from, to] : sources) {
            files.push_back(Copy(from, to));
            fs::last_write_time(files.back(), fs::file_time_type(std::chrono::hours(24 * 365 * 35)));
        }
        manager->ImportNavigationFiles(
            {managertest::TestFile("rinex/07590920.05n"), managertest::TestFile("rinex/30400920.05n")});
        record.errors.clear();
    }
    // The project as the program finds it on opening (the version check and
    // the key rebuild), the folder taken out of the stored paths.
    std::string OpenedState() {
        const std::string path = db.File("p.wqa");
        {
            std::shared_ptr<dao::Database> connection = ConnectProject(path);
            if (!connection) return "cannot open";
            if (!CheckProjectVersion(connection, false, false)) return "refused";
            auto opened = TXNV_Database::CreateFromDatabase(connection);
            EnsureProjectIndexes(*opened);
        }
        return mztest::DatabaseState(path, {{}, {fs::path(path).parent_path().string()}, {"_GUID", "rootpage"}});
    }
    // The program ends after the error, and starts again over the project.
    void Close() {
        manager.reset();
        db.project.reset();
        db.param.reset();
    }
    void Reopen() {
        db.project = TXNV_Database::Create(db.File("p.wqa"), "");
        db.param = TXNV_Database::Create(db.File("Param.zqd"), "");
        reopened = std::make_unique<TQVX_ProjectProperties>(db.project.get(), db.param.get());
        reopened->ProjectFile = db.File("p.wqa");
        reopened->Load(0, false);
        reopened->MakeCurrent();
        manager = std::make_unique<TQVX_ProcessManager>(db.project.get(), db.param.get(), reopened.get(), &host);
    }
    ~Project() { manager.reset(); }
    std::vector<std::string> files;
    std::unique_ptr<TQVX_ProjectProperties> reopened;
};

// A state's row counts alone.
std::string Counts(std::string state) {
    for (size_t at; (at = state.find(" #")) != std::string::npos;) state.erase(at, state.find('\n', at) - at);
    return state;
}

// A state without its vectors and the project's row (its reference epoch),
// which the manager derives from the record sets after the files are in (a
// failure there leaves the files whole).
std::string WithoutVectors(std::string state) {
    for (const char* table : {"\nVector ", "\nProject "}) {
        const size_t at = state.find(table);
        if (at != std::string::npos) state.erase(at + 1, state.find('\n', at + 1) - at);
    }
    return state;
}

TEST(ImportWriteFaults, AFailedCallKeepsWholeFilesAndTheRunCanBeRepeated) {
    iofault::InstallSqliteShim();
    // The states of clean runs: before the import, after both files, after
    // the first or the second alone (each file is a transaction of its own).
    std::vector<std::string> states(4);
    int64_t calls = 0;
    {
        Project p;
        states[0] = p.OpenedState();
        iofault::Arm(0);
        p.Import(p.files);
        calls = iofault::Calls();
        iofault::Disarm();
        ASSERT_TRUE(p.record.errors.empty()) << p.record.errors.front();
        states[1] = p.OpenedState();
    }
    for (const auto& [index, from, to] :
         {std::tuple{2, "rinex/07590920.05o", "a_0759.05o"}, {3, "rinex/30400920.05o", "b_3040.05o"}}) {
        Project p(std::vector<std::pair<const char*, const char*>>{{from, to}});
        p.Import(p.files);
        states[index] = p.OpenedState();
    }
    for (size_t i = 1; i < states.size(); ++i) ASSERT_NE(states[i], states[0]) << i;
    ASSERT_GT(calls, 100);

    // An import makes some 500 calls and each round (the failed import, the
    // check, the repeated import) takes a quarter of a second: the loop steps
    // over the calls with a stride that keeps it to about 50 rounds a mode,
    // each mode at another offset. MZ_FAULT_EVERY_CALL set in the environment
    // makes it fail every call in turn (some four minutes; fewer rounds
    // under the address sanitizer).
#if defined(__SANITIZE_ADDRESS__)
    constexpr int64_t kRounds = 15;  // the sanitizer makes each round six times slower
#else
    constexpr int64_t kRounds = 50;
#endif
    const int64_t stride = std::getenv("MZ_FAULT_EVERY_CALL") ? 1 : std::max<int64_t>(1, calls / kRounds);
    for (const bool persistent : {false, true}) {
        for (int64_t n = persistent ? 1 + stride / 2 : 1;; n += stride) {
            ASSERT_LE(n, calls + stride) << "more calls than a clean run makes";
            const std::string where = "call " + std::to_string(n) + (persistent ? " and after" : "");
            Project p;
            iofault::Arm(n, persistent);
            try {
                p.Import(p.files);
            } catch (const std::exception& e) {
                // the program's event loop shows what escapes the import
                p.record.errors.push_back(e.what());
            }
            const bool fired = iofault::Fired();
            iofault::Disarm();
            p.Close();
            const std::string now = p.OpenedState();
            EXPECT_EQ(now.substr(0, 3), "ok\n") << where;
            const auto match = std::find_if(states.begin(), states.end(), [&](const std::string& clean) {
                return WithoutVectors(clean) == WithoutVectors(now);
            });
            EXPECT_TRUE(match != states.end()) << where << ": the project holds no state of a clean run:\n" << now;
            if (now != states[1]) {
                EXPECT_FALSE(p.record.errors.empty()) << where << ": files lost without an error";
            }
            // The disk is back: the same import completes the project (its
            // keys may differ from a clean run's when the second file came
            // in first).
            p.Reopen();
            p.record.errors.clear();
            EXPECT_NO_THROW(p.Import(p.files)) << where;
            p.Close();
            EXPECT_EQ(Counts(p.OpenedState()), Counts(states[1])) << where << ": a repeated import does not complete the project";
            if (!fired) break;
        }
    }
}

}  // namespace
