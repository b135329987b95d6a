// Classifier codes of the document into codes-and-tags databases built
// with the sqlite3 program from the field software's column layout, and
// read back with it.
#include "MapTestSupport.h"

#include "CodesAndTagsStore.h"
#include "MapDataXmlImporter.h"

#include <utils/ValueConversion.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

using namespace mvtest;
namespace fs = std::filesystem;

// Evaluated while the program loads, ahead of the first test; SetUp then fails a test before its
// body runs if the path came back empty.
const bool kEnvironment = !ProcessFolders::Path().empty();

// One code that serves both layouts: the new one takes the Png, the old one the character. The
// number is hexadecimal (0x1F is 31), the attribute without a name must be dropped, and "Colour"
// with its empty value must move up into the second slot.
const char* kCode =
    "<Placemark><Number>0x1F</Number><Code>LMP</Code><Description>Lamp</Description><Png>pic.png</Png>"
    "<SymbolStyle><Char>9650</Char></SymbolStyle><Attributes>"
    "<Attribute><Name>Height</Name><Value>4</Value></Attribute>"
    "<Attribute><Name></Name><Value>lost</Value></Attribute>"
    "<Attribute><Name>Colour</Name><Value/></Attribute></Attributes></Placemark>";

// Each test gets a new fixture, hence its own folder tree and maps. MakeCodes has to run before Q,
// because it sets the database path Q reads.
class Classifier : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kEnvironment);
        mapsDir = dir.path() + "/Maps";
        fs::create_directories(mapsDir);
        fs::create_directories(dir.path() + "/docs");
        fs::create_directories(dir.path() + "/data");
        ASSERT_EQ(maps.SetMapsDir(Util::Utf8ToUtf16(mapsDir).c_str()), 0);
        // Points the importer's search for a codes database at this test's own data folder.
        zava::SetCodesDefaultDataFolder(Util::Utf8ToUtf16(dir.path() + "/data"));
        // The length is given because the bytes contain a zero, at which a plain C string would
        // end. They read back as hex 89504E470001.
        std::ofstream(dir.path() + "/docs/pic.png", std::ios::binary) << std::string("\x89PNG\0\1", 6);
    }
    // The default data folder is shared by the whole process, so it is set back and does not keep
    // naming this test's folder.
    void TearDown() override { zava::SetCodesDefaultDataFolder(u""); }
    // The field software's tables: Version, Symbol (4), Code (16), Tag (5).
    void MakeCodes(const std::string& version) {
        db = dir.path() + "/data/CodeTag_v1.db3";
        // The columns have no declared type, so SQLite keeps values as they were bound and the
        // typeof checks see what the importer really wrote.
        std::string code = "CREATE TABLE Code (Id, Code, Symbol, Number, Description, GroupPath";
        for (int i = 1; i <= 5; ++i) code += ", Attr" + std::to_string(i);
        for (int i = 1; i <= 5; ++i) code += ", Value" + std::to_string(i);
        code += ");";
        Sqlite3(db, "CREATE TABLE Version (Name, Value); INSERT INTO Version VALUES ('Version', '" + version +
                        "'); CREATE TABLE Symbol (Id, Name, Image, Notes); CREATE TABLE Tag (a, b, c, d, e); " + code);
    }
    // The stream is a temporary, so the document is flushed and closed before the import reads it.
    // The importer is gone when this returns, and the queries that follow see its finished work.
    int Import(const std::string& body) {
        const std::string path = dir.path() + "/docs/doc.xml";
        std::ofstream(path) << "<Document><Classifier>" << body << "</Classifier></Document>";
        zava::MapDataXmlImporter importer;
        importer.SetMaps(&maps);
        importer.SetMapName(u"Site");
        return importer.Import(Util::Utf8ToUtf16(path).c_str());
    }
    std::string Q(const std::string& sql) { return Trim(Sqlite3(db, sql)); }
    // Puts the same code into the inner folder first and then into the outer one, so the rows come
    // out in the order Roads\Lights, Roads.
    static std::string Groups(const std::string& inner) {
        return "<Folder><name>Roads</name><Folder><name>Lights</name>" + inner + "</Folder>" + inner + "</Folder>";
    }

    TempFolder dir;
    std::string mapsDir, db;
    q7kdatabase::Maps maps;
};

TEST_F(Classifier, NewLayoutWritesSymbolAndCodeRows) {
    MakeCodes("2014_04_03");
    EXPECT_EQ(Import(Groups(kCode)), 0);
    // The quote calls tell empty text from NULL: an unused slot such as Attr3 must hold '' and not
    // NULL.
    EXPECT_EQ(Q("SELECT GroupPath, Number, Code, Description, Attr1, Value1, Attr2, quote(Value2), quote(Attr3) "
                "FROM Code ORDER BY rowid"),
              "Roads\\Lights|31|LMP|Lamp|Height|4|Colour|''|''\nRoads|31|LMP|Lamp|Height|4|Colour|''|''");
    // Both codes use the same picture, and each must still join to a symbol row carrying its
    // bytes.
    EXPECT_EQ(Q("SELECT count(*) FROM Symbol s JOIN Code c ON c.Symbol = s.Id WHERE hex(s.Image) = '89504E470001'"), "2");
    // New-layout ids are text: 36 upper-case hex digits and hyphens inside braces.
    const std::regex id(R"(^\{[0-9A-F-]{36}\}$)");
    for (const std::string column : {"Id", "Symbol"}) {
        std::istringstream rows(Q("SELECT " + column + " FROM Code"));
        for (std::string row; std::getline(rows, row);) EXPECT_TRUE(std::regex_match(row, id)) << row;
    }
}

// In the old layout the symbol character sits in the code row itself, so the Symbol table stays
// empty, and the id is a blob of 16 bytes instead of text.
TEST_F(Classifier, OldLayoutOneCodeRowWithABlobId) {
    MakeCodes("2014_01_15");
    EXPECT_EQ(Import("<Folder><name>Roads</name>" + std::string(kCode) + "</Folder>"), 0);
    // Char 9650 is U+25B2, stored as UTF-8 E2 96 B2.
    EXPECT_EQ(Q("SELECT typeof(Id), length(Id), hex(Symbol), GroupPath FROM Code"), "blob|16|E296B2|Roads");
    EXPECT_EQ(Q("SELECT count(*) FROM Symbol"), "0");
}

TEST_F(Classifier, RefusedCodesWriteNothing) {
    struct Case {
        const char* what;
        std::string version, body;
        int result;
    };
    const std::string missing = std::regex_replace(std::string(kCode), std::regex("pic.png"), "gone.png");
    // This path leads back to the picture that does exist, so the expected 13 comes from leaving
    // the folder and not from a missing file, which gives 5.
    const std::string climbing = std::regex_replace(std::string(kCode), std::regex("pic.png"), "../docs/pic.png");
    const Case cases[] = {
        {"unknown version", "2015_01_01", "<Folder>" + std::string(kCode) + "</Folder>", 24},
        {"missing picture", "2014_04_03", "<Folder>" + missing + "</Folder>", 5},
        {"picture outside its folder", "2014_04_03", "<Folder>" + climbing + "</Folder>", 13},
        {"number not a number", "2014_04_03", "<Folder><Placemark><Number>abc</Number></Placemark></Folder>", 12},
        {"code directly under Classifier", "2014_04_03", "<Placemark type=\"code\"/>", 37},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh database; rows left by one case would otherwise spoil the
        // zero count of the next.
        fs::remove(dir.path() + "/data/CodeTag_v1.db3");
        MakeCodes(c.version);
        EXPECT_EQ(Import(c.body), c.result);
        EXPECT_EQ(Q("SELECT (SELECT count(*) FROM Code) + (SELECT count(*) FROM Symbol)"), "0");
    }
}

TEST_F(Classifier, PicturesOfADocumentNamedWithoutFolderLieInTheCurrentFolder) {
    MakeCodes("2014_04_03");
    std::ofstream(dir.path() + "/docs/doc.xml")
        << "<Document><Classifier><Folder>" << kCode << "</Folder></Classifier></Document>";
    // The current folder belongs to the whole process. It is put back before the expectations run,
    // so a failing one cannot leave later tests in the wrong place.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path() + "/docs");
    int result = -1;
    {
        zava::MapDataXmlImporter importer;
        importer.SetMaps(&maps);
        importer.SetMapName(u"Site");
        result = importer.Import(u"doc.xml");
    }
    fs::current_path(before);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Q("SELECT count(*) FROM Symbol WHERE hex(Image) = '89504E470001'"), "1");
}

// A picture of no bytes is not a missing picture: the import succeeds and stores a blob of length
// 0, where NULL would show as type "null".
TEST_F(Classifier, AnEmptyPictureFileIsAnEmptyImage) {
    MakeCodes("2014_04_03");
    std::ofstream(dir.path() + "/docs/empty.png", std::ios::binary).flush();
    const std::string empty = std::regex_replace(std::string(kCode), std::regex("pic.png"), "empty.png");
    EXPECT_EQ(Import("<Folder>" + empty + "</Folder>"), 0);
    EXPECT_EQ(Q("SELECT typeof(Image), length(Image) FROM Symbol"), "blob|0");
}

TEST_F(Classifier, FailedCodeRowTakesItsSymbolRowBack) {
    MakeCodes("2014_04_03");
    // The trigger refuses only the Code insert, so the symbol row can be absent afterwards only if
    // it was undone together with it.
    Q("CREATE TRIGGER refuse BEFORE INSERT ON Code BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    EXPECT_EQ(Import("<Folder>" + std::string(kCode) + "</Folder>"), 1);
    EXPECT_EQ(Q("SELECT count(*) FROM Symbol"), "0");
}

// With all three candidate files present, the one in TagsAndCodes wins. Opening an open store
// again returns 2 and leaves the first file in use.
TEST_F(Classifier, StoreFindsTheFirstFileAndKeepsIds) {
    fs::create_directories(dir.path() + "/data/TagsAndCodes");
    for (const char* name : {"/data/code.db3", "/data/CodeTag_v1.db3", "/data/TagsAndCodes/CodeTag.db3"})
        Sqlite3(dir.path() + name, "CREATE TABLE Version (Name, Value); INSERT INTO Version VALUES ('Version', '2014_01_15');");
    zava::CodesAndTagsStore store;
    EXPECT_EQ(store.Open(), 0);
    EXPECT_EQ(store.Open(), 2);
    EXPECT_EQ(store.GetPath(), dir.path() + "/data/TagsAndCodes/CodeTag.db3");
    EXPECT_EQ(store.GetVersionKind(), zava::CodesAndTagsStore::Layout20140115);
    store.Close();
    zava::CodesAndTagsStore none;
    // The docs folder exists but holds no codes database, which gives 5.
    EXPECT_EQ(none.Open(Util::Utf8ToUtf16(dir.path() + "/docs").c_str()), 5);
}

}  // namespace
