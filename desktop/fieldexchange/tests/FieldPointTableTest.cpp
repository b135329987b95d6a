// The field-point table's query over an imported device folder: the rows,
// the displayed coordinate by kind, the sort clauses, the filters (ids only),
// the stored layout's acceptance and the commands that write the points.
#include "fieldexchange/FieldAntennaChange.h"
#include "fieldexchange/FieldImport.h"
#include "fieldexchange/FieldSnap.h"
#include "fieldexchange/FieldPointTable.h"

#include "CoordSysTestSupport.h"
#include "FieldExchangeTestSupport.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/ProgramRecordset.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

namespace qvx {
namespace {

namespace fs = std::filesystem;

class FieldPointTable : public test::CoordSysFixture {
protected:
    void SetUp() override {
        // The base fixture has to run first, because project_ and param_ are used on the next line
        // and in building the manager.
        test::CoordSysFixture::SetUp();
        properties_ = std::make_unique<TQVX_ProjectProperties>(project_.get(), param_.get());
        properties_->ProjectFolder = dir_.string() + "/";
        manager_ = std::make_unique<TQVX_ProcessManager>(project_.get(), param_.get(), properties_.get(), nullptr);
        // The hooks go onto the manager before the import, which runs through that same manager.
        test::InstallProjectCoordSysHooks(*manager_);
        // A failed import is fatal here: GoogleTest then skips the test body but still calls
        // TearDown.
        ASSERT_TRUE(test::ImportJob1(*manager_, dir_));
    }
    void TearDown() override {
        // Released in reverse order of creation. The manager was built with a raw pointer to
        // properties_, and both were built with project_ and param_, so the base fixture is torn
        // down last.
        manager_.reset();
        properties_.reset();
        test::CoordSysFixture::TearDown();
    }
    // PointName -> (rows, X of the first row) of a query.
    std::vector<std::string> Names(const std::string& sql) {
        // Query order and repeated names are both kept. The sort test depends on the order, and
        // the row-count test depends on a point appearing once per row.
        std::vector<std::string> out;
        auto rs = project_->OpenRecordset(sql);
        while (!rs->Eof()) {
            out.push_back(rs->GetString("PointName"));
            rs->MoveNext();
        }
        return out;
    }
    std::unique_ptr<TQVX_ProjectProperties> properties_;
    std::unique_ptr<TQVX_ProcessManager> manager_;
};

TEST_F(FieldPointTable, ListsThePointsWithCoordinatesAndTheKindsCoordinate) {
    const auto names = Names(FieldPointQuery(false, {}, " ORDER BY PointName"));
    ASSERT_FALSE(names.empty());
    // Every listed point has a coordinate row and an object of a map.
    int bare = 0;
    {
        dao::Variant v;
        project_->QueryValue("SELECT Count(*) FROM AldoraPoint WHERE PointID NOT IN (SELECT PointID FROM AldoraCoord)", {}, 0, v);
        bare = v.AsInt32();
    }
    // The expected count is taken over AldoraComp, not AldoraPoint, so a point used by two objects
    // counts twice. The IN test keeps a point with several coordinate rows from counting more than
    // once per object.
    dao::Variant listed;
    project_->QueryValue(
        "SELECT Count(*) FROM AldoraComp INNER JOIN AldoraObject ON AldoraComp.ObjectID = "
        "AldoraObject.ObjectID WHERE AldoraComp.PointID IN (SELECT PointID FROM AldoraCoord)",
        {}, 0, listed);
    EXPECT_EQ(static_cast<int>(names.size()), listed.AsInt32());
    (void)bare;
    // P1 is an RTK vector from a reference point (kind 7): the shown X is the
    // reference point's plus the vector; its base columns are the reference point's.
    auto rs = project_->OpenRecordset(FieldPointQuery(false, {}, " ORDER BY PointName"));
    bool found = false;
    while (!rs->Eof()) {
        if (rs->GetString("PointName") == "P1") {
            found = true;
            // The expected values are worked out separately from the tested query: P1's SiteID
            // leads to its ReferencePoint row, whose X is added to the stored vector. A reference
            // X of 100 and a vector X of 5 would give 105 for X and 100 for BX.
            auto c = project_->OpenRecordsetBound(
                "SELECT C.X + R.X AS X, R.X AS BX, R.Name FROM (AldoraPoint P INNER JOIN AldoraCoord C ON C.PointID = P.PointID) "
                "INNER JOIN ReferencePoint R ON R.PointID = P.SiteID WHERE P.PointID = ?",
                {dao::Variant(rs->GetInteger("PointID"))});
            EXPECT_NEAR(rs->GetDouble("X"), c->GetDouble("X"), 1e-6);
            EXPECT_NEAR(rs->GetDouble("BX"), c->GetDouble("BX"), 1e-6);
            EXPECT_EQ(rs->GetString("SnapBaseName"), c->GetString("Name"));
            EXPECT_EQ(rs->GetString("SnapName"), "");
            // State 4 is the value that FieldPointStateText shows as RTK-Fix.
            EXPECT_EQ(rs->GetInteger("State"), 4);
        }
        rs->MoveNext();
    }
    // Without this check the test would pass with nothing compared if P1 were absent from the
    // rows.
    EXPECT_TRUE(found);
}

TEST_F(FieldPointTable, TwoObjectsTwoRowsNoCoordinateNoRowShowVertexOwnErrors) {
    dao::Variant p1, map;
    project_->QueryValue("SELECT PointID FROM AldoraPoint WHERE PointName = 'P1'", {}, 0, p1);
    project_->QueryValue("SELECT MapID FROM AldoraMap", {}, 0, map);
    const int32_t id = p1.AsInt32();
    // Counts the rows named P1 in an unfiltered query; each true comparison adds one.
    auto count = [&](bool vertex) {
        int n = 0;
        for (const std::string& name : Names(FieldPointQuery(vertex, {}, {}))) n += name == "P1";
        return n;
    };
    // P1 must start in exactly one object, or the counts of 2 further down would prove nothing
    // about the added one.
    ASSERT_EQ(count(false), 1);
    project_->ExecuteBound("INSERT INTO AldoraObject (MapID, Type, ObjectName) VALUES (?, 0, 'Second')", {map});
    dao::Variant second;
    // The new object's key is read back as the highest ObjectID, so this has to come before any
    // other insert into that table. The point and coordinate keys below are fetched the same way.
    project_->QueryValue("SELECT Max(ObjectID) FROM AldoraObject", {}, 0, second);
    project_->ExecuteBound("INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (?, ?, 0)", {second, dao::Variant(id)});
    EXPECT_EQ(count(false), 2);
    // A point without a coordinate row is not listed.
    project_->ExecuteBound("INSERT INTO AldoraPoint (PointName, PointType) VALUES ('Bare', 0)", {});
    dao::Variant bare;
    project_->QueryValue("SELECT Max(PointID) FROM AldoraPoint", {}, 0, bare);
    // Bare is put into the same object as P1, so the lack of a coordinate row is what keeps it out
    // of the list.
    project_->ExecuteBound("INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (?, ?, 0)", {second, bare});
    const auto names = Names(FieldPointQuery(true, {}, {}));
    EXPECT_EQ(std::count(names.begin(), names.end(), "Bare"), 0);
    // A second coordinate row with its own antenna: Show vertex lists both, each with its height.
    project_->ExecuteBound("INSERT INTO AldoraCoord (PointID, CoordType, X, Y, Z) VALUES (?, 3, 1, 2, 3)", {dao::Variant(id)});
    dao::Variant coord;
    project_->QueryValue("SELECT Max(CoordID) FROM AldoraCoord", {}, 0, coord);
    project_->ExecuteBound("INSERT INTO AldoraError (CoordID, AntH) VALUES (?, 2.25)", {coord});
    // The number of coordinate rows is counted, not assumed, since the import may have stored more
    // than one for P1. With two rows and two objects, Show vertex has to give 2 * 2 = 4 rows,
    // while the plain list stays at 2.
    const int perObject = [&] {
        dao::Variant v;
        project_->QueryValue("SELECT Count(*) FROM AldoraCoord WHERE PointID = " + std::to_string(id), {}, 0, v);
        return v.AsInt32();
    }();
    EXPECT_EQ(count(false), 2);
    EXPECT_EQ(count(true), 2 * perObject);
    RFieldPointFilters f;
    f.Points = std::to_string(id);
    std::vector<double> heights;
    auto rs = project_->OpenRecordset(FieldPointQuery(true, f, {}));
    while (!rs->Eof()) {
        // Rows without an antenna height are passed over before the value is read as a number.
        if (!rs->GetValue("AntH").IsNull()) heights.push_back(rs->GetDouble("AntH"));
        rs->MoveNext();
    }
    // 2.25 belongs to the row added above and 1.5 to the imported one. Finding both shows that
    // each coordinate row brings the height of its own error row, not one height shared by the
    // point.
    EXPECT_NE(std::find(heights.begin(), heights.end(), 2.25), heights.end());
    EXPECT_NE(std::find(heights.begin(), heights.end(), 1.5), heights.end());
}

TEST_F(FieldPointTable, SortsByTheClauseAndFiltersByIdsOnly) {
    auto up = Names(FieldPointQuery(false, {}, FieldPointOrderFor("POINTNAME", true)));
    auto down = Names(FieldPointQuery(false, {}, FieldPointOrderFor("POINTNAME", false)));
    ASSERT_GE(up.size(), 2u);
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
    // Reversing the descending list must give the ascending one exactly. Points with equal names
    // cannot upset this, because only the names are compared.
    std::reverse(down.begin(), down.end());
    EXPECT_EQ(up, down);
    // A field with no sort clause gives an empty string, which leaves the query without an ORDER
    // BY.
    EXPECT_EQ(FieldPointOrderFor("CODENUM", true), "");
    // Base columns sort by the same expression the query computes for them. The clause starts with
    // a space because it is appended directly to the query text.
    EXPECT_EQ(FieldPointOrderFor("BY", false), " ORDER BY " + FieldPointBaseExpr('Y') + " DESC");
    // Every clause of the table runs.
    for (const char* f : {"POINTID", "OBJTYPE", "MAPNAME", "OBJECTTIME", "POINTTIME", "STATE", "QRL", "MEDIA", "PICTURES",
                          "SNAPNAME", "SNAPBASENAME", "X", "BZ", "ANTHEIGHT", "RNAME", "CORDSYSID"})
        EXPECT_NO_THROW(Names(FieldPointQuery(true, {}, FieldPointOrderFor(f, true)))) << f;

    dao::Variant p1;
    project_->QueryValue("SELECT PointID FROM AldoraPoint WHERE PointName = 'P1'", {}, 0, p1);
    RFieldPointFilters f;
    // If the tail reached the SQL, its OR would match every point, so exactly one returned row
    // shows that only ids were used.
    f.Points = std::to_string(p1.AsInt32()) + " ,0) OR (1=1";
    const auto one = Names(FieldPointQuery(false, f, {}));
    ASSERT_EQ(one.size(), 1u);  // the injected text is dropped, the id stays
    EXPECT_EQ(one[0], "P1");
    // Empty and non-numeric entries are dropped, while order, duplicates and negative ids are
    // kept: five entries go in and three come out.
    EXPECT_EQ(JoinFilterIds({"3", "", "x", "3", "-2"}), "3 ,3 ,-2");
    f = {};
    f.Maps = "999999";
    EXPECT_TRUE(Names(FieldPointQuery(false, f, {})).empty());
}

TEST_F(FieldPointTable, RecognizeAndRecognizedTextAreWrittenForThePoint) {
    dao::Variant p1;
    project_->QueryValue("SELECT PointID FROM AldoraPoint WHERE PointName = 'P1'", {}, 0, p1);
    const int32_t id = p1.AsInt32();
    auto value = [&](const char* column) {
        dao::Variant v;
        project_->QueryValue(std::string("SELECT ") + column + " FROM AldoraPoint WHERE PointID = " + std::to_string(id), {}, 0,
                             v);
        return v;
    };
    SetFieldPointRecognize(*project_, id, true);
    // True is stored as -1, not 1, so SQL that compares this column with 1 would miss it.
    EXPECT_EQ(value("Recognize").AsInt32(), -1);
    SetFieldPointRecognize(*project_, id, false);
    EXPECT_EQ(value("Recognize").AsInt32(), 0);
    project_->ExecuteBound("UPDATE AldoraPoint SET RecognizeText = ? WHERE PointID = ?",
                           {dao::Variant(std::string("two")), dao::Variant(id)});
    ClearFieldPointRecognizedText(*project_, {id});
    EXPECT_EQ(value("RecognizeText").AsString(), "");
    // The list of points sharing a base includes the point that was asked about; an unknown id
    // gives an empty list.
    const auto same = FieldPointsOfSameBase(*project_, id);
    EXPECT_NE(std::find(same.begin(), same.end(), id), same.end());
    EXPECT_TRUE(FieldPointsOfSameBase(*project_, 987654).empty());
}

// Latitude, longitude and height of an earth-centred position by GeographicLib.
std::array<double, 3> Geodetic(const std::array<double, 3>& xyz) {
    // CartConvert with -r turns earth-centred coordinates into latitude, longitude and height,
    // giving a check that does not use the project's own conversion. Six decimals pass metres on
    // to the micrometre, far finer than the 1e-4 m tolerance on the height.
    char command[256];
    std::snprintf(command, sizeof command, "echo '%.6f %.6f %.6f' | CartConvert -r -p 9 2>&1", xyz[0], xyz[1], xyz[2]);
    // NaN marks failure. If the tool is missing, its error text comes down the same pipe, fscanf
    // cannot read three numbers, and the caller's isnan check fails the test.
    std::array<double, 3> out{NAN, NAN, NAN};
    if (FILE* p = ::popen(command, "r")) {
        if (std::fscanf(p, "%lf %lf %lf", &out[0], &out[1], &out[2]) != 3) out = {NAN, NAN, NAN};
        ::pclose(p);
    }
    return out;
}

TEST_F(FieldPointTable, AntennaHeightChangeMovesThePointDownAndStoresOnlyTheHeight) {
    dao::Variant p1;
    project_->QueryValue("SELECT PointID FROM AldoraPoint WHERE PointName = 'P1'", {}, 0, p1);
    const int32_t id = p1.AsInt32();
    RFieldPointFilters f;
    f.Points = std::to_string(id);
    // Reads only the first row, so the filter must leave P1 with a row in the list.
    auto position = [&] {
        auto rs = project_->OpenRecordset(FieldPointQuery(false, f, {}));
        return std::array<double, 3>{rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
    };
    auto error = [&] {
        return project_->OpenRecordsetBound(
            "SELECT E.* FROM AldoraError E INNER JOIN AldoraCoord C ON C.CoordID = E.CoordID WHERE C.PointID = ?",
            {dao::Variant(id)});
    };
    {
        auto e = error();
        ASSERT_FALSE(e->Eof());
        ASSERT_NEAR(e->GetDouble("AntH"), 1.5, 1e-9);
    }
    const auto before = Geodetic(position());
    auto e0 = error();
    // Type and north offset are copied out before the recordset is released, so they can be
    // compared after the change.
    const std::string type = e0->GetString("AntID");
    const double north = e0->GetDouble("AntNO");
    e0.reset();
    RFieldAntennaChange none;
    // Scope 0 selects one point by its id; the polyline test uses scope 2 with an object id. A
    // change with no member set writes nothing and returns 0.
    EXPECT_EQ(ApplyFieldAntennaChange(*project_, param_.get(), FieldScopeClause(0, id, {}), none, false), 0);
    RFieldAntennaChange change;
    // Raising the antenna from 1.5 to 1.6 m while its measured position stays put lowers the point
    // by 0.1 m, hence the expected -0.100 below.
    change.Height = 1.6;
    EXPECT_GT(ApplyFieldAntennaChange(*project_, param_.get(), FieldScopeClause(0, id, {}), change, false), 0);
    const auto after = Geodetic(position());
    ASSERT_FALSE(std::isnan(before[0]) || std::isnan(after[0]));
    // 1e-9 degree of latitude is about 0.1 mm on the ground, so the shift has to be purely
    // vertical.
    EXPECT_NEAR(after[0], before[0], 1e-9);
    EXPECT_NEAR(after[1], before[1], 1e-9);
    EXPECT_NEAR(after[2] - before[2], -0.100, 1e-4);
    auto e = error();
    EXPECT_NEAR(e->GetDouble("AntH"), 1.6, 1e-12);
    EXPECT_EQ(e->GetString("AntID"), type);
    EXPECT_EQ(e->GetDouble("AntNO"), north);
    // The selection scope writes integers only; an empty selection matches nothing.
    EXPECT_EQ(FieldScopeClause(6, 0, {}), " WHERE (AldoraComp.PointID in (0))");
    EXPECT_EQ(FieldScopeClause(5, 0, {}), " WHERE AldoraMap.MapType in (0)");
}

TEST_F(FieldPointTable, APolylineMovesEveryVertexByOneVector) {
    dao::Variant object;
    project_->QueryValue("SELECT ObjectID FROM AldoraObject WHERE ObjectName = 'Line 1'", {}, 0, object);
    ASSERT_NE(object.AsInt32(), 0);
    auto coords = [&] {
        // Keyed by CoordID so that each vertex is compared with itself, whatever order the rows
        // come back in.
        std::map<int32_t, std::array<double, 3>> out;
        auto rs = project_->OpenRecordsetBound(
            "SELECT C.CoordID, C.X, C.Y, C.Z FROM AldoraCoord C INNER JOIN AldoraComp M ON M.PointID = C.PointID WHERE "
            "M.ObjectID = ?",
            {dao::Variant(object.AsInt32())});
        while (!rs->Eof()) {
            out[rs->GetInteger("CoordID")] = {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
            rs->MoveNext();
        }
        return out;
    };
    const auto before = coords();
    ASSERT_GE(before.size(), 2u);
    RFieldAntennaChange change;
    change.North = 0.25;
    // The last argument is true here and false in the single-point test. If each vertex used its
    // own local north, the vectors would differ slightly from one vertex to the next and fail the
    // 1e-12 comparison below.
    ASSERT_GT(ApplyFieldAntennaChange(*project_, param_.get(), FieldScopeClause(2, object.AsInt32(), {}), change, true), 0);
    const auto after = coords();
    std::optional<std::array<double, 3>> first;
    for (const auto& [id, xyz] : before) {
        auto it = after.find(id);
        ASSERT_NE(it, after.end());
        // Rows without an error row do not move; the others move alike.
        const std::array<double, 3> d = {it->second[0] - xyz[0], it->second[1] - xyz[1], it->second[2] - xyz[2]};
        if (std::hypot(d[0], d[1], d[2]) < 1e-12) continue;
        EXPECT_NEAR(std::hypot(d[0], d[1], d[2]), 0.25, 1e-9);
        if (!first)
            first = d;
        else
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(d[k], (*first)[k], 1e-12);
    }
    // Makes sure at least one vertex moved; otherwise the loop could skip every row and still
    // pass.
    EXPECT_TRUE(first);
}

TEST_F(FieldPointTable, SnapCaptionsManualRowsAndTheAutomaticBaseSnap) {
    dao::Variant p1, site;
    project_->QueryValue("SELECT PointID FROM AldoraPoint WHERE PointName = 'P1'", {}, 0, p1);
    const int32_t id = p1.AsInt32();
    auto point = project_->OpenRecordsetBound("SELECT SiteID, SiteBaseID FROM AldoraPoint WHERE PointID = ?", {dao::Variant(id)});
    // Both ids are read before any snapping, because the automatic snap later replaces the point's
    // SiteID.
    const int32_t reference = point->GetInteger("SiteID"), baseId = point->GetInteger("SiteBaseID");
    point.reset();
    // The kind decides before the id does: the same reference id gives None for kind 7 and its
    // name for kind 9, while kind 8 says Manual. An id that is not found leaves the brackets
    // empty.
    EXPECT_EQ(CoordKindCaption(*project_, 7, reference), "snaped to [None]");
    EXPECT_EQ(CoordKindCaption(*project_, 8, 1), "snaped to Manual");
    EXPECT_EQ(CoordKindCaption(*project_, 9, reference), "snaped to [BASE1]");
    EXPECT_EQ(CoordKindCaption(*project_, 9, 987654), "snaped to []");
    EXPECT_EQ(CoordKindCaption(*project_, 10, 987654), "snaped to []");

    // The same typed base twice (three decimals) is one row.
    const int32_t a = UpsertBaseCoord(*project_, 2849000.123, 2195000.456, 5249000.789);
    EXPECT_EQ(UpsertBaseCoord(*project_, 2849000.123, 2195000.456, 5249000.789), a);
    EXPECT_NE(UpsertBaseCoord(*project_, 2849000.124, 2195000.456, 5249000.789), a);
    const int32_t c = UpsertManualCoord(*project_, id, 8, 1, 2, 3);
    // A manual coordinate is kept per point and kind, not per value, so the second call returns
    // the existing row although the numbers differ.
    EXPECT_EQ(UpsertManualCoord(*project_, id, 8, 4, 5, 6), c);

    // Sites north of the point's base: one at 99.99 m, one at 100 m.
    auto b = project_->OpenRecordsetBound("SELECT X, Y, Z FROM AldoraBaseCoord WHERE BCoordID = ?", {dao::Variant(baseId)});
    const Vec3 base = {b->GetDouble("X"), b->GetDouble("Y"), b->GetDouble("Z")};
    b.reset();
    double lat, lon, h;
    XYZToBLH(base[0], base[1], base[2], nullptr, lat, lon, h);
    auto at = [&](double north) {
        Vec3 xyz;
        // Metres north are divided by an approximate earth radius and turned into degrees, so 100
        // m becomes about 0.0009 degree. This is not exact, which is why the wanted distance is
        // searched for below.
        BLHToXYZ(lat + north / 6364000.0 * 180 / M_PI, lon, h, nullptr, xyz[0], xyz[1], xyz[2]);
        return xyz;
    };
    // The step that gives a horizontal distance just below or at the bound.
    auto solve = [&](double distance, bool below) {
        // Bisection between 90 and 110 m north. lo always stays below the wanted distance and hi
        // at or above it, and 200 halvings bring them as close as doubles allow. Returning lo or
        // hi therefore picks the side of the bound.
        double lo = 90, hi = 110;
        for (int i = 0; i < 200; ++i) {
            const double mid = (lo + hi) / 2;
            (HorizontalDistanceXYZ(at(mid), base) < distance ? lo : hi) = mid;
        }
        return at(below ? lo : hi);
    };
    auto addSite = [&](int32_t siteId, const Vec3& xyz) {
        project_->ExecuteBound("INSERT INTO Site (SiteID, SiteName, X, Y, Z) VALUES (?, ?, ?, ?, ?)",
                               {dao::Variant(siteId), dao::Variant("S" + std::to_string(siteId)), dao::Variant(xyz[0]),
                                dao::Variant(xyz[1]), dao::Variant(xyz[2])});
        project_->ExecuteBound("INSERT INTO Recordset (SiteID, FileID, Name) VALUES (?, ?, ?)",
                               {dao::Variant(siteId), dao::Variant(siteId + 1000), dao::Variant(std::string("R"))});
    };
    addSite(9001, solve(100.0, false));
    EXPECT_GE(HorizontalDistanceXYZ(solve(100.0, false), base), 100.0);
    // The site at 100 m or a hair more is the only one added so far, so a result of 0 shows that
    // the limit itself is out of reach.
    EXPECT_EQ(AutoSnapBasesToSites(*project_, {id}), 0);
    addSite(9002, solve(99.99, true));
    // The site just under 99.99 m is taken, while the farther one is still in the table and still
    // ignored.
    EXPECT_EQ(AutoSnapBasesToSites(*project_, {id}), 1);
    auto snapped = project_->OpenRecordsetBound("SELECT ActiveC, SiteID FROM AldoraPoint WHERE PointID = ?", {dao::Variant(id)});
    // Snapping to a site switches the active kind to 5 and overwrites SiteID with the site's id.
    EXPECT_EQ(snapped->GetInteger("ActiveC"), 5);
    EXPECT_EQ(snapped->GetInteger("SiteID"), 9002);
    snapped.reset();
    // "Free" restores kind 4; no points, no writes.
    EXPECT_EQ(ApplyFieldSnap(*project_, {id}, 4, std::nullopt, true), 1);
    EXPECT_EQ(ApplyFieldSnap(*project_, {}, 9, reference, false), 0);
    (void)site;
}

TEST(FieldPointLayout, AcceptedByFieldNamesAndDamagedBlobsGiveNothing) {
    auto fields = FieldPointDefaultFields();
    ASSERT_EQ(fields.size(), 37u);
    EXPECT_TRUE(FieldPointLayoutAccepted(fields));
    // Without CodeNum and Code (35 fields) it serves as well.
    auto short35 = fields;
    std::erase_if(short35, [](const TFieldLayoutEntry& e) { return e.Name == "CodeNum" || e.Name == "Code"; });
    EXPECT_TRUE(FieldPointLayoutAccepted(short35));
    auto missing = fields;
    // Removing only the second field leaves 36, and the layout is refused.
    missing.erase(missing.begin() + 1);
    EXPECT_FALSE(FieldPointLayoutAccepted(missing));
    auto retyped = fields;
    // The names still match here, so the refusal shows that data types are compared too.
    retyped[1].DataType = 3;
    EXPECT_FALSE(FieldPointLayoutAccepted(retyped));
    // A hidden column stays hidden through the blob; half a blob reads as nothing.
    fields[5].Visible = false;
    const auto blob = WriteFieldLayout(fields);
    ASSERT_FALSE(blob.empty());
    const auto back = ReadFieldLayout(blob);
    ASSERT_TRUE(back);
    EXPECT_FALSE((*back)[5].Visible);
    // A blob cut short gives no layout at all, not the fields that could still be read.
    EXPECT_FALSE(ReadFieldLayout(std::span<const uint8_t>(blob.data(), blob.size() / 2)));
}

TEST(FieldPointText, StateAndCommentLine) {
    // Codes without a caption, such as 7 and -1, give an empty text.
    const std::map<int, std::string> states = {{0, "NACK"}, {3, "RTK-Float"}, {4, "RTK-Fix"}, {6, "TRAJ-POS"}, {7, ""}, {-1, ""}};
    for (const auto& [s, text] : states) EXPECT_EQ(FieldPointStateText(s), text) << s;
    // A comment is flattened to one line: the tab becomes a dash between spaces, and the CR LF
    // pair becomes one bar, not two.
    EXPECT_EQ(FieldPointCommentLine("a\tb\r\nc"), "a - b | c");
}

}  // namespace
}  // namespace qvx
