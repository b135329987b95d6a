/*
 * Pins down the fixed lists, numeric codes and small helpers whose exact values other code may
 * rely on. The cases are independent of one another, and only the append test touches the disk, in
 * a temporary folder.
 */
#include "gnss/Vocabulary.h"

#include "core/FileIO.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qvx {
namespace {

TEST(Vocabulary, Lists) {
    EXPECT_EQ(CoordImportColumnNames().size(), 45u);
    EXPECT_EQ(CoordImportColumnNames()[16], "Lat\"");
    // The two trailing spaces are part of the entry.
    EXPECT_EQ(RecordSetOriginNames()[3], "Morvex  ");
    EXPECT_EQ(ObjectKindNames()[11], "Position");
    EXPECT_EQ(ReportKindNames().size(), 17u);
}

TEST(Vocabulary, ExtentsAndSmallRecords) {
    Extent3D e;
    InitExtent3D(e);
    EXPECT_EQ(e.valid, 0);
    // An empty extent starts with a huge minimum, so the first point added always replaces it.
    EXPECT_EQ(e.min[0], 1.7e308);
    ExtendExtent3D(e, 1, 2, 3);
    EXPECT_EQ(e.valid, 1);
    EXPECT_EQ(e.min[1], 2);
    EXPECT_EQ(e.max[1], 2);
    ExtendExtent3D(e, -1, 5, 3);
    EXPECT_EQ(e.min[0], -1);
    EXPECT_EQ(e.max[1], 5);
    EXPECT_EQ(LowWord(0x12345678), 0x5678);
    EXPECT_EQ(UnsignedWord(0xFFFF), 65535);
    std::string loc = "keep";
    LangIdToLocaleName(4242, loc);
    // An unknown language ID leaves the caller's text untouched.
    EXPECT_EQ(loc, "keep");
    LangIdToLocaleName(1049, loc);
    EXPECT_EQ(loc, "ru-RU");
    EXPECT_EQ(LabelValueKindOf(6), 7);
    EXPECT_EQ(LabelValueKindOf(0), 3);
}

TEST(Vocabulary, ReceiverDisplayNames) {
    EXPECT_EQ(ReceiverDisplayName("QRB_1234", "QRB_1234H_01"), "CORVANE QRB_1234");
    EXPECT_EQ(ReceiverDisplayName("Model", "Board_7"), "CORVANE Board Model");
    // The model is cut so that the whole name ends at 20 characters.
    EXPECT_EQ(ReceiverDisplayName("VeryLongModelName", "Board_7"), "CORVANE Board VeryLo");
    // A model that already begins with the board name does not get it twice.
    EXPECT_EQ(ReceiverDisplayName("Board X", "Board"), "CORVANE Board X");
}

TEST(Vocabulary, AppendText) {
    const mztest::TempFolder dir("vocab");
    const auto f = dir.File("log.txt");
    AppendTextToFile(f, "ab");
    AppendTextToFile(f, "cd");
    // Two bytes from each call: the second adds to the first, and no line ending is written.
    EXPECT_EQ(GetFileSize64(f), 4);
}

}  // namespace
}  // namespace qvx
