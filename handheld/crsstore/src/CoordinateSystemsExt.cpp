/*
 * Loads a coordinate system together with the bounds of its area of use, through a join that the
 * shared row engine does not cover. The text and key constructors run a query and take its first
 * row, while the cursor constructor takes the row on which the caller's cursor stands; both ways
 * end in read(), which picks columns by position. The select list of the join, read() and the XML
 * output therefore have to keep one column order. The code here only reads from the database.
 */
#include "crsstore/CoordinateSystemsExt.h"

#include <mutex>

namespace crsstore {
namespace {

// The outer join keeps a system whose AreaID matches no area; its four bounds are then NULL.
// Columns 0 to 14 belong to the system and 15 to 18 to the area, and read() counts on these
// places.
const std::u16string kJoin =
    u"SELECT a.CoordinateSystemID, a.CoordinateSystemZN, a.BaseSystemID, a.BaseSystemZN, a.CoordinateSystemType, "
    u"a.CoordinateAxesName, a.ProjectionID, a.EllipsoidID, a.PrimeMeridianID, a.GroupID, a.AreaID, a.Editable, "
    u"a.InformationSource, a.RevisionDate, a.Remarks, b.SouthBoundLat, b.NorthBoundLat, b.WestBoundLon, "
    u"b.EastBoundLon FROM CoordinateSystems a LEFT OUTER JOIN GeographicAreas b ON a.AreaID=b.AreaID";

// Element names for xml(), in the order of the text members listed there; the two lists are paired
// by index.
const char16_t* const kTextColumns[] = {u"CoordinateSystemID",
                                        u"CoordinateSystemZN",
                                        u"BaseSystemID",
                                        u"BaseSystemZN",
                                        u"CoordinateSystemType",
                                        u"CoordinateAxesName",
                                        u"ProjectionID",
                                        u"EllipsoidID",
                                        u"PrimeMeridianID",
                                        u"GroupID",
                                        u"AreaID"};

std::u16string Escape(const Database*, const std::u16string& text) { return XmlSafeStr(text); }

}  // namespace

std::u16string CoordinateSystemsExt::select_string;

CoordinateSystemsExt::CoordinateSystemsExt(Database* db) : bound_db(db) { clear(); }

CoordinateSystemsExt::CoordinateSystemsExt(Database* db, const std::u16string& sql) : bound_db(db) { spawn(sql); }

CoordinateSystemsExt::CoordinateSystemsExt(Database* db, Query* cursor, int offset) : bound_db(db) { spawn(cursor, offset); }

// Both key parts are bound as values and not pasted into the statement text.
CoordinateSystemsExt::CoordinateSystemsExt(Database& db, const std::u16string& id, const std::u16string& zone) : bound_db(&db) {
    BoundSql sql;
    sql.sql(kJoin + u" WHERE CoordinateSystemID=").text(id).sql(u" AND CoordinateSystemZN=").text(zone);
    spawn(sql);
}

Database& CoordinateSystemsExt::GetDatabase() const { return *bound_db; }

void CoordinateSystemsExt::select(const std::u16string& sql) { spawn(sql); }

void CoordinateSystemsExt::spawn(const std::u16string& sql) {
    BoundSql plain;
    plain.sql(sql);  // run as given: no head rewrite for a join
    spawn(plain);
}

void CoordinateSystemsExt::spawn(const BoundSql& sql) {
    if (!bound_db) return;
    Query q(*bound_db);
    q.get_result(sql);
    // Only the first row counts; a query without rows clears the members, bounds included.
    if (q.fetch_row(nullptr))
        read(q, 0);
    else
        clear();
    // Comes after read(), which still takes its values from the current row of the query.
    q.free_result();
}

// Does not fetch: the caller has already moved the cursor to the wanted row and keeps control of
// it afterwards.
void CoordinateSystemsExt::spawn(Query* cursor, int offset) {
    clear();
    read(*cursor, offset);
}

// Takes nineteen columns starting at o. With o = 3, for example, AreaID comes from column 13,
// Editable from 14 and the south bound from 18.
void CoordinateSystemsExt::read(Query& q, int o) {
    std::u16string* texts[] = {&CoordinateSystemID,
                               &CoordinateSystemZN,
                               &BaseSystemID,
                               &BaseSystemZN,
                               &CoordinateSystemType,
                               &CoordinateAxesName,
                               &ProjectionID,
                               &EllipsoidID,
                               &PrimeMeridianID,
                               &GroupID,
                               &AreaID};
    for (int i = 0; i < 11; ++i) *texts[i] = q.getstr(o + i);
    Editable = static_cast<int8_t>(q.getval(o + 11));
    InformationSource = q.getstr(o + 12);
    RevisionDate = q.getstr(o + 13);
    Remarks = q.getstr(o + 14);
    // The order south, north, west, east follows the members of GeoRect; all four are doubles, so
    // the compiler would not notice a swap.
    bounds = GeoRect{q.getnum(o + 15), q.getnum(o + 16), q.getnum(o + 17), q.getnum(o + 18)};
    // Bounds that arrive as four zeros have no width, so they turn into the whole world here.
    bounds.Normalize();
}

// Also fills select_string, once per process. The bounds go back to all zeros here, not to the
// whole world.
void CoordinateSystemsExt::clear() {
    static std::once_flag once;
    std::call_once(once, [] { select_string = kJoin; });
    for (std::u16string* t :
         {&CoordinateSystemID, &CoordinateSystemZN, &BaseSystemID, &BaseSystemZN, &CoordinateSystemType, &CoordinateAxesName,
          &ProjectionID, &EllipsoidID, &PrimeMeridianID, &GroupID, &AreaID, &InformationSource, &RevisionDate, &Remarks})
        t->clear();
    Editable = 0;
    bounds = GeoRect{};
}

std::u16string CoordinateSystemsExt::xml() const { return xml({}, {}); }

// An empty name leaves out the attribute. The bounds are not part of the output.
std::u16string CoordinateSystemsExt::xml(const std::u16string& name, const std::u16string& value) const {
    std::u16string out = u"<CoordinateSystemsExt";
    if (!name.empty()) out += u" " + name + u"=\"" + value + u"\"";
    out += u">";
    const std::u16string* texts[] = {&CoordinateSystemID,
                                     &CoordinateSystemZN,
                                     &BaseSystemID,
                                     &BaseSystemZN,
                                     &CoordinateSystemType,
                                     &CoordinateAxesName,
                                     &ProjectionID,
                                     &EllipsoidID,
                                     &PrimeMeridianID,
                                     &GroupID,
                                     &AreaID};
    for (int i = 0; i < 11; ++i)
        out += u"<" + std::u16string(kTextColumns[i]) + u">" + Escape(bound_db, *texts[i]) + u"</" + kTextColumns[i] + u">";
    std::u16string flag;
    for (char c : std::to_string(Editable)) flag += static_cast<char16_t>(c);
    out += u"<Editable>" + flag + u"</Editable>";
    out += u"<InformationSource>" + Escape(bound_db, InformationSource) + u"</InformationSource>";
    out += u"<RevisionDate>" + Escape(bound_db, RevisionDate) + u"</RevisionDate>";
    out += u"<Remarks>" + Escape(bound_db, Remarks) + u"</Remarks>";
    return out + u"</CoordinateSystemsExt>";
}

}  // namespace crsstore
