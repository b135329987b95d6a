// The manager's caches and map support: field coordinate systems found by
// their definition, the favourites written when the cache is empty, styles
// by id, one-column updates, extents across 180 degrees and the nearest
// object of the map's snapping. The coordinate systems are doubles that
// the hooks of the coordinate-system subsystem hand out.
#include "ManagerFixture.h"

#include "core/GeoRoutines.h"
#include "project/Line.h"

#include <gtest/gtest.h>

#include <map>

using namespace qvx;
using managertest::Fixture;

namespace {

// Cached systems as the coordinate-system subsystem would describe them;
// the manager only holds them.
struct SystemDoubles {
    // Owns the records behind the handles that Add gives out. A handle owns nothing, so these
    // records have to live as long as any manager that may still look at one.
    std::vector<std::unique_ptr<TQVX_ProcessManager::RCoordSysInfo>> systems;
    // Stores a record and returns a pointer to it dressed as a coordinate system. The shared_ptr
    // is built on an empty owner, so it is not null and yet deletes nothing when the last copy
    // goes; the record is freed with the vector of systems.
    std::shared_ptr<TQVX_YQVCoordSys> Add(int id, const std::string& definition, const std::string& guid) {
        auto info = std::make_unique<TQVX_ProcessManager::RCoordSysInfo>();
        info->CoordSysID = id;
        info->Name = "CS" + std::to_string(id);
        info->Kind = "GRID";
        info->Definition = definition;
        StringToGUID(guid, info->SysGuid);
        // The address has to be taken before the move, which leaves info null. It stays valid when
        // the vector grows, because the vector moves the unique_ptrs and not the records.
        auto* p = info.get();
        systems.push_back(std::move(info));
        // an opaque handle: the double's record stands behind it
        return std::shared_ptr<TQVX_YQVCoordSys>(std::shared_ptr<void>(), reinterpret_cast<TQVX_YQVCoordSys*>(p));
    }
    // Turns a handle back into its record. This works for handles made by Add alone, since a real
    // coordinate system has no such record at its address.
    static TQVX_ProcessManager::RCoordSysInfo& Of(const TQVX_YQVCoordSys& s) {
        return *reinterpret_cast<TQVX_ProcessManager::RCoordSysInfo*>(const_cast<TQVX_YQVCoordSys*>(&s));
    }
    // The hooks capture nothing: each finds its record through the handle it is given. One
    // installation therefore serves systems added later too, as the tests do after calling it.
    void Install(TQVX_ProcessManager& m) {
        // The lambda's deduced return type is a plain value, so the manager gets a copy of the
        // record; a change to it reaches the double through SetGuid.
        m.CoordSysHooks.Describe = [](const TQVX_YQVCoordSys& s) { return Of(s); };
        m.CoordSysHooks.SetGuid = [](TQVX_YQVCoordSys& s, const TGUID& g) { Of(s).SysGuid = g; };
    }
};

// Written with braces and capital letters, because the tests compare them as text with what
// GUIDToString returns.
const char* const kGuidA = "{11111111-2222-3333-4444-555555555555}";
const char* const kGuidB = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";

}  // namespace

// The lookup drops blanks, tabs and line feeds from both definitions before it matters, while a
// carriage return makes them differ. TQVX_ProcessManager::SameTextIgnoringBlanks, tested
// elsewhere, treats a CR LF pair as blank, so the two rules are not interchangeable.
TEST(ManagerCaches, FieldCoordSysIgnoresBlanksTabsAndLineFeedsButNotCarriageReturns) {
    SystemDoubles d;  // outlives the manager, which describes its systems when it ends
    Fixture f;
    d.Install(*f.manager);
    const std::string stored = "<TRANSFORM_LIST A=\"1\"\tB=\"2\">\n  <TRANSFORM NAME=\"x\"/>\n</TRANSFORM_LIST>";
    // Systems 7 and 8 share a GUID and differ in definition. Getting 8 below shows that the
    // definition decides, not the GUID or the place in the cache.
    f.manager->FieldCoordSystems.push_back(d.Add(7, "<X/>", kGuidA));
    f.manager->FieldCoordSystems.push_back(d.Add(8, stored, kGuidA));
    // definition given, found
    const std::pair<std::string, bool> cases[] = {
        {stored, true},
        {"<TRANSFORM_LIST  A=\"1\" B=\"2\"><TRANSFORM\tNAME=\"x\"/></TRANSFORM_LIST>\n", true},
        {"<TRANSFORM_LISTA=\"1\"B=\"2\"><TRANSFORMNAME=\"x\"/></TRANSFORM_LIST>", true},
        {"<TRANSFORM_LIST A=\"1\"\tB=\"2\">\r\n  <TRANSFORM NAME=\"x\"/>\r\n</TRANSFORM_LIST>", false},
        {"<TRANSFORM_LIST A=\"1\"\tB=\"3\"/>", false},
    };
    // The third case has no blanks left at all, even between attributes, and still matches. The
    // fourth differs from the stored text by its two carriage returns alone, and the fifth by its
    // content.
    for (const auto& [given, found] : cases) {
        TQVX_YQVCoordSys* s = f.manager->FindFieldCoordSys(given, kGuidA);
        EXPECT_EQ(s != nullptr, found) << given;
        if (s) {
            EXPECT_EQ(SystemDoubles::Of(*s).CoordSysID, 8);
        }
    }
    // another GUID is taken over by the cached system and its row
    f.db.project->ExecuteBound("INSERT INTO AldoraCoordSys (CoordSysID, Name) VALUES (8, 'CS8')", {});
    // The row inserted above leaves SysGuid out, so the GUID read back from it below can only have
    // been written by this call.
    TQVX_YQVCoordSys* s = f.manager->FindFieldCoordSys(stored, kGuidB);
    ASSERT_TRUE(s);
    EXPECT_EQ(GUIDToString(SystemDoubles::Of(*s).SysGuid), kGuidB);
    auto rs = f.db.project->OpenRecordset("SELECT * FROM AldoraCoordSys WHERE CoordSysID = 8");
    TGUID g;
    rs->GetGUID("SysGuid", g);
    EXPECT_EQ(GUIDToString(g), kGuidB);
    // The definition is cached, yet a GUID text that cannot be parsed still raises instead of
    // being ignored.
    EXPECT_THROW(f.manager->FindFieldCoordSys(stored, "not a guid"), ExceptionQVX);
}

// AddFieldCoordSys reads the system, zone and vertical system from the attributes of the list's
// opening tag. The sample mixes a tab with blanks as separators and a lower-case attribute name
// with upper-case ones, and both must be read.
TEST(ManagerCaches, FieldCoordSysRowTakesTheTargetOfTheTransformList) {
    Fixture f;
    const std::string definition =
        "  <TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\"\ttarget_coordinate_system_id=\"CSP_UTM\" "
        "TARGET_COORDINATE_SYSTEM_ZN=\"ZNA_33N\" TARGET_VERTICAL_SYSTEM_ID=\"\"><TRANSFORM/></TRANSFORM_LIST>\r\n";
    f.manager->AddFieldCoordSys("UTM 33", 3, kGuidA, definition);
    auto rs = f.db.project->OpenRecordset("SELECT * FROM AldoraCoordSys WHERE Name = 'UTM 33'");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetString("SystemID"), "CSP_UTM");
    EXPECT_EQ(rs->GetString("SystemZN"), "ZNA_33N");
    // The attribute is there but empty, and is stored as Null rather than as an empty text.
    EXPECT_TRUE(rs->GetValue("VSystemID").IsNull());
    // The definition is stored trimmed: two leading blanks and the closing CR LF make four
    // characters, hence size minus 4 from position 2.
    EXPECT_EQ(rs->GetString("Datum"), definition.substr(2, definition.size() - 4));
    TGUID g;
    rs->GetGUID("SysGuid", g);
    EXPECT_EQ(GUIDToString(g), kGuidA);
    // Adding writes the row and leaves the cache alone.
    EXPECT_TRUE(f.manager->FieldCoordSystems.empty());
    // The quote is never closed, so the tag cannot be read and the call raises.
    EXPECT_THROW(f.manager->AddFieldCoordSys("bad", 3, kGuidA, "<TRANSFORM_LIST A=\"1>"), ExceptionQVX);
}

// Saving replaces the rows that are neither favourite nor user-made and keeps the others.
TEST(ManagerCaches, EmptyCacheLeavesTwoWgs84Favourites) {
    Fixture f;
    TXNV_Database& param = *f.db.param;
    param.Execute("INSERT INTO FavoritesCoordSys (Name, Favorite, [User]) VALUES ('kept favourite', TRUE, FALSE)");
    param.Execute("INSERT INTO FavoritesCoordSys (Name, Favorite, [User]) VALUES ('kept user', FALSE, TRUE)");
    param.Execute("INSERT INTO FavoritesCoordSys (Name, Favorite, [User]) VALUES ('old', FALSE, FALSE)");
    f.manager->SaveFavoriteCoordSystems();
    // The second save shows that the rows are replaced and not piled up: the count below stays 2
    // and does not become 4.
    f.manager->SaveFavoriteCoordSystems();
    // Conditions use the DAO dialect, where * is the wildcard of LIKE and User needs brackets.
    const auto count = [&](const std::string& where) {
        dao::Variant v;
        param.QueryValueBound("SELECT Count (*) FROM FavoritesCoordSys WHERE " + where, {}, 0, v);
        return v.AsInt32();
    };
    EXPECT_EQ(count("Favorite = FALSE AND [User] = FALSE"), 2);
    EXPECT_EQ(count("Favorite = FALSE AND [User] = FALSE AND Name = 'WGS 84'"), 2);
    EXPECT_EQ(count("Name LIKE 'kept*'"), 2);
    // The two rows share a name and differ in target: this one has a blank before 84, the next an
    // underscore and a geodetic model.
    EXPECT_EQ(count("Datum LIKE '*TARGET_COORDINATE_SYSTEM_ID=\"CSG_WGS 84\"*'"), 1);
    EXPECT_EQ(count("Datum LIKE '*TARGET_COORDINATE_SYSTEM_ID=\"CSE_WGS_84\"*MDL_GEODETIC*'"), 1);
}

TEST(ManagerCaches, StylesByIdAreCachedOnce) {
    Fixture f;
    TXNV_LayerProps* zero = f.manager->LayerPropsByID(0);
    EXPECT_EQ(f.manager->LayerPropsByID(0), zero);
    EXPECT_EQ(zero->LayerName, f.manager->FieldObjectList().Style->LayerName);
    TXNV_LayerProps* five = f.manager->LayerPropsByID(5);
    EXPECT_NE(five, zero);
    EXPECT_EQ(five->StyleID, 5);
    TXNV_LayerProps other;
    other.LineWidth = 7;
    TXNV_LayerProps* added = f.manager->FindOrAddLayerProps(other, 0);
    EXPECT_EQ(added->LineWidth, 7);
    EXPECT_EQ(added->StyleID, 0);
    // From here two styles count as the same when their line widths agree, so the second request
    // for width 7 must return the pointer added before.
    f.manager->Hooks.SameStyle = [](const TXNV_LayerProps& a, const TXNV_LayerProps& b, uint32_t) {
        return a.LineWidth == b.LineWidth;
    };
    EXPECT_EQ(f.manager->FindOrAddLayerProps(other, 0), added);
    f.manager->ClearLayerProps();
    EXPECT_TRUE(f.manager->LayerPropsCache.empty());
}

TEST(ManagerCaches, TextUpdateStoresEveryCharacter) {
    Fixture f;
    f.db.project->Execute("INSERT INTO Position (PositionName) VALUES ('p')");
    // The quotes, semicolon and comment dashes would end or alter a statement if the text were
    // pasted into it; it must come back unchanged.
    const std::string text = "a\"b'c; DROP TABLE Position --";
    f.manager->UpdateTextField("Position", "Comment", text, "PositionID", 1);
    f.manager->UpdateIntField("Position", "ExtVertexID", 42, "PositionID", 1);
    auto rs = f.db.project->OpenRecordset("SELECT * FROM Position WHERE PositionID = 1");
    EXPECT_EQ(rs->GetString("Comment"), text);
    EXPECT_EQ(rs->GetInteger("ExtVertexID"), 42);
    // Table and column names cannot be bound as values, so a name with a closing bracket is
    // refused with an exception.
    EXPECT_THROW(f.manager->UpdateIntField("Position]; --", "X", 1, "PositionID", 1), ExceptionQVX);
}

TEST(ManagerCaches, ExtentsUnwrapAcross180Degrees) {
    struct Case {
        bool unwrap;
        double minLon, maxLon;
    };
    // 170..175 then -175..-170: unwrapped the span is taken over the antimeridian
    for (const Case c : {Case{true, -175, -185}, Case{false, -175, 175}}) {
        TBounds e;
        // The minimum starts far above any longitude, so the first box added always replaces it.
        TQVX_ProcessManager::ResetExtent(e);
        EXPECT_FALSE(e.Valid);
        EXPECT_EQ(e.MinLon, 1.7e308);
        TBounds a{true, 170, 175, 10, 11}, b{true, -175, -170, 12, 13};
        TQVX_ProcessManager::ExtendExtent(e, a, c.unwrap);
        TQVX_ProcessManager::ExtendExtent(e, b, c.unwrap);
        EXPECT_TRUE(e.Valid);
        EXPECT_EQ(e.MinLon, c.minLon);
        EXPECT_EQ(e.MaxLon, c.maxLon);
        // Latitudes join the same way in both cases: 10 to 11 and 12 to 13 give 10 to 13.
        EXPECT_EQ(e.MinLat, 10);
        EXPECT_EQ(e.MaxLat, 13);
    }
}

TEST(ManagerCaches, NearestObjectWithinReachOnly) {
    Fixture f;
    double x, y, z;
    BLHToXYZ(45.0, 10.0, 100.0, &kWGS84, x, y, z);
    f.db.project->ExecuteBound("INSERT INTO Site (SiteName, X, Y, Z) VALUES ('S', ?, ?, ?)", {x, y, z});
    f.manager->LoadSites();
    ASSERT_EQ(f.manager->Sites().Count(), 1);
    auto* site = static_cast<TQVX_Site*>(f.manager->Sites().Items(0));
    // With this on, the search covers the sites without a current layer being set.
    f.manager->Hooks.MultilayerSelect = [] { return true; };
    TQVX_ProcessManager::RNearestObject r;
    const double lat = 45.0 + 10.0 / 111000.0;  // about 10 m north
    // not on the screen yet
    f.manager->FindNearestObject(r, 100, lat, 10.0);
    EXPECT_EQ(r.Found, 0);
    // Any screen position will do; the search hands it back with the object found.
    site->ScreenX = 12;
    site->ScreenY = 34;
    struct Case {
        bool snap;
        double maxDistance;
        bool found;
    };
    // The site is about 10 m away: a reach of 100 finds it, 5 does not, and 0 means no reach
    // rather than no limit. The result is shared by the cases, so a miss must also clear the hit
    // before it.
    for (const Case c : {Case{true, 100, true}, Case{true, 5, false}, Case{true, 0, false}, Case{false, 100, false}}) {
        f.manager->SnapEnabled = c.snap;
        f.manager->FindNearestObject(r, c.maxDistance, lat, 10.0);
        EXPECT_EQ(r.Found != 0, c.found) << c.maxDistance;
        if (c.found) {
            EXPECT_EQ(r.ScreenX, 12);
            // The coordinates returned are the site's own, not those of the point searched from.
            EXPECT_NEAR(r.X, x, 1e-6);
        }
    }
    // only the map's current layer is searched without "Multilayer select"
    f.manager->SnapEnabled = true;
    f.manager->Hooks.MultilayerSelect = [] { return false; };
    // The current layer is the empty list of stops, so the site is passed over although it is
    // within reach.
    f.manager->Hooks.CurrentLayer = [&]() -> const TQVX_Layer* { return &f.manager->Stops(); };
    f.manager->FindNearestObject(r, 100, lat, 10.0);
    EXPECT_EQ(r.Found, 0);
}

TEST(ManagerCaches, ProjectSystemsThatCannotBeBuiltAreLeftOut) {
    SystemDoubles d;  // outlives the manager, which describes its systems when it ends
    Fixture f;
    d.Install(*f.manager);
    // The rows get the keys 1, 2 and 3 in this order; the loader below refuses 2, the broken one.
    for (const char* name : {"good", "broken", "good too"})
        f.db.project->ExecuteBound("INSERT INTO AldoraCoordSys (Name, Datum) VALUES (?, ?)",
                                   {name, std::string("<") + name + "/>"});
    int changed = 0, loads = 0;
    f.manager->Hooks.CoordSystemsChanged = [&] { ++changed; };
    f.manager->CoordSysHooks.LoadProjectSystem = [&](int32_t id) -> std::shared_ptr<TQVX_YQVCoordSys> {
        ++loads;
        if (id == 2 || id > 3) return nullptr;  // the subsystem could not build it
        return d.Add(id, "<def" + std::to_string(id) + "/>", kGuidA);
    };
    f.manager->LoadCoordSystems();
    ASSERT_EQ(f.manager->FieldCoordSystems.size(), 2u);
    // Listeners are told once for the whole load, not once for each system.
    EXPECT_EQ(changed, 1);
    // a cached one is served from the cache, a missing one is loaded once and kept
    TQVX_YQVCoordSys* three = f.manager->CoordSysByID(3);
    ASSERT_TRUE(three);
    EXPECT_EQ(SystemDoubles::Of(*three).CoordSysID, 3);
    // Three loads for three rows: asking for system 3 added none.
    EXPECT_EQ(loads, 3);
    // The failure is not remembered, so each request for system 2 tries the loader again, and the
    // null is not put in the cache.
    EXPECT_EQ(f.manager->CoordSysByID(2), nullptr);
    EXPECT_EQ(loads, 4);
    EXPECT_EQ(f.manager->FieldCoordSystems.size(), 2u);
    int released = 0;
    f.manager->CoordSysHooks.ReleaseCachedTransformation = [&] { ++released; };
    f.manager->ClearCoordSystems();
    EXPECT_TRUE(f.manager->FieldCoordSystems.empty());
    // Clearing the cache also drops the cached transformation.
    EXPECT_EQ(released, 1);
}
