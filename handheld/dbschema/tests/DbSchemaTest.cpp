/*
 * Exercises the schema constants, the time id generator, the coordinate source mappings, the code
 * and tag defaults and the database definitions. The generator tests replace the clock with a
 * scripted list of times, so the expected ids are exact texts. The database tests run the schema
 * statements on temporary SQLite files through Build and compare the names SQLite then reports, in
 * order of creation.
 */
#include "dbschema/CodesAndTags.h"
#include "dbschema/SchemaConstants.h"
#include "dbschema/CoordinateSource.h"
#include "dbschema/DBRepoStructures.h"
#include "dbschema/TimeIDGenerator.h"

#include "utils/ColorHelpers.h"

#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <deque>
#include <filesystem>
#include <unistd.h>

using namespace dbschema;

namespace {

TEST(Constants, PredefinedCoordinateSystems) {
    // Pins the field order of the GUID conversion: swapped bytes in the first three fields would
    // change this text.
    EXPECT_EQ(boost::uuids::to_string(IdCsgWgs84), "9c61cd09-7b40-0e4e-b02e-195fc33c803d");
    EXPECT_EQ(boost::uuids::to_string(IdCseWgs84), "ec3184f1-bc7f-054b-8e7d-d54c54a07aed");
    EXPECT_EQ(IdCsgWgs84, DBRepoStructures::kCSG_WGS_84_UUID);
    EXPECT_EQ(IdGeodeticTypeMisc, GEODETIC_TYPE_MISC);
    EXPECT_TRUE(IdNull.is_nil());
    for (const GUID* g : {&UUID_CSG_WGS_84, &UUID_CSE_WGS_84, &UUID_CSG_NAD83_2011, &UUID_CSG_NAD83_CSRS, &UUID_CSG_NAD83_MA11,
                          &UUID_CSG_NAD83_PA11, &UUID_CSG_ETRS89})
        EXPECT_TRUE(IsCSDefault(*g)) << Util::GuidToString(*g);
    EXPECT_EQ(Util::GuidToString(UUID_CSG_NAD83_MA11), "{6F5FBAF3-9FA1-47E8-B230-191ED1C98D50}");
    EXPECT_EQ(Util::GuidToString(UUID_CSG_ETRS89), "{DA6AE623-BD33-4388-BE1B-6538906010A4}");
    EXPECT_FALSE(IsCSDefault(UUID_NULL));
    // Differs from UUID_CSG_WGS_84 only in its last digit, E for D, so a lookup that ignored the
    // tail of the GUID would fail here.
    EXPECT_FALSE(IsCSDefault(*Util::GuidFromString("{9C61CD09-7B40-0E4E-B02E-195FC33C803E}")));
    EXPECT_EQ(boost::uuids::to_string(GEODETIC_TYPE_POINT), "f8f69de9-5a4e-4b0d-9863-f393d4f29ce4");
    EXPECT_STREQ(ch_ReceiverCode, "ReceiverCode");
    EXPECT_STREQ(SurveySettingNames::antennaHeightMeasureMethod, "antennaHeightMeasureMethod");
}

// A clock that hands out the given times in turn.
TimeIDGenerator::Clock Times(std::deque<SYSTEMTIME> times) {
    // The lambda owns its copy of the list and is mutable so that it can consume it. The last time
    // is kept and repeated for ever, so a test may make more calls than it lists times, but the
    // list must hold at least one.
    return [times]() mutable {
        SYSTEMTIME t = times.front();
        if (times.size() > 1) times.pop_front();
        return t;
    };
}

// The third field is the day of the week, 2 for Tuesday, and the day of the month, 19, follows it.
SYSTEMTIME At(int second, int ms) { return SYSTEMTIME{2016, 4, 2, 19, 14, 3, uint16_t(second), uint16_t(ms)}; }

// The five readings walk through each form. The second shares only the second with the first and
// gains milliseconds; the next two repeat 412 and count 001 and 002. The last has 412 again but in
// a new second, so it drops back to the short form.
TEST(TimeIDGenerator, CounterOnlyWhenTheMillisecondRepeats) {
    TimeIDGenerator gen(Times({At(7, 100), At(7, 412), At(7, 412), At(7, 412), At(8, 412)}));
    std::u16string date;
    for (const char16_t* expected : {u"2016-04-19 14.03.07", u"2016-04-19 14.03.07.412", u"2016-04-19 14.03.07.412 001",
                                     u"2016-04-19 14.03.07.412 002", u"2016-04-19 14.03.08"}) {
        std::u16string id;
        ASSERT_TRUE(gen.GenerateID(id, 0, &date));
        EXPECT_EQ(id, expected);
    }
    EXPECT_EQ(date, u"2016-04-19 ");
}

TEST(TimeIDGenerator, TooSmallBufferChangesNothing) {
    TimeIDGenerator gen(Times({At(7, 100), At(7, 412), At(7, 412)}));
    char16_t buf[32];
    ASSERT_TRUE(gen.GenerateID(buf, 20));
    EXPECT_EQ(std::u16string(buf), u"2016-04-19 14.03.07");
    // This call uses up the second reading, yet the remembered time stays at 07.100.
    EXPECT_FALSE(gen.GenerateID(buf, 20));  // needs 24 for the milliseconds
    // The null check comes before the clock is read, so no reading is used up here.
    EXPECT_FALSE(gen.GenerateID(nullptr, 32));
    // Had the refused call been remembered, this reading would equal it to the millisecond and ask
    // for 28 units; compared with 07.100 it needs 24.
    ASSERT_TRUE(gen.GenerateID(buf, 24));  // the repeat is still seen
    EXPECT_EQ(std::u16string(buf), u"2016-04-19 14.03.07.412");
    gen.Reset();
    // The clock still answers 07.412, and only the reset makes the short form, and so a buffer of
    // 20, sufficient.
    ASSERT_TRUE(gen.GenerateID(buf, 20));
    EXPECT_EQ(std::u16string(buf), u"2016-04-19 14.03.07");
}

TEST(TimeIDGenerator, ThousandsOfIdsInOneMillisecondStayDigits) {
    TimeIDGenerator gen(Times({At(7, 412)}));
    std::u16string id;
    // That is 1002 calls: the first gives the short form with no counter, the second gives 001,
    // and the last reaches 1001, past the three-digit padding.
    for (int i = 0; i <= 1001; ++i) ASSERT_TRUE(gen.GenerateID(id));
    EXPECT_EQ(id, u"2016-04-19 14.03.07.412 1001");
}

TEST(TimeIDGenerator, ProcessWideGeneratorReadsTheLocalClock) {
    TimeIDGenerator& g = GetTimeIDGenerator();
    EXPECT_EQ(&g, &GetTimeIDGenerator());
    std::u16string a, b;
    ASSERT_TRUE(g.GenerateID(a));
    ASSERT_TRUE(g.GenerateID(b));
    // Holds however fast the calls follow each other: within one second the second id gains
    // milliseconds or a counter.
    EXPECT_NE(a, b);
    // 19 is the length of the shortest form; the real clock decides whether more is added, so no
    // exact text can be expected.
    EXPECT_GE(a.size(), 19u);
}

TEST(CoordinateSource, Mappings) {
    struct Case {
        int source, type, state;
    };
    // The columns are source, type and state. Sources 0 and 7 lie outside the 1 to 6 range and
    // must give the same answer as source 1.
    for (const Case& c : {Case{1, 4, 0}, Case{2, 7, 1}, Case{3, 8, 2}, Case{4, 10, 0}, Case{5, 12, 1}, Case{6, 16, 0},
                          Case{0, 4, 0}, Case{7, 4, 0}}) {
        auto s = CoordinateSource::Enum(c.source);
        EXPECT_EQ(CoordinateSource::ConvertCoordinateSourceToType(s), c.type) << c.source;
        EXPECT_EQ(CoordinateSource::ConvertCoordinateSourceToShapeProcessingState(s), c.state) << c.source;
    }
    struct Back {
        int type, source;
    };
    // The way back is many to one: types 6 and 7 both give source 2, for instance, while types
    // without a source of their own, such as 0 and 9, fall back to 1.
    for (const Back& b : {Back{6, 2}, Back{7, 2}, Back{8, 3}, Back{10, 4}, Back{11, 4}, Back{12, 5}, Back{13, 5}, Back{16, 6},
                          Back{17, 6}, Back{4, 1}, Back{0, 1}, Back{9, 1}})
        EXPECT_EQ(CoordinateSource::ConvertCoordinateTypeToSource(ECoordsType(b.type)), b.source) << b.type;
}

TEST(CodesAndTags, DefaultsAndNames) {
    Code code;
    EXPECT_EQ(code.values, (std::array<int32_t, 5>{0, 0, 0, 0, 1}));
    EXPECT_TRUE(CodeTagHelper::IsDefaultCodeName(u"DefCode"));
    // The name comparison is case-sensitive.
    EXPECT_FALSE(CodeTagHelper::IsDefaultCodeName(u"DEFCODE"));
    EXPECT_TRUE(CodeTagHelper::IsDefaultTagName(u"DefTag"));
    EXPECT_EQ(Code::DEFAULT_CODE_CATEGORY, u"DefCategory");
    EXPECT_EQ(CodesAndTags::GetFavotiteCodeName(3), "favotiteCode3");
    EXPECT_EQ(CodesAndTags::favoriteCodesNumber, 25);
    ProgressStatistics p;
    EXPECT_TRUE(p.IsOk());
    // The error text alone turns the state to not ok, and Clear has to undo it.
    p.error = "disk full";
    EXPECT_FALSE(p.IsOk());
    p.Clear();
    EXPECT_TRUE(p.IsOk());
}

// Runs statements on a new, empty database file; names of the tables or indexes made.
std::vector<std::string> Build(const std::vector<std::string>& statements, const char* kind, bool foreignKeys,
                               sqlite3** keep = nullptr, std::filesystem::path* kept = nullptr) {
    // The process id keeps parallel test runs apart and the counter keeps the calls within one run
    // apart.
    static int n = 0;
    const auto file =
        std::filesystem::temp_directory_path() / ("dbschema_" + std::to_string(::getpid()) + "_" + std::to_string(++n) + ".db3");
    // An earlier process with the same id may have left a file behind, and its tables would make
    // the CREATE statements fail.
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // SQLite keeps this setting per connection, so it has to be made on each newly opened one
    // before the statements run.
    if (foreignKeys) sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    for (const std::string& s : statements) {
        char* err = nullptr;
        // A failing statement is reported with its text, but the loop goes on, so one run shows
        // every statement that fails.
        EXPECT_EQ(sqlite3_exec(db, s.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n" << s;
        sqlite3_free(err);
    }
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    // Names starting with "sqlite_" belong to SQLite itself, such as the automatic indexes behind
    // UNIQUE and PRIMARY KEY. Sorting by rowid gives creation order on a new file, which the
    // expected lists rely on.
    sqlbridge::PrepareHandle(db, "SELECT name FROM sqlite_master WHERE type=?1 AND name NOT LIKE 'sqlite_%' ORDER BY rowid", &st);
    // SQLITE_STATIC makes SQLite use the caller's text without copying it, so kind must live until
    // the statement is finalized.
    sqlite3_bind_text(st, 1, kind, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // sqlite3_close refuses to close a connection that still has open statements, so this comes
    // first.
    sqlite3_finalize(st);
    // A caller that passes keep must pass kept too, as both are written.
    if (keep) {
        *keep = db;  // the caller closes it and removes the file
        *kept = file;
    } else {
        sqlite3_close(db);
        std::filesystem::remove(file);
    }
    return names;
}

TEST(DBRepoStructures, MapDatabaseSchemaRunsOnAnEmptyFile) {
    const auto statements = DBRepoStructures::GetMapDBStruct();
    // Matches the lists below: 15 tables and 10 indexes.
    EXPECT_EQ(statements.size(), 25u);
    EXPECT_EQ(Build(statements, "table", true),
              (std::vector<std::string>{"Antennas", "Styles", "CoordSystems", "Maps", "Layers", "GeodeticTypes",
                                        "GeometryObjects", "ObjectSets", "GeomObjectInfo", "Coords", "Resources", "SpectrumTests",
                                        "SpectrumTestMeas", "SpectrumTestMeasData", "Params"}));
    EXPECT_EQ(Build(statements, "index", true),
              (std::vector<std::string>{"ind_CoordSys", "ind_Maps_Name", "ind_Layer_Map_Num", "ind_GeodeticTypes_Name",
                                        "ind_GeometryObjects_OType", "ind_GeometryObjects_Name", "ind_GeomObjectInfo_Name",
                                        "ind_Coords_ObjID_CTime", "ind_Resources_Name", "ind_Resources_OType"}));
}

TEST(DBRepoStructures, GeneralDatabaseAcceptsObjectsWithKeysEnforced) {
    const auto statements = DBRepoStructures::GetGeneralMapDBStruct();
    EXPECT_EQ(statements.size(), 8u);
    EXPECT_EQ(Build(statements, "table", true), (std::vector<std::string>{"CoordSystems", "Maps", "GeometryObjects", "Params"}));
    sqlite3* db = nullptr;
    std::filesystem::path file;
    EXPECT_EQ(
        Build(statements, "index", true, &db, &file),
        (std::vector<std::string>{"ind_CoordSys", "ind_Maps_Name", "ind_GeometryObjects_OType", "ind_GeometryObjects_Name"}));
    // With keys to tables it does not have, every insert would fail here.
    EXPECT_EQ(sqlite3_exec(db,
                           "INSERT INTO GeometryObjects VALUES(x'00', 'n', 0, 1, x'01', NULL, 0, 0, 0, 0, 0, 0, 0, NULL, "
                           "NULL, NULL, NULL)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    std::filesystem::remove(file);
}

TEST(DBRepoStructures, NamesAndDefaults) {
    EXPECT_EQ(DBRepoStructures::GetFolderList(), (std::vector<std::string>{"Raw Data", "Pictures", "Media", "Default"}));
    EXPECT_EQ(DBRepoStructures::GetParamInt_Value(), 16909060);
    EXPECT_EQ(DBRepoStructures::GetMapDBVertion_Value(), "110118");
    EXPECT_EQ(DBRepoStructures::GetGeneralMapDBFileName(), "GenMapsData.db3");
    EXPECT_EQ(DBRepoStructures::kCSG_WGS_84_NAME, "WSG84");
    EXPECT_EQ(DBRepoStructures::layerDefaultName, "Layer ");
    EXPECT_EQ(DBRepoStructures::defaultMapStyle_color, ColorHelpers::ToInt(ColorHelpers::Color{255, 0, 0, 255}));
}

}  // namespace
