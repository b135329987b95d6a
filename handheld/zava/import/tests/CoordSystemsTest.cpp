// Coordinate systems of the document into the map and the favourites
// database (a fixture made with the sqlite3 program, read back with it).
#include "MapTestSupport.h"

#include "Favorites.h"
#include "MapDataXmlImporter.h"

#include <utils/ValueConversion.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace mvtest;
namespace fs = std::filesystem;

const bool kEnvironment = !ProcessFolders::Path().empty();

const char* kList =
    "<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_NAME=\"UTM 33\" TARGET_COORDINATE_SYSTEM_ID=\"CSG_UTM\" "
    "TARGET_COORDINATE_SYSTEM_ZN=\"33N\"><TRANSFORM MODEL=\"MDL_HELMERT\" /></TRANSFORM_LIST>";

class CoordSystems : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kEnvironment);
        mapsDir = dir.path() + "/Maps";
        fs::create_directories(mapsDir);
        ASSERT_EQ(maps.SetMapsDir(Util::Utf8ToUtf16(mapsDir).c_str()), 0);
        favorites = zava::FavoritesDatabasePath();
        fs::create_directories(fs::path(favorites).parent_path());
        fs::remove(favorites);
        Sqlite3(favorites,
                "CREATE TABLE CoordinateSystemsFavorites (CoordinateSystemID TEXT NOT NULL, CoordinateSystemZN "
                "TEXT NOT NULL, VerticalSystemID TEXT NOT NULL, VerticalSystemZN TEXT NOT NULL, CompoundName TEXT "
                "NOT NULL, CoordinateSystemType TEXT NOT NULL, XmlScript TEXT NOT NULL, Selected INT NOT NULL)");
    }
    int Import(const std::string& body) {
        const std::string path = dir.path() + "/doc.xml";
        std::ofstream(path) << "<Document>" << body << "</Document>";
        zava::MapDataXmlImporter importer;
        importer.SetMaps(&maps);
        importer.SetMapName(u"Site");
        return importer.Import(Util::Utf8ToUtf16(path).c_str());
    }
    std::string Q(const std::string& sql) {
        maps.GetCurMap()->CloseDB();
        return Trim(Sqlite3(mapsDir + "/Site/data.db", sql));
    }
    std::string F(const std::string& sql) { return Trim(Sqlite3(favorites, sql)); }

    TempFolder dir;
    std::string mapsDir, favorites;
    q7kdatabase::Maps maps;
};

TEST_F(CoordSystems, InlineAndEscapedDefinitionsStoreOneRecordAndOneFavouriteEach) {
    std::string escaped = kList;
    for (size_t i = 0; (i = escaped.find_first_of("<>\"", i)) != std::string::npos;) {
        const char* entity = escaped[i] == '<' ? "&lt;" : escaped[i] == '>' ? "&gt;" : "&quot;";
        escaped.replace(i, 1, entity);
        i += std::strlen(entity);
    }
    const std::string doc =
        "<CoordinateSystems>"
        "<CoordSys guid=\"{11111111-2222-4333-8444-555555555555}\"><name>Site grid</name><type>GRID</type>"
        "<datum>" +
        std::string(kList) +
        "</datum></CoordSys>"
        "<CoordSys guid=\"{66666666-2222-4333-8444-555555555555}\"><type>GRID</type><datum>" +
        escaped +
        "</datum></CoordSys>"
        "<CoordSys><datum>&lt;TRANSFORM MODEL=\"x\"/&gt;</datum></CoordSys>"
        "<CoordSys><name>no datum</name></CoordSys>"
        "</CoordinateSystems>"
        // The map's reference to the second id: that system was merged into
        // the first, so the reference means the stored one.
        "<CoordSys guid=\"{66666666-2222-4333-8444-555555555555}\"/>";
    EXPECT_EQ(Import(doc), 12);
    EXPECT_EQ(Q("SELECT hex(ID), Name, Sys, Zone FROM CoordSystems WHERE Sys = 'CSG_UTM'"),
              "11111111222243338444555555555555|UTM 33|CSG_UTM|33N");
    EXPECT_EQ(Q("SELECT Transform FROM CoordSystems WHERE Sys = 'CSG_UTM'"), kList);
    EXPECT_EQ(Q("SELECT hex(CoordSysID) FROM Maps"), "11111111222243338444555555555555");
    // One favourite a system read, the merged one included; never NULL.
    EXPECT_EQ(F("SELECT CoordinateSystemID, CoordinateSystemZN, quote(VerticalSystemID), CompoundName, "
                "CoordinateSystemType, length(XmlScript), Selected "
                "FROM CoordinateSystemsFavorites ORDER BY rowid"),
              "CSG_UTM|33N|''|Site grid|GRID|" + std::to_string(std::strlen(kList)) + "|0\nCSG_UTM|33N|''|UTM 33|GRID|" +
                  std::to_string(std::strlen(kList)) + "|0");
}

TEST_F(CoordSystems, FavouritesStore) {
    sqlite3* slot = nullptr;
    EXPECT_EQ(zava::OpenFavoritesDB(slot), 0);
    sqlite3* first = slot;
    EXPECT_EQ(zava::OpenFavoritesDB(slot), 2);
    EXPECT_EQ(slot, first);
    q7kdatabase::CoordSys system;
    system.SetSys(u"CSG_WGS_84");
    EXPECT_EQ(zava::AddFavoriteCoordSystem(slot, system), 0);
    zava::CloseFavoritesDB(slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(zava::AddFavoriteCoordSystem(slot, system), 3);
    EXPECT_EQ(F("SELECT quote(CoordinateSystemZN), quote(CoordinateSystemType), Selected FROM "
                "CoordinateSystemsFavorites"),
              "''|''|0");
    // No table in the file: nothing is written, no table is made.
    fs::remove(favorites);
    ASSERT_EQ(zava::OpenFavoritesDB(slot), 0);
    EXPECT_EQ(zava::AddFavoriteCoordSystem(slot, system), 1);
    zava::CloseFavoritesDB(slot);
    EXPECT_EQ(F("SELECT count(*) FROM sqlite_master"), "0");
}

}  // namespace
