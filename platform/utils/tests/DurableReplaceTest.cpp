#include "utils/DurableReplace.h"
#include "utils/IoFault.h"

#include "mztest/IsolatedFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {
namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t Entries(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

TEST(DurableReplace, ReplacesWholeAndLeavesNoTemporary) {
    mztest::IsolatedFolder dir("durable-");
    const fs::path target = dir.Path() / "settings.ini";
    std::error_code ec;
    ASSERT_TRUE(durable::ReplaceFileContents(target, "first", ec)) << ec.message();
    EXPECT_EQ(Read(target), "first");
    ASSERT_TRUE(durable::ReplaceFileContents(target, std::string(100000, 'x'), ec)) << ec.message();
    EXPECT_EQ(Read(target), std::string(100000, 'x'));
    ASSERT_TRUE(durable::ReplaceFileContents(target, "", ec));
    EXPECT_EQ(Read(target), "");
    EXPECT_EQ(Entries(dir.Path()), 1u);
}

TEST(DurableReplace, TemporariesAreUniqueAndRemovedWithoutCommit) {
    mztest::IsolatedFolder dir("durable-");
    const fs::path target = dir.Path() / "data.db";
    std::ofstream(target) << "old";
    {
        durable::Replacement a(target), b(target);
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_EQ(a.Path().parent_path(), target.parent_path());
        EXPECT_TRUE(fs::exists(a.Path()));
        std::ofstream(a.Path()) << "half written";
    }
    // Abandoned writers leave the old file and nothing beside it.
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Entries(dir.Path()), 1u);

    durable::Replacement c(target, false);
    EXPECT_FALSE(fs::exists(c.Path()));
    std::ofstream(c.Path()) << "new";
    c.Commit();
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Entries(dir.Path()), 1u);
}

TEST(DurableReplace, FailuresLeaveTheTargetAlone) {
    mztest::IsolatedFolder dir("durable-");
    std::error_code ec;
    EXPECT_FALSE(durable::ReplaceFileContents(dir.Path() / "missing" / "file", "x", ec));
    EXPECT_TRUE(ec);
    EXPECT_THROW(durable::Replacement(dir.Path() / "missing" / "file"), std::system_error);

    // A folder in the way of the rename: the commit fails, the folder stays.
    const fs::path target = dir.Path() / "busy";
    fs::create_directories(target / "inside");
    durable::Replacement r(target);
    EXPECT_FALSE(r.Commit(ec));
    EXPECT_TRUE(fs::is_directory(target / "inside"));
}

// Each write, sync and rename of a replacement failed in turn, once and for
// good: the call reports the failure, the target holds the old contents or
// (only when the call succeeded) the new ones, and no temporary is left.
TEST(DurableReplace, AFailureAtAnyCallLeavesTheOldOrTheNewContents) {
    const std::string oldText = "old contents\n", newText(300000, 'n');
    for (const bool persistent : {false, true}) {
        for (int64_t n = 1;; ++n) {
            ASSERT_LT(n, 100) << "the replacement never ended";
            mztest::IsolatedFolder dir("durable-");
            const fs::path target = dir.Path() / "settings.ini";
            std::ofstream(target, std::ios::binary) << oldText;
            std::error_code ec;
            bool ok = false, fired = false;
            {
                iofault::Armed armed(n, persistent);
                ok = durable::ReplaceFileContents(target, newText, ec);
                fired = iofault::Fired();
            }
            const std::string now = Read(target);
            if (ok) {
                EXPECT_EQ(now, newText) << "call " << n;
            } else {
                EXPECT_TRUE(fired) << "call " << n << ": " << ec.message();
                EXPECT_TRUE(ec) << "call " << n;
                EXPECT_EQ(now, oldText) << "call " << n;
            }
            EXPECT_EQ(Entries(dir.Path()), 1u) << "call " << n;
            if (!fired) {
                EXPECT_TRUE(ok);
                EXPECT_GT(n, 2) << "the loop tested nothing";
                break;
            }
        }
    }
}

}  // namespace
