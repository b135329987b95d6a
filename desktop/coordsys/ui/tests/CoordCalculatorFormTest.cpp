// The coordinate calculator: the sides' system lists, the transfer of a
// point through WGS 84 X, Y, Z, and a batch run with its log.
#include "CoordSysUiTestSupport.h"

#include "CoordCalculatorForm.h"
#include "YQVCoordinatesForm.h"

#include "coordsys/YQVCoordSys.h"
#include "core/Wgs84Definitions.h"

#include <QComboBox>

#include <fstream>

namespace qvx {
namespace {

class Calculator : public test::UiFixture {
protected:
    // The definition made from the ids is loaded into a second object because that call also gives
    // the type and the name, and the name is what the side lists show.
    static std::unique_ptr<TQVX_YQVCoordSys> Utm(int zone) {
        TQVX_YQVCoordSys utm;
        utm.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_" + std::to_string(zone) + "N", "", "", "");
        auto cs = std::make_unique<TQVX_YQVCoordSys>();
        cs->LoadFromXml("GRID", "UTM " + std::to_string(zone) + "N", utm.GetDefinition());
        return cs;
    }
    static std::unique_ptr<TQVX_YQVCoordSys> Geo() {
        auto cs = std::make_unique<TQVX_YQVCoordSys>();
        cs->LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
        return cs;
    }
};

TEST_F(Calculator, SideListsKeepSevenDistinctSystemsNewestFirst) {
    TQVX_CoordCalculatorForm f;
    f.AddSystem(0, Utm(32));
    f.AddSystem(0, Utm(32));
    EXPECT_EQ(f.Lists[0]->count(), 2) << "the same system chosen twice is listed once";
    // Zones 40 to 46 add seven systems to zone 32, one more than the list keeps; the eighth entry
    // counted below is "Select...".
    for (int zone = 40; zone < 47; ++zone) f.AddSystem(0, Utm(zone));
    ASSERT_EQ(f.Lists[0]->count(), 8);
    EXPECT_EQ(f.Lists[0]->itemText(0).toStdString(), "UTM 46N");
    EXPECT_EQ(f.Lists[0]->itemText(7).toStdString(), "Select...");
    for (int i = 0; i < 7; ++i) EXPECT_NE(f.Lists[0]->itemText(i).toStdString(), "UTM 32N") << "the oldest goes";
    // "Select..." cancelled leaves the side without a system.
    f.ChooseSystem = [] { return nullptr; };
    f.ListChanged(0, 7);
    EXPECT_EQ(f.SystemOf(0), nullptr);
    EXPECT_FALSE(f.Frames[0]->isVisibleTo(&f));
}

TEST_F(Calculator, TransferCarriesThePointThroughXyz) {
    TQVX_CoordCalculatorForm f;
    // The argument is the receiving side: 1 carries left to right, 0 right to left. With both
    // sides empty the left one is reported.
    f.Transfer(1);
    EXPECT_EQ(messages_->texts, std::vector<std::string>{"No select left a coordinate system"});
    f.AddSystem(0, Geo());
    f.AddSystem(1, Utm(32));
    f.Frames[0]->SetBLH(48.1, 9.2, 300.0);
    f.Transfer(1);
    double n = 0, e = 0, h = 0;
    ASSERT_TRUE(f.Frames[1]->GetSystemCoordinates(n, e, h));
    double rn = 0, re = 0, rh = 0;
    f.SystemOf(1)->FromBLH(48.1, 9.2, 300.0, rn, re, rh);
    EXPECT_NEAR(n, rn, 1e-6);
    EXPECT_NEAR(e, re, 1e-6);
    EXPECT_NEAR(h, 300.0, 1e-6);
    // Back again after typing on the right.
    EXPECT_TRUE(f.Frames[1]->TypeField(1, "600000"));
    // Field 1 is the easting. Longitude 9.2 lies about 15 km east of zone 32's central meridian,
    // near 515000, so typing 600000 moves the point east and the longitude must grow.
    f.Transfer(0);
    double b, l, hh;
    f.Frames[0]->GetBLH(b, l, hh);
    EXPECT_GT(l, 9.2);
    test::Shot(f, "coordsys-calculator.png");
}

TEST_F(Calculator, BatchWritesConvertedLinesAndAUtf16Log) {
    TQVX_CoordCalculatorForm f;
    f.AddSystem(0, Geo());
    f.AddSystem(1, Utm(32));
    const std::string input = (dir_ / "points.csv").string();
    // Of the four lines, one has too few columns and one has a latitude that is not a number,
    // which leaves two to write; the latter is not counted as short.
    std::ofstream(input, std::ios::binary) << "P1,-45 30,9,10\r\nshort\r\nP3,x,9,10\r\nP4,45,9,12\r\n";
    f.SelectOpenFileName = [&](const std::string&) { return input; };
    std::string opened;
    f.OpenLog = [&](const std::string& path) {
        opened = path;
        return true;
    };
    // The hook is static and outlives the form, so it is cleared after the run. Columns 1 to 3 of
    // the input are mapped to the three coordinates, latitude first.
    TQVX_CoordCalculatorForm::BatchTemplateHook() = [](const TQVX_YQVCoordSys&, const std::string&) {
        RBatchTemplate t;
        t.Fields = {{0, 1}, {1, kBatchFirst}, {2, kBatchSecond}, {3, kBatchThird}};
        return std::optional<RBatchTemplate>(t);
    };
    f.Batch();
    TQVX_CoordCalculatorForm::BatchTemplateHook() = nullptr;
    EXPECT_EQ(f.LastBatch.Lines, 4);
    EXPECT_EQ(f.LastBatch.Short, 1);
    EXPECT_EQ(f.LastBatch.Written, 2);
    ASSERT_FALSE(f.LastLogPath.empty());
    EXPECT_EQ(opened, f.LastLogPath);
    std::ifstream log(f.LastLogPath, std::ios::binary);
    char bom[2] = {};
    log.read(bom, 2);
    // FF FE is the byte order mark of little-endian UTF-16; the cast is needed because a signed
    // char would compare as -1.
    EXPECT_EQ(static_cast<unsigned char>(bom[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bom[1]), 0xFE);
    // "-45 30" is latitude -45.5: the first output line's northing is that of -45.5, 9.
    std::ifstream out(TBatchConversion::OutputPathFor(input));
    std::string first;
    std::getline(out, first);
    double rn = 0, re = 0, rh = 0;
    f.SystemOf(1)->FromBLH(-45.5, 9, 10, rn, re, rh);
    // The search starts at 3 to pass the comma after P1 at index 2, so the piece compared is the
    // name and the first coordinate.
    EXPECT_EQ(first.substr(0, first.find(',', 3)), "P1," + f.SystemOf(1)->FormatAxis("EX", rn)) << first;
}

}  // namespace
}  // namespace qvx
