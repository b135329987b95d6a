#include "importexport/MapPointImport.h"
#include "importexport/TextImport.h"

#include "CoordSysTestSupport.h"

#include "core/Recordset.h"
#include "maps/DinLayers.h"
#include "maps/DynamicLayers.h"

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace qvx {
namespace {

class MapPointImport : public test::CoordSysFixture {
protected:
    void SetUp() override {
        test::CoordSysFixture::SetUp();
        utm_ = std::make_unique<TQVX_YQVCoordSys>();
        utm_->AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_33N", "", "", "");
        group_ = std::make_unique<TQMV_DinLayers>(project_.get());
        savedViewer_ = SetImportLogViewer([this](const std::string& path) {
            logs_.push_back(path);
            return true;
        });
    }
    void TearDown() override {
        SetImportLogViewer(savedViewer_);
        group_.reset();
        utm_.reset();
        test::CoordSysFixture::TearDown();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static TQVX_CoordTemplate Kind3(std::initializer_list<uint8_t> roles, const std::string& separator = ";") {
        TQVX_CoordTemplate t;
        t.TemplateType = 3;
        t.Separator = separator;
        int k = 0;
        for (uint8_t r : roles) t.Fields.push_back({++k, r, 0, {}});
        return t;
    }
    // name -> X, Y, Z and attributes of the layer's stored points.
    struct Stored {
        double X, Y, Z;
        std::string Comment, Code;
        int CodeNum;
    };
    std::map<std::string, Stored> StoredPoints(const std::string& layer) {
        std::map<std::string, Stored> out;
        auto rs = project_->OpenRecordsetBound(
            "SELECT O.ObjectName, C.X, C.Y, C.Z, O.Comment, O.Code, O.CodeNum FROM Objects O JOIN Coords C ON C.ObjectID = "
            "O.ObjectID JOIN Layers L ON L.LayerID = O.LayerID WHERE L.LayerName = ?",
            {layer});
        for (; !rs->Eof(); rs->MoveNext())
            out[rs->GetString("ObjectName")] = {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"),
                                          rs->GetString("Comment"), rs->GetString("Code"), rs->GetInteger("CodeNum")};
        return out;
    }
    std::unique_ptr<TQVX_YQVCoordSys> utm_;
    std::unique_ptr<TQMV_DinLayers> group_;
    TImportLogViewer savedViewer_;
    std::vector<std::string> logs_;
};

TEST_F(MapPointImport, Utm33NFileGivesTheXyzOfCs2csAndLogsOnlyItsBadLines) {
    const std::string file = Write("site.a.csv",
                                   "P1;5000000;500000;100;first;K;7\r\n"
                                   "P2;5812345,5;432100#0.25;55.25;;K;;x\r\n"  // a comma decimal and a "#0"
                                   "\r\n"
                                   "P3;4100000;612000;-12\r\n"
                                   "P4;xx;612000;1\r\n"
                                   "P5;4100000;612000;h\r\n");
    const TQVX_CoordTemplate t = Kind3({1, 2, 3, 4, 15, 28, 32});
    const TMapPointImportResult r = ImportCoordinateFiles({file}, utm_.get(), &t, group_.get(), nullptr);
    EXPECT_TRUE(r.Complete);
    EXPECT_EQ(r.LayerName, "site.a");
    EXPECT_EQ(r.Added, 4);
    const auto points = StoredPoints("site.a");
    // cs2cs -f %.4f EPSG:32633 EPSG:4978 on easting, northing, height (PROJ 9.1.1).
    const std::map<std::string, std::array<double, 3>> expected{
        {"P1", {4352060.4783, 1166131.0906, 4499463.8527}},
        {"P2", {3779089.1740, 942282.8121, 5033998.3567}},
        {"P3", {4893468.2841, 1427186.0608, 3820889.3207}},
    };
    for (const auto& [name, xyz] : expected) {
        ASSERT_TRUE(points.count(name)) << name;
        EXPECT_NEAR(points.at(name).X, xyz[0], 1e-3) << name;
        EXPECT_NEAR(points.at(name).Y, xyz[1], 1e-3) << name;
        EXPECT_NEAR(points.at(name).Z, xyz[2], 1e-3) << name;
    }
    EXPECT_EQ(points.at("P1").Comment, "first");
    EXPECT_EQ(points.at("P1").Code, "K");  // role 28 is the code, 32 its number
    EXPECT_EQ(points.at("P1").CodeNum, 7);
    EXPECT_EQ(points.at("P2").CodeNum, 0);
    EXPECT_TRUE(points.count("P5"));  // an unreadable height counts 0 in a plane system
    ASSERT_EQ(logs_.size(), 1u);
    std::ifstream in(logs_[0]);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "String = 5 >> Northing, meters : xx -> Not correct\r\n"
              "String = 6 >> Height, meters : h -> Not correct\r\n");
}

TEST_F(MapPointImport, PnezdTwoFilesOneLayerAndReimportsAddAgain) {
    TQVX_CoordTemplate pnezd;
    pnezd.SetImportPNEZD();
    const std::string a = Write("first.txt", "1,4500.1,300.2,12.5,\"A 1\"\n");
    const std::string b = Write("second.txt", "2,4600,400,10,\n");
    TMapPointImportResult r = ImportCoordinateFiles({a, b}, utm_.get(), &pnezd, group_.get(), nullptr);
    EXPECT_EQ(r.LayerName, "first");
    EXPECT_EQ(r.Added, 2);
    auto points = StoredPoints("first");
    ASSERT_TRUE(points.count("A 1"));
    EXPECT_TRUE(points.count("1"));  // the empty name of line 1 of the second file
    // cs2cs -f %.4f EPSG:32633 EPSG:4978 <<< "300.2 4500.1 12.5"
    EXPECT_NEAR(points.at("A 1").X, 6271062.1648, 1e-3);
    EXPECT_NEAR(points.at("A 1").Y, 1163851.4046, 1e-3);
    EXPECT_NEAR(points.at("A 1").Z, 4488.0241, 1e-3);
    EXPECT_TRUE(logs_.empty());
    r = ImportCoordinateFiles({a}, utm_.get(), &pnezd, group_.get(), nullptr);
    EXPECT_EQ(r.Added, 1);
    EXPECT_EQ(group_->FindLayer("first")->Children.Count(), 3u);
    // Nothing without a system or a template.
    EXPECT_EQ(ImportCoordinateFiles({a}, nullptr, &pnezd, group_.get(), nullptr).Added, 0);
    EXPECT_EQ(ImportCoordinateFiles({a}, utm_.get(), nullptr, group_.get(), nullptr).Added, 0);
}

TEST_F(MapPointImport, XmlFilesGoToTheXmlReaderAndPointListsAreRead) {
    std::vector<std::vector<std::string>> handed;
    const TXmlPointReader saved = SetXmlPointReader([&](const std::vector<std::string>& f) { handed.push_back(f); });
    const std::string kml = Write("a.kml", "<?xml version=\"1.0\"?>\n<kml/>\n");
    const std::string bom = Write("b.xml", "\xEF\xBB\xBF<kml/>\n");
    const std::string list = Write("c.txt",
                                   "x,55.5,37.25,150.5,\"Gr\xFC\xDF\"\n"
                                   "x,bad,37,1,N\n"
                                   "x,-33.5,151.25,10,\n");
    std::vector<std::string> files{kml, list, bom};
    const TMapPointImportResult r = ImportPointListFiles(files, group_.get(), nullptr);
    SetXmlPointReader(saved);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], (std::vector<std::string>{kml, bom}));
    EXPECT_EQ(files, std::vector<std::string>{list});
    EXPECT_EQ(r.Added, 2);
    EXPECT_EQ(r.LayerName, list);
    const auto points = StoredPoints(list);
    ASSERT_TRUE(points.count("Gr\xC3\xBC\xC3\x9F"));
    ASSERT_TRUE(points.count("3"));
    double lat, lon, h;
    TQVX_YQVCoordSys wgs;
    wgs.EcefToGeodetic(points.at("3").X, points.at("3").Y, points.at("3").Z, lat, lon, h);
    EXPECT_NEAR(lat * 180 / M_PI, -33.5, 1e-9);
    EXPECT_NEAR(lon * 180 / M_PI, 151.25, 1e-9);
    EXPECT_NEAR(h, 10, 1e-4);
    EXPECT_TRUE(logs_.empty());  // point lists keep no log
}

}  // namespace
}  // namespace qvx
