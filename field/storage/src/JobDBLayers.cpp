// The map layers of a job: background layers, the layer lists with their
// styles, and the cache of code layers.
#include "storage/JobDB.h"

#include "Sql.h"
#include "Utf16Text.h"

using namespace storage;

namespace {

// Each result is a single bit, for example 65536 (1 << 16) for representation 15. Numbers without
// a case, such as 4 or 6 to 9, give -1. GetMapLayers carries the same pairs in its own table, so a
// change here has to be made there as well.
int LayerKindOfRepresentation(int rep) {
    switch (rep) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            return 4;
        case 5:
            return 8;
        case 10:
            return 64;
        case 11:
            return 128;
        case 12:
            return 256;
        case 13:
            return 512;
        case 14:
            return 1024;
        case 15:
            return 65536;
        case 16:
            return 131072;
        case 17:
            return 262144;
        default:
            return -1;
    }
}

}  // namespace

// An empty table gives true with an empty list. False means that the job is not open or the query
// could not be prepared, and the list is empty then too.
bool CJobDB::GetBackgroundLayers(std::vector<int32_t>& list) {
    list.clear();
    if (!IsOpen()) return false;
    Stmt st(db_, "SELECT id FROM tab_BackgroundLayers");
    if (!st.Ok()) return false;
    while (st.Row())
        if (Columns(st.Get()) == 1) list.push_back(ColInt(st.Get(), 0));
    return true;
}

// Returns the new row's id, or 0 on failure. The id counts only once the savepoint has committed,
// so a caller never gets the id of a row that was not kept.
int CJobDB::AddBackgroundMapLayer(const std::u16string& description, TMapLayerSettings& settings) {
    settings.id = 0;
    if (!IsOpen()) return 0;
    Savepoint sp(db_);
    // Must come before the INSERT: settings.id was set to 0 above, and the value it holds after
    // this call is what the layer row stores as its representation.
    SetRepresentation(settings);
    SqlCommand cmd{"INSERT OR REPLACE INTO tab_BackgroundLayers (description, representation) VALUES (?, ?);", {}};
    cmd.Text(description).Int(settings.id);
    const int id = ExecuteInsertSQL(cmd);
    return id > 0 && sp.Commit() ? id : 0;
}

// Removes the layer row and the points that carry its id. Both statements run even if the first
// one fails, but the commit happens only when both succeeded, so no points are left behind without
// their layer.
bool CJobDB::DeleteBackgroundMapLayer(int id) {
    if (!IsOpen()) return false;
    Savepoint sp(db_);
    const bool a = ExecuteSQL("DELETE FROM tab_BackgroundLayers WHERE id=?;", u"", {int64_t(id)});
    const bool b = ExecuteSQL("DELETE FROM tab_BackgroundMapPoints WHERE layer=?;", u"", {int64_t(id)});
    return a && b && sp.Commit();
}

bool CJobDB::DeleteBackgroundMapLayer(const std::u16string& description) {
    BackgroundLayerInfo info;
    if (!GetBackgroundLayerInfo(description, info)) return false;
    DeleteBackgroundMapLayer(info.id);
    return true;
}

// Returns 1 when the row was found and 0 otherwise. On 0 the caller's info is left as it was.
int CJobDB::GetBackgroundLayerInfo(int id, BackgroundLayerInfo& info) {
    if (!IsOpen()) return 0;
    Stmt st(db_, "SELECT description, representation FROM tab_BackgroundLayers WHERE id=?");
    if (!st.Bind({int64_t(id)}) || !st.Row() || Columns(st.Get()) != 2) return 0;
    info.id = id;
    info.description = ColText(st.Get(), 0);
    info.representation = ColInt(st.Get(), 1);
    return 1;
}

// Looks up by exact description. If several layers share one, the first row that SQLite returns is
// used.
int CJobDB::GetBackgroundLayerInfo(const std::u16string& description, BackgroundLayerInfo& info) {
    if (!IsOpen()) return 0;
    Stmt st(db_, "SELECT id, representation FROM tab_BackgroundLayers WHERE description=?");
    if (!st.Bind({description}) || !st.Row() || Columns(st.Get()) != 2) return 0;
    info.id = ColInt(st.Get(), 0);
    info.representation = ColInt(st.Get(), 1);
    info.description = description;
    return 1;
}

// Each mask bit selects one layer, and the order of the table, not the value of the bit, sets the
// order in the list. Mask 513 (512 + 1) gives the survey points first and the background points
// last. The pointers refer to members of this job, so the caller must not delete them.
void CJobDB::GetMapLayers(std::vector<IMapLayer*>& list, unsigned mask) {
    list.clear();
    struct Entry {
        unsigned bit;
        CPointDataSet* set;
        int rep;
        int kind;
    };
    const Entry entries[] = {
        {1, &surveyPoints_, 1, 1},        {2, &controlPoints_, 2, 2},
        {4, &designPoints_, 3, 4},        {8, &rtkBases_, 5, 8},
        {16, &allObjects_, 10, 64},       {16384, &isolines_, 15, 65536},
        {32768, &triangles_, 16, 131072}, {65536, &tsPoints_, 17, 262144},
        {512, nullptr, 13, 512},
    };
    for (const Entry& e : entries) {
        if (!(mask & e.bit)) continue;
        CPointDataSet* set = e.set ? e.set : &GetBackgroundMapLayer(-1);
        TMapLayerSettings s;
        // Without a stored representation the set's present settings are taken over. The layer
        // kind is written after this, since both sources fill the same structure.
        if (!GetRepresentation(e.rep, s)) set->GetLayerSettings(s);
        s.layer = e.kind;
        set->SetLayerSettings(s);
        list.push_back(set);
    }
}

// Clears the changed flag of a point data set as it is listed, so IsOneOfDataSetsChanged reports
// that set only after a further change. Layers that are not a CPointDataSet have no such flag here
// and skip this step.
void CJobDB::AddMapLayerEx(int representation, std::vector<IMapLayer*>& list, IMapLayer& dataSet) {
    if (auto* set = dynamic_cast<CPointDataSet*>(&dataSet)) set->ResetDatasetChanged();
    TMapLayerSettings s;
    GetRepresentation(representation, s);
    s.layer = LayerKindOfRepresentation(representation);
    dataSet.SetLayerSettings(s);
    list.push_back(&dataSet);
}

// Differs from GetMapLayers in what the bits select: 16384 gives the isoline points instead of the
// isolines, bit 16 has no entry, and 32 and 4096 add the current position and its trail.
void CJobDB::GetMapLayersEx(std::vector<IMapLayer*>& list, unsigned mask) {
    list.clear();
    struct Entry {
        unsigned bit;
        IMapLayer* layer;  // null: the background points of all layers
        int rep;           // 0: the layer keeps its own settings
    };
    const Entry entries[] = {
        {1, &surveyPoints_, 1},   {2, &controlPoints_, 2},  {4, &designPoints_, 3}, {8, &rtkBases_, 5},
        {32, &curPos_, 0},        {4096, &curPosTrail_, 0}, {512, nullptr, 13},     {16384, &isolinePoints_, 15},
        {32768, &triangles_, 16}, {65536, &tsPoints_, 17},
    };
    for (const Entry& e : entries) {
        if (!(mask & e.bit)) continue;
        IMapLayer& layer = e.layer ? *e.layer : GetBackgroundMapLayer(-1);
        if (e.rep == 0)
            list.push_back(&layer);
        else
            AddMapLayerEx(e.rep, list, layer);
    }
}

// Appends without clearing, so the code layers follow what the list already holds. The cache keeps
// ownership of them.
void CJobDB::FillCodeDataSetArrayPtr(std::vector<IMapLayer*>& list) {
    for (auto& layer : codeLayers_) list.push_back(layer.get());
}

// Lists the map layers and then one layer per code that has a representation. The result tells the
// caller whether code layer pointers from an earlier call still hold: they do after
// CodeLayersKept, but not after CodeLayersReplaced.
CJobDB::ECodeMapLayers CJobDB::GetIMapLayerPrtVectorWithCodes(std::vector<IMapLayer*>& list, unsigned mask) {
    GetMapLayersEx(list, mask);
    CCodeDataSetArrayPtr fresh;
    std::vector<std::u16string> names;
    if (GetCodeNames(names, u""))
        for (const auto& name : names) {
            TMapLayerSettings s;
            if (!GetRepresentationForCode(name, s)) continue;
            s.name = name;
            auto layer = std::make_unique<CCodeDataSet>();
            layer->SetLayerSettings(s);
            fresh.push_back(std::move(layer));
        }
    // An empty cache never counts as the same, so a job without code layers reports
    // CodeLayersReplaced on each call.
    bool same = !codeLayers_.empty() && codeLayers_.size() == fresh.size();
    // Compares names position by position: cached A, B against fresh B, A counts as different.
    // Where the names match, the cached layer takes the fresh settings, so a change of style alone
    // keeps the layer objects. Layers updated before a mismatch turns up do not matter, as the
    // whole cache is then replaced.
    for (size_t i = 0; same && i < fresh.size(); ++i) {
        TMapLayerSettings a, b;
        codeLayers_[i]->GetLayerSettings(a);
        fresh[i]->GetLayerSettings(b);
        if (a.name != b.name)
            same = false;
        else
            codeLayers_[i]->SetLayerSettings(b);
    }
    if (same) {
        ResetCodeTabChanged();
        FillCodeDataSetArrayPtr(list);
        return CodeLayersKept;
    }
    // Releases the old layers, which ends the use of pointers handed out earlier. The list was
    // cleared at the start of this call, so it holds none of them.
    codeLayers_ = std::move(fresh);
    FillCodeDataSetArrayPtr(list);
    return CodeLayersReplaced;
}
