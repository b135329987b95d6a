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

    // A folder that comes in the way of the rename: the commit fails, the folder stays.
    const fs::path target = dir.Path() / "busy";
    durable::Replacement r(target);
    fs::create_directories(target / "inside");
    EXPECT_FALSE(r.Commit(ec));
    EXPECT_TRUE(fs::is_directory(target / "inside"));
}

// Only a regular file or a new name is replaced: a folder, a device or a
// pipe under the name (or behind a link) is refused before anything is
// written, and stays what it was; a link to a file has that file replaced
// and stays a link.
TEST(DurableReplace, OnlyRegularFilesAreReplaced) {
    mztest::IsolatedFolder dir("durable-");
    const fs::path folder = dir.Path() / "folder", pipe = dir.Path() / "pipe", file = dir.Path() / "file";
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::ofstream(file) << "old";
    fs::create_symlink("/dev/null", dir.Path() / "to-null");
    fs::create_symlink(file, dir.Path() / "to-file");
    for (const fs::path& refused : {folder, pipe, fs::path("/dev/null"), fs::path("/dev/full"), dir.Path() / "to-null"}) {
        SCOPED_TRACE(refused.string());
        try {
            durable::Replacement r(refused);
            ADD_FAILURE() << "taken";
        } catch (const std::system_error& e) {
            EXPECT_NE(std::string(e.what()).find(refused.string() + " is not a regular file"), std::string::npos) << e.what();
        }
        std::error_code ec;
        EXPECT_FALSE(durable::ReplaceFileContents(refused, "x", ec));
        EXPECT_EQ(ec, std::errc::invalid_argument);
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    std::error_code ec;
    ASSERT_TRUE(durable::ReplaceFileContents(dir.Path() / "to-file", "new", ec)) << ec.message();
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "to-file"));
    EXPECT_EQ(Read(file), "new");
    EXPECT_EQ(Entries(dir.Path()), 5u);
}

// Where links are refused (a process writing only into folders of its own),
// a link planted in place of an output is left as it is, and so is the
// file it names; a file written elsewhere is moved into place whole.
TEST(DurableReplace, LinksRefusedWhereTheRuleSaysAndFilesMovedIntoPlace) {
    mztest::IsolatedFolder dir("durable-");
    const fs::path file = dir.Path() / "file", link = dir.Path() / "link";
    std::ofstream(file) << "old";
    fs::create_symlink(file, link);
    durable::SetLinkRule(durable::LinkRule::Refuse);
    std::error_code ec;
    EXPECT_FALSE(durable::ReplaceFileContents(link, "new", ec));
    EXPECT_EQ(ec, std::errc::too_many_symbolic_link_levels);
    std::ofstream(dir.Path() / "written") << "moved";
    EXPECT_FALSE(durable::MoveIntoPlace(dir.Path() / "written", link, ec));
    durable::SetLinkRule(durable::LinkRule::Follow);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Read(file), "old");
    ASSERT_TRUE(durable::MoveIntoPlace(dir.Path() / "written", dir.Path() / "target", ec)) << ec.message();
    EXPECT_EQ(Read(dir.Path() / "target"), "moved");
    EXPECT_FALSE(fs::exists(dir.Path() / "written"));
    // across file systems (a tmpfs beside the test folder, where there is one) by a copy beside the target
    std::ofstream("/dev/shm/mz-durable-move") << "across";
    if (fs::exists("/dev/shm/mz-durable-move")) {
        ASSERT_TRUE(durable::MoveIntoPlace("/dev/shm/mz-durable-move", dir.Path() / "target", ec)) << ec.message();
        EXPECT_EQ(Read(dir.Path() / "target"), "across");
        EXPECT_FALSE(fs::exists("/dev/shm/mz-durable-move"));
    }
    EXPECT_EQ(Entries(dir.Path()), 3u);
    // a link to a name not yet made: that name is made, the link stays
    fs::create_symlink(dir.Path() / "sub" / "made", dir.Path() / "ahead");
    fs::create_directories(dir.Path() / "sub");
    ASSERT_TRUE(durable::ReplaceFileContents(dir.Path() / "ahead", "made", ec)) << ec.message();
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "ahead"));
    EXPECT_EQ(Read(dir.Path() / "sub" / "made"), "made");
}

// A killed writer's temporary is removed by the next cleaner once it has
// lain long enough; a living writer's (locked) never, nor a file of another name.
TEST(DurableReplace, DeadTemporariesAreRemoved) {
    mztest::IsolatedFolder dir("durable-");
    const fs::path target = dir.Path() / "out.wqa";
    const fs::path dead = dir.Path() / "out.wqa.tmp-123", young = dir.Path() / "out.wqa.tmp-456",
                   other = dir.Path() / "out.wqa.tmp-x1", otherName = dir.Path() / "in.wqa.tmp-789";
    for (const fs::path& p : {dead, young, other, otherName}) std::ofstream(p) << "left";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const fs::path& p : {dead, other, otherName}) fs::last_write_time(p, old);
    durable::Replacement live(target);
    fs::last_write_time(live.Path(), old);
    EXPECT_EQ(durable::RemoveDeadTemporaries(target, std::chrono::seconds(30)), 1u);
    EXPECT_FALSE(fs::exists(dead));
    for (const fs::path& p : {young, other, otherName, live.Path()}) EXPECT_TRUE(fs::exists(p)) << p;
    // A whole folder: every name's.
    EXPECT_EQ(durable::RemoveDeadTemporaries(dir.Path(), std::chrono::seconds(30)), 1u);
    EXPECT_FALSE(fs::exists(otherName));
    EXPECT_TRUE(fs::exists(live.Path()));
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
