#include "maps/ClassifierAttributes.h"

#include "core/ProgramRecordset.h"

namespace qvx {

std::vector<TAttributeRow> LoadAttributes(TXNV_Database& db, int32_t clid, int32_t type) {
    std::vector<TAttributeRow> rows;
    auto rs =
        db.OpenRecordsetFmt("SELECT * FROM Attributes WHERE ((Attributes.CLID = %d) AND (Attributes.Type = %d))", clid, type);
    for (; !rs->Eof(); rs->MoveNext())
        rows.push_back({rs->GetInteger("AttributeID"), rs->GetString("Name"), rs->GetString("Value")});
    return rows;
}

void SaveAttributes(TXNV_Database& db, int32_t clid, int32_t type, const std::vector<TAttributeRow>& rows) {
    db.BeginTrans();
    try {
        db.ExecuteFmt("DELETE FROM Attributes WHERE ((Attributes.CLID = %d) AND (Attributes.Type = %d))", clid, type);
        for (const TAttributeRow& r : rows)
            db.ExecuteBound("INSERT INTO Attributes (CLID, Type, Name, [Value]) VALUES (?, ?, ?, ?)",
                            {dao::Variant(clid), dao::Variant(type), dao::Variant(r.Name), dao::Variant(r.Value)});
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

}  // namespace qvx
