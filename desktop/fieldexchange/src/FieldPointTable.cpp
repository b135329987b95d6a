/*
 * Builds the Access SQL that lists field points with their map, object, receiver, media and
 * computed coordinates, plus the column layout, sort clauses and small updates that go with that
 * list. The coordinate and name expressions are text fragments that choose by the point's ActiveC
 * and refer to tables by fixed aliases, so a query that embeds them has to join its tables under
 * the same names. Id filters pass through CleanIds and JoinFilterIds before they enter the SQL.
 * FieldPointOrderFor makes the clause that FieldPointQuery appends last. Nothing is kept between
 * calls; updates go straight to the database passed in.
 */
#include "fieldexchange/FieldPointTable.h"

#include "core/ProgramDatabase.h"
#include "core/ProgramRecordset.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace qvx {

namespace {

// The effective coordinate kind: kind 4 without a device base counts as 3.
const char* const kKind = "IIf(([AldoraPoint]![SiteBaseID]=0) And ([AldoraPoint]![ActiveC]=4),3,[AldoraPoint]![ActiveC])";

// Ax("Site", 'X') gives [Site]![X]. The table is an alias of the surrounding query, which need not
// be a real table name, as AldoraCoord_1 shows.
std::string Ax(const char* table, char axis) { return std::string("[") + table + "]![" + axis + "]"; }

// The point block: the point with its system, layer, media summaries, site,
// reference point and the two base coordinate rows.
std::string PointBlock() {
    // SiteID has no fixed target: depending on ActiveC it is the id of a site, a reference point,
    // a base coordinate or a coordinate row. Site, ReferencePoint and AldoraBaseCoord_1 are
    // therefore all joined on it, and the Choose expressions read the one that the kind means. The
    // joins are LEFT so that a point lacking these rows is still listed. Resources are grouped by
    // point first, because joining the raw rows would repeat a point for each of its files. Access
    // needs the nested parentheses around successive joins.
    return "((((((((AldoraPoint LEFT JOIN AldoraCoordSys ON AldoraPoint.CordSysID = AldoraCoordSys.CoordSysID) "
           "LEFT JOIN Layers ON AldoraPoint.PointLayer = Layers.LayerID) "
           "LEFT JOIN [SELECT AldoraResources.PointID, First(AldoraResources.Path) AS FirstOfPath, "
           "First(AldoraResources.Name) AS FirstOfName FROM AldoraResources WHERE AldoraResources.Type=10 "
           "GROUP BY AldoraResources.PointID]. AS AldoraResources ON AldoraPoint.PointID = AldoraResources.PointID) "
           "LEFT JOIN [SELECT AldoraResources.PointID, Count(AldoraResources.Name) AS CountOfName FROM AldoraResources "
           "WHERE AldoraResources.Type=9 GROUP BY AldoraResources.PointID]. AS AldoraResources_1 ON AldoraPoint.PointID "
           "= AldoraResources_1.PointID) "
           "LEFT JOIN [SELECT AldoraResources.PointID, First(AldoraResources.Path) AS FirstOfPath, "
           "First(AldoraResources.Name) AS FirstOfName FROM AldoraResources WHERE AldoraResources.Type=8 "
           "GROUP BY AldoraResources.PointID]. AS AldoraResources_2 ON AldoraPoint.PointID = AldoraResources_2.PointID) "
           "LEFT JOIN Site ON AldoraPoint.SiteID = Site.SiteID) "
           "LEFT JOIN ReferencePoint ON AldoraPoint.SiteID = ReferencePoint.PointID) "
           "LEFT JOIN AldoraBaseCoord ON AldoraPoint.SiteBaseID = AldoraBaseCoord.BCoordID) "
           "LEFT JOIN AldoraBaseCoord AS AldoraBaseCoord_1 ON AldoraPoint.SiteID = AldoraBaseCoord_1.BCoordID";
}

// These are Null for a map whose MapType matches no receiver, since FieldPointQuery joins the
// receiver with a LEFT JOIN.
const char* const kReceiverColumns =
    "AldoraReceiverInfo.Organization, AldoraReceiverInfo.Division, AldoraReceiverInfo.Operator, "
    "AldoraReceiverInfo.RName, AldoraReceiverInfo.RCode, AldoraReceiverInfo.RID";

// The aliases stand for resource types: AldoraResources is type 10, AldoraResources_1 type 9 and
// AldoraResources_2 type 8. The + gives Null when path or name is Null, and it puts no separator
// between them, so the stored path has to end with its own.
const char* const kMediaColumns =
    "[AldoraResources]![FirstOfPath]+[AldoraResources]![FirstOfName] AS Media, [AldoraResources_1]![CountOfName] AS "
    "Pictures, [AldoraResources_2]![FirstOfPath]+[AldoraResources_2]![FirstOfName] AS QRL";

// BY is a reserved word in SQL, so that alias needs its brackets.
std::string CoordColumns() {
    return FieldPointCoordExpr('X') + " AS X, " + FieldPointCoordExpr('Y') + " AS Y, " + FieldPointCoordExpr('Z') + " AS Z, " +
           FieldPointBaseExpr('X') + " AS BX, " + FieldPointBaseExpr('Y') + " AS [BY], " + FieldPointBaseExpr('Z') + " AS BZ";
}

// Eleven characters are enough for -2147483648. An 11-digit positive number also passes, which the
// 64-bit conversion in JoinFilterIds can still hold. A lone "-" and a leading "+" are refused.
bool IsInteger(const std::string& s) {
    if (s.empty() || s.size() > 11) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    for (; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Only the integers of an id list separated by commas (and blanks).
std::string CleanIds(const std::string& list) {
    std::vector<std::string> parts;
    std::string cur;
    // The added comma makes the loop store the last part as well. Blanks are dropped wherever they
    // stand, so "1 2" becomes 12. The list "4, x7,,12" ends as "4 ,12", because JoinFilterIds
    // leaves out x7 and the empty part.
    for (char c : list + ",") {
        if (c == ',') {
            parts.push_back(cur);
            cur.clear();
        } else if (c != ' ')
            cur += c;
    }
    return JoinFilterIds(parts);
}

}  // namespace

// Positions run from 0 to 36 without a gap or repeat, but the table is not in that order: PointID
// comes first, is hidden and has position 33. FieldPointLayoutAccepted checks stored layouts
// against these names and types, so renaming or retyping an entry makes layouts that hold the old
// one fail.
std::vector<TFieldLayoutEntry> FieldPointDefaultFields() {
    // name, type, size, alignment, width, caption id, shown, position
    struct D {
        const char* name;
        uint8_t type;
        int32_t tag;
        bool shown;
        int32_t pos;
    };
    static const D kFields[] = {
        {"PointID", 3, 0, false, 33},
        {"MapName", 24, 196, true, 0},
        {"ObjType", 3, 263, true, 1},
        {"ObjectName", 24, 751, true, 2},
        {"ObjectTime", 24, 757, true, 3},
        {"PointName", 24, 373, true, 4},
        {"PointTime", 24, 752, true, 5},
        {"PointLayer", 3, 0, false, 6},
        {"LayerName", 24, 0, true, 7},
        {"Recognize", 5, 771, true, 8},
        {"RecognizeText", 24, 758, true, 9},
        {"Comment", 24, 264, true, 10},
        {"CommentData", 24, 767, true, 11},
        {"CodeNum", 24, 0, true, 12},
        {"Code", 24, 0, true, 13},
        {"State", 24, 205, true, 14},
        {"StyleID", 3, 292, true, 15},
        {"CordSysID", 24, 327, true, 16},
        {"QRL", 24, 0, true, 17},
        {"Media", 24, 755, true, 18},
        {"Pictures", 3, 756, true, 19},
        {"SnapName", 24, 377, true, 20},
        {"X", 24, 0, true, 21},
        {"Y", 24, 0, true, 22},
        {"Z", 24, 0, true, 23},
        {"SnapBaseName", 24, 716, true, 24},
        {"BX", 24, 0, true, 25},
        {"BY", 24, 0, true, 26},
        {"BZ", 24, 0, true, 27},
        {"Organization", 24, 223, true, 28},
        {"Division", 24, 296, true, 29},
        {"Operator", 24, 224, true, 30},
        {"RName", 24, 290, true, 31},
        {"RCode", 24, 675, true, 32},
        {"AntType", 24, 0, true, 34},
        {"AntHeightSlant", 24, 0, true, 35},
        {"AntHeight", 24, 729, true, 36},
    };
    std::vector<TFieldLayoutEntry> out;
    for (const D& d : kFields) {
        TFieldLayoutEntry e;
        e.Name = d.name;
        e.DataType = d.type;
        // Type 24 columns get a size of 255; the other types in the table, 3 and 5, get 0.
        e.Size = d.type == 24 ? 255 : 0;
        e.Alignment = 2;
        e.DisplayWidth = 10;
        e.Tag = d.tag;
        e.Visible = d.shown;
        e.Position = d.pos;
        out.push_back(e);
    }
    return out;
}

// Accepts a stored layout only if its fields can stand in for the default ones. Order, width, size
// and visibility may differ freely, while names are compared with case. An empty layout is refused
// because the required fields are missing.
bool FieldPointLayoutAccepted(const std::vector<TFieldLayoutEntry>& stored) {
    std::map<std::string, uint8_t> types;
    for (const TFieldLayoutEntry& d : FieldPointDefaultFields()) types[d.Name] = d.DataType;
    std::map<std::string, int> seen;
    for (const TFieldLayoutEntry& s : stored) {
        const auto t = types.find(s.Name);
        // The count is 0 the first time a name is met and 1 the second, so a repeated field ends
        // the check. It is raised only after name and type have matched.
        if (t == types.end() || t->second != s.DataType || seen[s.Name]++) return false;
    }
    // CodeNum and Code may be absent. When they are present, the loop above has already held them
    // to the same type and no-repeat rules.
    for (const auto& [name, type] : types)
        if (name != "CodeNum" && name != "Code" && !seen.count(name)) return false;
    return true;
}

// Choose counts from 1, so the position of an argument is the kind. Kinds 4 to 7 add the point's
// own coordinate to an origin: device base, site, base row found by SiteID, reference point. Kind
// 3 is the own coordinate alone, and kinds 8, 9 and 10 take the manual row, reference point or
// site as it is. With kind 5, a site X of 1000 and an own X of 25 give 1025. A kind outside 1 to
// 10 gives Null, as does a missing summand.
std::string FieldPointCoordExpr(char axis) {
    return std::string("Choose(") + kKind + ",1,2," + Ax("AldoraCoord", axis) + "," + Ax("AldoraBaseCoord", axis) + "+" +
           Ax("AldoraCoord", axis) + "," + Ax("Site", axis) + "+" + Ax("AldoraCoord", axis) + "," +
           Ax("AldoraBaseCoord_1", axis) + "+" + Ax("AldoraCoord", axis) + "," + Ax("ReferencePoint", axis) + "+" +
           Ax("AldoraCoord", axis) + "," + Ax("AldoraCoord_1", axis) + "," + Ax("ReferencePoint", axis) + "," + Ax("Site", axis) +
           ")";
}

// Gives the origin that FieldPointCoordExpr adds for kinds 4 to 7, and 0 for kinds 3, 8, 9 and 10,
// which have none. It chooses by the stored ActiveC and not by kKind.
std::string FieldPointBaseExpr(char axis) {
    return std::string("Choose([AldoraPoint]![ActiveC],1,2,0,") + Ax("AldoraBaseCoord", axis) + "," + Ax("Site", axis) + "," +
           Ax("AldoraBaseCoord_1", axis) + "," + Ax("ReferencePoint", axis) + ",0,0,0)";
}

// Names the target of a direct snap: only kinds 8, 9 and 10 have a text, the others are empty.
std::string FieldPointSnapNameExpr() {
    return std::string("Choose(") + kKind +
           ",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"Manual\",[ReferencePoint]![Name],[Site]![SiteName])";
}

// The counterpart for the origin: kinds 4 to 7 have a text, and kinds 8 to 10 are empty because
// they replace the coordinate instead of offsetting it.
std::string FieldPointSnapBaseNameExpr() {
    return std::string("Choose(") + kKind +
           ",\"\",\"\",\"\",\"YQVBase\",[Site]![SiteName],\"Manual\",[ReferencePoint]![Name],\"\",\"\",\"\")";
}

// With showVertex a point gives a row for each of its coordinates, otherwise only for the first.
// Points without a coordinate row drop out through the INNER JOIN, and a point linked to several
// components is repeated. The order text is appended unchanged, so it must be empty or begin with
// a blank, as FieldPointOrderFor returns it.
std::string FieldPointQuery(bool showVertex, const RFieldPointFilters& filters, const std::string& order) {
    // Both sources are called AldoraCoord and offer PointID, CoordID, X, Y and Z, so the joins and
    // expressions below work with either.
    const std::string source =
        showVertex ? std::string("AldoraCoord")
                   : std::string(
                         "[SELECT AldoraCoord.PointID, First(AldoraCoord.CoordID) AS CoordID, First(AldoraCoord.X) "
                         "AS X, First(AldoraCoord.Y) AS Y, First(AldoraCoord.Z) AS Z FROM AldoraCoord GROUP BY "
                         "AldoraCoord.PointID]. AS AldoraCoord");
    std::string sql =
        "SELECT AldoraMap.MapID, AldoraPoint.PointID, AldoraMap.MapName, AldoraObject.ObjectID, AldoraPoint.PointType, "
        "AldoraObject.Type AS ObjType, AldoraObject.ObjectName, AldoraObject.Time AS ObjectTime, AldoraPoint.PointName, "
        "AldoraPoint.PointLayer, Layers.LayerName, AldoraPoint.Time AS PointTime, AldoraPoint.Recognize, "
        "AldoraPoint.RecognizeText, AldoraPoint.Comment, AldoraPoint.CommentData, AldoraPoint.State, "
        "AldoraPoint.StyleID, AldoraPoint.CodeNum, AldoraPoint.Code, AldoraCoordSys.Name AS CordSysName, ";
    sql += std::string(kMediaColumns) + ", " + kReceiverColumns +
           ", AldoraPoint.ActiveC, AldoraPoint.SiteID, AldoraPoint.SiteBaseID, " + CoordColumns() + ", " +
           FieldPointSnapNameExpr() + " AS SnapName, " + FieldPointSnapBaseNameExpr() +
           " AS SnapBaseName, AldoraError.AntID, AldoraError.AntS, AldoraError.AntH";
    // A manual coordinate (kind 8) is looked up among all coordinate rows,
    // not only the first of its point.
    sql +=
        " FROM ((((((AldoraMap LEFT JOIN AldoraReceiverInfo ON AldoraMap.MapType = AldoraReceiverInfo.RID) "
        "INNER JOIN AldoraObject ON AldoraMap.MapID = AldoraObject.MapID) "
        "INNER JOIN AldoraComp ON AldoraObject.ObjectID = AldoraComp.ObjectID) INNER JOIN (" +
        PointBlock() + ") ON AldoraComp.PointID = AldoraPoint.PointID) INNER JOIN " + source +
        " ON AldoraPoint.PointID = AldoraCoord.PointID) LEFT JOIN AldoraCoord AS AldoraCoord_1 ON AldoraPoint.SiteID = "
        "AldoraCoord_1.CoordID) LEFT JOIN AldoraError ON AldoraCoord.CoordID = AldoraError.CoordID";
    // One parenthesis stays open here and is closed in the return, so conditions have to be added
    // in between.
    sql += " WHERE (((AldoraPoint.PointID)<>0)";
    // A filter in which no integer is left adds no condition and therefore does not restrict the
    // list. Maps "3, 7" adds AND (AldoraMap.MapID in (3 ,7)).
    if (const std::string ids = CleanIds(filters.Receivers); !ids.empty())
        sql += " AND (AldoraReceiverInfo.RID in (" + ids + "))";
    if (const std::string ids = CleanIds(filters.Maps); !ids.empty()) sql += " AND (AldoraMap.MapID in (" + ids + "))";
    if (const std::string ids = CleanIds(filters.Layers); !ids.empty()) sql += " AND (AldoraPoint.PointLayer in (" + ids + "))";
    if (const std::string ids = CleanIds(filters.Points); !ids.empty()) sql += " AND (AldoraPoint.PointID in (" + ids + "))";
    return sql + ")" + order;
}

// Pairs a point with the site that shares its GUID, to set the site's stored position beside the
// computed one. Points without such a site or without a coordinate row are left out.
std::string FieldPointSiteCompareQuery() {
    // The site of the same GUID is S: Site itself is the snap target of kinds 5 and 10.
    return "SELECT AldoraPoint.PointID, AldoraPoint.PointName, S.SiteID, S.SiteName, S.X AS SiteX, S.Y AS SiteY, S.Z AS "
           "SiteZ, " +
           FieldPointCoordExpr('X') + " AS PointX, " + FieldPointCoordExpr('Y') + " AS PointY, " + FieldPointCoordExpr('Z') +
           " AS PointZ FROM ((((((AldoraPoint INNER JOIN Site AS S ON AldoraPoint.[_GUID] = S.[_GUID]) INNER JOIN "
           "[SELECT AldoraCoord.PointID, First(AldoraCoord.CoordID) AS CoordID, First(AldoraCoord.X) AS X, "
           "First(AldoraCoord.Y) AS Y, First(AldoraCoord.Z) AS Z FROM AldoraCoord GROUP BY AldoraCoord.PointID]. AS "
           "AldoraCoord ON AldoraPoint.PointID = AldoraCoord.PointID) LEFT JOIN Site ON AldoraPoint.SiteID = "
           "Site.SiteID) LEFT JOIN ReferencePoint ON AldoraPoint.SiteID = ReferencePoint.PointID) LEFT JOIN "
           "AldoraBaseCoord ON AldoraPoint.SiteBaseID = AldoraBaseCoord.BCoordID) LEFT JOIN AldoraBaseCoord AS "
           "AldoraBaseCoord_1 ON AldoraPoint.SiteID = AldoraBaseCoord_1.BCoordID) LEFT JOIN AldoraCoord AS "
           "AldoraCoord_1 ON AldoraPoint.SiteID = AldoraCoord_1.CoordID WHERE AldoraPoint.PointID <> 0";
}

// Expects the field name in upper case. An unknown name gives an empty text, which leaves
// FieldPointQuery unsorted. The clause uses that query's aliases and fits no query without them.
std::string FieldPointOrderFor(const std::string& f, bool ascending) {
    static const std::map<std::string, std::string> kPlain = {
        {"POINTID", "AldoraPoint.PointID"},
        {"OBJTYPE", "AldoraObject.Type"},
        {"MAPNAME", "MapName"},
        {"OBJECTNAME", "ObjectName"},
        {"OBJECTTIME", "AldoraObject.Time"},
        {"POINTNAME", "PointName"},
        {"POINTTIME", "AldoraPoint.Time"},
        {"POINTLAYER", "AldoraPoint.PointLayer"},
        {"LAYERNAME", "LayerName"},
        {"RECOGNIZE", "Recognize"},
        {"RECOGNIZETEXT", "RecognizeText"},
        {"COMMENT", "AldoraPoint.Comment"},
        {"COMMENTDATA", "AldoraPoint.CommentData"},
        {"CODE", "AldoraPoint.CODE"},
        {"STATE", "State"},
        {"STYLEID", "AldoraPoint.StyleID"},
        {"CORDSYSID", "AldoraPoint.CordSysID"},
        {"QRL", "[AldoraResources_2]![FirstOfPath]+[AldoraResources_2]![FirstOfName]"},
        {"MEDIA", "[AldoraResources]![FirstOfPath]+[AldoraResources]![FirstOfName]"},
        {"PICTURES", "[AldoraResources_1]![CountOfName]"},
        {"ORGANIZATION", "Organization"},
        {"DIVISION", "Division"},
        {"OPERATOR", "Operator"},
        {"RNAME", "RName"},
        {"RCODE", "RCode"},
        {"ANTTYPE", "AldoraError.AntID"},
        {"ANTHEIGHTSLANT", "AldoraError.AntS"},
        {"ANTHEIGHT", "AldoraError.AntH"},
    };
    std::string by;
    // Computed columns are sorted by repeating their whole expression, since Access does not
    // accept an output alias such as SnapName in ORDER BY. For "BX" the axis is the second letter,
    // hence f[1].
    if (const auto it = kPlain.find(f); it != kPlain.end())
        by = it->second;
    else if (f == "SNAPNAME")
        by = FieldPointSnapNameExpr();
    else if (f == "SNAPBASENAME")
        by = FieldPointSnapBaseNameExpr();
    else if (f == "X" || f == "Y" || f == "Z")
        by = FieldPointCoordExpr(f[0]);
    else if (f == "BX" || f == "BY" || f == "BZ")
        by = FieldPointBaseExpr(f[1]);
    else
        return {};
    return " ORDER BY " + by + (ascending ? "" : " DESC");
}

// Keeps order and duplicates and skips what IsInteger refuses. The result is empty when nothing is
// left, which callers must test before they build an IN list.
std::string JoinFilterIds(const std::vector<std::string>& ids) {
    std::string out;
    for (const std::string& id : ids) {
        if (!IsInteger(id)) continue;
        if (!out.empty()) out += " ,";
        // Converting to a number and back normalises the text, so "007" becomes 7.
        out += std::to_string(std::strtoll(id.c_str(), nullptr, 10));
    }
    return out;
}

// A state outside 0 to 6 gives an empty text.
std::string FieldPointStateText(int32_t state) {
    switch (state) {
        case 0:
            return "NACK";
        case 1:
            return "Stand-alone";
        case 2:
            return "DGPS";
        case 3:
            return "RTK-Float";
        case 4:
            return "RTK-Fix";
        case 5:
            return "Calculated";
        case 6:
            return "TRAJ-POS";
        default:
            return {};
    }
}

// Puts a comment on one line: "a", tab, "b", CR LF, "c" becomes "a - b | c". A line feed without
// its carriage return stays as it is.
std::string FieldPointCommentLine(std::string text) {
    auto replace = [&text](const std::string& from, const std::string& to) {
        // The search goes on behind the inserted text, so a replacement is never searched again.
        for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    };
    replace("\t", " - ");
    replace("\r\n", " | ");
    return text;
}

// Access stores True as -1, so the flag is written as -1 and not as 1.
void SetFieldPointRecognize(TXNV_Database& project, int32_t pointID, bool recognize) {
    project.ExecuteBound("UPDATE AldoraPoint SET AldoraPoint.Recognize = ? WHERE AldoraPoint.PointID = ?",
                         {dao::Variant(static_cast<int32_t>(recognize ? -1 : 0)), dao::Variant(pointID)});
}

// Writes an empty string, not Null. Each point is a statement of its own and no transaction is
// opened here, so a caller who needs all or nothing has to open one.
void ClearFieldPointRecognizedText(TXNV_Database& project, const std::vector<int32_t>& pointIDs) {
    for (int32_t id : pointIDs)
        project.ExecuteBound("UPDATE AldoraPoint SET AldoraPoint.RecognizeText = ? WHERE AldoraPoint.PointID = ?",
                             {dao::Variant(std::string()), dao::Variant(id)});
}

// Changes the path of all resource rows of a point, whatever their type. The folder needs a
// trailing separator, because the media columns put path and name directly together.
void SetFieldMediaFolder(TXNV_Database& project, const std::vector<int32_t>& pointIDs, const std::string& folder) {
    for (int32_t id : pointIDs)
        project.ExecuteBound("UPDATE AldoraResources SET Path = ? WHERE PointID = ?", {dao::Variant(folder), dao::Variant(id)});
}

// Finds the points that have the same ActiveC and SiteID as the given one; SiteBaseID is not
// compared. For a point of kind 5 on site 12 these are the points of kind 5 on site 12, itself
// included if it belongs to an object of a map. An unknown id gives an empty list.
std::vector<int32_t> FieldPointsOfSameBase(TXNV_Database& project, int32_t pointID) {
    std::vector<int32_t> out;
    auto point = project.OpenRecordsetBound("SELECT ActiveC, SiteID FROM AldoraPoint WHERE PointID = ?", {dao::Variant(pointID)});
    if (point->Eof()) return out;
    const int32_t kind = point->GetInteger("ActiveC");
    const int32_t site = point->GetInteger("SiteID");
    // Closes the first recordset before the second one is opened.
    point.reset();
    // DISTINCT is needed because a point in several components would otherwise be returned more
    // than once.
    auto rows = project.OpenRecordsetBound(
        "SELECT DISTINCT AldoraPoint.PointID FROM ((AldoraMap INNER JOIN AldoraObject ON AldoraMap.MapID = "
        "AldoraObject.MapID) INNER JOIN AldoraComp ON AldoraObject.ObjectID = AldoraComp.ObjectID) INNER JOIN "
        "AldoraPoint ON AldoraComp.PointID = AldoraPoint.PointID WHERE AldoraPoint.ActiveC = ? AND AldoraPoint.SiteID = ?",
        {dao::Variant(kind), dao::Variant(site)});
    while (!rows->Eof()) {
        out.push_back(rows->GetInteger("PointID"));
        rows->MoveNext();
    }
    return out;
}

// Asks for all vertices, so the one point can give several rows, in no set order.
std::string FieldPointInfoQuery(int32_t pointID) {
    RFieldPointFilters f;
    f.Points = std::to_string(pointID);
    return FieldPointQuery(true, f, {});
}

}  // namespace qvx
