#include "maps/MapTreeEdits.h"

#include "core/ProgramDatabase.h"
#include "core/Transaction.h"

namespace qvx {

void RenameDynamicLayerRow(TXNV_Database& db, int32_t layerID, const std::string& name) {
    db.ExecuteBound("UPDATE Layers SET LayerName = ? WHERE LayerID = ?", {dao::Variant(name), dao::Variant(layerID)});
}

void RenameFanRow(TXNV_Database& db, int32_t objectID, const std::string& name) {
    db.ExecuteBound("UPDATE Objects SET ObjectName=? WHERE ObjectID=?", {dao::Variant(name), dao::Variant(objectID)});
}

void StoreRayName(TXNV_Database& db, int32_t fanID, const std::string& name) {
    db.ExecuteBound("UPDATE DrawFan SET [Name]=? WHERE FanID=?", {dao::Variant(name), dao::Variant(fanID)});
}

void StoreRayAngle(TXNV_Database& db, int32_t fanID, double angle) {
    db.ExecuteBound("UPDATE DrawFan SET Angle=? WHERE FanID=?", {dao::Variant(angle), dao::Variant(fanID)});
}

void StoreRayDistance(TXNV_Database& db, int32_t fanID, double metres) {
    db.ExecuteBound("UPDATE DrawFan SET Distance=? WHERE FanID=?", {dao::Variant(metres), dao::Variant(fanID)});
}

void StoreCompositionOrder(TXNV_Database& db, int32_t objectID, const std::vector<std::pair<int32_t, int32_t>>& pointOrders) {
    ScopedTransaction transaction(db);
    for (const auto& [point, order] : pointOrders)
        db.ExecuteBound("UPDATE AldoraComp SET OrderP = ? WHERE ObjectID = ? AND PointID = ?",
                        {dao::Variant(order), dao::Variant(objectID), dao::Variant(point)});
    transaction.Commit();
}

}  // namespace qvx
