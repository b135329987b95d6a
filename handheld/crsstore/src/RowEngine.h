// The one implementation behind every CRS row class: statements are built
// from the class's column table (names, kinds and keys in column order) and
// run with their values bound; the literal form of each statement, with
// texts quoted and escaped, goes to the database's statement log.
#pragma once

#include "crsstore/RowClass.h"

#include <cctype>
#include <mutex>
#include <variant>

namespace crsstore::detail {

// One column of a table and the member that holds it. The kind of member pointer decides how the
// value is read, bound and printed, so a further kind needs its own handling in Read(), Value()
// and XmlValue().
template <class Row>
struct Column {
    using Member = std::variant<std::u16string Row::*, double Row::*, int8_t Row::*, int32_t Row::*>;
    // Not owned; the tables pass string literals, which live as long as the program.
    const char16_t* name;
    Member member;
    // Empty references are written as NULL, so that they stay references to
    // nothing (a top-level group has a NULL parent).
    bool nullWhenEmpty = false;
};

// The description of a table from which all its statements are built. The order of the columns is
// also the order in which Read() takes values from a result.
template <class Row>
struct TableSpec {
    const char16_t* table;
    std::vector<Column<Row>> columns;
    // The first keyCount columns form the key. They must be text members, because Keys() asks the
    // variant for a text pointer and std::get throws on any other kind.
    size_t keyCount;
};

// Static functions behind the methods of one row class, which names this template as a friend so
// that it can reach bound_db and is_new_row. Loading goes through Spawn() to Read(); writing goes
// through Insert() or Update() to Value().
template <class Row>
class Rows {
public:
    // Specialized in the .cpp file of each table class; it returns a table built on the first
    // call.
    static const TableSpec<Row>& Spec();

    // Names joined by commas without blanks, for example "UnitType,Remarks".
    static std::u16string ColumnList() {
        std::u16string list;
        for (const auto& c : Spec().columns) {
            if (!list.empty()) list += u',';
            list += c.name;
        }
        return list;
    }

    // Empties the texts and zeroes the numbers, but leaves is_new_row and bound_db alone. The
    // first call for each row class also composes its select_string; the flag is a static of the
    // template, so every class has its own.
    static void Clear(Row& row) {
        static std::once_flag once;
        std::call_once(once, [] { Row::select_string = u"select " + ColumnList() + u" from " + Spec().table; });
        for (const auto& c : Spec().columns) std::visit([&](auto m) { row.*m = {}; }, c.member);
    }

    // Reads the first row of a select; a head "select * " (any case) is
    // replaced by the class's column list.
    static void Spawn(Row& row, const std::u16string& sql) {
        BoundSql plain;
        plain.sql(RewriteHead(sql));
        Spawn(row, plain);
    }

    // Both the text and the key constructors end here. The row stops being new only when a row was
    // found, so after a miss in a constructor save() will insert.
    static void Spawn(Row& row, const BoundSql& sql) {
        Clear(row);
        if (!row.bound_db) return;  // a row bound to no database reads nothing
        Query q(*row.bound_db);
        q.get_result(sql);
        if (q.fetch_row(nullptr)) {
            Read(row, q, 0);
            row.is_new_row = 0;
        } else {
            Clear(row);
        }
        // Read() must be done by now, since it takes its values from the current row of the query.
        q.free_result();
    }

    // Reads the row on which the cursor stands, without fetching or freeing. The offset lets a row
    // class take its columns out of the middle of a wider result. The flag is not touched here;
    // the cursor constructor has already set it to 0.
    static void Spawn(Row& row, Query* cursor, int offset) {
        Clear(row);
        Read(row, *cursor, offset);
    }

    // Expects one text per key column, in column order. For UnitTypes the statement is "select
    // UnitType,Remarks from UnitTypes where UnitType=" followed by the bound key.
    static void KeySelect(Row& row, const std::vector<std::u16string>& keys) {
        BoundSql sql;
        sql.sql(u"select " + ColumnList() + u" from " + Spec().table + u" where ");
        WhereKeys(sql, keys, u"");
        Spawn(row, sql);
    }

    // Writes every column, key included, and returns the insert id, or 0 when the statement fails.
    // With own false the row goes into another database and keeps its flag, because that says
    // nothing about its state in the database it is bound to.
    static uint64_t Insert(Row& row, Database& db, bool own) {
        BoundSql sql;
        sql.sql(std::u16string(u"insert into ") + Spec().table + u"(" + ColumnList() + u")");
        bool first = true;
        for (const auto& c : Spec().columns) {
            // The first value opens the list and the later ones are set off by commas, in the same
            // order as the column list above.
            sql.sql(first ? u" values(" : u", ");
            first = false;
            std::visit([&](auto m) { Value(sql, c, row.*m, false); }, c.member);
        }
        sql.sql(u")");
        Query q(db);
        if (!q.execute(sql)) return 0;  // the row stays new: a later save() tries the insert again
        if (own) row.is_new_row = 0;
        return static_cast<uint64_t>(q.insert_id());
    }

    // Sets every column, the key columns too, in the row found under oldKeys. Passing the former
    // keys thus allows a key to change; the public update() passes the keys now held in the
    // members.
    static void Update(Row& row, const std::vector<std::u16string>& oldKeys) {
        BoundSql sql;
        sql.sql(std::u16string(u"update ") + Spec().table + u" set ");
        bool first = true;
        for (const auto& c : Spec().columns) {
            sql.sql(std::u16string(first ? u"" : u", ") + c.name + u"=");
            first = false;
            // The final true asks for the quoted form of reals, which Insert() does not use.
            std::visit([&](auto m) { Value(sql, c, row.*m, true); }, c.member);
        }
        sql.sql(u" where ");
        WhereKeys(sql, oldKeys, u"");
        if (!row.bound_db) return;
        Query q(*row.bound_db);
        q.execute(sql);
    }

    // Does nothing for a row that is still new or has no database. The lead blank given to
    // WhereKeys() separates the first key from "where", which has no blank of its own here.
    static void Erase(Row& row) {
        if (row.is_new_row || !row.bound_db) return;
        BoundSql sql;
        sql.sql(std::u16string(u"delete from ") + Spec().table + u" where");
        WhereKeys(sql, Keys(row), u" ");
        Query q(*row.bound_db);
        q.execute(sql);
    }

    // Copies the present key members, in the order in which WhereKeys() expects them.
    static std::vector<std::u16string> Keys(const Row& row) {
        std::vector<std::u16string> keys;
        for (size_t i = 0; i < Spec().keyCount; ++i)
            keys.push_back(row.*std::get<std::u16string Row::*>(Spec().columns[i].member));
        return keys;
    }

    // The name and value are either both null, which gives a plain opening tag, or both set, which
    // adds one attribute to it.
    static std::u16string Xml(const Row& row, const std::u16string* name, const std::u16string* value) {
        std::u16string out = u"<" + std::u16string(Spec().table);
        if (name) out += u" " + *name + u"=\"" + *value + u"\"";
        out += u">";
        for (const auto& c : Spec().columns) {
            out += u"<" + std::u16string(c.name) + u">";
            std::visit([&](auto m) { out += XmlValue(row.*m); }, c.member);
            out += u"</" + std::u16string(c.name) + u">";
        }
        return out + u"</" + Spec().table + u">";
    }

private:
    // Makes the result follow the order of Spec(), whatever order the table itself has. "SELECT *
    // from UnitTypes" becomes "select UnitType,Remarks from UnitTypes". Any other head is left as
    // it is, so such a select must name its columns in that order itself.
    static std::u16string RewriteHead(const std::u16string& sql) {
        static const std::u16string head = u"select * ";
        if (sql.size() < head.size()) return sql;
        // The test for 128 comes first because std::tolower is defined only for values of an
        // unsigned char and EOF, while a UTF-16 unit can be larger.
        for (size_t i = 0; i < head.size(); ++i)
            if (sql[i] >= 128 || std::tolower(static_cast<int>(sql[i])) != head[i]) return sql;
        return u"select " + ColumnList() + u" " + sql.substr(head.size());
    }

    // Joins the key comparisons with "and"; the lead goes before the first one only. A key missing
    // from the list is compared with an empty text, so the where clause never has fewer conditions
    // than the key has columns.
    static void WhereKeys(BoundSql& sql, const std::vector<std::u16string>& keys, const char16_t* lead) {
        for (size_t i = 0; i < Spec().keyCount; ++i) {
            sql.sql(std::u16string(i == 0 ? lead : u" and ") + Spec().columns[i].name + u"=");
            sql.text(i < keys.size() ? keys[i] : std::u16string());
        }
    }

    static void Read(Row& row, Query& q, int offset) {
        int i = offset;
        for (const auto& c : Spec().columns) {
            std::visit(
                [&](auto m) {
                    using T = std::decay_t<decltype(row.*m)>;
                    // The choice is made at compile time, since a branch for texts would not
                    // compile for a numeric member, nor the reverse.
                    if constexpr (std::is_same_v<T, std::u16string>)
                        row.*m = q.getstr(i);
                    else if constexpr (std::is_same_v<T, double>)
                        row.*m = q.getnum(i);
                    else
                        row.*m = static_cast<T>(q.getval(i));  // a flag keeps the low eight bits
                },
                c.member);
            ++i;
        }
    }

    // Texts quoted and escaped, reals bare in inserts and quoted in updates,
    // flags and longs bare.
    static void Value(BoundSql& sql, const Column<Row>& c, const std::u16string& v, bool) {
        if (c.nullWhenEmpty)
            sql.textOrNull(v);
        else
            sql.text(v);
    }
    // The overload is picked by the member's type; only reals make use of inUpdate.
    static void Value(BoundSql& sql, const Column<Row>&, double v, bool inUpdate) { sql.real(v, inUpdate); }
    static void Value(BoundSql& sql, const Column<Row>&, int8_t v, bool) { sql.integer(v); }
    static void Value(BoundSql& sql, const Column<Row>&, int32_t v, bool) { sql.integer(v); }

    static std::u16string XmlValue(const std::u16string& v) { return XmlSafeStr(v); }
    static std::u16string XmlValue(double v) { return FormatReal(v); }
    // Serves the flags and the 32-bit numbers; texts and reals prefer the plain overloads above.
    template <class I>
    static std::u16string XmlValue(I v) {
        std::u16string out;
        // Digits and the minus sign are ASCII, so widening each char gives the right UTF-16 unit.
        for (char ch : std::to_string(static_cast<int>(v))) out += static_cast<char16_t>(ch);
        return out;
    }
};

}  // namespace crsstore::detail

// Definitions of the common operations of a table class.
#define CRSSTORE_ROW_DEFINE(Class)                                                                                     \
    std::u16string Class::select_string;                                                                               \
    Class::Class(Database* db) : bound_db(db) { clear(); }                                                             \
    Class::Class(Database* db, const std::u16string& sql) : bound_db(db) { spawn(sql); }                               \
    Class::Class(Database* db, Query* cursor, int offset) : bound_db(db), is_new_row(0) { spawn(cursor, offset); }     \
    Database& Class::GetDatabase() const { return *bound_db; }                                                         \
    uint64_t Class::insert() { return bound_db ? detail::Rows<Class>::Insert(*this, *bound_db, true) : 0; }            \
    uint64_t Class::insert(Database& other) { return detail::Rows<Class>::Insert(*this, other, false); }               \
    void Class::update() { update(detail::Rows<Class>::Keys(*this)); }                                                 \
    void Class::update(const std::vector<std::u16string>& oldKeys) { detail::Rows<Class>::Update(*this, oldKeys); }    \
    void Class::save() {                                                                                               \
        if (is_new_row)                                                                                                \
            insert();                                                                                                  \
        else                                                                                                           \
            update();                                                                                                  \
    }                                                                                                                  \
    void Class::erase() { detail::Rows<Class>::Erase(*this); }                                                         \
    std::u16string Class::xml() const { return detail::Rows<Class>::Xml(*this, nullptr, nullptr); }                    \
    std::u16string Class::xml(const std::u16string& name, const std::u16string& value) const {                         \
        return detail::Rows<Class>::Xml(*this, &name, &value);                                                         \
    }                                                                                                                  \
    unsigned int Class::num_cols() const { return static_cast<unsigned>(detail::Rows<Class>::Spec().columns.size()); } \
    void Class::select(const std::u16string& sql) { spawn(sql); }                                                      \
    void Class::spawn(const std::u16string& sql) { detail::Rows<Class>::Spawn(*this, sql); }                           \
    void Class::spawn(Query* cursor, int offset) { detail::Rows<Class>::Spawn(*this, cursor, offset); }                \
    void Class::clear() { detail::Rows<Class>::Clear(*this); }
