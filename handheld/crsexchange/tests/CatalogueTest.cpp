// The CRS catalogue over a private copy of the generated database: the
// holder, descriptions and names of systems, group order, vertical systems
// and geoids for an area; reference values from projinfo and sqlite3.
#include "crsexchange/CSCommunicator.h"
#include "crsexchange/CSDataBase.h"
#include "ScriptTestSupport.h"

#include "crsstore/CoordinateSystemGroups.h"
#include "utils/ValueConversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>

namespace CoordinateSystemCommunication {

// Forwards to two static conversions of CSCommunicator, so that the tests in the unnamed namespace
// below reach them under one name.
struct CSCommunicatorAccess {
    static CS::ECoordinateType StringToCSType(const std::u16string& t) { return CSCommunicator::StringToCSType(t); }
    static std::u16string Condition(const std::u16string& v) { return CSCommunicator::GetConditionOfEquality(v); }
};

}  // namespace CoordinateSystemCommunication

namespace {

namespace fs = std::filesystem;
using namespace CoordinateSystemCommunication;
using Access = CSCommunicatorAccess;

// Turns UTF-16 ids into UTF-8, the form in which they can be streamed into failure messages and
// compared with the output of tools.
std::string N(std::u16string_view s) { return Util::Utf16ToUtf8(s); }

// Returns what the command writes to standard output. A command that is missing or fails gives an
// empty or partial text and no error, so each caller has to check the text itself.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        // Each block is appended by the length actually read; a read of zero bytes ends the loop.
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Gives each test its own copy of the database, since some tests add rows or remove the file. The
// holder is shared by the whole process, so it is closed on both sides of a test; otherwise one
// test would go on with the file of the one before.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep runs at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("crsexchange_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        file_ = dir_ / "crs.db3";
        fs::copy_file(MZ_CRS_DB, file_, fs::copy_options::overwrite_existing);
        // Without the close, a database still open from elsewhere would stay in use whatever path
        // is set next.
        CloseCSDataBase();
        SetCSDataBasePath(file_.u16string().c_str());
    }
    void TearDown() override {
        // The database is closed before its file is removed.
        CloseCSDataBase();
        fs::remove_all(dir_);
    }
    // Rows added to the copy before the catalogue opens it.
    void Add(const std::u16string& sql) {
        // Uses a connection of its own that ends with this call, so the holder later opens a file
        // that already has the rows. The mutex and the log are handed to the database and are
        // declared before it, to be destroyed after it.
        Database::Mutex m;
        StderrLog log;
        Database db(m, file_.u16string(), &log);
        Query q(db);
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(q.execute(sql)) << N(sql);
    }
    static CSTableLineKey System(const std::u16string& id, const std::u16string& zone) { return {1, {id, zone}}; }

    fs::path dir_, file_;
};

// Sets a second path while the first database is open and expects the same object back; only a
// close lets the new path count.
TEST_F(Catalogue, HolderOpensOnFirstUseAndChangesPathOnlyAfterClose) {
    const fs::path other = dir_ / "other.db3";
    fs::copy_file(file_, other);
    CSDataBase* first = GetCSDataBase();
    ASSERT_TRUE(first->GetDB()->Connected());
    SetCSDataBasePath(other.u16string().c_str());
    EXPECT_EQ(GetCSDataBase(), first);
    CloseCSDataBase();
    CloseCSDataBase();  // nothing held: nothing done
    // With the first file gone, the connection tested next can only come from the second path. The
    // last check shows that the old file was not made again.
    fs::remove(file_);
    EXPECT_TRUE(GetCSDataBase()->GetDB()->Connected());  // now over the other file
    EXPECT_FALSE(fs::exists(file_));
}

// Runs the same calls over a missing file, a file that is no database and an empty path. Single
// lookups report failure or fall back to ECEF and empty names, while the two list calls return
// true with an empty list.
TEST_F(Catalogue, MissingOrBrokenDatabaseFindsNothingAndCreatesNothing) {
    const fs::path missing = dir_ / "missing.db3", broken = dir_ / "broken.db3";
    std::ofstream(broken) << "this is not a database";
    for (const fs::path& path : {missing, broken, fs::path()}) {
        CloseCSDataBase();
        SetCSDataBasePath(path.u16string().c_str());
        CSTableLineKey key = System(u"CSG_ETRS89", u"");
        CS::TCS cs;
        // A preset name shows whether the failing GetCS writes to the record.
        cs.name = u"kept";
        EXPECT_EQ(CSCommunicator::GetCSType(key), CS::ECEF) << path;
        EXPECT_FALSE(CSCommunicator::GetCS(key, cs, u"en-US")) << path;
        EXPECT_EQ(cs.name, u"kept");
        EXPECT_EQ(CSCommunicator::FindLocalizedNames(u"CSG_ETRS89", u"en-US"), u"");
        // The list starts with one stale entry, which has to be gone even though the query finds
        // nothing.
        std::vector<CSTableLineKey> lines(1);
        EXPECT_TRUE(CSCommunicator::GetVerticalCSs(lines));
        EXPECT_TRUE(lines.empty());
        std::vector<CS::TGeoidInfo> geoids(1);
        EXPECT_TRUE(CSCommunicator::GetGeoids(geoids, GeoRect::World(), u"en-US"));
        EXPECT_TRUE(geoids.empty());
    }
    // Opening a database can create its file; here the path must still be absent after all the
    // calls.
    EXPECT_FALSE(fs::exists(missing));
}

// Needs no database, since conversions, ids and conditions are worked out from their arguments
// alone.
TEST(CatalogueRecords, TypeTextsIdsAndConditions) {
    struct Case {
        CS::ECoordinateType type;
        const char16_t* text;
    } cases[] = {{CS::ECEF, u"ECEF"},
                 {CS::GEODETIC, u"GEODETIC"},
                 {CS::GRID, u"GRID"},
                 {CS::LOCAL, u"LOCAL"},
                 {CS::VERTICAL, u"VERTICAL"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CSCommunicator::CSTypeToString(c.type), c.text);
        EXPECT_EQ(Access::StringToCSType(c.text), c.type);
    }
    EXPECT_EQ(CSCommunicator::CSTypeToString(static_cast<CS::ECoordinateType>(3)), u"ECEF");
    EXPECT_EQ(CSCommunicator::CSTypeToString(static_cast<CS::ECoordinateType>(0)), u"ECEF");
    // Neither the lower-case spelling nor the empty text matches a row of the table, so both take
    // the fallback.
    EXPECT_EQ(Access::StringToCSType(u"geodetic"), CS::ECEF);
    EXPECT_EQ(Access::StringToCSType(u""), CS::ECEF);

    // Id and zone are joined by a dollar sign that stays even when both are empty. GetID returns
    // the part before it, or the whole text when there is none, as for TRN_GEOID.
    EXPECT_EQ(CS::CSID().text, u"$");
    EXPECT_EQ(CS::CSID(u"CSG_WGS_84", u"").text, u"CSG_WGS_84$");
    EXPECT_EQ(CS::CSID(u"CSG_WGS_84", u"").GetID(), u"CSG_WGS_84");
    CS::CSID plain;
    plain.text = u"TRN_GEOID";
    EXPECT_EQ(plain.GetID(), u"TRN_GEOID");
    EXPECT_EQ(CS::TGeoidInfo().source.vs.text, u"$");

    EXPECT_EQ(Access::Condition(u""), u"ISNULL");
    EXPECT_EQ(Access::Condition(u"GRP_WORLD"), u"= 'GRP_WORLD'");
    EXPECT_EQ(Access::Condition(u"O'B"), u"= 'O''B'");
}

// Checks one UTM grid first against the ids expected in the catalogue, then against projinfo,
// whose figures do not come from this code.
TEST_F(Catalogue, GridSystemMatchesProjinfo) {
    CSTableLineKey key = System(u"CSP_ETRS89", u"ZNA_UTM_ZONE_32N");
    CS::TCS cs;
    ASSERT_TRUE(CSCommunicator::GetCS(key, cs, u"en-US"));
    EXPECT_EQ(CSCommunicator::GetCSType(key), CS::GRID);
    EXPECT_EQ(cs.id.text, u"CSP_ETRS89$ZNA_UTM_ZONE_32N");
    EXPECT_EQ(cs.name, u"ETRS89 / UTM zone 32N");
    EXPECT_EQ(cs.type, CS::GRID);
    EXPECT_EQ(cs.baseId.text, u"CSG_ETRS89$");
    EXPECT_EQ(cs.groupId, u"GRP_EUROPE");
    EXPECT_EQ(cs.informationSource, u"EPSG:25832");
    EXPECT_EQ(cs.projectionId, u"PRJ_UTM_ZONE_32N");
    EXPECT_EQ(cs.projectionModelId, u"MPR_TRANSVERSE_MERCATOR");
    // Only a positive width is asked for here; the limits themselves are not compared.
    EXPECT_LT(cs.bounds.west, cs.bounds.east);

    // projinfo's WKT: the ellipsoid and the conversion's parameters in their order.
    const std::string wkt = Shell("projinfo -o WKT2_2019 EPSG:25832");
    std::smatch m;
    // If projinfo cannot be run the text is empty, and the test stops here with that text shown.
    ASSERT_TRUE(std::regex_search(wkt, m, std::regex("ELLIPSOID\\[\"GRS 1980\",([0-9.]+),([0-9.]+)"))) << wkt;
    EXPECT_EQ(cs.ellipsoidId, u"ELL_GRS_1980");
    EXPECT_DOUBLE_EQ(cs.semiMajorAxis, std::stod(m[1]));
    // The WKT gives the inverse flattening and the catalogue the flattening itself, hence the
    // division.
    EXPECT_NEAR(cs.flattening, 1 / std::stod(m[2]), 1e-15);
    const std::regex parameter("PARAMETER\\[\"([^\"]+)\",([-0-9.eE]+)");
    std::vector<std::pair<std::string, double>> expected;
    for (auto it = std::sregex_iterator(wkt.begin(), wkt.end(), parameter); it != std::sregex_iterator(); ++it) {
        // Turns a WKT name into a catalogue id: "Latitude of natural origin" becomes
        // PAR_LATITUDE_OF_NATURAL_ORIGIN.
        std::string id = "PAR_" + (*it)[1].str();
        // The cast to unsigned char is needed because toupper is undefined for negative character
        // values.
        for (char& c : id) c = c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        expected.emplace_back(id, std::stod((*it)[2]));
    }
    // Asserted before the loop, which indexes both lists by the same position and so checks the
    // order of the parameters too.
    ASSERT_EQ(cs.projectionParameters.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& p = cs.projectionParameters[i];
        EXPECT_EQ(N(p.id), expected[i].first);
        // Angles are held in radians while the WKT gives degrees: 0.15708 is turned back into 9.
        // Lengths and scale factors are compared as they stand.
        const double value = p.unitType == u"ANGLE" ? p.value / std::numbers::pi * 180 : p.value;
        EXPECT_NEAR(value, expected[i].second, 1e-9) << expected[i].first;
    }
}

// Shows for which kinds GetCS replaces the ellipsoid figures, what a missing area means, and what
// a failing call leaves in the record.
TEST_F(Catalogue, EllipsoidByKindAndRecordRules) {
    struct Case {
        std::u16string id, zone;
        CS::ECoordinateType type;
        double a;  // -1: the record's own value stays
    } cases[] = {
        {u"CSG_ETRS89", u"", CS::GEODETIC, 6378137.0},
        {u"CSP_ED50", u"ZNA_UTM_ZONE_32N", CS::GRID, 6378388.0},  // International 1924 of the base
        {u"CSE_ETRS89", u"", CS::ECEF, -1},
        {u"CSL_LOCAL", u"", CS::LOCAL, -1},
    };
    for (const auto& c : cases) {
        CSTableLineKey key = System(c.id, c.zone);
        CS::TCS cs;
        // A preset -1 tells a value that was read from one left alone: geodetic systems and grids
        // overwrite it, Earth-centred and local ones keep it.
        cs.semiMajorAxis = -1;
        ASSERT_TRUE(CSCommunicator::GetCS(key, cs, u"en-US")) << N(c.id);
        EXPECT_EQ(cs.type, c.type) << N(c.id);
        EXPECT_EQ(cs.semiMajorAxis, c.a) << N(c.id);
    }
    // A system without an area of use covers the world.
    CSTableLineKey local = System(u"CSL_LOCAL", u"");
    CS::TCS cs;
    ASSERT_TRUE(CSCommunicator::GetCS(local, cs, u"en-US"));
    EXPECT_EQ(cs.bounds.south, -std::numbers::pi / 2);
    EXPECT_EQ(cs.bounds.north, std::numbers::pi / 2);
    EXPECT_EQ(cs.bounds.west, -std::numbers::pi);
    EXPECT_EQ(cs.bounds.east, std::numbers::pi);

    // Keys that are no coordinate-system line leave the record alone.
    for (CSTableLineKey bad : {CSTableLineKey{2, {u"GRP_EUROPE"}}, CSTableLineKey{1, {u"CSG_ETRS89"}},
                               CSTableLineKey{1, {u"CSG_ETRS89", u"", u""}}, CSTableLineKey{}}) {
        CS::TCS untouched;
        untouched.name = u"n";
        EXPECT_FALSE(CSCommunicator::GetCS(bad, untouched, u"en-US"));
        // A bare dollar sign is the id of a fresh record, so this shows that not even the id was
        // written.
        EXPECT_EQ(untouched.id.text, u"$");
        EXPECT_EQ(CSCommunicator::GetCSType(bad), CS::ECEF);
    }
    // A system not in the database: false, the id set, the rest kept.
    CSTableLineKey unknown = System(u"CSG_NOWHERE", u"Z");
    CS::TCS kept;
    kept.name = u"old";
    kept.semiMajorAxis = 5;
    EXPECT_FALSE(CSCommunicator::GetCS(unknown, kept, u"en-US"));
    EXPECT_EQ(kept.id.text, u"CSG_NOWHERE$Z");
    EXPECT_EQ(kept.name, u"old");
    EXPECT_EQ(kept.semiMajorAxis, 5);
}

// A side of a script reached by a grid shift names no ellipsoid, so GetDatumInfo is given
// GetCatalogueDatum to ask. The cases cover a chain that answers by itself, one that needs the
// catalogue, and one where neither knows the system.
TEST_F(Catalogue, DatumOfASideReachedByAGridShift) {
    // The ellipsoids of projinfo EPSG:4314 (Bessel 1841), 4275 and 4807
    // (Clarke 1880 (IGN), NTF (Paris) on the Paris meridian, 2.5969213 grads)
    // and 4277 (Airy 1830), as the catalogue stores them.
    constexpr double kBesselA = 6377397.155, kBesselF = 0.003342773182174806;
    constexpr double kClarkeA = 6378249.2, kClarkeF = 0.003407549520015647;
    constexpr double kAiryA = 6377563.396, kAiryF = 0.0033408506414970775;
    // A grad is a 400th of a circle, pi / 200 radians. The result, about 0.0407923, is also the
    // offset in the rotation step of the NTF (Paris) script below.
    constexpr double kParis = 2.5969213 * std::numbers::pi / 200;
    // A step that does name an ellipsoid. Placed in front of a shift or a Helmert step, it must
    // not be taken for the ellipsoid of the target.
    const std::string wgs84 =
        "<MDL_GEODETIC PAR_SEMI_MAJOR_AXIS=\"6378137\" PAR_FLATTENING=\"0.0033528106647474805\" "
        "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\" forward=\"false\"/>";
    // Builds a grid shift step that names its file and no ellipsoid, which is what makes the
    // catalogue necessary.
    auto shift = [](const char* file) {
        return std::string("<MDL_NTV2 PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE=\"") + file + "\" forward=\"false\"/>";
    };
    // The source is CSG_WGS_84 in each script; only the target id and the steps of its single
    // transform vary.
    auto script = [](const char* target, const std::string& chain) {
        return std::string(
                   "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" SOURCE_COORDINATE_SYSTEM_ZN=\"\" "
                   "TARGET_COORDINATE_SYSTEM_ID=\"") +
               target + "\" TARGET_COORDINATE_SYSTEM_ZN=\"\"><TRANSFORM selected=\"true\">" + chain +
               "</TRANSFORM></TRANSFORM_LIST>";
    };
    // The flag target picks the side that is asked, true for the target and false for the source;
    // a, f and pm are the axis, flattening and meridian expected there.
    struct Case {
        const char* what;
        std::string text;
        bool target;
        double a, f, pm;
    } cases[] = {
        {"DHDN by BETA2007", script("CSG_DHDN", shift("BETA2007.gsb")), true, kBesselA, kBesselF, 0},
        {"NTF by ntf_r93", script("CSG_NTF", shift("ntf_r93.gsb")), true, kClarkeA, kClarkeF, 0},
        {"NTF (Paris) by ntf_r93 and a rotation",
         script("CSG_NTF_PARIS", shift("ntf_r93.gsb") + "<MDL_LONGITUDE_ROTATION PAR_LONGITUDE_OFFSET=\"0.040792344390154237\" "
                                                        "forward=\"false\"/>"),
         true, kClarkeA, kClarkeF, kParis},
        {"OSGB 36 by OSTN15", script("CSG_OSGB36", shift("OSTN15_NTv2_OSGBtoETRS.gsb")), true, kAiryA, kAiryF, 0},
        // The WGS 84 step beyond the shift is the other datum's.
        {"a shift ends the search", script("CSG_DHDN", wgs84 + shift("BETA2007.gsb")), true, kBesselA, kBesselF, 0},
        {"the source side of a shift", script("CSG_DHDN", shift("BETA2007.gsb")), false, 6378137, 0.0033528106647474805, 0},
        // A chain whose end names the ellipsoid keeps it: the catalogue is not asked.
        {"DHDN by a Helmert step",
         script("CSG_DHDN", wgs84 + "<MDL_HELMERT forward=\"false\"/><MDL_GEODETIC PAR_SEMI_MAJOR_AXIS=\"6377397.155\" "
                                    "PAR_FLATTENING=\"0.003342773182174806\" forward=\"true\"/>"),
         true, kBesselA, kBesselF, 0},
        {"a chain's own ellipsoid on a catalogue id",
         script("CSG_DHDN", "<MDL_IDENTICAL PAR_SEMI_MAJOR_AXIS=\"6377397.2\" PAR_FLATTENING=\"0.0033\"/>"), true, 6377397.2,
         0.0033, 0},
        // Neither the chain nor the catalogue knows the system.
        {"unknown system", script("CSG_NOWHERE", shift("BETA2007.gsb")), true, 6378137, 0.00335281066474748, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScriptElement tree = scripttest::Tree(c.text);
        // The lookup is passed as a function and reads the fixture's copy of the database through
        // the holder.
        const SpacialReferencing::DatumInfo d = tree.GetDatumInfo(c.target, CSCommunicator::GetCatalogueDatum);
        EXPECT_EQ(d.SystemType, 2);
        // Axis and flattening are compared without tolerance, as they have to be taken over
        // unchanged. The meridian gets one because the expected value is computed here from grads.
        EXPECT_EQ(d.SemiMajorAxis, c.a);
        EXPECT_EQ(d.Flattening, c.f);
        EXPECT_NEAR(d.GreenwichLongitude, c.pm, 1e-15);
    }
    // The Earth-centred side made of DHDN by BETA2007 is on Bessel's ellipsoid.
    ScriptElement dhdn = scripttest::Tree(script("CSG_DHDN", shift("BETA2007.gsb")));
    // Asserted because the lines below take the last step of the first transform, which is the one
    // this call is expected to add.
    ASSERT_TRUE(dhdn.GeoToEcef(true, u"CSE_NEW", CSCommunicator::GetCatalogueDatum));
    const ScriptElement& step = dhdn.children.front().children.back();
    EXPECT_EQ(step.name, u"MDL_GEODETIC");
    EXPECT_EQ(step.attributes.at(u"PAR_SEMI_MAJOR_AXIS"), u"6377397.155");
    // The flattening is written with fifteen significant digits: 0.003342773182174806 is rounded
    // to 0.00334277318217481.
    EXPECT_EQ(step.attributes.at(u"PAR_FLATTENING"), u"0.00334277318217481");

    // The record of the geodetic system under each kind; false and the record
    // untouched for a system the catalogue does not hold or a local one.
    struct Record {
        // For a system that is not found, a and pm repeat the starting values of the record used
        // in the loop.
        std::u16string id, zone;
        bool found;
        double a, pm;
    } records[] = {
        {u"CSG_DHDN", u"", true, kBesselA, 0},
        {u"CSE_DHDN", u"", true, kBesselA, 0},
        {u"CSP_DHDN", u"ZNA_SOLDNER_BERLIN", true, kBesselA, 0},
        {u"CSP_NTF_PARIS", u"ZNA_LAMBERT_ZONE_II", true, kClarkeA, kParis},
        {u"CSG_NOWHERE", u"", false, 1, 2},
        {u"CSL_LOCAL", u"", false, 1, 2},
    };
    for (const auto& r : records) {
        // Starts from figures that no real system has. A failed lookup must leave the 1 and the 2,
        // and the 7 stays in every case because GetCatalogueDatum does not set the system type.
        SpacialReferencing::DatumInfo d{7, 1, 0.5, 2};
        EXPECT_EQ(CSCommunicator::GetCatalogueDatum(r.id, r.zone, d), r.found) << N(r.id);
        EXPECT_EQ(d.SemiMajorAxis, r.a) << N(r.id);
        EXPECT_NEAR(d.GreenwichLongitude, r.pm, 1e-15) << N(r.id);
        EXPECT_EQ(d.SystemType, 7) << N(r.id);
    }
}

// Follows ids that hold quotes from the inserted rows through GetCS and FormLineName, and checks
// which names are used when a language or a part is missing.
TEST_F(Catalogue, NamesWithFallbackAndQuotedIds) {
    // A quote is doubled inside an SQL literal, so the stored id is CSG_O'BRIEN. The second system
    // has an empty ellipsoid id, and GetCS still has to succeed for it.
    Add(u"INSERT INTO CoordinateSystems(CoordinateSystemID, CoordinateSystemZN, CoordinateSystemType, EllipsoidID) "
        u"VALUES ('CSG_O''BRIEN', 'Z''1', 'GEODETIC', 'ELL_GRS_1980'), ('CSG_ONLY_ZONE', 'ZNA_NAMED', 'GEODETIC', '')");
    Add(u"INSERT INTO LocalizedNames VALUES ('CSG_O''BRIEN', 'en-US', 'O''Brien'), ('CSG_O''BRIEN', 'de-DE', ''), "
        u"('Z''1', 'de-DE', 'Zone eins'), ('ZNA_NAMED', 'en-US', 'Named zone'), ('X', 'de-DE', 'nur deutsch')");
    // Two expected names, because GetCS and FormLineName join the parts by different rules; they
    // part only where the zone alone has a name.
    struct Case {
        std::u16string id, zone, language;
        std::u16string csName, lineName;
    } cases[] = {
        {u"CSG_O'BRIEN", u"Z'1", u"de-DE", u"O'Brien / Zone eins", u"O'Brien / Zone eins"},  // empty de name → English
        {u"CSG_O'BRIEN", u"Z'1", u"en-US", u"O'Brien", u"O'Brien"},                          // only the first named
        {u"CSG_ONLY_ZONE", u"ZNA_NAMED", u"en-US", u"Named zone", u" / Named zone"},         // only the second named
        {u"CSG_ETRS89", u"", u"fr-FR", u"ETRS89", u"ETRS89"},
    };
    for (const auto& c : cases) {
        CSTableLineKey key = System(c.id, c.zone);
        CS::TCS cs;
        ASSERT_TRUE(CSCommunicator::GetCS(key, cs, c.language)) << N(c.id);
        EXPECT_EQ(cs.name, c.csName) << N(c.id);
        EXPECT_EQ(CSCommunicator::FormLineName(key, c.language), c.lineName) << N(c.id);
    }
    // X has a German name only, and the fallback goes to en-US alone, so this request stays empty.
    EXPECT_EQ(CSCommunicator::FindLocalizedNames(u"X", u"en-US"), u"");
    EXPECT_EQ(CSCommunicator::FindLocalizedNames(u"X", u"de-DE"), u"nur deutsch");
    // Taken as a value, this text matches no id. Joined into the statement as it stands, it would
    // end the literal early and match the names of other objects.
    EXPECT_EQ(CSCommunicator::FindLocalizedNames(u"X' OR '1'='1", u"de-DE"), u"");
}

// Checks the fixed regional order on the stored groups, then on made-up rows with unlisted names,
// and last the rules for system lines and unsuitable parents.
TEST_F(Catalogue, GroupsInRegionalOrder) {
    // The stored top-level groups, read as a caller reads them.
    Database& db = *GetCSDataBase()->GetDB();
    // Constructed for its side effect: it fills the select_string used by the query below.
    crsstore::CoordinateSystemGroups first(&db);
    Query q(db);
    // Read in the order of GroupID, so the regional order expected further down can only come from
    // GetGroupContent.
    q.get_result(crsstore::CoordinateSystemGroups::select_string + u" where ParentGroup is null order by GroupID");
    std::vector<crsstore::CoordinateSystemGroups> top;
    while (q.fetch_row()) top.emplace_back(&db, &q, 0);
    q.free_result();
    std::vector<CSTableLineKey> groups, systems;
    CSCommunicator::GetGroupContent(groups, systems, CSTableLineKey{2, {u"ROOT"}}, {}, top);
    std::vector<std::u16string> ids;
    for (const auto& g : groups) ids.push_back(g.ids.at(0));
    // GRP_WORLD is not in the fixed list and so comes last, behind the listed GPR_PZ_90.
    const std::vector<std::u16string> expected = {u"GRP_NORTH_AMERICA", u"GRP_EUROPE", u"GRP_SOUTH_AMERICA", u"GRP_ASIA",
                                                  u"GRP_OCEANIA",       u"GRP_AFRICA", u"GRP_ANTARCTICA",    u"GRP_WORLD_WGS_84",
                                                  u"GPR_PZ_90",         u"GRP_WORLD"};
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(systems.empty());

    // Builds rows that hold nothing but a group id, the one field GetGroupContent reads from them.
    auto rows = [&](std::initializer_list<const char16_t*> names) {
        std::vector<crsstore::CoordinateSystemGroups> out;
        for (const char16_t* n : names) {
            out.emplace_back();
            out.back().GroupID = n;
        }
        return out;
    };
    // In the second case GRP_PZ_90 is not the listed spelling, so it ranks with the unlisted ids.
    // These are ordered by code unit, which puts capitals before small letters and so GRP_PZ_90
    // before grp_europe.
    struct Case {
        std::vector<crsstore::CoordinateSystemGroups> in;
        std::vector<std::u16string> out;
    } cases[] = {
        {rows({u"GRP_EUROPE", u"GRP_WORLD", u"GRP_NORTH_AMERICA", u"GRP_CONTINENTS"}),
         {u"GRP_NORTH_AMERICA", u"GRP_EUROPE", u"GRP_CONTINENTS", u"GRP_WORLD"}},
        {rows({u"GRP_PZ_90", u"grp_europe", u"GPR_PZ_90", u"GRP_AFRICA"}),
         {u"GRP_AFRICA", u"GPR_PZ_90", u"GRP_PZ_90", u"grp_europe"}},
    };
    // Both lists are reused from call to call, so a call that failed to clear them would show up
    // in the next comparison.
    for (const auto& c : cases) {
        CSCommunicator::GetGroupContent(groups, systems, CSTableLineKey{2, {u"P"}}, {}, c.in);
        ids.clear();
        for (const auto& g : groups) ids.push_back(g.ids.at(0));
        EXPECT_EQ(ids, c.out);
    }
    // Coordinate-system lines keep the given order; a parent that is no group line changes nothing.
    std::vector<crsstore::CoordinateSystemsExt> cs(2);
    // B stands before A so that any sorting of the systems would be seen.
    cs[0].CoordinateSystemID = u"B";
    cs[1].CoordinateSystemID = u"A";
    cs[1].CoordinateSystemZN = u"Z";
    // The empty group rows must also clear the groups left by the last case.
    CSCommunicator::GetGroupContent(groups, systems, CSTableLineKey{2, {u"P"}}, cs, {});
    EXPECT_TRUE(groups.empty());
    ASSERT_EQ(systems.size(), 2u);
    EXPECT_EQ(systems[1], (CSTableLineKey{1, {u"A", u"Z"}}));
    // A system line and a group line without an id are both refused. The two systems and the empty
    // group list of the call before must survive, although a row X is offered.
    for (const CSTableLineKey& parent : {CSTableLineKey{1, {u"P"}}, CSTableLineKey{2, {}}}) {
        CSCommunicator::GetGroupContent(groups, systems, parent, {}, rows({u"X"}));
        EXPECT_EQ(systems.size(), 2u);
        EXPECT_TRUE(groups.empty());
    }
}

// Compares the number of lines with a count made by the sqlite3 tool, which shares no code with
// the catalogue.
TEST_F(Catalogue, VerticalSystemsAsSqlite3CountsThem) {
    // The statement holds single quotes, so the shell gets it in double quotes and the file path
    // in single ones.
    const std::string count = Shell("sqlite3 -readonly '" + file_.string() +
                                    "' \"select count(*) from CoordinateSystems where CoordinateSystemType='VERTICAL'\"");
    std::vector<CSTableLineKey> lines;
    EXPECT_TRUE(CSCommunicator::GetVerticalCSs(lines));
    // With no output from the tool, stoul throws and the test fails, so a missing sqlite3 cannot
    // pass for a count of zero.
    EXPECT_EQ(lines.size(), std::stoul(count));
    // Asserted before the first line is looked at, since indexing an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].kind, 1);
    EXPECT_EQ(lines[0].ids.size(), 2u);
}

// The limits are in radians and follow the order of the fields: south, north, west, east.
GeoRect Box(double south, double north, double west, double east) { return GeoRect{south, north, west, east}; }

// The range from 3.0 to -3.0 + t, about 3.0 to 3.283, is a strip across the 180 degree meridian.
// Its western part can also be written as -3.2 to -3.1, one turn lower, and both spellings have to
// meet it.
TEST(CatalogueAreas, IntersectionAcrossTheAntimeridian) {
    const double t = 2 * std::numbers::pi;
    struct Case {
        const char* what;
        GeoRect a, b;
        bool meet;
    } cases[] = {
        {"overlap", Box(0, 1, 0, 1), Box(0.5, 2, 0.5, 2), true},
        {"shared edge", Box(0, 1, 0, 1), Box(0, 1, 1, 2), false},
        {"shared corner", Box(0, 1, 0, 1), Box(1, 2, 1, 2), false},
        {"latitudes apart", Box(0, 1, 0, 1), Box(1.5, 2, 0, 1), false},
        {"across 180, east part", Box(-1, 1, 3.0, -3.0 + t), Box(0, 0.1, 3.1, 3.2), true},
        {"across 180, west part", Box(-1, 1, 3.0, -3.0 + t), Box(0, 0.1, -3.2, -3.1), true},
        {"a turn away", Box(0, 1, 0, 1), Box(0.2, 0.4, 0.2 + t, 0.4 + t), true},
        {"many turns away", Box(0, 1, 0, 1), Box(0.2, 0.4, 0.2 - 1000 * t, 0.4 - 1000 * t), true},
        {"beside 180, not across", Box(-1, 1, 3.0, -3.0 + t), Box(0, 0.1, 2.0, 2.9), false},
        {"empty request", Box(0, 1, 0, 1), Box(0, 1, 0.5, 0.5), false},
        {"not finite", Box(0, 1, 0, 1), Box(0, 1, 0, INFINITY), false},
    };
    for (const auto& c : cases) {
        // Whether two boxes meet must not depend on which is passed first, although Intersect
        // treats the wider and the narrower one differently.
        for (bool swap : {false, true}) {
            const GeoRect r = swap ? Intersect(c.b, c.a) : Intersect(c.a, c.b);
            // Tests for a positive area and not for an empty box, since boxes that touch may come
            // back with zero width.
            EXPECT_EQ(r.east - r.west > 0 && r.north - r.south > 0, c.meet) << c.what << (swap ? " (swapped)" : "");
        }
    }
    // The strip from 3.0 to 3.283 is turned back once to -3.283 to -3.0 and then holds the whole
    // narrow box, whose own limits are the result.
    const GeoRect r = Intersect(Box(-1, 1, 3.0, -3.0 + t), Box(0, 0.1, -3.2, -3.1));
    EXPECT_DOUBLE_EQ(r.west, -3.2);  // in the turn of the narrower box
    EXPECT_DOUBLE_EQ(r.east, -3.1);
}

// Uses the database without added rows: one geoid is expected for this area, with its file and its
// systems.
TEST_F(Catalogue, GeoidsForAnArea) {
    // Latitudes from 35 to 70 and longitudes from -10 to 30 degrees, turned into the radians that
    // GetGeoids expects.
    const GeoRect europe =
        Box(35 * std::numbers::pi / 180, 70 * std::numbers::pi / 180, -10 * std::numbers::pi / 180, 30 * std::numbers::pi / 180);
    std::vector<CS::TGeoidInfo> geoids;
    ASSERT_TRUE(CSCommunicator::GetGeoids(geoids, europe, u"en-US"));
    // Asserted because the checks below read the first record.
    ASSERT_EQ(geoids.size(), 1u);
    EXPECT_EQ(geoids[0].id.text, u"TRN_GEOID_EGM96");
    EXPECT_EQ(geoids[0].modelFile, u"WW15MGH.DAC");
    EXPECT_EQ(geoids[0].source.cs.text, u"CSG_WGS_84$");
    // A geoid leads from a horizontal system to a vertical one, so the source's vertical id and
    // the target's horizontal id are both empty and show as a bare dollar sign.
    EXPECT_EQ(geoids[0].source.vs.text, u"$");
    EXPECT_EQ(geoids[0].target.cs.text, u"$");
    EXPECT_EQ(geoids[0].target.vs.text, u"CSV_EGM96$");
    EXPECT_FALSE(geoids[0].name.empty());
}

// Adds geoids that differ in area and in the languages of their names, and one near miss, then
// asks for them by position and by language.
TEST_F(Catalogue, GeoidsAcrossTheAntimeridianAndInEveryLanguage) {
    // TRN_PACIFIC: area across 180; TRN_DE_ONLY: named in German only; TRN_NO_AREA: no area row;
    // TRN_NOT_GEOID: a source vertical system set.
    Add(u"INSERT INTO GeographicAreas(AreaID, SouthBoundLat, NorthBoundLat, WestBoundLon, EastBoundLon) VALUES "
        u"('AREA_PACIFIC', -0.5, 0.5, 3.0, -3.0), ('AREA_SMALL', 1.2, 1.3, 1.0, 1.1)");
    // The zone columns are left out here. The geoid query wants them equal to an empty text, so
    // the test counts on the table's defaults for them. AREA_MISSING has no row among the areas.
    Add(u"INSERT INTO Transformations(TransformationID, TransformationModelID, SourceCoordinateSystemID, "
        u"TargetVerticalSystemID, SourceVerticalSystemID, AreaID) VALUES "
        u"('TRN_PACIFIC', 'MDL_G', 'CSG_WGS_84', 'CSV_P', '', 'AREA_PACIFIC'), "
        u"('TRN_DE_ONLY', 'MDL_G', 'CSG_WGS_84', 'CSV_D', '', 'AREA_SMALL'), "
        u"('TRN_NO_AREA', 'MDL_G', 'CSG_WGS_84', 'CSV_N', '', 'AREA_MISSING'), "
        u"('TRN_NOT_GEOID', 'MDL_G', 'CSG_WGS_84', 'CSV_X', 'CSV_Y', NULL)");
    // TRN_NOT_GEOID gets a model file as well, so its source vertical system is what keeps it out
    // of the result.
    Add(u"INSERT INTO TransformationValues(TransformationID, TransformationModelID, TransformationParameterID, "
        u"StringValue) VALUES ('TRN_PACIFIC', 'MDL_G', 'PAR_GEOID_MODEL_FILE', 'pacific.geo'), "
        u"('TRN_DE_ONLY', 'MDL_G', 'PAR_GEOID_MODEL_FILE', 'de.geo'), "
        u"('TRN_NO_AREA', 'MDL_G', 'PAR_GEOID_MODEL_FILE', 'none.geo'), "
        u"('TRN_NOT_GEOID', 'MDL_G', 'PAR_GEOID_MODEL_FILE', 'x.geo')");
    // The three names of TRN_PACIFIC give three rows in the join, which have to come down to one
    // record with the best name.
    Add(u"INSERT INTO LocalizedNames VALUES ('TRN_PACIFIC', 'de-DE', 'Pazifik'), ('TRN_PACIFIC', 'en-US', 'Pacific'), "
        u"('TRN_PACIFIC', 'fr-FR', 'Pacifique'), ('TRN_DE_ONLY', 'de-DE', 'Nur deutsch'), "
        u"('TRN_NO_AREA', 'en-US', 'Everywhere'), ('TRN_NOT_GEOID', 'en-US', 'Not a geoid')");
    const double t = 2 * std::numbers::pi;
    // Returns the names found by geoid id, and on each call also checks that no id comes twice and
    // that TRN_NOT_GEOID stays out. It uses EXPECT because ASSERT cannot stand in a function that
    // returns a value.
    auto find = [](const GeoRect& area, const std::u16string& language) {
        std::vector<CS::TGeoidInfo> geoids;
        EXPECT_TRUE(CSCommunicator::GetGeoids(geoids, area, language));
        std::map<std::string, std::string> named;
        for (const auto& g : geoids) {
            EXPECT_FALSE(named.count(N(g.id.text))) << "one record a geoid";
            named[N(g.id.text)] = N(g.name);
        }
        EXPECT_FALSE(named.count("TRN_NOT_GEOID"));
        return named;
    };
    // The flag tells whether TRN_PACIFIC, from latitude -0.5 to 0.5 and longitude 3.0 across to
    // -3.0, is expected. The touching request starts at latitude 0.5, just where that area ends,
    // and so does not meet it.
    struct Case {
        const char* what;
        GeoRect area;
        bool pacific;
    } cases[] = {
        {"east of 180", Box(0, 0.1, 3.1, 3.2), true},
        {"west of 180", Box(0, 0.1, -3.2, -3.1), true},
        {"a turn later", Box(0, 0.1, 3.1 + t, 3.2 + t), true},
        {"touching only", Box(0.5, 0.6, 3.1, 3.2), false},
        {"outside", Box(0, 0.1, 2.0, 2.9), false},
    };
    // Two other geoids are expected for each request, which shows that a missing TRN_PACIFIC is
    // due to its area and not to a failed query.
    for (const auto& c : cases) {
        const auto named = find(c.area, u"en-US");
        EXPECT_EQ(named.count("TRN_PACIFIC"), c.pacific ? 1u : 0u) << c.what;
        EXPECT_EQ(named.count("TRN_NO_AREA"), 1u) << c.what;  // no area: the whole world
        EXPECT_EQ(named.count("TRN_GEOID_EGM96"), 1u) << c.what;
    }
    EXPECT_TRUE(find(Box(0, 1, 0.5, 0.5), u"en-US").empty());  // no width: meets nothing

    // Wide enough for both added areas: it is 6.4 across, more than a full turn, and reaches north
    // to 1.3, the upper edge of AREA_SMALL.
    const GeoRect both = Box(-0.5, 1.3, -3.2, 3.2);
    // Italian has no names here, so TRN_PACIFIC falls back to its en-US name, while TRN_DE_ONLY
    // keeps the German one, the only name it has.
    struct Language {
        const char16_t* wanted;
        const char* pacific;
        const char* german;
    } languages[] = {{u"de-DE", "Pazifik", "Nur deutsch"},
                     {u"fr-FR", "Pacifique", "Nur deutsch"},
                     {u"en-US", "Pacific", "Nur deutsch"},
                     {u"it-IT", "Pacific", "Nur deutsch"}};
    for (const auto& l : languages) {
        const auto named = find(both, l.wanted);
        // A geoid missing from the map makes at() throw, which fails the test as well.
        EXPECT_EQ(named.at("TRN_PACIFIC"), l.pacific) << N(l.wanted);
        EXPECT_EQ(named.at("TRN_DE_ONLY"), l.german) << N(l.wanted);
        EXPECT_EQ(named.at("TRN_NO_AREA"), "Everywhere");
    }
}

}  // namespace
