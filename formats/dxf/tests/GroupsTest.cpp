// The DXF codec's group pairs: one tokenizer for files, bytes and line lists,
// its faults, and texts through the drawing reader and writer.
#include "dxf/CodePage.h"
#include "dxf/Dxf.h"
#include "dxf/Groups.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Read {
    int code;
    std::string value;
    size_t line;
};

std::vector<Read> AllPairs(dxf::GroupReader& r) {
    std::vector<Read> out;
    while (r.Next()) out.push_back({r.Code(), std::string(r.Value()), r.CodeLine()});
    return out;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(DxfGroups, LineEndsCommentsAndBlanks) {
    // CR LF, LF and a lone CR end a line alike; 999 comments vanish; code
    // lines may carry blanks, value lines keep theirs.
    const std::string bytes = "  0\r\nSECTION\n999\rsome comment\r\n  2\nHEADER \n\t9\n$ACADVER";
    dxf::TextLines lines(bytes);
    dxf::GroupReader r(lines);
    const auto pairs = AllPairs(r);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].code, 0);
    EXPECT_EQ(pairs[0].value, "SECTION");
    EXPECT_EQ(pairs[1].code, 2);
    EXPECT_EQ(pairs[1].value, "HEADER ");
    EXPECT_EQ(pairs[1].line, 5u);
    EXPECT_EQ(pairs[2].code, 9);
    EXPECT_EQ(pairs[2].value, "$ACADVER");
    EXPECT_EQ(pairs[2].line, 7u);
}

TEST(DxfGroups, FaultsNameTheCodeLine) {
    struct Case {
        std::string bytes;
        dxf::GroupError::Kind kind;
        size_t line;
        std::string codeText;
    } cases[] = {
        {"  0\nSECTION\nx1\nvalue\n", dxf::GroupError::BadCode, 3, "x1"},
        {"  0\nSECTION\n\nvalue\n", dxf::GroupError::BadCode, 3, ""},
        {"  0\nSECTION\n 2.5\nvalue\n", dxf::GroupError::BadCode, 3, "2.5"},
        {"  0\nSECTION\n 10", dxf::GroupError::MissingValue, 3, "10"},
        {"999\ncomment\n 99999999999\nx\n", dxf::GroupError::BadCode, 3, "99999999999"},
    };
    for (const auto& c : cases) {
        dxf::TextLines lines(c.bytes);
        dxf::GroupReader r(lines);
        try {
            while (r.Next()) {
            }
            ADD_FAILURE() << c.bytes;
        } catch (const dxf::GroupError& e) {
            EXPECT_EQ(e.kind, c.kind) << c.bytes;
            EXPECT_EQ(e.line, c.line) << c.bytes;
            EXPECT_EQ(e.codeText, c.codeText) << c.bytes;
        }
    }
}

TEST(DxfGroups, StreamedFileAndLineListGiveTheSamePairs) {
    // A drawing written by GDAL 3.6.2 (testdata/README.md), CR LF line ends.
    const std::string path = std::string(MZ_TESTDATA_DIR) + "/gisimport/features.dxf";
    const std::string bytes = FileBytes(path);
    ASSERT_FALSE(bytes.empty());
    dxf::TextLines text(bytes);
    dxf::GroupReader fromBytes(text);
    const auto expected = AllPairs(fromBytes);
    ASSERT_GT(expected.size(), 100u);

    dxf::FileLines file(path);
    ASSERT_TRUE(file.IsOpen());
    dxf::GroupReader streamed(file);
    const auto got = AllPairs(streamed);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].code, expected[i].code) << i;
        EXPECT_EQ(got[i].value, expected[i].value) << i;
        EXPECT_EQ(got[i].line, expected[i].line) << i;
    }
}

TEST(DxfGroups, LineListPushBackSeekAndRewrite) {
    std::vector<std::string> lines = {"  0", "BLOCK", "  2", "ARROW", "  0", "ENDBLK"};
    dxf::GroupReader r(lines);
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.Position(), 2u);
    ASSERT_TRUE(r.Next());
    EXPECT_TRUE(r.Is(2, "ARROW"));
    // A rewritten value line is what a given-back pair reads as.
    lines[r.ValueLine() - 1] = "ARROW_x";
    r.Push();
    EXPECT_EQ(r.Position(), 2u);  // the given-back pair's code line
    ASSERT_TRUE(r.Next());
    EXPECT_EQ(r.Value(), "ARROW_x");
    r.Seek(0);
    ASSERT_TRUE(r.Next());
    EXPECT_TRUE(r.Is(0, "BLOCK"));
    EXPECT_EQ(r.CodeLine(), 1u);
    r.Seek(4);
    ASSERT_TRUE(r.Next());
    EXPECT_TRUE(r.Is(0, "ENDBLK"));
    EXPECT_FALSE(r.Next());
    r.Push();  // nothing to give back at the end
    EXPECT_FALSE(r.Next());
}

TEST(DxfGroups, PairsAreWrittenWithThreeCharacterCodes) {
    std::string out;
    dxf::AppendPair(out, 0, "SECTION", "\r\n");
    dxf::AppendPair(out, 10, "1.5", "\n");
    dxf::AppendPair(out, 999, "c", "\r\n", false);
    EXPECT_EQ(out, "  0\r\nSECTION\r\n 10\n1.5\n999\r\nc");
}

// A text before AC1021 goes into the code page that holds it ($DWGCODEPAGE
// names it; GBK holds the euro, é and Ж), else into the one that holds the
// most of its letters with \U+XXXX for the rest (Hebrew's page, the Thai
// letters escaped); 2007 and later are UTF-8. Each reads back as written;
// a line break that would split the pair becomes a blank.
TEST(DxfGroups, TextsSurviveEveryVersionInItsCodePage) {
    const struct {
        const char* text;
        const char* page;     // $DWGCODEPAGE before AC1021
        const char* escaped;  // a part of the bytes before AC1021, or empty
    } cases[] = {
        {"\xE2\x82\xAC caf\xC3\xA9 \xD0\x96\nnext", "ANSI_936", ""},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE0\xB9\x84\xE0\xB8\x97\xE0\xB8\xA2", "ANSI_1255", "\\U+0E44\\U+0E17\\U+0E22"},
    };
    for (const auto& c : cases) {
        dxf::Drawing d;
        dxf::Entity t;
        t.type = dxf::EntityType::Text;
        t.text = c.text;
        t.height = 1;
        d.entities.push_back(t);
        std::string expected = c.text;
        std::replace(expected.begin(), expected.end(), '\n', ' ');
        for (const auto v : {dxf::DxfVersion::R12, dxf::DxfVersion::R2004, dxf::DxfVersion::R2007, dxf::DxfVersion::R2013}) {
            const std::string bytes = dxf::WriteDxf(d, v);
            if (v < dxf::DxfVersion::R2007) {
                EXPECT_NE(bytes.find(std::string("$DWGCODEPAGE\n  3\n") + c.page + "\n"), std::string::npos) << dxf::AcadVer(v);
                if (*c.escaped) EXPECT_NE(bytes.find(c.escaped), std::string::npos) << dxf::AcadVer(v);
            } else {
                EXPECT_EQ(bytes.find("$DWGCODEPAGE"), std::string::npos);
            }
            const dxf::Drawing back = dxf::ReadDxf(bytes);
            ASSERT_EQ(back.entities.size(), 1u);
            EXPECT_EQ(back.entities[0].text, expected) << dxf::AcadVer(v);
        }
    }
}

TEST(DxfGroups, RealValues) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{" 1.5 ", true, 1.5}, {"+2", true, 2}, {"-1e3", true, -1000}, {"1,5", false, 0},
                 {"", false, 0},       {"+", false, 0}, {"east", false, 0},    {"1.5x", false, 0}};
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(dxf::ParseReal(c.text, v), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(DxfGroups, Utf8OrLatin1) {
    EXPECT_EQ(dxf::Utf8OrLatin1("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(dxf::Utf8OrLatin1("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(dxf::Utf8OrLatin1("\xC3"), "\xC3\x83");  // a cut sequence is no UTF-8
}

}  // namespace
