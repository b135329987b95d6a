// Checks the generated CRS database against the EPSG registry as PROJ reads it.
#include <gtest/gtest.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Fixture around one SQLite connection that is opened once and shared by the tests of the suite.
// Tests pass SQL to Rows or Real and compare what comes back. Since the connection is read-only,
// no test can change what a later one sees, and the tests may run in any order.
class CrsDb : public ::testing::Test {
protected:
    // Runs once before the first test of the suite rather than before each test, so the handle has
    // to be static.
    static void SetUpTestSuite() {
        // With SQLITE_OPEN_READONLY a missing file is an error. The default open flags would
        // create an empty database instead, and the failures would then show up as missing tables
        // far from the cause.
        ASSERT_EQ(sqlite3_open_v2(MZ_CRS_DB, &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK) << MZ_CRS_DB;
    }
    static void TearDownTestSuite() {
        // sqlite3_close refuses with SQLITE_BUSY while a prepared statement is still alive, so
        // Rows and Real must finalize theirs before they return. Closing a null handle does
        // nothing.
        sqlite3_close(db_);
        db_ = nullptr;
    }
    // All rows of a query as texts (NULL as "").
    static std::vector<std::vector<std::string>> Rows(const std::string& sql, const std::vector<std::string>& args = {}) {
        // Starts as null so that a failed prepare leaves nothing to run: stepping a null statement
        // returns SQLITE_MISUSE, which ends the loop below with no rows.
        sqlite3_stmt* st = nullptr;
        // A non-fatal check, because the ASSERT macros only work in functions returning void. A
        // bad statement is therefore reported with its SQL while the caller goes on with an empty
        // result. Callers that index [0][0] rely on the query giving at least one row.
        EXPECT_EQ(sqlbridge::PrepareHandle(db_, sql, &st), SQLITE_OK) << sql;
        // SQLite numbers parameters from 1, so args[0] fills ?1. Arguments are bound as text
        // whatever they look like, and SQLITE_TRANSIENT makes SQLite take its own copy of them.
        for (size_t i = 0; i < args.size(); ++i) sqlite3_bind_text(st, int(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::vector<std::string>> out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // The pointer belongs to the statement and is valid only until the next step or
                // finalize, so the text is copied into a std::string straight away.
                auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                // NULL and '' become the same here. A test that must tell them apart has to do so
                // in its SQL, as the IS NULL and IS NOT NULL conditions further down do.
                row.push_back(p ? p : "");
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }
    // Reads the first column of the first row as a double. Unlike Rows it avoids the detour
    // through text, so the stored value keeps its full precision for the tight tolerances of
    // ExpectRelative.
    static double Real(const std::string& sql, const std::vector<std::string>& args) {
        sqlite3_stmt* st = nullptr;
        sqlbridge::PrepareHandle(db_, sql, &st);
        for (size_t i = 0; i < args.size(); ++i) sqlite3_bind_text(st, int(i + 1), args[i].c_str(), -1, SQLITE_TRANSIENT);
        // NaN stands for no row, a NULL or a statement that could not be run. It compares unequal
        // to every number and lies within no tolerance, so EXPECT_EQ, EXPECT_NEAR and
        // EXPECT_DOUBLE_EQ fail on it, whereas a default of 0 would pass wherever 0 is expected.
        double v = std::nan("");
        // The NULL test is needed because sqlite3_column_double turns a NULL into 0.0, which would
        // look like a real zero longitude or false northing.
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) v = sqlite3_column_double(st, 0);
        sqlite3_finalize(st);
        return v;
    }
    // Static because the suite set-up and the query helpers are static and have no fixture object
    // to work on.
    static sqlite3* db_;
};
sqlite3* CrsDb::db_ = nullptr;

// Compares with a tolerance that scales with the expected value, since the same check serves
// flattenings near 0.003 and eastings in the millions. An expected 500000 allows a difference of
// 5e-7, and an expected 0.9996 about 1e-12.
void ExpectRelative(double actual, double expected, const std::string& what) {
    // For an expected zero the relative tolerance would itself be zero, so a small absolute one
    // takes its place.
    const double tol = expected == 0.0 ? 1e-15 : 1e-12 * std::fabs(expected);
    EXPECT_NEAR(actual, expected, tol) << what;
}

// Converts a value as printed by projinfo into the unit the database stores: radians for angles,
// unchanged for lengths and scale factors. For example, 9 degrees becomes about 0.15708 and 52
// grads about 0.81681. Any unit text other than "degree" and "grad" passes through unchanged, so a
// table entry in a further angular unit needs its own branch.
double ToBase(double v, const std::string& unit) {
    if (unit == "degree") return v * std::numbers::pi / 180.0;
    if (unit == "grad") return v * std::numbers::pi / 200.0;
    return v;  // metre, unity
}

// One expected projection parameter: its EPSG parameter code, which ParName turns into the stored
// name, and its value in the given unit, which ToBase converts.
struct Param {
    int epsg;
    double value;
    const char* unit;
};
// One projected system with the expected values of its ellipsoid, prime meridian and projection.
// The ellipsoid is given by a and either inverseFlattening or, when that is 0, semiMinor; the
// unused one of the two is 0. The method text does not have to equal a model id of the database,
// as it only steers ParName.
struct Case {
    int code;
    const char* method;
    double a, inverseFlattening, semiMinor, pmLongitude;
    const char* pmUnit;
    std::vector<Param> params;
};

// Expected values: `projinfo -o PROJJSON -q EPSG:<code>` (PROJ 9.1.1, EPSG v10.076),
// its base datum's ellipsoid and prime meridian and its conversion's
// parameters as printed (angles in degrees or grads, lengths in metres).
const std::vector<Case> kProjinfo = {
    {32632, "Transverse Mercator", 6378137, 298.257223563, 0, 0, "degree",
     {{8801, 0, "degree"}, {8802, 9, "degree"}, {8805, 0.9996, "unity"}, {8806, 500000, "metre"}, {8807, 0, "metre"}}},
    {32733, "Transverse Mercator", 6378137, 298.257223563, 0, 0, "degree",
     {{8801, 0, "degree"}, {8802, 15, "degree"}, {8805, 0.9996, "unity"}, {8806, 500000, "metre"}, {8807, 10000000, "metre"}}},
    {25832, "Transverse Mercator", 6378137, 298.257222101, 0, 0, "degree",
     {{8801, 0, "degree"}, {8802, 9, "degree"}, {8805, 0.9996, "unity"}, {8806, 500000, "metre"}, {8807, 0, "metre"}}},
    {26918, "Transverse Mercator", 6378137, 298.257222101, 0, 0, "degree",
     {{8801, 0, "degree"}, {8802, -75, "degree"}, {8805, 0.9996, "unity"}, {8806, 500000, "metre"}, {8807, 0, "metre"}}},
    {6339, "Transverse Mercator", 6378137, 298.257222101, 0, 0, "degree",
     {{8801, 0, "degree"}, {8802, -123, "degree"}, {8805, 0.9996, "unity"}, {8806, 500000, "metre"}, {8807, 0, "metre"}}},
    {27700, "Transverse Mercator", 6377563.396, 299.3249646, 0, 0, "degree",
     {{8801, 49, "degree"}, {8802, -2, "degree"}, {8805, 0.9996012717, "unity"}, {8806, 400000, "metre"}, {8807, -100000, "metre"}}},
    {2193, "Transverse Mercator", 6378137, 298.257222101, 0, 0, "degree",
     {{8801, 0, "degree"}, {8802, 173, "degree"}, {8805, 0.9996, "unity"}, {8806, 1600000, "metre"}, {8807, 10000000, "metre"}}},
    {3346, "Transverse Mercator", 6378137, 298.257222101, 0, 0, "degree",
     {{8801, 0, "degree"}, {8802, 24, "degree"}, {8805, 0.9998, "unity"}, {8806, 500000, "metre"}, {8807, 0, "metre"}}},
    {31467, "Transverse Mercator", 6377397.155, 299.1528128, 0, 0, "degree",
     {{8801, 0, "degree"}, {8802, 9, "degree"}, {8805, 1, "unity"}, {8806, 3500000, "metre"}, {8807, 0, "metre"}}},
    {2065, "Krovak", 6377397.155, 299.1528128, 0, -17.6666666666667, "degree",
     {{8811, 49.5, "degree"}, {8833, 42.5, "degree"}, {1036, 30.2881397527778, "degree"}, {8818, 78.5, "degree"}, {8819, 0.9999, "unity"}, {8806, 0, "metre"}, {8807, 0, "metre"}}},
    {5224, "Krovak Modified", 6377397.155, 299.1528128, 0, -17.6666666666667, "degree",
     {{8811, 49.5, "degree"}, {8833, 42.5, "degree"}, {1036, 30.2881397222222, "degree"}, {8818, 78.5, "degree"}, {8819, 0.9999, "unity"}, {8806, 5000000, "metre"}, {8807, 5000000, "metre"}}},
    {2053, "Transverse Mercator (South Orientated)", 6378137, 298.257223563, 0, 0, "degree",
     {{8801, 0, "degree"}, {8802, 29, "degree"}, {8805, 1, "unity"}, {8806, 0, "metre"}, {8807, 0, "metre"}}},
    {2154, "Lambert Conic Conformal (2SP)", 6378137, 298.257222101, 0, 0, "degree",
     {{8821, 46.5, "degree"}, {8822, 3, "degree"}, {8823, 49, "degree"}, {8824, 44, "degree"}, {8826, 700000, "metre"}, {8827, 6600000, "metre"}}},
    {27572, "Lambert Conic Conformal (1SP)", 6378249.2, 0, 6356515, 2.5969213, "grad",
     {{8801, 52, "grad"}, {8802, 0, "grad"}, {8805, 0.99987742, "unity"}, {8806, 600000, "metre"}, {8807, 2200000, "metre"}}},
    {31370, "Lambert Conic Conformal (2SP)", 6378388, 297, 0, 0, "degree",
     {{8821, 90, "degree"}, {8822, 4.36748666666667, "degree"}, {8823, 51.1666672333333, "degree"}, {8824, 49.8333339, "degree"}, {8826, 150000.013, "metre"}, {8827, 5400088.438, "metre"}}},
    {31300, "Lambert Conic Conformal (2SP Belgium)", 6378388, 297, 0, 0, "degree",
     {{8821, 90, "degree"}, {8822, 4.35693972222222, "degree"}, {8823, 49.8333333333333, "degree"}, {8824, 51.1666666666667, "degree"}, {8826, 150000.01256, "metre"}, {8827, 5400088.4378, "metre"}}},
    {2062, "Lambert Conic Conformal (1SP)", 6378298.3, 294.73, 0, -3.687375, "degree",
     {{8801, 40, "degree"}, {8802, 0, "degree"}, {8805, 0.9988085293, "unity"}, {8806, 600000, "metre"}, {8807, 600000, "metre"}}},
    {3035, "Lambert Azimuthal Equal Area", 6378137, 298.257222101, 0, 0, "degree",
     {{8801, 52, "degree"}, {8802, 10, "degree"}, {8806, 4321000, "metre"}, {8807, 3210000, "metre"}}},
    {3347, "Lambert Conic Conformal (2SP)", 6378137, 298.257222101, 0, 0, "degree",
     {{8821, 63.390675, "degree"}, {8822, -91.8666666666667, "degree"}, {8823, 49, "degree"}, {8824, 77, "degree"}, {8826, 6200000, "metre"}, {8827, 3000000, "metre"}}},
    {28992, "Oblique Stereographic", 6377397.155, 299.1528128, 0, 0, "degree",
     {{8801, 52.1561605555556, "degree"}, {8802, 5.38763888888889, "degree"}, {8805, 0.9999079, "unity"}, {8806, 155000, "metre"}, {8807, 463000, "metre"}}},
    {3844, "Oblique Stereographic", 6378245, 298.3, 0, 0, "degree",
     {{8801, 46, "degree"}, {8802, 25, "degree"}, {8805, 0.99975, "unity"}, {8806, 500000, "metre"}, {8807, 500000, "metre"}}},
    {5041, "Polar Stereographic (variant A)", 6378137, 298.257223563, 0, 0, "degree",
     {{8801, 90, "degree"}, {8802, 0, "degree"}, {8805, 0.994, "unity"}, {8806, 2000000, "metre"}, {8807, 2000000, "metre"}}},
    {32661, "Polar Stereographic (variant A)", 6378137, 298.257223563, 0, 0, "degree",
     {{8801, 90, "degree"}, {8802, 0, "degree"}, {8805, 0.994, "unity"}, {8806, 2000000, "metre"}, {8807, 2000000, "metre"}}},
    {2056, "Hotine Oblique Mercator (variant B)", 6377397.155, 299.1528128, 0, 0, "degree",
     {{8811, 46.9524055555556, "degree"}, {8812, 7.43958333333333, "degree"}, {8813, 90, "degree"}, {8814, 90, "degree"}, {8815, 1, "unity"}, {8816, 2600000, "metre"}, {8817, 1200000, "metre"}}},
    {21781, "Hotine Oblique Mercator (variant B)", 6377397.155, 299.1528128, 0, 0, "degree",
     {{8811, 46.9524055555556, "degree"}, {8812, 7.43958333333333, "degree"}, {8813, 90, "degree"}, {8814, 90, "degree"}, {8815, 1, "unity"}, {8816, 600000, "metre"}, {8817, 200000, "metre"}}},
    {23700, "Hotine Oblique Mercator (variant B)", 6378160, 298.247167427, 0, 0, "degree",
     {{8811, 47.1443937222222, "degree"}, {8812, 19.0485717777778, "degree"}, {8813, 90, "degree"}, {8814, 90, "degree"}, {8815, 0.99993, "unity"}, {8816, 650000, "metre"}, {8817, 200000, "metre"}}},
    {3375, "Hotine Oblique Mercator (variant A)", 6378137, 298.257222101, 0, 0, "degree",
     {{8811, 4, "degree"}, {8812, 102.25, "degree"}, {8813, 323.025796466667, "degree"}, {8814, 323.130102361111, "degree"}, {8815, 0.99984, "unity"}, {8806, 804671, "metre"}, {8807, 0, "metre"}}},
    {29873, "Hotine Oblique Mercator (variant B)", 6377298.556, 300.8017, 0, 0, "degree",
     {{8811, 4, "degree"}, {8812, 115, "degree"}, {8813, 53.3158204722222, "degree"}, {8814, 53.1301023611111, "degree"}, {8815, 0.99984, "unity"}, {8816, 590476.87, "metre"}, {8817, 442857.65, "metre"}}},
    {3079, "Hotine Oblique Mercator (variant A)", 6378137, 298.257222101, 0, 0, "degree",
     {{8811, 45.3091666666667, "degree"}, {8812, -86, "degree"}, {8813, 337.25556, "degree"}, {8814, 337.25556, "degree"}, {8815, 0.9996, "unity"}, {8806, 2546731.496, "metre"}, {8807, -4354009.816, "metre"}}},
    {3068, "Cassini-Soldner", 6377397.155, 299.1528128, 0, 0, "degree",
     {{8801, 52.4186482777778, "degree"}, {8802, 13.6272036666667, "degree"}, {8806, 40000, "metre"}, {8807, 10000, "metre"}}},
    {24500, "Cassini-Soldner", 6377304.063, 300.8017, 0, 0, "degree",
     {{8801, 1.28764666666667, "degree"}, {8802, 103.853002222222, "degree"}, {8806, 30000, "metre"}, {8807, 30000, "metre"}}},
    {3005, "Albers Equal Area", 6378137, 298.257222101, 0, 0, "degree",
     {{8821, 45, "degree"}, {8822, -126, "degree"}, {8823, 50, "degree"}, {8824, 58.5, "degree"}, {8826, 1000000, "metre"}, {8827, 0, "metre"}}},
    {5070, "Albers Equal Area", 6378137, 298.257222101, 0, 0, "degree",
     {{8821, 23, "degree"}, {8822, -96, "degree"}, {8823, 29.5, "degree"}, {8824, 45.5, "degree"}, {8826, 0, "metre"}, {8827, 0, "metre"}}},
    {3395, "Mercator (variant A)", 6378137, 298.257223563, 0, 0, "degree",
     {{8801, 0, "degree"}, {8802, 0, "degree"}, {8805, 1, "unity"}, {8806, 0, "metre"}, {8807, 0, "metre"}}},
    {22700, "Lambert Conic Near-Conformal", 6378249.2, 0, 6356515, 0, "degree",
     {{8801, 34.65, "degree"}, {8802, 37.35, "degree"}, {8805, 0.9996256, "unity"}, {8806, 300000, "metre"}, {8807, 300000, "metre"}}},
};

// The parameter names the coordinate library reads, by EPSG parameter code.
std::string ParName(int epsg, const std::string& method) {
    // A prefix test: rfind with position 0 can match only at the start, so both "Krovak" and
    // "Krovak Modified" qualify.
    const bool krovak = method.rfind("Krovak", 0) == 0;
    // Several codes share one name: 8812 and 8833 both give the longitude of the projection
    // centre, 1036 and 8813 both the azimuth of the initial line. The map therefore cannot be
    // turned round to find a code from a name. Being static, it is built once, on the first call.
    static const std::map<int, std::string> names = {
        {8801, "PAR_LATITUDE_OF_NATURAL_ORIGIN"}, {8802, "PAR_LONGITUDE_OF_NATURAL_ORIGIN"},
        {8805, "PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN"}, {8806, "PAR_FALSE_EASTING"}, {8807, "PAR_FALSE_NORTHING"},
        {8821, "PAR_LATITUDE_OF_FALSE_ORIGIN"}, {8822, "PAR_LONGITUDE_OF_FALSE_ORIGIN"},
        {8823, "PAR_LATITUDE_OF_1ST_STANDARD_PARALLEL"}, {8824, "PAR_LATITUDE_OF_2ND_STANDARD_PARALLEL"},
        {8826, "PAR_EASTING_AT_FALSE_ORIGIN"}, {8827, "PAR_NORTHING_AT_FALSE_ORIGIN"},
        {8811, "PAR_LATITUDE_OF_PROJECTION_CENTRE"}, {8812, "PAR_LONGITUDE_OF_PROJECTION_CENTRE"},
        {8813, "PAR_AZIMUTH_OF_INITIAL_LINE"}, {8814, "PAR_ANGLE_FROM_RECTIFIED_TO_SKEW_GRID"},
        {8815, "PAR_SCALE_FACTOR_ON_INITIAL_LINE"}, {8816, "PAR_EASTING_AT_PROJECTION_CENTRE"},
        {8817, "PAR_NORTHING_AT_PROJECTION_CENTRE"}, {8833, "PAR_LONGITUDE_OF_PROJECTION_CENTRE"},
        {1036, "PAR_AZIMUTH_OF_INITIAL_LINE"}, {8818, "PAR_LATITUDE_OF_PSEUDO_STANDARD_PARALLEL"},
        {8819, "PAR_SCALE_FACTOR_ON_PSEUDO_STANDARD_PARALLEL"}};
    // Must come before the map lookup. The map would give PAR_FALSE_EASTING for 8806, but the
    // Krovak models keep the same EPSG parameter under the name for the projection centre; the
    // next line does likewise for the northing.
    if (krovak && epsg == 8806) return "PAR_EASTING_AT_PROJECTION_CENTRE";
    if (krovak && epsg == 8807) return "PAR_NORTHING_AT_PROJECTION_CENTRE";
    // A code without an entry gives an empty name. No such parameter is then found, Real returns
    // NaN, and the comparison fails instead of the parameter being passed over.
    auto it = names.find(epsg);
    return it == names.end() ? std::string() : it->second;
}

// Takes each entry of kProjinfo from its EPSG code through the projected system to its base system
// and its projection, then compares ellipsoid, prime meridian and projection values with the
// expected ones.
TEST_F(CrsDb, ProjectedSystemsMatchProjinfo) {
    std::set<std::string> methods;
    for (const Case& c : kProjinfo) {
        const std::string code = "EPSG:" + std::to_string(c.code);
        SCOPED_TRACE(code);
        // The inner joins drop a system whose base system or projection does not exist, so the
        // check for one row below also proves both links. The base is matched on id and zone
        // together, because the two form the key of CoordinateSystems.
        auto rows = Rows(
            "SELECT p.CoordinateSystemType, p.ProjectionID, g.CoordinateSystemType, g.EllipsoidID, g.PrimeMeridianID, "
            "t.TransformationModelID FROM CoordinateSystems p JOIN CoordinateSystems g ON g.CoordinateSystemID=p.BaseSystemID "
            "AND g.CoordinateSystemZN=p.BaseSystemZN JOIN Transformations t ON t.TransformationID=p.ProjectionID "
            "WHERE p.InformationSource=?1",
            {code});
        // Fatal, because r below refers to the first row. It also demands that a code occurs once
        // as InformationSource among the joined systems, so a second system citing a code of
        // kProjinfo would fail here.
        ASSERT_EQ(rows.size(), 1u);
        const auto& r = rows[0];
        EXPECT_EQ(r[0], "GRID");
        EXPECT_EQ(r[2], "GEODETIC");
        // Collects the model ids read from the database, not the method texts of the table, for
        // the coverage check after the loop.
        methods.insert(r[5]);
        ExpectRelative(Real("SELECT SemiMajorAxis FROM Ellipsoids WHERE EllipsoidID=?1", {r[3]}), c.a, "a");
        // Flattening is 1/inverseFlattening, or (a - b)/a where the ellipsoid is defined by its
        // semi-minor axis. For EPSG:27572 that is (6378249.2 - 6356515)/6378249.2, about
        // 0.0034075. Testing for 0 first also avoids a division by zero.
        const double f = c.inverseFlattening != 0 ? 1.0 / c.inverseFlattening : (c.a - c.semiMinor) / c.a;
        ExpectRelative(Real("SELECT Flattening FROM Ellipsoids WHERE EllipsoidID=?1", {r[3]}), f, "f");
        // The expected longitude has a unit of its own, because the Paris meridian of EPSG:27572
        // is given in grads while its database value is in radians like the others.
        ExpectRelative(Real("SELECT GreenwichLongitude FROM PrimeMeridians WHERE PrimeMeridianID=?1", {r[4]}),
                       ToBase(c.pmLongitude, c.pmUnit), "prime meridian");
        // The loop below only finds values that are missing or wrong; the count catches surplus
        // ones, such as an ellipsoid value stored with the projection. COUNT(*) without grouping
        // yields exactly one row, so indexing [0][0] is sound.
        auto count = Rows("SELECT COUNT(*) FROM TransformationValues WHERE TransformationID=?1", {r[1]});
        EXPECT_EQ(count[0][0], std::to_string(c.params.size()));
        for (const Param& p : c.params) {
            const std::string par = ParName(p.epsg, c.method);
            // Transformation, model and parameter together are the primary key of
            // TransformationValues, so at most one row can match and the first row is the only
            // one.
            ExpectRelative(Real("SELECT DoubleValue FROM TransformationValues WHERE TransformationID=?1 AND "
                                "TransformationModelID=?2 AND TransformationParameterID=?3",
                                {r[1], r[5], par}),
                           ToBase(p.value, p.unit), par);
        }
    }
    // Keeps the table from shrinking unnoticed, since the loop passes on however few entries it is
    // given. It holds 35 entries now.
    EXPECT_GE(kProjinfo.size(), 30u);
    EXPECT_GE(methods.size(), 15u);  // the projection methods covered
}

// Examines the file as written. SQLite enforces foreign keys only on connections that switch
// enforcement on, so the declarations in the schema alone do not prove that the references hold.
TEST_F(CrsDb, FilePassesIntegrityAndForeignKeyChecks) {
    // SQLite answers with the single row "ok" when it finds nothing, and otherwise with a row for
    // each problem, so comparing the whole result also shows the problems in the failure message.
    EXPECT_EQ(Rows("PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
    EXPECT_TRUE(Rows("PRAGMA foreign_key_check").empty());
}

TEST_F(CrsDb, HoldsEveryEpsgEllipsoidAndPrimeMeridian) {
    // sqlite3 /usr/share/proj/proj.db "select count(*) from ellipsoid where auth_name='EPSG'" gives 55,
    // and 14 for prime_meridian.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Ellipsoids WHERE InformationSource LIKE 'EPSG:%'")[0][0], "55");
    // The LIKE filter counts only entries that name an EPSG code as their source, so meridians
    // from elsewhere may be added without touching the number.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM PrimeMeridians WHERE InformationSource LIKE 'EPSG:%'")[0][0], "14");
    // projinfo EPSG:7030: WGS 84, 6378137, 1/298.257223563; EPSG:8901 Greenwich at 0.
    ExpectRelative(Real("SELECT Flattening FROM Ellipsoids WHERE EllipsoidID='ELL_WGS_84'", {}), 1 / 298.257223563, "f");
    // An exact comparison is right here because the value is a plain zero, with no conversion to
    // round it. A missing row gives NaN and still fails.
    EXPECT_EQ(Real("SELECT GreenwichLongitude FROM PrimeMeridians WHERE PrimeMeridianID='PM_GREENWICH'", {}), 0.0);
}

// Checks that fixed ids are present with the expected type and base system, then rules that span
// the whole table: geocentric systems carry no ellipsoid, and geodetic ones rest on a geocentric
// one.
TEST_F(CrsDb, PredefinedSystemsExistWithTheirKinds) {
    struct Id {
        // An empty base means that the system has none, as for the ECEF and LOCAL entries.
        const char *id, *type, *base;
    };
    for (const Id& s : {Id{"CSG_WGS_84", "GEODETIC", "CSE_WGS_84"}, Id{"CSE_WGS_84", "ECEF", ""},
                        Id{"CSG_NAD83_2011", "GEODETIC", "CSE_NAD83_2011"}, Id{"CSG_NAD83_CSRS", "GEODETIC", "CSE_NAD83_CSRS"},
                        Id{"CSG_NAD83_MA11", "GEODETIC", "CSE_NAD83_MA11"}, Id{"CSG_NAD83_PA11", "GEODETIC", "CSE_NAD83_PA11"},
                        Id{"CSG_ETRS89", "GEODETIC", "CSE_ETRS89"}, Id{"CSL_LOCAL", "LOCAL", ""}}) {
        auto rows = Rows("SELECT CoordinateSystemType, BaseSystemID FROM CoordinateSystems WHERE CoordinateSystemID=?1 "
                         "AND CoordinateSystemZN=''",
                         {s.id});
        // Fatal, since the next lines index the row. Id and zone form the primary key, so the only
        // way to miss the count of 1 is that the system does not exist.
        ASSERT_EQ(rows.size(), 1u) << s.id;
        EXPECT_EQ(rows[0][0], s.type);
        EXPECT_EQ(rows[0][1], s.base);
    }
    // A geocentric system carries no ellipsoid: the datum is that of its geodetic twin.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM CoordinateSystems WHERE CoordinateSystemType='ECEF' AND EllipsoidID IS NOT NULL")[0][0], "0");
    // Counts geodetic systems that break the rule and expects none. An empty BaseSystemID counts
    // as a breach as well, because it matches no ECEF system.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM CoordinateSystems g WHERE g.CoordinateSystemType='GEODETIC' AND NOT EXISTS "
                   "(SELECT 1 FROM CoordinateSystems e WHERE e.CoordinateSystemID=g.BaseSystemID AND e.CoordinateSystemType='ECEF')")[0][0],
              "0");
    // Names are stored by object id, and a zone has an entry of its own beside that of its system:
    // CSP_HD72 is the system and ZNA_EOV, on the next line, its zone.
    EXPECT_EQ(Rows("SELECT LocalizedName FROM LocalizedNames WHERE ObjectID='CSP_HD72' AND LanguageID='en-US'")[0][0], "HD72");
    EXPECT_EQ(Rows("SELECT LocalizedName FROM LocalizedNames WHERE ObjectID='ZNA_EOV'")[0][0], "EOV");
}

// Each national id must be a second row for the same projected system as its EPSG code: other id
// and zone, but the same base, projection, ellipsoid, meridian, group and area.
TEST_F(CrsDb, NationalGridIdsCopyTheirEpsgSystems) {
    // The report layouts' own ids of IGM95 / UTM zone 32N and 33N and TUREF / TM33
    // (projinfo EPSG:5255: tmerc, lon_0 33, k 1, x_0 500000 on GRS 1980).
    const struct {
        const char *id, *zone, *epsg, *base;
    } national[] = {{"CSP_IGM95", "ZNA_UTM_ZONE_32N_W_OF_12DEG_E", "EPSG:3064", "CSG_IGM95"},
                    {"CSP_IGM95", "ZNA_UTM_ZONE_33N_E_OF_12DEG_E", "EPSG:3065", "CSG_IGM95"},
                    {"CSP_TURKEY_ITRF", "ZNA_Z3_33DEG", "EPSG:5255", "CSG_TUREF"}};
    // Holds the column list together with the FROM clause, so that both queries below read the
    // same columns in the same order and their rows can be compared whole.
    const std::string columns =
        "BaseSystemID, BaseSystemZN, CoordinateSystemType, CoordinateAxesName, ProjectionID, EllipsoidID, "
        "PrimeMeridianID, GroupID, AreaID FROM CoordinateSystems WHERE ";
    for (const auto& n : national) {
        SCOPED_TRACE(n.zone);
        const auto own = Rows("SELECT " + columns + "CoordinateSystemID=?1 AND CoordinateSystemZN=?2", {n.id, n.zone});
        // The zone condition keeps the national row itself out of the result, in case it cites the
        // same EPSG code as its source. Without it such a row would make two matches, and the
        // check for one row would fail.
        const auto epsg = Rows("SELECT " + columns + "InformationSource=?1 AND CoordinateSystemZN<>?2", {n.epsg, n.zone});
        ASSERT_EQ(own.size(), 1u);
        ASSERT_EQ(epsg.size(), 1u);
        // ProjectionID is among the columns, so equality means that both systems point to the same
        // Transformations row, not to two projections with equal values.
        EXPECT_EQ(own, epsg);
        EXPECT_EQ(own[0][0], n.base);
        // Two is one name for the system id plus one for the zone id. A name in a further language
        // would raise the count, since LocalizedNames holds a row per object and language.
        EXPECT_EQ(Rows("SELECT COUNT(*) FROM LocalizedNames WHERE ObjectID IN (?1, ?2)", {n.id, n.zone})[0][0], "2");
    }
    // Finds the projection through the zone id alone and checks its central meridian as a number,
    // because the comparison above only shows that two rows agree, not that they are right.
    auto lon0 = Real("SELECT DoubleValue FROM TransformationValues WHERE TransformationID=(SELECT ProjectionID FROM "
                     "CoordinateSystems WHERE CoordinateSystemZN='ZNA_Z3_33DEG') AND "
                     "TransformationParameterID='PAR_LONGITUDE_OF_NATURAL_ORIGIN'",
                     {});
    // 33 degrees is about 0.5759587 radians. The tolerance leaves room for just a few units in the
    // last place of a double.
    EXPECT_NEAR(lon0, 33 * 3.14159265358979323846 / 180, 1e-15);
}

// Guards the signs of the rotations. The two conventions differ only in sign, so a mix-up would
// still give plausible numbers but turn coordinates the wrong way.
TEST_F(CrsDb, DatumShiftsInTheLibrarysRotationSense) {
    // One arc-second in radians, about 4.848e-6. The expected X rotation of -0.202 arc-seconds
    // thus becomes about -9.793e-7, and the 0.085 milliarc-seconds per year of the dated shift
    // about 4.12e-10.
    const double asec = std::numbers::pi / 180 / 3600;
    // One expected stored value: the static part, the epoch year it refers to and its yearly rate.
    // Epoch and rate are 0 for a shift that does not depend on time.
    struct Value {
        const char* id;
        const char* model;
        const char* par;
        double value, epoch, rate;
    };
    // projinfo -k operation -o PROJJSON -q EPSG:1777 (Position Vector, geog2D): rotations 0.202, 0.045,
    // -2.455 arc-seconds, scale 6.7 ppm; stored in the coordinate-frame sense of MDL_HELMERT.
    // projinfo -k operation -o PROJJSON -q EPSG:8366 (time-dependent Position Vector): rates 0.085, 0.531,
    // -0.77 mas/year of rotation at epoch 1989, stored as they are: the time-dependent model rotates in the
    // position-vector sense.
    for (const Value& v : {
             Value{"TRN_DHDN_TO_WGS_84_2", "MDL_HELMERT", "PAR_X_AXIS_TRANSLATION", 598.1, 0, 0},
             Value{"TRN_DHDN_TO_WGS_84_2", "MDL_HELMERT", "PAR_X_AXIS_ROTATION", -0.202 * asec, 0, 0},
             Value{"TRN_DHDN_TO_WGS_84_2", "MDL_HELMERT", "PAR_Z_AXIS_ROTATION", 2.455 * asec, 0, 0},
             Value{"TRN_DHDN_TO_WGS_84_2", "MDL_HELMERT", "PAR_SCALE_DIFFERENCE", 6.7e-6, 0, 0},
             Value{"TRN_ITRF2014_TO_ETRF2014_1", "MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION", "PAR_X_AXIS_ROTATION", 0, 1989,
                   0.085e-3 * asec},
             Value{"TRN_ITRF2014_TO_ETRF2014_1", "MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION", "PAR_Z_AXIS_ROTATION", 0, 1989,
                   -0.77e-3 * asec}}) {
        auto rows = Rows("SELECT DoubleValue, EpochYear, RatePerYear FROM TransformationValues WHERE TransformationID=?1 AND "
                         "TransformationModelID=?2 AND TransformationParameterID=?3",
                         {v.id, v.model, v.par});
        ASSERT_EQ(rows.size(), 1u) << v.id << " " << v.par;
        // The number has passed through text, and its rounding there stays far below the relative
        // tolerance. std::stod throws on an empty text, so DoubleValue must not be NULL in these
        // rows; EpochYear and RatePerYear are declared NOT NULL.
        ExpectRelative(std::stod(rows[0][0]), v.value, v.par);
        EXPECT_EQ(std::stod(rows[0][1]), v.epoch);
        // The added 1e-25 keeps the tolerance above zero for the static shifts, whose rate is 0.
        // It is negligible beside the other part, which is about 4e-19 for a rate of 4.12e-10.
        EXPECT_NEAR(std::stod(rows[0][2]), v.rate, 1e-9 * std::fabs(v.rate) + 1e-25) << v.par;
    }
    // Static shifts join the geocentric systems, time-dependent ones the geodetic systems.
    EXPECT_EQ(Rows("SELECT SourceCoordinateSystemID, TargetCoordinateSystemID FROM Transformations WHERE "
                   "TransformationID='TRN_DHDN_TO_WGS_84_2'")[0],
              (std::vector<std::string>{"CSE_DHDN", "CSE_WGS_84"}));
    EXPECT_EQ(Rows("SELECT SourceCoordinateSystemID, TargetCoordinateSystemID FROM Transformations WHERE "
                   "TransformationID='TRN_ITRF2014_TO_ETRF2014_1'")[0],
              (std::vector<std::string>{"CSG_WGS_84_ITRF2014", "CSG_ETRF2014"}));
}

// Compares the grid file names stored as text values and the systems that the geoid connects. No
// file is opened here; ShippedEgm96Grid reads the geoid grid itself.
TEST_F(CrsDb, GridShiftsAndGeoidNameInstalledFiles) {
    auto ntv2 = Rows("SELECT v.StringValue FROM Transformations t JOIN TransformationValues v ON v.TransformationID=t.TransformationID "
                     "WHERE t.TransformationID='TRN_DHDN_TO_ETRS89_8'");
    // The join gives a row for each stored value, so a single row means that the file name is the
    // only value of this shift.
    ASSERT_EQ(ntv2.size(), 1u);
    EXPECT_EQ(ntv2[0][0], "BETA2007.gsb");
    // A geoid: from a horizontal system without vertical system to a vertical system alone.
    auto geoid = Rows("SELECT t.TransformationModelID, t.SourceCoordinateSystemID, t.TargetVerticalSystemID, v.StringValue "
                      "FROM Transformations t JOIN TransformationValues v ON v.TransformationID=t.TransformationID "
                      "WHERE t.SourceVerticalSystemID='' AND t.TargetCoordinateSystemID='' AND t.TargetVerticalSystemID<>'' "
                      "AND v.TransformationParameterID='PAR_GEOID_MODEL_FILE'");
    // Expects exactly one geoid in the database. A second one also changes the results in
    // CoordinateLibraryStatementsReadTheirRows and CatalogueStatementsReadTheirRows, so the three
    // tests have to be updated together.
    ASSERT_EQ(geoid.size(), 1u);
    EXPECT_EQ(geoid[0], (std::vector<std::string>{"MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_EGM", "CSG_WGS_84",
                                                  "CSV_EGM96", "WW15MGH.DAC"}));
    EXPECT_EQ(Rows("SELECT CoordinateSystemType FROM CoordinateSystems WHERE CoordinateSystemID='CSV_EGM96'")[0][0], "VERTICAL");
}

TEST_F(CrsDb, GroupsFormATreeUnderTheOrderedTopGroups) {
    // Top groups are recognised by a NULL parent; an empty text would break the foreign key of
    // ParentGroup to GroupID.
    auto top = Rows("SELECT GroupID FROM CoordinateSystemGroups WHERE ParentGroup IS NULL ORDER BY GroupID");
    std::vector<std::string> ids;
    for (auto& r : top) ids.push_back(r[0]);
    // The whole list is compared, so a new top group or a group that lost its parent shows up
    // here. GPR_PZ_90 comes first because P sorts before R, and the spelling must stay, as the
    // check on CSG_PZ_90_11 below expects it too.
    EXPECT_EQ(ids, (std::vector<std::string>{"GPR_PZ_90", "GRP_AFRICA", "GRP_ANTARCTICA", "GRP_ASIA", "GRP_EUROPE",
                                             "GRP_NORTH_AMERICA", "GRP_OCEANIA", "GRP_SOUTH_AMERICA", "GRP_WORLD",
                                             "GRP_WORLD_WGS_84"}));
    EXPECT_EQ(Rows("SELECT ParentGroup FROM CoordinateSystemGroups WHERE GroupID='GRP_GERMANY'")[0][0], "GRP_EUROPE");
    EXPECT_EQ(Rows("SELECT ParentGroup FROM CoordinateSystemGroups WHERE GroupID='GRP_BRAZIL'")[0][0], "GRP_SOUTH_AMERICA");
    EXPECT_EQ(Rows("SELECT ParentGroup FROM CoordinateSystemGroups WHERE GroupID='GRP_JAPAN'")[0][0], "GRP_ASIA");
    EXPECT_EQ(Rows("SELECT ParentGroup FROM CoordinateSystemGroups WHERE GroupID='GRP_NEW_ZEALAND'")[0][0], "GRP_OCEANIA");
    EXPECT_EQ(Rows("SELECT GroupID FROM CoordinateSystems WHERE CoordinateSystemID='CSG_PZ_90_11'")[0][0], "GPR_PZ_90");
    // Areas are in radians: the whole world of WGS 84.
    const char* area = "SELECT {} FROM GeographicAreas a JOIN CoordinateSystems c ON c.AreaID=a.AreaID "
                       "WHERE c.CoordinateSystemID='CSG_WGS_84'";
    // Reads one bound of the area that belongs to CSG_WGS_84. A column name cannot be a bound
    // parameter, so it is written over the "{}" in the text. Each call starts from a fresh copy,
    // which leaves the placeholder in place for the next one.
    auto bound = [&](const std::string& column) {
        std::string sql = area;
        return Real(sql.replace(sql.find("{}"), 2, column), {});
    };
    // EXPECT_DOUBLE_EQ accepts a difference of up to four units in the last place. A bound stored
    // in degrees would read 90 instead of about 1.5708.
    EXPECT_DOUBLE_EQ(bound("NorthBoundLat"), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(bound("WestBoundLon"), -std::numbers::pi);
    // Counts systems without an en-US name and expects none. The lookup goes by system id alone,
    // so the names of zones are not covered by it.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM CoordinateSystems c WHERE NOT EXISTS (SELECT 1 FROM LocalizedNames n "
                   "WHERE n.ObjectID=c.CoordinateSystemID AND n.LanguageID='en-US')")[0][0],
              "0");
}

}  // namespace

namespace {

// Three queries that count breaches and expect none. In LIKE an underscore matches any single
// character, so it is escaped to mean itself; the doubled backslash in C++ reaches SQLite as one.
// Without the escape, a name that merely ends in RATE after some other character would be counted
// too.
TEST_F(CrsDb, ModelsDeclareOnlyTheAttributesTheyTake) {
    // The writer adds _EPOCH and _RATE attributes beside a dated value itself;
    // declared as parameters too they would repeat an attribute.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM TransformationParameters WHERE TransformationParameterID LIKE '%\\_RATE' ESCAPE '\\' "
                   "OR TransformationParameterID LIKE '%\\_EPOCH' ESCAPE '\\'")[0][0],
              "0");
    // Every stored value belongs to a declared parameter of its model.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM TransformationValues v WHERE NOT EXISTS (SELECT 1 FROM TransformationParameters p "
                   "WHERE p.TransformationModelID=v.TransformationModelID AND "
                   "p.TransformationParameterID=v.TransformationParameterID)")[0][0],
              "0");
    // A projection's ellipsoid comes from its base system, never from its own values.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM TransformationValues WHERE TransformationModelID LIKE 'MPR\\_%' ESCAPE '\\' AND "
                   "TransformationParameterID IN ('PAR_SEMI_MAJOR_AXIS','PAR_FLATTENING')")[0][0],
              "0");
}

}  // namespace

namespace {

// The statements of the coordinate library's readers, exactly as it prepares them.
const std::string kTransformationHead =
    "SELECT a.TransformationID, a.TransformationModelID, a.SourceCoordinateSystemID, a.SourceCoordinateSystemZN, "
    "a.SourceVerticalSystemID, a.SourceVerticalSystemZN, a.TargetCoordinateSystemID, a.TargetCoordinateSystemZN, "
    "a.TargetVerticalSystemID, a.TargetVerticalSystemZN, a.AreaID, a.Editable, a.Preferable, a.InformationSource, "
    "a.Remarks, a.RevisionDate, b.SouthBoundLat, b.NorthBoundLat, b.WestBoundLon, b.EastBoundLon FROM Transformations a "
    "LEFT OUTER JOIN GeographicAreas b ON a.AreaID=b.AreaID";

// Runs the readers' statements against known rows. A renamed or missing column makes the prepare
// in Rows fail, and because readers take columns by position, the tests check positions as well as
// values.
TEST_F(CrsDb, CoordinateLibraryStatementsReadTheirRows) {
    auto cs = Rows("SELECT a.CoordinateSystemID, a.CoordinateSystemZN, a.BaseSystemID, a.BaseSystemZN, a.CoordinateSystemType, "
                   "a.CoordinateAxesName, a.ProjectionID, a.EllipsoidID, a.PrimeMeridianID, a.GroupID, a.AreaID, a.Editable, "
                   "a.InformationSource, a.RevisionDate, a.Remarks, b.SouthBoundLat, b.NorthBoundLat, b.WestBoundLon, "
                   "b.EastBoundLon FROM CoordinateSystems a LEFT OUTER JOIN GeographicAreas b ON a.AreaID=b.AreaID WHERE "
                   "a.CoordinateSystemID=?1 AND a.CoordinateSystemZN=?2 LIMIT 1",
                   {"CSP_HD72", "ZNA_EOV"});
    // The left outer join keeps a system that has no area; its four bounds then come back as NULL.
    // An inner join would lose the system.
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0][2], "CSG_HD72");
    EXPECT_EQ(cs[0][4], "GRID");
    // Fifteen columns of the system and four bounds of its area.
    EXPECT_EQ(cs[0].size(), 19u);

    // Only the row count matters in this check and the next one: it shows that the column names
    // exist and that the id is found.
    EXPECT_EQ(Rows("SELECT EllipsoidID,SemiMajorAxis,Flattening,Editable,InformationSource,Remarks,RevisionDate FROM "
                   "Ellipsoids WHERE EllipsoidID=?1 LIMIT 1",
                   {"ELL_GRS_1967"})
                  .size(),
              1u);
    EXPECT_EQ(Rows("SELECT PrimeMeridianID,GreenwichLongitude,Editable,InformationSource,RevisionDate,Remarks FROM "
                   "PrimeMeridians WHERE PrimeMeridianID=?1 LIMIT 1",
                   {"PM_FERRO"})
                  .size(),
              1u);
    auto params = Rows("SELECT TransformationModelID,TransformationParameterID,UnitType,Editable,ParameterOrder FROM "
                       "TransformationParameters WHERE TransformationModelID=?1 ORDER BY TransformationParameterID ASC",
                       {"MPR_TRANSVERSE_MERCATOR"});
    // The model declares eight parameters although a projection stores only five values for it,
    // because the ellipsoid's come from the base system. The catalogue test below sees those five.
    ASSERT_EQ(params.size(), 8u);  // the natural-origin five and the ellipsoid three
    // The order here is alphabetical by parameter id, which puts the false easting first. The
    // catalogue query sorts by ParameterOrder and begins with the latitude of origin.
    EXPECT_EQ(params[0][1], "PAR_FALSE_EASTING");
    EXPECT_EQ(params[0][2], "LENGTH");
    auto value = Rows("SELECT TransformationID,TransformationModelID,TransformationParameterID,DoubleValue,StringValue, "
                      "Editable,EpochYear,RatePerYear FROM TransformationValues WHERE TransformationID=?1 AND "
                      "TransformationModelID=?2 AND TransformationParameterID=?3 LIMIT 1",
                      {"PRJ_UTM_ZONE_32N", "MPR_TRANSVERSE_MERCATOR", "PAR_FALSE_EASTING"});
    ASSERT_EQ(value.size(), 1u);
    // SQLite writes a REAL as text with a decimal part, hence the ".0" for a whole number of
    // metres.
    EXPECT_EQ(value[0][3], "500000.0");
    EXPECT_EQ(Rows(kTransformationHead + " WHERE a.TransformationID=?1 LIMIT 1", {"PRJ_UTM_ZONE_32N"})[0][1],
              "MPR_TRANSVERSE_MERCATOR");

    // Between two geocentric systems, the preferred shift comes first.
    auto fromTo = Rows(kTransformationHead +
                           " WHERE a.SourceCoordinateSystemID=?1 AND a.SourceCoordinateSystemZN=?2 AND "
                           "a.SourceVerticalSystemID=?3 AND a.SourceVerticalSystemZN=?4 AND a.TargetCoordinateSystemID=?5 AND "
                           "a.TargetCoordinateSystemZN=?6 AND a.TargetVerticalSystemID=?7 AND a.TargetVerticalSystemZN=?8 "
                           "ORDER BY a.Preferable DESC, a.RevisionDate DESC",
                       {"CSE_DHDN", "", "", "", "CSE_WGS_84", "", "", ""});
    // At least two rows are needed, as the next lines look at both the first and the second.
    ASSERT_GE(fromTo.size(), 2u);
    // Column 12 of kTransformationHead is Preferable. With descending order, 1 in the first row
    // and 0 in the second mean that exactly one shift between these systems is marked as
    // preferred, so taking the first row is unambiguous.
    EXPECT_EQ(fromTo[0][12], "1");
    EXPECT_EQ(fromTo[1][12], "0");
    // The empty arguments match systems without zone or vertical part. This works only because
    // those columns hold '' when absent; a comparison of NULL with '' is not true and would drop
    // the row.
    EXPECT_GE(Rows(kTransformationHead +
                       " WHERE a.SourceCoordinateSystemID=?1 AND a.SourceCoordinateSystemZN=?2 AND a.SourceVerticalSystemID=?3 "
                       "AND a.SourceVerticalSystemZN=?4 ORDER BY a.Preferable DESC, a.RevisionDate DESC",
                   {"CSG_DHDN", "", "", ""})
                  .size(),
              2u);  // the NTv2 shifts from DHDN
    // A lower bound instead of an exact number, so further shifts into WGS 84 can be added without
    // a change here.
    EXPECT_GE(Rows(kTransformationHead +
                       " WHERE a.TargetCoordinateSystemID=?1 AND a.TargetCoordinateSystemZN=?2 AND a.TargetVerticalSystemID=?3 "
                       "AND a.TargetVerticalSystemZN=?4 ORDER BY a.Preferable DESC, a.RevisionDate DESC",
                   {"CSE_WGS_84", "", "", ""})
                  .size(),
              100u);

    auto geoids = Rows(kTransformationHead +
                           " WHERE a.SourceCoordinateSystemID<>'' AND a.SourceVerticalSystemID='' and a.SourceVerticalSystemZN='' "
                           "AND a.TargetCoordinateSystemID='' and a.TargetCoordinateSystemZN='' AND a.TargetVerticalSystemID=?1 "
                           "AND a.TargetVerticalSystemZN=?2 ORDER BY a.TransformationID ASC",
                       {"CSV_EGM96", ""});
    ASSERT_EQ(geoids.size(), 1u);
    EXPECT_EQ(geoids[0][0], "TRN_GEOID_EGM96");
    // The same search for any vertical system instead of CSV_EGM96. Equal results mean that no
    // other geoid is found, and that both statements return the same columns.
    EXPECT_EQ(Rows(kTransformationHead +
                   " WHERE a.SourceCoordinateSystemID<>'' AND a.SourceVerticalSystemID='' and a.SourceVerticalSystemZN='' AND "
                   "a.TargetCoordinateSystemID='' and a.TargetCoordinateSystemZN='' AND a.TargetVerticalSystemID<>'' ORDER BY "
                   "a.TransformationID ASC"),
              geoids);
    EXPECT_EQ(Rows("SELECT ObjectID,LanguageID,LocalizedName FROM LocalizedNames WHERE ObjectID=?1 AND LanguageID=?2 LIMIT 1",
                   {"TRN_GEOID_EGM96", "en-US"})[0][2],
              "WGS 84 to EGM96 height (1)");
}

// Checks the catalogue's joins, which differ from the readers' statements in how they combine
// tables: they list several in FROM and link them in WHERE, so a row missing from one table
// removes the whole result row.
TEST_F(CrsDb, CatalogueStatementsReadTheirRows) {
    // The geoid query of the CRS catalogue, its nine pieces joined.
    auto geoids = Rows(
        "SELECT Transformations.TransformationID, LocalizedNames.LocalizedName, LocalizedNames.LanguageID, "
        "Transformations.SourceCoordinateSystemID, Transformations.SourceCoordinateSystemZN, "
        "Transformations.SourceVerticalSystemID, Transformations.SourceVerticalSystemZN, "
        "Transformations.TargetCoordinateSystemID, Transformations.TargetCoordinateSystemZN, "
        "Transformations.TargetVerticalSystemID, Transformations.TargetVerticalSystemZN, "
        "TransformationValues.StringValue, GeographicAreas.SouthBoundLat, GeographicAreas.NorthBoundLat, "
        "GeographicAreas.WestBoundLon, GeographicAreas.EastBoundLon "
        "FROM Transformations, TransformationValues, LocalizedNames LEFT OUTER JOIN GeographicAreas ON "
        "Transformations.AreaID=GeographicAreas.AreaID "
        "WHERE SourceCoordinateSystemID<>'' AND SourceVerticalSystemID='' AND SourceVerticalSystemZN='' AND "
        "TargetCoordinateSystemID='' AND TargetCoordinateSystemZN='' AND TargetVerticalSystemID<>'' AND "
        "TransformationValues.TransformationID = Transformations.TransformationID AND TransformationParameterID = "
        "'PAR_GEOID_MODEL_FILE' AND LocalizedNames.ObjectID = Transformations.TransformationID");
    // The names are joined on ObjectID without a language, so a geoid appears once for each
    // language it is named in. One row therefore means one geoid with a name in a single language.
    ASSERT_EQ(geoids.size(), 1u);
    EXPECT_EQ(geoids[0][2], "en-US");
    EXPECT_EQ(geoids[0][11], "WW15MGH.DAC");
    // The projection parameters of a grid system in parameter order.
    auto params = Rows(
        "SELECT TransformationValues.DoubleValue, TransformationParameters.ParameterOrder, "
        "TransformationParameters.TransformationParameterID, TransformationParameters.UnitType FROM TransformationValues, "
        "TransformationParameters WHERE TransformationValues.TransformationModelID = "
        "TransformationParameters.TransformationModelID AND TransformationValues.TransformationParameterID = "
        "TransformationParameters.TransformationParameterID AND TransformationValues.TransformationID = ?1 ORDER BY "
        "TransformationParameters.ParameterOrder ASC",
        {"PRJ_UTM_ZONE_32N"});
    // Values are paired with their declarations by model and parameter id, so a declared parameter
    // without a value drops out. For this projection five of the model's eight remain.
    ASSERT_EQ(params.size(), 5u);
    EXPECT_EQ(params[0][2], "PAR_LATITUDE_OF_NATURAL_ORIGIN");
    EXPECT_EQ(params[4][2], "PAR_FALSE_NORTHING");
    // The second parameter in this order is an angle; the unit type tells a reader of the row how
    // to treat DoubleValue, which has no unit of its own.
    EXPECT_EQ(params[1][3], "ANGLE");
    // A grid system's ellipsoid through the join on EllipsoidID.
    EXPECT_EQ(Rows("SELECT Ellipsoids.EllipsoidID, SemiMajorAxis, Flattening FROM Ellipsoids, CoordinateSystems WHERE "
                   "Ellipsoids.EllipsoidID = CoordinateSystems.EllipsoidID AND CoordinateSystems.CoordinateSystemID = 'CSG_HD72'")[0][0],
              "ELL_GRS_1967");
    // A lower bound again, leaving room for more vertical systems.
    EXPECT_GE(Rows("SELECT CoordinateSystemID FROM CoordinateSystems WHERE CoordinateSystemType = 'VERTICAL'").size(), 100u);
}

}  // namespace

namespace {

// The EGM96 grid written beside the database: 721 rows from the north pole,
// 1440 columns east from Greenwich, big-endian centimetres.
TEST(ShippedEgm96Grid, PublishedLayoutAndValues) {
    std::ifstream in(MZ_EGM96_GRID, std::ios::binary);
    // istreambuf_iterator delivers the raw bytes, while istream_iterator would skip those that
    // look like white space. The extra parentheres around the first argument stop the line from
    // being parsed as a function declaration. A file that cannot be opened gives an empty vector.
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 721 rows of 1440 columns at 2 bytes make 2076480. The check is fatal because cm indexes the
    // bytes without a bounds test of its own.
    ASSERT_EQ(b.size(), 2076480u);
    // Returns the height in centimetres at a grid node. Nodes are a quarter of a degree apart, so
    // row = (90 - latitude) * 4 and column = east longitude * 4. The equator is row 360, and 90
    // degrees east is column 360.
    auto cm = [&](int row, int col) {
        // Two bytes per node, row after row. Row 360 and column 360 give (360 * 1440 + 360) * 2 =
        // 1037520.
        const size_t k = (size_t(row) * 1440 + col) * 2;
        // The high byte comes first, and the cast to int16_t restores the sign. The bytes 0xE7 and
        // 0x4C form 59212 unsigned, which is 59212 - 65536 = -6324.
        return static_cast<int16_t>(static_cast<uint16_t>(b[k] << 8 | b[k + 1]));
    };
    // cct +proj=vgridshift +grids=egm96_15.gtx at the nodes (geoid height N):
    // (0, 0) 17.1616 m; (90N) 13.6062 m; (90S) -29.5338 m; (0N, 90E) -63.2356 m
    EXPECT_EQ(cm(360, 0), 1716);
    EXPECT_EQ(cm(0, 0), 1361);
    // The last row is the south pole, a single point on the ground, so the column chosen does not
    // matter for the expected height.
    EXPECT_EQ(cm(720, 700), -2953);
    // At 90 degrees east the column is no longer 0, so this node would show columns that run
    // westwards or start at another meridian.
    EXPECT_EQ(cm(360, 360), -6324);
}

}  // namespace
