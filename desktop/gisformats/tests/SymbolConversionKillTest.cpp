// A symbol drawing's conversion (the converter writes its R12 form and
// preview, which take the drawing's names) killed at random moments: the
// drawing and its preview are each the old file or the whole new one.
#include "gisformats/DrawingConversion.h"

#include "mztest/KillHarness.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvx;
namespace fs = std::filesystem;

TEST(SymbolConversionKilled, TheDrawingAndItsPreviewAreOldOrWhole) {
    SetConverterProgram(CADCONV_EXE);
    mztest::TempFolder dir("symbol-kill-");
    const fs::path drawing = dir.Path() / "S.dxf", preview = dir.Path() / "S.bmp";
    const std::string source = mztest::FileBytes(std::string(MZ_TESTDATA_DIR) + "/classifier/blocks.dxf"),
                      oldPreview(100000, 'p');
    const auto plant = [&] {
        std::ofstream(drawing, std::ios::binary) << source;
        std::ofstream(preview, std::ios::binary) << oldPreview;
    };
    plant();
    ASSERT_TRUE(ConvertSymbolDrawing(drawing.string(), 200, 200));
    const std::string r12 = mztest::FileBytes(drawing), newPreview = mztest::FileBytes(preview);
    ASSERT_NE(r12, source);
    ASSERT_NE(newPreview, oldPreview);
    plant();
    mztest::KillAtRandomMoments(
        20, [&](int) { ConvertSymbolDrawing(drawing.string(), 200, 200); },
        [&](const mztest::KillRun& run) {
            const std::string d = mztest::FileBytes(drawing), p = mztest::FileBytes(preview);
            EXPECT_TRUE(d == source || d == r12) << "drawing torn, " << run.When() << ": " << d.size() << " bytes";
            EXPECT_TRUE(p == oldPreview || p == newPreview) << "preview torn, " << run.When() << ": " << p.size() << " bytes";
            plant();
        });
}
