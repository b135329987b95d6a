/*
 * Sends the notes and texts of the selected field points to a speech analyzer and stores its
 * answer in the database and the in-memory model. RecognizeFieldPoints drives the round trip
 * through a temporary folder: WriteRequest turns the selection into data.qcli, the analyzer writes
 * result.txt, and Run::Apply reads that back. Run carries the selection from the first step to the
 * last and queues changes to the model until the transaction has been committed. StandInAnalyzer
 * is the analyzer defined here; it looks up texts among the codes and descriptions of the
 * classifier document.
 */
#include "classifier/Recognition.h"
#include "utils/Text.h"

#include "classifier/InstructionsDocument.h"
#include "classifier/QclDocument.h"
#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/RegistryValues.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "gnss/Antenna.h"
#include "localization/VectorGeometry.h"
#include "maps/FieldObjectLists.h"
#include "maps/FieldObjects.h"
#include "maps/LibraryBindings.h"
#include "maps/MapObject.h"
#include "maps/Styles.h"
#include "xml/DomWriter.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>

namespace fs = std::filesystem;

namespace qvx {

namespace {

constexpr const char* kSettingsSection = "Params\\RecognizeSpeech";

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" of a braced GUID text.
std::string Unbraced(const std::string& braced) {
    // Only the 38-character form, 36 plus two braces, is cut; other text comes back unchanged, so
    // a GUID already without braces passes through.
    if (braced.size() == 38 && braced.front() == '{' && braced.back() == '}') return braced.substr(1, 36);
    return braced;
}

// Texts of one point as the request needs them. FileName comes from AldoraResources, the others
// from AldoraPoint; WriteRequest uses an all-empty one for a point without a row.
struct RPointValues {
    std::string Guid, FileName, RecognizeText, Comment, CommentData, Code;
};

// Runs two queries for each piece of the ID list and merges both into one map. A point without an
// AldoraPoint row gets no entry.
std::unordered_map<int32_t, RPointValues> LoadPointValues(TXNV_Database& db, const std::string& ids) {
    std::unordered_map<int32_t, RPointValues> values;
    for (const std::string& piece : SplitIDList(ids)) {
        // Values belong to their point by PointID, never by row position.
        auto rs = db.OpenRecordset(WithIDPiece(
            "SELECT PointID, [_GUID], RecognizeText, Comment, CommentData, Code FROM AldoraPoint WHERE PointID IN (%s)", piece));
        for (; !rs->Eof(); rs->MoveNext()) {
            RPointValues& v = values[rs->GetInteger("PointID")];
            TGUID g;
            rs->GetGUID("_GUID", g);
            // A default GUID counts as none and becomes empty text instead of a formatted GUID.
            v.Guid = g == TGUID{} ? std::string() : Unbraced(GUIDToString(g));
            v.RecognizeText = rs->GetString("RecognizeText");
            v.Comment = rs->GetString("Comment");
            v.CommentData = rs->GetString("CommentData");
            v.Code = rs->GetString("Code");
        }
        // This query must follow the point query, because file names are only added to entries
        // that already exist.
        auto media = db.OpenRecordset(WithIDPiece(
            "SELECT PointID, Path, Name FROM AldoraResources WHERE Type = 10 AND PointID IN (%s) ORDER BY PointID", piece));
        for (; !media->Eof(); media->MoveNext()) {
            auto it = values.find(media->GetInteger("PointID"));
            // Looking up with find keeps a resource row without a point from creating an entry.
            // The first non-empty file name stays; later rows of the same point are ignored.
            if (it != values.end() && it->second.FileName.empty())
                it->second.FileName = media->GetString("Path") + media->GetString("Name");
        }
    }
    return values;
}

// The order of both selection lists, and the one the binary search in ApplyInstruction depends on.
bool ById(const TQMV_ID* a, const TQMV_ID* b) { return a->ID < b->ID; }

// State of one round trip. It keeps references to the model, its database and the settings, so
// these must outlive it, and model.Database must be set before construction.
class Run {
public:
    Run(TQMV_YQV& model, const RRecognitionSettings& s) : model_(model), db_(*model.Database), s_(s) {}

    // Filled by WriteRequest through CollectSelection. Apply searches Points to get from a stored
    // PointID to the model's element.
    std::vector<TQMV_ID*> Points, Objects;

    // Stores the whole answer in one transaction. An exception on the way skips Commit and with it
    // the queued model changes, so the model does not run ahead of the rows.
    void Apply(const qcli::TXMLDocument& answer) {
        // ApplyInstruction searches this list by ID, so the order is established here and not left
        // to the caller.
        std::sort(Points.begin(), Points.end(), ById);
        ScopedTransaction tx(db_);
        for (int f = 0, n = answer.Count(); f < n; ++f) {
            const qcli::TXMLFolder folder = answer[f];
            // A flag must be both present and true. Polyline is tested first, so a folder with
            // both flags becomes a line; one with neither holds plain points, and objectId 0 then
            // means no link to an object.
            if (folder.HasAttribute("polyline") && folder.Get_polyline())
                ApplyObjectFolder(folder, false);
            else if (folder.HasAttribute("polygon") && folder.Get_polygon())
                ApplyObjectFolder(folder, true);
            else
                for (int i = 0, m = folder.Count(); i < m; ++i) ApplyInstruction(folder[i], 0);
        }
        tx.Commit();
        // The model follows the stored rows only once they are stored.
        for (auto& change : modelChanges_) change();
        // Layers reload after the queued deletions, styles and moves, and once each because
        // touched_ holds no duplicates.
        for (TQMV_YQVLayer* layer : touched_) layer->Reload();
    }

private:
    // Accepts the GUID with or without braces. An unknown GUID throws, which ends Apply before its
    // commit.
    int32_t PointIdByGuid(const std::string& guid) {
        auto rs = db_.OpenRecordsetBound("SELECT PointID FROM AldoraPoint WHERE [_GUID] = ?", {BraceGuid(guid)});
        if (rs->Eof()) throw ExceptionWide("Can't find Point");
        return rs->GetInteger("PointID");
    }

    // The climb starts at the owner, so the element itself is never the answer. Alignments are
    // passed over and the search goes on above them.
    TQMV_YQVLayer* FindEnclosingLayer(TQMV_ID* element) {
        for (TQMV_ID* o = element->Owner; o; o = o->Owner)
            if (auto* layer = dynamic_cast<TQMV_YQVLayer*>(o); layer && !dynamic_cast<TQMV_YQVAlignment*>(o)) return layer;
        throw ExceptionWide("Can't find Layer");
    }

    // Replaces the object that has the folder's GUID by a new row and links the folder's points to
    // it. The point of the first instruction decides the layer and map for the whole object.
    void ApplyObjectFolder(const qcli::TXMLFolder& folder, bool area) {
        // WriteRequest writes object folders without instructions. One that comes back still empty
        // must leave its object alone, and folder[0] below needs at least one instruction.
        if (folder.Count() == 0) return;
        const int32_t first = PointIdByGuid(folder[0].Get_guid());
        TQMV_ID* element = model_.FindPoint(first);
        if (!element) throw ExceptionWide("Can't find Element");
        TQMV_YQVLayer* layer = FindEnclosingLayer(element);
        // A layer without an owner gives MapID 0.
        const int32_t layerId = layer->ID, mapId = layer->Owner ? layer->Owner->ID : 0;
        if (std::find(touched_.begin(), touched_.end(), layer) == touched_.end()) touched_.push_back(layer);
        const std::string guid = BraceGuid(folder.Get_guid());
        auto old = db_.OpenRecordsetBound(
            "SELECT O.ObjectID, O.MapID, O.LayerID, R.RID FROM (AldoraObject AS O LEFT JOIN AldoraMap AS M ON O.MapID = M.MapID) "
            "LEFT JOIN AldoraReceiverInfo AS R ON M.MapType = R.RID WHERE O.[_GUID] = ?",
            {guid});
        if (!old->Eof()) {
            // The IDs are read before the row is deleted, since FindObject needs them afterwards.
            const int32_t oid = old->GetInteger("ObjectID"), omap = old->GetInteger("MapID"), olayer = old->GetInteger("LayerID"),
                          rid = old->GetInteger("RID");
            db_.ExecuteBound("DELETE FROM AldoraObject WHERE ObjectID = ?", {oid});
            if (TQMV_ID* o = model_.FindObject(rid, omap, 0, oid, olayer)) {
                // The model's object goes only after the commit. The closure holds a plain
                // pointer, so the object must stay alive until then.
                modelChanges_.push_back([o] { o->Delete(o); });
            }
        }
        // The condition matches no row, so the recordset serves only to add one.
        auto rs = db_.OpenRecordset("SELECT * FROM AldoraObject WHERE 1=0");
        rs->AddNew();
        // The key is read between AddNew and Update, so AddNew must already have assigned it. The
        // links to the points need it below.
        const int32_t objectId = rs->GetInteger("ObjectID");
        rs->SetValue("MapID", mapId);
        rs->SetValue("LayerID", layerId);
        // 6 is a polygon and 5 a polyline; WriteRequest tests for the same 6 when it sets the
        // polygon flag.
        rs->SetValue("Type", area ? 6 : 5);
        rs->SetValue("ObjectName", folder.Get_name());
        rs->SetValue("_GUID", guid);
        rs->Update();
        // Runs after Update so that the object's row exists before AldoraComp rows refer to it.
        for (int i = 0, n = folder.Count(); i < n; ++i) ApplyInstruction(folder[i], objectId);
    }

    // Stores the answer for one point: text, code, symbol, link to the object and antenna height.
    // The point must exist even if there is no result, but without a result or with an empty
    // chosen text nothing is changed, the link included.
    void ApplyInstruction(const qcli::TXMLInstruction& inst, int32_t objectId) {
        const int32_t pointId = PointIdByGuid(inst.Get_guid());
        const qcli::TXMLResults results = inst.Media().Results();
        if (results.Count() == 0) return;
        // The first result is the fallback. With three results of which the second and third are
        // selected, the second is taken; with none selected, the first.
        qcli::TXMLResult chosen = results[0];
        for (int i = 0, n = results.Count(); i < n; ++i)
            if (results[i].HasAttribute("selected") && results[i].Get_selected()) {
                chosen = results[i];
                break;
            }
        const std::string text = chosen.Get_text();
        if (text.empty()) return;
        db_.ExecuteBound("UPDATE AldoraPoint SET Recognize = True, RecognizeText = ? WHERE PointID = ?", {text, pointId});
        // A point outside the selection gives null here: its rows are still updated, but its
        // symbol is not.
        auto it =
            std::lower_bound(Points.begin(), Points.end(), pointId, [](const TQMV_ID* a, int32_t id) { return a->ID < id; });
        TQMV_ID* point = it != Points.end() && (*it)->ID == pointId ? *it : nullptr;
        const qcli::TXMLPlacemarks marks = inst.Placemarks();
        // Only the first placemark counts, and its code is stored only if it also names a picture.
        if (marks.Count() > 0 && !marks[0].Get_png().empty()) {
            const qcli::TXMLPlacemark mark = marks[0];
            db_.ExecuteBound("UPDATE AldoraPoint SET Code = ? WHERE PointID = ?", {mark.Get_code(), pointId});
            const std::string png = mark.Get_png();
            // Only a file of the classifier's picture folder.
            if (png.find_first_of("/\\:") == std::string::npos && png != ".." && point)
                SetPointPngSymbol(point, pointId, PictureFolder() + png);
        }
        // OrderP comes from the instruction's own number, not from its position in the folder.
        if (objectId != 0)
            db_.ExecuteBound("INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (?, ?, ?)",
                             {objectId, pointId, inst.Get_number()});
        // Must come after the insert above: the query in SetPointAntennaHeight takes only points
        // that have a row in AldoraComp.
        if (inst.HasAttribute("objectValue")) SetPointAntennaHeight(pointId, inst.Get_objectValue());
    }

    // File names are appended directly, so a folder given in the settings must end with a
    // separator.
    std::string PictureFolder() const { return !s_.PictureFolder.empty() ? s_.PictureFolder : qcl::ClassifierDir() + "png/"; }

    void SetPointPngSymbol(TQMV_ID* point, int32_t pointId, const std::string& path) {
        QImage picture(QString::fromStdString(path));
        // An unreadable picture leaves the point's style as it is, and no change is queued.
        if (picture.isNull()) return;
        // Runs from Apply after the commit, so its database writes lie outside that transaction.
        // The picture is captured by value because the local one is gone by then.
        modelChanges_.push_back([this, point, pointId, picture] {
            const TXNV_LayerProps* current = point->GetStyle();
            // Works on a copy, so the point's present style object, which other elements may use
            // too, is not altered.
            TXNV_LayerProps style = current ? *current : TXNV_LayerProps("YQV");
            style.CharSymbol = false;
            style.Symbol = picture.convertToFormat(QImage::Format_ARGB32);
            TXNV_LayerProps* shared =
                model_.Host().FindOrAddStyle(style, {EEqualType::eetImage, EEqualType::eetPolyline, EEqualType::eetPolygon,
                                                     EEqualType::eetText, EEqualType::eetLabel});
            if (!shared) return;
            point->LoadStyle(nullptr, shared);
            // StyleID 0 marks a style not stored yet. It has to be saved before the next statement
            // writes its ID to the point.
            if (shared->StyleID == 0) shared->SaveByStyleID(db_);
            db_.ExecuteBound("UPDATE AldoraPoint SET StyleID = ? WHERE PointID = ?", {shared->StyleID, pointId});
        });
    }

    // Each coordinate row of the point with an error row gets the new
    // height and its own offset change; the model's point moves once.
    void SetPointAntennaHeight(int32_t pointId, double height) {
        // Heights that are not finite, and exactly -100000, leave the point untouched.
        if (!std::isfinite(height) || height == -100000) return;
        // The inner join drops coordinates without an error row, and the subquery drops points
        // that belong to no object. The order by CoordID fixes which row serves as the first one
        // below.
        auto rs = db_.OpenRecordsetBound(
            "SELECT C.CoordID, C.X, C.Y, C.Z, E.ErrorID, E.AntID, E.AntH, E.AntS, E.AntVO, E.AntNO, E.AntEO FROM AldoraCoord AS "
            "C "
            "INNER JOIN AldoraError AS E ON C.CoordID = E.CoordID WHERE C.PointID = ? AND C.PointID IN (SELECT PointID FROM "
            "AldoraComp) "
            "ORDER BY C.CoordID",
            {pointId});
        bool first = true;
        for (; !rs->Eof(); rs->MoveNext()) {
            TQVX_Antenna oldAnt(nullptr);
            std::string type = rs->GetString("AntID");
            // The shortened text is used for the calculation and also written back to AntID.
            if (type.size() > 60) type.resize(60);
            oldAnt.ID = type;
            oldAnt.Height = rs->GetDouble("AntH");
            oldAnt.Slant = rs->GetBoolean("AntS");
            oldAnt.DeltaN = rs->GetDouble("AntNO");
            oldAnt.DeltaE = rs->GetDouble("AntEO");
            oldAnt.DeltaH = rs->GetDouble("AntVO");
            TQVX_Antenna newAnt(nullptr);
            // Everything but the height is copied, so the offset change comes from the height
            // alone.
            newAnt.Assign(&oldAnt);
            newAnt.Height = height;
            const TLocVec3 position{rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
            const TLocVec3 d = AntennaOffsetDelta(oldAnt, newAnt, position);
            db_.ExecuteBound("UPDATE AldoraCoord SET X = ?, Y = ?, Z = ? WHERE CoordID = ?",
                             {position[0] + d[0], position[1] + d[1], position[2] + d[2], rs->GetInteger("CoordID")});
            db_.ExecuteBound("UPDATE AldoraError SET AntID = ?, AntH = ? WHERE ErrorID = ?",
                             {type, height, rs->GetInteger("ErrorID")});
            // Only the row with the lowest CoordID queues a move. Otherwise a point with three
            // coordinate rows would be shifted three times in the model.
            if (first) {
                first = false;
                if (TQMV_ID* e = model_.FindPoint(pointId))
                    modelChanges_.push_back([e, oldAnt, newAnt] { MoveElement(e, oldAnt, newAnt); });
            }
        }
    }

    // Moves the element in memory by the change computed at its own position, not at a stored
    // row's. A point without a coordinate, a path without vertices and other kinds of element stay
    // as they are.
    static void MoveElement(TQMV_ID* e, const TQVX_Antenna& oldAnt, const TQVX_Antenna& newAnt) {
        if (auto* p = dynamic_cast<TQMV_Point*>(e); p && p->Coord) {
            const TLocVec3 d = AntennaOffsetDelta(oldAnt, newAnt, {p->Coord->X, p->Coord->Y, p->Coord->Z});
            p->Coord->X += d[0];
            p->Coord->Y += d[1];
            p->Coord->Z += d[2];
            p->Recalculate();
        } else if (auto* path = dynamic_cast<TQMV_PathBase*>(e); path && !path->Vertices.empty()) {
            const TQMV_Coord& v0 = *path->Vertices.front();
            // The change is computed once, at the first vertex and before the loop moves it. All
            // vertices get the same shift, so the path keeps its shape.
            const TLocVec3 d = AntennaOffsetDelta(oldAnt, newAnt, {v0.X, v0.Y, v0.Z});
            for (auto& v : path->Vertices) {
                v->X += d[0];
                v->Y += d[1];
                v->Z += d[2];
            }
            path->Recalculate();
        }
    }

    TQMV_YQV& model_;
    TXNV_Database& db_;
    const RRecognitionSettings& s_;
    // Layers that received an object, without duplicates, in the order first met.
    std::vector<TQMV_YQVLayer*> touched_;
    // Changes to the model in the order queued. They hold plain pointers to elements and, for
    // styles, to this Run, so they must run while both exist.
    std::vector<std::function<void()>> modelChanges_;
};

// Writes data.qcli; the lists of the run are filled.
bool WriteRequest(const std::string& folder, int mode, TQMV_ID* source, TQMV_YQV& model, Run& run) {
    std::string objectIDs, pointIDs;
    model.CollectSelection(run.Points, run.Objects, source, objectIDs, pointIDs);
    // Sorting makes the order in the document depend on the IDs and not on how the selection was
    // collected.
    std::sort(run.Points.begin(), run.Points.end(), ById);
    std::sort(run.Objects.begin(), run.Objects.end(), ById);
    // No file is written for an empty selection. StandInAnalyzer::Analyze accepts the missing
    // request, and without an answer file nothing is applied.
    if (run.Points.empty() && run.Objects.empty()) return false;
    const auto values = LoadPointValues(*model.Database, pointIDs);
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_node decl = doc->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    qcli::TXMLDocument root = qcli::GetInstructionsDocument(doc);
    root.SetText("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    root.SetText("xmlns:xsd", "http://www.w3.org/2001/XMLSchema");
    root.Set_id("QCLI");
    root.Set_name("Instructions");
    root.Set_version("1.0");
    root.Set_vendor("Corvane GNSS");
    // The folder is made with the first point written, so a run that skips all points leaves no
    // empty folder.
    std::optional<qcli::TXMLFolder> points;
    for (TQMV_ID* p : run.Points) {
        const auto it = values.find(p->ID);
        const RPointValues v = it == values.end() ? RPointValues{} : it->second;
        // The mode picks the text to send: 1 Comment, 2 CommentData, 3 Code, any other
        // RecognizeText.
        const std::string& value = mode == 1 ? v.Comment : mode == 2 ? v.CommentData : mode == 3 ? v.Code : v.RecognizeText;
        // Mode -1 also sends points without a text, so that their media file can be recognised.
        // With mode 0, a point whose RecognizeText is empty is skipped.
        if (mode != -1 && value.empty()) continue;
        if (!points) points = root.Add();
        qcli::TXMLInstruction inst = points->Add();
        inst.Set_guid(v.Guid);
        // The file name without folder and extension: "notes/P12.wav" gives "P12".
        inst.Set_objectId(v.FileName.empty() ? std::string() : fs::path(v.FileName).stem().string());
        qcli::TXMLMedia media = inst.Media();
        media.Set_file(v.FileName);
        qcli::TXMLResults results = media.Results();
        // Without a text the result list stays empty, which makes StandInAnalyzer turn to the
        // media file.
        if (!value.empty()) {
            qcli::TXMLResult r = results.Add();
            r.Set_text(value);
            r.Set_selected(true);
        }
    }
    for (TQMV_ID* o : run.Objects) {
        qcli::TXMLFolder f = root.Add();
        auto rs = model.Database->OpenRecordsetBound("SELECT [_GUID] FROM AldoraObject WHERE ObjectID = ?", {o->ID});
        // If the row is missing the GUID keeps its default, and the folder gets an empty one.
        TGUID g;
        if (!rs->Eof()) rs->GetGUID("_GUID", g);
        f.Set_guid(g == TGUID{} ? std::string() : Unbraced(GUIDToString(g)));
        std::string name;
        o->GetName(name);
        f.Set_name(name);
        // Exactly one flag is set; whatever is not an object of Type 6 counts as a polyline.
        const auto* object = dynamic_cast<const TQMV_YQVObject*>(o);
        if (object && object->Type == 6)
            f.Set_polygon(true);
        else
            f.Set_polyline(true);
    }
    const std::string path = folder + "data.qcli";
    if (!xml::SaveDom(*doc, path, {"  ", false, true})) throw ExceptionQVX("Can't write " + path);
    return true;
}

// Reads LastError, so it must be called while the analyzer still exists.
std::string FailureText(const char* op, int result, const ISpeechAnalyzer& a) {
    const auto [first, second] = a.LastError();
    return std::string("Function \"") + op + "\" faild. Result is \"" + std::to_string(result) + "\"\r\n\r\n" + first +
           "\r\n\r\n" + second;
}

// A copy error goes into ec and is dropped, so it does not stop the recognition. A file of the
// same name is replaced.
void CopyForDebug(const std::string& file, const std::string& folder) {
    std::error_code ec;
    fs::copy_file(file, ForceDir(folder) + fs::path(file).filename().string(), fs::copy_options::overwrite_existing, ec);
}

// The analyzer of this installation.
class StandInAnalyzer : public ISpeechAnalyzer {
public:
    // A function given here is kept, and the language passed to Load then has no effect. An empty
    // one is replaced in Load.
    explicit StandInAnalyzer(std::function<std::string(const std::string&)> recognize) : recognize_(std::move(recognize)) {}
    int Load(const std::string& classifierFile, int, const std::string&, int languageID) override {
        if (!recognize_) {
            // Voice notes through the program's recogniser, in the language of the setting.
            std::u16string locale = SpeechLocaleOfLanguage(languageID);
            if (locale.empty()) locale = u"en-US";
            // The locale is captured by value because the function is called long after Load has
            // returned.
            recognize_ = [locale](const std::string& file) {
                return text::Utf16ToUtf8(RecognizeSpeech(text::Utf8ToUtf16(file), locale));
            };
        }
        // Callers take 1 as success, so an exception becomes 0 and its text is kept for LastError.
        // Match reads classifier_, so Load has to come before Analyze.
        try {
            classifier_ = qcl::LoadClassifierDocument(classifierFile);
            return 1;
        } catch (const std::exception& e) {
            error_ = {"Classifier not loaded", e.what()};
            return 0;
        }
    }
    // The answer is the request document itself with results and placemarks added, so the GUIDs by
    // which Apply finds points and objects come back as they were sent.
    int Analyze(const std::string& request, const std::string& answer) override {
        std::error_code ec;
        if (!fs::is_regular_file(request, ec)) return 1;  // nothing asked
        try {
            qcli::TXMLDocument doc = qcli::LoadInstructionsDocument(request);
            for (int f = 0, nf = doc.Count(); f < nf; ++f) {
                qcli::TXMLFolder folder = doc[f];
                for (int i = 0, ni = folder.Count(); i < ni; ++i) Answer(folder[i]);
            }
            if (!xml::SaveDom(*doc.Owner(), answer, {"  ", false, true})) {
                error_ = {"Can't write the answer", answer};
                return 0;
            }
            return 1;
        } catch (const std::exception& e) {
            error_ = {"Instructions not read", e.what()};
            return 0;
        }
    }
    int Close() override { return 1; }
    std::pair<std::string, std::string> LastError() const override { return error_; }

private:
    // Takes the first non-empty selected text, else the text of the first result, else what the
    // recogniser makes of the media file. The edits go through node handles into the document that
    // Analyze saves.
    void Answer(qcli::TXMLInstruction inst) {
        qcli::TXMLResults results = inst.Media().Results();
        std::string text;
        for (int i = 0, n = results.Count(); i < n && text.empty(); ++i)
            if (results[i].Get_selected()) text = results[i].Get_text();
        if (text.empty() && results.Count() > 0) text = results[0].Get_text();
        if (text.empty() && recognize_ && !inst.Media().Get_file().empty()) {
            text = recognize_(inst.Media().Get_file());
            if (!text.empty()) {
                // The recognised text is added as a selected result, where ApplyInstruction looks
                // for it.
                qcli::TXMLResult r = results.Add();
                r.Set_text(text);
                r.Set_selected(true);
            }
        }
        if (text.empty()) return;
        // Match compares with lower-cased codes and descriptions, so the text must be lower-cased
        // first: "Tree" finds the code "TREE".
        if (const std::optional<qcl::TXMLPlacemark> p = Match(text::ToLowerAscii(text))) {
            qcli::TXMLPlacemark out = inst.Placemarks().Add();
            out.Set_code(p->Get_code());
            out.Set_png(p->Get_png());
            out.Set_description(p->Get_description());
        }
    }
    // Goes depth first, the placemarks of a folder before its sub-folders, and stops at the first
    // hit. The whole text has to be equal: "tall tree" does not match "tree".
    std::optional<qcl::TXMLPlacemark> Match(const std::string& text) const {
        std::optional<qcl::TXMLPlacemark> found;
        // A std::function, captured by reference, lets the lambda call itself for sub-folders.
        std::function<void(const qcl::TXMLPlacemarkList&, const qcl::TXMLFolderList&)> walk =
            [&](const qcl::TXMLPlacemarkList& marks, const qcl::TXMLFolderList& folders) {
                for (int i = 0, n = marks.Count(); i < n && !found; ++i)
                    if (text::ToLowerAscii(marks[i].Get_code()) == text || text::ToLowerAscii(marks[i].Get_description()) == text)
                        found = marks[i];
                for (int i = 0, n = folders.Count(); i < n && !found; ++i) walk(folders[i].Placemark(), folders[i].Folder());
            };
        const qcl::TXMLClassifier c = classifier_.Classifier();
        walk(c.Placemark(), c.Folder());
        return found;
    }

    std::function<std::string(const std::string&)> recognize_;
    qcl::TXMLDocument classifier_;
    // A short title and the detail, which FailureText puts below the result code.
    std::pair<std::string, std::string> error_;
};

}  // namespace

RRecognitionSettings ReadRecognitionSettings() {
    RRecognitionSettings s;
    const int32_t lang = RegReadInt(kSettingsSection, "GSPLangID");
    // The largest int32_t value is turned into 0 and so does not reach the analyzer as a language.
    // Paths in the settings are not read here and keep their defaults.
    s.GSPLangID = lang == 2147483647 ? 0 : lang;
    s.GAPIKey = RegReadStr(kSettingsSection, "GAPIKey");
    s.GSDebug = RegReadInt(kSettingsSection, "GSDebug") == 1;
    return s;
}

std::unique_ptr<ISpeechAnalyzer> CreateStandInSpeechAnalyzer(std::function<std::string(const std::string&)> recognize) {
    return std::make_unique<StandInAnalyzer>(std::move(recognize));
}

// Adds whichever brace is missing: "ABC" and "{ABC" both give "{ABC}". Text of at most two
// characters, such as "{}", is returned unchanged, and the form is not checked further.
std::string BraceGuid(const std::string& text) {
    if (text.size() <= 2) return text;
    std::string out = text;
    if (out.back() != '}') out += '}';
    if (out.front() != '{') out = "{" + out;
    return out;
}

// Writes the request without recognising anything. The file name is appended to the folder
// directly, so the folder must end with a separator; an empty selection returns false and writes
// no file.
bool WriteInstructions(const std::string& folder, int mode, TQMV_ID* source, TQMV_YQV& model) {
    // Declared before the run, which keeps a reference to it.
    RRecognitionSettings none;
    Run run(model, none);
    return WriteRequest(folder, mode, source, model, run);
}

void RecognizeFieldPoints(int mode, TQMV_ID* source, TQMV_YQV& model, const RRecognitionSettings& settings,
                          const TSpeechAnalyzerFactory& factory) {
    const std::string work = CreateTempDir();
    try {
        Run run(model, settings);
        WriteRequest(work, mode, source, model, run);
        std::unique_ptr<ISpeechAnalyzer> analyzer;
        // A factory that throws is treated like one that is missing or returns null: all three end
        // in the same message.
        try {
            if (factory) analyzer = factory();
        } catch (const std::exception&) {
            analyzer.reset();
        }
        if (!analyzer) throw ExceptionQVX("Classifier not found");
        const std::string classifier = settings.ClassifierFile.empty() ? qcl::ClassifierDataFile() : settings.ClassifierFile;
        if (int r = analyzer->Load(classifier, 0, settings.GAPIKey, settings.GSPLangID); r != 1)
            throw ExceptionQVX(FailureText("Load", r, *analyzer));
        const std::string request = work + "data.qcli", answer = work + "result.txt";
        std::error_code ec;
        if (settings.GSDebug && fs::is_regular_file(request, ec)) CopyForDebug(request, settings.DebugFolder);
        if (int r = analyzer->Analyze(request, answer); r != 1) throw ExceptionQVX(FailureText("Analyze", r, *analyzer));
        if (settings.GSDebug && fs::is_regular_file(answer, ec)) CopyForDebug(answer, settings.DebugFolder);
        if (int r = analyzer->Close(); r != 1) throw ExceptionQVX(FailureText("Close", r, *analyzer));
        // The analyzer is closed and destroyed before the answer is read, so it has finished with
        // the file by then.
        analyzer.reset();
        if (fs::is_regular_file(answer, ec)) run.Apply(qcli::LoadInstructionsDocument(answer));
    } catch (...) {
        // The temporary folder is removed on failure too, and the bare throw passes on the
        // original exception.
        DeleteDirTree(work, true);
        throw;
    }
    DeleteDirTree(work, true);
}

}  // namespace qvx
