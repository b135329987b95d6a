/*
 * Checks a row class that joins coordinate systems with the bounds of their area. The tests
 * compare its select text, read rows through a cursor and by key, and check how bounds are
 * adjusted after a read. The last one checks that the XML carries the coordinate system's own
 * columns but not the bounds.
 */
#include "CrsFixture.h"

#include "crsstore/CoordinateSystemsExt.h"

#include <numbers>

using crsstore::CoordinateSystemsExt;

namespace {

using CoordinateSystemsExtTest = CrsFixture;

// Compared as exact text, so spacing and column order count. Fifteen columns come from a and four
// from b, which gives the 19 checked below. The outer join keeps a system whose area is not found.
const std::u16string kSelect =
    u"SELECT a.CoordinateSystemID, a.CoordinateSystemZN, a.BaseSystemID, a.BaseSystemZN, a.CoordinateSystemType, "
    u"a.CoordinateAxesName, a.ProjectionID, a.EllipsoidID, a.PrimeMeridianID, a.GroupID, a.AreaID, a.Editable, "
    u"a.InformationSource, a.RevisionDate, a.Remarks, b.SouthBoundLat, b.NorthBoundLat, b.WestBoundLon, b.EastBoundLon "
    u"FROM CoordinateSystems a LEFT OUTER JOIN GeographicAreas b ON a.AreaID=b.AreaID";

// A failed ASSERT leaves only this helper; the calling test goes on.
void Exec(Database& db, const std::u16string& sql) {
    Query q(db);
    ASSERT_TRUE(q.execute(sql)) << Narrow(sql);
}

TEST_F(CoordinateSystemsExtTest, SelectStringAndRowsOfAGroup) {
    CoordinateSystemsExt first(db_.get());
    EXPECT_EQ(CoordinateSystemsExt::select_string, kSelect);
    EXPECT_EQ(first.num_cols(), 19u);

    Query q(*db_);
    q.get_result(CoordinateSystemsExt::select_string +
                 u" where CoordinateSystemType = 'VERTICAL' and a.CoordinateSystemID='CSV_EGM96'");
    std::vector<CoordinateSystemsExt> rows;
    while (q.fetch_row()) rows.push_back(CoordinateSystemsExt(db_.get(), &q, 0));
    q.free_result();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].CoordinateSystemType, u"VERTICAL");
    EXPECT_DOUBLE_EQ(rows[0].bounds.north, std::numbers::pi / 2);  // EGM96 covers the world
}

TEST_F(CoordinateSystemsExtTest, BoundsAreNormalisedOnEveryRead) {
    // A_ACROSS has its west edge east of its east edge, as a box over the 180 degree meridian
    // does. A_FLAT has no width.
    Exec(*db_,
         u"insert into GeographicAreas(AreaID,SouthBoundLat,NorthBoundLat,WestBoundLon,EastBoundLon) "
         u"values('A_ACROSS',0.1,0.2,3.0,-3.0),('A_FLAT',0.1,0.2,1.0,1.0)");
    // A_MISSING has no row in GeographicAreas, so the join yields nulls for its bounds.
    Exec(*db_,
         u"insert into CoordinateSystems(CoordinateSystemID,CoordinateSystemZN,CoordinateSystemType,AreaID) values"
         u"('CSL_ACROSS','','LOCAL','A_ACROSS'),('CSL_FLAT','','LOCAL','A_FLAT'),('CSL_NOAREA','','LOCAL','A_MISSING')");
    struct Case {
        const char16_t* id;
        double south, north, west, east;
    };
    const double pi = std::numbers::pi;
    // For CSL_ACROSS a full turn is added to the east edge: -3.0 + 6.2831853 = 3.2831853, which
    // puts it above west. The other two become the whole world, and CSL_FLAT loses even its usable
    // latitudes 0.1 and 0.2.
    for (const Case& c : {Case{u"CSL_ACROSS", 0.1, 0.2, 3.0, 3.2831853071795862}, Case{u"CSL_FLAT", -pi / 2, pi / 2, -pi, pi},
                          Case{u"CSL_NOAREA", -pi / 2, pi / 2, -pi, pi}}) {
        CoordinateSystemsExt cs(*db_, c.id, u"");
        EXPECT_EQ(cs.CoordinateSystemID, c.id);
        EXPECT_DOUBLE_EQ(cs.bounds.south, c.south) << Narrow(c.id);
        EXPECT_DOUBLE_EQ(cs.bounds.north, c.north) << Narrow(c.id);
        EXPECT_DOUBLE_EQ(cs.bounds.west, c.west) << Narrow(c.id);
        EXPECT_DOUBLE_EQ(cs.bounds.east, c.east) << Narrow(c.id);
    }
    // The quote in the key must come out doubled in the statement.
    CoordinateSystemsExt missing(*db_, u"CSL_NONE'S", u"");
    EXPECT_EQ(Last(), kSelect + u" WHERE CoordinateSystemID='CSL_NONE''S' AND CoordinateSystemZN=''");
    EXPECT_TRUE(missing.CoordinateSystemID.empty());
    EXPECT_EQ(missing.bounds.east, 0.0);  // a row that was not read is not normalised
}

TEST_F(CoordinateSystemsExtTest, XmlHoldsTheFifteenColumns) {
    CoordinateSystemsExt cs(*db_, u"CSP_HD72", u"ZNA_EOV");
    cs.Remarks = u"<see EOV>";
    const std::u16string xml = cs.xml();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(xml.rfind(u"<CoordinateSystemsExt><CoordinateSystemID>CSP_HD72</CoordinateSystemID>", 0), 0u);
    size_t children = 0;
    for (size_t p = xml.find(u"</"); p != std::u16string::npos; p = xml.find(u"</", p + 2)) ++children;
    EXPECT_EQ(children, 16u);  // fifteen columns and the closing tag of the row
    EXPECT_NE(xml.find(u"<InformationSource>EPSG:23700</InformationSource><RevisionDate></RevisionDate>"
                       u"<Remarks>&lt;see EOV&gt;</Remarks></CoordinateSystemsExt>"),
              std::u16string::npos);
    EXPECT_EQ(cs.xml(u"kind", u"grid").rfind(u"<CoordinateSystemsExt kind=\"grid\">", 0), 0u);
}

}  // namespace
