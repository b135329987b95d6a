// The stations layer of a site system: the stations of a view's widened
// frame (over the 180-degree meridian too), selection kept across reloads,
// the station list asked for when the system has none, information links,
// and the square of a radius around a record set.
#include "receivers/StationsLayer.h"

#include "GnssTestDb.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <set>

using namespace qvx;

namespace {

// Provides two systems, 7 shown and 8 hidden, with no stations of their own. Each test adds the
// stations it needs.
struct LayerFixture : ::testing::Test {
    GnssTestDb db;
    void SetUp() override {
        // Clears both numbers first, so the inserts cannot meet rows already present.
        db.param->Execute("DELETE FROM SiteSystem WHERE SysID IN (7, 8)");
        db.param->Execute(
            "INSERT INTO SiteSystem (SysID, SysName, host, dir, fname, [hidden]) VALUES (7, 'NET', 'h', 'd', 'f', FALSE)");
        db.param->Execute(
            "INSERT INTO SiteSystem (SysID, SysName, host, dir, fname, [hidden]) VALUES (8, 'OTHER', 'h', 'd', 'f', TRUE)");
    }
    // X, Y and Z are computed from the same position, so the row agrees with itself. The longitude
    // is stored as given, even beyond 180. The highest ID is taken as that of the station just
    // added.
    int32_t Add(int sys, const std::string& name, double lat, double lon) {
        double x = 0, y = 0, z = 0;
        GeographicLib::Geocentric::WGS84().Forward(lat, lon, 100, x, y, z);
        db.param->ExecuteBound("INSERT INTO Sites (SysId, Site) VALUES (?, ?)", {sys, name});
        dao::Variant id;
        db.param->QueryValueBound("SELECT Max(ID) FROM Sites", {}, 0, id);
        db.param->ExecuteBound("INSERT INTO SiteCrd (ID, X, Y, Z, Lat, Lon, Height) VALUES (?, ?, ?, ?, ?, ?, 100)",
                               {id.AsInt32(), x, y, z, lat, lon});
        return id.AsInt32();
    }
    // A set, so the comparisons do not depend on the loading order.
    static std::set<std::string> Names(const TQVX_ESLayer& l) {
        std::set<std::string> out;
        for (int i = 0; i < l.Count(); ++i) out.insert(l.Station(i)->StationName);
        return out;
    }
};

}  // namespace

TEST_F(LayerFixture, ViewLoadsTheStationsOfItsWidenedFrame) {
    Add(7, "CENT", 47, 8);
    Add(7, "EDGE", 56.5, 17.5);  // inside the 20-degree frame of a 2-degree view
    Add(7, "OUTS", 58, 8);       // north of it
    Add(8, "OTHR", 47, 8);       // another system
    int loads = 0;
    // System 7 already has stations, so creating the layer must not ask for a list.
    TQVX_ESLayer layer(*db.param, 7, {}, {}, [&](int, const std::string&, const std::string&) { ++loads; });
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(layer.Caption(), "GNSS Stations(NET)");
    EXPECT_EQ(layer.GetName(), "ExternalStations");
    // The order is west, south, east, north. This 2-degree view is widened to 10 degrees either
    // side of its centre at 47 N, 8 E: west -2, north 57. EDGE at 56.5 is inside, OUTS at 58 is
    // not.
    layer.LoadInView({7, 46, 9, 48});
    EXPECT_EQ(Names(layer), (std::set<std::string>{"CENT", "EDGE"}));
    EXPECT_NEAR(layer.LoadedExtent.West, -2, 1e-9);
    EXPECT_NEAR(layer.LoadedExtent.North, 57, 1e-9);
    const TQVX_ExtStation* c = layer.Station(0);
    EXPECT_EQ(c->GetName(), "CENT");
    EXPECT_EQ(c->SysID, 7);
    EXPECT_NEAR(c->Lat, 47, 1e-12);
    // A half-degree view loads 5 degrees each way.
    layer.LoadInView({7.75, 46.75, 8.25, 47.25});
    // The narrower frame replaces the former content: EDGE, more than nine degrees north of the
    // centre, drops out.
    EXPECT_EQ(Names(layer), (std::set<std::string>{"CENT"}));
}

TEST_F(LayerFixture, FrameOverTheDateLineTakesBothSides) {
    Add(7, "WEST", -16, 178.5);
    Add(7, "EAST", -16, -178.5);
    // The same meridian as EAST, since 181.5 - 360 = -178.5. Both notations must be found.
    Add(7, "E360", -17, 181.5);  // a list read with longitudes 0..360
    Add(7, "FARE", -16, -150);
    TQVX_ESLayer layer(*db.param, 7);
    layer.LoadInView({179.5, -16.5, 180.5, -15.5});
    EXPECT_EQ(Names(layer), (std::set<std::string>{"WEST", "EAST", "E360"}));
    // West is greater than east here, a 2-degree view across Greenwich. Read as 358 degrees wide,
    // it would take in stations it should not.
    layer.LoadInView({359, 10, 1, 11});
    EXPECT_TRUE(Names(layer).empty());
}

TEST_F(LayerFixture, SelectionSurvivesAReloadAndClearingEmptiesTheDays) {
    const int32_t a = Add(7, "AAAA", 47, 8), b = Add(7, "BBBB", 47.1, 8.1);
    TQVX_ESLayer layer(*db.param, 7);
    layer.LoadInView({7, 46, 9, 48});
    ASSERT_EQ(layer.Count(), 2);
    // The mark is set on the station itself, and CollectSelected then gathers the IDs in the
    // layer's Selected.
    layer.Station(1)->Selected = true;
    EXPECT_EQ(layer.CollectSelected(), 1u);
    EXPECT_EQ(*layer.Selected.begin(), b);
    layer.AddDay(12000);
    // Adding the same day twice leaves one entry.
    layer.AddDay(12000);
    EXPECT_EQ(layer.Days.size(), 1u);
    // Loading builds the list again, so the mark must be restored from the collected IDs: BBBB has
    // it, AAAA does not.
    layer.LoadInView({7.5, 46.5, 8.5, 47.5});
    ASSERT_EQ(layer.Count(), 2);
    EXPECT_FALSE(layer.Station(0)->Selected);
    EXPECT_TRUE(layer.Station(1)->Selected);
    layer.ClearStationSelection();
    EXPECT_TRUE(layer.Selected.empty() && layer.Days.empty());
    EXPECT_FALSE(layer.Station(1)->Selected);
    (void)a;
}

TEST_F(LayerFixture, StationListFetchedWhenTheSystemHasNoneAndOnReload) {
    std::vector<std::string> calls;
    // Records the request but stores no stations, so whatever is in the tables afterwards was
    // there before or was deleted by the layer.
    auto loader = [&](int sys, const std::string& user, const std::string& password) {
        calls.push_back(std::to_string(sys) + ":" + user + ":" + password);
    };
    {
        TQVX_ESLayer layer(*db.param, 7, "u", "p", loader);
        EXPECT_EQ(calls, (std::vector<std::string>{"7:u:p"}));
    }
    Add(7, "AAAA", 47, 8);
    Add(8, "BBBB", 47, 8);
    // The system has a station by now, so the count of calls stays at one.
    TQVX_ESLayer layer(*db.param, 7, "u", "p", loader);
    EXPECT_EQ(calls.size(), 1u);
    layer.LoadInView({7, 46, 9, 48});
    // Removes the system's stations and asks for the list again. As the loader brings nothing, the
    // layer ends up empty.
    layer.Reload();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(layer.Count(), 0);
    dao::Variant n;
    db.param->QueryValueBound("SELECT Count(*) FROM Sites", {}, 0, n);
    EXPECT_EQ(n.AsInt32(), 1);  // the other system's station stays
}

TEST_F(LayerFixture, InformationPagesAndTheirLinks) {
    // Inserted before the page with ID 0, so the expected order shows that pages are sorted by ID.
    db.param->Execute("INSERT INTO SiteInfo (SysID, ID, Comment, Zava) VALUES (7, 1, 'Log', 'https://n.example/log/@S.txt')");
    db.param->Execute("INSERT INTO SiteInfo (SysID, ID, Comment, Zava) VALUES (7, 0, 'Page', 'http://n.example/@s')");
    db.param->Execute("INSERT INTO SiteInfo (SysID, ID, Comment, Zava) VALUES (8, 0, 'Else', 'http://x')");
    Add(7, "AAAA", 47, 8);
    TQVX_ESLayer layer(*db.param, 7);
    ASSERT_EQ(layer.Pages().size(), 2u);
    EXPECT_EQ(layer.Pages()[0].Caption, "Page");
    EXPECT_EQ(layer.Pages()[1].Caption, "Log");
    // An empty link means the template is refused: here for a scheme other than http or https, or
    // a blank in the template itself. In the others, @s takes the name in lower case and @S in
    // upper case.
    struct Case {
        const char *tmpl, *station, *link;
    } cases[] = {
        {"http://n.example/@s", "AbCd", "http://n.example/abcd"},
        {"https://n.example/log/@S.txt", "abcd", "https://n.example/log/ABCD.txt"},
        // A downloaded name cannot change the address it goes to.
        {"http://n.example/q?s=@s", "a&b/../c d", "http://n.example/q?s=a%26b%2F..%2Fc%20d"},
        {"file:///etc/@s", "abcd", ""},
        {"javascript:alert('@s')", "abcd", ""},
        {"http://n.example/a b/@s", "abcd", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StationInfoLink(c.tmpl, c.station), c.link) << c.tmpl;
    EXPECT_EQ(SiteSystemImageIndex(1), 103);
    EXPECT_EQ(SiteSystemImageIndex(7), 104);
    // Hidden systems are not offered.
    const auto shown = ShownSiteSystems(*db.param);
    bool net = false, other = false;
    for (const auto& [id, name] : shown) net |= name == "NET", other |= name == "OTHER";
    EXPECT_TRUE(net);
    EXPECT_FALSE(other);
}

TEST(StationsSquare, SidesLieHalfTheRadiusAway) {
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    // The cases cover both hemispheres and a point 0.1 degrees from the date line. There the west
    // side lies about one degree away and must still be less than the longitude, so it is not
    // wrapped to a positive value.
    for (const auto [lat, lon] : {std::pair{47.0, 8.0}, std::pair{-33.9, 151.2}, std::pair{64.1, -179.9}}) {
        // A radius of 100 km puts each side about 50 km from the centre, which the geodesic
        // distances in metres confirm.
        const RGeoRect r = SquareAround(lat, lon, 100);
        double north = 0, east = 0;
        g.Inverse(lat, lon, r.North, lon, north);
        EXPECT_NEAR(north, 50000, 500) << lat;
        EXPECT_LT(r.West, lon);
        EXPECT_GT(r.East, lon);
        g.Inverse(lat, lon, lat, r.East, east);
        EXPECT_GT(east, 49000) << lat;
        EXPECT_LT(east, 52000) << lat;
    }
}
