#include "core/ProgramDatabase.h"

#include "core/Exceptions.h"

#include <jet/Engine.h>

#include <cctype>
#include <mutex>

namespace qvx {

const RIndexDesc PrimaryKeyDesc{"PrimaryKey", true, true, true};

namespace {

std::mutex passwordLock;
std::string& PasswordSetting() {
    static std::string password;
    return password;
}

// A dynamic array as the program's owners pass it.
std::vector<dao::Variant> ToVector(std::initializer_list<dao::Variant> p) {
    return std::vector<dao::Variant>(p.begin(), p.end());
}

}  // namespace

void TXNV_Database::SetDatabasesPassword(std::string password) {
    std::lock_guard<std::mutex> g(passwordLock);
    PasswordSetting() = std::move(password);
}

std::string TXNV_Database::DatabasesPassword() {
    std::lock_guard<std::mutex> g(passwordLock);
    return PasswordSetting();
}

namespace {

std::shared_ptr<dao::Database> OpenFile(const std::string& fileName, const std::string& usePassword, bool readOnly) {
    dao::DBEngine engine;
    engine.SetOption(62, 40000);
    auto ws = engine.CreateWorkspace("mywork", "admin", "", 2);
    std::string connect;
    if (!usePassword.empty()) connect = ";UID=admin;PWD=" + TXNV_Database::DatabasesPassword() + ";";
    return ws->OpenDatabase(fileName, false, readOnly, connect);
}

}  // namespace

std::unique_ptr<TXNV_Database> TXNV_Database::Create(const std::string& FileName, const std::string& UsePassword) {
    return std::unique_ptr<TXNV_Database>(new TXNV_Database(OpenFile(FileName, UsePassword, false)));
}

std::unique_ptr<TXNV_Database> TXNV_Database::OpenReadOnly(const std::string& FileName, const std::string& UsePassword) {
    return std::unique_ptr<TXNV_Database>(new TXNV_Database(OpenFile(FileName, UsePassword, true)));
}

std::unique_ptr<TXNV_Database> TXNV_Database::CreateFromDatabase(std::shared_ptr<dao::Database> database) {
    return std::unique_ptr<TXNV_Database>(new TXNV_Database(std::move(database)));
}

void TXNV_Database::GetDatabaseName(std::string& name) const { name = db_ ? db_->Name() : std::string(); }

std::string TXNV_Database::FormatChecked(std::string_view format, FormatArgs args) { return FormatSQLChecked(format, args); }

namespace {

// A name (letters, digits and '_', not starting with a digit, parts joined
// by '.') or a number literal: nothing that can change what a statement says.
bool NameOrNumber(std::string_view t) {
    auto alpha = [](unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; };
    auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (t.empty()) return false;
    if (alpha(static_cast<unsigned char>(t[0]))) {
        bool partStart = true;
        for (unsigned char c : t) {
            if (c == '.') {
                if (partStart) return false;
                partStart = true;
            } else if (alpha(c) || (!partStart && digit(c))) {
                partStart = false;
            } else {
                return false;
            }
        }
        return !partStart;
    }
    size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    size_t digits = 0;
    while (i < t.size() && digit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && digit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        size_t exp = 0;
        while (i < t.size() && digit(static_cast<unsigned char>(t[i]))) ++i, ++exp;
        if (exp == 0) return false;
    }
    return i == t.size();
}

}  // namespace

std::string FormatSQLChecked(std::string_view format, FormatArgs args) {
    for (const FormatArg& a : args)
        if (a.kind() == FormatArg::Kind::Text && !NameOrNumber(a.s()))
            throw ExceptionQVX::CreateFmt("Text argument \"%s\" cannot be formatted into SQL; it must be bound", a.s());
    return WideFormatDotV(format, args);
}

void TXNV_Database::Execute(std::string_view sql) { db_->Execute(sql); }

void TXNV_Database::ExecuteBound(std::string_view sql, std::initializer_list<dao::Variant> params) {
    auto v = ToVector(params);
    db_->Execute(sql, v);
}

void TXNV_Database::ExecuteBound(std::string_view sql, std::span<const dao::Variant> params) { db_->Execute(sql, params); }

std::unique_ptr<TXNV_Recordset> TXNV_Database::OpenRecordset(std::string_view sql) {
    return std::make_unique<TXNV_Recordset>(db_->OpenRecordset(sql));
}

std::unique_ptr<TXNV_Recordset> TXNV_Database::OpenRecordsetBound(std::string_view sql,
                                                                  std::initializer_list<dao::Variant> params) {
    auto v = ToVector(params);
    return std::make_unique<TXNV_Recordset>(db_->OpenRecordset(sql, v));
}

std::unique_ptr<TXNV_Recordset> TXNV_Database::OpenRecordsetBound(std::string_view sql, std::span<const dao::Variant> params) {
    return std::make_unique<TXNV_Recordset>(db_->OpenRecordset(sql, params));
}

void TXNV_Database::QueryValue(std::string_view format, std::initializer_list<FormatArg> args, int Column, dao::Variant& Value) {
    Value = dao::Variant();
    auto rs = OpenRecordset(FormatChecked(format, FormatArgs(args.begin(), args.size())));
    if (!rs->Eof()) rs->GetVal(Column, Value);
}

void TXNV_Database::QueryValueBound(std::string_view sql, std::initializer_list<dao::Variant> params, int Column,
                                    dao::Variant& Value) {
    Value = dao::Variant();
    auto rs = OpenRecordsetBound(sql, params);
    if (!rs->Eof()) rs->GetVal(Column, Value);
}

void TXNV_Database::BeginTrans() { db_->BeginTrans(); }
void TXNV_Database::CommitTrans() { db_->CommitTrans(); }
void TXNV_Database::Rollback() { db_->Rollback(); }

bool TXNV_Database::TableExists(std::string_view Table) {
    try {
        return db_->GetTableDef(Table).has_value();
    } catch (...) {
        return false;
    }
}

bool TXNV_Database::FieldExists(std::string_view Table, std::string_view Field) {
    try {
        auto t = db_->GetTableDef(Table);
        return t && t->Field(Field);
    } catch (...) {
        return false;
    }
}

bool TXNV_Database::IndexExists(std::string_view Table, std::string_view Index) {
    try {
        auto t = db_->GetTableDef(Table);
        return t && t->Index(Index);
    } catch (...) {
        return false;
    }
}

namespace {

dao::FieldDef FieldFromDesc(const RFieldDesc& d) {
    dao::FieldDef f;
    f.name = d.Name;
    f.type = d.FieldType & 0xFF;
    f.size = d.Size;
    if (d.FieldType == 260) f.attributes = dao::dbAutoIncrField;
    switch (f.type) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 16:
        case 19:
        case 20:
        case 21:
            if (d.FieldType != 260) f.defaultValue = "0";
            break;
        default:
            break;
    }
    if (f.type == dao::dbText || f.type == dao::dbMemo) f.allowZeroLength = true;
    return f;
}

}  // namespace

dao::TableDef TXNV_Database::CreateTable(std::string_view Table, std::span<const RFieldDesc> Fields) {
    dao::TableDef def;
    def.name = std::string(Table);
    for (const auto& d : Fields) def.fields.push_back(FieldFromDesc(d));
    db_->AppendTableDef(def);
    return *db_->GetTableDef(Table);
}

void TXNV_Database::AddFields(std::string_view Table, std::span<const RFieldDesc> Fields) {
    for (const auto& d : Fields) db_->AppendField(Table, FieldFromDesc(d));
}

void TXNV_Database::RenameField(std::string_view Table, std::string_view OldName, std::string_view NewName) {
    db_->RenameField(Table, OldName, NewName);
}

void TXNV_Database::CreateIndex(std::string_view Table, const RIndexDesc& Desc, std::span<const std::string> Fields) {
    dao::IndexDef ix;
    ix.name = Desc.Name;
    for (const auto& f : Fields) ix.fields.push_back({f, false});
    ix.primary = Desc.Primary;
    ix.required = Desc.Required;
    ix.unique = Desc.Unique;
    db_->AppendIndex(Table, ix);
}

bool TXNV_Database::AddIndex(std::string_view IndexName, std::string_view Table, std::string_view FieldList, bool AsConstraint,
                             bool Primary) {
    if (FieldList.empty()) return false;
    std::string list(FieldList);
    if (list.back() != '\r') list += '\r';
    std::string out;
    for (char c : list) {
        if (c == '\r')
            out += " ASC, ";
        else
            out += c;
    }
    out.resize(out.size() - 2);
    std::string sql;
    if (AsConstraint) {
        std::string plain;
        for (size_t i = 0; i < out.size();) {
            if (out.compare(i, 4, " ASC") == 0) {
                i += 4;
                continue;
            }
            plain += out[i++];
        }
        sql = "ALTER TABLE " + std::string(Table) + " ADD CONSTRAINT " + std::string(IndexName) + " " +
              (Primary ? "PRIMARY KEY" : "UNIQUE") + " (" + plain + ")";
    } else {
        sql = "CREATE INDEX " + std::string(IndexName) + " ON " + std::string(Table) + " (" + out + ")";
    }
    Execute(sql);
    return true;
}

void TXNV_Database::AddPrimaryKey(std::string_view ConstraintName, std::string_view Table, std::string_view Fields) {
    try {
        Execute("ALTER TABLE " + std::string(Table) + " " + "ADD CONSTRAINT " + std::string(ConstraintName) + " " +
                "PRIMARY KEY (" + std::string(Fields) + ")");
    } catch (const std::exception&) {
    }
}

void TXNV_Database::DropIndex(std::string_view Table, std::string_view Index) {
    try {
        Execute("DROP INDEX [" + std::string(Index) + "] ON [" + std::string(Table) + "]");
    } catch (const std::exception&) {
    }
}

void TXNV_Database::CreateRelation(std::string_view Name, std::string_view Table, std::span<const std::string> Fields,
                                   std::span<const std::string> ForeignFields, int Attributes, std::string_view ForeignTable) {
    if (ForeignFields.empty() || ForeignFields.size() != Fields.size())
        throw ExceptionQVX::CreateFmt("Relation %s: wrong number of fields", Name);
    dao::RelationDef r;
    r.name = std::string(Name);
    r.table = std::string(Table);
    r.foreignTable = std::string(ForeignTable);
    r.attributes = Attributes;
    for (size_t k = 0; k < Fields.size(); ++k) r.fields.push_back({Fields[k], ForeignFields[k]});
    db_->AppendRelation(r);
}

void TXNV_Database::CreateQueryDef(std::string_view Name, std::string_view SQL) { db_->CreateQueryDef(Name, SQL); }

std::string SQLDateLiteral(TDateTime date) {
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDateTime(date, y, m, d, h, mi, s, ms);
    return FormatSQL("#%d/%d/%d#", m, d, y);
}

}  // namespace qvx
