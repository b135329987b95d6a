// Files of older releases for the upgrade tests, made from fresh ones: a
// new map or catalogue is taken back through the inverse of each upgrade
// step down to the version asked for, so no binary fixture is kept.
#pragma once

#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>

namespace mvtest {

// Turns a freshly created SQLite map or catalogue file into one with an earlier schema by
// rewriting its tables in place. RawFile holds one raw connection and lends the two functions
// statement execution, a single-value read and table rebuilds; a statement that fails in Exec ends
// the run with an exception. MakeOldMap walks a newest-first list of undo steps and stops after
// the one asked for, while MakeOldCatalogue picks its rebuilds by comparing the version. Both work
// between BEGIN and COMMIT and stamp DBVersion last, so an exception on the way closes the
// connection with the transaction open and SQLite rolls the file back.
class RawFile {
public:
    explicit RawFile(const std::string& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
        Exec("PRAGMA foreign_keys=OFF");
    }
    ~RawFile() { sqlite3_close(db_); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The message buffer belongs to SQLite, so it is copied before being freed and thrown.
            const std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(text + " in: " + sql);
        }
    }
    // Gives the first column of the first row. No row, a NULL value and a statement that fails to
    // prepare all come back as an empty string, so a caller has to check the content itself.
    std::string Text(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        std::string out;
        if (sqlbridge::PrepareHandle(db_, sql, &s) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return out;
    }
    // An UPDATE, so the DBVersion row must exist already. Size 7 is the six digits plus the
    // terminating zero, the same count a narrow text such as "abcdef" gets in ParamsTest.
    void SetVersion(const std::string& version) {
        Exec("UPDATE Params SET Value='" + version + "', Size=7 WHERE Name='DBVersion'");
    }
    void DropColumns(const char* table, std::initializer_list<const char*> columns) {
        // SQLite drops one column per ALTER TABLE, and refuses columns that are indexed or part of
        // a constraint; those need RebuildWithout.
        for (const char* c : columns) Exec(std::string("ALTER TABLE ") + table + " DROP COLUMN " + c);
    }
    // Rebuilds a table without one column whose definition holds a constraint.
    void RebuildWithout(const char* table, const char* column, std::initializer_list<const char*> indexes) {
        // Works on the stored CREATE text so that the remaining columns keep their exact types,
        // defaults and constraints. An unknown table gives an empty text and ends in the "no
        // column" exception below.
        std::string sql = Text(std::string("SELECT sql FROM sqlite_master WHERE name='") + table + "'");
        const std::string key = std::string("[") + column + "]";
        const size_t at = sql.find(key);
        if (at == std::string::npos) throw std::runtime_error("no column " + key);
        const size_t end = sql.find(", [", at);
        if (end != std::string::npos) {
            // Removes the definition and the ", " after it but keeps the next bracket: "[A] INT,
            // [B] TEXT, [C] INT" without B has at = 9 and end = 17, so 10 characters go and "[A]
            // INT, [C] INT" is left.
            sql.erase(at, end + 2 - at);
        } else {
            // The last column: its separator goes with it.
            const size_t comma = sql.rfind(',', at);
            // The last ')' closes the table and must stay, while parentheses within the column go:
            // "([A] INT, [B] BLOB(16))" becomes "([A] INT)".
            sql.erase(comma, sql.rfind(')') - comma);
        }
        const std::string head = std::string("[") + table + "]";
        // The stored text must spell the table name in brackets; otherwise find returns npos and
        // replace throws std::out_of_range.
        sql.replace(sql.find(head), head.size(), "[OldCopy]");
        std::string columns;
        sqlite3_stmt* s = nullptr;
        sqlbridge::PrepareHandle(db_, (std::string("SELECT name FROM pragma_table_info('") + table + "')").c_str(), &s);
        // Lists the kept columns in table order, because the INSERT below matches them to OldCopy
        // by position.
        while (sqlite3_step(s) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            if (name == column) continue;
            columns += (columns.empty() ? "" : ",") + name;
        }
        sqlite3_finalize(s);
        Exec(sql);
        Exec("INSERT INTO OldCopy SELECT " + columns + " FROM " + table);
        Exec(std::string("DROP TABLE ") + table);
        Exec(std::string("ALTER TABLE OldCopy RENAME TO ") + table);
        // Indexes vanish with the dropped table. They are made again after the rename, since their
        // statements use the final table name and an index name can't exist twice.
        for (const char* index : indexes) Exec(index);
    }

private:
    sqlite3* db_ = nullptr;
};

// Takes a fresh map's data.db back to `version` (one a step starts from).
inline void MakeOldMap(const std::string& file, const std::string& version) {
    RawFile f(file);
    f.Exec("BEGIN");
    // A plain function pointer is enough because the lambdas capture nothing.
    struct Undo {
        const char* from;
        void (*undo)(RawFile&);
    };
    // Newest first, and the order matters: an undo expects the schema left by the entries above
    // it. `from` is the version the file has once its undo has run; an empty undo means that only
    // the version number differs.
    static const Undo steps[] = {
        {"160418", [](RawFile&) {}},
        {"160408", [](RawFile&) {}},
        {"160321", [](RawFile& f) { f.DropColumns("Coords", {"MShiftCounter"}); }},
        {"160220", [](RawFile& f) { f.DropColumns("GeometryObjects", {"ReportsCount"}); }},
        {"160217",
         [](RawFile& f) {
             f.DropColumns("Coords", {"RefStType", "ProcType"});
         }},
        {"160129", [](RawFile& f) { f.DropColumns("GeometryObjects", {"RefStType"}); }},
        {"160118", [](RawFile& f) { f.DropColumns("GeometryObjects", {"Notes"}); }},
        {"151014",
         [](RawFile& f) {
             f.DropColumns("GeometryObjects", {"SessionID", "PostProcState"});
         }},
        {"150928", [](RawFile&) {}},
        {"150917", [](RawFile&) {}},
        {"150702", [](RawFile&) {}},
        {"150626", [](RawFile& f) { f.Exec("DROP TABLE GeomObjectAttributes"); }},
        {"150610",
         [](RawFile& f) {
             // The old layout is built as a new table and filled with the three columns by name,
             // so other columns of GeomObjectInfo are left behind.
             f.Exec("CREATE TABLE OldInfo ([ObjID] BLOB(16) NOT NULL, [Name] TEXT NOT NULL, [Value] TEXT NOT NULL)");
             f.Exec("INSERT INTO OldInfo SELECT ObjID, Name, Value FROM GeomObjectInfo");
             f.Exec("DROP TABLE GeomObjectInfo");
             f.Exec("ALTER TABLE OldInfo RENAME TO GeomObjectInfo");
             // The index went with the dropped table. The 150213 step further down drops it by
             // name, so it has to exist again here.
             f.Exec("CREATE INDEX [ind_GeomObjectInfo_ObjID] ON [GeomObjectInfo] ([ObjID] ASC)");
         }},
        {"150401", [](RawFile& f) { f.DropColumns("Symbols", {"MapSize"}); }},
        {"150318", [](RawFile& f) { f.DropColumns("Coords", {"ReferenceTime"}); }},
        {"150213", [](RawFile& f) { f.Exec("DROP INDEX ind_GeomObjectInfo_ObjID"); }},
        {"141117",
         [](RawFile& f) {
             f.DropColumns("Coords", {"Duration", "Consistency", "Confidence"});
         }},
        {"140821", [](RawFile& f) { f.DropColumns("Maps", {"Background"}); }},
        {"140507", [](RawFile& f) { f.DropColumns("GeometryObjects", {"Param1"}); }},
        {"140306",
         [](RawFile& f) {
             // Tag and Flags are still present at this point and are carried over by the rebuild;
             // the next two steps remove them.
             f.RebuildWithout("GeometryObjects", "SymbolID",
                              {"CREATE INDEX [ind_GeometryObjects_Name] ON [GeometryObjects] ([Name] ASC)",
                               "CREATE INDEX [ind_GeometryObjects_OType] ON [GeometryObjects] ([OType] ASC)"});
             f.Exec("DROP TABLE Symbols");
         }},
        {"140123", [](RawFile& f) { f.DropColumns("GeometryObjects", {"Tag"}); }},
        {"121107", [](RawFile& f) { f.DropColumns("GeometryObjects", {"Flags"}); }},
        {"120522", [](RawFile& f) { f.DropColumns("Styles", {"Flags"}); }},
    };
    // The undo runs before the comparison, so the matching step is included. For "160220" the two
    // empty steps pass, Coords loses MShiftCounter, GeometryObjects loses ReportsCount, and the
    // version is stamped.
    for (const auto& step : steps) {
        step.undo(f);
        if (version == step.from) {
            f.SetVersion(version);
            f.Exec("COMMIT");
            return;
        }
    }
    // An unlisted version gets here after the undos have run, but without a COMMIT, so the file
    // keeps its former content.
    throw std::runtime_error("no map step starts from " + version);
}

// Takes a fresh catalogue back to `version` (one a step starts from).
inline void MakeOldCatalogue(const std::string& file, const std::string& version) {
    RawFile f(file);
    f.Exec("BEGIN");
    // For these three versions no branch below applies and the file just gets another DBVersion.
    const bool tasksOnly = version == "141117" || version == "141201" || version == "141208";
    if (!tasksOnly) {
        // Before 141117: no task tables; Maps refers to its system and has no Background.
        f.Exec("DROP TABLE TaskStageParams");
        f.Exec("DROP TABLE TaskStages");
        f.Exec("DROP TABLE Tasks");
        f.Exec(
            "CREATE TABLE OldMaps([ID] BLOB(16) NOT NULL PRIMARY KEY,[Name] TEXT NOT NULL,[CTime] REAL NOT "
            "NULL,[ATime] REAL NOT NULL,[BriefName] TEXT NULL,[MapType] INT NOT NULL,[Current] INT NOT "
            "NULL,[CoordSysID] BLOB(16) NOT NULL,[Scale] REAL NOT NULL,[CentreR1] REAL NOT NULL,[CentreR2] REAL NOT "
            "NULL,CONSTRAINT fk_Maps_CoordSys FOREIGN KEY ([CoordSysID]) REFERENCES [CoordSystems]([ID]) ON "
            "DELETE RESTRICT ON UPDATE CASCADE)");
        // Columns are named in the order of OldMaps, as the insert goes by position.
        f.Exec(
            "INSERT INTO OldMaps SELECT ID,Name,CTime,ATime,BriefName,MapType,Current,CoordSysID,Scale,CentreR1,"
            "CentreR2 FROM Maps");
        f.Exec("DROP TABLE Maps");
        f.Exec("ALTER TABLE OldMaps RENAME TO Maps");
        f.Exec("CREATE UNIQUE INDEX [ind_Maps_Name] ON [Maps]([Name] ASC)");
        // Among the versions before 141117, this one alone gets a Symbols table.
        if (version == "140507")
            f.Exec(
                "CREATE TABLE [Symbols]([ID] BLOB(16) NOT NULL PRIMARY KEY,[Name] TEXT NULL,[Code] INT NOT NULL "
                "DEFAULT 0,[Icon] BLOB NULL DEFAULT NULL,[Zava] TEXT NULL)");
    }
    const bool oldObjects = version == "110314" || version == "101214" || version == "101208";
    if (oldObjects) {
        // 110314 keeps the object's Type and GeodeticType; before it the column was GeodesicType.
        const char* geodetic = version == "110314" ? "GeodeticType" : "GeodesicType";
        f.Exec(std::string("CREATE TABLE OldObjects([ID] BLOB(16) NOT NULL PRIMARY KEY,[MapID] BLOB(16) NOT NULL,") +
               "[Name] TEXT NOT NULL,[Type] BLOB(16) NOT NULL,OType INT NOT NULL,[CTime] REAL NOT NULL," + geodetic +
               " BLOB(16) NULL)");
        // Type is NOT NULL but has no source column in this SELECT, so a zeroblob fills it; the
        // geodetic column allows NULL.
        f.Exec("INSERT INTO OldObjects SELECT ID,MapID,Name,zeroblob(16),OType,CTime,NULL FROM Objects");
        f.Exec("DROP TABLE Objects");
        f.Exec("ALTER TABLE OldObjects RENAME TO Objects");
    }
    // A second rebuild on top of the one above, which has already run for this version and freed
    // the name OldMaps by its rename. The unique name index goes with the dropped table and is not
    // made again.
    if (version == "101208") {
        f.Exec(
            "CREATE TABLE OldMaps([ID] BLOB(16) NOT NULL PRIMARY KEY,[Name] TEXT NOT NULL,[CTime] REAL NOT "
            "NULL,[ATime] REAL NOT NULL,[BriefName] TEXT NULL)");
        f.Exec("INSERT INTO OldMaps SELECT ID,Name,CTime,ATime,BriefName FROM Maps");
        f.Exec("DROP TABLE Maps");
        f.Exec("ALTER TABLE OldMaps RENAME TO Maps");
        f.Exec("DELETE FROM CoordSystems");
    }
    f.SetVersion(version);
    f.Exec("COMMIT");
}

}  // namespace mvtest
