/*
 * Checks how temporary folders are made, owned and swept up, each test working inside its own
 * isolated root so that the leftovers can be counted. MakeTempFolder hands back a bare path that
 * nobody owns, while a TempFolder object removes its folder at the end of its life unless Keep was
 * called or ownership moved on. The last test forks a child that leaves a locked folder behind,
 * then runs the cleaner with different ages and prefixes.
 */
#include "utils/TempFolder.h"

#include "mztest/IsolatedFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

TEST(TempFolder, MakesPrivateUniqueFoldersNamedFromThePrefix) {
    mztest::IsolatedFolder root("utils-temp-");
    std::set<fs::path> made;
    for (int i = 0; i < 20; ++i) {
        const fs::path dir = utils::MakeTempFolder(root.Path(), "job-");
        EXPECT_EQ(dir.parent_path(), root.Path());
        const std::string name = dir.filename().string();
        // Four characters of prefix and six that are filled in to make the name unique.
        EXPECT_EQ(name.size(), 4u + 6u) << name;
        EXPECT_EQ(name.rfind("job-", 0), 0u) << name;
        struct stat st {};
        // lstat does not follow a symbolic link, so a link to a folder would not pass as one.
        ASSERT_EQ(lstat(dir.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << name;  // whatever the umask
        made.insert(dir);
    }
    // The set drops duplicates, so 20 entries mean that no two calls gave the same path.
    EXPECT_EQ(made.size(), 20u);
}

TEST(TempFolder, RefusesWhatItCannotMakeWithTheReason) {
    mztest::IsolatedFolder root("utils-temp-");
    const struct {
        fs::path parent;
        std::string prefix;
        std::errc why;
    } rows[] = {
        {root.Path() / "missing", "x-", std::errc::no_such_file_or_directory},
        {root.Path(), "a/b-", std::errc::invalid_argument},  // a prefix never reaches another folder
    };
    for (const auto& r : rows) {
        std::error_code ec;
        // The overload with an error code reports by an empty path and ec; the one without, tried
        // below, throws the same code.
        EXPECT_TRUE(utils::MakeTempFolder(r.parent, r.prefix, ec).empty());
        EXPECT_EQ(ec, std::make_error_code(r.why)) << r.prefix;
        try {
            utils::MakeTempFolder(r.parent, r.prefix);
            ADD_FAILURE() << "made a folder for " << r.prefix;
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::make_error_code(r.why));
            // The message must name the full template, parent and prefix with the six X, so that a
            // user sees where the folder was wanted.
            EXPECT_NE(std::string(e.what()).find((r.parent / (r.prefix + "XXXXXX")).string()), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(fs::is_empty(root.Path()));  // nothing half made
}

TEST(TempFolder, OwnerRemovesTheFolderUnlessKept) {
    mztest::IsolatedFolder root("utils-temp-");
    fs::path removed, kept, moved;
    {
        utils::TempFolder a(root.Path(), "a-");
        removed = a.Path();
        fs::create_directories(a.Path() / "sub");
        // The unnamed stream is closed at the end of this statement. Its file in a subfolder means
        // that removal has to work through the whole tree.
        std::ofstream(a.Path() / "sub" / "f.txt") << "x";

        utils::TempFolder b(root.Path(), "b-");
        kept = b.Path();
        b.Keep();

        utils::TempFolder c(root.Path(), "c-");
        moved = c.Path();
        utils::TempFolder d(std::move(c));
        // The source must give up its path, or the destructors of both objects would go for the
        // same folder.
        EXPECT_TRUE(c.Path().empty());
        EXPECT_EQ(d.Path(), moved);
        utils::TempFolder e(root.Path(), "e-");
        const fs::path replaced = e.Path();
        e = std::move(d);  // the folder e held goes at once
        EXPECT_FALSE(fs::exists(replaced));
        EXPECT_EQ(e.Path(), moved);
        EXPECT_TRUE(fs::is_directory(moved));
    }
    EXPECT_FALSE(fs::exists(removed));
    EXPECT_TRUE(fs::is_directory(kept));
    // The folder went from c to d to e, and e, its last owner, removed it at the end of the block.
    EXPECT_FALSE(fs::exists(moved));

    utils::TempFolder f(root.Path(), "f-");
    const fs::path path = f.Path();
    std::error_code ec;
    EXPECT_TRUE(f.Remove(ec)) << ec.message();
    EXPECT_FALSE(fs::exists(path));
    // With the path cleared, the destructor has nothing left to remove.
    EXPECT_TRUE(f.Path().empty());
}

// A locked folder whose owner was killed is removed by the next cleaner once
// it has lain long enough; a living owner's, a kept one and an unmarked one stay.
TEST(TempFolder, DeadOwnersFoldersAreRemoved) {
    mztest::IsolatedFolder root("utils-temp-");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // The killed owner: a child that ends without running any destructor.
    int fds[2];
    // Made before the fork so that both processes share it; the child sends the folder's path
    // through it.
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        utils::TempFolder f(root.Path(), "run-");
        f.Lock();
        const std::string p = f.Path().string();
        (void)!write(fds[1], p.data(), p.size());
        // _exit skips the destructor of f, so the folder and its .lock file stay behind as after a
        // kill.
        _exit(0);
    }
    // While the parent holds a write end, read would block forever if the child died before
    // writing; with it closed, read returns 0.
    close(fds[1]);
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    close(fds[0]);
    int status = 0;
    // The child must have ended before the cleaner runs, or its folder would still have a living
    // owner.
    waitpid(pid, &status, 0);
    ASSERT_GT(n, 0);
    const fs::path dead(std::string(buf, static_cast<size_t>(n)));
    ASSERT_TRUE(fs::exists(dead / ".lock"));

    utils::TempFolder live(root.Path(), "run-");
    live.Lock();
    const fs::path plain = utils::MakeTempFolder(root.Path(), "run-");
    fs::path kept;
    {
        utils::TempFolder k(root.Path(), "run-");
        k.Lock();
        k.Keep();
        kept = k.Path();
    }
    EXPECT_FALSE(fs::exists(kept / ".lock"));
    // The living owner's lock file is aged as well, so its folder survives because of its owner
    // and not its age.
    for (const fs::path& p : {dead / ".lock", live.Path() / ".lock"}) fs::last_write_time(p, old);
    // Not yet old enough: the moment between a folder's making and its lock.
    EXPECT_EQ(utils::RemoveDeadTempFolders(root.Path(), "run-", std::chrono::hours(2)), 0u);
    EXPECT_EQ(utils::RemoveDeadTempFolders(root.Path(), "other-", std::chrono::seconds(30)), 0u);
    // One hour passes the limit of 30 seconds, where it fell short of two hours above; the count
    // of 1 is the dead folder.
    EXPECT_EQ(utils::RemoveDeadTempFolders(root.Path(), "run-", std::chrono::seconds(30)), 1u);
    EXPECT_FALSE(fs::exists(dead));
    for (const fs::path& p : {live.Path(), plain, kept}) EXPECT_TRUE(fs::is_directory(p)) << p;
}

}  // namespace
