// The geoid models of the CRS database whose area meets a requested box,
// across the 180 degree meridian too.
#include "crsexchange/CSCommunicator.h"

#include "crsexchange/CSDataBase.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace CoordinateSystemCommunication {
namespace {

constexpr double kTurn = 2 * std::numbers::pi;

// Both sides must be strictly positive, so boxes that merely share an edge or a corner do not
// count as meeting.
bool HasArea(const GeoRect& r) { return r.east - r.west > 0 && r.north - r.south > 0; }

// Moves the box by whole turns.
void Shift(GeoRect& r, double turns) {
    r.west += turns * kTurn;
    r.east += turns * kTurn;
}

// How well a stored name's language serves the request: 0 best.
int LanguageRank(const std::u16string& stored, const std::u16string& wanted) {
    // A name in any third language still gets rank 2 and is not dropped, so a geoid named only in
    // German stays in the list for every request.
    if (stored == wanted) return 0;
    return stored == u"en-US" ? 1 : 2;
}

}  // namespace

// Gives the common part in the turn of the narrower box, whichever argument that is. Touching
// boxes can yield a box of zero width, so the caller has to test the area of the result.
GeoRect Intersect(const GeoRect& a, const GeoRect& b) {
    // An infinite edge would keep the turning loops below from ending.
    for (double v : {a.south, a.north, a.west, a.east, b.south, b.north, b.west, b.east})
        if (!std::isfinite(v)) return {};
    if (!HasArea(a) || !HasArea(b)) return {};
    const bool aWider = a.east - a.west > b.east - b.west;
    // A copy, because it is moved; the narrower box is only referred to and stays in place.
    GeoRect p = aWider ? a : b;  // the wider box, moved by whole turns
    const GeoRect& q = aWider ? b : a;
    GeoRect r;
    r.south = std::max(a.south, b.south);
    r.north = std::min(a.north, b.north);
    if (r.north - r.south <= 0) return {};
    // Far-off boxes are brought near in one step, then turned one at a time.
    if (std::abs(q.west - p.east) > 64 * kTurn) Shift(p, std::floor((q.west - p.east) / kTurn));
    while (q.west > p.east) Shift(p, 1);
    while (q.west < p.west) Shift(p, -1);
    // The loops leave p.west at or before q.west. If q.west also lies within p, the common part
    // starts there. Otherwise q starts in the gap between two turns of p, and only the next turn
    // can still meet it: for p from 3.0 to 3.283 and q from 2.0 to 2.9, that turn starts at 3.0,
    // past q.east, so nothing is shared.
    if (q.west <= p.east) {
        r.west = q.west;
        // The east edge is cut at p.east unless q reaches the next turn of p. With p from -3.2 to
        // 3.2 and q from 3.0 to 3.283, the next turn starts at about 3.083, so q keeps its full
        // width.
        r.east = q.east <= p.east || q.east >= p.west + kTurn ? q.east : p.east;
        return r;
    }
    Shift(p, 1);
    if (q.east < p.west || q.east > p.east) return {};
    r.west = p.west;
    r.east = q.east;
    return r;
}

// The result is true even when nothing could be read; an empty list is then the only sign. Earlier
// content of geoids is dropped.
bool CSCommunicator::GetGeoids(std::vector<CS::TGeoidInfo>& geoids, const GeoRect& area, std::u16string language) {
    // The join yields a row for each stored name, so a geoid named in three languages comes three
    // times. The columns are read by position below: the select list and the indices 0 to 15 have
    // to change together.
    static const std::u16string kQuery =
        u"SELECT Transformations.TransformationID, LocalizedNames.LocalizedName, LocalizedNames.LanguageID, "
        u"Transformations.SourceCoordinateSystemID, Transformations.SourceCoordinateSystemZN, "
        u"Transformations.SourceVerticalSystemID, Transformations.SourceVerticalSystemZN, "
        u"Transformations.TargetCoordinateSystemID, Transformations.TargetCoordinateSystemZN, "
        u"Transformations.TargetVerticalSystemID, Transformations.TargetVerticalSystemZN, "
        u"TransformationValues.StringValue, GeographicAreas.SouthBoundLat, GeographicAreas.NorthBoundLat, "
        u"GeographicAreas.WestBoundLon, GeographicAreas.EastBoundLon "
        u"FROM Transformations, TransformationValues, LocalizedNames LEFT OUTER JOIN GeographicAreas ON "
        u"Transformations.AreaID=GeographicAreas.AreaID "
        u"WHERE SourceCoordinateSystemID<>'' AND SourceVerticalSystemID='' AND SourceVerticalSystemZN='' AND "
        u"TargetCoordinateSystemID='' AND TargetCoordinateSystemZN='' AND TargetVerticalSystemID<>'' AND "
        u"TransformationValues.TransformationID = Transformations.TransformationID AND TransformationParameterID = "
        u"'PAR_GEOID_MODEL_FILE' "
        u"AND LocalizedNames.ObjectID = Transformations.TransformationID";
    geoids.clear();
    // One record a geoid, named in the best language its rows offer.
    std::unordered_map<std::u16string, std::pair<size_t, int>> seen;
    Query q(*GetCSDataBase()->GetDB());
    q.get_result(kQuery);
    while (q.fetch_row()) {
        CS::TGeoidInfo g;
        g.id.text = q.getstr(0);
        g.name = q.getstr(1);
        const int rank = LanguageRank(q.getstr(2), language);
        g.source = {CS::CSID(q.getstr(3), q.getstr(4)), CS::CSID(q.getstr(5), q.getstr(6))};
        g.target = {CS::CSID(q.getstr(7), q.getstr(8)), CS::CSID(q.getstr(9), q.getstr(10))};
        g.modelFile = q.getstr(11);
        GeoRect box{q.getnum(12), q.getnum(13), q.getnum(14), q.getnum(15)};
        // An area across the 180 degree meridian is stored with west 3.0 and east -3.0, which has
        // no positive width until it is normalised. A geoid without an area row becomes the whole
        // world here.
        box.Normalize();
        if (!HasArea(Intersect(box, area))) continue;
        // The pair holds the record's index in geoids and the rank of its present name;
        // geoids.size() is the index a new record is about to take.
        auto [it, added] = seen.try_emplace(g.id.text, geoids.size(), rank);
        if (added) {
            geoids.push_back(std::move(g));
        } else if (rank < it->second.second) {
            // Replaced in place, so the indices kept in seen stay right. For a de-DE request an
            // en-US name of rank 1 gives way to the German one of rank 0.
            geoids[it->second.first] = std::move(g);
            it->second.second = rank;
        }
    }
    q.free_result();
    return true;
}

}  // namespace CoordinateSystemCommunication
