// The drawing codec: faults with their lines, and what survives a write and
// read-back in every version.
#include "dxf/Dxf.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dxf;

namespace {

std::string Dxf(const std::string& entities, const std::string& header = "") {
    return "  0\nSECTION\n  2\nHEADER\n" + header + "  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n" + entities +
           "  0\nENDSEC\n  0\nEOF\n";
}

Drawing Sample() {
    Drawing d;
    d.layers.push_back({"WALLS", 1, "DASHED", 0});
    d.linetypes.push_back({"DASHED", "Dashed __ __", {0.5, -0.25}});
    Block b;
    b.name = "MARK";
    b.base = {1, 1, 0};
    Entity l;
    l.type = EntityType::Line;
    l.p[0] = {0, 0, 0};
    l.p[1] = {2, 2, 0};
    b.entities.push_back(l);
    d.blocks.push_back(b);
    Entity t;
    t.type = EntityType::Text;
    t.text = "Höhe 12.5 m \xE2\x82\xAC \xE6\x9D\xB1";  // Latin-1, cp1252 and a CJK character
    t.p[0] = {5, 6, 0};
    t.height = 2.5;
    t.rotation = 30;
    t.layer = "WALLS";
    d.entities.push_back(t);
    Entity pl;
    pl.type = EntityType::LwPolyline;
    pl.flags = 1;
    pl.vertices = {{{0, 0, 0}, 0.5, 0}, {{10, 0, 0}, 0, 0}, {{10, 10, 0}, 0, 0}};
    d.entities.push_back(pl);
    Entity ins;
    ins.type = EntityType::Insert;
    ins.text = "MARK";
    ins.p[0] = {20, 20, 0};
    ins.scale = {2, 2, 1};
    ins.color = 5;
    d.entities.push_back(ins);
    Entity arc;
    arc.type = EntityType::Arc;
    arc.p[0] = {0.1234567890123456, -1e-20, 3};
    arc.radius = 4;
    arc.startAngle = 350;
    arc.endAngle = 10;
    arc.paperSpace = true;
    d.entities.push_back(arc);
    return d;
}

}  // namespace

TEST(CadDxf, Faults) {
    struct Case {
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"", "end of file before EOF"},
        {"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\n1.0\n", "end of file before ENDSEC"},
        {"  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n x\n1\n", "line 7: group code expected"},
        {"  0\nSECTION\n  2\nENTITIES\n  0\nCIRCLE\n 40\n", "value of group code 40 missing"},
        {Dxf("  0\nLINE\n 62\n1e30\n"), "integer out of range"},
        {Dxf("", "  9\n$ACADVER\n  1\nAC9999\n"), "unsupported $ACADVER"},
        {Dxf("  0\nPOLYLINE\n 66\n1\n  0\nLINE\n"), "VERTEX or SEQEND expected"},
        {"AutoCAD Binary DXF\r\n\x1a", "binary DXF"},
    };
    for (const auto& c : cases) {
        try {
            ReadDxf(c.bytes);
            ADD_FAILURE() << c.bytes;
        } catch (const DxfError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Unknown entities are left out and counted; CR LF lines read the same.
    const Drawing d = ReadDxf(
        "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLEADER\r\n  1\r\nx\r\n  0\r\nPOINT\r\n 10\r\n"
        "5\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n");
    EXPECT_EQ(d.skippedEntities, 1);
    ASSERT_EQ(d.entities.size(), 1u);
    EXPECT_EQ(d.entities[0].p[0].x, 5);
    // Kinds R12 lacks become texts and polylines; one with nothing to draw, or a
    // damaged number in it, leaves its shape out and the rest of the file read.
    const Drawing m = ReadDxf(
        "  0\nSECTION\n  2\nENTITIES\n  0\nMTEXT\n  8\nNOTES\n 10\n1\n 20\n2\n 40\n3\n  1\n"
        "A\\Pb\n  0\nMTEXT\n  1\n\n  0\nELLIPSE\n 10\n0\n 11\nx\n 40\n0.5\n  0\nENDSEC\n  0\nEOF\n");
    EXPECT_EQ(m.convertedEntities, 1);
    EXPECT_EQ(m.approximatedEntities, 1);
    EXPECT_EQ(m.skippedEntities, 2);
    ASSERT_EQ(m.entities.size(), 2u);
    EXPECT_EQ(m.entities[0].type, EntityType::Text);
    EXPECT_EQ(m.entities[0].layer, "NOTES");
    EXPECT_EQ(m.entities[0].text, "A");
    EXPECT_EQ(m.entities[1].text, "b");
    EXPECT_EQ(m.entities[1].p[0].y, 2 - 5.0);  // the next line 5/3 of the height below
    EXPECT_EQ(m.entities[1].vAlign, 3);        // top left attachment
}

// Blocks inserting themselves several times multiply at each level: the
// preview and DXB stop at the drawing's expansion bound (set low here).

TEST(CadDxf, RoundTripInEveryVersion) {
    const Drawing src = Sample();
    for (int v = 0; v <= static_cast<int>(DxfVersion::R2013); ++v) {
        const auto version = static_cast<DxfVersion>(v);
        SCOPED_TRACE(AcadVer(version));
        const std::string bytes = WriteDxf(src, version);
        EXPECT_EQ(bytes, WriteDxf(src, version));  // deterministic
        const Drawing d = ReadDxf(bytes);
        EXPECT_EQ(d.version, version);
        ASSERT_EQ(d.entities.size(), src.entities.size());
        EXPECT_EQ(d.entities[0].text, src.entities[0].text);
        EXPECT_EQ(d.entities[0].layer, "WALLS");
        EXPECT_EQ(d.entities[0].rotation, 30);
        // R12 has no lightweight polylines: they come back as polylines.
        EXPECT_EQ(d.entities[1].type, v == 0 ? EntityType::Polyline : EntityType::LwPolyline);
        EXPECT_EQ(d.entities[1].flags & 1, 1);
        ASSERT_EQ(d.entities[1].vertices.size(), 3u);
        EXPECT_EQ(d.entities[1].vertices[0].bulge, 0.5);
        EXPECT_EQ(d.entities[2].text, "MARK");
        EXPECT_EQ(d.entities[2].scale.x, 2);
        EXPECT_EQ(d.entities[2].color, 5);
        EXPECT_EQ(d.entities[3].p[0].x, 0.1234567890123456);  // 16 digits survive
        EXPECT_TRUE(d.entities[3].paperSpace);
        ASSERT_EQ(d.blocks.size(), 1u);
        EXPECT_EQ(d.blocks[0].base.x, 1);
        EXPECT_EQ(d.blocks[0].entities.size(), 1u);
        bool dashed = false;
        for (const auto& lt : d.linetypes) dashed = dashed || (lt.name == "DASHED" && lt.pattern.size() == 2);
        EXPECT_TRUE(dashed);
    }
    Drawing broken = src;
    broken.entities[2].text = "NOSUCH";
    EXPECT_THROW(WriteDxf(broken, DxfVersion::R12), DxfError);
}
