// Localizations of a job with their identical points, and their
// TRANSFORM_LIST text.
#include "storage/JobDB.h"

#include "Sql.h"
#include "Utf16Text.h"
#include "microutil/GeodeticConversion.h"
#include "utils/Text.h"
#include "utils/XmlWriter.h"

using namespace storage;

namespace {

// Point references are packed into one column: id in the high 16 bits, the
// object type in the low 16 bits.
int64_t PackRef(const TDBObject& o) { return (int64_t(o.id & 0xFFFF) << 16) | (o.type & 0xFFFF); }
// Reverses PackRef: id 5 with type 2 is stored as 5 * 65536 + 2 = 327682 and comes back as 5 and
// 2.
TDBObject UnpackRef(int64_t v) { return {static_cast<int32_t>((v >> 16) & 0xFFFF), static_cast<EObjectType>(v & 0xFFFF)}; }
// PackRef masks both parts to 16 bits, so an id of 65536 would be stored as 0 and point to another
// object. SetLocalization asks this for each reference before it writes anything.
bool Packable(const TDBObject& o) { return o.id >= -1 && o.id <= 0xFFFF && o.type >= 0 && o.type <= 0xFFFF; }

// The localization document is written as UTF-8 by the one XML writer and
// handed on as UTF-16; an element with no content is written as "<x/>".
void Attr(xml::Writer& w, const char* name, const std::u16string& value) { w.Attribute(name, text::Utf16ToUtf8(value)); }

// An element with its text; an empty one as a start and an end tag.
void Elem(xml::Writer& w, const char* name, const std::u16string& value) {
    // The Flush between the text and the end keeps an element with empty text from being shortened
    // to the "<x/>" form.
    w.Start(name).Text(text::Utf16ToUtf8(value)).Flush().End();
}

// The grid system's path as it is stored and written: its parts joined by commas.
std::u16string JoinPath(const std::vector<std::u16string>& parts) {
    // GetLocalization splits the stored text at the commas again, so a part must not contain a
    // comma itself. An empty list gives an empty text, which is read back as one empty part.
    std::u16string path;
    for (size_t i = 0; i < parts.size(); ++i) path += (i ? u"," : u"") + parts[i];
    return path;
}

// The rotation, scale, evaluation point, vertical offset and inclinations
// that both localization models carry, in their order.
void PlaneParameters(xml::Writer& w, double angle, double scale, double ordinate1, double ordinate2, double h0, double hx,
                     double hy) {
    // The callers give the ordinates different fields: the geodetic model passes dn and de, the
    // grid model n0 and e0. As all the parameters are plain doubles, a swapped argument would
    // compile without a warning.
    Attr(w, "PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES", FixedW(angle, 15));
    Attr(w, "PAR_SCALE_DIFFERENCE", FixedW(scale, 15));
    Attr(w, "PAR_ORDINATE_1_OF_EVALUATION_POINT", FixedW(ordinate1, 6));
    Attr(w, "PAR_ORDINATE_2_OF_EVALUATION_POINT", FixedW(ordinate2, 6));
    Attr(w, "PAR_VERTICAL_OFFSET", FixedW(h0, 6));
    Attr(w, "PAR_INCLINATION_IN_NORTHING", FixedW(hx, 15));
    Attr(w, "PAR_INCLINATION_IN_EASTING", FixedW(hy, 15));
}

}  // namespace

// Returns whether the localization row was found. loc.name is not among the fields filled here.
// Without withPoints, the points and the three use_ flags in loc keep their former values.
bool CJobDB::GetLocalization(int id, bool withPoints, CS::CLocalization& loc) {
    if (!IsOpen()) return false;
    bool result = false;
    {
        // The inner block ends this statement before the points are queried. The columns below are
        // read by position, so the SELECT list and the indexes have to change together.
        Stmt st(db_,
                "SELECT active, cs1, cs2, dn, de, angle, scale, h0, hx, hy, centerposition, lat0, lon0, hgt0, "
                "n0, e0, u0, loc_method, loc_csid, loc_cspath, loc_xml, loc_usercs_name FROM tab_Localizations "
                "WHERE id=?");
        if (!st.Bind({int64_t(id)})) return false;
        if (st.Row() && Columns(st.Get()) >= 21) {
            sqlite3_stmt* s = st.Get();
            loc.id = id;
            loc.active = ColInt(s, 0) != 0;
            loc.cs1 = ColText(s, 1);
            loc.cs2 = ColText(s, 2);
            // Pairs columns 3 to 9 with their fields, and the second table does the same for
            // columns 11 to 16. The order of the pointers must follow the SELECT list.
            double* nums[] = {&loc.dn, &loc.de, &loc.angle, &loc.scale, &loc.h0, &loc.hx, &loc.hy};
            for (int i = 0; i < 7; ++i) *nums[i] = ColDouble(s, 3 + i);
            loc.centerposition = ColInt(s, 10);
            double* more[] = {&loc.lat0, &loc.lon0, &loc.hgt0, &loc.n0, &loc.e0, &loc.u0};
            for (int i = 0; i < 6; ++i) *more[i] = ColDouble(s, 11 + i);
            loc.loc_method = ColInt(s, 17);
            loc.loc_csid = ColText(s, 18);
            loc.loc_cspath.clear();
            const std::u16string path = ColText(s, 19);
            size_t start = 0;
            // The loop takes each part that ends in a comma, and the line after it takes the rest:
            // "a,b" gives "a" in the loop and "b" afterwards. That last part is added even when it
            // is empty.
            for (size_t comma; (comma = path.find(u',', start)) != std::u16string::npos; start = comma + 1)
                loc.loc_cspath.push_back(path.substr(start, comma - start));
            loc.loc_cspath.push_back(path.substr(start));
            loc.loc_xml = ColText(s, 20);
            if (Columns(s) >= 22) loc.loc_usercs_name = ColText(s, 21);
            result = true;
        }
    }
    if (!withPoints) return result;
    Stmt st(db_, "SELECT * FROM tab_IdenticalPoints WHERE localizationid=?");
    if (!st.Bind({int64_t(id)})) return false;
    loc.points.clear();
    while (st.Row()) {
        sqlite3_stmt* s = st.Get();
        const int n = Columns(s);
        // The columns of SELECT * are taken in table order, so rows too short for the fixed
        // indexes are left out. Column 1, the localization id, is not read because the query
        // already fixes it.
        if (n < 12) continue;
        CS::CIdenticalPoint p;
        p.id = ColInt(s, 0);
        p.controlPoint = UnpackRef(ColInt64(s, 2));
        p.surveyPoint = UnpackRef(ColInt64(s, 3));
        p.useh = ColInt(s, 4) != 0;
        p.usev = ColInt(s, 5) != 0;
        p.b = ColDouble(s, 6);
        p.l = ColDouble(s, 7);
        p.h = ColDouble(s, 8);
        p.n = ColDouble(s, 9);
        p.e = ColDouble(s, 10);
        p.u = ColDouble(s, 11);
        // The residuals exist only in the wider form of the table, which SetLocalization fills
        // from version 24 on. With fewer columns they keep the values a new CIdenticalPoint starts
        // with.
        if (n == 15) {
            p.resx = ColDouble(s, 12);
            p.resy = ColDouble(s, 13);
            p.resu = ColDouble(s, 14);
        }
        loc.points.push_back(p);
    }
    // The flags are read only when at least one point was loaded; for a localization without
    // points they stay as the caller had them.
    if (!loc.points.empty()) {
        Stmt f(db_, "SELECT use_shift, use_scale, use_rotation FROM tab_Localizations WHERE id=?");
        if (f.Bind({int64_t(id)}) && f.Row() && Columns(f.Get()) == 3) {
            loc.use_shift = ColInt(f.Get(), 0) != 0;
            loc.use_scale = ColInt(f.Get(), 1) != 0;
            loc.use_rotation = ColInt(f.Get(), 2) != 0;
        }
    }
    return result;
}

// The direction matters: source is compared with cs1 and target with cs2, so a localization stored
// the other way round is not found. Only the cs part of each pair is compared. If several rows
// match, the first one returned is used.
bool CJobDB::FindLocalization(const CS::CSVSIDs& source, const CS::CSVSIDs& target, bool withPoints, CS::CLocalization& loc) {
    if (!IsOpen()) return false;
    Stmt st(db_, "SELECT id FROM tab_Localizations WHERE cs1=? AND cs2=?");
    if (!st.Bind({source.cs.Text(), target.cs.Text()}) || !st.Row() || Columns(st.Get()) != 1) return false;
    const int id = ColInt(st.Get(), 0);
    if (id < 1) return false;
    return GetLocalization(id, withPoints, loc);
}

// Saves the row, replaces its points and stores the resulting transformation. An id above 0
// replaces that row; an id of 0 creates a new one and writes its id back into loc. References are
// checked before the savepoint opens, so a point that cannot be stored leaves the job untouched.
bool CJobDB::SetLocalization(CS::CLocalization& loc) {
    if (!IsOpen()) return false;
    for (const auto& p : loc.points)
        if (!Packable(p.controlPoint) || !Packable(p.surveyPoint)) return false;  // the packed column cannot hold the reference
    // The row, its points and its transformation change as one.
    Savepoint sp(db_);
    const std::u16string path = JoinPath(loc.loc_cspath);
    SqlCommand cmd;
    std::string cols =
        "cs1, cs2, active, iplist, dn, de, angle, scale, h0, hx, hy, centerposition, lat0, lon0, hgt0, "
        "n0, e0, u0, use_shift, use_scale, use_rotation, loc_method, loc_csid, loc_cspath, "
        "loc_usercs_name";
    // The literal 0 fills iplist, so 24 values are bound for these 25 columns. The calls on cmd
    // below must keep the order of the column list.
    std::string q = "?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";
    // The id goes first in the columns, the placeholders and the bound values alike. Without it
    // SQLite assigns a new id.
    if (loc.id > 0) {
        cols = "id, " + cols;
        q = "?, " + q;
        cmd.Int(loc.id);
    }
    cmd.Text(loc.cs1.Text()).Text(loc.cs2.Text()).Int(loc.active ? 1 : 0);
    for (double v : {loc.dn, loc.de, loc.angle, loc.scale, loc.h0, loc.hx, loc.hy}) cmd.Real(v, 12);
    cmd.Real(loc.centerposition, 0);
    for (double v : {loc.lat0, loc.lon0, loc.hgt0, loc.n0, loc.e0, loc.u0}) cmd.Real(v, 12);
    cmd.Int(loc.use_shift).Int(loc.use_scale).Int(loc.use_rotation).Int(loc.loc_method).Text(loc.loc_csid.Text());
    // The user grid system's name is kept only for method 2; for other methods an empty text
    // overwrites it.
    cmd.Text(path).Text(loc.loc_method == 2 ? loc.loc_usercs_name : std::u16string());
    cmd.text = "INSERT OR REPLACE INTO tab_Localizations (" + cols + ") VALUES (" + q + ");";
    const int id = ExecuteInsertSQL(cmd);
    if (id <= 0) return false;
    // The text update and the points below refer to loc.id, so a new row's id has to be taken over
    // first.
    if (loc.id == 0) loc.id = id;
    // The insert above does not name loc_xml, and replacing a row drops its old value, so the text
    // is written in a second step. Each carriage return and each line feed becomes one space, so a
    // "\r\n" pair leaves two.
    bool ok = ExecuteSQL("UPDATE tab_Localizations SET loc_xml=? WHERE id=?;", u"",
                         {ReplaceAll(ReplaceAll(loc.loc_xml, u"\r", u" "), u"\n", u" "), int64_t(loc.id)});
    // The old points go first, so points removed from loc do not survive in the table. In these
    // steps the call stands left of "&& ok", so it runs even after an earlier failure while ok
    // still remembers that failure.
    ok = ExecuteSQL("DELETE FROM tab_IdenticalPoints WHERE localizationid=?;", u"", {int64_t(loc.id)}) && ok;
    for (const auto& p : loc.points) {
        SqlCommand ins;
        // The points are inserted without p.id, so they get new row ids on each save. Tables
        // before version 24 have no residual columns, and the values bound below must follow the
        // same version test.
        ins.text = version_ >= 24 ? "INSERT INTO tab_IdenticalPoints (localizationid,controlpointid,surveypointid,"
                                    "useh,usev,b,l,h,n,e,u,resx,resy,resu) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?);"
                                  : "INSERT INTO tab_IdenticalPoints (localizationid,controlpointid,surveypointid,"
                                    "useh,usev,b,l,h,n,e,u) VALUES (?,?,?,?,?,?,?,?,?,?,?);";
        ins.Int(loc.id).Int(PackRef(p.controlPoint)).Int(PackRef(p.surveyPoint)).Int(p.useh).Int(p.usev);
        for (double v : {p.b, p.l, p.h, p.n, p.e, p.u}) ins.Real(v, 12);
        if (version_ >= 24)
            for (double v : {p.resx, p.resy, p.resu}) ins.Real(v, 12);
        ok = ExecuteInsertSQL(ins) > 0 && ok;
    }
    // The stored transformation is built from the same loc as the row, so it has to be written
    // again whenever the localization changes. Both vertical system ids are left empty.
    ok = AddTransformation({loc.cs1, CS::CSID()}, {loc.cs2, CS::CSID()}, CreateLocalizationXML(loc)) && ok;
    // One failed step is enough to withhold the commit of the row, its points and the
    // transformation together.
    return ok && sp.Commit();
}

// Writes one of two forms. With no grid system document, which includes a text of one space, the
// result is a geodetic localization built from the numbers alone. Otherwise the grid system's
// selected transform is followed by a plane and vertical localization, and the identical points
// are added.
std::u16string CJobDB::CreateLocalizationXML(const CS::CLocalization& loc) {
    const bool geodetic = loc.loc_xml.empty() || loc.loc_xml == u" ";
    std::string x;
    xml::Writer w(x);
    w.Start("TRANSFORM_LIST");
    Attr(w, "SOURCE_COORDINATE_SYSTEM_NAME", u"WGS 84");
    Attr(w, "SOURCE_COORDINATE_SYSTEM_ID", loc.cs1.System());
    Attr(w, "SOURCE_COORDINATE_SYSTEM_ZN", loc.cs1.Zone());
    Attr(w, "SOURCE_VERTICAL_SYSTEM_ID", u"");
    Attr(w, "SOURCE_VERTICAL_SYSTEM_ZN", u"");
    Attr(w, "TARGET_COORDINATE_SYSTEM_NAME", geodetic ? std::u16string(u"Local engineering grid") : loc.name);
    Attr(w, "TARGET_COORDINATE_SYSTEM_ID", loc.cs2.System());
    Attr(w, "TARGET_COORDINATE_SYSTEM_ZN", loc.cs2.Zone());
    Attr(w, "TARGET_VERTICAL_SYSTEM_ID", u"");
    Attr(w, "TARGET_VERTICAL_SYSTEM_ZN", u"");
    Attr(w, "LANGUAGE_ID", u"en-US");
    if (geodetic) {
        w.Start("TRANSFORM");
        Attr(w, "NAME", u"WGS to Local");
        Attr(w, "selected", u"true");
        w.Start("MDL_GEODETIC_LOCALIZATION");
        Attr(w, "PAR_LATITUDE_OFFSET", FixedW(loc.lat0, 15));
        Attr(w, "PAR_LONGITUDE_OFFSET", FixedW(loc.lon0, 15));
        PlaneParameters(w, loc.angle, loc.scale, loc.dn, loc.de, loc.h0, loc.hx, loc.hy);
        Attr(w, "PAR_SEMI_MAJOR_AXIS_SOURCE", wgs84::kSemiMajorAxisText);
        Attr(w, "PAR_FLATTENING_SOURCE", wgs84::kFlatteningText);
        Attr(w, "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE", u"0");
        Attr(w, "PAR_SEMI_MAJOR_AXIS_TARGET", u"-1");
        Attr(w, "PAR_FLATTENING_TARGET", u"-1");
        Attr(w, "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET", u"0");
        Attr(w, "forward", u"true");
        // Closes the model, the transform and the list in one go. The geodetic form ends here and
        // carries no identical points.
        w.EndAll();
        return text::Utf8ToUtf16(x);
    }
    // The selected transform of the grid system's document.
    std::u16string inner;
    const std::u16string& src = loc.loc_xml;
    const size_t sel = src.find(u"selected=\"true\"");
    if (sel != std::u16string::npos) {
        size_t lt = std::u16string::npos;
        // Walks back from the selected attribute to the "<" that opens its element, since the
        // attribute can follow others in the tag.
        for (size_t i = sel; i >= 1; --i)
            if (src[i] == u'<') {
                lt = i;
                break;
            }
        if (lt != std::u16string::npos) {
            const size_t end = src.find(u"</TRANSFORM>", lt);
            if (end != std::u16string::npos) {
                // The 12 is the length of "</TRANSFORM>", so the closing tag is part of the copied
                // element.
                std::u16string element = src.substr(lt, end + 12 - lt);
                const size_t open = element.find(u"\"true\">");
                const size_t close = element.rfind(u"</TRANSFORM>");
                // Keeps only what lies between the tags, as a new TRANSFORM is opened below:
                // <TRANSFORM selected="true"><A/></TRANSFORM> leaves <A/>. The 7 is the length of
                // "true"> with both quotes. The comparison of open + 7 with close keeps the
                // unsigned length from wrapping. If either mark is missing, the whole element is
                // used.
                inner = open != std::u16string::npos && close != std::u16string::npos && open + 7 <= close
                            ? element.substr(open + 7, close - open - 7)
                            : element;
            }
        }
    }
    w.Start("TRANSFORM");
    Attr(w, "NAME", u"WGS to " + loc.name);
    Attr(w, "selected", u"true");
    // The grid system's own transform, as stored.
    w.Raw(text::Utf16ToUtf8(inner));
    // Comes after the stored content and inside the same TRANSFORM, so the localization follows
    // the grid system's own steps.
    w.Start("MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION");
    Attr(w, "PAR_NORTHING_OFFSET", FixedW(loc.dn, 6));
    Attr(w, "PAR_EASTING_OFFSET", FixedW(loc.de, 6));
    // The grid model takes the angle negated.
    PlaneParameters(w, -loc.angle, loc.scale, loc.n0, loc.e0, loc.h0, loc.hx, loc.hy);
    Attr(w, "forward", u"true");
    // This closes TRANSFORM_LIST as well, so Localization is written after the list and not inside
    // it.
    w.EndAll();
    w.Start("Localization");
    Attr(w, "GRID_COORDINATE_SYSTEM_NAME", u"Internal grid cs");
    Attr(w, "GRID_COORDINATE_SYSTEM_PATH", JoinPath(loc.loc_cspath));
    Attr(w, "GRID_COORDINATE_SYSTEM_ID", loc.loc_csid.System());
    Attr(w, "GRID_COORDINATE_SYSTEM_ZN", loc.loc_csid.Zone());
    Attr(w, "GRID_VERTICAL_SYSTEM_ID", u"");
    Attr(w, "GRID_VERTICAL_SYSTEM_ZN", u"");
    for (const auto& p : loc.points) {
        // Only the two names come from the data sets. The ids, types, coordinates and residuals
        // are those kept in the identical point itself.
        CDBPoint control, survey;
        FindPoint(p.controlPoint.id, p.controlPoint.type, control);
        FindPoint(p.surveyPoint.id, p.surveyPoint.type, survey);
        w.Start("LocalPoint");
        Elem(w, "name", control.name);
        Elem(w, "WGSname", survey.name);
        Elem(w, "LocalPointID", IntW(p.controlPoint.id));
        Elem(w, "LocalPointType", IntW(p.controlPoint.type));
        Elem(w, "WGS84PointID", IntW(p.surveyPoint.id));
        Elem(w, "WGS84PointType", IntW(p.surveyPoint.type));
        Elem(w, "EXYZ", FixedW(p.b, 12) + u";" + FixedW(p.l, 12) + u";" + FixedW(p.h, 6));
        Elem(w, "NEU", FixedW(p.n, 6) + u";" + FixedW(p.e, 6) + u";" + FixedW(p.u, 6));
        Elem(w, "SigmaNEU", FixedW(p.resx, 6) + u";" + FixedW(p.resy, 6) + u";" + FixedW(p.resu, 6));
        Elem(w, "Enable", (p.useh || p.usev) ? u"1" : u"0");
        // 0 means used in both height and position flags (useh and usev), 1 means useh alone, and
        // 2 covers the rest. A point with neither flag also gets 2, and only Enable = 0 tells it
        // from one with usev alone.
        Elem(w, "Type", p.useh && p.usev ? u"0" : p.useh ? u"1" : u"2");
        w.End();
    }
    w.End();
    return text::Utf8ToUtf16(x);
}
