// The lines read ahead give what the file itself gives line by line: the
// same text, position, count and end of file, over several batches, with a
// last line without end and CR LF ends; the end and a reader stopped early
// behave.
#include "../src/LinesAhead.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include "mztest/IsolatedFolder.h"

#include <fstream>
#include <string>
#include <vector>

using namespace qvx;
using qvx::rinex::LinesAhead;

namespace {

struct Folder : mztest::IsolatedFolder {
    Folder() : IsolatedFolder("linesahead-") {}
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string p = (Path() / name).string();
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
};

struct Seen {
    std::string text;
    int64_t position, lines;
    bool eof;
};

}  // namespace

TEST(LinesAhead, GivesWhatTheFileGivesLineByLine) {
    Folder dir;
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : "\n");
    text += std::string(9000, 'x') + "\n";  // longer than the file buffer
    text += "last line without end";
    const std::string path = dir.Write("a.txt", text);

    std::vector<Seen> expected;
    {
        TQVX_TextFileReader f(path);
        f.ReadLine();  // a header read before: reading ahead starts after it
        while (!f.Eof()) {
            std::string l;
            f.ReadLine(l);
            expected.push_back({l, f.Position(), f.LinesRead(), f.Eof()});
        }
    }
    TQVX_TextFileReader f(path);
    f.ReadLine();
    LinesAhead ahead(f);
    EXPECT_FALSE(ahead.Eof());
    EXPECT_EQ(ahead.LinesRead(), 1);
    std::string line;
    for (const Seen& s : expected) {
        ASSERT_FALSE(ahead.Eof());
        ahead.Next(line);
        ASSERT_EQ(line, s.text);
        EXPECT_EQ(ahead.Position(), s.position);
        EXPECT_EQ(ahead.LinesRead(), s.lines);
        EXPECT_EQ(ahead.Eof(), s.eof);
    }
    EXPECT_TRUE(ahead.Eof());
    EXPECT_THROW(ahead.Next(line), ExceptionQVX);
}

TEST(LinesAhead, EmptyFilesAndReadersStoppedEarly) {
    Folder dir;
    {
        TQVX_TextFileReader f(dir.Write("empty.txt", ""));
        LinesAhead ahead(f);
        EXPECT_TRUE(ahead.Eof());
        std::string line;
        EXPECT_THROW(ahead.Next(line), ExceptionQVX);
    }
    // far more lines than are kept in flight: the reading thread waits for
    // room and is stopped there
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "12 line\n";
    TQVX_TextFileReader f(dir.Write("long.txt", text));
    {
        LinesAhead ahead(f);
        std::string line;
        for (int i = 0; i < 10; ++i) ahead.Next(line);
        EXPECT_EQ(ahead.LinesRead(), 10);
    }
    EXPECT_FALSE(f.Eof());
}
