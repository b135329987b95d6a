// One open Jet database of the program (the project or the parameter
// database): SQL texts formatted with '.' as decimal separator or run with
// bound values, recordsets, single values, transactions, and the table,
// field, index and relation operations of the upgrades. Outside text never
// becomes SQL text: it goes through the bound variants.
#pragma once

#include "core/Format.h"
#include "core/ProgramRecordset.h"
#include "core/StructureRepair.h"
#include "utils/Progress.h"

#include <jet/Database.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

struct RFieldDesc {
    std::string Name;
    int32_t FieldType = 0;  // low byte the DAO type; 260 a long integer counter
    uint8_t Size = 0;
};

struct RIndexDesc {
    std::string Name;
    bool Primary = false;
    bool Required = false;
    bool Unique = false;
};

extern const RIndexDesc PrimaryKeyDesc;

class TXNV_Database {
public:
    // Opens a file itself; a non-empty UsePassword sends the databases'
    // password setting in the connect text (it protects nothing).
    static std::unique_ptr<TXNV_Database> Create(const std::string& FileName, const std::string& UsePassword);
    // The same, read only: a second connection to a file another one writes,
    // for a thread of its own (a connection is used by one thread at a time).
    static std::unique_ptr<TXNV_Database> OpenReadOnly(const std::string& FileName, const std::string& UsePassword);
    // Wraps a database opened elsewhere; the reference is shared.
    static std::unique_ptr<TXNV_Database> CreateFromDatabase(std::shared_ptr<dao::Database> database);

    // The setting the file-name constructor connects with; empty by default.
    static void SetDatabasesPassword(std::string password);
    static std::string DatabasesPassword();

    void GetDatabaseName(std::string& name) const;
    dao::Database& Database() const { return *db_; }
    std::shared_ptr<dao::Database> SharedDatabase() const { return db_; }

    void Execute(std::string_view sql);
    // FormatSQL, then Execute. Text arguments must be names or numbers:
    // any other text is refused (bind it instead).
    template <class... A>
    void ExecuteFmt(std::string_view format, const A&... args) {
        const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
        Execute(FormatChecked(format, FormatArgs(list, sizeof...(A))));
    }
    // '?' marks filled from params in order.
    void ExecuteBound(std::string_view sql, std::initializer_list<dao::Variant> params);
    void ExecuteBound(std::string_view sql, std::span<const dao::Variant> params);

    std::unique_ptr<TXNV_Recordset> OpenRecordset(std::string_view sql);
    template <class... A>
    std::unique_ptr<TXNV_Recordset> OpenRecordsetFmt(std::string_view format, const A&... args) {
        const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
        return OpenRecordset(FormatChecked(format, FormatArgs(list, sizeof...(A))));
    }
    std::unique_ptr<TXNV_Recordset> OpenRecordsetBound(std::string_view sql, std::initializer_list<dao::Variant> params);
    std::unique_ptr<TXNV_Recordset> OpenRecordsetBound(std::string_view sql, std::span<const dao::Variant> params);

    // Value is Null when the query has no row.
    void QueryValue(std::string_view format, std::initializer_list<FormatArg> args, int Column, dao::Variant& Value);
    void QueryValueBound(std::string_view sql, std::initializer_list<dao::Variant> params, int Column, dao::Variant& Value);

    void BeginTrans();
    void CommitTrans();
    void Rollback();

    bool TableExists(std::string_view Table);
    bool FieldExists(std::string_view Table, std::string_view Field);
    bool IndexExists(std::string_view Table, std::string_view Index);
    dao::TableDef CreateTable(std::string_view Table, std::span<const RFieldDesc> Fields);
    void AddFields(std::string_view Table, std::span<const RFieldDesc> Fields);
    void RenameField(std::string_view Table, std::string_view OldName, std::string_view NewName);
    void CreateIndex(std::string_view Table, const RIndexDesc& Desc, std::span<const std::string> Fields);
    // FieldList: names separated by carriage returns.
    bool AddIndex(std::string_view IndexName, std::string_view Table, std::string_view FieldList, bool AsConstraint,
                  bool Primary);
    void AddPrimaryKey(std::string_view ConstraintName, std::string_view Table, std::string_view Fields);
    void DropIndex(std::string_view Table, std::string_view Index);
    void CreateRelation(std::string_view Name, std::string_view Table, std::span<const std::string> Fields,
                        std::span<const std::string> ForeignFields, int Attributes, std::string_view ForeignTable);
    void CreateQueryDef(std::string_view Name, std::string_view SQL);

    // Brings this database's structure into line with Reference's.
    void RepairStructure(TXNV_Database& Reference, const progress::Report& OnProgress);
    void RecreateTable(const dao::TableDef& Ref);
    void SyncFields(const dao::TableDef& Ref, const dao::TableDef& Target);
    void SyncIndexes(const dao::TableDef& Ref, const dao::TableDef& Target);
    void SyncRelations(const std::vector<dao::RelationDef>& Ref, const std::vector<dao::RelationDef>& Target);
    template <class... A>
    void Report(std::string_view format, const A&... args) {
        if (!ReportProc) return;
        const FormatArg list[sizeof...(A) + 1] = {FormatArg(args)..., FormatArg(0)};
        ReportProc(format, FormatArgs(list, sizeof...(A)));
    }

    ReportProcType ReportProc;

private:
    explicit TXNV_Database(std::shared_ptr<dao::Database> db) : db_(std::move(db)) {}
    static std::string FormatChecked(std::string_view format, FormatArgs args);
    std::shared_ptr<dao::Database> db_;
};

// The Jet date literal "#m/d/y#" of a date.
std::string SQLDateLiteral(TDateTime date);

}  // namespace qvx
