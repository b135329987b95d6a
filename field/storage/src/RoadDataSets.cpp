// Road data sets of a field job: one SQLite table a road element kind, rows read by column
// position, and whole roads stored and deleted with their chains in one savepoint.
#include "storage/RoadDataSets.h"

#include "FieldServices.h"
#include "Sql.h"
#include "storage/JobDB.h"

#include <algorithm>
#include <type_traits>
#include <utility>

using namespace storage;

// Template operations ---------------------------------------------------------------

template <class T>
std::u16string CRoadObject<T>::GetDataSetName() const {
    return services::Tr(m_dataSetName);
}

template <class T>
std::u16string CRoadObject<T>::NoneRule(std::u16string& text) const {
    // The "none" tag of the forms is stored as an empty text.
    if (text == services::NoneTag()) text.clear();
    return text;
}

template <class T>
bool CRoadObject<T>::ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const {
    if (!DecodeRow(stmt, record_)) return false;
    point.id = record_.id;
    point.objecttype = record_.type;
    return true;
}

template <class T>
bool CRoadObject<T>::FormSQLInsert(const CDBPoint&, SqlCommand& cmd) {
    std::vector<std::string> cols;
    EncodeColumns(cols, cmd);
    cmd.text = WriteStatement(table_, cols, false);
    return true;
}

template <class T>
bool CRoadObject<T>::FormSQLUpdate(const CDBPoint&, SqlCommand& cmd) {
    std::vector<std::string> cols;
    EncodeColumns(cols, cmd);
    cmd.text = WriteStatement(table_, cols, true);
    cmd.Int(record_.id);
    return true;
}

template <class T>
bool CRoadObject<T>::GetRoadObject(int id, T& out) {
    if (id < 1) return false;
    CDBPoint p;
    if (!FindPoint(id, p) || !GetRoadObjectSubObjects()) return false;
    out = record_;
    return true;
}

template <class T>
bool CRoadObject<T>::GetRoadObject(const std::u16string& name, T& out) {
    CDBPoint p;
    if (!FindPoint(name, p) || !GetRoadObjectSubObjects()) return false;
    out = record_;
    return true;
}

template <class T>
bool CRoadObject<T>::SetRoadObject(T& rec, IMsgBox* msgBox, EAddPointCheckPointExistance check) {
    if (!Connection()) return false;
    // One store is one change: a failure anywhere leaves the job as it was.
    Savepoint sp(Connection());
    const T saved = rec;
    record_ = rec;
    CDBPoint p;
    p.id = rec.id;
    p.objecttype = rec.type;
    if constexpr (std::is_base_of_v<TRoadCommon, T>) p.name = rec.name;
    if (!PreSetRoadObjectSubObjects(msgBox, check)) return false;
    // A record with an id is updated; where no row takes the update, it is added as new.
    if (record_.IsValid()) {
        if (!PostSetRoadObjectSubObjects(msgBox, check)) return false;
        if (UpdatePoint(p)) return sp.Commit();
    }
    if (!AddNewPoint(p, msgBox, check)) return false;
    record_.id = p.id;
    if constexpr (std::is_base_of_v<TRoadCommon, T>) record_.name = p.name;
    if (!PostSetRoadObjectSubObjects(msgBox, check) || !sp.Commit()) {
        record_ = saved;
        return false;
    }
    rec.id = p.id;
    if constexpr (std::is_base_of_v<TRoadCommon, T>) rec.name = p.name;
    return true;
}

template <class T>
bool CRoadObject<T>::DeleteRoadObject(const T& rec) {
    if (!Connection()) return false;
    Savepoint sp(Connection());
    record_ = rec;
    CDBPoint p;
    p.id = rec.id;
    p.objecttype = rec.type;
    if (!DeleteRoadObjectSubObjects() || !CPointDataSet::DeletePoint(p) || !sp.Commit()) return false;
    record_.Clear();
    return true;
}

// Row codecs -------------------------------------------------------------------------

// Each set's table, its translatable data-set name and its object type.
#define MZ_ROAD_CTOR(Class, Table, NameId, Type) \
    const char* const Class::TABLE_NAME = Table; \
    Class::Class() : CRoadObject(Table, NameId, Type) {}

MZ_ROAD_CTOR(CRoadHAlignLinesEx, "tab_RoadHAlignLinesEx", u"RoadHAlignLines", OT_ROADHALIGNLINE)
MZ_ROAD_CTOR(CRoadHAlignArcsEx, "tab_RoadHAlignArcsEx", u"RoadHAlignArcs", OT_ROADHALIGNARC)
MZ_ROAD_CTOR(CRoadHAlignSpiralsEx, "tab_RoadHAlignSpiralsEx", u"RoadHAlignSpirals", OT_ROADHALIGNSPIRAL)
MZ_ROAD_CTOR(CRoadVAlignGradesEx, "tab_RoadVAlignGradesEx", u"RoadVAlignGrades", OT_ROADVALIGNGRADE)
MZ_ROAD_CTOR(CRoadVAlignParabolsEx, "tab_RoadVAlignParabolsEx", u"RoadVAlignParabols", OT_ROADVALIGNPARABOLA)
MZ_ROAD_CTOR(CRoadXSectionsEx, "tab_RoadXSections", u"RoadXSections", OT_ROADXSECTION)
MZ_ROAD_CTOR(CRoadXSectionTemplatesEx, "tab_RoadXSectionTemplates", u"RoadXSectionTemplates", OT_ROADXSECTIONTEMPLATE)
MZ_ROAD_CTOR(CRoadXSectionTemplateSegmentsEx, "tab_RoadXSectionSegments", u"RoadXSectionTemplateSegements",
             OT_ROADXSECTIONTEMPLATESEGMENT)
#undef MZ_ROAD_CTOR

CRoadStartPointsEx::CRoadStartPointsEx() : CRoadObject("tab_RoadStartPointsEx", u"RoadStartPoints", OT_ROADSTARTPOINT) {}
CRoadsEx::CRoadsEx() : CRoadObject("tab_RoadsEx", u"Roads", OT_ROAD) {}

namespace {

// The id, road and order columns that lead every row of a road's chains;
// false, the record untouched, when the row is shorter than 'minColumns'.
template <class R>
bool DecodeElementHead(sqlite3_stmt* s, int minColumns, R& r) {
    if (Columns(s) < minColumns) return false;
    r.Clear();
    r.id = ColInt(s, 0);
    r.roadid = ColInt(s, 1);
    r.ordernum = ColInt(s, 2);
    return true;
}

// The road and order columns that lead every chain element's INSERT and UPDATE.
template <class R>
void EncodeElementHead(const R& r, std::vector<std::string>& c, std::initializer_list<const char*> rest, SqlCommand& cmd) {
    c = {"roadid", "ordernum"};
    c.insert(c.end(), rest.begin(), rest.end());
    cmd.Int(r.roadid).Int(r.ordernum);
}

// The radius, azimuth and turn columns of arcs and spirals, and their comment.
template <class R>
void DecodeCurve(sqlite3_stmt* s, R& r, int commentCol) {
    // Columns 5..8 of arcs and spirals: radius kind (radius, chord or arc degree of curve) and value, start azimuth (degrees),
    // turn.
    r.radius.kind = ColInt(s, 5);
    r.radius.Set(ColDouble(s, 6));
    r.azimuth = ColDouble(s, 7);
    r.turn = ColInt(s, 8);
    r.comment = ColText(s, commentCol);
}

}  // namespace

bool CRoadHAlignLinesEx::DecodeRow(sqlite3_stmt* s, TRoadHAlignLine& r) const {
    if (!DecodeElementHead(s, 6, r)) return false;
    r.length = ColDouble(s, 3);
    r.azimuth = ColDouble(s, 4);
    r.comment = ColText(s, 5);
    return true;
}

void CRoadHAlignLinesEx::EncodeColumns(std::vector<std::string>& c, SqlCommand& cmd) {
    EncodeElementHead(record_, c, {"length", "azimuth", "comment"}, cmd);
    // Lengths to 6 decimals (micrometres), azimuths and curve values to 10, grades to 3.
    cmd.Real(record_.length, 6).Real(record_.azimuth, 10);
    cmd.Text(NoneRule(record_.comment));
}

bool CRoadHAlignArcsEx::DecodeRow(sqlite3_stmt* s, TRoadHAlignArc& r) const {
    if (!DecodeElementHead(s, 10, r))
        // Column 3 is the length kind (arc, chord, tangent, middle ordinate, central angle) and 4 its value.
        return false;
    r.arcLength.kind = ColInt(s, 3);
    r.arcLength.Set(ColDouble(s, 4));
    DecodeCurve(s, r, 9);
    return true;
}

void CRoadHAlignArcsEx::EncodeColumns(std::vector<std::string>& c, SqlCommand& cmd) {
    EncodeElementHead(record_, c, {"length_type", "length_param", "radius_type", "radius_param", "azimuth", "turn", "comment"},
                      cmd);
    cmd.Int(record_.arcLength.kind).Real(record_.arcLength.Get(), 10);
    cmd.Int(record_.radius.kind).Real(record_.radius.Get(), 10).Real(record_.azimuth, 10).Int(record_.turn);
    cmd.Text(NoneRule(record_.comment));
}

bool CRoadHAlignSpiralsEx::DecodeRow(sqlite3_stmt* s, TRoadHAlignSpiral& r) const {
    if (!DecodeElementHead(s, 11, r)) return false;
    r.spiralLength.kind = ColInt(s, 3);
    r.spiralLength.Set(ColDouble(s, 4));
    DecodeCurve(s, r, 10);
    r.direction = ColInt(s, 9);
    return true;
}

void CRoadHAlignSpiralsEx::EncodeColumns(std::vector<std::string>& c, SqlCommand& cmd) {
    EncodeElementHead(record_, c,
                      {"length_type", "length_param", "radius_type", "radius_param", "azimuth", "turn", "direction", "comment"},
                      cmd);
    cmd.Int(record_.spiralLength.kind);
    cmd.Real(record_.spiralLength.Get(), 10).Int(record_.radius.kind).Real(record_.radius.Get(), 10);
    cmd.Real(record_.azimuth, 10).Int(record_.turn).Int(record_.direction).Text(NoneRule(record_.comment));
}

bool CRoadVAlignGradesEx::DecodeRow(sqlite3_stmt* s, TRoadVAlignGrade& r) const {
    if (!DecodeElementHead(s, 6, r)) return false;
    r.length = ColDouble(s, 3);
    r.grade = ColDouble(s, 4);
    r.comment = ColText(s, 5);
    return true;
}

void CRoadVAlignGradesEx::EncodeColumns(std::vector<std::string>& c, SqlCommand& cmd) {
    EncodeElementHead(record_, c, {"length", "grade", "comment"}, cmd);
    cmd.Real(record_.length, 6).Real(record_.grade, 3);
    cmd.Text(NoneRule(record_.comment));
}

bool CRoadVAlignParabolsEx::DecodeRow(sqlite3_stmt* s, TRoadVAlignParabola& r) const {
    if (!DecodeElementHead(s, 7, r)) return false;
    r.length = ColDouble(s, 3);
    r.gradebegin = ColDouble(s, 4);
    r.gradeend = ColDouble(s, 5);
    r.comment = ColText(s, 6);
    return true;
}

void CRoadVAlignParabolsEx::EncodeColumns(std::vector<std::string>& c, SqlCommand& cmd) {
    EncodeElementHead(record_, c, {"length", "gradebegin", "gradeend", "comment"}, cmd);
    cmd.Real(record_.length, 6).Real(record_.gradebegin, 3);
    cmd.Real(record_.gradeend, 3).Text(NoneRule(record_.comment));
}

bool CRoadXSectionsEx::DecodeRow(sqlite3_stmt* s, TRoadXSection& r) const {
    // An absent seventh column reads as an empty comment.
    if (!DecodeElementHead(s, 6, r)) return false;
    r.length = ColDouble(s, 3);
    r.lefttemplate = ColInt(s, 4);
    r.righttemplate = ColInt(s, 5);
    r.comment = ColText(s, 6);
    return true;
}

void CRoadXSectionsEx::EncodeColumns(std::vector<std::string>& c, SqlCommand& cmd) {
    // The cross-section's station along the road is held in its length field.
    EncodeElementHead(record_, c, {"station", "lefttemplate", "righttemplate", "comment"}, cmd);
    cmd.Real(record_.length, 6).Int(record_.lefttemplate);
    cmd.Int(record_.righttemplate).Text(NoneRule(record_.comment));
}

bool CRoadXSectionTemplatesEx::DecodeRow(sqlite3_stmt* s, TRoadXSectionTemplate& r) const {
    // Job files before version 50 hold templates without the road and order columns: five columns.
    const int n = Columns(s);
    r.Clear();
    if (n == 5) {
        r.id = ColInt(s, 0);
        r.cut = ColDouble(s, 1);
        r.fill = ColDouble(s, 2);
        r.name = ColText(s, 3);
        r.comment = ColText(s, 4);
        return true;
    }
    if (!DecodeElementHead(s, 7, r)) return false;
    r.cut = ColDouble(s, 3);
    r.fill = ColDouble(s, 4);
    r.name = ColText(s, 5);
    r.comment = ColText(s, 6);
    return true;
}

void CRoadXSectionTemplatesEx::EncodeColumns(std::vector<std::string>& c, SqlCommand& cmd) {
    c.clear();
    // Version 50 added the road and order columns to templates and segments.
    if (GetVersion() >= 50) {
        c = {"roadid", "ordernum"};
        cmd.Int(record_.roadid).Int(record_.ordernum);
    }
    for (const char* n : {"cut", "fill", "name", "comment"}) c.push_back(n);
    cmd.Real(record_.cut, 6).Real(record_.fill, 6).Text(NoneRule(record_.name)).Text(NoneRule(record_.comment));
}

bool CRoadXSectionTemplatesEx::GetRoadObjectSubObjects() {
    CJobDB* job = GetJobDB();
    return job && job->GetRoadsEx().FillRoadXSectionTemplateSegments(record_);
}

bool CRoadXSectionTemplatesEx::PostSetRoadObjectSubObjects(IMsgBox* box, EAddPointCheckPointExistance check) {
    CJobDB* job = GetJobDB();
    if (!job) return false;
    bool ok = true;
    for (size_t i = 0; i < record_.segments.items.size(); ++i) {
        auto* seg = dynamic_cast<TRoadXSectionTemplateSegment*>(record_.segments.items[i].get());
        if (!seg) continue;
        seg->xsectiontemplateid = record_.id;
        seg->roadid = record_.roadid;
        seg->ordernum = static_cast<int32_t>(i);
        ok = job->GetRoadXSectionTemplateSegments().SetXSectionTemplateSegment(*seg, box, check) && ok;
    }
    return ok;  // a segment that cannot be stored fails the template's store
}

bool CRoadXSectionTemplatesEx::DeleteRoadObjectSubObjects() {
    if (!Connection()) return false;
    Exec(Connection(), "DELETE FROM tab_RoadXSectionSegments WHERE xsectiontemplateid=?", {int64_t(record_.id)});
    record_.segments.items.clear();
    return true;
}

bool CRoadXSectionTemplateSegmentsEx::DecodeRow(sqlite3_stmt* s, TRoadXSectionTemplateSegment& r) const {
    if (Columns(s) < 8) return false;
    r.Clear();
    r.id = ColInt(s, 0);
    r.roadid = ColInt(s, 1);
    r.xsectiontemplateid = ColInt(s, 2);
    r.ordernum = ColInt(s, 3);
    r.horizontal = ColDouble(s, 4);
    r.vertical = ColDouble(s, 5);
    r.name = ColText(s, 6);
    r.comment = ColText(s, 7);
    // A segment's horizontal offset is its length across the section.
    r.length = r.horizontal;
    return true;
}

void CRoadXSectionTemplateSegmentsEx::EncodeColumns(std::vector<std::string>& c, SqlCommand& cmd) {
    c.clear();
    if (GetVersion() >= 50) {
        c.push_back("roadid");
        cmd.Int(record_.roadid);
    }
    for (const char* n : {"xsectiontemplateid", "ordernum", "horizontal", "vertical", "name", "comment"}) c.push_back(n);
    cmd.Int(record_.xsectiontemplateid).Int(record_.ordernum).Real(record_.horizontal, 6);
    cmd.Real(record_.vertical, 6).Text(NoneRule(record_.name)).Text(NoneRule(record_.comment));
}

bool CRoadStartPointsEx::DecodeRow(sqlite3_stmt* s, TRoadStartPoint& r) const {
    if (Columns(s) < 8) return false;
    r.Clear();
    r.id = ColInt(s, 0);
    r.name = ColText(s, 1);
    r.comment = ColText(s, 2);
    r.coordinate.ids = {ColText(s, 3), ColText(s, 4)};
    r.coordinate.n = ColDouble(s, 5);
    r.coordinate.e = ColDouble(s, 6);
    r.coordinate.h = ColDouble(s, 7);
    return true;
}

bool CRoadStartPointsEx::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const {
    if (!CRoadObject::ExtractPoint(s, p)) return false;
    p.name = record_.name;
    p.coord = record_.coordinate;
    return true;
}

void CRoadStartPointsEx::EncodeColumns(std::vector<std::string>& c, SqlCommand& cmd) {
    c = {"name", "comment", "csid", "vsid", "n", "e", "h"};
    // csid and vsid name the coordinate and height systems of the n, e, h values.
    cmd.Text(record_.name).Text(NoneRule(record_.comment)).Text(record_.coordinate.ids.cs.Text());
    // Grid coordinates to 10 decimals, heights to 6.
    cmd.Text(record_.coordinate.ids.vs.Text()).Real(record_.coordinate.n, 10).Real(record_.coordinate.e, 10);
    cmd.Real(record_.coordinate.h, 6);
}

// Whole roads ---------------------------------------------------------------------------

bool CRoadsEx::DecodeRow(sqlite3_stmt* s, TRoad& r) const {
    if (Columns(s) < 4) return false;
    r.Clear();
    r.id = ColInt(s, 0);
    r.name = ColText(s, 1);
    r.comment = ColText(s, 2);
    r.startPoint.id = ColInt(s, 3);
    return true;
}

bool CRoadsEx::ExtractPoint(sqlite3_stmt* s, CDBPoint& p) const {
    if (!CRoadObject::ExtractPoint(s, p)) return false;
    p.name = record_.name;
    return true;
}

void CRoadsEx::EncodeColumns(std::vector<std::string>& c, SqlCommand& cmd) {
    c = {"name", "comment", "startpointid"};
    cmd.Text(record_.name).Text(NoneRule(record_.comment)).Int(record_.startPoint.id);
}

namespace {

// Calls f with the job's data set of a chain element type and that set's
// store operation; false for a type no chain holds.
template <class F>
bool WithElementSet(CJobDB& job, EObjectType type, F&& f) {
    switch (type) {
        case OT_ROADHALIGNLINE:
            return f(job.GetRoadHAlignLinesEx(), &CRoadHAlignLinesEx::SetHAlignLine);
        case OT_ROADHALIGNARC:
            return f(job.GetRoadHAlignArcsEx(), &CRoadHAlignArcsEx::SetHAlignArc);
        case OT_ROADHALIGNSPIRAL:
            return f(job.GetRoadHAlignSpiralsEx(), &CRoadHAlignSpiralsEx::SetHAlignSpiral);
        case OT_ROADVALIGNGRADE:
            return f(job.GetRoadVAlignGradesEx(), &CRoadVAlignGradesEx::SetVAlignGrade);
        case OT_ROADVALIGNPARABOLA:
            return f(job.GetRoadVAlignParabolsEx(), &CRoadVAlignParabolsEx::SetVAlignParabola);
        case OT_ROADXSECTION:
            return f(job.GetRoadXSections(), &CRoadXSectionsEx::SetXSection);
        case OT_ROADXSECTIONTEMPLATE:
            return f(job.GetRoadXSectionTemplates(), &CRoadXSectionTemplatesEx::SetXSectionTemplate);
        default:
            return false;
    }
}

template <class Set>
using RecordOf = std::remove_cvref_t<decltype(std::declval<Set&>().GetWorkingRecord())>;

template <class Set>
bool ReadTable(sqlite3* db, Set& set, int roadId, TRoadAlign& chain) {
    Stmt st(db, std::string("SELECT * FROM ") + Set::TABLE_NAME + " WHERE roadid=?;");
    if (!st.Bind({int64_t(roadId)})) return false;
    while (st.Row()) {
        auto rec = std::make_unique<RecordOf<Set>>();
        if (set.DecodeRow(st.Get(), *rec)) chain.items.push_back(std::move(rec));
    }
    return true;
}

}  // namespace

bool CRoadsEx::ReadChain(int roadId, TRoadAlign& chain, std::initializer_list<EObjectType> types) {
    chain.items.clear();
    CJobDB* job = GetJobDB();
    if (!Connection() || !job) return false;
    for (EObjectType t : types) {
        const bool ok = WithElementSet(*job, t, [&](auto& set, auto) { return ReadTable(Connection(), set, roadId, chain); });
        if (!ok) return false;
    }
    // Each chain's elements live in one table a kind: merge them back into the stored order.
    Reorder(chain);
    return true;
}

void CRoadsEx::Reorder(TRoadAlign& chain) {
    // Stable, so elements sharing an order number keep their table order.
    std::stable_sort(chain.items.begin(), chain.items.end(), [](const auto& a, const auto& b) {
        const auto* x = dynamic_cast<const TRoadAlignCommon*>(a.get());
        const auto* y = dynamic_cast<const TRoadAlignCommon*>(b.get());
        return x && y && x->ordernum < y->ordernum;
    });
}

bool CRoadsEx::FillRoadXSectionTemplateSegments(TRoadXSectionTemplate& tpl) {
    tpl.segments.items.clear();
    if (!Connection()) return false;
    Stmt st(Connection(), "SELECT * FROM tab_RoadXSectionSegments WHERE xsectiontemplateid=? ORDER BY ordernum;");
    if (!st.Bind({int64_t(tpl.id)})) return false;
    CJobDB* job = GetJobDB();
    while (st.Row()) {
        auto seg = std::make_unique<TRoadXSectionTemplateSegment>();
        if (job && job->GetRoadXSectionTemplateSegments().DecodeRow(st.Get(), *seg)) tpl.segments.items.push_back(std::move(seg));
    }
    return !tpl.segments.items.empty();
}

bool CRoadsEx::GetRoadObjectSubObjects() {
    CJobDB* job = GetJobDB();
    if (!job) return false;
    const int startId = record_.startPoint.id;
    if (startId > 0) {
        if (!job->GetRoadStartPointsEx().GetStartPoint(startId, record_.startPoint)) return false;
    } else
        record_.startPoint.Clear();
    const int id = record_.id;
    // Horizontal chain: lines, arcs and spirals; vertical: grades and parabolas.
    if (!ReadChain(id, record_.hAlign, {OT_ROADHALIGNLINE, OT_ROADHALIGNARC, OT_ROADHALIGNSPIRAL}) ||
        !ReadChain(id, record_.vAlign, {OT_ROADVALIGNGRADE, OT_ROADVALIGNPARABOLA}) ||
        !ReadChain(id, record_.xSections, {OT_ROADXSECTION}))
        return false;
    record_.xSectionTemplates.items.clear();
    if (GetVersion() >= 50) {
        if (!ReadChain(id, record_.xSectionTemplates, {OT_ROADXSECTIONTEMPLATE})) return false;
        for (auto& t : record_.xSectionTemplates.items)
            if (auto* tpl = dynamic_cast<TRoadXSectionTemplate*>(t.get())) FillRoadXSectionTemplateSegments(*tpl);
    }
    return true;
}

bool CRoadsEx::PreSetRoadObjectSubObjects(IMsgBox* box, EAddPointCheckPointExistance check) {
    CJobDB* job = GetJobDB();
    return job && job->GetRoadStartPointsEx().SetStartPoint(record_.startPoint, box, check);
}

bool CRoadsEx::DeleteRows(int roadId, std::initializer_list<const char*> tables) {
    for (const char* t : tables)
        if (!ExecuteSQL(std::string("DELETE from ") + t + " WHERE roadid = ?", {int64_t(roadId)})) return false;
    return true;
}

bool CRoadsEx::StoreChain(TRoadAlign& chain, std::initializer_list<EObjectType> types, IMsgBox* box) {
    CJobDB* job = GetJobDB();
    for (size_t i = 0; i < chain.items.size(); ++i) {
        auto* e = dynamic_cast<TRoadAlignCommon*>(chain.items[i].get());
        if (!e || std::find(types.begin(), types.end(), e->type) == types.end()) return false;
        // Elements are stored again as new rows, numbered by their position in the chain.
        e->id = -1;
        e->roadid = record_.id;
        e->ordernum = static_cast<int32_t>(i);
        // A stored template's segments are stored again as new rows.
        if (e->type == OT_ROADXSECTIONTEMPLATE)
            for (auto& s : static_cast<TRoadXSectionTemplate*>(e)->segments.items)
                if (s) s->id = -1;
        const bool ok = WithElementSet(*job, e->type, [&](auto& set, auto store) {
            return (set.*store)(*static_cast<RecordOf<decltype(set)>*>(e), box, CheckNone);
        });
        if (!ok) return false;
    }
    return true;
}

bool CRoadsEx::PostSetRoadObjectSubObjects(IMsgBox* box, EAddPointCheckPointExistance) {
    CJobDB* job = GetJobDB();
    if (!job) return false;
    const int id = record_.id;
    // Every chain is written whole: its old rows go first, then the chain in order.
    bool ok = DeleteRows(id, {"tab_RoadHAlignLinesEx", "tab_RoadHAlignArcsEx", "tab_RoadHAlignSpiralsEx"}) &&
              StoreChain(record_.hAlign, {OT_ROADHALIGNLINE, OT_ROADHALIGNARC, OT_ROADHALIGNSPIRAL}, box);
    ok = DeleteRows(id, {"tab_RoadVAlignGradesEx", "tab_RoadVAlignParabolsEx"}) &&
         StoreChain(record_.vAlign, {OT_ROADVALIGNGRADE, OT_ROADVALIGNPARABOLA}, box) && ok;
    ok = DeleteRows(id, {"tab_RoadXSections"}) && StoreChain(record_.xSections, {OT_ROADXSECTION}, box) && ok;
    ok = DeleteRows(id, {"tab_RoadXSectionTemplates", "tab_RoadXSectionSegments"}) &&
         StoreChain(record_.xSectionTemplates, {OT_ROADXSECTIONTEMPLATE}, box) && ok;
    return ok;
}

bool CRoadsEx::DeleteRoadObjectSubObjects() {
    CJobDB* job = GetJobDB();
    if (!job) return false;
    // The start point goes with the road, as the table names it.
    int startId = record_.startPoint.id;
    {
        Stmt st(Connection(), "SELECT startpointid FROM tab_RoadsEx WHERE id=?");
        if (st.Bind({int64_t(record_.id)}) && st.Row()) startId = ColInt(st.Get(), 0);
    }
    if (startId > 0) {
        TRoadStartPoint sp;
        sp.id = startId;
        if (!job->GetRoadStartPointsEx().DeleteStartPoint(sp)) return false;
    }
    const int id = record_.id;
    if (!DeleteRows(id,
                    {"tab_RoadHAlignLinesEx", "tab_RoadHAlignArcsEx", "tab_RoadHAlignSpiralsEx", "tab_RoadVAlignGradesEx",
                     "tab_RoadVAlignParabolsEx", "tab_RoadXSections", "tab_RoadXSectionTemplates", "tab_RoadXSectionSegments"}))
        return false;
    record_.hAlign.items.clear();
    record_.vAlign.items.clear();
    record_.xSections.items.clear();
    record_.xSectionTemplates.items.clear();
    return true;
}

bool CRoadsEx::SetRoad(TRoad& rec, IMsgBox* box, EAddPointCheckPointExistance check) { return SetRoadObject(rec, box, check); }

bool CRoadsEx::DeleteRoad(const TRoad& rec) { return DeleteRoadObject(rec); }

bool CRoadsEx::DeletePoint(const CDBPoint& point) {
    TRoad road;
    road.id = point.id;
    return DeleteRoad(road);
}

template class CRoadObject<TRoad>;
template class CRoadObject<TRoadStartPoint>;
template class CRoadObject<TRoadHAlignLine>;
template class CRoadObject<TRoadHAlignArc>;
template class CRoadObject<TRoadHAlignSpiral>;
template class CRoadObject<TRoadVAlignGrade>;
template class CRoadObject<TRoadVAlignParabola>;
template class CRoadObject<TRoadXSection>;
template class CRoadObject<TRoadXSectionTemplate>;
template class CRoadObject<TRoadXSectionTemplateSegment>;
