/*
 * Turns survey text, read from files or handed over as ready-made rows, into points of a map model
 * and its database. ImportSurveyFiles and ImportSurveyRows both make one TSurveyRun, pass it each
 * row through Row and call Finish once, on success or before rethrowing an exception. Row parses
 * the cells by the template, converts them to geocentric XYZ, optionally stores a base coordinate,
 * and then files the point under receiver, map and layer. The map pointer, the base group and the
 * list of points live in the run, so several files end up in one map.
 */
#include "importexport/SurveyImport.h"
#include "utils/Text.h"

#include "importexport/CoordTemplate.h"
#include "importexport/TextImport.h"

#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"
#include "maps/FieldObjects.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"

#include <cmath>
#include <filesystem>

namespace qvx {

namespace {

// Used only to name a new receiver; the search below goes by ID and type, so renaming this does
// not change which receiver is found.
constexpr const char* kImportReceiver = "ALDORA-KQV";

// Reuses the last receiver in the list that has ID 0 and is not a TQMV_YQVWork, and adds one when
// there is none. The Work test is needed because such objects also pass the first cast.
TQMV_YQVReceiver* FindImportReceiver(TQMV_YQV& model) {
    const TQMV_IDList& receivers = model.Receivers();
    for (size_t i = receivers.Count(); i-- > 0;)
        if (auto* r = dynamic_cast<TQMV_YQVReceiver*>(receivers[i]); r && r->ID == 0 && !dynamic_cast<TQMV_YQVWork*>(r)) return r;
    auto receiver = std::make_unique<TQMV_YQVReceiver>(&model, model.Database);
    receiver->Name = kImportReceiver;
    return model.AddReceiver(std::move(receiver));
}

// Names are compared exactly, case and blanks included. The search runs from the end, so of two
// maps with the same name the later one gets the points. A new map is written at once.
TQMV_YQVMap* FindOrAddYQVMap(TQMV_YQVReceiver& receiver, const std::string& name) {
    for (size_t i = receiver.Members.Count(); i-- > 0;)
        if (auto* m = dynamic_cast<TQMV_YQVMap*>(receiver.Members[i]); m && m->Name == name) return m;
    TQMV_YQVMap* map = receiver.AddMap(name);
    map->WriteYQVMap();
    return map;
}

// Unlike the map search this one runs from the front, so the first layer of a given name wins.
// Alignment layers pass the layer cast too and are skipped by the second cast, even when their
// name matches.
TQMV_YQVLayer* FindOrAddYQVLayer(TQMV_YQVMap& map, const std::string& name) {
    for (size_t i = 0; i < map.Members.Count(); ++i)
        if (auto* l = dynamic_cast<TQMV_YQVLayer*>(map.Members[i]); l && !dynamic_cast<TQMV_YQVAlignment*>(l) && l->Name == name)
            return l;
    TQMV_YQVLayer* layer = map.AddLayer(name);
    layer->WriteToDatabase();
    return layer;
}

// One base column is enough, be it only minutes or seconds. The loop relies on the base roles
// being numbered without gaps from irBaseFirst to irBaseLonSec.
bool HasBaseRoles(const TQVX_CoordTemplate& t) {
    for (uint8_t r = irBaseFirst; r <= irBaseLonSec; ++r)
        if (t.HasDest(r)) return true;
    return false;
}

// The antenna record hangs on a coordinate, not on the point: it takes the point's lowest CoordID.
// The point must therefore be in the database already; with no coordinate found, nothing is
// written. An existing record is edited, so a coordinate does not gain a second one here.
void WriteAntenna(TXNV_Database& db, int32_t pointID, const TImportRow& row) {
    auto coord = db.OpenRecordsetBound("SELECT CoordID FROM AldoraCoord WHERE PointID = ? ORDER BY CoordID", {pointID});
    if (coord->Eof()) return;
    const int32_t coordID = coord->GetInteger("CoordID");
    coord.reset();
    auto rs = db.OpenRecordsetBound("SELECT * FROM AldoraError WHERE CoordID = ?", {coordID});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    rs->SetValue("CoordID", coordID);
    rs->SetValue("EType", 0);
    rs->SetValue("AntID", row.Texts[irAntennaType]);
    rs->SetValue("AntH", row.HasNumber[irAntennaHeight] ? row.Numbers[irAntennaHeight] : 0.0);
    // The flag is false only for "slant", in any case and with blanks around it. Any other text,
    // an empty one included, gives true.
    rs->SetValue("AntS", text::ToUpperAscii(text::Trim(row.Texts[irAntennaHeightType])) != "SLANT");
    rs->Update();
}

}  // namespace

// Drops the folder and up to two extensions: "in/site.pts.txt" becomes "site.pts" and then "site",
// while "a.b.c.txt" ends as "a.b".
std::string SurveyMapName(const std::string& fileName) {
    std::filesystem::path p = std::filesystem::path(fileName).filename();
    p = p.stem();
    return p.stem().string();
}

// Returns the ID of a matching reference point of the group if there is one, otherwise writes a
// new one. A result of 0 from the search means not found. The new ID is read after Write, since
// before it the field holds -1.
int32_t AddReferencePointXYZ(TXNV_Database& project, int32_t groupID, double x, double y, double z) {
    if (const int32_t found = TQVX_ProcessManager::FindReferencePointXYZ(project, groupID, x, y, z)) return found;
    TQVX_Fiducial p(&project);
    p.GroupID = groupID;
    p.X = x, p.Y = y, p.Z = z;
    p.ID = -1;
    p.Write();
    return p.ID;
}

namespace {

// One run: the map looked up at its first point, the base group made once,
// the points kept for the model's labels.
class TSurveyRun {
public:
    // The system, template and model are kept by reference and must outlive the run, and
    // model.Database must not be null, which both callers check first. The window flag marks rows
    // that come from ready-made cells instead of a file; it changes how names and heights are
    // read.
    TSurveyRun(const TQVX_YQVCoordSys& system, const TQVX_CoordTemplate& tmpl, TQMV_YQV& model, const std::string& firstFile,
               bool window, TQVX_ProcessManager* manager)
        : system_(system), tmpl_(tmpl), model_(model), db_(*model.Database), manager_(manager) {
        result.MapName = SurveyMapName(firstFile);
        withBase_ = HasBaseRoles(tmpl);
        // Voice notes lie beside the first file, in its Media folder.
        mediaPath_ = (std::filesystem::path(firstFile).parent_path() / "Media").string() + std::string(1, '/');
        reading.Kind = 8;
        reading.Window = window;
        reading.HeightAnySeparator = window;
        reading.System = &system;
        window_ = window;
    }

    // Unusable rows return before anything is stored, so they leave no map, layer or point behind.
    // In a cartesian system the height is the third coordinate and cannot be missing; elsewhere a
    // missing one counts as 0.
    void Row(const std::vector<std::string>& cells, int n) {
        const bool cartesian = system_.IsECEF();
        const TImportRow row = ReadImportRow(cells, tmpl_, reading, n, log);
        if (row.Failed || !row.HasFirst || !row.HasSecond) return;
        if (cartesian && (!row.HasHeight || row.AntennaHeightFailed)) return;
        double x, y, z;
        if (!RowToECEF(row, system_, x, y, z)) {
            log.AddNotConverted(n);
            return;
        }
        int32_t siteBase = 0, site = 0;
        // A base only where the template has base columns: a file without
        // them has no base, not one at the system's origin.
        if (withBase_ && !row.BaseFailed && !(cartesian && (row.BaseHeightFailed || !row.HasBaseHeight))) {
            double bx = NAN, by = NAN, bz = NAN;
            ToECEF(system_, row.BaseLatitude(), row.BaseLongitude(), row.BaseHeight, bx, by, bz);
            if (std::isfinite(bx) && std::isfinite(by) && std::isfinite(bz)) {
                // Runs before the point is made because the point carries both IDs as attributes.
                // A base that fails to convert is only logged: the point is still imported, with
                // SiteBaseID 0 and no SiteID.
                siteBase = TQVX_ProcessManager::FindOrAddBaseCoord(db_, bx, by, bz, true);
                if (yqvGroup_ < 0) yqvGroup_ = TQVX_Fiducial::GetGroupID(&db_, "YQV");
                site = AddReferencePointXYZ(db_, yqvGroup_, bx, by, bz);
            } else {
                log.Add("String = " + std::to_string(n) + " >> Can't convert base coordinates");
            }
        }
        // Looked up at the first usable row, so an import without any adds neither receiver nor
        // map.
        if (!map_) map_ = FindOrAddYQVMap(*FindImportReceiver(model_), result.MapName);
        // A blank page goes to "Layer 0". Otherwise the text is used untrimmed, so "A" and "A "
        // are two layers.
        const std::string layerName = text::Trim(row.Texts[irPage]).empty() ? std::string("Layer 0") : row.Texts[irPage];
        TQMV_YQVLayer* layer = FindOrAddYQVLayer(*map_, layerName);
        auto* p = static_cast<TQMV_YQVPoint*>(model_.NewElement(0));
        // File names still need decoding and perhaps dequoting, which ImportPointName does; window
        // names are taken as they are. Either way an empty name becomes the row number.
        std::string name = window_ ? row.Name : ImportPointName(row.Name, tmpl_, n);
        if (name.empty()) name = std::to_string(n);
        p->Name = name;
        p->SetXYZ(x, y, z);
        p->LoadStyle(nullptr, model_.Host().FieldLayerStyle());
        p->AddAttribute("ActiveC", int64_t{4});
        p->AddAttribute("SiteBaseID", int64_t{siteBase});
        if (site != 0) p->AddAttribute("SiteID", int64_t{site});
        if (!row.Texts[irComment].empty()) p->AddAttribute("Comment", row.Texts[irComment]);
        if (!row.Texts[irRecognized].empty()) p->AddAttribute("RecognizeText", row.Texts[irRecognized]);
        if (!row.Texts[irAttributes].empty()) p->AddAttribute("CommentData", row.Texts[irAttributes]);
        // The code text and its number as the coordinate import sets them.
        if (!row.Texts[irCode].empty()) p->AddAttribute("Code", row.Texts[irCode]);
        p->AddAttribute("CodeNum", row.HasInteger[irNumberCode] ? row.Integers[irNumberCode] : int64_t{0});
        layer->AddElement(p);
        // Must come before the resource insert and WriteAntenna below, as both refer to the point
        // by its ID in the database.
        p->WriteToDatabase();
        p->Recalculate();
        if (!row.Texts[irAudio].empty())
            db_.ExecuteBound("INSERT INTO AldoraResources (PointID, Type, Path, Name) VALUES (?, 10, ?, ?)",
                             {p->ID, mediaPath_, row.Texts[irAudio]});
        const double antennaHeight = row.HasNumber[irAntennaHeight] ? row.Numbers[irAntennaHeight] : 0.0;
        if (!row.Texts[irAntennaType].empty() || !row.Texts[irAntennaHeightType].empty() || antennaHeight != 0)
            WriteAntenna(db_, p->ID, row);
        points_.Add(p);
    }

    // Runs on the failure path too, so the log and the points added so far are still dealt with
    // before the exception goes on. An empty map_ means no row got as far as a point.
    void Finish(bool complete) {
        if (manager_) manager_->HideProgress();
        FinishImportLog(log, ImportLogFolder(manager_));
        if (map_) {
            map_->SetVisible(false);
            map_->SetVisible(true);
            map_->Recalculate();
        }
        model_.Recalculate();
        if (points_.Count() > 0) model_.ReloadPoints(&points_);
        result.Added = static_cast<int>(points_.Count());
        result.Complete = complete;
    }

    TSurveyImportResult result;
    TImportLog log;
    TRowReading reading;

private:
    const TQVX_YQVCoordSys& system_;
    const TQVX_CoordTemplate& tmpl_;
    TQMV_YQV& model_;
    TXNV_Database& db_;
    TQVX_ProcessManager* manager_;
    bool withBase_ = false, window_ = false;
    std::string mediaPath_;
    TQMV_YQVMap* map_ = nullptr;
    TQMV_IDList points_;
    // Below zero means not looked up yet; Row asks for the group at the first usable base and
    // reuses it afterwards.
    int32_t yqvGroup_ = -1;
};

}  // namespace

TSurveyImportResult ImportSurveyFiles(const std::vector<std::string>& files, const TQVX_YQVCoordSys* system,
                                      const TQVX_CoordTemplate* tmpl, TQMV_YQV* model, TQVX_ProcessManager* manager) {
    // Nothing is opened or logged when an argument is missing; the result is a default one. Only
    // the manager may be null.
    if (!system || !tmpl || !model || !model->Database || files.empty()) return {};
    // The first file alone decides the map name and the Media folder, also for points from later
    // files.
    TSurveyRun run(*system, *tmpl, *model, files.front(), false, manager);
    try {
        if (manager) manager->ShowProgress(" Process --- ");
        std::string line;
        for (const std::string& file : files) {
            if (manager) manager->ShowProgressItems(WExtractFileName(file));
            TTemplateLineReader reader(file, true);
            while (reader.Next(line)) {
                const std::vector<std::string> cells = SplitLineByChars(line, *tmpl);
                // Lines without cells are skipped but still counted by the reader, so logged
                // numbers match the file. Numbering starts again with each file.
                if (cells.empty()) continue;
                run.Row(cells, reader.LineNumber());
                if (manager) manager->StepProgress(reader.Fraction());
            }
        }
    } catch (...) {
        run.Finish(false);
        throw;
    }
    run.Finish(true);
    return run.result;
}

TSurveyImportResult ImportSurveyRows(const std::vector<std::vector<std::string>>& rows, const TQVX_CoordTemplate& tmpl,
                                     const TQVX_YQVCoordSys* system, const std::vector<std::string>& captions,
                                     const std::string& fileName, const std::string& caption, TQMV_YQV* model,
                                     TQVX_ProcessManager* manager) {
    if (!system || rows.empty() || !model || !model->Database) return {};
    TSurveyRun run(*system, tmpl, *model, fileName, true, manager);
    // The log names a cell by its column's caption.
    run.reading.Labels.assign(kImportRoleCount, {});
    for (size_t i = 0; i < tmpl.Fields.size() && i < captions.size(); ++i)
        if (tmpl.Fields[i].DestID < kImportRoleCount) run.reading.Labels[tmpl.Fields[i].DestID] = captions[i];
    try {
        if (manager) manager->ShowProgress(caption);
        for (size_t r = 0; r < rows.size(); ++r) {
            // Rows are numbered from 1, both in the log and as names for unnamed points.
            run.Row(rows[r], static_cast<int>(r + 1));
            if (manager) manager->StepProgress(static_cast<double>(r + 1) / static_cast<double>(rows.size()));
        }
    } catch (...) {
        run.Finish(false);
        throw;
    }
    run.Finish(true);
    return run.result;
}

}  // namespace qvx
