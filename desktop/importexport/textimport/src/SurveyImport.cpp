#include "importexport/SurveyImport.h"

#include "importexport/CoordTemplate.h"
#include "importexport/TextImport.h"

#include "coordsys/YQVCoordSys.h"
#include "core/Database.h"
#include "core/Recordset.h"
#include "core/TextRoutines.h"
#include "maps/FieldObjects.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"

#include <cmath>
#include <filesystem>

namespace qvx {

namespace {

constexpr const char* kImportReceiver = "ALDORA-KQV";

TQMV_YQVReceiver* FindImportReceiver(TQMV_YQV& model) {
    const TQMV_IDList& receivers = model.Receivers();
    for (size_t i = receivers.Count(); i-- > 0;)
        if (auto* r = dynamic_cast<TQMV_YQVReceiver*>(receivers[i]); r && r->ID == 0 && !dynamic_cast<TQMV_YQVWork*>(r))
            return r;
    auto receiver = std::make_unique<TQMV_YQVReceiver>(&model, model.Database);
    receiver->Name = kImportReceiver;
    return model.AddReceiver(std::move(receiver));
}

TQMV_YQVMap* FindOrAddYQVMap(TQMV_YQVReceiver& receiver, const std::string& name) {
    for (size_t i = receiver.Members.Count(); i-- > 0;)
        if (auto* m = dynamic_cast<TQMV_YQVMap*>(receiver.Members[i]); m && m->Name == name) return m;
    TQMV_YQVMap* map = receiver.AddMap(name);
    map->WriteYQVMap();
    return map;
}

TQMV_YQVLayer* FindOrAddYQVLayer(TQMV_YQVMap& map, const std::string& name) {
    for (size_t i = 0; i < map.Members.Count(); ++i)
        if (auto* l = dynamic_cast<TQMV_YQVLayer*>(map.Members[i]); l && !dynamic_cast<TQMV_YQVAlignment*>(l) && l->Name == name)
            return l;
    TQMV_YQVLayer* layer = map.AddLayer(name);
    layer->WriteToDatabase();
    return layer;
}

bool HasBaseRoles(const TQVX_CoordTemplate& t) {
    for (uint8_t r = irBaseFirst; r <= irBaseLonSec; ++r)
        if (t.HasDest(r)) return true;
    return false;
}

void WriteAntenna(TXNV_Database& db, int32_t pointID, const TImportRow& row) {
    auto coord = db.OpenRecordsetBound("SELECT CoordID FROM AldoraCoord WHERE PointID = ? ORDER BY CoordID", {pointID});
    if (coord->Eof()) return;
    const int32_t coordID = coord->GetInteger("CoordID");
    coord.reset();
    auto rs = db.OpenRecordsetBound("SELECT * FROM AldoraError WHERE CoordID = ?", {coordID});
    if (rs->Eof()) rs->AddNew();
    else rs->Edit();
    rs->SetValue("CoordID", coordID);
    rs->SetValue("EType", 0);
    rs->SetValue("AntID", row.Texts[irAntennaType]);
    rs->SetValue("AntH", row.HasNumber[irAntennaHeight] ? row.Numbers[irAntennaHeight] : 0.0);
    rs->SetValue("AntS", UpperCase(Trim(row.Texts[irAntennaHeightType])) != "SLANT");
    rs->Update();
}

}  // namespace

std::string SurveyMapName(const std::string& fileName) {
    std::filesystem::path p = std::filesystem::path(fileName).filename();
    p = p.stem();
    return p.stem().string();
}

int32_t FindOrAddBaseCoord(TXNV_Database& project, double x, double y, double z) {
    auto rs = project.OpenRecordsetBound(
        "SELECT * FROM AldoraBaseCoord WHERE Abs(X - ?) < 0.000000009 AND Abs(Y - ?) < 0.000000009 AND Abs(Z - ?) < "
        "0.000000009",
        {x, y, z});
    if (rs->Eof()) rs->AddNew();
    else rs->Edit();
    const int32_t id = rs->GetInteger("BCoordID");
    rs->SetValue("X", x);
    rs->SetValue("Y", y);
    rs->SetValue("Z", z);
    rs->Update();
    return id;
}

int32_t AddReferencePointXYZ(TXNV_Database& project, int32_t groupID, double x, double y, double z) {
    auto rs = project.OpenRecordsetBound(
        "SELECT PointID FROM ReferencePoint WHERE GroupID = ? AND Abs(X - ?) < 0.00009 AND Abs(Y - ?) < 0.00009 AND "
        "Abs(Z - ?) < 0.00009",
        {groupID, x, y, z});
    if (!rs->Eof()) return rs->GetInteger("PointID");
    rs.reset();
    TQVX_Fiducial p(&project);
    p.GroupID = groupID;
    p.X = x, p.Y = y, p.Z = z;
    p.ID = -1;
    p.Write();
    return p.ID;
}

TSurveyImportResult ImportSurveyFiles(const std::vector<std::string>& files, const TQVX_YQVCoordSys* system,
                                      const TQVX_CoordTemplate* tmpl, TQMV_YQV* model, TQVX_ProcessManager* manager) {
    TSurveyImportResult result;
    if (!system || !tmpl || !model || !model->Database || files.empty()) return result;
    TXNV_Database& db = *model->Database;
    result.MapName = SurveyMapName(files.front());
    const bool withBase = HasBaseRoles(*tmpl);
    const bool cartesian = system->IsECEF();
    // Voice notes lie beside the first file, in its Media folder.
    const std::string mediaPath =
        (std::filesystem::path(files.front()).parent_path() / "Media").string() + std::string(1, '/');
    TImportLog log;
    TRowReading reading;
    reading.Kind = 8;
    reading.System = system;
    TQMV_YQVMap* map = nullptr;
    TQMV_IDList points;
    int32_t yqvGroup = -1;
    auto finish = [&](bool complete) {
        if (manager) manager->HideProgress();
        FinishImportLog(log, ImportLogFolder(manager));
        if (map) {
            map->SetVisible(false);
            map->SetVisible(true);
            map->Recalculate();
        }
        model->Recalculate();
        if (points.Count() > 0) model->ReloadPoints(&points);
        result.Added = static_cast<int>(points.Count());
        result.Complete = complete;
    };
    try {
        if (manager) manager->ShowProgress(" Process --- ");
        std::string line;
        for (const std::string& file : files) {
            if (manager) manager->ShowProgressItems(WExtractFileName(file));
            TTemplateLineReader reader(file, true);
            while (reader.Next(line)) {
                const int n = reader.LineNumber();
                const std::vector<std::string> cells = SplitLineByChars(line, *tmpl);
                if (cells.empty()) continue;
                const TImportRow row = ReadImportRow(cells, *tmpl, reading, n, log);
                if (row.Failed || !row.HasFirst || !row.HasSecond) continue;
                if (cartesian && (!row.HasHeight || row.AntennaHeightFailed)) continue;
                double x, y, z;
                if (!RowToECEF(row, *system, x, y, z)) {
                    log.AddNotConverted(n);
                    continue;
                }
                int32_t siteBase = 0, site = 0;
                // A base only where the template has base columns: a file without
                // them has no base, not one at the system's origin.
                if (withBase && !row.BaseFailed && !(cartesian && (row.BaseHeightFailed || !row.HasBaseHeight))) {
                    double bx = NAN, by = NAN, bz = NAN;
                    ToECEF(*system, row.BaseLatitude(), row.BaseLongitude(), row.BaseHeight, bx, by, bz);
                    if (std::isfinite(bx) && std::isfinite(by) && std::isfinite(bz)) {
                        siteBase = FindOrAddBaseCoord(db, bx, by, bz);
                        if (yqvGroup < 0) yqvGroup = TQVX_Fiducial::GetGroupID(&db, "YQV");
                        site = AddReferencePointXYZ(db, yqvGroup, bx, by, bz);
                    } else {
                        log.Add("String = " + std::to_string(n) + " >> Can't convert base coordinates");
                    }
                }
                if (!map) map = FindOrAddYQVMap(*FindImportReceiver(*model), result.MapName);
                const std::string layerName =
                    Trim(row.Texts[irPage]).empty() ? std::string("Layer 0") : row.Texts[irPage];
                TQMV_YQVLayer* layer = FindOrAddYQVLayer(*map, layerName);
                auto* p = static_cast<TQMV_YQVPoint*>(model->NewElement(0));
                p->Name = ImportPointName(row.Name, *tmpl, n);
                p->SetXYZ(x, y, z);
                p->LoadStyle(nullptr, model->Host().FieldLayerStyle());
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
                p->WriteToDatabase();
                p->Recalculate();
                if (!row.Texts[irAudio].empty())
                    db.ExecuteBound("INSERT INTO AldoraResources (PointID, Type, Path, Name) VALUES (?, 10, ?, ?)",
                                    {p->ID, mediaPath, row.Texts[irAudio]});
                const double antennaHeight = row.HasNumber[irAntennaHeight] ? row.Numbers[irAntennaHeight] : 0.0;
                if (!row.Texts[irAntennaType].empty() || !row.Texts[irAntennaHeightType].empty() || antennaHeight != 0)
                    WriteAntenna(db, p->ID, row);
                points.Add(p);
                if (manager) manager->StepProgress(reader.Fraction());
            }
        }
    } catch (...) {
        finish(false);
        throw;
    }
    finish(true);
    return result;
}

}  // namespace qvx
