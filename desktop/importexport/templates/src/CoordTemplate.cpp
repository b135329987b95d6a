#include "importexport/CoordTemplate.h"

#include "core/ProgramDatabase.h"
#include "core/ProgramRecordset.h"
#include "core/Transaction.h"

#include <algorithm>

namespace qvx {

namespace {

constexpr size_t kMaxFields = 100;
constexpr const char* kJoin =
    "SELECT T.*, TF.SourceNo, TF.DestID FROM [CoordTemplate] T LEFT JOIN [CoordTemplateField] TF ON T.TemplateID = TF.TemplateID "
    "WHERE T.TemplateID = ? ORDER BY T.TemplateID, TF.SourceNo";

}  // namespace

void TQVX_CoordTemplate::LoadTemplate() {
    if (!Database) return;
    auto rs = Database->OpenRecordsetBound(kJoin, {TemplateID});
    LoadFromRecordset(*rs);
}

void TQVX_CoordTemplate::LoadFromRecordset(TXNV_Recordset& rs) {
    Fields.clear();
    if (!rs.Eof()) {
        TemplateID = rs.GetInteger("TemplateID");
        TemplateName = rs.GetString("TemplateName");
        TemplateType = static_cast<uint8_t>(rs.GetInteger("TemplateType") & 0xFF);
        Separator = rs.GetString("Separator");
        const std::string dec = rs.GetString("DecimalSeparator");
        DecimalSeparator = dec.empty() ? '.' : dec[0];
        IgnorNull = rs.GetBoolean("IgnorNull");
        for (; !rs.Eof() && rs.GetInteger("TemplateID") == TemplateID; rs.MoveNext()) {
            const int32_t source = rs.GetInteger("SourceNo");
            // More than the window can show are left out rather than lost
            // silently in the middle: the first ones by column are kept.
            if (source > 0 && Fields.size() < kMaxFields)
                Fields.push_back({source, static_cast<uint8_t>(rs.GetInteger("DestID") & 0xFF), 0, {}});
        }
    }
    DeriveAngleForms();
}

void TQVX_CoordTemplate::DeriveAngleForms() {
    LatitudeForm = HasDest(17) ? 2 : HasDest(16) ? 1 : 0;
    LongitudeForm = HasDest(19) ? 2 : HasDest(18) ? 1 : 0;
}

void TQVX_CoordTemplate::SaveTemplate() {
    if (!Database) return;
    TXNV_Database& db = *Database;
    ScopedTransaction transaction(db);
    int32_t id = TemplateID;
    {
        auto max = db.OpenRecordset("SELECT Max (TemplateID) AS MaxTemplateID FROM [CoordTemplate]");
        const int32_t top = max->Eof() ? 0 : max->GetInteger("MaxTemplateID");
        auto rs = db.OpenRecordsetBound("SELECT * FROM [CoordTemplate] WHERE TemplateID = ?", {TemplateID});
        if (rs->Eof()) {
            rs->AddNew();
            id = top + 1;
            rs->SetValue("TemplateID", id);
        } else {
            rs->Edit();
        }
        rs->SetValue("TemplateName", TemplateName);
        rs->SetValue("TemplateType", static_cast<int32_t>(TemplateType));
        rs->SetValue("Separator", Separator);
        rs->SetValue("DecimalSeparator", std::string(1, DecimalSeparator));
        rs->SetValue("IgnorNull", IgnorNull);
        rs->Update();
    }
    db.ExecuteBound("DELETE FROM [CoordTemplateField] WHERE TemplateID = ?", {id});
    {
        auto rs = db.OpenRecordsetBound("SELECT * FROM [CoordTemplateField] WHERE TemplateID = ?", {id});
        for (const TQVX_FiducialFieldRec& f : Fields) {
            rs->AddNew();
            rs->SetValue("TemplateID", id);
            rs->SetValue("SourceNo", f.SourceNo);
            rs->SetValue("DestID", static_cast<int32_t>(f.DestID));
            rs->Update();
        }
    }
    transaction.Commit();
    // The id is the object's only once the rows are there.
    TemplateID = id;
}

void TQVX_CoordTemplate::DeleteTemplate(TXNV_Database& database, int32_t id) {
    ScopedTransaction transaction(database);
    // The field rows first, so that no row is ever left without its template.
    database.ExecuteBound("DELETE FROM [CoordTemplateField] WHERE TemplateID = ?", {id});
    database.ExecuteBound("DELETE FROM [CoordTemplate] WHERE TemplateID = ?", {id});
    transaction.Commit();
}

void TQVX_CoordTemplate::SetSeparator(const std::string& chars, bool tab, bool space) {
    Separator = chars + (tab ? "\t" : "") + (space ? " " : "");
}

bool TQVX_CoordTemplate::HasDest(uint8_t code) const {
    return std::any_of(Fields.begin(), Fields.end(), [&](const TQVX_FiducialFieldRec& f) { return f.DestID == code; });
}

void TQVX_CoordTemplate::SetImportPNEZD() {
    TemplateName = "Import PNEZD";
    Separator = ",";
    DecimalSeparator = '.';
    IgnorNull = false;
    DequoteNames = true;
    Fields.clear();
    for (uint8_t dest : {0, 2, 3, 4, 1}) Fields.push_back({0, dest, 0, {}});
}

}  // namespace qvx
