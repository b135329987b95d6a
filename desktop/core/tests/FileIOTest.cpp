/*
 * Tests the buffered file readers and writers, the file stream and the copy routines on real files
 * in a temporary folder. Most tests write bytes, read them back through the class under test or a
 * plain stream, and compare exactly. Many sizes are chosen around the 8196-byte buffer, where a
 * line end or a character can be split between two blocks. Some tests change state of the whole
 * process, such as the decimal separator, the file size limit or the save dialog, and must put it
 * back.
 */
#include "core/FileIO.h"
#include "utils/Text.h"

#include "core/Folders.h"
#include "core/TextRoutines.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <csignal>

namespace qvx {
namespace {

class FileIOTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = mztest::MakeTempFolder("fileio"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Writes the bytes unchanged, in binary mode, and returns the path. The stream is a temporary
    // that closes at the end of its statement, so the file is complete when a reader opens it.
    std::string Make(const std::string& name, const std::string& bytes) {
        const auto p = (dir_ / name).string();
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    static std::vector<std::string> AllLines(const std::string& file) {
        TQVX_TextFileReader r(file);
        std::vector<std::string> lines;
        while (!r.Eof()) lines.push_back(r.ReadLine());
        return lines;
    }
    std::filesystem::path dir_;
};

TEST_F(FileIOTest, LineEnds) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::string longLine(20000, 'x');
    // Both LF and CR LF end a line, a CR alone stays in the text, and a last line without an end
    // still counts. Two line ends with nothing before them are two empty lines, with no third
    // after them.
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\nc", {"a", "b", "c"}},
        {"\n\n", {"", ""}},
        {"a\rb\n", {"a\rb"}},
        {longLine + "\r\nend", {longLine, "end"}},
        // CR at byte 8196, LF at byte 8197: one line end across the buffers.
        {std::string(8195, 'y') + "\r\nz\r\n", {std::string(8195, 'y'), "z"}},
        {std::string(8196, 'y') + "\r\n", {std::string(8196, 'y')}},
    };
    for (const auto& c : cases) EXPECT_EQ(AllLines(Make("t.txt", c.bytes)), c.lines);
}

TEST_F(FileIOTest, RealRinexFileInBothLineEnds) {
    // wc -l 07590920.05o: 1091 lines, LF ends.
    const std::string rinex = MZ_TESTDATA_DIR "/rinex/07590920.05o";
    const auto lines = AllLines(rinex);
    ASSERT_EQ(lines.size(), 1091u);
    // RINEX header lines carry their label from column 61, which is offset 60.
    EXPECT_EQ(lines[0].substr(60), "RINEX VERSION / TYPE");
    std::string crlf;
    for (const auto& l : lines) crlf += l + "\r\n";
    EXPECT_EQ(AllLines(Make("crlf.05o", crlf)), lines);
}

TEST_F(FileIOTest, EmptyFileAndReadingAfterEnd) {
    TQVX_TextFileReader r(Make("e.txt", ""));
    EXPECT_TRUE(r.Eof());
    // Even the first read of an empty file is an error, so callers must ask Eof before each
    // ReadLine.
    EXPECT_THROW(r.ReadLine(), ExceptionQVX);
    TQVX_TextFileReader one(Make("o.txt", "only\r\n"));
    EXPECT_EQ(one.ReadLine(), "only");
    EXPECT_TRUE(one.Eof());
    EXPECT_EQ(one.LinesRead(), 1);
    try {
        one.ReadLine();
        FAIL();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Reading after EOF");
    }
    EXPECT_THROW(TQVX_BinaryFileReader((dir_ / "missing").string()), ExceptionQVX);
}

TEST_F(FileIOTest, FieldsAndDataLines) {
    TQVX_TextFileReader r(Make("f.txt", "# comment\n!x\n1.5D-03  2 3\nAAABBBBBCC\n"));
    std::string line;
    // Lines starting with '#' or '!' are skipped. The result is the first character of the data
    // line, and the line itself goes into the argument.
    EXPECT_EQ(r.ReadDataLine(line), '1');
    EXPECT_EQ(TQVX_TextFileReader::SplitFields(FortranToE(line)), (std::vector<std::string>{"1.5E-03", "2", "3"}));
    // Offsets count from 1, and each field ends where the next begins: columns 1 to 3 give AAA and
    // 4 to 8 give BBBBB. The last offset only closes the field before it, so CC is not returned.
    const int offsets[] = {1, 4, 9};
    EXPECT_EQ(r.ReadFixedFields(offsets), (std::vector<std::string>{"AAA", "BBBBB"}));
}

TEST_F(FileIOTest, Utf16AndBom) {
    std::string bytes = "\xFF\xFE";
    // Low byte first, as the mark FF FE announces; each ASCII character is followed by a zero
    // byte.
    for (char c : std::string("ab\r\nc")) bytes += std::string{c, '\0'};
    TQVX_TextFileReader r(Make("w.txt", bytes));
    EXPECT_TRUE(r.IsUnicode());
    // The look at the mark leaves the reader behind its two bytes, so the mark is not read as
    // text. Without a UTF-16 mark the position stays 0, as for the plain file below.
    EXPECT_EQ(r.Position(), 2);
    std::string line;
    r.ReadLineW(line);
    EXPECT_EQ(line, "ab");
    r.ReadLineW(line);
    EXPECT_EQ(line, "c");
    EXPECT_TRUE(r.Eof());
    // Big-endian, with the mark FE FF.
    std::string big = "\xFE\xFF";
    for (char c : std::string("de\r\nf")) big += std::string{'\0', c};
    TQVX_TextFileReader b(Make("b.txt", big));
    EXPECT_TRUE(b.IsUnicode());
    EXPECT_TRUE(b.IsBigEndian());
    b.ReadLineW(line);
    EXPECT_EQ(line, "de");
    b.ReadLineW(line);
    EXPECT_EQ(line, "f");
    TQVX_TextFileReader plain(Make("p.txt", "\xEF\xBB\xBFhello\nworld\n"));
    EXPECT_FALSE(plain.IsUnicode());
    EXPECT_EQ(plain.Position(), 0);
    EXPECT_TRUE(plain.HasUTF8BOM());
    // the UTF-8 mark is no part of the first line; the line count stays
    // where it was across the looks at the start, and starts again at it
    EXPECT_EQ(plain.ReadLine(), "hello");
    EXPECT_TRUE(plain.HasUTF8BOM());
    EXPECT_FALSE(plain.IsUnicode());
    EXPECT_EQ(plain.LinesRead(), 1);
    EXPECT_EQ(plain.ReadLine(), "world");
    plain.Seek(0, 0);
    EXPECT_EQ(plain.LinesRead(), 0);
    EXPECT_EQ(plain.ReadLine(), "hello");
}

TEST_F(FileIOTest, Utf16WriterMatchesTheDecoderAcrossBlocks) {
    // ASCII runs short and long (the writer takes eight at a time) beside
    // two-, three- and four-byte sequences, a lone continuation byte, a cut
    // sequence and an overlong form, long enough to cross the writer's
    // blocks at every phase.
    const std::string piece = "ab \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80x\x80y\xE2\x82z\xC0\xAF\r\n";
    std::string text;
    // The dots repeat every 7 rounds and the q's every 43, so all 301 pairs of lengths occur
    // within the 700 rounds and shift the sequences against the block borders.
    for (int i = 0; i < 700; ++i)
        text += piece + std::string(static_cast<size_t>(i % 7), '.') + std::string(static_cast<size_t>(i % 43), 'q');
    const auto file = (dir_ / "w16.txt").string();
    {
        TQVX_BinaryFileWriter w(file);
        w.WriteStrW(text);
        // A cut sequence at the end of the last call must still be written out as the decoder
        // would give it, and not be held back for more bytes.
        w.WriteStrW("\xC3");  // a text that ends inside a sequence
        w.Close();
    }
    std::string expected;
    for (char16_t u : text::Utf8ToUtf16(text + "\xC3"))
        expected += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    std::ifstream in(file, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written.size(), expected.size());
    // Compared as a bool, so a difference does not print two very long strings.
    EXPECT_TRUE(written == expected);
}

TEST_F(FileIOTest, WritersBufferAppendAndUseDots) {
    const auto file = (dir_ / "w.bin").string();
    {
        TQVX_BinaryFileWriter w(file);
        // Twice 4098 is 8196, the size of the buffer: the first Write stays in memory and the
        // second fills it exactly, which writes it out.
        const std::string part(4098, 'a');
        w.Write(part.data(), part.size());
        EXPECT_EQ(w.Position(), 0);  // still buffered
        w.Write(part.data(), part.size());
        EXPECT_EQ(w.Position(), 8196);  // flushed once, when full
        EXPECT_EQ(w.Buffered(), 0u);
        w.Close();
    }
    EXPECT_EQ(GetFileSize64(file), 8196);
    // True appends, which gives 8196 + 3 = 8199 bytes; false, below, replaces the file and leaves
    // 3.
    SaveStringToFile(file, "xyz", true);
    EXPECT_EQ(GetFileSize64(file), 8199);
    SaveStringToFile(file, "xyz", false);
    EXPECT_EQ(GetFileSize64(file), 3);
    EXPECT_EQ(GetFileSize64((dir_ / "none").string()), -1);

    const char saved = SaveAndSetDotSep();
    SetDecimalSep(',');
    {
        TQVX_TextFileWriter t((dir_ / "t.txt").string());
        t.WriteLnFmt("%.3f", 1.5);
        // By default numbers are written with a point although the separator is set to a comma.
        // With the flag off the writer follows the setting, so the second line is 1,500.
        t.UseDotSeparator = false;
        t.WriteLnFmt("%.3f", 1.5);
        t.WriteStrUTF8("\xC3\xA4");
        t.WriteLnW("\xC3\xA4");
        t.Close();
    }
    SetDecimalSep(saved);
    std::ifstream in((dir_ / "t.txt").string(), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    // The length 24 is given because the UTF-16 part contains zero bytes, at which a plain literal
    // would end. WriteStrUTF8 adds its own CR LF, as the expected bytes show.
    EXPECT_EQ(all, std::string("1.500\r\n1,500\r\n\xC3\xA4\r\n\xE4\0\r\0\n\0", 24));
}

TEST_F(FileIOTest, CopyWithProgress) {
    const std::string data(100000, 'q');
    const auto src = Make("src.bin", data);
    std::vector<int> percents;
    CopyFileBuffered(src, (dir_ / "dst.bin").string(), [&](double fraction, const std::string& text) {
        // The progress text is the target's file name without its folder.
        EXPECT_EQ(text, "dst.bin");
        percents.push_back(progress::Percent(fraction));
    });
    EXPECT_EQ(GetFileSize64((dir_ / "dst.bin").string()), 100000);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 0);
    TQVX_BinaryFileWriter w((dir_ / "app.bin").string());
    w.AppendFile(src);
    w.AppendFile(src);
    w.Close();
    EXPECT_EQ(GetFileSize64((dir_ / "app.bin").string()), 200000);
}

TEST_F(FileIOTest, FailedWriteRaises) {
    // A file size limit makes the system refuse the write (EFBIG).
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write returns
    // an error, which the writer can turn into an exception.
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so the old value can be set again without special rights.
    small.rlim_cur = 10000;
    setrlimit(RLIMIT_FSIZE, &small);
    bool raised = false;
    try {
        TQVX_BinaryFileWriter w((dir_ / "big.bin").string());
        // 30000 bytes exceed both the buffer and the limit of 10000, so the data cannot all reach
        // the disk.
        const std::string block(30000, 'b');
        w.Write(block.data(), block.size());
        w.Close();
    } catch (const ExceptionQVX&) {
        raised = true;
    }
    // Limit and signal are restored before the check, because they hold for the whole process and
    // would affect later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(raised);
}

TEST_F(FileIOTest, SelectAndOpenAsksTheDialog) {
    TQVX_TextFileWriter w;
    EXPECT_FALSE(w.SelectAndOpen("a.txt", "Text (*.txt)|*.txt", "txt", "Save", ""));  // no dialog: cancelled
    const auto chosen = (dir_ / "chosen.txt").string();
    SetSaveFileDialog([&](const SaveFileRequest& r) -> std::optional<std::string> {
        EXPECT_EQ(r.fileName, "a.txt");
        return chosen;
    });
    EXPECT_TRUE(w.SelectAndOpen("a.txt", "Text (*.txt)|*.txt", "txt", "Save", ""));
    // The handler refers to a local variable of this test, so it must be taken out before the test
    // ends.
    SetSaveFileDialog({});
    EXPECT_EQ(w.FileName(), chosen);
    w.WriteLn("x");
    w.Close();
    EXPECT_EQ(GetFileSize64(chosen), 3);
}

TEST_F(FileIOTest, FileStream) {
    const auto f = (dir_ / "s.bin").string();
    {
        // This mode creates the file, which does not exist yet. The scope closes it before it is
        // opened for reading.
        TFileStreamW s(f, 0xFFFF);
        EXPECT_EQ(s.Write("abc", 3), 3u);
    }
    TFileStreamW r(f, 0x20);
    char buf[4] = {};
    // A read at the end gives what is there, 3 of the 4 bytes asked for, and is no error.
    EXPECT_EQ(r.Read(buf, 4), 3u);
    // The file exists, so it is the mode that is refused here; the next line has a usable mode but
    // no file.
    EXPECT_THROW(TFileStreamW(f, 3), ExceptionQVX);
    EXPECT_THROW(TFileStreamW((dir_ / "no").string(), 0), ExceptionQVX);
}

}  // namespace
}  // namespace qvx
