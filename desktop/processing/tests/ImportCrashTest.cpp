// An import killed in the middle of a file, or before any one of its
// commits: the project keeps every file imported before and nothing of the
// one in hand, and opens as usual.
#include "ManagerFixture.h"

#include "core/ProjectOpen.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvx;

namespace {

// Kills its own process when the third file's reader reports progress
// (its first call comes from the progress window's opening).
class KillingHost : public managertest::RecordingHost {
public:
    explicit KillingHost(managertest::Record& r) : RecordingHost(r), r_(r) {}
    void ProcessMessages() override {
        if (!r_.captions.empty() && r_.captions.back().find("c_1460") != std::string::npos && ++steps_ > 1) raise(SIGKILL);
    }

private:
    managertest::Record& r_;
    int steps_ = 0;
};

[[noreturn]] void ImportInChild(const std::string& folder) {
    auto project = TXNV_Database::Create(folder + "/p.wqa", "");
    auto param = TXNV_Database::Create(folder + "/Param.zqd", "");
    TQVX_ProjectProperties props(project.get(), param.get());
    props.ProjectFile = folder + "/p.wqa";
    props.Load(0, false);
    props.MakeCurrent();
    managertest::Record record;
    KillingHost host(record);
    TQVX_ProcessManager m(project.get(), param.get(), &props, &host);
    m.ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n"), managertest::TestFile("rinex/30400920.05n"),
                             managertest::TestFile("rinex/14601736.18n")});
    TFileInfoArray files;
    for (const char* name : {"a_0759.05o", "b_3040.05o", "c_1460.18o"})
        files.push_back(managertest::Fixture::Info(folder + "/" + name));
    m.ImportFiles(files, true);
    _exit(3);  // not killed: the test fails below
}

}  // namespace

TEST(ImportCrash, KilledImportKeepsTheFilesBefore) {
    managertest::Fixture f;
    f.Copy("rinex/07590920.05o", "a_0759.05o");
    f.Copy("rinex/30400920.05o", "b_3040.05o");
    f.Copy("rinex/14601736.18o", "c_1460.18o");
    const std::string folder = std::filesystem::path(f.db.File("p.wqa")).parent_path().string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) ImportInChild(folder);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    // Opened as the program opens a project: the version check and the key rebuild.
    std::shared_ptr<dao::Database> connection = ConnectProject(folder + "/p.wqa");
    ASSERT_TRUE(connection);
    ASSERT_TRUE(CheckProjectVersion(connection, false, false));
    auto db = TXNV_Database::CreateFromDatabase(connection);
    EnsureProjectIndexes(*db);
    auto count = [&](const std::string& sql) {
        dao::Variant v;
        db->QueryValueBound(sql, {}, 0, v);
        return v.IsNull() ? 0 : v.AsInt32();
    };
    EXPECT_EQ(count("SELECT Count (*) FROM RinexFiles"), 2);
    EXPECT_EQ(count("SELECT Count (*) FROM RinexFiles WHERE FileName LIKE '*c_1460*'"), 0);
    EXPECT_EQ(count("SELECT Count (*) FROM Recordset"), 2);
    EXPECT_EQ(count("SELECT Count (*) FROM Epochs WHERE FileID NOT IN (SELECT FileID FROM RinexFiles)"), 0);
    EXPECT_EQ(count("SELECT Count (*) FROM Epochs WHERE RecID = 0"), 0);
    EXPECT_TRUE(db->IndexExists("SatHeader", "PrimaryKey"));
}

namespace {

// Kills its own process just before the project database's n-th commit:
// SQLite calls the hook before it makes the transaction durable.
int g_commitsLeft = 0;
int KillBeforeCommit(void*) {
    if (--g_commitsLeft == 0) raise(SIGKILL);
    return 0;
}

[[noreturn]] void ImportKilledAtCommit(const std::string& folder, int commit) {
    auto project = TXNV_Database::Create(folder + "/p.wqa", "");
    auto param = TXNV_Database::Create(folder + "/Param.zqd", "");
    TQVX_ProjectProperties props(project.get(), param.get());
    props.ProjectFile = folder + "/p.wqa";
    props.Load(0, false);
    props.MakeCurrent();
    managertest::Record record;
    managertest::RecordingHost host(record);
    TQVX_ProcessManager m(project.get(), param.get(), &props, &host);
    g_commitsLeft = commit;
    sqlite3_commit_hook(project->Database().Handle(), KillBeforeCommit, nullptr);
    m.ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n"), managertest::TestFile("rinex/30400920.05n")});
    TFileInfoArray files;
    for (const char* name : {"a_0759.05o", "b_3040.05o"}) files.push_back(managertest::Fixture::Info(folder + "/" + name));
    m.ImportFiles(files, true);
    _exit(3);  // every commit made: the loop ends
}

}  // namespace

// The same over every commit of an import, as SQLite's own fault tests run
// over every write: wherever the process dies, the project opens with whole
// files only, and what was committed before stays.
TEST(ImportCrash, KilledBeforeEveryCommitKeepsWholeFilesOnly) {
    int before = 0;
    for (int commit = 1;; ++commit) {
        ASSERT_LT(commit, 1000) << "the import never ended";
        managertest::Fixture f;
        f.Copy("rinex/07590920.05o", "a_0759.05o");
        f.Copy("rinex/30400920.05o", "b_3040.05o");
        const std::string folder = std::filesystem::path(f.db.File("p.wqa")).parent_path().string();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) ImportKilledAtCommit(folder, commit);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool finished = WIFEXITED(status) && WEXITSTATUS(status) == 3;
        ASSERT_TRUE(finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << "commit " << commit;

        std::shared_ptr<dao::Database> connection = ConnectProject(folder + "/p.wqa");
        ASSERT_TRUE(connection) << "commit " << commit;
        ASSERT_TRUE(CheckProjectVersion(connection, false, false)) << "commit " << commit;
        auto db = TXNV_Database::CreateFromDatabase(connection);
        EnsureProjectIndexes(*db);
        auto count = [&](const std::string& sql) {
            dao::Variant v;
            db->QueryValueBound(sql, {}, 0, v);
            return v.IsNull() ? 0 : v.AsInt32();
        };
        const int files = count("SELECT Count (*) FROM RinexFiles");
        // Files come in whole and in order; none is lost once committed.
        EXPECT_GE(files, before) << "commit " << commit;
        EXPECT_EQ(count("SELECT Count (*) FROM Recordset WHERE FileID NOT IN (SELECT FileID FROM RinexFiles)"), 0)
            << "commit " << commit;
        EXPECT_EQ(count("SELECT Count (*) FROM RinexFiles WHERE FileID NOT IN (SELECT FileID FROM Recordset)"), 0)
            << "commit " << commit;
        EXPECT_EQ(count("SELECT Count (*) FROM Epochs WHERE FileID NOT IN (SELECT FileID FROM RinexFiles)"), 0)
            << "commit " << commit;
        EXPECT_EQ(count("SELECT Count (*) FROM Epochs WHERE RecID = 0"), 0) << "commit " << commit;
        if (files == 2) EXPECT_EQ(count("SELECT Count (*) FROM RinexFiles WHERE FileName LIKE '*b_3040*'"), 1);
        if (files == 1) EXPECT_EQ(count("SELECT Count (*) FROM RinexFiles WHERE FileName LIKE '*a_0759*'"), 1);
        before = files;
        if (finished) {
            EXPECT_EQ(files, 2);
            EXPECT_GT(commit, 2) << "fewer commits than files: the loop tested nothing";
            break;
        }
    }
}
