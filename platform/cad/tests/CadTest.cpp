// Our CAD kit: block expansion bounds of DXB and the preview, and the
// preview raster.
#include "dxf/Drawing.h"
#include "cad/Dxb.h"
#include "cad/Preview.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace cad;
using namespace dxf;

TEST(CadPreview, BlockFanOutIsBounded) {
    Drawing d;
    Block a;
    a.name = "A";
    Entity line;
    line.type = EntityType::Line;
    line.p[1] = {1, 1, 0};
    a.entities.push_back(line);
    Entity self;
    self.type = EntityType::Insert;
    self.text = "A";
    for (int i = 0; i < 4; ++i) a.entities.push_back(self);
    d.blocks.push_back(a);
    d.entities.push_back(self);
    d.maxExpandedEntities = 10'000;
    EXPECT_THROW(WriteDxb(d), DxfError);
    EXPECT_THROW(RenderPreview(d, 24, 24), DxfError);
    // Four visits (the insert of A, A's line and its insert of B, B's line)
    // fit a bound of four, not of three.
    d.blocks[0].entities.resize(1);
    d.blocks[0].entities.push_back(self);
    d.blocks.push_back(a);
    d.blocks[1].name = "B";
    d.blocks[1].entities.resize(1);
    d.maxExpandedEntities = 4;
    d.blocks[0].entities.back().text = "B";
    EXPECT_NO_THROW(RenderPreview(d, 24, 24));
    EXPECT_NO_THROW(WriteDxb(d));
    d.maxExpandedEntities = 3;
    EXPECT_THROW(RenderPreview(d, 24, 24), DxfError);
}

TEST(CadPreview, RasterAndBitmap) {
    Drawing d;
    Entity l;
    l.type = EntityType::Line;
    l.p[0] = {0, 0, 0};
    l.p[1] = {100, 0, 0};
    l.color = 1;
    d.entities.push_back(l);
    l.p[1] = {0, 100, 0};
    l.color = 7;
    d.entities.push_back(l);
    const Raster r = RenderPreview(d, 10, 10);
    const auto px = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * 10 + static_cast<size_t>(x)) * 3;
        return std::array<int, 3>{r.rgb[i], r.rgb[i + 1], r.rgb[i + 2]};
    };
    // The horizontal red line is at the bottom row inside the margin, the
    // vertical one (colour 7, black on white paper) at the left.
    EXPECT_EQ(px(5, 8), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(px(1, 4), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(px(5, 4), (std::array<int, 3>{255, 255, 255}));
    // Colours past the first nine come from the whole palette: index 30 is
    // orange (255, 127, 0 in the AutoCAD Color Index table).
    d.entities[0].color = 30;
    const Raster orange = RenderPreview(d, 10, 10);
    const size_t at = (8 * 10 + 5) * 3;
    EXPECT_EQ((std::array<int, 3>{orange.rgb[at], orange.rgb[at + 1], orange.rgb[at + 2]}), (std::array<int, 3>{255, 127, 0}));
    const std::string bmp = EncodeBmp24(RenderPreview(d, 7, 3));
    EXPECT_EQ(bmp.size(), 54u + 3 * 24);  // rows of 21 bytes padded to 24
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 24);
    // An empty drawing is white paper.
    const Raster blank = RenderPreview(Drawing{}, 4, 4);
    EXPECT_EQ(std::count(blank.rgb.begin(), blank.rgb.end(), 255), 48);
}
