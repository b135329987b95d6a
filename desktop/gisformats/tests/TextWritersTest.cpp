// The DXF fragments, line by line.
#include "dxf/Fragments.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Joins the strings with CR LF between them and none after the last, so {"  0", "EOF"} gives "
// 0", a line break and "EOF". The separator depends on whether anything has been collected yet, so
// the first string of a list must not be empty. Empty strings later in a list are fine and stand
// for an empty value line.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) out += std::string(out.empty() ? "" : "\r\n") + l;
    return out;
}

// One row of the table below. The writers run while the table is being filled, so each fragment
// already exists as text before the first comparison.
struct FragmentCase {
    const char* what;
    std::string actual, expected;
};

// A group code takes three characters on its own line and its value the next line. In the
// polylines, group 70 adds up flags: 1 for closed and 8 for 3-D, so the closed 3-D case expects 9.
// Whole strings are compared, so a missing pair, a changed order, other padding or a stray line
// break at the end fails the case.
TEST(DxfText, FragmentsAreTheExactGroupPairs) {
    const FragmentCase cases[] = {
        {"open 2-D polyline has no group 70", dxf::DxfPolyline("L", false),
         Lines({"  0", "POLYLINE", "  8", "L", "  6", "CONTINUOUS", " 66", "     1", " 10", "0", " 20", "0", " 30", "0"})},
        {"closed 2-D polyline", dxf::DxfPolyline("L", true),
         Lines({"  0", "POLYLINE", "  8", "L", "  6", "CONTINUOUS", " 66", "     1", " 70", "     1", " 10", "0", " 20", "0",
                " 30", "0"})},
        {"open 3-D polyline", dxf::Dxf3DPolyline("L", false),
         Lines({"  0", "POLYLINE", "  8", "L", "  6", "CONTINUOUS", " 66", "     1", " 70", "     8", " 10", "0", " 20", "0",
                " 30", "0"})},
        {"closed 3-D polyline", dxf::Dxf3DPolyline("L", true),
         Lines({"  0", "POLYLINE", "  8", "L", "  6", "CONTINUOUS", " 66", "     1", " 70", "     9", " 10", "0", " 20", "0",
                " 30", "0"})},
        {"TEXT has no handle (R12 without $HANDLING) and a linetype", dxf::DxfText("A&B", "T", "1.5", "2", "3", "0.875"),
         Lines({"  0", "TEXT", "  8", "T", "  6", "CONTINUOUS", " 10", "1.5", " 20", "2", " 30", "3", " 40", "0.875", "  1",
                "A&B"})},
        {"VERTEX has no handle", dxf::DxfVertex("V", "1", "2", "0"),
         Lines({"  0", "VERTEX", "  8", "V", "  6", "CONTINUOUS", " 10", "1", " 20", "2", " 30", "0"})},
        {"POINT has no linetype", dxf::DxfPoint("1", "P", "1", "2", "3"),
         Lines({"  0", "POINT", "  5", "1", "  8", "P", " 10", "1", " 20", "2", " 30", "3"})},
        {"CIRCLE without a handle writes no group 5", dxf::DxfCircle("", "Circle", "1", "2", "3", "0.125"),
         Lines({"  0", "CIRCLE", "  8", "Circle", " 10", "1", " 20", "2", " 30", "3", " 40", "0.125"})},
        {"ARC", dxf::DxfArc("250", "A", "1", "2", "0", "5", "10", "350"),
         Lines({"  0", "ARC", "  5", "250", "  8", "A", "  6", "CONTINUOUS", " 10", "1",
                " 20", "2",   " 30", "0",   " 40", "5", " 50", "10",         " 51", "350"})},
        {"SEQEND", dxf::DxfSeqEnd("L"), Lines({"  0", "SEQEND", "  8", "L", "  6", "CONTINUOUS"})},
        {"INSERT", dxf::DxfInsert("L", "1", "2", "3", "B1"),
         Lines({"  0", "INSERT", "  8", "L", "  2", "B1", " 10", "1", " 20", "2", " 30", "3"})},
        {"block header ends with its line break", dxf::DxfBlockHeader("L", "C1"),
         Lines({"  0", "BLOCK", "  8", "L", "  2", "C1", " 70", "     2", " 10", "0", " 20", "0", " 30", "0", "  3", "C1", "  1",
                ""}) +
             "\r\n"},
        {"external reference flag in seven characters", dxf::DxfXrefBlock("Tree", "X"),
         Lines({"  0", "BLOCK",  "  8", "Tree", "  2", "X",   " 70", "     36", " 10",
                "0",   " 20",    "0",   " 30",  "0",   "  3", "X",   "  1",     ".\\Symbols\\Tree.dwg",
                "  0", "ENDBLK", "  8", "Tree"})},
        {"label block: a point at the origin and the text",
         dxf::DxfLabelBlock("LabelPoint", "P1", "B1", "0.5", "0.5", "0.5", "0.875"),
         Lines({"  0", "BLOCK",      "  8", "LabelPoint", "  2", "B1",     " 70", "     2",    " 10", "0",
                " 20", "0",          " 30", "0",          "  3", "B1",     "  1", "",          "  0", "POINT",
                "  8", "LabelPoint", " 10", "0",          " 20", "0",      " 30", "0",         "  0", "TEXT",
                "  8", "LabelPoint", "  6", "CONTINUOUS", " 10", "0.5",    " 20", "0.5",       " 30", "0.5",
                " 40", "0.875",      "  1", "P1",         "  0", "ENDBLK", "  8", "LabelPoint"})},
        {"end of entities and file", dxf::DxfBeginEntities() + "\r\n" + dxf::DxfEndOfFile(),
         Lines({"  0", "ENDSEC", "  0", "SECTION", "  2", "ENTITIES", "  0", "ENDSEC", "  0", "EOF"})},
    };
    // EXPECT rather than ASSERT, so one run names each fragment that differs.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

// The four computed values of the header's view: centre x, centre y, view
// height and aspect.
std::string ViewValue(const std::string& header, const char* code) {
    // The line breaks on both sides make the code match as a whole line and not as part of a
    // longer value.
    const std::string key = std::string("\r\n") + code + "\r\n";
    // The search starts at the *ACTIVE entry, so an equal group code earlier in the header is not
    // taken. Without that entry the outer search starts at npos and finds nothing either.
    const size_t at = header.find(key, header.find("*ACTIVE"));
    // No expected value is "?", so a missing group shows up as a failed comparison.
    if (at == std::string::npos) return "?";
    const size_t from = at + key.size();
    return header.substr(from, header.find("\r\n", from) - from);
}

// The longer side gives the height and the ratio is longer over shorter: 10 by 4 gives height 10
// and aspect 2.5, 2 by 8 gives height 8 and aspect 4. A flat extent would divide by zero, so its
// aspect stays 1.
TEST(DxfText, HeaderViewOfTheExtent) {
    struct Case {
        const char* what;
        dxf::TPlanExtent e;
        const char *cx, *cy, *height, *aspect;
    } cases[] = {
        {"only initialised: centre 0, height and aspect 1", {}, "0", "0", "1", "1"},
        {"empty flag keeps the centre of the bounds", {false, 0, 10, 0, 4}, "5", "2", "1", "1"},
        {"wide: height w, aspect w/h", {true, 0, 10, 0, 4}, "5", "2", "10", "2.5"},
        {"tall: height h, aspect h/w", {true, 500000, 500002, 5e6, 5e6 + 8}, "500001", "5000004", "8", "4"},
        {"square takes the second branch", {true, -1, 1, -1, 1}, "0", "0", "2", "1"},
        {"flat: height w, aspect stays 1", {true, 0, 3, 7, 7}, "1.5", "7", "3", "1"},
    };
    for (const auto& c : cases) {
        // The values are compared as text, so the number format is checked too: 5000004 must come
        // without an exponent or decimals.
        const std::string h = dxf::DxfHeader(c.e);
        EXPECT_EQ(ViewValue(h, " 12"), c.cx) << c.what;
        EXPECT_EQ(ViewValue(h, " 22"), c.cy) << c.what;
        EXPECT_EQ(ViewValue(h, " 40"), c.height) << c.what;
        EXPECT_EQ(ViewValue(h, " 41"), c.aspect) << c.what;
    }
    const std::string h = dxf::DxfHeader({});
    // The header variables R12 readers need: version, code page, extent; no handles.
    EXPECT_TRUE(h.starts_with(Lines(
        {"  0", "SECTION", "  2", "HEADER", "  9", "$ACADVER", "  1", "AC1009", "  9", "$DWGCODEPAGE", "  3", "ANSI_1252"})));
    // $HANDLING closes the HEADER section, and the TABLES section must follow at once.
    EXPECT_NE(h.find(Lines({"  9", "$HANDLING", " 70", "     0", "  0", "ENDSEC", "  0", "SECTION", "  2", "TABLES"})),
              std::string::npos);
    // The third argument becomes a comment pair, group 999, ahead of the first section.
    EXPECT_NE(dxf::DxfHeader({}, "windows-1250", "x").find(Lines({"999", "x", "  0", "SECTION"})), std::string::npos);
    EXPECT_NE(dxf::DxfHeader({}, "windows-1250").find(Lines({"  3", "ANSI_1250"})), std::string::npos);
    EXPECT_NE(h.find(Lines({"  2", "APPID", " 70", "    17", "  0", "APPID", "  2", "ACAD", " 70", "     0"})),
              std::string::npos);
    // This is the last entry of its table: ENDTAB follows directly.
    EXPECT_NE(h.find(Lines({"  2", "CONTENTBLOCKICON", " 70", "     0", "  0", "ENDTAB"})), std::string::npos);
    // The header ends inside an open BLOCKS section and without a line break. Block definitions
    // can follow, and DxfBeginEntities starts with the ENDSEC that closes the section.
    EXPECT_TRUE(h.ends_with(Lines({"  0", "ENDTAB", "  0", "ENDSEC", "  0", "SECTION", "  2", "BLOCKS"})));
}

// Numbers carry at most 15 significant digits and no trailing zeros, as 1/3 and 0.875 show.
TEST(DxfText, NumbersAndCodePage) {
    EXPECT_EQ(dxf::DxfNumber(0.875), "0.875");
    EXPECT_EQ(dxf::DxfNumber(1), "1");
    // Negative zero must lose its sign.
    EXPECT_EQ(dxf::DxfNumber(-0.0), "0");
    EXPECT_EQ(dxf::DxfNumber(4649776.22482), "4649776.22482");
    EXPECT_EQ(dxf::DxfNumber(1.0 / 3), "0.333333333333333");
    // windows-1252 holds é (E9) and € (80) but not Ж, which R12 writes as \U+0416.
    EXPECT_EQ(dxf::EncodeDxfText("Caf\xC3\xA9 \xE2\x82\xAC \xD0\x96"), "Caf\xE9 \x80 \\U+0416");
    // The same letter is a single byte in windows-1251, so whether it is escaped depends on the
    // target page.
    EXPECT_EQ(dxf::EncodeDxfText("\xD0\x96", "windows-1251"), "\xC6");
    // FF is not valid UTF-8: it becomes one question mark and the text after it survives. The
    // literal is split because b is a hex digit and would otherwise join the escape.
    EXPECT_EQ(dxf::EncodeDxfText("a\xFF"
                                 "b"),
              "a?b");
    // An unknown page is an error for the caller and does not fall back to a default page.
    EXPECT_THROW(dxf::EncodeDxfText("\xC3\xA9", "no-such-page"), std::invalid_argument);
}

}  // namespace
