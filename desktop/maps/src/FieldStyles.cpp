// Field elements through the writers of the map exports, and the styling
// of the field-object selection: restyling through the style dialog, the
// association of points with the classifier symbol their recognised text
// names (recognising voice notes first), and the associated flag.
#include "maps/FieldObjectLists.h"

#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "core/Transaction.h"
#include "maps/DxfExport.h"
#include "maps/Exports.h"
#include "utils/GccBugs.h"

#include <unordered_map>

namespace qvx {

// ---- Exports of elements ----

namespace {

// Common step of the six writers below: geometry comes from ExportShapeOf in the writer's
// coordinates, attributes and layer name from the element. Attributes is a pointer into the
// element, so the shape must be written while the element is alive and its attribute list
// unchanged.
template <class E>
TExportShape FieldShape(E& e, const TExportCoords& coords) {
    TExportShape s = ExportShapeOf(e, coords);
    s.Attributes = &e.Attributes;
    s.Layer = EnclosingLayerName(&e);
    return s;
}

}  // namespace

template <class Base, int Kind>
void TYQVElement<Base, Kind>::ExportMapInfo(RTABHandls& h) {
    h.Write(FieldShape(*this, h.Coords));
}
template <class Base, int Kind>
void TYQVElement<Base, Kind>::ExportShape(RSHPHandls& h) {
    h.Write(FieldShape(*this, h.Coords));
}
template <class Base, int Kind>
void TYQVElement<Base, Kind>::ExportDXF(RDXFParams& p) {
    p.Write(FieldShape(*this, p.Coords()));
}
// Placemarks are built with empty export coordinates, here and in ExportProjectXml, because these
// two formats have no coordinate choice of their own to pass on, unlike the writers that carry a
// Coords.
template <class Base, int Kind>
void TYQVElement<Base, Kind>::ExportKML(std::vector<std::string>& lines) {
    AppendKmlPlacemark(lines, FieldShape(*this, {}));
}
template <class Base, int Kind>
void TYQVElement<Base, Kind>::ExportProjectXml(std::string& out, int level) {
    AppendExchangePlacemark(out, FieldShape(*this, {}), level);
}
template <class Base, int Kind>
void TYQVElement<Base, Kind>::ExportText(RTXTFile& f) {
    f.Write(FieldShape(*this, f.Coords));
}

// The class itself is instantiated with the rest of its members.
#define FIELD_EXPORTS(B, K)                                                \
    template void TYQVElement<B, K>::ExportMapInfo(RTABHandls&);           \
    template void TYQVElement<B, K>::ExportShape(RSHPHandls&);             \
    template void TYQVElement<B, K>::ExportDXF(RDXFParams&);               \
    template void TYQVElement<B, K>::ExportKML(std::vector<std::string>&); \
    template void TYQVElement<B, K>::ExportProjectXml(std::string&, int);  \
    template void TYQVElement<B, K>::ExportText(RTXTFile&);
// The template bodies live in this source file, so other units can link to them only through these
// explicit instantiations. A new pairing of base class and kind needs its own line here.
FIELD_EXPORTS(TQMV_Point, 0)
FIELD_EXPORTS(TQMV_Polyline, 1)
FIELD_EXPORTS(TQMV_Polygon, 2)
#undef FIELD_EXPORTS

// ---- Styles ----

namespace {

// Doubles as the full set for FindOrAddStyle, where it asks for equality in every group, and as
// the reference order for Complement.
const AEEqualType kAllGroups{EEqualType::eetImage, EEqualType::eetPolyline, EEqualType::eetPolygon, EEqualType::eetText,
                             EEqualType::eetLabel};

// Groups missing from the given list, in the order of kAllGroups. With {eetText} the result is
// image, polyline, polygon, label; with the full list it is empty.
AEEqualType Complement(const AEEqualType& groups) {
    AEEqualType out;
    for (EEqualType g : kAllGroups)
        if (std::find(groups.begin(), groups.end(), g) == groups.end()) out.push_back(g);
    return out;
}

bool Has(const AEEqualType& groups, EEqualType g) { return std::find(groups.begin(), groups.end(), g) != groups.end(); }

// The rows of the points' ids, each with its PointID.
template <class F>
void ForEachPointRow(TXNV_Database& db, const std::string& sql, const std::string& ids, F&& f) {
    // The id list goes to the database piece by piece, so an ORDER BY in the statement sorts
    // within one piece and not across the whole list. The callback runs while the recordset is
    // open and must not move it.
    for (const std::string& piece : SplitIDList(ids)) {
        auto rs = db.OpenRecordset(WithIDPiece(sql, piece));
        for (; !rs->Eof(); rs->MoveNext()) f(*rs, rs->GetInteger("PointID"));
    }
}

}  // namespace

// Tells the style dialog which groups make sense for the selection. An empty selection gives an
// empty list.
AEEqualType TQMV_YQV::SelectionGroups() const {
    bool points = false, lines = false, areas = false;
    for (TQMV_ID* o : Selection()) {
        const auto* obj = dynamic_cast<const TQMV_YQVObject*>(o);
        // A whole object counts as a point whatever its type, and types 5 and 6 add lines or areas
        // on top. An object of type 5 therefore yields image, text, label and polyline.
        if (dynamic_cast<const TQMV_YQVPoint*>(o) || obj) points = true;
        if (dynamic_cast<const TQMV_YQVPolyline*>(o) || (obj && obj->Type == 5)) lines = true;
        if (dynamic_cast<const TQMV_YQVPolygon*>(o) || (obj && obj->Type == 6)) areas = true;
        // With the three flags set, no further element can change the result.
        if (points && lines && areas) break;
    }
    AEEqualType g;
    MZ_GCC_BUG_IGNORE("-Wstringop-overflow")  // GCC bug 107852: vector insert of a list
    if (points) g.insert(g.end(), {EEqualType::eetImage, EEqualType::eetText, EEqualType::eetLabel});
    MZ_GCC_BUG_END
    if (lines) g.push_back(EEqualType::eetPolyline);
    if (areas) g.push_back(EEqualType::eetPolygon);
    return g;
}

// Works in two modes. With a style given, it is applied whole and no dialog appears; with null,
// the user edits a copy of the first element's style and just the groups that were changed spread
// to the others.
void TQMV_YQV::EditSelectedStyle(TXNV_LayerProps* style) {
    if (Selection().Count() == 0) return;
    std::vector<TQMV_ID*> list;
    std::string ids;
    CollectIDs(list, true, ids, nullptr);
    if (list.empty()) return;
    // The first collected element stands for the whole selection: its style, or else the field
    // layer's, fills the dialog and is what the edited style is compared with afterwards.
    const TXNV_LayerProps* firstStyle = list.front()->GetStyle();
    if (!firstStyle) firstStyle = Host().FieldLayerStyle();
    // The working style is always a copy: a given style (the field layer's)
    // is never changed by the groups the objects keep.
    TXNV_LayerProps working = style ? *style : (firstStyle ? *firstStyle : TXNV_LayerProps("YQV"));
    // A cancelled dialog returns here, before the database or an element has been touched.
    if (!style && !Host().EditStyleDialog(working, SelectionGroups())) return;
    // A given style marks the five groups as changed, so nothing of the old styles is kept. After
    // the dialog it is the difference from the first style that counts, or the full set when there
    // was no style to compare with.
    const AEEqualType changed = style ? AEEqualType{EEqualType::eetPolyline, EEqualType::eetText, EEqualType::eetPolygon,
                                                    EEqualType::eetLabel, EEqualType::eetImage}
                                      : (firstStyle ? GetDifferences(working, *firstStyle) : kAllGroups);
    if (changed.empty()) return;
    const AEEqualType kept = Complement(changed);
    const bool labels = Has(changed, EEqualType::eetLabel);
    // Maps the PointID of a row back to its element. If an id occurs twice in the list,
    // try_emplace keeps the first element and ignores the later one.
    std::unordered_map<int32_t, TQMV_ID*> byID;
    for (TQMV_ID* e : list)
        if (IsFieldElement(e)) byID.try_emplace(e->ID, e);
    // One transaction spans the rows of all pieces, and Commit is reached only when the last row
    // has gone through without an exception.
    ScopedTransaction tx(*Database);
    // Rows pair with the elements by PointID; an entry without a row keeps its style.
    ForEachPointRow(*Database,
                    "SELECT AldoraPoint.StyleID, AldoraPoint.PointName AS Name, AldoraPoint.Time, AldoraPoint.RecognizeText, "
                    "AldoraPoint.State, AldoraPoint.Comment, AldoraPoint.CommentData, AldoraPoint.PointID FROM AldoraPoint WHERE "
                    "AldoraPoint.PointID IN (%s) ORDER BY AldoraPoint.PointID",
                    ids, [&](TXNV_Recordset& row, int32_t id) {
                        auto it = byID.find(id);
                        if (it == byID.end()) return;
                        TQMV_ID* e = it->second;
                        // Taken as a copy before LoadStyle replaces the element's style. An
                        // element without a style of its own falls back to the working style.
                        TXNV_LayerProps own = e->GetStyle() ? *e->GetStyle() : working;
                        TXNV_LayerProps target = working;
                        // Puts the element's own values back for the groups that were not changed.
                        // If only the text group was edited, target has the new text settings
                        // together with the element's old symbol, line, polygon and label.
                        AssignTypes(target, own, kept);
                        // Equal in every group: each keeps what was not changed.
                        e->LoadStyle(&row, Host().FindOrAddStyle(target, kAllGroups));
                        // The label text is rebuilt just for a changed label group. The query
                        // selects PointName under the alias Name, along with Time, State and the
                        // comment columns, because the label parts are looked up by those names.
                        if (labels) e->BuildLabel(row);
                    });
    tx.Commit();
}

// Gives the point the classifier picture whose description or code equals the text. On a false
// result the point's style is unchanged, and the caller stores the result as the Recognize flag.
bool TQMV_YQV::AssociatePoint(TQMV_YQVPoint& point, const std::string& text, TXNV_Recordset* row) {
    TXNV_Database* param = Host().ParamDatabase();
    if (!param || text.empty()) return false;
    TArrayOfByte png;
    // Descriptions are searched before codes, so a text that is the description of one entry and
    // the code of another takes the first. The column name comes from this fixed pair, while the
    // text is bound as a parameter and may contain quotes.
    for (const char* column : {"Description", "Code"}) {
        auto rs = param->OpenRecordsetBound(
            std::string("SELECT ClassifierRecognize.Image FROM ClassifierRecognize WHERE ClassifierRecognize.") + column +
                " = ? ORDER BY ClassifierRecognize.ID",
            {text});
        // Among several matches the lowest ID wins. The break after the first match also means
        // that an entry without a picture ends the search with false instead of going on to Code.
        if (rs->Eof()) continue;
        rs->GetBytes("Image", png);
        break;
    }
    if (png.empty()) return false;
    QImage picture;
    if (!picture.loadFromData(png.data(), static_cast<int>(png.size()), "PNG")) return false;
    // The change is made on a copy, since the point's current style may be shared with other
    // elements through FindOrAddStyle.
    TXNV_LayerProps style = point.Style ? *point.Style : TXNV_LayerProps("YQV");
    style.Symbol = picture.convertToFormat(QImage::Format_ARGB32);
    style.CharSymbol = false;
    point.LoadStyle(row, Host().FindOrAddStyle(style, kAllGroups));
    return true;
}

// Walks through the sound notes of the selected points, gets a text for each where possible and
// hands it to AssociatePoint. Without voice, only texts already stored in the database are used.
void TQMV_YQV::AssociateStyles(bool voice) {
    std::vector<TQMV_ID*> list;
    std::string ids;
    CollectIDs(list, true, ids, nullptr);
    if (ids.empty()) return;
    if (voice && !Host().RecognizerAvailable()) return;  // no recogniser: nothing, silently
    std::unordered_map<int32_t, TQMV_YQVPoint*> byID;
    for (TQMV_ID* e : list)
        if (auto* p = dynamic_cast<TQMV_YQVPoint*>(e)) byID.try_emplace(p->ID, p);
    // What the loop needs from one resource row. The stored flag is kept so that the database is
    // written only when the outcome differs from it.
    struct Note {
        int32_t id;
        std::string path, text;
        bool recognize;
    };
    std::vector<Note> notes;
    // Notes are read out completely before the loop, which updates the same table. The join gives
    // one row per note: a point with two notes appears twice, and a point with none is missing, so
    // its flag stays as it is.
    ForEachPointRow(
        *Database,
        "SELECT AldoraResources.Path, AldoraResources.Name AS SoundName, AldoraPoint.Recognize, AldoraPoint.RecognizeText, "
        "AldoraPoint.PointID FROM AldoraPoint INNER JOIN AldoraResources ON AldoraPoint.PointID = AldoraResources.PointID WHERE "
        "AldoraPoint.PointID IN (%s) AND AldoraResources.Type = 10 ORDER BY AldoraPoint.PointID",
        ids, [&](TXNV_Recordset& row, int32_t id) {
            // Path and name are joined without a separator, so Path has to end with one.
            notes.push_back({id, row.GetString("Path") + row.GetString("SoundName"), row.GetString("RecognizeText"),
                             row.GetBoolean("Recognize")});
        });
    if (notes.empty()) return;
    Host().ShowProgress("Recognition");
    try {
        std::unordered_map<int32_t, std::string> recognised;
        for (size_t i = 0; i < notes.size(); ++i) {
            Note& n = notes[i];
            auto it = byID.find(n.id);
            if (it == byID.end()) continue;
            TQMV_YQVPoint& point = *it->second;
            // A point with several notes: the text of an earlier one counts.
            if (auto r = recognised.find(n.id); r != recognised.end()) n.text = r->second;
            // Recognition runs only for a point that has no text yet, and its result is stored at
            // once. This method opens no transaction around the loop, so a later failure does not
            // make it take back texts already written.
            if (voice && n.text.empty()) {
                Host().ProgressText(" in process --- " + point.Name);
                n.text = Host().RecognizeSpeech(n.path);
                Database->ExecuteBound("UPDATE AldoraPoint SET RecognizeText = ? WHERE PointID = ?", {n.text, n.id});
                Host().ProgressText(" completed --- " + n.text);
                Host().WaitAfterRecognition();
            }
            if (!n.text.empty()) {
                // Remembered for the point's further notes. If the first note gives "12", the
                // second takes "12" too and the recogniser is not called again; an empty result is
                // not remembered, so the next note gets its own try.
                recognised[n.id] = n.text;
                // Read after the update above, so that the row handed to LoadStyle already has the
                // new text.
                auto row = Database->OpenRecordsetBound(
                    "SELECT AldoraPoint.StyleID, AldoraPoint.PointName AS Name, AldoraPoint.Time, AldoraPoint.RecognizeText, "
                    "AldoraPoint.State, AldoraPoint.Comment, AldoraPoint.CommentData, AldoraPoint.PointID FROM AldoraPoint WHERE "
                    "AldoraPoint.PointID = ?",
                    {n.id});
                const bool found = AssociatePoint(point, n.text, row.get());
                // Yes/No columns of a Jet database hold -1 for true, hence the -1 here and in
                // SetRecognizedFlag.
                if (found != n.recognize)
                    Database->ExecuteBound("UPDATE AldoraPoint SET Recognize = ? WHERE PointID = ?", {found ? -1 : 0, n.id});
            }
            Host().StepProgress(static_cast<double>(i + 1) / static_cast<double>(notes.size()));
        }
    } catch (...) {
        // The progress display is taken down on the error path as well, and the exception then
        // goes on to the caller.
        Host().HideProgress();
        throw;
    }
    Host().HideProgress();
}

// Sets or clears the flag for the selected field elements, then returns the selection to the field
// layer's style, whichever way the flag was set.
void TQMV_YQV::SetRecognizedFlag(bool flag) {
    std::vector<TQMV_ID*> list;
    std::string ids;
    CollectIDs(list, true, ids, nullptr);
    if (ids.empty()) return;
    std::vector<TQMV_ID*> points;
    for (TQMV_ID* e : list)
        if (IsFieldElement(e)) points.push_back(e);
    {
        // The inner block ends this transaction before EditSelectedStyle opens its own on the same
        // database.
        ScopedTransaction tx(*Database);
        for (const std::string& piece : SplitIDList(IDsText(points)))
            Database->ExecuteBound(WithIDPiece("UPDATE AldoraPoint SET Recognize = ? WHERE AldoraPoint.PointID IN (%s)", piece),
                                   {flag ? -1 : 0});
        tx.Commit();
    }
    if (TXNV_LayerProps* layerStyle = Host().FieldLayerStyle()) EditSelectedStyle(layerStyle);
}

}  // namespace qvx
