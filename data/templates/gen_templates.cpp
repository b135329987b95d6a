// Writes the two databases the program ships: the empty project that every
// new project is copied from (with its reference rows) and the parameter
// template paramclear.zqd, both built from the committed definition files
// of this folder through the database layer. Each file is written under a
// temporary name and renamed into place only when complete.
//
// Usage: mz_gen_templates <data folder> <output folder>

#include <jet/Database.h>
#include <jet/Recordset.h>
#include <leapseconds/ShippedLeapSeconds.h>
#include <uitexts/BuiltinUiTexts.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Row = std::vector<std::string>;

// Returns the header line, if the file has one, as row 0; callers skip it or use it for column
// names. Empty cells are kept, also at the end: "a", tab, tab gives three cells. Nothing is quoted
// or escaped, so a cell cannot contain a tab or a line break.
std::vector<Row> ReadTsv(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::vector<Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        Row r;
        size_t i = 0;
        while (true) {
            size_t j = line.find('\t', i);
            r.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
            if (j == std::string::npos) break;
            i = j + 1;
        }
        rows.push_back(std::move(r));
    }
    return rows;
}

// An auto-increment column is an ordinary Long to the database plus an attribute, so it is
// reported through counter and not through the returned type. An unknown name throws, which stops
// the build on a misspelt definition.
int TypeOf(const std::string& name, bool& counter) {
    counter = false;
    static const std::map<std::string, int> types = {
        {"Boolean", dao::dbBoolean}, {"Byte", dao::dbByte},         {"Integer", dao::dbInteger},
        {"Long", dao::dbLong},       {"Currency", dao::dbCurrency}, {"Single", dao::dbSingle},
        {"Double", dao::dbDouble},   {"Date", dao::dbDate},         {"Text", dao::dbText},
        {"Memo", dao::dbMemo},       {"Long binary", dao::dbLongBinary}, {"GUID", dao::dbGUID}};
    if (name == "Long auto-increment") {
        counter = true;
        return dao::dbLong;
    }
    auto it = types.find(name);
    if (it == types.end()) throw std::runtime_error("unknown column type " + name);
    return it->second;
}

// The project's satellite list: a count, then per satellite its number,
// two 16-bit flags (1, 1) and 36 zero bytes, then one closing zero byte.
dao::Bytes DefaultSatelliteList() {
    dao::Bytes b;
    auto put32 = [&](uint32_t v) {
        // Lowest byte first, whatever the machine's own byte order: 60 is stored as 60, 0, 0, 0.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    std::vector<uint32_t> sats;
    // Numbers 1 to 61 without 37 make 60 entries. At 4 + 4 + 36 = 44 bytes each, the list takes 4
    // + 60 * 44 + 1 = 2645 bytes.
    for (uint32_t s = 1; s <= 61; ++s)
        if (s != 37) sats.push_back(s);
    put32(static_cast<uint32_t>(sats.size()));
    for (uint32_t s : sats) {
        put32(s);
        b.insert(b.end(), {1, 0, 1, 0});
        b.insert(b.end(), 36, 0);
    }
    b.push_back(0);
    return b;
}

double ParseNumber(const std::string& text) {
    double v = 0;
    if (!dao::TextToDouble(text, v)) throw std::runtime_error("not a number: " + text);
    return v;
}

// Turns one cell into a value for a column of the given type. The two special cells are tested
// before the type, so they work in any column. An empty cell is not the same as \N: it stays an
// empty string in a text column and goes to the number parser in a numeric one.
dao::Variant ValueOf(const std::string& text, int type) {
    if (text == "\\N") return {};
    if (text == "@sats") return DefaultSatelliteList();
    switch (type) {
    // Only the exact spelling "True" counts as true; "true" and "1" give false.
    case dao::dbBoolean: return text == "True";
    case dao::dbByte:
    case dao::dbInteger:
    // A fraction is cut off toward zero, so "2.7" becomes 2.
    case dao::dbLong: return static_cast<long long>(ParseNumber(text));
    case dao::dbCurrency: return dao::Variant(ParseNumber(text)).AsCurrency();
    case dao::dbSingle:
    case dao::dbDouble: return ParseNumber(text);
    // Dates are written in the files as day numbers, not as calendar text.
    case dao::dbDate: return dao::Date{ParseNumber(text)};
    default: return text;
    }
}

// Builds the schema from four files sharing a prefix, each with a header row that the loops skip
// by starting at 1. Tables are assembled completely in memory, columns first and then indexes,
// before they are appended. Relations follow once the tables they connect exist, and queries come
// last.
void CreateTables(dao::Database& db, const fs::path& dir, const std::string& prefix) {
    std::map<std::string, dao::TableDef> tables;
    // The map sorts by name, so this list remembers the order in which tables first appear in the
    // columns file. That is the order they are created in.
    std::vector<std::string> order;
    auto cols = ReadTsv(dir / (prefix + "_columns.tsv"));
    for (size_t i = 1; i < cols.size(); ++i) {
        const Row& r = cols[i];
        // The seventh cell may be empty, but its tab must be there, or the row counts as short.
        if (r.size() < 7) throw std::runtime_error("short column line in " + prefix);
        auto [it, added] = tables.try_emplace(r[0]);
        if (added) {
            it->second.name = r[0];
            order.push_back(r[0]);
        }
        dao::FieldDef f;
        bool counter = false;
        f.name = r[1];
        f.type = TypeOf(r[2], counter);
        f.size = std::stoi(r[3]);
        // A Text column listed with size 0 gets 255 characters.
        if (f.type == dao::dbText && f.size == 0) f.size = 255;
        if (counter) f.attributes = dao::dbAutoIncrField;
        f.defaultValue = r[4];
        f.allowZeroLength = r[5] == "1";
        f.validationRule = r[6];
        it->second.fields.push_back(f);
    }
    auto idx = ReadTsv(dir / (prefix + "_indexes.tsv"));
    for (size_t i = 1; i < idx.size(); ++i) {
        const Row& r = idx[i];
        dao::IndexDef ix;
        ix.name = r[1];
        // Field names are split at commas and keep their order: "a,b" indexes by a, then b. No
        // blanks are trimmed.
        std::stringstream names(r[2]);
        std::string n;
        while (std::getline(names, n, ',')) ix.fields.push_back({n, false});
        ix.primary = r[3] == "1";
        ix.unique = r[4] == "1";
        ix.required = r[5] == "1";
        // An index for a table without column rows throws here.
        tables.at(r[0]).indexes.push_back(ix);
    }
    for (const auto& name : order) db.AppendTableDef(tables.at(name));

    auto rels = ReadTsv(dir / (prefix + "_relations.tsv"));
    for (size_t i = 1; i < rels.size(); ++i) {
        const Row& r = rels[i];
        dao::RelationDef rel;
        rel.name = r[0];
        rel.table = r[1];
        // One row makes one relation with a single field pair: the field in the table and its
        // partner in the foreign table.
        rel.fields.push_back({r[2], r[4]});
        rel.foreignTable = r[3];
        rel.attributes = std::stoi(r[5]);
        db.AppendRelation(rel);
    }
    auto queries = ReadTsv(dir / (prefix + "_queries.tsv"));
    for (size_t i = 1; i < queries.size(); ++i) db.CreateQueryDef(queries[i][0], queries[i][1]);
}

// Prepares one statement, such as INSERT INTO [T] ([a], [b]) VALUES (?, ?), and runs it for each
// row. Cell contents travel as parameters, so quotes in them need no escaping. Column types come
// from the table just created, which means CreateTables must have run before.
void InsertRows(dao::Database& db, const std::string& table, const std::vector<std::string>& names,
                const std::vector<Row>& rows) {
    auto def = db.GetTableDef(table);
    if (!def) throw std::runtime_error("no table " + table);
    std::string sql = "INSERT INTO [" + table + "] (";
    std::string marks;
    std::vector<int> types;
    for (const auto& n : names) {
        const dao::FieldDef* f = def->Field(n);
        if (!f) throw std::runtime_error("no field " + table + "." + n);
        types.push_back(f->type);
        sql += (marks.empty() ? "[" : ", [") + n + "]";
        marks += marks.empty() ? "?" : ", ?";
    }
    sql += ") VALUES (" + marks + ")";
    for (const auto& r : rows) {
        // The width check also keeps types[i] within range below.
        if (r.size() != names.size()) throw std::runtime_error("row width in " + table);
        std::vector<dao::Variant> p;
        for (size_t i = 0; i < r.size(); ++i) p.push_back(ValueOf(r[i], types[i]));
        db.Execute(sql, p);
    }
}

void InsertRowFiles(dao::Database& db, const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".tsv") files.push_back(e.path());
    // Directory order is unspecified, so sorting makes the insert order repeatable. Names compare
    // as text, which puts "10-" before "2-"; prefixes need equal width once they reach two digits.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        auto rows = ReadTsv(file);
        std::vector<Row> body(rows.begin() + 1, rows.end());
        // "2-pgns_polygons.tsv": the number orders tables that relations tie (parents first).
        std::string table = file.stem().string();
        // Only a prefix made entirely of digits is removed: "2-pgns_polygons" becomes
        // "pgns_polygons", while "a-b" keeps its full name.
        if (const size_t dash = table.find('-');
            dash != std::string::npos && dash > 0 && table.find_first_not_of("0123456789") == dash)
            table = table.substr(dash + 1);
        InsertRows(db, table, rows[0], body);
    }
}

// The UI texts and leap seconds come from the program's own built-in tables.
void InsertParamDataTables(dao::Database& db) {
    for (const auto& t : uitexts::BuiltinUiTexts()) {
        // The IDSTR column is derived from the id, so id 12 gets "S12".
        dao::Variant p[] = {t.id, std::string(t.text), "S" + std::to_string(t.id), false};
        db.Execute("INSERT INTO ResStrings (id, TextStr, IDSTR, NotVisible) VALUES (?, ?, ?, ?)", p);
    }
    for (const auto& l : leapseconds::ShippedLeapSeconds()) {
        dao::Variant p[] = {dao::Date{double(l.from)}, dao::Date{double(l.to)}, l.num};
        // FROM and TO are SQL keywords, hence the brackets around these two column names.
        db.Execute("INSERT INTO LeapSeconds ([from], [to], num) VALUES (?, ?, ?)", p);
    }
}

// Runs fill inside one transaction on a new database. If fill throws, the rename is never reached
// and an existing target stays as it was; the leftover part file is removed by the next run.
void Build(const fs::path& target, const std::function<void(dao::Database&)>& fill) {
    fs::path part = target;
    part += ".part";
    fs::remove(part);
    {
        // The inner block ends the database handle's life before the file is renamed.
        auto db = dao::Database::Create(part.string());
        db->BeginTrans();
        fill(*db);
        db->CommitTrans();
    }
    fs::rename(part, target);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: mz_gen_templates <data folder> <output folder> [<generated parameter rows folder>]\n";
        return 2;
    }
    const fs::path dir = argv[1], out = argv[2];
    const fs::path generated = argc == 4 ? fs::path(argv[3]) : fs::path();
    try {
        fs::create_directories(out);
        // The two files are built independently: when the second fails, the first is already in
        // place and stays.
        Build(out / "ProjectTemplate.wqa", [&](dao::Database& db) {
            CreateTables(db, dir, "project");
            InsertRowFiles(db, dir / "project_rows");
        });
        Build(out / "paramclear.zqd", [&](dao::Database& db) {
            CreateTables(db, dir, "param");
            InsertRowFiles(db, dir / "param_rows");
            // The optional generated rows go in after the committed ones and in the same
            // transaction, so they may refer to rows from param_rows.
            if (!generated.empty()) InsertRowFiles(db, generated);
            InsertParamDataTables(db);
        });
    } catch (const std::exception& e) {
        std::cerr << "mz_gen_templates: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
