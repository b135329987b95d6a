/*
 * Writes edited names and properties of field points, objects, maps, layers and receivers back to
 * the project database. Points, objects and maps are updated by a single statement, while layers
 * and receivers are looked up first and created when missing. Those two run in a transaction and
 * return the id in use, which callers must take over, since it can differ from the one they
 * passed.
 */
#include "fieldexchange/FieldProperties.h"

#include "core/ProgramDatabase.h"
#include "core/ProgramRecordset.h"
#include "core/Transaction.h"

namespace qvx {

// Characters other than digits and commas are dropped, minus signs included: "12, a3,,-4" gives
// 12, 3 and 4. A number above 2147483647 makes std::stoi throw.
std::vector<int32_t> FieldIdList(std::string_view text) {
    std::vector<int32_t> ids;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty()) ids.push_back(std::stoi(cur));
        cur.clear();
    };
    for (char c : text)
        if (c == ',')
            flush();
        else if (c >= '0' && c <= '9')
            cur += c;
    // The last number has no comma behind it and is stored here.
    flush();
    return ids;
}

// The names cross over: Attributes goes into the column Comment, and Comment into CommentData.
void StoreFieldPointProps(TXNV_Database& db, int32_t pointID, const RFieldPointProps& p) {
    db.ExecuteBound(
        "UPDATE AldoraPoint SET PointName = ?, Comment = ?, CommentData = ?, Recognize = ?, RecognizeText = ? "
        "WHERE PointID = ?",
        {dao::Variant(p.Name), dao::Variant(p.Attributes), dao::Variant(p.Comment),
         dao::Variant(static_cast<int32_t>(p.Recognize ? -1 : 0)), dao::Variant(p.RecognizeText), dao::Variant(pointID)});
}

void RenameFieldObject(TXNV_Database& db, int32_t objectID, const std::string& name) {
    db.ExecuteBound("UPDATE AldoraObject SET ObjectName = ? WHERE ObjectID = ?", {dao::Variant(name), dao::Variant(objectID)});
}

void RenameFieldMap(TXNV_Database& db, int32_t mapID, const std::string& name) {
    db.ExecuteBound("UPDATE AldoraMap SET MapName = ? WHERE MapID = ?", {dao::Variant(name), dao::Variant(mapID)});
}

// A layer with this id but another Type counts as missing, so a new one is made. The points are
// moved only to a new layer; for an existing one just the name changes.
int32_t StoreFieldLayer(TXNV_Database& db, int32_t layerID, const std::string& name, const std::vector<int32_t>& points) {
    ScopedTransaction transaction(db);
    dao::Variant row;
    db.QueryValueBound("SELECT LayerID FROM Layers WHERE LayerID = ? AND Type = ?",
                       {dao::Variant(layerID), dao::Variant(kFieldLayerType)}, 0, row);
    int32_t id = layerID;
    if (row.IsNull()) {
        auto rs = db.OpenRecordset("SELECT * FROM Layers WHERE 1=0");
        rs->AddNew();
        // The database assigns the automatic id at AddNew, so it can be read before Update.
        id = rs->GetInteger("LayerID");
        rs->SetValue("LayerName", name);
        rs->SetValue("Type", kFieldLayerType);
        rs->Update();
        for (int32_t point : points)
            db.ExecuteBound("UPDATE AldoraPoint SET PointLayer = ? WHERE PointID = ?", {dao::Variant(id), dao::Variant(point)});
    } else {
        db.ExecuteBound("UPDATE Layers SET LayerName = ? WHERE LayerID = ?", {dao::Variant(name), dao::Variant(layerID)});
    }
    transaction.Commit();
    return id;
}

int32_t StoreFieldReceiver(TXNV_Database& db, int32_t receiverID, const RFieldReceiverInfo& info, bool claimUnassignedMaps) {
    ScopedTransaction transaction(db);
    dao::Variant row;
    db.QueryValueBound("SELECT RID FROM AldoraReceiverInfo WHERE RID = ?", {dao::Variant(receiverID)}, 0, row);
    int32_t id = receiverID;
    if (row.IsNull()) {
        auto rs = db.OpenRecordset("SELECT * FROM AldoraReceiverInfo WHERE 1=0");
        rs->AddNew();
        id = rs->GetInteger("RID");
        rs->SetValue("RName", info.Name);
        rs->SetValue("Organization", info.Organization);
        rs->SetValue("Division", info.Division);
        rs->SetValue("Operator", info.Operator);
        rs->SetValue("RCode", info.Code);
        rs->Update();
    } else {
        db.ExecuteBound(
            "UPDATE AldoraReceiverInfo SET RName = ?, Organization = ?, Division = ?, Operator = ?, RCode = ? WHERE RID = ?",
            {dao::Variant(info.Name), dao::Variant(info.Organization), dao::Variant(info.Division), dao::Variant(info.Operator),
             dao::Variant(info.Code), dao::Variant(receiverID)});
    }
    // MapType holds the receiver's id, with 0 for none. This also runs for a receiver that already
    // existed, and a Null MapType is not matched.
    if (claimUnassignedMaps) db.ExecuteBound("UPDATE AldoraMap SET MapType = ? WHERE MapType = 0", {dao::Variant(id)});
    transaction.Commit();
    return id;
}

}  // namespace qvx
