// User coordinate-system files: the exact export, xmllint's view of it, and
// imports of .qcs and .lp files that either take all or nothing.
#include "CoordSysTestSupport.h"

#include "coordsys/QcsFiles.h"

#include "core/Exceptions.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace qvx {
namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class QcsFiles : public test::CoordSysFixture {
protected:
    void SetUp() override {
        CoordSysFixture::SetUp();
        db_.Connect();
        TQVX_YQVCoordSys utm;
        utm.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
        utm_ = utm.GetDefinition();
        TQVX_YQVCoordSys geo;
        geo.AssignById("CSG_ETRS89", "", "", "", "");
        geo_ = geo.GetDefinition();
    }
    int Rows(const char* table) {
        auto rs = param_->OpenRecordset(std::string("SELECT * FROM ") + table);
        return rs->RecordCount();
    }
    void ExpectImportRefused(const std::string& name, const std::string& text) {
        const std::string path = (dir_ / name).string();
        WriteAll(path, text);
        TCrsTree tree;
        db_.FillTree(tree, 1);
        const int systems = Rows("FavoritesCoordSys"), groups = Rows("Groups");
        EXPECT_THROW(ImportQcsFile(db_, tree, *tree.FindRootNode(2), path), ExceptionQVX) << name;
        EXPECT_EQ(Rows("FavoritesCoordSys"), systems) << name;
        EXPECT_EQ(Rows("Groups"), groups) << name;
    }
    TCoordinateSystemDB db_;
    std::string utm_, geo_;
};

TEST_F(QcsFiles, ExportOfNestedFoldersAndReimport) {
    TCrsTree tree;
    TCrsTreeNode* root = tree.AddRoot("Favorites", 10, 2);
    TCrsTreeNode* outer = root->Add("Outer & Co", 7, 1);
    outer->Add("UTM <32>", 2, db_.StoreText(utm_));
    TCrsTreeNode* inner = outer->Add("Inner", 7, 2);
    inner->Add("ETRS89", 1, db_.StoreText(geo_));
    inner->Add("Heights", 4, db_.StoreText(geo_));  // vertical: left out
    inner->Add("Broken", 2, db_.StoreText("<TRANSFORM_LIST><TRANSFORM>"));
    const std::string path = (dir_ / "export.qcs").string();
    const auto leftOut = ExportQcsFile(*root, path, {});
    EXPECT_EQ(leftOut, std::vector<std::string>{"Broken"});

    std::string text = ReadAll(path);
    text = std::regex_replace(text, std::regex("\\{[0-9A-F-]{36}\\}"), "{G}");
    auto datum = [](const std::string& d) {
        return d.substr(d.find("<TRANSFORM_LIST"));  // the declaration cannot stand inside an element
    };
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Document id=\"QCS\" xmlns =\"QCS\" version=\"1.1\">\r\n"
        "\t<name>Morvex Zava</name>\r\n"
        "\t<CoordinateSystems>\r\n"
        "\t\t<Folder>\r\n"
        "\t\t\t<name>Outer &amp; Co</name>\r\n"
        "\t\t\t<CoordSys guid=\"{G}\">\r\n"
        "\t\t\t\t<name>UTM &lt;32&gt;</name>\r\n"
        "\t\t\t\t<type>GRID</type>\r\n"
        "\t\t\t\t<datum>\r\n" +
        datum(utm_) + "\r\n" +
        "\t\t\t\t</datum>\r\n"
        "\t\t\t</CoordSys>\r\n"
        "\t\t\t<Folder>\r\n"
        "\t\t\t\t<name>Inner</name>\r\n"
        "\t\t\t\t<CoordSys guid=\"{G}\">\r\n"
        "\t\t\t\t\t<name>ETRS89</name>\r\n"
        "\t\t\t\t\t<type>GEODETIC</type>\r\n"
        "\t\t\t\t\t<datum>\r\n" +
        datum(geo_) + "\r\n" +
        "\t\t\t\t\t</datum>\r\n"
        "\t\t\t\t</CoordSys>\r\n"
        "\t\t\t</Folder>\r\n"
        "\t\t</Folder>\r\n"
        "\t</CoordinateSystems>\r\n"
        "</Document>\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);

    // The same systems among the favourites: a re-import adds folders, no system.
    WriteFavoriteRow("UTM <32>", utm_, 0, "", 2);
    WriteFavoriteRow("ETRS89", geo_, 0, "", 2);
    TCrsTree favorites;
    db_.FillTree(favorites, 1);
    ImportQcsFile(db_, favorites, *favorites.FindRootNode(2), path);
    EXPECT_EQ(Rows("FavoritesCoordSys"), 2);
    EXPECT_EQ(Rows("Groups"), 2);
    auto rs = param_->OpenRecordsetBound("SELECT * FROM Groups WHERE Name = ?", {"Outer & Co"});
    EXPECT_FALSE(rs->Eof());
}

TEST_F(QcsFiles, OlderDocumentsAndLocalizationFiles) {
    const std::string old = (dir_ / "old.qcs").string();
    WriteAll(old, "<QCS><CoordinateSystems><CoordSys><name>Old</name><type>grid</type><datum><![CDATA[" + utm_ +
                      "]]></datum></CoordSys></CoordinateSystems></QCS>");
    const std::string lp = (dir_ / "Site 7.lp").string();
    WriteAll(lp,
             "<?xml version=\"1.0\"?><LP><DN>120.5</DN><DE>-40.25</DE><ANGLE>0.5</ANGLE><SCALE>1.0001</SCALE>"
             "<LAT0>48.1</LAT0><LON0>11.6</LON0><AH>1.5</AH><BH>0</BH><CH>0</CH></LP>");
    TCrsTree tree;
    db_.FillTree(tree, 1);
    ImportQcsFile(db_, tree, *tree.FindRootNode(2), old);
    ImportQcsFile(db_, tree, *tree.FindRootNode(2), lp);
    auto rs = param_->OpenRecordset("SELECT * FROM FavoritesCoordSys ORDER BY CoordSysID");
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->GetString("Name"), "Old");
    EXPECT_EQ(rs->GetString("Datum"), utm_);
    rs->MoveNext();
    EXPECT_EQ(rs->GetString("Name"), "Site 7");
    EXPECT_EQ(rs->GetString("Type"), "LOCAL");
    const std::string local = rs->GetString("Datum");
    EXPECT_NE(local.find("PAR_SCALE_DIFFERENCE=\"9.999999999998899e-05\""), std::string::npos) << local;
    TQVX_YQVCoordSys cs;
    EXPECT_NO_THROW(cs.LoadFromXml("", "Site 7", local));
    EXPECT_EQ(cs.Kind, "LOCAL");
    double n, e, h;
    cs.FromBLH(48.1, 11.6, 500, n, e, h);
    EXPECT_TRUE(std::isfinite(n) && std::isfinite(e) && std::isfinite(h));
    EXPECT_EQ(tree.FindRootNode(2)->Children.back()->Icon, 3);
}

TEST_F(QcsFiles, DamagedFilesImportNothing) {
    const std::string good =
        "<CoordSys><name>A</name><type>GRID</type><datum>" + utm_.substr(utm_.find("<TRANSFORM_LIST")) + "</datum></CoordSys>";
    const std::string head = "<Document id=\"QCS\" version=\"1.1\"><CoordinateSystems><Folder><name>F</name>";
    ExpectImportRefused("truncated.qcs", head + good);
    ExpectImportRefused("notxml.qcs", "QCS files are XML");
    ExpectImportRefused("version.qcs", "<Document id=\"QCS\" version=\"new\"><CoordinateSystems/></Document>");
    ExpectImportRefused("nodatum.qcs", head + good + "<CoordSys><name>B</name><type>GRID</type><datum/></CoordSys>" +
                                           "</Folder></CoordinateSystems></Document>");
    ExpectImportRefused("bad.lp",
                        "<LP><DN>1</DN><DE>x2</DE><ANGLE>0</ANGLE><SCALE>1</SCALE><LAT0>0</LAT0>"
                        "<LON0>0</LON0><AH>0</AH><BH>0</BH><CH>0</CH></LP>");
    ExpectImportRefused("comma.lp", "<LP><DN>1,5</DN></LP>");
}

TEST_F(QcsFiles, CoordSysElementRoundTrip) {
    const std::string name = "O'Brien <&>";
    const std::string element = CoordSysToXml("{a0000000-0000-0000-0000-00000000000b}", name, "GRID", utm_, "\t");
    EXPECT_EQ(element.rfind("\t<CoordSys guid=\"{A0000000-0000-0000-0000-00000000000B}\">\r\n", 0), 0u);
    const CoordSysXml back = ReadCoordSysXml(element);
    EXPECT_EQ(back.Name, name);
    EXPECT_EQ(back.Kind, "GRID");
    EXPECT_EQ(back.Definition, utm_.substr(utm_.find("<TRANSFORM_LIST"), utm_.rfind('>') - utm_.find("<TRANSFORM_LIST") + 1));
    // A later element wins; a text without one gives nothing.
    const CoordSysXml two = ReadCoordSysXml("<r>" + element + CoordSysToXml("{B}", "second", "geodetic", geo_, "") + "</r>");
    EXPECT_TRUE(two.Name.empty());  // not top-level
    const CoordSysXml later = ReadCoordSysXml(element);
    EXPECT_EQ(later.Name, name);
    EXPECT_TRUE(ReadCoordSysXml("<other/>").Definition.empty());
}

}  // namespace
}  // namespace qvx
