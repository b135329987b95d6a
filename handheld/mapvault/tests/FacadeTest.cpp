// The maps facade over a maps folder in a temporary folder: the map list,
// create, open, rename and delete, the catalogue kept in step (checked
// with the sqlite3 program), objects across maps, resources and tasks.
#include "MapTestSupport.h"

#include "facade/Maps.h"

#include <dbschema/SchemaConstants.h>
#include <platform/Registry.h>
#include <utils/ValueConversion.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

namespace {

using namespace q7kdatabase;
using namespace mvtest;
using boost::uuids::uuid;
namespace fs = std::filesystem;

// Namespace-scope initialisation of kEnvironment calls this before gtest runs a test body, so the
// process folder has been asked for by the time the first facade is built.
const std::string& ProcessFolder() { return ProcessFolders::Path(); }
const bool kEnvironment = !ProcessFolder().empty();

// Takes the names of the direct entries only, without descending. The set sorts them, so two
// listings compare equal whatever order the directory iterator gives.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// gtest builds a new fixture object for each test, so every test has its own temporary folder and
// no catalogue carries over from one to the next.
class Facade : public ::testing::Test {
protected:
    // The maps folder is one level below the temporary folder. That leaves room beside it for
    // files a test wants outside the maps folder, such as outside.jpg, keep or Elsewhere.
    void SetUp() override {
        maps = dir.path() + "/Maps";
        fs::create_directories(maps);
    }
    std::u16string W(const std::string& s) const { return Util::Utf8ToUtf16(s); }
    // Asks the sqlite3 program rather than the facade's own connection, so a result shows what has
    // been committed to the file, even while a facade is still open. Columns come back joined by
    // '|', which is why two counts read as "2|2".
    std::string Cat(const std::string& sql) { return Trim(Sqlite3(maps + "/GenMapsData.db3", sql)); }
    // A map made outside any facade, with points of those names.
    void MakeMap(const std::string& name, std::initializer_list<const char16_t*> points) {
        FieldMapDB map;
        // A failing ASSERT returns from this helper only, and the calling test goes on. The
        // function has to stay void for these macros to compile.
        ASSERT_EQ(map.SetDBDir(W(maps + "/" + name)), 0);
        ASSERT_EQ(map.Create(), 0);
        for (const char16_t* p : points) AddPoint(map, p);
        map.CloseDB();
    }
    // Builds a shape of type 1, the type the tests select as OType = 1, with one set of
    // coordinates in the map's own coordinate system and on the layer GetLayerID hands out. It
    // works on any open map, the facade's current one included.
    static uuid AddPoint(FieldMapDB& map, const char16_t* name) {
        uuid layer{};
        map.GetLayerID(&layer, 0);
        Shape p(1);
        p.SetName(name);
        p.SetLayer(layer);
        Coords c;
        c.SetCoordSysID(map.GetMapCoordSysID());
        c.SetR1(1.0);
        p.AddCoords(c);
        // EXPECT is used because the function returns a value, and the fatal ASSERT macros need a
        // void function.
        EXPECT_EQ(map.AddShape(p, true), 0);
        return p.GetID();
    }
    TempFolder dir;
    std::string maps;
};

// Field1 holds three points and one resource. The other folders separate two notions: a listed
// folder need not hold a map, while a catalogue row needs one.
TEST_F(Facade, SetMapsDirListsMapFoldersAndMirrorsTheirObjects) {
    for (const char* d : {".svn", "$Prj.Clipboard", "$Raw Data", "Empty"}) fs::create_directories(maps + "/" + d);
    MakeMap("Field1", {u"P1", u"P2", u"P3"});
    {
        FieldMapDB map;
        map.SetDBDir(W(maps + "/Field1"));
        ASSERT_EQ(map.OpenDB(), 0);
        MapResource picture;
        // Type 9 is one of the mirrored resource types, so this row has to be counted in the
        // Resources table and not among the geometry objects.
        picture.SetObjectType(static_cast<dbschema::EMapObjectType>(9));
        picture.SetPath(W(maps + "/Field1/Pictures/a.jpg"));
        ASSERT_EQ(map.AddResource(picture, true), 0);
        map.CloseDB();
    }
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    auto names = facade.GetMapDirsList();
    // The order of GetMapDirsList is not part of this check. Empty is listed although it has no
    // map; names starting with '.' or '$' are left out.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Empty", u"Field1"}));
    EXPECT_EQ(Cat("SELECT count(*) FROM Maps"), "1");
    // The mirrored types (flag 4) as the map file holds them, counted by sqlite3.
    const std::string expected =
        Trim(Sqlite3(maps + "/Field1/data.db",
                     "SELECT (SELECT count(*) FROM GeometryObjects WHERE OType IN (1,5,6,15,19,20,22,23,24,25,26,27,28,29,30))"
                     " + (SELECT count(*) FROM Resources WHERE OType IN (8,9,10,11,31))"));
    // Three points and one resource make 4. Fixing the number here keeps the next comparison from
    // passing on two equal but wrong answers, such as two zeros.
    EXPECT_EQ(expected, "4");
    EXPECT_EQ(Cat("SELECT count(*) FROM Objects"), expected);

    // The same folder with trailing separators changes nothing, an open map stays open.
    ASSERT_EQ(facade.OpenMap(u"Field1"), 0);
    EXPECT_EQ(facade.SetMapsDir(W(maps + "//").c_str()), 0);
    EXPECT_TRUE(facade.GetCurMap()->Connected());
    // The literal is two backslashes after conversion, so both kinds of separator are covered. A
    // map that is still connected shows that the call did not start over with the folder.
    EXPECT_EQ(facade.SetMapsDir(W(maps + "\\\\").c_str()), 0);
    EXPECT_TRUE(facade.GetCurMap()->Connected());
}

// Folders that cannot be the maps folder leave the facade without one.
// A map folder copied under another name carries the same map id: a new
// catalogue mirrors that map once, as a catalogue that already held it does.
TEST_F(Facade, CopiedMapFolderIsMirroredOnceIntoANewCatalogue) {
    MakeMap("Field1", {u"P1", u"P2"});
    fs::copy(maps + "/Field1", maps + "/Field2", fs::copy_options::recursive);
    // Pass 0 builds the catalogue. Its facade is destroyed at the end of the loop body, so pass 1
    // opens the catalogue left on disk and must reach the same counts.
    for (int pass = 0; pass < 2; ++pass) {
        Maps facade;
        ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0) << pass;
        EXPECT_EQ(Cat("SELECT count(*) FROM Maps"), "1") << pass;
        // Two rows with two different ids: the copy holds the same two points and adds none.
        EXPECT_EQ(Cat("SELECT count(*), count(DISTINCT ID) FROM Objects"), "2|2") << pass;
        EXPECT_EQ(Cat("SELECT count(*) FROM Objects WHERE MapID NOT IN (SELECT ID FROM Maps)"), "0") << pass;
        EXPECT_EQ(Cat("PRAGMA foreign_key_check"), "") << pass;
    }
}

// A copy given a map id of its own still holds an object id of the other
// map: whichever of the two comes second fails its mirror after a row of
// its own went in (its first object was given a new id), and leaves nothing
// of itself in the catalogue. Every listed map carries the access time that
// its own file got when it was closed.
TEST_F(Facade, MapFailingItsMirrorLeavesNoRowsAndTheOthersTheirRecords) {
    MakeMap("Field1", {u"P1", u"P2"});
    MakeMap("Field3", {u"Q1"});
    fs::copy(maps + "/Field1", maps + "/Field2", fs::copy_options::recursive);
    // Field2 gets a new map id and a new id for its first point, while its second point keeps the
    // id it shares with Field1. The clash therefore shows only at the second object, after one row
    // could already have been written.
    Sqlite3(maps + "/Field2/data.db",
            "UPDATE Maps SET ID = randomblob(16); UPDATE GeometryObjects SET ID = randomblob(16) WHERE rowid = "
            "(SELECT min(rowid) FROM GeometryObjects WHERE OType = 1)");
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    // Which of the two maps is mirrored first is left open; the test asks only that exactly one of
    // them is listed.
    EXPECT_EQ(Cat("SELECT count(*) FROM Maps WHERE Name IN ('Field1', 'Field2')"), "1");
    // Two objects from a single map. A row left behind by the failed mirror would give "3|2".
    EXPECT_EQ(Cat("SELECT count(*), count(DISTINCT MapID) FROM Objects WHERE Name != 'Q1'"), "2|1");
    EXPECT_EQ(Cat("SELECT count(*) FROM Objects WHERE MapID NOT IN (SELECT ID FROM Maps)"), "0");
    // Counts the listed maps whose number of objects is wrong: Field3 must have 1, and whichever
    // of Field1 and Field2 got in must have 2.
    EXPECT_EQ(Cat("SELECT count(*) FROM Maps M WHERE (SELECT count(*) FROM Objects O WHERE O.MapID = M.ID) != "
                  "(CASE M.Name WHEN 'Field3' THEN 1 ELSE 2 END)"),
              "0");
    EXPECT_EQ(Cat("PRAGMA foreign_key_check"), "");
    for (const std::string name : {"Field1", "Field2", "Field3"}) {
        const std::string listed = Cat("SELECT hex(ID), ATime FROM Maps WHERE Name = '" + name + "'");
        // The map that failed its mirror has no row, so its query answers with an empty string and
        // there is nothing to compare.
        if (listed.empty()) continue;
        EXPECT_EQ(listed, Trim(Sqlite3(maps + "/" + name + "/data.db", "SELECT hex(ID), ATime FROM Maps"))) << name;
    }
}

// Names of every width of UTF-8 (and none) reach the catalogue as the map
// stores them, byte for byte (hex compared by sqlite3).
TEST_F(Facade, MirroredNamesKeepTheirBytes) {
    // Six names: plain ASCII, an empty one, then characters of two, three and four bytes in UTF-8,
    // and a mix. The four-byte ones are surrogate pairs in UTF-16, so a conversion working unit by
    // unit would break them.
    MakeMap("Field1", {u"P1", u"", u"Ä-Punkt", u"点 7", u"\U0001D11E", u"A\u00e9\u4e2d\U0001F600z"});
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    // The inner ORDER BY puts the names of both tables in the same order, so the joined strings
    // can be compared directly although the rows may be stored differently.
    const std::string names = "SELECT group_concat(h) FROM (SELECT hex(Name) AS h FROM %s ORDER BY h)";
    auto query = [&](const char* table) {
        std::string q = names;
        // Only the two characters of the placeholder are replaced, so the argument can bring its
        // own WHERE clause along with the table name.
        return q.replace(q.find("%s"), 2, table);
    };
    const std::string held = Trim(Sqlite3(maps + "/Field1/data.db", query("GeometryObjects WHERE OType = 1")));
    // Six names are joined by five commas. The empty name still counts, since its hex text is an
    // empty string; group_concat would skip a NULL and the count would drop.
    EXPECT_EQ(std::count(held.begin(), held.end(), ','), 5);
    EXPECT_EQ(Cat(query("Objects")), held);
}

// Each case gets a fresh facade, so a refused folder cannot lean on one accepted before. The
// result code and GetMapsDir must agree: the folder is set exactly when the answer is 0.
TEST_F(Facade, BadMapsFolders) {
    WriteBytes(dir.path() + "/file", "x");
    const std::string longText = dir.path() + "/" + std::string(260, 'd');
    struct Case {
        std::string folder;
        DBRes expected;
    } cases[] = {
        {longText, 4},                      // 260 characters or more
        {dir.path() + "/file", 4},          // names a file
        {dir.path() + "/missing/Maps", 4},  // parent missing: one level only
        {dir.path() + "/New", 0},           // missing, parent exists: made
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        Maps facade;
        EXPECT_EQ(facade.SetMapsDir(W(c.folder).c_str()), c.expected);
        EXPECT_EQ(std::u16string(facade.GetMapsDir()).empty(), c.expected != 0);
    }
    // Accepting a missing folder also furnishes it: the catalogue file and the "$Raw Data" folder
    // exist right after the call.
    EXPECT_TRUE(fs::exists(dir.path() + "/New/GenMapsData.db3"));
    EXPECT_TRUE(fs::is_directory(dir.path() + "/New/$Raw Data"));
    Maps facade;
    // The literal is three backslashes, a path of nothing but separators, and is refused with 4.
    EXPECT_EQ(facade.SetDataDir(u"\\\\\\"), 4);
    // The maps folder is the data folder plus "/Maps", and the trailing slash given here must not
    // be doubled in the result.
    EXPECT_EQ(facade.SetDataDir(W(dir.path() + "/").c_str()), 0);
    EXPECT_EQ(std::u16string(facade.GetMapsDir()), W(dir.path() + "/Maps"));
}

// The block holds each name with its terminating zero, then one more zero as the end mark. For "A"
// and "BC" that is 2 + 3 + 1 = 6 characters.
TEST_F(Facade, MapsListAsNamesBlock) {
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    // The filling of 'x' makes any write into the block visible, so the calls that must not touch
    // it can be checked by its first character.
    char block[8] = "xxxxxxx";
    char* buffer = block;
    int size = 5;
    // No maps: size 0, buffer untouched.
    EXPECT_EQ(facade.GetMapsList(buffer, size, 1), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(block[0], 'x');
    ASSERT_EQ(facade.CreateMap(u"BC"), 0);
    facade.GetCurMap()->CloseDB();
    ASSERT_EQ(facade.CreateMap(u"A"), 0);
    size = 5;
    // Size 5 is one short of the 6 needed. The call answers 14, writes the needed size back and
    // leaves the block alone, so repeating it with the same variables succeeds.
    EXPECT_EQ(facade.GetMapsList(buffer, size, 1), 14);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(block[0], 'x');
    EXPECT_EQ(facade.GetMapsList(buffer, size, 1), 0);
    // The length is given explicitly because the text contains zeros, at which a plain C string
    // would end.
    EXPECT_EQ(std::string(block, 6), std::string("A\0BC\0\0", 6));
    char* allocated = nullptr;
    size = 0;
    // With a null pointer the method allocates the block itself. Ownership passes to the caller,
    // who releases it with delete[].
    ASSERT_EQ(facade.GetMapsList(allocated, size, 1), 0);
    EXPECT_EQ(std::string(allocated, 6), std::string("A\0BC\0\0", 6));
    delete[] allocated;
    std::vector<FullMapInfo> list;
    ASSERT_EQ(facade.GetMapsList(list, 1), 0);
    ASSERT_EQ(list.size(), 2u);
    // A comes first although it was created after BC. Extra carries the full path of the map's
    // folder.
    EXPECT_EQ(list[0].Extra, W(maps + "/A"));
}

// Two sources are tried in turn: without the registry value the Documents folder is used, and with
// it the named folder wins although the Documents one still exists.
TEST_F(Facade, DefaultMapsFolderFromDataPathOrDocuments) {
    auto& reg = platform::Registry::CurrentUser();
    const std::string key = "Software\\Corvane GNSS\\Q7K";
    // The value has to be absent for the first half, or the Documents branch would not be reached.
    reg.DeleteValue(key, "Data Path");
    fs::create_directories(ProcessFolder() + "/Documents/KQV Data");
    {
        Maps facade;
        ASSERT_EQ(facade.SetDefaultMapsDir(), 0);
        EXPECT_EQ(std::u16string(facade.GetMapsDir()), W(ProcessFolder() + "/Documents/KQV Data/Maps"));
    }
    fs::create_directories(dir.path() + "/Data");
    ASSERT_TRUE(reg.WriteString(key, "Data Path", dir.path() + "/Data"));
    Maps facade;
    ASSERT_EQ(facade.SetDefaultMapsDir(), 0);
    EXPECT_EQ(std::u16string(facade.GetMapsDir()), W(dir.path() + "/Data/Maps"));
    EXPECT_TRUE(fs::exists(dir.path() + "/Data/Maps/GenMapsData.db3"));
    // The registry outlives this test, while the folder named by the value goes away with the
    // fixture. Left in place, it would steer later tests in the same process.
    reg.DeleteValue(key, "Data Path");
}

// Changes take two routes here: the point is added on the current map object itself, the deletion
// goes through the facade. Both must show in the catalogue at once, with no new SetMapsDir.
TEST_F(Facade, ChangesOfTheCurrentMapReachTheCatalogue) {
    MakeMap("Field1", {});
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    ASSERT_EQ(facade.OpenMap(u"Field1"), 0);
    // No facade method is called for this insertion, so the catalogue row can come only from the
    // current map reporting its change.
    const uuid id = AddPoint(*facade.GetCurMap(), u"P7");
    EXPECT_EQ(Cat("SELECT Name FROM Objects WHERE hex(ID)='" + Hex(id) + "'"), "P7");
    EXPECT_EQ(facade.DeleteShape(id, false, false), 0);
    EXPECT_EQ(Cat("SELECT count(*) FROM Objects"), "0");
    EXPECT_EQ(Cat("SELECT Current FROM Maps WHERE Name='Field1'"), "1");

    // The map is still open while it is renamed. Folder and catalogue row must move together, and
    // the old folder name must be gone.
    EXPECT_EQ(facade.RenameMap(u"Field1", u"Field2"), 0);
    EXPECT_TRUE(fs::exists(maps + "/Field2/data.db"));
    EXPECT_FALSE(fs::exists(maps + "/Field1"));
    EXPECT_EQ(Cat("SELECT Name FROM Maps"), "Field2");
    // Renaming onto an existing folder fails and leaves name and row as they were.
    fs::create_directories(maps + "/Taken");
    // Any code but 0 will do; what matters is that neither the row nor the folder has changed
    // afterwards.
    EXPECT_NE(facade.RenameMap(u"Field2", u"Taken"), 0);
    EXPECT_EQ(Cat("SELECT Name FROM Maps"), "Field2");
    EXPECT_TRUE(fs::exists(maps + "/Field2/data.db"));
}

// The first facade records 1 + 2 objects. After Field2 is removed and Field3 copied in, the second
// must hold 1 + 3 = 4, which shows both that old rows go and that new ones come.
TEST_F(Facade, FoldersChangedOutsideAreMirroredByTheNextFacade) {
    MakeMap("Field1", {u"A1"});
    MakeMap("Field2", {u"B1", u"B2"});
    {
        Maps facade;
        ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
        EXPECT_EQ(Cat("SELECT count(*) FROM Objects"), "3");
    }
    // A map made elsewhere and copied in, one removed, and a folder without a map.
    {
        FieldMapDB outside;
        fs::create_directories(dir.path() + "/Elsewhere");
        ASSERT_EQ(outside.SetDBDir(W(dir.path() + "/Elsewhere/Field3")), 0);
        ASSERT_EQ(outside.Create(), 0);
        for (const char16_t* p : {u"C1", u"C2", u"C3"}) AddPoint(outside, p);
        // The map is closed before its folder is copied, so the copy is taken from a file that is
        // no longer in use.
        outside.CloseDB();
    }
    fs::copy(dir.path() + "/Elsewhere/Field3", maps + "/Field3", fs::copy_options::recursive);
    fs::remove_all(maps + "/Field2");
    fs::create_directories(maps + "/NoMap");
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    EXPECT_EQ(Cat("SELECT group_concat(Name) FROM (SELECT Name FROM Maps ORDER BY Name)"), "Field1,Field3");
    EXPECT_EQ(Cat("SELECT count(*) FROM Objects"), "4");
}

// Maps whose mirror went out of step (a point added by a program without
// the catalogue, a mirrored row lost) are mirrored anew; the one in step is
// left as it is.
TEST_F(Facade, MirrorsOutOfStepWithTheirMapsAreMirroredAnew) {
    // One, two and one points give the 4 of the first check. Each folder then plays its part:
    // Field1 gains a point, Field2 loses a catalogue row, Field3 is left as it was.
    MakeMap("Field1", {u"A1"});
    MakeMap("Field2", {u"B1", u"B2"});
    MakeMap("Field3", {u"C1"});
    {
        Maps facade;
        ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
        EXPECT_EQ(Cat("SELECT count(*) FROM Objects"), "4");
    }
    {
        FieldMapDB map;
        ASSERT_EQ(map.SetDBDir(W(maps + "/Field1")), 0);
        ASSERT_EQ(map.OpenDB(), 0);
        AddPoint(map, u"A2");
        map.CloseDB();
    }
    Sqlite3(maps + "/GenMapsData.db3", "DELETE FROM Objects WHERE Name = 'B2'");
    // The row number serves as a fingerprint: the name alone would look the same if C1 had been
    // deleted and inserted again.
    const std::string untouched = Cat("SELECT rowid FROM Objects WHERE Name = 'C1'");
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    // Sorting by map name first also shows that each object hangs on the right map, A2 under
    // Field1 and B2 under Field2.
    EXPECT_EQ(Cat("SELECT group_concat(Name) FROM (SELECT O.Name FROM Objects O JOIN Maps M ON M.ID = O.MapID "
                  "ORDER BY M.Name, O.Name)"),
              "A1,A2,B1,B2,C1");
    EXPECT_EQ(Cat("SELECT rowid FROM Objects WHERE Name = 'C1'"), untouched);
}

// The steps build on each other: each one leaves the open map, the Current flag and the folders in
// the state the next needs, so their order matters.
TEST_F(Facade, OpenCreateLastMapDeleteAndClipboard) {
    fs::create_directories(maps + "/Blank");
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    // A folder without a map answers 11 and leaves no current map, yet the same folder can be used
    // by CreateMap just below.
    EXPECT_EQ(facade.OpenMap(u"Blank"), 11);
    EXPECT_FALSE(facade.GetCurMap()->Connected());
    ASSERT_EQ(facade.CreateMap(u"Blank"), 0);
    // Name and flag are joined into one text: "Blank" followed by Current = 1. Creating a map thus
    // also makes it the current one.
    EXPECT_EQ(Cat("SELECT Name || Current FROM Maps"), "Blank1");
    // The folder now holds a map, so a second creation is refused with 10.
    EXPECT_EQ(facade.CreateMap(u"Blank", nullptr), 10);
    // The open current map is never deleted.
    EXPECT_EQ(facade.DeleteMap(u"Blank"), 2);
    EXPECT_TRUE(fs::exists(maps + "/Blank/data.db"));

    FieldMapDB other;
    // Given a map object of the caller's, CreateMap opens the new map in it and leaves Blank as
    // the open current map, which is why Blank is closed separately.
    ASSERT_EQ(facade.CreateMap(u"Other", &other), 0);
    other.CloseDB();
    facade.GetCurMap()->CloseDB();
    // The map flagged current has lost its folder: the first map that opens is taken.
    fs::remove_all(maps + "/Blank");
    EXPECT_EQ(facade.OpenLastMap(), 0);
    EXPECT_EQ(facade.GetCurMap()->GetName(), u"Other");
    // OpenLastMap made Other the current map. It has to be closed first, or DeleteMap would refuse
    // it with 2, as it did Blank.
    facade.GetCurMap()->CloseDB();

    uuid deleted{};
    // The id of the deleted map is handed out through the second argument, because after the call
    // neither folder nor row is left to look it up in.
    EXPECT_EQ(facade.DeleteMap(u"Other", &deleted), 0);
    EXPECT_FALSE(deleted.is_nil());
    EXPECT_FALSE(fs::exists(maps + "/Other"));
    EXPECT_EQ(Cat("SELECT count(*) FROM Maps WHERE hex(ID)='" + Hex(deleted) + "'"), "0");

    FieldMapDB* clip = facade.GetClipboardMap();
    ASSERT_NE(clip, nullptr);
    // The second call returns the same object, so the map is made once and kept by the facade; the
    // caller does not delete it.
    EXPECT_EQ(facade.GetClipboardMap(), clip);
    EXPECT_TRUE(fs::exists(maps + "/$Prj.Clipboard/data.db"));
    EXPECT_EQ(Cat("SELECT count(*) FROM Maps WHERE Name='$Prj.Clipboard'"), "0");
}

// A failed registration is reported, not answered with success.
TEST_F(Facade, CreateMapReportsAFailedCatalogueRow) {
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    // The trigger aborts every insert into Maps, so the map's own creation can go through while
    // its registration cannot. The call must then report failure and leave no map open.
    facade.GetGenMapsDB()->RunScript("CREATE TRIGGER no_maps BEFORE INSERT ON Maps BEGIN SELECT RAISE(ABORT,'refused'); END");
    EXPECT_NE(facade.CreateMap(u"Refused"), 0);
    EXPECT_FALSE(facade.GetCurMap()->Connected());
}

// Names from outside never reach beyond the maps folder.
TEST_F(Facade, BadMapNamesTouchNothingOutside) {
    MakeMap("Field1", {});
    // This folder is what "../x" would reach from the maps folder. It really exists, so a delete
    // or rename that got through would have something to damage and would be noticed.
    fs::create_directories(dir.path() + "/x/data");
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    const auto parentBefore = Listing(dir.path());
    const auto mapsBefore = Listing(maps);
    const std::u16string longName(300, u'n');
    // The names cover a step to the parent, both separators, a reserved name starting with '$',
    // the empty name, ".." alone and 300 characters.
    for (const std::u16string& name : {std::u16string(u"../x"), std::u16string(u"a/b"), std::u16string(u"a\\b"),
                                       std::u16string(u"$Raw Data"), std::u16string(u""), std::u16string(u".."), longName}) {
        SCOPED_TRACE(Util::Utf16ToUtf8(name));
        EXPECT_EQ(facade.CreateMap(name.c_str()), 13);
        EXPECT_EQ(facade.OpenMap(name.c_str()), 13);
        EXPECT_EQ(facade.DeleteMap(name.c_str()), 13);
        // The source name is valid and its map exists, so the 13 can come only from the new name.
        EXPECT_EQ(facade.RenameMap(u"Field1", name.c_str()), 13);
    }
    EXPECT_EQ(Listing(dir.path()), parentBefore);
    EXPECT_EQ(Listing(maps), mapsBefore);
    EXPECT_TRUE(fs::exists(dir.path() + "/x/data"));
    char why[64];
    EXPECT_EQ(facade.CheckMapName(u"../x", why, sizeof why), 13);
    EXPECT_STRNE(why, "");
    EXPECT_EQ(facade.CheckMapName(u"Field 2", why, sizeof why), 0);
    // The two overloads answer the opposite way round: the UTF-16 one returns a code where 0 means
    // accepted, the char one a bool where true means accepted.
    EXPECT_TRUE(facade.CheckMapName("Field 2", why, sizeof why));
    EXPECT_FALSE(facade.CheckMapName("a/b", why, sizeof why));
    // The cast picks the char overload, since a bare nullptr would fit both. A null name is
    // refused and not read.
    EXPECT_FALSE(facade.CheckMapName(static_cast<const char*>(nullptr), why, sizeof why));
}

// Deleting a map removes a link inside its folder, never what it points to.
TEST_F(Facade, DeleteMapDoesNotFollowLinks) {
    MakeMap("Field1", {});
    fs::create_directories(dir.path() + "/keep");
    WriteBytes(dir.path() + "/keep/file.txt", "precious");
    // The link points to a folder, so a recursive delete that went through it would erase file.txt
    // outside the maps folder.
    fs::create_directory_symlink(dir.path() + "/keep", maps + "/Field1/link");
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    EXPECT_EQ(facade.DeleteMap(u"Field1"), 0);
    EXPECT_FALSE(fs::exists(maps + "/Field1"));
    EXPECT_EQ(ReadBytes(dir.path() + "/keep/file.txt"), "precious");
}

TEST_F(Facade, DamagedCatalogueIsRebuiltWithABackup) {
    MakeMap("Field1", {u"A1", u"A2"});
    // The file begins with 4096 letters 'Z' (0x5a), so it lacks the header of an SQLite database.
    WriteBytes(maps + "/GenMapsData.db3", std::string(4096, '\x5a') + "random bytes, not a database");
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    EXPECT_EQ(Cat("PRAGMA quick_check"), "ok");
    EXPECT_EQ(Cat("SELECT count(*) FROM Objects"), "2");
    int backups = 0;
    for (const auto& e : fs::directory_iterator(maps)) {
        const std::string n = e.path().filename().string();
        // A backup keeps the catalogue's name as its beginning and ends in ".bak"; the part
        // between is not checked. The rfind with position 0 is a test for the beginning only.
        if (n.rfind("GenMapsData.db3.", 0) == 0 && n.size() > 4 && n.substr(n.size() - 4) == ".bak") {
            ++backups;
            // The first bytes prove that the backup is the damaged file itself and not a copy of
            // the rebuilt catalogue.
            EXPECT_EQ(ReadBytes(e.path().string()).substr(0, 4), "ZZZZ");
        }
    }
    EXPECT_EQ(backups, 1);
}

// Empty, cut, noisy and tableless catalogues are all damaged: each is kept
// as a dated backup and the catalogue is built anew, every map reachable.
TEST_F(Facade, EveryDamagedCatalogueIsRebuiltAndTheMapsReachable) {
    MakeMap("Field1", {u"A1", u"A2"});
    const std::string file = maps + "/GenMapsData.db3";
    {
        Maps facade;
        ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    }
    // Read after the facade has gone out of scope. Half of these bytes still start with a valid
    // database header, which makes that case different from noise.
    const std::string good = ReadBytes(file);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"noise", std::string(8192, '\x3c')},
        {"a database without the catalogue's tables", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Backups of the previous case are removed first, so the count at the end belongs to this
        // case alone.
        for (const auto& e : fs::directory_iterator(maps))
            if (e.path().extension() == ".bak") fs::remove(e.path());
        WriteBytes(file, c.bytes);
        // The file was just written empty; sqlite3 turns it into a sound database with one foreign
        // table. It opens without error, so only the absence of the expected tables gives it away.
        if (std::string(c.what).rfind("a database", 0) == 0) Sqlite3(file, "CREATE TABLE Other(x)");
        Maps facade;
        ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
        std::vector<FullMapInfo> list;
        ASSERT_EQ(facade.GetMapsList(list, 1), 0);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Name, u"Field1");
        EXPECT_EQ(Cat("SELECT count(*) FROM Objects"), "2");
        int backups = 0;
        for (const auto& e : fs::directory_iterator(maps)) backups += e.path().extension() == ".bak";
        EXPECT_EQ(backups, 1);
    }
}

// Two states must not be taken for damage: a version number above the known one, and a lock held
// by another process. Both are refused with 4, with the file unchanged to the byte and no backup
// made.
TEST_F(Facade, NewerOrLockedCatalogueIsLeftAlone) {
    {
        Maps facade;
        ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    }
    const std::string file = maps + "/GenMapsData.db3";
    Sqlite3(file, "UPDATE Params SET Value=CAST('991231' AS BLOB) WHERE Name='DBVersion'");
    // The bytes are read after the version was raised, so the later comparison covers only what
    // the facade did.
    const std::string newer = ReadBytes(file);
    {
        Maps facade;
        EXPECT_EQ(facade.SetMapsDir(W(maps).c_str()), 4);
        EXPECT_EQ(std::u16string(facade.GetMapsDir()), u"");
    }
    EXPECT_EQ(ReadBytes(file), newer);
    // The version is put back first, so that the lock is the only remaining reason for a refusal.
    Sqlite3(file, "UPDATE Params SET Value=CAST('141215' AS BLOB) WHERE Name='DBVersion'");
    const std::string current = ReadBytes(file);
    // Another process holds the file under an exclusive lock.
    FILE* holder = popen(("sqlite3 '" + file + "' > /dev/null").c_str(), "w");
    ASSERT_NE(holder, nullptr);
    fputs("BEGIN EXCLUSIVE;\nSELECT 1;\n", holder);
    // Without the flush the commands could stay in this process's buffer and the lock would not be
    // taken. The pipe is left open, which keeps sqlite3 and its transaction alive.
    fflush(holder);
    // The output of sqlite3 is discarded, so nothing reports that the lock is held; the pause
    // gives it time to get there.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
        Maps facade;
        EXPECT_EQ(facade.SetMapsDir(W(maps).c_str()), 4);
    }
    fputs("COMMIT;\n.quit\n", holder);
    // pclose waits for sqlite3 to end, so the file is read only after the lock is gone.
    pclose(holder);
    EXPECT_EQ(ReadBytes(file), current);
    int backups = 0;
    for (const auto& e : fs::directory_iterator(maps)) backups += e.path().extension() == ".bak";
    EXPECT_EQ(backups, 0);
}

// The names are chosen so that a plain comparison would fail: by character codes the order would
// be P1, P10, Q, p2. They also alternate between the two maps, so joining two sorted lists would
// not do.
TEST_F(Facade, ObjectsAcrossMaps) {
    MakeMap("M1", {u"P10", u"Q"});
    MakeMap("M2", {u"p2", u"P1"});
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    KQVObjectsFilter filter;
    filter.SetObjectType(static_cast<dbschema::EMapObjectType>(1));
    filter.SetSorting(dbschema::SortName);
    // With false the list spans all maps; here none is open at all.
    filter.SetCurMap(false);
    std::vector<MapObjectBase> list;
    ASSERT_EQ(facade.GetObjectsList(filter, list), 0);
    std::vector<std::u16string> names;
    for (const auto& o : list) names.push_back(o.GetNameString());
    // Natural order without regard to case (wcsnatcmpi).
    EXPECT_EQ(names, (std::vector<std::u16string>{u"P1", u"p2", u"P10", u"Q"}));

    // An object the catalogue has lost is still found in its map.
    uuid lost{};
    for (const auto& o : list)
        if (o.GetNameString() == u"Q") lost = o.GetID();
    // The row goes behind the facade's back while the object stays in M1, so the catalogue can no
    // longer tell which map holds it.
    Sqlite3(maps + "/GenMapsData.db3", "DELETE FROM Objects WHERE hex(ID)='" + Hex(lost) + "'");
    EXPECT_EQ(facade.DeleteObject(lost, false, false, true), 0);
    EXPECT_EQ(Trim(Sqlite3(maps + "/M1/data.db", "SELECT count(*) FROM GeometryObjects WHERE hex(ID)='" + Hex(lost) + "'")), "0");
    // Now the object is in no map either, and the same call answers 19. The first success was
    // therefore a real deletion and not a silent pass.
    EXPECT_EQ(facade.DeleteObject(lost, false, false, true), 19);
}

// Opening a map as current brings its coordinate systems in step with the catalogue's.
TEST_F(Facade, CoordSystemsOfTheCurrentMapJoinTheCatalogue) {
    // The two systems differ in nothing but their zone. Each CoordSys gets an id of its own, so
    // equal content does not mean equal ids.
    auto local = [](const char16_t* zone) {
        CoordSys cs;
        cs.SetName(u"Local grid");
        cs.SetSys(u"Local");
        cs.SetZone(zone);
        cs.SetSysType(3);
        cs.SetTransformation(u"<TRANSFORM_LIST/>");
        return cs;
    };
    CoordSys same = local(u"Z1"), fresh = local(u"Z2");
    {
        FieldMapDB map;
        ASSERT_EQ(map.SetDBDir(W(maps + "/M1")), 0);
        ASSERT_EQ(map.Create(), 0);
        ASSERT_EQ(map.AddCoordSystem(same), 0);
        ASSERT_EQ(map.AddCoordSystem(fresh), 0);
        map.CloseDB();
    }
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    CoordSys known = local(u"Z1");
    ASSERT_EQ(facade.AddCoordSystem(known), 0);
    // The test rests on this: the catalogue's Z1 and the map's Z1 have the same content under
    // different ids. Were the ids equal, the check after OpenMap would prove nothing.
    ASSERT_NE(known.GetID(), same.GetID());
    ASSERT_EQ(facade.OpenMap(u"M1"), 0);
    const std::string mapFile = maps + "/M1/data.db";
    // For a system known to both, the map takes over the catalogue's id. For Z2, which the
    // catalogue lacks, it goes the other way: it is added there under the map's id.
    EXPECT_EQ(Trim(Sqlite3(mapFile, "SELECT hex(ID) FROM CoordSystems WHERE Zone='Z1'")), Hex(known.GetID()));
    EXPECT_EQ(Cat("SELECT count(*) FROM CoordSystems WHERE hex(ID)='" + Hex(fresh.GetID()) + "'"), "1");
}

// M1 stays open as the current map throughout, while the work is done on objects of M2, so each
// step also checks that reaching into another map does not change the current one.
TEST_F(Facade, ObjectsReadChangedAndDeletedInTheirMaps) {
    MakeMap("M1", {u"A"});
    MakeMap("M2", {u"B", u"C"});
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    ASSERT_EQ(facade.OpenMap(u"M1"), 0);
    std::vector<MapObjectBase> all;
    // The last argument false asks for all maps: one point from M1 and two from M2.
    ASSERT_EQ(facade.GetObjectsList(static_cast<dbschema::EMapObjectType>(1), all, DBListSortOrder(), false), 0);
    ASSERT_EQ(all.size(), 3u);
    uuid b{};
    for (const auto& o : all)
        if (o.GetNameString() == u"B") b = o.GetID();

    // A shape of another map is read and changed there; the current map stays current.
    Shape shape;
    FullMapInfo holder;
    ASSERT_EQ(facade.GetObjectInfo(shape, holder, b), 0);
    EXPECT_EQ(holder.Name, u"M2");
    // The coordinates are there as well, so the shape was read from its map and not just from a
    // catalogue row.
    EXPECT_EQ(shape.GetCoordsCount(), 1);
    shape.SetName(u"B renamed");
    // M2 is not passed here; the facade has to find the holder by the shape's id. Both the map
    // file and the mirrored row must then show the new name.
    ASSERT_EQ(facade.UpdateObject(shape, dbschema::IdNull), 0);
    EXPECT_TRUE(facade.IsCurMap(u"M1"));
    EXPECT_EQ(Trim(Sqlite3(maps + "/M2/data.db", "SELECT Name FROM GeometryObjects WHERE hex(ID)='" + Hex(b) + "'")),
              "B renamed");
    EXPECT_EQ(Cat("SELECT Name FROM Objects WHERE hex(ID)='" + Hex(b) + "'"), "B renamed");

    KQVObjectsFilter filter;
    filter.SetObjectType(static_cast<dbschema::EMapObjectType>(19));
    std::vector<ListedShape> shapes;
    // Type 19 is mirrored, but this list does not accept it and answers 13; type 1 then works with
    // the same filter object.
    EXPECT_EQ(facade.GetShapesList(filter, shapes), 13);
    filter.SetObjectType(static_cast<dbschema::EMapObjectType>(1));
    filter.SetCurMap(false);
    filter.SetSorting(dbschema::SortName);
    ASSERT_EQ(facade.GetShapesList(filter, shapes), 0);
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[0].GetNameString(), u"A");

    // Points deleted in every map, the current one included, with their catalogue rows.
    const dbschema::EMapObjectType points[] = {static_cast<dbschema::EMapObjectType>(1)};
    // The types come as an array with its length. After the call even M2, which is not the current
    // map, has no geometry objects left in its file.
    EXPECT_EQ(facade.DeleteObjects(points, 1, true), 0);
    EXPECT_EQ(Cat("SELECT count(*) FROM Objects"), "0");
    EXPECT_EQ(Trim(Sqlite3(maps + "/M2/data.db", "SELECT count(*) FROM GeometryObjects")), "0");
    EXPECT_TRUE(facade.GetCurMap()->Connected());
}

TEST_F(Facade, CoordSystemInUseInTheCurrentMapIsKept) {
    MakeMap("M1", {});
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    ASSERT_EQ(facade.OpenMap(u"M1"), 0);
    FieldMapDB& map = *facade.GetCurMap();
    CoordSys cs;
    cs.SetName(u"Local grid");
    cs.SetSys(u"Local");
    cs.SetZone(u"Z9");
    cs.SetSysType(3);
    cs.SetTransformation(u"<TRANSFORM_LIST/>");
    ASSERT_EQ(map.AddCoordSystem(cs), 0);
    uuid layer{};
    map.GetLayerID(&layer, 0);
    Shape p(1);
    p.SetName(u"P");
    p.SetLayer(layer);
    Coords c;
    // This reference is what puts the system in use: the point's coordinates name its id, and the
    // deletion must be refused with 36 as long as they do.
    c.SetCoordSysID(cs.GetID());
    p.AddCoords(c);
    ASSERT_EQ(map.AddShape(p, true), 0);
    EXPECT_EQ(facade.DeleteCoordSystem(cs.GetID()), 36);
    CoordSys kept;
    EXPECT_EQ(facade.GetCoordSystem(kept, cs.GetID()), 0);
}

// Files a map asks the facade to delete: receivers' files through the
// host's manager, plain files only inside the maps folder.
TEST_F(Facade, ResourceFilesDeletedForTheMaps) {
    struct Manager : IReceiverFileManager {
        bool RemoveFile(const char16_t* path) override {
            removed = path;
            return true;
        }
        std::u16string removed;
    };
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    // The calls go through the interface, the way a map reaches its facade.
    IMapsEventsHandler& handler = facade;
    const auto place = [](int p) { return static_cast<dbschema::EResourceStorePlace>(p); };
    // Place 1 needs the manager: without one the answer is 35, and with one the path is passed on
    // unchanged.
    EXPECT_EQ(handler.DeleteResource(place(1), u"/receiver/a.raw"), 35);
    auto manager = std::make_shared<Manager>();
    facade.SetReceiverFileManager(manager);
    EXPECT_EQ(handler.DeleteResource(place(1), u"/receiver/a.raw"), 0);
    EXPECT_EQ(manager->removed, u"/receiver/a.raw");
    EXPECT_EQ(handler.DeleteResource(place(2), u"x"), 24);
    // A file that is not there answers 1, the same code as the path outside the folder further
    // down, so the code alone does not tell the two apart.
    EXPECT_EQ(handler.DeleteResource(place(4), W(maps + "/$Pictures/none.jpg").c_str()), 1);
    WriteBytes(maps + "/$Pictures/a.jpg", "jpg");
    WriteBytes(dir.path() + "/outside.jpg", "keep");
    EXPECT_EQ(handler.DeleteResource(place(4), W(maps + "/$Pictures/a.jpg").c_str()), 0);
    EXPECT_FALSE(fs::exists(maps + "/$Pictures/a.jpg"));
    // The text begins with the maps folder, so comparing beginnings would accept it; only
    // resolving the ".." shows that it leads outside. The file's survival is checked too.
    EXPECT_EQ(handler.DeleteResource(place(4), W(maps + "/../outside.jpg").c_str()), 1);
    EXPECT_TRUE(fs::exists(dir.path() + "/outside.jpg"));
}

// Covers how a resource gets its name, how the waiting list behaves without an open map, and how
// the folder for resources depends on the current map.
TEST_F(Facade, PendingResources) {
    MakeMap("M1", {});
    Maps facade;
    ASSERT_EQ(facade.SetMapsDir(W(maps).c_str()), 0);
    dbschema::ResourceParameters params;
    const std::u16string longName(200, u'r');
    params.path = W(maps) + u"/M1/Pictures/" + longName;
    params.objectType = static_cast<dbschema::EMapObjectType>(9);
    MapResource resource;
    ASSERT_EQ(Maps::ConvertResourceParametersToMapResource(params, &resource), 0);
    // The name is the last part of the path, cut to 127 characters: 200 letters go in and the
    // first 127 come out.
    EXPECT_EQ(resource.GetNameString(), longName.substr(0, 127));
    dbschema::ResourceParameters trailing = params;
    // After the final slash there is no file name to take, yet the resource must still get a name
    // that is not empty.
    trailing.path = u"/data/folder/";
    ASSERT_EQ(Maps::ConvertResourceParametersToMapResource(trailing, &resource), 0);
    EXPECT_FALSE(resource.GetNameString().empty());

    // With the map closed nothing is registered; the list still empties when asked.
    facade.AddResourceToRegister(params);
    // The same parameters are added twice on purpose. The list keeps both, hence the size of 2
    // below.
    facade.AddResourceToRegister(params);
    EXPECT_EQ(facade.RegisterResource_CurMap(params, dbschema::IdNull), 3);
    std::vector<std::string> paths;
    facade.GetRegisterResourcePaths(&paths);
    EXPECT_EQ(paths.size(), 2u);
    // The flag true empties the list even though no map was open to take the resources.
    facade.RegisterPendingResources_CurMap(dbschema::IdNull, true);
    // The vector still holds two paths from the earlier call, so finding it empty also shows that
    // the method replaces its contents and does not append.
    facade.GetRegisterResourcePaths(&paths);
    EXPECT_TRUE(paths.empty());

    std::u16string folder;
    // With no map open the shared "$Pictures" folder is given; once M1 is current the same type
    // leads to the folder inside that map.
    EXPECT_EQ(facade.GetResourceDir(static_cast<dbschema::EMapObjectType>(9), folder, true), 0);
    EXPECT_NE(folder.find(u"$Pictures"), std::u16string::npos);
    ASSERT_EQ(facade.OpenMap(u"M1"), 0);
    EXPECT_EQ(facade.GetResourceDir(static_cast<dbschema::EMapObjectType>(9), folder, true), 0);
    EXPECT_NE(folder.find(u"M1/Pictures"), std::u16string::npos);
}

}  // namespace
