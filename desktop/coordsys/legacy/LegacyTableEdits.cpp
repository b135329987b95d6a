/*
 * Adds, changes, deletes and shows or hides rows of the ellipsoid, datum, category and coordinate
 * system tables, and copies user-defined rows into a project database. An edit trims and checks
 * the name where it takes one, opens a transaction, tests the rows concerned, writes, and commits
 * last. Refusals come back as a result code, and a refused deletion of an ellipsoid or datum also
 * lists the names of the rows that still use it. Updates and deletions accept user-defined rows
 * only, while visibility changes apply to the others too. Copying runs from ellipsoids to datums
 * to systems, since each refers to the one before.
 */
#include "coordsys/legacy/LegacyTableEdits.h"
#include "utils/Text.h"

#include "coordsys/legacy/LegacyTables.h"

#include "core/ProgramDatabase.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"

#include <span>

namespace qvx {

namespace {

using R = LegacyEditResult;

LegacyEditOutcome Outcome(R r, int id = 0) {
    LegacyEditOutcome o;
    o.Result = r;
    o.ID = id;
    return o;
}

bool Exists(TXNV_Database& db, const std::string& sql, std::initializer_list<dao::Variant> params) {
    // The values are bound, so names holding quotes need no escaping; only the SQL text itself is
    // fixed by the caller.
    return !db.OpenRecordsetBound(sql, params)->Eof();
}

// Largest + 1, but at least floor.
int NextId(TXNV_Database& db, const char* table, const char* field, int floor) {
    dao::Variant v;
    db.QueryValueBound(std::string("SELECT Max(") + field + ") FROM [" + table + "]", {}, 0, v);
    // Max over an empty table is null, which counts as 1 before the floor is applied.
    const int next = v.IsNull() ? 1 : static_cast<int>(v.AsDouble()) + 1;
    // The floor keeps user ids in a range of their own: with floor 1000, a largest id of 37 gives
    // 1000 and a largest id of 1004 gives 1005.
    return next < floor ? floor : next;
}

// Missing, NotUserDefined or Done for one row.
R UserRow(TXNV_Database& db, const char* table, const char* key, int id) {
    // Table and key are joined into the SQL because identifiers cannot be bound; the callers here
    // pass literals.
    auto rs = db.OpenRecordsetBound(std::string("SELECT UserDefined FROM [") + table + "] WHERE " + key + " = ?", {id});
    if (rs->Eof()) return R::Missing;
    // Done means only that the row exists and may be edited; callers go on to write and return any
    // other result as it is.
    return rs->GetBoolean("UserDefined") ? R::Done : R::NotUserDefined;
}

const char* VisibleValue(VisibleChange c) {
    switch (c) {
        case VisibleChange::SelectAll:
            return "TRUE";
        case VisibleChange::DeselectAll:
            return "FALSE";
        default:
            // The remaining choice inverts each row by itself, so a mix of shown and hidden rows
            // stays a mix, the other way round.
            return "NOT Visible";
    }
}

// Fills a row the caller has already put into edit mode, and leaves the caller to call Update. ID,
// category and the flags are not touched, so adding and updating can share it.
void WriteSystemValues(TXNV_Recordset& rs, const RLegacySystemValues& v) {
    rs.SetValue("Name", v.Name);
    // The single name entered by the user serves both languages.
    rs.SetValue("NameRus", v.Name);
    rs.SetValue("LAT0", v.LAT0);
    rs.SetValue("L0", v.L0);
    rs.SetValue("ScaleFactor", v.ScaleFactor);
    rs.SetValue("FalseEasting", v.FalseEasting);
    rs.SetValue("FalseNorthing", v.FalseNorthing);
    rs.SetValue("StandardParallelOne", v.StandardParallelOne);
    rs.SetValue("StandardParallelTwo", v.StandardParallelTwo);
    rs.SetValue("Azimuth", v.Azimuth);
    rs.SetValue("Range", v.Range);
    rs.SetValue("RegionID", v.RegionID);
    rs.SetValue("UnitID", v.UnitID);
    rs.SetValue("ProjectionID", v.ProjectionID);
}

void CopyParameters(TQVX_Datum& d, const TQVX_Datum& params) {
    d.Shift = params.Shift;
    // SetRotations also refreshes the radians and the matrices. Save writes the rotations from the
    // radians, so setting RotationSec alone would store the old angles.
    d.SetRotations(params.RotationSec[0], params.RotationSec[1], params.RotationSec[2]);
    d.Scale = params.Scale;
    // The id is enough here, because Save stores only the reference to the ellipsoid and not its
    // axes.
    d.Ellipsoid.ID = params.Ellipsoid.ID;
}

}  // namespace

// --- ellipsoids ----------------------------------------------------------------------

LegacyEditOutcome AddUserEllipsoid(TXNV_Database& db, const std::string& rawName, double a, double invF) {
    const std::string name = text::Trim(rawName);
    // Tested after trimming, so a name made only of blanks is refused before a transaction is
    // opened.
    if (name.empty()) return Outcome(R::EmptyName);
    ScopedTransaction tr(db);
    // The name may clash with either column, since both are filled with the same text below.
    if (Exists(db, "SELECT EllipsoidID FROM [Ellipsoid] WHERE Ellipsoid = ? OR Name = ?", {name, name}))
        return Outcome(R::Duplicate);
    const int id = NextId(db, "Ellipsoid", "EllipsoidID", 1000);
    db.ExecuteBound(
        "INSERT INTO [Ellipsoid] (EllipsoidID, Name, Ellipsoid, SphA, SphF, UserDefined) VALUES (?, ?, ?, ?, ?, TRUE)",
        {id, name, name, a, invF});
    tr.Commit();
    return Outcome(R::Done, id);
}

LegacyEditOutcome UpdateUserEllipsoid(TXNV_Database& db, int id, const std::string& rawName, double a, double invF) {
    const std::string name = text::Trim(rawName);
    if (name.empty()) return Outcome(R::EmptyName, id);
    ScopedTransaction tr(db);
    // UserRow tells a missing row from a built-in one, and the caller gets that reason with the
    // id.
    if (const R r = UserRow(db, "Ellipsoid", "EllipsoidID", id); r != R::Done) return Outcome(r, id);
    db.ExecuteBound("UPDATE [Ellipsoid] SET Ellipsoid = ?, Name = ?, SphA = ?, SphF = ? WHERE EllipsoidID = ?",
                    {name, name, a, invF, id});
    tr.Commit();
    return Outcome(R::Done, id);
}

LegacyEditOutcome DeleteUserEllipsoid(TXNV_Database& db, int id) {
    ScopedTransaction tr(db);
    if (const R r = UserRow(db, "Ellipsoid", "EllipsoidID", id); r != R::Done) return Outcome(r, id);
    LegacyEditOutcome o = Outcome(R::Done, id);
    // Every datum on this ellipsoid is collected, not just the first, so the caller can show the
    // full list of what blocks the deletion.
    auto rs = db.OpenRecordsetBound("SELECT DatumName FROM [Datum] WHERE EllipsoidID = ? ORDER BY DatumName", {id});
    for (; !rs->Eof(); rs->MoveNext()) o.Users.push_back(rs->GetString("DatumName"));
    if (!o.Users.empty()) {
        o.Result = R::InUse;
        // Returns without reaching the DELETE or the commit.
        return o;
    }
    db.ExecuteBound("DELETE FROM [Ellipsoid] WHERE EllipsoidID = ?", {id});
    tr.Commit();
    return o;
}

// --- datums --------------------------------------------------------------------------

LegacyEditOutcome AddUserDatum(TXNV_Database& db, const TQVX_Datum& params, const std::string& rawName) {
    const std::string name = text::Trim(rawName);
    if (name.empty()) return Outcome(R::EmptyName);
    ScopedTransaction tr(db);
    if (Exists(db, "SELECT DatumID FROM [Datum] WHERE DatumName = ? OR DatumNameRus = ?", {name, name}))
        return Outcome(R::Duplicate);
    // A fresh datum is filled instead of saving params itself, so the caller's object keeps its
    // own id and name.
    TQVX_Datum d(&db);
    CopyParameters(d, params);
    d.ID = -1;  // no row: Save adds one under the next user id
    d.Name = d.NameRus = name;
    d.Visible = true;
    d.UserDefined = true;
    d.NonEarth = params.NonEarth;
    d.Sigma = params.Sigma;
    d.Save();
    // Save has replaced the -1 with the id it gave the new row.
    const int id = d.ID;
    // A datum needs a longitude / latitude system before it can be chosen as one, so the system is
    // added unless the datum already has one in unit 13. The values written here, category 1,
    // projection 1 and unit 13, are those by which DeleteUserDatum later recognises it.
    if (!Exists(db, "SELECT ID FROM [CoordSys] WHERE RegionID = ? AND UnitID = 13", {id})) {
        const int sysId = NextId(db, "CoordSys", "ID", 10000);
        db.ExecuteBound(
            "INSERT INTO [CoordSys] (ID, CatID, Name, NameRus, ProjectionID, RegionID, UnitID, Visible, UserDefined, "
            "Local, LocalDatumID) VALUES (?, 1, ?, ?, 1, ?, 13, TRUE, TRUE, FALSE, 0)",
            {sysId, "Longitude / Latitude (" + name + ")",
             "\xD0\x94\xD0\xBE\xD0\xBB\xD0\xB3\xD0\xBE\xD1\x82\xD0\xB0 / \xD0\xA8\xD0\xB8\xD1\x80\xD0\xBE\xD1\x82\xD0\xB0 (" +
                 name + ")",
             id});
    }
    tr.Commit();
    return Outcome(R::Done, id);
}

LegacyEditOutcome UpdateUserDatum(TXNV_Database& db, int id, const TQVX_Datum& params) {
    ScopedTransaction tr(db);
    if (const R r = UserRow(db, "Datum", "DatumID", id); r != R::Done) return Outcome(r, id);
    TQVX_Datum d(&db);
    // The stored row is loaded first because Save writes the whole set of values: visibility,
    // Sigma and NonEarth, which CopyParameters leaves alone, are thereby written back unchanged.
    // The names stay too, as Save sets them only on new rows.
    if (!d.Load(id)) return Outcome(R::Missing, id);
    CopyParameters(d, params);
    d.Save();
    tr.Commit();
    return Outcome(R::Done, id);
}

// Finds the system of category 1 that lies on the datum. Returns 0 when there is none, so 0 must
// not be taken for an id.
int GeographicSystemOfDatum(TXNV_Database& db, int datumId) {
    auto rs = db.OpenRecordsetBound(
        "SELECT CoordSys.ID FROM Datum INNER JOIN CoordSys ON Datum.DatumID = CoordSys.RegionID "
        "WHERE CoordSys.CatID = 1 AND Datum.DatumID = ?",
        {datumId});
    return rs->Eof() ? 0 : rs->GetInteger("ID");
}

LegacyEditOutcome DeleteUserDatum(TXNV_Database& db, int id) {
    ScopedTransaction tr(db);
    if (const R r = UserRow(db, "Datum", "DatumID", id); r != R::Done) return Outcome(r, id);
    LegacyEditOutcome o = Outcome(R::Done, id);
    // The datum's own geographic system is the one "Add" generated for it.
    auto rs = db.OpenRecordsetBound(
        "SELECT Name FROM [CoordSys] WHERE RegionID = ? AND NOT (CatID = 1 AND ProjectionID = 1 AND UnitID = 13 AND "
        "UserDefined = TRUE) ORDER BY Name",
        {id});
    for (; !rs->Eof(); rs->MoveNext()) o.Users.push_back(rs->GetString("Name"));
    if (!o.Users.empty()) {
        o.Result = R::InUse;
        return o;
    }
    // After the check above only generated geographic systems can still have this RegionID. They
    // go before the datum, so that no system is left pointing at a deleted row.
    db.ExecuteBound("DELETE FROM [CoordSys] WHERE RegionID = ?", {id});
    db.ExecuteBound("DELETE FROM [CoordSys] WHERE LocalDatumID = ?", {id});
    db.ExecuteBound("DELETE FROM [Datum] WHERE DatumID = ?", {id});
    tr.Commit();
    return o;
}

void SetAllDatumsVisible(TXNV_Database& db, VisibleChange change) {
    db.Execute(std::string("UPDATE [Datum] SET Visible = ") + VisibleValue(change));
}

// --- categories and systems ---------------------------------------------------------------

LegacyEditOutcome AddUserCategory(TXNV_Database& db, const std::string& rawName) {
    const std::string name = text::Trim(rawName);
    if (name.empty()) return Outcome(R::EmptyName);
    ScopedTransaction tr(db);
    if (Exists(db, "SELECT CatID FROM [ProjCat] WHERE CatName = ? OR CatNameRus = ?", {name, name})) return Outcome(R::Duplicate);
    // Categories have no separate range for user ids: the floor of 1 only matters for an empty
    // table.
    const int id = NextId(db, "ProjCat", "CatID", 1);
    db.ExecuteBound("INSERT INTO [ProjCat] (CatID, CatName, CatNameRus, UserDefined, Visible) VALUES (?, ?, ?, TRUE, TRUE)",
                    {id, name, name});
    tr.Commit();
    return Outcome(R::Done, id);
}

void SetAllCategoriesVisible(TXNV_Database& db, VisibleChange change) {
    db.Execute(std::string("UPDATE [ProjCat] SET Visible = ") + VisibleValue(change));
}

void SetCategorySystemsVisible(TXNV_Database& db, int catId, VisibleChange change) {
    // Limited to one category, unlike the two functions that change a whole table; catId is bound,
    // while the SET expression comes from VisibleValue.
    db.ExecuteBound(std::string("UPDATE [CoordSys] SET Visible = ") + VisibleValue(change) + " WHERE CatID = ?", {catId});
}

void ToggleVisible(TXNV_Database& db, const std::string& table, int id) {
    // The table name goes into the SQL text, so only these three names are accepted, each with its
    // key column. Any other name does nothing.
    const char* key = table == "Datum" ? "DatumID" : table == "ProjCat" ? "CatID" : table == "CoordSys" ? "ID" : nullptr;
    if (!key) return;
    db.ExecuteBound("UPDATE [" + table + "] SET Visible = NOT Visible WHERE " + key + " = ?", {id});
}

LegacyEditOutcome AddUserCoordSys(TXNV_Database& db, int catId, const RLegacySystemValues& values) {
    // Works on a copy because the trimmed name is written back into the values that
    // WriteSystemValues stores.
    RLegacySystemValues v = values;
    v.Name = text::Trim(v.Name);
    if (v.Name.empty()) return Outcome(R::EmptyName);
    ScopedTransaction tr(db);
    // New systems may only go into a user-defined category. The refusal carries id 0, as no system
    // exists yet.
    if (const R r = UserRow(db, "ProjCat", "CatID", catId); r != R::Done) return Outcome(r);
    if (Exists(db, "SELECT ID FROM [CoordSys] WHERE Name = ? OR NameRus = ?", {v.Name, v.Name})) return Outcome(R::Duplicate);
    const int id = NextId(db, "CoordSys", "ID", 10000);
    // ID is a counter: the row is inserted with its id, then filled.
    db.ExecuteBound(
        "INSERT INTO [CoordSys] (ID, CatID, Visible, UserDefined, Local, LocalDatumID) "
        "VALUES (?, ?, TRUE, TRUE, FALSE, 0)",
        {id, catId});
    // Reopens the row just inserted, by its known id, so the same field writer serves new and
    // existing systems.
    auto rs = db.OpenRecordsetBound("SELECT * FROM [CoordSys] WHERE ID = ?", {id});
    rs->Edit();
    WriteSystemValues(*rs, v);
    rs->Update();
    tr.Commit();
    return Outcome(R::Done, id);
}

LegacyEditOutcome UpdateUserCoordSys(TXNV_Database& db, int id, const RLegacySystemValues& values) {
    RLegacySystemValues v = values;
    v.Name = text::Trim(v.Name);
    if (v.Name.empty()) return Outcome(R::EmptyName, id);
    ScopedTransaction tr(db);
    // Ensures that the recordset opened next has a row to edit and that a built-in system is not
    // changed.
    if (const R r = UserRow(db, "CoordSys", "ID", id); r != R::Done) return Outcome(r, id);
    auto rs = db.OpenRecordsetBound("SELECT * FROM [CoordSys] WHERE ID = ?", {id});
    rs->Edit();
    WriteSystemValues(*rs, v);
    rs->Update();
    tr.Commit();
    return Outcome(R::Done, id);
}

LegacyEditOutcome DeleteUserCoordSys(TXNV_Database& db, int id) {
    ScopedTransaction tr(db);
    if (const R r = UserRow(db, "CoordSys", "ID", id); r != R::Done) return Outcome(r, id);
    db.ExecuteBound("DELETE FROM [CoordSys] WHERE ID = ?", {id});
    tr.Commit();
    return Outcome(R::Done, id);
}

namespace {

// Copies the rows matching filter from one database to the other, keeping their ids. Rows whose id
// is already in the target are skipped and not updated, so a second run adds only what is new.
// Table, key and filter go into the SQL as text and therefore have to come from code.
void CopyRows(TXNV_Database& from, TXNV_Database& to, const std::string& table, const std::string& key, const std::string& filter,
              std::vector<std::string>& errors) {
    auto src = from.OpenRecordset("SELECT * FROM [" + table + "] WHERE " + filter + " ORDER BY " + key);
    if (src->Eof()) return;
    // The condition is never true, so this opens the target's column structure without reading a
    // row.
    auto probe = to.OpenRecordset("SELECT * FROM [" + table + "] WHERE 1 = 0");
    std::vector<std::string> columns;
    for (int i = 0; i < src->Recordset()->FieldCount(); ++i) {
        const std::string& n = src->Recordset()->Field(i).name;
        // Only columns found in both tables are copied, so the two databases may differ in
        // structure. Names missing from the target would make the whole INSERT fail.
        if (probe->Recordset()->FieldIndex(n) >= 0) columns.push_back(n);
    }
    // Column names come from the two tables' own structure; the values are bound.
    std::string insert = "INSERT INTO [" + table + "] (", marks;
    // Builds the column list and the placeholders side by side: DatumID and DatumName give
    // ([DatumID], [DatumName]) and (?, ?).
    for (size_t i = 0; i < columns.size(); ++i) {
        insert += (i ? ", [" : "[") + columns[i] + "]";
        marks += i ? ", ?" : "?";
    }
    insert += ") VALUES (" + marks + ")";
    for (; !src->Eof(); src->MoveNext()) {
        const int id = src->GetInteger(key);
        // The try block sits inside the loop, so a row that fails is noted with its table and id
        // and the following rows are still copied.
        try {
            if (Exists(to, "SELECT " + key + " FROM [" + table + "] WHERE " + key + " = ?", {id})) continue;
            std::vector<dao::Variant> values;
            // Read in the order of columns, which is also the order of the placeholders.
            for (const std::string& c : columns) values.push_back(src->GetValue(c));
            to.ExecuteBound(insert, std::span<const dao::Variant>(values));
        } catch (const std::exception& e) {
            errors.push_back(table + " " + std::to_string(id) + ": " + e.what());
        }
    }
}

}  // namespace

// Copies the visible user-defined datums and systems, and returns one message for each row that
// failed; an empty list means no row failed.
std::vector<std::string> CopyUserSystemsToProject(TXNV_Database& paramDb, TXNV_Database& projectDb) {
    std::vector<std::string> errors;
    // The user ellipsoids of those datums come along: a project datum
    // must find its ellipsoid in the project.
    CopyRows(paramDb, projectDb, "Ellipsoid", "EllipsoidID",
             "UserDefined = TRUE AND EllipsoidID IN (SELECT EllipsoidID FROM [Datum] WHERE Visible = TRUE AND "
             "UserDefined = TRUE)",
             errors);
    CopyRows(paramDb, projectDb, "Datum", "DatumID", "Visible = TRUE AND UserDefined = TRUE", errors);
    CopyRows(paramDb, projectDb, "CoordSys", "ID", "Visible = TRUE AND UserDefined = TRUE", errors);
    return errors;
}

}  // namespace qvx
