#include "classifier/ClassifierTables.h"

#include "coordsys/AngleInput.h"
#include "core/Exceptions.h"
#include "core/ParamCheck.h"
#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "maps/Styles.h"

#include <algorithm>

namespace qvx {

void EnsureClassifierColumns(TXNV_Database& db) {
    if (!db.FieldExists("ClassifierRecognize", "DWGSymbol")) AddMissingField(db, "ClassifierRecognize", 0, 15, "DWGSymbol");
}

std::vector<RClassifierFolder> ClassifierSubfolders(TXNV_Database& db, int32_t parent) {
    std::vector<RClassifierFolder> out;
    auto rs = db.OpenRecordsetBound("SELECT GroupID, Name FROM Groups WHERE Type = ? AND ParentGID = ? ORDER BY GroupID",
                                    {kClassifierGroupType, parent < 0 ? 0 : parent});
    for (; !rs->Eof(); rs->MoveNext()) out.push_back({rs->GetInteger("GroupID"), rs->GetString("Name")});
    return out;
}

int32_t AddClassifierFolderRow(TXNV_Database& db, int32_t parent, const std::string& name) {
    auto rs = db.OpenRecordset("SELECT * FROM Groups WHERE 1=0");
    rs->AddNew();
    const int32_t id = rs->GetInteger("GroupID");
    rs->SetValue("ParentGID", parent < 0 ? 0 : parent);
    rs->SetValue("Name", name);
    rs->SetValue("Type", kClassifierGroupType);
    rs->Update();
    return id;
}

std::string NextFolderName(const std::vector<std::string>& taken, const std::string& base) {
    auto used = [&](const std::string& n) { return std::find(taken.begin(), taken.end(), n) != taken.end(); };
    if (!used(base)) return base;
    for (int i = 1;; ++i)
        if (std::string n = base + " " + std::to_string(i); !used(n)) return n;
}

namespace {

void DeleteCodesOf(TXNV_Database& db, int32_t group) {
    if (group == -1) {
        db.ExecuteBound("DELETE FROM Attributes WHERE Type = ?", {kClassifierAttributeType});
        db.Execute("DELETE FROM ClassifierRecognize");
        return;
    }
    db.ExecuteBound("DELETE FROM Attributes WHERE Type = ? AND CLID IN (SELECT ID FROM ClassifierRecognize WHERE [Group] = ?)",
                    {kClassifierAttributeType, group});
    db.ExecuteBound("DELETE FROM ClassifierRecognize WHERE [Group] = ?", {group});
}

void DeleteFolderTree(TXNV_Database& db, int32_t group) {
    for (const RClassifierFolder& f : ClassifierSubfolders(db, group)) DeleteFolderTree(db, f.GroupID);
    DeleteCodesOf(db, group);
    db.ExecuteBound("DELETE FROM Groups WHERE GroupID = ? AND Type = ?", {group, kClassifierGroupType});
}

}  // namespace

void DeleteClassifierFolder(TXNV_Database& db, int32_t group) {
    ScopedTransaction t(db);
    if (group == -1) {
        for (const RClassifierFolder& f : ClassifierSubfolders(db, 0)) DeleteFolderTree(db, f.GroupID);
        DeleteCodesOf(db, -1);
    } else if (group == 0) {
        DeleteCodesOf(db, 0);
    } else {
        DeleteFolderTree(db, group);
    }
    t.Commit();
}

void RenameClassifierFolder(TXNV_Database& db, int32_t group, const std::string& name) {
    db.ExecuteBound("UPDATE Groups SET Name = ? WHERE GroupID = ?", {name, group});
}

int32_t AppendClassifierCode(TXNV_Database& db, int32_t group) {
    auto rs = db.OpenRecordset("SELECT * FROM ClassifierRecognize WHERE 1=0");
    rs->AddNew();
    const int32_t id = rs->GetInteger("ID");
    rs->SetValue("Group", group);
    rs->Update();
    return id;
}

void DeleteClassifierCode(TXNV_Database& db, int32_t id) {
    ScopedTransaction t(db);
    db.ExecuteBound("DELETE FROM Attributes WHERE Type = ? AND CLID = ?", {kClassifierAttributeType, id});
    db.ExecuteBound("DELETE FROM ClassifierRecognize WHERE ID = ?", {id});
    t.Commit();
}

void SetClassifierCodeValue(TXNV_Database& db, int32_t id, ClassifierCodeColumn column, const dao::Variant& value) {
    // Column names from this fixed table only; the value is bound.
    static const char* const kSql[] = {
        "UPDATE ClassifierRecognize SET Scale = ? WHERE ID = ?",
        "UPDATE ClassifierRecognize SET Number = ? WHERE ID = ?",
        "UPDATE ClassifierRecognize SET Code = ? WHERE ID = ?",
        "UPDATE ClassifierRecognize SET Description = ? WHERE ID = ?",
    };
    const auto index = static_cast<size_t>(column);
    if (index >= std::size(kSql)) throw ExceptionQVX("Not an editable classifier column: " + std::to_string(index));
    db.ExecuteBound(kSql[index], {value, dao::Variant(id)});
}

int32_t StoreClassifierCodeSymbol(TXNV_Database& db, int32_t id, const TXNV_LayerProps& style, std::string_view png) {
    ScopedTransaction t(db);
    const int32_t styleId = StoreSymbolProps(db, style);
    db.ExecuteBound("UPDATE ClassifierRecognize SET SymbolPropsID = ? WHERE ID = ?", {styleId, id});
    auto rs = db.OpenRecordsetBound("SELECT * FROM ClassifierRecognize WHERE ID = ?", {id});
    if (!rs->Eof()) {
        rs->Edit();
        rs->SetBlob("Image", png.data(), static_cast<int>(png.size()));
        rs->Update();
    }
    t.Commit();
    return styleId;
}

void StoreClassifierCodeSample(TXNV_Database& db, int32_t id, const std::string* drawing, const std::string* png) {
    if (!drawing && !png) return;
    ScopedTransaction t(db);
    auto rs = db.OpenRecordsetBound("SELECT * FROM ClassifierRecognize WHERE ID = ?", {id});
    if (rs->Eof()) return;
    rs->Edit();
    if (drawing) rs->SetBlob("DWGSymbol", drawing->data(), static_cast<int>(drawing->size()));
    if (png) rs->SetBlob("Image", png->data(), static_cast<int>(png->size()));
    rs->Update();
    t.Commit();
}

std::string CleanCodeText(std::string_view text) {
    std::string out;
    for (char c : text)
        if (std::string_view("\\/:*?<>|.,_\t").find(c) == std::string_view::npos) out += c;
    return out;
}

bool EditedScale(std::string_view text, double& scale) {
    if (text.empty()) {
        scale = 0;
        return true;
    }
    double v = 0;
    if (!TryStrToFloatAnySep(text, v)) return false;
    scale = v;
    return true;
}

std::string GuidBlob(const TGUID& g) {
    std::string b(16, '\0');
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<char>(g.Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[static_cast<size_t>(4 + i)] = static_cast<char>(g.Data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) b[static_cast<size_t>(6 + i)] = static_cast<char>(g.Data3 >> (8 * i));
    for (size_t i = 0; i < 8; ++i) b[8 + i] = static_cast<char>(g.Data4[i]);
    return b;
}

TGUID GuidFromBlob(std::string_view b) {
    TGUID g;
    if (b.size() != 16) return g;
    auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[i])); };
    g.Data1 = u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
    g.Data2 = static_cast<uint16_t>(u(4) | u(5) << 8);
    g.Data3 = static_cast<uint16_t>(u(6) | u(7) << 8);
    for (size_t i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(b[8 + i]);
    return g;
}

TGUID NewClassifierGuid() {
    TGUID g;
    StringToGUID(GuidToText(NewGUID()), g);
    return g;
}

}  // namespace qvx
