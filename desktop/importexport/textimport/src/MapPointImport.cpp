#include "importexport/MapPointImport.h"
#include "utils/Text.h"

#include "importexport/CoordTemplate.h"
#include "importexport/TextImport.h"

#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/FileIO.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"
#include "maps/DinLayers.h"
#include "maps/DynamicLayers.h"
#include "processing/ProcessManager.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>

namespace qvx {

namespace {

TXmlPointReader& XmlReader() {
    static TXmlPointReader reader;
    return reader;
}

// The points of a run, stored as they come: a few thousand at a time as rows
// of the layer, all of them in one transaction that the end of the run
// commits. The layer keeps them as rows only and reads them back when it is
// next drawn, searched or saved, so the run holds no more than one batch
// whatever the number of lines; the rows are those one save of the whole
// run writes (the same ObjectIDs, in the same order). A layer that keeps its
// objects in memory (a fan or NMEA layer) gains the points themselves, each
// point's attribute list released once its row is written. A failed write
// takes back every row of the run and every point it added to the layer.
class TLayerRun {
public:
    TLayerRun(TQMV_DinLayers& group, TQVX_ObjectListNew& layer, TQVX_ProcessManager* manager)
        : group_(group),
          layer_(layer),
          manager_(manager),
          store_(layer.CanStoreObjects()),
          first_(layer.Objects.size()),
          mark_(layer.Stored()) {
        if (layer_.Database) {
            // the tables' pages written since the last batch stay in memory,
            // and no more: the run's memory does not grow with the file
            cache_.emplace(layer_.Database->Database(), kCacheKiB);
            temp_.emplace(layer_.Database->Database());
            layer_.Database->BeginTrans();
            open_ = true;
        }
        batch_.reserve(kBatch);
    }
    ~TLayerRun() {
        // only when the run left without Finish
        if (open_) try {
                layer_.Database->Rollback();
            } catch (...) {
            }
    }
    TLayerRun(const TLayerRun&) = delete;
    TLayerRun& operator=(const TLayerRun&) = delete;

    // A point of the run at X, Y, Z (earth-centred, metres), its attributes
    // to be set before the next one.
    TQMV_DinPoint& Add(const std::string& name, double x, double y, double z) {
        TQMV_DinPoint* p = nullptr;
        if (store_) {
            if (batch_.size() >= kBatch) Store();
            // the points of a stored batch are made again for the next one
            if (batch_.size() == made_.size()) {
                made_.push_back(layer_.MakePoint(name, x, y, z));
                p = made_.back().get();
            } else {
                p = made_[batch_.size()].get();
                p->ID = 0;
                p->GUID = {};
                p->Name = name;
                p->Label = name;
                p->Attributes.clear();
                p->SetXYZ(x, y, z);
            }
            batch_.push_back(p);
        } else {
            if (batch_.size() >= kBatch) Store();
            p = layer_.AddPoint(name, x, y, z, false);
            batch_.push_back(p);
        }
        ++count_;
        return *p;
    }
    size_t Count() const { return count_; }
    // After a complete run, Cancel or an error of the reading the points
    // read are kept; after a failed write none of the run's (a failed
    // write at the end raises here).
    void Finish(bool complete) {
        if (manager_) manager_->HideProgress();
        std::exception_ptr failure;
        if (!failed_) try {
                Store();
                if (open_) layer_.Database->CommitTrans();
                open_ = false;
            } catch (...) {
                failure = std::current_exception();
            }
        if (failed_ || failure) TakeBack();
        layer_.Recalculate();
        group_.Recalculate();
        if (failure) std::rethrow_exception(failure);
        if (complete && !failed_ && manager_) {
            manager_->Host().RefreshTrees(TQVX_ProcessHost::kLayerTree);
            manager_->Host().ShowEntireNetwork();
        }
    }

private:
    static constexpr size_t kBatch = 4096;
    static constexpr int64_t kCacheKiB = 8192;

    void Store() {
        if (batch_.empty()) return;
        try {
            const std::vector<TQMV_ID*> list(batch_.begin(), batch_.end());
            if (store_)
                layer_.StoreObjects(list);
            else
                layer_.SaveObjects(&list);
        } catch (...) {
            failed_ = true;
            throw;
        }
        if (!store_)
            for (TQMV_DinPoint* p : batch_) ARFieldNameAndValue().swap(p->Attributes);
        batch_.clear();
    }
    void TakeBack() {
        batch_.clear();
        made_.clear();
        if (open_) try {
                layer_.Database->Rollback();
            } catch (...) {
            }
        open_ = false;
        // Points of the run that a draw read back in are dropped too.
        layer_.DropObjectsFrom(first_);
        layer_.ForgetStoredAfter(mark_);
        count_ = 0;
    }

    TQMV_DinLayers& group_;
    TQVX_ObjectListNew& layer_;
    TQVX_ProcessManager* manager_;
    std::optional<dao::ScopedCacheSize> cache_;
    std::optional<dao::ScopedMemoryTempStore> temp_;    // the batches' undo records
    const bool store_;                                  // the points become rows only
    const size_t first_;                                // the layer's first object of the run
    const TQVX_ObjectListNew::TStoredObjects mark_;     // the layer's stored objects before the run
    std::vector<std::unique_ptr<TQMV_DinPoint>> made_;  // points to store, not in the layer
    std::vector<TQMV_DinPoint*> batch_;                 // the batch's points, to store or save
    size_t count_ = 0;
    bool open_ = false, failed_ = false;
};

// The row's texts move into the point's attributes (the point has none yet:
// it is new or made again).
void SetPointAttributes(TQMV_DinPoint& point, TImportRow& row) {
    ARFieldNameAndValue& a = point.Attributes;
    a.clear();
    a.reserve(5);
    a.push_back({"Comment", std::move(row.Texts[irComment])});
    a.push_back({"RecognizeText", std::move(row.Texts[irRecognized])});
    a.push_back({"CommentData", std::move(row.Texts[irAttributes])});
    a.push_back({"Code", std::move(row.Texts[irCode])});
    a.push_back({"CodeNum", row.HasInteger[irNumberCode] ? row.Integers[irNumberCode] : int64_t{0}});
}

// One row into the layer; false when it is skipped (logged as it should be).
bool AddRowPoint(const std::vector<std::string>& cells, const TQVX_CoordTemplate& tmpl, const TRowReading& reading, int n,
                 bool windowNames, TImportLog& log, TLayerRun& run) {
    const TQVX_YQVCoordSys& system = *reading.System;
    TImportRow row = ReadImportRow(cells, tmpl, reading, n, log);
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
    SetPointAttributes(run.Add(name, x, y, z), row);
    return true;
}

// The end of a run, complete or not: its points stored and counted, the
// import log written (also when the last store fails).
void FinishRun(TLayerRun& run, TImportLog& log, TQVX_ProcessManager* manager, bool complete, TMapPointImportResult& result) {
    result.Complete = complete;
    try {
        run.Finish(complete);
    } catch (...) {
        FinishImportLog(log, ImportLogFolder(manager));
        throw;
    }
    result.Added = static_cast<int>(run.Count());
    FinishImportLog(log, ImportLogFolder(manager));
}

}  // namespace

TMapPointImportResult ImportMapPointRows(const std::vector<std::vector<std::string>>& rows, const TQVX_CoordTemplate& tmpl,
                                         const TQVX_YQVCoordSys* system, const std::vector<std::string>& captions,
                                         const std::string& layerName, const std::string& caption, TQMV_DinLayers* group,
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
    auto finish = [&](bool complete) { FinishRun(run, log, manager, complete, result); };
    try {
        if (manager) manager->ShowProgress(caption);
        for (size_t r = 0; r < rows.size(); ++r) {
            AddRowPoint(rows[r], tmpl, reading, static_cast<int>(r + 1), true, log, run);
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
                                            const TQVX_CoordTemplate* tmpl, TQMV_DinLayers* group, TQVX_ProcessManager* manager) {
    TMapPointImportResult result;
    if (!system || !tmpl || !group || files.empty()) return result;
    result.LayerName = WExtractFileNameNoExt(files.front());
    TQVX_ObjectListNew* layer = group->GetLayer(result.LayerName, false);
    TLayerRun run(*group, *layer, manager);
    TImportLog log;
    TRowReading reading;
    reading.Kind = 3;
    reading.System = system;
    auto finish = [&](bool complete) { FinishRun(run, log, manager, complete, result); };
    try {
        if (manager) manager->ShowProgress(" Process --- ");
        std::string line;
        std::vector<std::string> cells;
        for (const std::string& file : files) {
            if (manager) manager->ShowProgressItems(WExtractFileName(file));
            TTemplateLineReader reader(file, true);
            while (reader.Next(line)) {
                const int n = reader.LineNumber();
                SplitLineByChars(line, *tmpl, cells);
                if (cells.empty()) continue;
                if (AddRowPoint(cells, *tmpl, reading, n, false, log, run) && manager) manager->StepProgress(reader.Fraction());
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
    text::EraseUtf8Bom(first);
    return !first.empty() && first[0] == '<';
}

TXmlPointReader SetXmlPointReader(TXmlPointReader reader) {
    TXmlPointReader old = std::move(XmlReader());
    XmlReader() = std::move(reader);
    return old;
}

TMapPointImportResult ImportPointListFiles(std::vector<std::string>& files, TQMV_DinLayers* group, TQVX_ProcessManager* manager) {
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
        result.Complete = complete;
        run.Finish(complete);
        result.Added = static_cast<int>(run.Count());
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
                if (!TextToFloat(cells[1], '.', lat) || !TextToFloat(cells[2], '.', lon) || !TextToFloat(cells[3], '.', h) ||
                    std::abs(lat) > 90)
                    continue;
                std::string name = cells.size() > 4 ? cells[4] : std::string();
                std::erase(name, '"');
                name = text::DecodeEightBit(name);
                if (name.empty()) name = std::to_string(n);
                double x, y, z;
                BLHToXYZ(lat, lon, h, &kWGS84, x, y, z);
                run.Add(name, x, y, z);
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
