// Outputs that are inputs, by the same path, through a symbolic link (either
// way) and as a hard link, refused with how they meet; an output that is a
// link told; inputs that are no regular file told as what they are.
#include "utils/OutputCheck.h"

#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(OutputCheck, AnOutputThatIsAnInputIsRefused) {
    mztest::TempFolder dir("outcheck-");
    const std::string in = (dir.Path() / "in.wqa").string(), other = (dir.Path() / "other.wqa").string();
    std::ofstream(in) << "project";
    std::ofstream(other) << "other";
    fs::create_symlink(in, dir.Path() / "link.wqa");
    fs::create_hard_link(in, dir.Path() / "hard.wqa");
    fs::create_symlink(dir.Path(), dir.Path() / "again");
    struct Case {
        std::string output;
        const char* how;  // "" for no refusal
    } cases[] = {
        {in, ": an input"},
        {(dir.Path() / "link.wqa").string(), "(a symbolic link to it)"},
        {(dir.Path() / "hard.wqa").string(), "(a hard link to it)"},
        {(dir.Path() / "again/in.wqa").string(), "(the same file by another path)"},
        {(dir.Path() / "./in.wqa").string(), ": an input"},
        {other, ""},
        {(dir.Path() / "new.wqa").string(), ""},
        {"-", ""},
    };
    for (const Case& c : cases) {
        const std::string why = outputcheck::Refusal({c.output}, {"-", in});
        if (*c.how == 0) {
            EXPECT_EQ(why, "") << c.output;
        } else {
            EXPECT_NE(why.find(c.how), std::string::npos) << c.output << ": " << why;
            EXPECT_EQ(why.rfind(c.output, 0), 0u) << why;
        }
    }
    // the input a link: told from the input's side
    EXPECT_NE(outputcheck::Refusal({in}, {(dir.Path() / "link.wqa").string()}).find("is a symbolic link to it"),
              std::string::npos);
    // two outputs on one file
    EXPECT_NE(outputcheck::Refusal({other, (dir.Path() / "again/other.wqa").string()}, {in}).find("is also the output"),
              std::string::npos);
    // a folder's outputs
    EXPECT_NE(outputcheck::FolderRefusal(dir.Path().string(), {"x.txt", "hard.wqa"}, {in}), "");
    EXPECT_EQ(outputcheck::FolderRefusal(dir.Path().string(), {"x.txt", "other.wqa"}, {in}), "");
}

TEST(OutputCheck, LinksAndFilesThatAreNoRegularFile) {
    mztest::TempFolder dir("outcheck-");
    const fs::path file = dir.Path() / "f", fifo = dir.Path() / "fifo";
    std::ofstream(file) << "x";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(file, dir.Path() / "link");
    fs::create_symlink(dir.Path() / "gone", dir.Path() / "dangling");
    EXPECT_EQ(outputcheck::LinkNote(file.string()), "");
    EXPECT_EQ(outputcheck::LinkNote((dir.Path() / "link").string()),
              (dir.Path() / "link").string() + " is a symbolic link: " + file.string() + " is written");
    const std::pair<fs::path, const char*> cases[] = {
        {file, ""},
        {dir.Path() / "link", ""},
        {dir.Path() / "missing", "no such file"},
        {dir.Path() / "dangling", "a symbolic link to no file"},
        {dir.Path(), "a folder, not a file"},
        {"/dev/null", "not a regular file (a character device)"},
        {fifo, "not a regular file (a FIFO)"},
    };
    for (const auto& [path, why] : cases) EXPECT_EQ(outputcheck::NotRegularFile(path.string()), why) << path;
}

}  // namespace
