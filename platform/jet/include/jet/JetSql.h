// Translation of the Jet SQL dialect that the program's statements are
// written in to SQLite, keeping Jet's meaning where the two differ: reversed
// BETWEEN bounds, Mod on rounded operands, real division, Jet LIKE patterns,
// True = -1, double-quoted strings, #m/d/y# dates, bracketed names, Jet's
// DELETE and UPDATE over joins, SELECT ... INTO and TOP n. Definition
// statements (CREATE, ALTER, DROP) come back parsed, for the database to
// carry out together with its catalogue.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dao {

// DAO data-type codes.
enum FieldType : int {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3,
    dbLong = 4,
    dbCurrency = 5,
    dbSingle = 6,
    dbDouble = 7,
    dbDate = 8,
    dbBinary = 9,
    dbText = 10,
    dbLongBinary = 11,
    dbMemo = 12,
    dbGUID = 15,
    dbBigInt = 16,
    dbNumeric = 19,
    dbDecimal = 20,
    dbFloat = 21
};

// A statement the translator cannot read, with the engine's kind of message.
class SqlSyntaxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace jetsql {

struct ColumnDef {
    std::string name;
    int type = dbText;
    int size = 0;
    bool counter = false;
    bool notNull = false;
    std::string defaultValue;  // Jet expression text, empty for none
    // a column constraint: PRIMARY KEY or UNIQUE under that name
    std::string constraintName;
    bool primary = false;
    bool unique = false;
};

struct IndexField {
    std::string name;
    bool descending = false;
};

struct IndexDef {
    std::string name;
    std::vector<IndexField> fields;
    bool primary = false;
    bool unique = false;
    bool required = false;     // DISALLOW NULL
    bool ignoreNulls = false;  // IGNORE NULL
};

struct ForeignKeyDef {
    std::string name;
    std::vector<std::string> fields;
    std::string refTable;
    std::vector<std::string> refFields;
    bool cascadeUpdate = false;
    bool cascadeDelete = false;
};

struct Statement {
    enum class Kind {
        Query,       // returns rows: sql
        Action,      // changes rows: sql
        SelectInto,  // sql is the select, table the new table
        CreateTable,
        CreateIndex,
        DropIndex,
        DropTable,
        AddColumn,
        DropColumn,
        AlterColumn,
        AddConstraint,
        DropConstraint
    };
    Kind kind = Kind::Query;
    std::string sql;
    std::string table;
    std::string name;  // column, index or constraint name
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;  // CREATE TABLE constraints, CREATE INDEX, ADD CONSTRAINT
    std::vector<ForeignKeyDef> foreignKeys;
    // A query over one table, rows not grouped: the table, and the query
    // with that table's row id as its first column "__rowid".
    std::string baseTable;
    std::string rowidSql;
};

// Raises SqlSyntaxError for text it cannot read.
Statement Translate(std::string_view jet);
// One Jet expression (a FindFirst criterion or a default value) as SQLite text.
std::string TranslateExpression(std::string_view jet);

// Jet DDL type names (TEXT(50), LONG, COUNTER, CURRENCY, ...) to DAO types;
// false for a name Jet does not know.
bool TypeFromName(std::string_view name, int& type, bool& counter);
// The SQLite column type that stands for a DAO type: its affinity keeps the
// engine's values, and the text gives the DAO type back.
std::string SqliteTypeName(int type, int size);
// The DAO type and size of a SQLite declared type (any, not only ours).
void TypeFromSqlite(std::string_view declared, int& type, int& size);

// An identifier as SQLite text: always double-quoted.
std::string QuoteName(std::string_view name);
// A text literal.
std::string QuoteText(std::string_view text);

// Days since 1899-12-30 of a Jet date literal's text (m/d/y [h:m[:s]] or
// y-m-d); false when it is not a date.
bool ParseJetDate(std::string_view text, double& days);

}  // namespace jetsql
}  // namespace dao
