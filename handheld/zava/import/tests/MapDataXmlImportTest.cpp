// The map-data XML import into maps of a temporary maps folder, checked
// with the sqlite3 program on the map's data.db: object types, coordinates
// and their times, layers chosen and renamed, archives and result codes.
#include "MapTestSupport.h"

#include "MapDataXmlImporter.h"

#include "facade/Maps.h"

#include <utils/ValueConversion.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using namespace mvtest;
using zava::MapDataXmlImporter;
namespace fs = std::filesystem;

const bool kEnvironment = !ProcessFolders::Path().empty();

// 2026-01-02 03:04:05.000 UTC: MJD 61042 plus the day fraction.
const auto kStart = std::chrono::sys_days{std::chrono::year{2026} / 1 / 2} + std::chrono::hours{3} + std::chrono::minutes{4} +
                    std::chrono::seconds{5};

const char* kPoints =
    "<Placemark type=\"Point\"><name>P1</name><Point><coordinates>10.5,45.25,100</coordinates></Point></Placemark>"
    "<Placemark type=\"Point\"><name>P2</name><Point><coordinates>10.6,45.3,101</coordinates></Point></Placemark>"
    "<Placemark type=\"Point\"><name>P3</name><Point><coordinates>10.7,45.35,102</coordinates></Point></Placemark>";
const char* kPolyline =
    "<Placemark type=\"Polyline\" guid=\"{0a1b2c3d-0000-4000-8000-000000000001}\"><name>L</name>"
    "<LineString><coordinates>10.5,45.25,100 10.6,45.3,101</coordinates></LineString></Placemark>";

class XmlImport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kEnvironment);
        q7kdatabase::SetDBClock([] { return std::chrono::system_clock::time_point(kStart); });
        mapsDir = dir.path() + "/Maps";
        fs::create_directories(mapsDir);
        ASSERT_EQ(maps.SetMapsDir(Util::Utf8ToUtf16(mapsDir).c_str()), 0);
    }
    void TearDown() override { q7kdatabase::SetDBClock({}); }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Zips the named files (archive name, then entry and content pairs) with
    // Python's zipfile, an implementation of its own.
    std::string Zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
        const std::string path = dir.path() + "/" + name;
        std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n";
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string src = Write("entry" + std::to_string(i), entries[i].second);
            script += "z.write('" + src + "','" + entries[i].first + "')\n";
        }
        script += "z.close()\n";
        const std::string py = Write("zip.py", script);
        EXPECT_EQ(std::system(("/usr/bin/python3 '" + py + "' '" + path + "'").c_str()), 0);
        return path;
    }
    int Import(const std::string& path, const char16_t* map = u"Site", int layer = 0) {
        MapDataXmlImporter importer;
        importer.SetMaps(&maps);
        importer.SetMapName(map);
        importer.layerNumber = layer;
        return importer.Import(Util::Utf8ToUtf16(path).c_str());
    }
    std::string Q(const std::string& sql, const std::string& map = "Site") {
        maps.GetCurMap()->CloseDB();
        return Trim(Sqlite3(mapsDir + "/" + map + "/data.db", sql));
    }
    static std::string Doc(const std::string& body) { return "<Document>" + body + "</Document>"; }

    TempFolder dir;
    std::string mapsDir;
    q7kdatabase::Maps maps;
};

TEST_F(XmlImport, FolderWithoutTypeFailsButTheRestIsStored) {
    const std::string doc = Doc(std::string("<Folder><name>x</name></Folder>") + kPoints + kPolyline);
    EXPECT_EQ(Import(Write("doc.yqv", doc)), 37);
    EXPECT_EQ(Q("SELECT OType, count(*) FROM GeometryObjects GROUP BY OType ORDER BY OType"), "1|3\n15|1\n23|1");
    // longitude,latitude,height: R1 latitude, R2 longitude; each tuple one
    // millisecond after the start of the parse.
    // The start, 2026-01-02 03:04:05 UTC, is MJD 61042 plus 11045 s.
    EXPECT_EQ(Q("SELECT R1, R2, R3, round((c.CTime - (61042 + 11045 / 86400.0)) * 86400000) FROM Coords c JOIN GeometryObjects g "
                "ON g.ID = c.GeomObjID "
                "WHERE g.OType = 15 ORDER BY CoordsNum"),
              "45.25|10.5|100.0|1.0\n45.3|10.6|101.0|2.0");
    // The composite keeps the placemark's guid, the line has an id of its own.
    EXPECT_EQ(Q("SELECT count(*) FROM GeometryObjects WHERE OType = 23 AND "
                "hex(ID) = '0A1B2C3D000040008000000000000001'"),
              "1");
    EXPECT_EQ(Q("SELECT count(*) FROM ObjectSets WHERE SetOType = 23"), "1");
    // Objects outside a layer folder land on layer 0.
    EXPECT_EQ(Q("SELECT DISTINCT l.LayerNum FROM GeometryObjects g JOIN Layers l ON l.ID = g.Layer"), "0");
}

TEST_F(XmlImport, ArchiveGivesTheSameRowsAndLeavesNoFolder) {
    const std::string doc = Doc(std::string("<Folder/>") + kPoints + kPolyline);
    EXPECT_EQ(Import(Zip("doc.qcl", {{"doc.yqv", doc}, {"readme.txt", "x"}})), 37);
    EXPECT_EQ(Q("SELECT OType, count(*) FROM GeometryObjects GROUP BY OType ORDER BY OType"), "1|3\n15|1\n23|1");
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(e.is_directory() && e.path().filename() != "Maps") << e.path();
}

// Input no map data holds is refused with a result code before it can
// crash the importer or fill the disk, and the map stays as it was: a
// folder named as the file, elements nested 50 000 deep, and an archive
// of a quarter of a kilobyte per megabyte it would unpack to.
TEST_F(XmlImport, HostileInputIsRefusedAndTheMapStaysAsItWas) {
    ASSERT_EQ(Import(Write("good.xml", Doc(kPoints))), 0);
    const std::string before = Q("SELECT count(*) FROM GeometryObjects");
    fs::create_directories(dir.path() + "/folder.xml");
    std::string nested;
    for (int i = 0; i < 50000; ++i) nested += "<Folder type=\"Layer\">";
    // A zip bomb: 256 MiB of zeros, deflated by Python's zipfile.
    const std::string bomb = dir.path() + "/bomb.qcl";
    const std::string script =
        Write("bomb.py",
              "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
              "with z.open('doc.xml','w') as f:\n  for _ in range(256): f.write(bytes(1<<20))\nz.close()\n");
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + bomb + "'").c_str()), 0);
    ASSERT_LT(fs::file_size(bomb), 2u << 20);
    struct Case {
        const char* what;
        std::string path;
        int result;  // 13 bad argument, 12 bad structure, 1 failure
    } cases[] = {
        {"a folder", dir.path() + "/folder.xml", 13},
        {"50 000 nested folders", Write("deep.xml", Doc(nested)), 12},
        {"an archive beyond its ratio", bomb, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Import(c.path), c.result);
        EXPECT_EQ(Q("SELECT count(*) FROM GeometryObjects"), before);
    }
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".unpack-", 0), std::string::npos) << e.path();
    // Nesting as deep as real documents go still imports.
    std::string deep = kPoints;
    for (int i = 0; i < 100; ++i) deep = "<Folder type=\"Parcel-Polyline\">" + deep + "</Folder>";
    EXPECT_NE(Import(Write("fine.xml", Doc(deep))), 12);
}

TEST_F(XmlImport, ArchiveWithoutDocumentOrWithEscapingEntry) {
    EXPECT_EQ(Import(Zip("none.ZIP", {{"notes.txt", "x"}})), 31);
    // An entry climbing out of the extraction folder refuses the archive.
    const std::string doc = Doc(kPoints);
    EXPECT_EQ(Import(Zip("evil.qclx", {{"doc.xml", doc}, {"../evil.xml", doc}})), 1);
    EXPECT_FALSE(fs::exists(dir.path() + "/evil.xml"));
    EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "evil.xml"));
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(e.is_directory() && e.path().filename() != "Maps") << e.path();
}

TEST_F(XmlImport, DocumentShapesAndResults) {
    const std::string point = "<Placemark type=\"Point\"><Point><coordinates>1,2,3</coordinates></Point></Placemark>";
    struct Case {
        const char* what;
        std::string doc;
        int result;
        int points;
    };
    const Case cases[] = {
        {"kml root, Document later", "<kml><Style/><Document>" + point + "</Document></kml>", 0, 1},
        {"kml root without Document", "<kml><Folder/></kml>", 19, 0},
        {"root of another case", "<document>" + point + "</document>", 12, 0},
        {"map folder in a map folder",
         // the outer map folder names the target map of this row
         Doc("<Folder type=\"Map\"><name>Case4</name><Folder type=\"Map\"><name>Inner</name>" + point + "</Folder>" + point +
             "</Folder>"),
         12, 1},
        {"layer folder in a layer folder",
         Doc("<Folder type=\"Layer\"><Folder type=\"Layer\">" + point + "</Folder>" + point + "</Folder>"), 12, 1},
        {"unknown folder type", Doc("<Folder type=\"Parcel-Curve\"/>" + point), 24, 1},
        {"placemark of unknown type", Doc("<Placemark type=\"Circle\"/>" + point), 37, 1},
        {"two numbers in a tuple",
         Doc("<Placemark type=\"Point\"><Point><coordinates>10.5,45.25</coordinates></Point></Placemark>"), 1, 0},
        {"point without coordinates element", Doc("<Placemark type=\"Point\"><Point/></Placemark>"), 21, 0},
        {"not XML", "<Document><Placemark>", 1, 0},
        // An unreadable guid ends a container with the conversion's result
        // (the parcel's own point is not stored); a placemark gets a new id.
        {"parcel guid with an unclosed brace",
         Doc("<Folder type=\"Parcel-Polyline\" guid=\"{" + std::string(70, 'a') + "\">" + point + "</Folder>" + point), 12, 1},
        {"parcel guid not a UUID", Doc("<Folder type=\"CompositePointSet\" guid=\"xyz\">" + point + "</Folder>" + point), 1, 1},
        {"point guid not a UUID",
         Doc("<Placemark type=\"Point\" guid=\"xyz\"><Point><coordinates>1,2,3</coordinates></Point></Placemark>"), 0, 1},
        {"one number in a tuple",
         Doc("<Placemark type=\"Point\"><Point><coordinates>10.5</coordinates></Point></Placemark>" + point), 1, 1},
        // Coordinates that are not finite numbers refuse their point whole,
        // and the import says so; the next point is still stored.
        {"empty coordinates", Doc("<Placemark type=\"Point\"><Point><coordinates></coordinates></Point></Placemark>" + point), 21,
         1},
        {"blank coordinates", Doc("<Placemark type=\"Point\"><Point><coordinates> </coordinates></Point></Placemark>" + point),
         21, 1},
        {"commas only", Doc("<Placemark type=\"Point\"><Point><coordinates>,,</coordinates></Point></Placemark>" + point), 1, 1},
        {"letters", Doc("<Placemark type=\"Point\"><Point><coordinates>a,b,c</coordinates></Point></Placemark>" + point), 1, 1},
        {"infinity", Doc("<Placemark type=\"Point\"><Point><coordinates>inf,45,3</coordinates></Point></Placemark>" + point), 1,
         1},
        {"beyond a double",
         Doc("<Placemark type=\"Point\"><Point><coordinates>10,1e999,3</coordinates></Point></Placemark>" + point), 1, 1},
        {"not a number", Doc("<Placemark type=\"Point\"><Point><coordinates>10,nan,3</coordinates></Point></Placemark>" + point),
         1, 1},
        {"trailing text", Doc("<Placemark type=\"Point\"><Point><coordinates>10,45,3x</coordinates></Point></Placemark>" + point),
         1, 1},
        {"tabs and line breaks between tuples",
         Doc("<Placemark type=\"Point\"><Point><coordinates>\t1,2,3\r\n</coordinates></Point></Placemark>" + point), 0, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string map = "Case" + std::to_string(++n);
        EXPECT_EQ(Import(Write("doc.xml", c.doc), Util::Utf8ToUtf16(map).c_str()), c.result);
        EXPECT_EQ(Q("SELECT count(*) FROM GeometryObjects WHERE OType = 1", map), std::to_string(c.points));
    }
}

TEST_F(XmlImport, ParcelFailingMemberKeepsEarlierPoints) {
    const std::string good = "<Placemark type=\"Point\"><Point><coordinates>1,2,3</coordinates></Point></Placemark>";
    const std::string doc = Doc("<Folder type=\"Parcel-Polygon\"><name>Lot</name>" + good + good +
                                "<Placemark type=\"Point\"><name>bad</name></Placemark></Folder>"
                                "<Folder type=\"CompositePolyline\" Closed=\"10\"><Folder type=\"Parcel-Curve\"/>"
                                "<Folder type=\"Curve\">" +
                                good + "</Folder></Folder>");
    EXPECT_EQ(Import(Write("doc.xml", doc)), 21);
    EXPECT_EQ(Q("SELECT OType, count(*) FROM GeometryObjects GROUP BY OType ORDER BY OType"), "1|3\n22|1\n27|1");
    EXPECT_EQ(Q("SELECT count(*) FROM ObjectSets WHERE SetOType = 27"), "1");
}

TEST_F(XmlImport, ExtendedDataBecomesTextData) {
    const std::string doc =
        Doc("<Placemark type=\"Point\"><name>P</name><DataDictionary>"
            "<DataLine><Field>Owner</Field><Value>Ann</Value></DataLine>"
            "<DataLine><Field></Field><Value>lost</Value></DataLine>"
            "<DataLine><Field>Empty</Field></DataLine></DataDictionary>"
            "<RecognizeText>kerb</RecognizeText><Point><coordinates>1,2,3</coordinates></Point></Placemark>");
    EXPECT_EQ(Import(Write("doc.xml", doc)), 0);
    EXPECT_EQ(Q("SELECT count(*) FROM GeometryObjects"), "1");
    q7kdatabase::FieldMapDB* map = maps.GetCurMap();
    ASSERT_EQ(maps.OpenMap(u"Site"), 0);
    std::vector<q7kdatabase::MapObjectBase> list;
    ASSERT_EQ(
        map->GetObjectsList(static_cast<dbschema::EMapObjectType>(1), list, nullptr, nullptr, 0, q7kdatabase::DBListSortOrder()),
        0);
    ASSERT_EQ(list.size(), 1u);
    q7kdatabase::Shape shape;
    ASSERT_EQ(map->GetShape(shape, list[0].GetID(), true, false, false, true), 0);
    std::vector<std::pair<std::u16string, std::u16string>> texts;
    for (const auto& t : shape.GetTextData()) texts.emplace_back(t.Name, t.Value);
    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"Owner", u"Ann"}, {u"Empty", u""}, {u"RecognizedText", u"kerb"}};
    EXPECT_EQ(texts, expected);
}

TEST_F(XmlImport, LayerFolderChoosesAndRenamesLayers) {
    // A fresh map: ten ordinary layers Page0..Page9 on WGS 84.
    ASSERT_EQ(maps.CreateMap(u"Site"), 0);
    q7kdatabase::FieldMapDB* map = maps.GetCurMap();
    const std::string point = "<Placemark type=\"Point\"><Point><coordinates>1,2,3</coordinates></Point></Placemark>";
    const auto layerDoc = [&](const std::string& name) {
        return Doc("<Folder type=\"Layer\"><name>" + name + "</name>" + point + "</Folder>");
    };
    // a: the layer of the target number is usable and is renamed.
    EXPECT_EQ(Import(Write("a.xml", layerDoc("Roads")), u"Site", 3), 0);
    EXPECT_EQ(Q("SELECT Name FROM Layers WHERE LayerNum = 3"), "Roads");
    EXPECT_EQ(Q("SELECT l.LayerNum FROM GeometryObjects g JOIN Layers l ON l.ID = g.Layer"), "3");

    // With the unknown local system on layers 0 and 5 (b: the first ordinary
    // layer is not usable), an exact name is used unchanged, else a
    // "Layer N" is renamed, else the first usable layer is used.
    ASSERT_EQ(maps.OpenMap(u"Site"), 0);
    q7kdatabase::CoordSys unknown;
    ASSERT_EQ(unknown.SetUnknown(), 0);
    ASSERT_EQ(map->AddCoordSystem(unknown), 0);
    for (int n : {0, 5}) {
        q7kdatabase::Layer l;
        ASSERT_EQ(map->GetLayer(l, n), 0);
        l.SetCoordSysID(unknown.GetID());
        if (n == 0) l.SetName(u"Walls");
        ASSERT_EQ(map->UpdateLayer(l), 0);
    }
    q7kdatabase::Layer l7;
    ASSERT_EQ(map->GetLayer(l7, 7), 0);
    l7.SetName(u"Layer 7");
    ASSERT_EQ(map->UpdateLayer(l7), 0);
    map->CloseDB();

    EXPECT_EQ(Import(Write("b.xml", layerDoc("Roads")), u"Site", 5), 0);   // c: exact name on layer 3
    EXPECT_EQ(Import(Write("c.xml", layerDoc("Fences")), u"Site", 5), 0);  // renames Layer 7
    EXPECT_EQ(Import(Write("d.xml", layerDoc("Walls")), u"Site", 5), 0);   // first usable: layer 1
    EXPECT_EQ(Q("SELECT LayerNum, Name FROM Layers WHERE LayerNum IN (1, 3, 7) ORDER BY LayerNum"), "1|Page1\n3|Roads\n7|Fences");
    EXPECT_EQ(Q("SELECT l.LayerNum, count(*) FROM GeometryObjects g JOIN Layers l ON l.ID = g.Layer "
                "GROUP BY l.LayerNum ORDER BY l.LayerNum"),
              "1|1\n3|2\n7|1");

    // No layer with a usable system: 38 and nothing stored.
    ASSERT_EQ(maps.OpenMap(u"Site"), 0);
    std::vector<q7kdatabase::Layer> layers;
    ASSERT_EQ(map->GetLayers(layers, true), 0);
    for (auto& l : layers) {
        l.SetCoordSysID(unknown.GetID());
        ASSERT_EQ(map->UpdateLayer(l), 0);
    }
    map->CloseDB();
    EXPECT_EQ(Import(Write("e.xml", layerDoc("Roads")), u"Site", 5), 38);
    EXPECT_EQ(Q("SELECT count(*) FROM GeometryObjects WHERE OType = 1"), "4");
}

TEST_F(XmlImport, EmptyPathAndNoFacade) {
    MapDataXmlImporter importer;
    EXPECT_EQ(importer.Import(u""), 13);
    EXPECT_EQ(importer.Import(Util::Utf8ToUtf16(Write("doc.xml", Doc(kPoints))).c_str()), 3);
}

TEST_F(XmlImport, PictureFolderIsTheDocumentsFolder) {
    MapDataXmlImporter importer;
    importer.SetMaps(&maps);
    importer.SetMapName(u"Site");
    const std::string path = Write("doc.xml", Doc(""));
    EXPECT_EQ(importer.Import(Util::Utf8ToUtf16(path).c_str()), 0);
    EXPECT_EQ(importer.GetPictureFolder(), Util::Utf8ToUtf16(dir.path()));
}

}  // namespace
