// Background files by extension: which reader each gets, the vector table
// that opens as a shape layer once the raster reader declines it, and the
// extensions that are skipped.
#include "maps/OpenFiles.h"

#include <gtest/gtest.h>

using namespace qvx;

namespace {

class NamedLayer : public TQVX_MapLayer {
public:
    explicit NamedLayer(std::string n) : name_(std::move(n)) {}
    std::string Name() const override { return name_; }
    TXNV_LayerProps* Style() const override { return nullptr; }
    EMapLayerRole Role() const override { return EMapLayerRole::Other; }

private:
    std::string name_;
};

}  // namespace

TEST(OpenFiles, ReaderByExtension) {
    std::vector<std::string> calls;
    TFileReaders r;
    r.Raster = [&](const std::string& p, ERasterKind k) -> std::unique_ptr<TQVX_MapLayer> {
        calls.push_back("raster " + std::to_string(static_cast<int>(k)) + " " + p);
        // vector.tab has no picture: the raster reader declines it.
        if (p == "vector.tab" || p == "broken.tif") return nullptr;
        return std::make_unique<NamedLayer>("R:" + p);
    };
    r.Shape = [&](const std::string& p) -> std::unique_ptr<TQVX_MapLayer> {
        calls.push_back("shape " + p);
        return std::make_unique<NamedLayer>("S:" + p);
    };
    r.Kml = [&](const std::string& p) { calls.push_back("kml " + p); };
    r.LandXml = [&](const std::string& p) -> std::unique_ptr<TQVX_MapLayer> {
        calls.push_back("landxml " + p);
        return std::make_unique<NamedLayer>("X:" + p);
    };
    bool any = false;
    const auto opened = OpenFiles(
        "ortho.TAB\nvector.tab\r\nbroken.tif\nroads.Shp\nnotes.txt\nplan.xml\ntrack.kmz\n"
        "scan.map\ntiles.sqlitedb\nlots.MIF\n\n",
        r, &any);
    EXPECT_TRUE(any);
    EXPECT_EQ(calls, (std::vector<std::string>{"raster 0 ortho.TAB", "raster 0 vector.tab", "shape vector.tab",
                                               "raster 1 broken.tif", "shape roads.Shp", "landxml plan.xml", "kml track.kmz",
                                               "raster 2 scan.map", "raster 3 tiles.sqlitedb", "shape lots.MIF"}));
    std::vector<std::string> names;
    for (const auto& o : opened) names.push_back(o.Layer->Name() + (o.MakeVisible ? "" : " (style)"));
    EXPECT_EQ(names, (std::vector<std::string>{"R:ortho.TAB", "S:vector.tab", "S:roads.Shp", "X:plan.xml (style)", "R:scan.map",
                                               "R:tiles.sqlitedb", "S:lots.MIF"}));
    // Only skipped files: nothing opens, yet the text held a line.
    EXPECT_TRUE(OpenFiles("a.txt", r, &any).empty());
    EXPECT_TRUE(any);
    OpenFiles("", r, &any);
    EXPECT_FALSE(any);
}
