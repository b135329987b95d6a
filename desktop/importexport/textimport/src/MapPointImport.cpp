#include "importexport/MapPointImport.h"

#include "importexport/CoordTemplate.h"
#include "importexport/TextImport.h"

#include "coordsys/YQVCoordSys.h"
#include "core/FileIO.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"
#include "maps/DinLayers.h"
#include "maps/DynamicLayers.h"
#include "processing/ProcessManager.h"

#include <filesystem>
#include <fstream>

namespace qvx {

namespace {

TXmlPointReader& XmlReader() {
    static TXmlPointReader reader;
    return reader;
}

// The end of every run, complete or not: the progress hidden, the points
// saved, the bounds recomputed; after a complete run the layer tree and the
// map follow.
class TLayerRun {
public:
    TLayerRun(TQMV_DinLayers& group, TQVX_ObjectListNew& layer, TQVX_ProcessManager* manager)
        : group_(group), layer_(layer), manager_(manager) {}
    void Add(TQMV_DinPoint* point) { points_.push_back(point); }
    size_t Count() const { return points_.size(); }
    void Finish(bool complete) {
        if (manager_) manager_->HideProgress();
        std::vector<TQMV_ID*> list(points_.begin(), points_.end());
        layer_.SaveObjects(&list);
        layer_.Recalculate();
        for (TQMV_DinPoint* p : points_) p->ClearAttributes();
        group_.Recalculate();
        if (complete && manager_) {
            manager_->Host().RefreshTrees(TQVX_ProcessHost::kLayerTree);
            manager_->Host().ShowEntireNetwork();
        }
    }

private:
    TQMV_DinLayers& group_;
    TQVX_ObjectListNew& layer_;
    TQVX_ProcessManager* manager_;
    std::vector<TQMV_DinPoint*> points_;
};

void SetPointAttributes(TQMV_DinPoint& point, const TImportRow& row) {
    point.AddAttribute("Comment", row.Texts[irComment]);
    point.AddAttribute("RecognizeText", row.Texts[irRecognized]);
    point.AddAttribute("CommentData", row.Texts[irAttributes]);
    point.AddAttribute("Code", row.Texts[irCode]);
    point.AddAttribute("CodeNum", row.HasInteger[irNumberCode] ? row.Integers[irNumberCode] : int64_t{0});
}

// One row into the layer; false when it is skipped (logged as it should be).
bool AddRowPoint(const std::vector<std::string>& cells, const TQVX_CoordTemplate& tmpl, const TRowReading& reading,
                 int n, bool windowNames, TImportLog& log, TQVX_ObjectListNew& layer, TLayerRun& run) {
    const TQVX_YQVCoordSys& system = *reading.System;
    const TImportRow row = ReadImportRow(cells, tmpl, reading, n, log);
    if (row.Failed || !row.HasFirst || !row.HasSecond) return false;
    // An earth-centred system needs its Z; the others count a missing height 0.
    if (system.IsECEF() && !row.HasHeight) return false;
    double x, y, z;
    if (!RowToECEF(row, system, x, y, z)) {
        log.AddNotConverted(n);
        return false;
    }
    std::string name = windowNames ? row.Name : ImportPointName(row.Name, tmpl, n);
    if (name.empty()) name = std::to_string(n);
    TQMV_DinPoint* p = layer.AddPoint(name, x, y, z, false);
    SetPointAttributes(*p, row);
    run.Add(p);
    return true;
}

}  // namespace

TMapPointImportResult ImportMapPointRows(const std::vector<std::vector<std::string>>& rows,
                                         const TQVX_CoordTemplate& tmpl, const TQVX_YQVCoordSys* system,
                                         const std::vector<std::string>& captions, const std::string& layerName,
                                         const std::string& caption, TQMV_DinLayers* group,
                                         TQVX_ProcessManager* manager) {
    TMapPointImportResult result;
    if (!system || rows.empty() || !group) return result;
    result.LayerName = layerName;
    TQVX_ObjectListNew* layer = group->GetLayer(layerName, false);
    TLayerRun run(*group, *layer, manager);
    TImportLog log;
    TRowReading reading;
    reading.Kind = 3;
    reading.Window = true;
    reading.HeightAnySeparator = true;
    reading.System = system;
    // The log names a cell by its column's caption.
    reading.Labels.assign(kImportRoleCount, {});
    for (size_t i = 0; i < tmpl.Fields.size() && i < captions.size(); ++i)
        if (tmpl.Fields[i].DestID < kImportRoleCount) reading.Labels[tmpl.Fields[i].DestID] = captions[i];
    auto finish = [&](bool complete) {
        result.Added = static_cast<int>(run.Count());
        result.Complete = complete;
        run.Finish(complete);
        FinishImportLog(log, ImportLogFolder(manager));
    };
    try {
        if (manager) manager->ShowProgress(caption);
        for (size_t r = 0; r < rows.size(); ++r) {
            AddRowPoint(rows[r], tmpl, reading, static_cast<int>(r + 1), true, log, *layer, run);
            if (manager) manager->StepProgress(static_cast<double>(r + 1) / static_cast<double>(rows.size()));
        }
    } catch (...) {
        finish(false);
        throw;
    }
    finish(true);
    return result;
}

TMapPointImportResult ImportCoordinateFiles(const std::vector<std::string>& files, const TQVX_YQVCoordSys* system,
                                            const TQVX_CoordTemplate* tmpl, TQMV_DinLayers* group,
                                            TQVX_ProcessManager* manager) {
    TMapPointImportResult result;
    if (!system || !tmpl || !group || files.empty()) return result;
    result.LayerName = WExtractFileNameNoExt(files.front());
    TQVX_ObjectListNew* layer = group->GetLayer(result.LayerName, false);
    TLayerRun run(*group, *layer, manager);
    TImportLog log;
    TRowReading reading;
    reading.Kind = 3;
    reading.System = system;
    auto finish = [&](bool complete) {
        result.Added = static_cast<int>(run.Count());
        result.Complete = complete;
        run.Finish(complete);
        FinishImportLog(log, ImportLogFolder(manager));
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
                if (AddRowPoint(cells, *tmpl, reading, n, false, log, *layer, run) && manager)
                    manager->StepProgress(reader.Fraction());
            }
        }
    } catch (...) {
        finish(false);
        throw;
    }
    finish(true);
    return result;
}

bool IsXmlPointFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    std::string first;
    if (!in || !std::getline(in, first)) return false;
    if (first.rfind("\xEF\xBB\xBF", 0) == 0) first.erase(0, 3);
    return !first.empty() && first[0] == '<';
}

TXmlPointReader SetXmlPointReader(TXmlPointReader reader) {
    TXmlPointReader old = std::move(XmlReader());
    XmlReader() = std::move(reader);
    return old;
}

TMapPointImportResult ImportPointListFiles(std::vector<std::string>& files, TQMV_DinLayers* group,
                                           TQVX_ProcessManager* manager) {
    TMapPointImportResult result;
    std::vector<std::string> xml, plain;
    for (const std::string& f : files) (IsXmlPointFile(f) ? xml : plain).push_back(f);
    files = plain;
    if (!xml.empty()) {
        if (XmlReader()) XmlReader()(xml);
        if (manager) manager->HideProgress();
    }
    if (plain.empty() || !group) return result;
    result.LayerName = plain.front();
    TQVX_ObjectListNew* layer = group->GetLayer(result.LayerName, false);
    TLayerRun run(*group, *layer, manager);
    auto finish = [&](bool complete) {
        result.Added = static_cast<int>(run.Count());
        result.Complete = complete;
        run.Finish(complete);
    };
    try {
        if (manager) {
            manager->ShowProgress("Import Process --- ");
            if (manager->ProgressWindow()) manager->ProgressWindow()->SetCancelEnabled(false);
        }
        std::string line;
        for (const std::string& file : plain) {
            if (manager) manager->ShowProgressItems(WExtractFileName(file));
            TTemplateLineReader reader(file, false);
            while (reader.Next(line)) {
                const int n = reader.LineNumber();
                const std::vector<std::string> cells = SplitToStrings(line, ",", false);
                if (cells.size() < 4) continue;
                double lat, lon, h;
                if (!TextToFloat(cells[1], '.', lat) || !TextToFloat(cells[2], '.', lon) ||
                    !TextToFloat(cells[3], '.', h) || std::abs(lat) > 90)
                    continue;
                std::string name = cells.size() > 4 ? cells[4] : std::string();
                std::erase(name, '"');
                name = DecodeEightBit(name);
                if (name.empty()) name = std::to_string(n);
                double x, y, z;
                BLHToXYZ(lat, lon, h, &kWGS84, x, y, z);
                run.Add(layer->AddPoint(name, x, y, z, false));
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
