// An import killed in the middle of a file: the project keeps every file
// imported before it and nothing of the one in hand, and opens as usual.
#include "ManagerFixture.h"

#include "core/ProjectOpen.h"

#include <gtest/gtest.h>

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
        if (!r_.captions.empty() && r_.captions.back().find("c_1460") != std::string::npos && ++steps_ > 1)
            raise(SIGKILL);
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
