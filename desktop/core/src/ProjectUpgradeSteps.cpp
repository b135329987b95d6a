// The history of the project schema: step k brings a project from version
// k-1 to k. Stored projects depend on this order; never reorder or remove a
// step. The runner wraps every step in a transaction with its version
// number, so the parts below that "ignore errors" run in their own nested
// transaction and leave nothing half done.

#include "core/Exceptions.h"
#include "core/TextRoutines.h"
#include "core/VersionControl.h"
#include "utils/Text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

namespace qvx {

namespace {

// The field types the steps use, named once so that the tables below stay readable. They end up in
// stored projects: changing a value here changes what an old project is upgraded to, while
// projects already past the step keep the former type. kCounter is given as a plain number, the
// others come from dao.
constexpr int32_t kBool = dao::dbBoolean, kByte = dao::dbByte, kInt = dao::dbInteger, kLong = dao::dbLong, kCounter = 260,
                  kCur = dao::dbCurrency, kSgl = dao::dbSingle, kDbl = dao::dbDouble, kDate = dao::dbDate, kText = dao::dbText,
                  kMemo = dao::dbMemo, kBin = dao::dbLongBinary, kGuid = dao::dbGUID;

// Size 0 goes with types whose length follows from the type itself; text fields are made with T,
// which carries a length.
RFieldDesc F(const char* name, int32_t type) { return {name, type, 0}; }
// The size is narrowed to one byte, so 255 is the longest text field that can be asked for; 256
// would wrap to 0.
RFieldDesc T(const char* name, int size) { return {name, kText, static_cast<uint8_t>(size)}; }

using Fields = std::vector<RFieldDesc>;
using Names = std::vector<std::string>;

// The short helpers from here to Rel open no transaction of their own. A step that wants a group
// of them undone together, without giving up the whole step, puts them in InTrans or Ignore.
void Add(TXNV_Database& db, const char* table, const Fields& f) { db.AddFields(table, f); }
void New(TXNV_Database& db, const char* table, const Fields& f) { db.CreateTable(table, f); }
void Key(TXNV_Database& db, const char* table, const Names& f) { db.CreateIndex(table, PrimaryKeyDesc, f); }
void Unique(TXNV_Database& db, const char* table, const char* name, const Names& f) {
    // The last two flags set this apart from Index below, which leaves both off. Step77 needs yet
    // another mix and writes its description out.
    db.CreateIndex(table, RIndexDesc{name, false, true, true}, f);
}
void Index(TXNV_Database& db, const char* table, const char* name, const Names& f) {
    db.CreateIndex(table, RIndexDesc{name, false, false, false}, f);
}
void Rel(TXNV_Database& db, const char* name, const char* table, const char* field, const char* foreignTable,
         const char* foreignField) {
    const std::string a[] = {field}, b[] = {foreignField};
    // Each relation joins one field to one field, and both cascades are on: a new key value
    // follows into the foreign table, and deleting a row of the first table deletes its rows in
    // the foreign one. Several steps rely on this, Step97 for instance when it deletes headers
    // after making its relations.
    db.CreateRelation(name, table, a, b, dao::dbRelationUpdateCascade | dao::dbRelationDeleteCascade, foreignTable);
}

// A part of a step in its own nested transaction: rolled back and raised again on failure.
template <class Fn>
void InTrans(TXNV_Database& db, Fn&& fn) {
    // Begun outside the try, so a transaction that never started is not rolled back. Inside it
    // whatever is thrown, by the part or by the commit, leads to the rollback and then goes on to
    // the caller, who decides whether the step may go on.
    db.BeginTrans();
    try {
        fn();
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

// A part whose failure the step ignores; what it did is undone.
template <class Fn>
void Ignore(TXNV_Database& db, Fn&& fn) {
    try {
        // InTrans has rolled back by the time the exception arrives here, so the step goes on from
        // the state before this part. An exception not derived from std::exception is rolled back
        // too, but still ends the step.
        InTrans(db, fn);
    } catch (const std::exception&) {
    }
}

// Fields added one at a time, each ignoring its own failure (a field that exists stays as it is).
void AddEachIgnored(TXNV_Database& db, const char* table, const Fields& f) {
    // One transaction for each field, so a field that exists doesn't take the others with it: if
    // CoordSys already has Local, Step2 still adds LocalDatumID.
    for (const auto& d : f) Ignore(db, [&] { db.AddFields(table, Fields{d}); });
}

void AddIfMissing(TXNV_Database& db, const char* table, const RFieldDesc& f) {
    // Unlike AddEachIgnored this looks first and lets a real failure through. It can be run again
    // over a table that has the field, which Step95 needs because Step103 calls it a second time.
    if (!db.FieldExists(table, f.Name)) InTrans(db, [&] { db.AddFields(table, Fields{f}); });
}

// Holds the place of step numbers that change nothing, so that the numbers after them keep their
// meaning.
void Nothing(TQVX_VersionControl&) {}

// Steps 82 to 85, also run again by step 86.
void Step82(TQVX_VersionControl& vc) {
    auto& db = vc.Db();
    // One table stands for the whole set made here. The check is what allows Step86 to call this
    // step on a project that has been through it.
    if (db.TableExists("AldoraMap")) return;
    New(db, "AldoraMap", {F("MapID", kCounter), T("MapName", 255), F("MapType", kLong)});
    Key(db, "AldoraMap", {"MapID"});
    New(db, "AldoraObject",
        {F("ObjectID", kCounter), F("MapID", kLong), F("Type", kLong), F("_GUID", kGuid), T("ObjectName", 255),
         F("Time", kDate)});
    Key(db, "AldoraObject", {"ObjectID"});
    New(db, "AldoraPoint",
        {F("PointID", kCounter), F("ObjectID", kLong), T("PointName", 255), F("_GUID", kGuid), F("PointType", kLong),
         F("PointLayer", kLong), F("Time", kDate), F("HAnt", kDbl), T("Comment", 255), F("ActiveC", kLong),
         F("SiteBaseID", kLong), F("SiteID", kLong), F("StyleID", kLong), F("OrderP", kLong), F("CordSysID", kLong),
         F("Resources", kLong), F("State", kLong)});
    Key(db, "AldoraPoint", {"PointID"});
    // CTime, like the Time fields above and below, is made as a date here and turned into Currency
    // by Step86.
    New(db, "AldoraCoord",
        {F("CoordID", kCounter), F("PointID", kLong), F("X", kDbl), F("Y", kDbl), F("Z", kDbl), F("CoordType", kLong),
         F("CTime", kDate)});
    Key(db, "AldoraCoord", {"CoordID"});
    New(db, "AldoraBaseCoord",
        {F("BCoordID", kCounter), F("X", kDbl), F("Y", kDbl), F("Z", kDbl), F("Time", kDate), F("CordSysID", kLong)});
    Key(db, "AldoraBaseCoord", {"BCoordID"});
    New(db, "AldoraCoordSys",
        {F("CoordSysID", kCounter), T("Name", 255), T("Type", 255), T("SystemID", 255), T("SystemZN", 255), T("VSystemID", 255),
         T("VSystemZN", 255), F("Datum", kMemo), F("SysGuid", kGuid)});
    Key(db, "AldoraCoordSys", {"CoordSysID"});
    // The relations come last, when both tables and the keys they refer to exist. Together they
    // form a chain: deleting a map deletes its objects, their points and the points' coordinates.
    // AldoraBaseCoord and AldoraCoordSys are outside it and keep their rows.
    Rel(db, "MapAndObject", "AldoraMap", "MapID", "AldoraObject", "MapID");
    Rel(db, "ObjectAndPoint", "AldoraObject", "ObjectID", "AldoraPoint", "ObjectID");
    Rel(db, "PointAndCoord", "AldoraPoint", "PointID", "AldoraCoord", "PointID");
}

void Step83(TQVX_VersionControl& vc) {
    auto& db = vc.Db();
    // Called again by Step86, like Step82, and then returns here when the tables exist.
    if (db.TableExists("Layers")) return;
    New(db, "Layers", {F("LayerID", kCounter), T("LayerName", 255), F("StyleID", kLong)});
    Key(db, "Layers", {"LayerID"});
    New(db, "Objects",
        {F("ObjectID", kCounter), F("LayerID", kLong), T("ObjectName", 255), F("_GUID", kGuid), F("ObjectType", kLong),
         T("ObjectMap", 255), F("Time", kDate), F("HAnt", kDbl), T("Comment", 255), F("ActiveC", kLong), F("SiteBaseID", kLong),
         F("SiteID", kLong), F("StyleID", kLong), F("OrderP", kLong), F("CordSysID", kLong), F("Resources", kLong),
         F("State", kLong)});
    Key(db, "Objects", {"ObjectID"});
    New(db, "Coords",
        {F("CoordID", kCounter), F("ObjectID", kLong), F("X", kDbl), F("Y", kDbl), F("Z", kDbl), F("CoordType", kLong),
         F("CTime", kDate)});
    Key(db, "Coords", {"CoordID"});
    // Coordinates go with their object. LayerID in Objects gets no such relation in this step, so
    // deleting a layer does not delete the objects that name it.
    Rel(db, "ObjectAndCoord", "Objects", "ObjectID", "Coords", "ObjectID");
}

void Step84(TQVX_VersionControl& vc) {
    auto& db = vc.Db();
    // The column this step removes is also its mark: once minusTauN is gone the values have been
    // carried over, and a second run must not touch af0 again.
    if (!db.FieldExists("Navigations", "minusTauN")) return;
    // The GLONASS records (SatCode 2) move their clock terms into the fields the other systems
    // use. The old column holds the bias with its sign turned, so it is negated: minusTauN 0.00002
    // becomes af0 -0.00002. The rate is taken over as it is, and the quadratic term is set to 0.
    // This has to come before the two columns are dropped.
    db.Execute(
        "UPDATE Navigations SET Navigations.af0 = -[minusTauN], Navigations.af1 = [plusGammaN], "
        "Navigations.af2 = 0 WHERE (((Navigations.SatCode)=2));");
    db.Execute("ALTER TABLE Navigations DROP COLUMN minusTauN;");
    db.Execute("ALTER TABLE Navigations DROP COLUMN plusGammaN;");
}

void Step85(TQVX_VersionControl& vc) {
    auto& db = vc.Db();
    // Its relation points at AldoraCoord, so Step82 must have run before; Step86 keeps that order.
    if (db.TableExists("AldoraError")) return;
    New(db, "AldoraError",
        {F("ErrorID", kCounter), F("CoordID", kLong), F("EType", kLong), F("E1", kDbl), F("E2", kDbl), F("E3", kDbl),
         F("E4", kDbl), F("E5", kDbl), F("E6", kDbl)});
    Key(db, "AldoraError", {"ErrorID"});
    Rel(db, "ErrorAndCoord", "AldoraCoord", "CoordID", "AldoraError", "CoordID");
}

void Step95(TQVX_VersionControl& vc) {
    auto& db = vc.Db();
    // Each field is looked for by itself, since Step103 runs this step again on projects that
    // already passed it and on projects with some of the fields.
    AddIfMissing(db, "Datum", T("TransLib", 255));
    AddIfMissing(db, "Ellipsoid", T("TransLib", 255));
    AddIfMissing(db, "ProjType", T("TransLib", 255));
    AddIfMissing(db, "CoordSys", T("crsmath", 255));
    AddIfMissing(db, "CoordSys", T("ZNTransLib", 255));
    // The service may be unset, and then the step is just its fields. A project that passes both
    // this step and Step103 in one upgrade calls it twice, so what is set here has to bear being
    // run over its own result.
    if (const auto& add = UpgradeServices().AddAldoraCoordSys) InTrans(db, [&] { add(db); });
}

void Step112(TQVX_VersionControl& vc) {
    auto& db = vc.Db();
    // The name can be there already in a project that also has AldoraComp; Step113 looks for it
    // before adding it in that case.
    InTrans(db, [&] { Add(db, "Solution", {T("Name", 255)}); });
}

// The three statements that carry the point order and layers into the
// composition of points and objects. The third is written with its joins
// nested to the left (the same rows: its outer join only looks at
// AldoraComp), so the updated table stands outside any bracketed join,
// where the database layer can find its rows.
const char* const kStep114Sql[] = {
    "UPDATE AldoraComp LEFT JOIN AldoraPoint ON AldoraComp.PointID = AldoraPoint.PointID SET AldoraComp.OrderP = "
    "[AldoraPoint].[OrderP];",
    "UPDATE AldoraObject RIGHT JOIN (AldoraPoint INNER JOIN AldoraComp ON AldoraPoint.PointID = AldoraComp.PointID) "
    "ON AldoraObject.ObjectID = AldoraComp.ObjectID SET AldoraObject.LayerID=AldoraPoint.PointLayer",
    "UPDATE (AldoraObject INNER JOIN AldoraComp ON AldoraObject.ObjectID = AldoraComp.ObjectID) LEFT JOIN "
    "AldoraPoint ON AldoraComp.PointID = AldoraPoint.PointID SET AldoraPoint.PointType=AldoraObject.Type WHERE "
    "(((AldoraObject.Type) In (1,2,3)))"};

// Every row whose GUID field is empty gets a new GUID in its text form.
void FillEmptyGuids(TXNV_Database& db, const char* table, const char* field) {
    // A missing table or field is no error here, there is simply nothing to fill.
    if (!db.TableExists(table) || !db.FieldExists(table, field)) return;
    auto rs = db.OpenRecordset(std::string("SELECT * FROM ") + table);
    for (; !rs->Eof(); rs->MoveNext()) {
        // Null and the empty text both count as missing. A row that has a GUID keeps it, so
        // running this again changes nothing and references to existing GUIDs stay good.
        if (!rs->GetValue(field).IsNull() && !rs->GetString(field).empty()) continue;
        rs->Edit();
        rs->SetValue(field, GuidToText(NewGUID()));
        rs->Update();
    }
}

void Step74Summary(TXNV_Database& db) {
    // One row for each record set with a position: how many epochs have one, and the first of
    // these as a reference point. An X of 0 or Null marks an epoch without a position. The next
    // statement measures the spread against this point: coordinates of several million metres lose
    // digits when squared, while offsets such as 0.02 do not, and the shift leaves the standard
    // deviation unchanged.
    db.Execute(
        "SELECT Epochs.RecID, Count(Epochs.EpochID) AS CountOfEpochID, First(Epochs.X) AS FirstOfX, First(Epochs.Y) "
        "AS FirstOfY, First(Epochs.Z) AS FirstOfZ INTO tmp_ecount  FROM Epochs WHERE (((Epochs.X)<>0 And (Epochs.X) "
        "Is Not Null)) GROUP BY Epochs.RecID;");
    db.Execute("CREATE UNIQUE  INDEX PK ON tmp_ecount  (RecId) WITH PRIMARY;");
    // One row for each combination of record set, solution type and calculation type, over the
    // enabled epochs of acceptable quality. rms times pdop has to stay below 15: rms 4 with pdop 3
    // gives 12 and counts, 4 with 4 gives 16 and does not. The sort order is part of the result,
    // for the next statement takes the first row of each record set: highest solution type, then
    // most epochs.
    db.ExecuteFmt(
        "SELECT tmp_ecount.RecID, Epochs.SolutionType, Epochs.clcType, Count(Epochs.EpochID) AS CountOfEpochID, "
        "Avg(Epochs.X) AS AvgOfX, Avg(Epochs.Y) AS AvgOfY, Avg(Epochs.Z) AS AvgOfZ, StDev([X]-[FirstOfX]) AS StDevOfX, "
        "StDev(Epochs.Y-[FirstOfY]) AS StDevOfY, StDev(Epochs.Z-[FirstOfZ]) AS StDevOfZ INTO tmp_ecount1 FROM Epochs "
        "INNER JOIN tmp_ecount ON Epochs.RecID = tmp_ecount.RecID WHERE (((Epochs.Enabled)=True) AND "
        "((Epochs.rms)>0.0001) AND (([rms]*[pdop])<%.6f) AND ((Epochs.SolutionType)>0) AND ((Epochs.X)<>0 And "
        "(Epochs.X) Is Not Null)) GROUP BY tmp_ecount.RecID, Epochs.SolutionType, Epochs.clcType ORDER BY "
        "tmp_ecount.RecID, Epochs.SolutionType DESC,Count(Epochs.EpochID) DESC, Epochs.clcType;",
        15.0);
    // First takes the values of the first row met, hence the order above. Groups of one epoch are
    // left out, as a single value has no standard deviation. Given type 3 with 1 epoch, type 2
    // with 40 and type 1 with 200, type 3 is passed over and type 2 is chosen, although type 1 has
    // more epochs.
    db.Execute(
        "SELECT tmp_ecount1.RecID, First(tmp_ecount1.SolutionType) AS SolutionType, First(tmp_ecount1.clcType) AS "
        "clcType, First(tmp_ecount1.CountOfEpochID) AS CountOfEpochID, First(tmp_ecount1.AvgOfX) AS AvgOfX, "
        "First(tmp_ecount1.AvgOfY) AS AvgOfY, First(tmp_ecount1.AvgOfZ) AS AvgOfZ, First(tmp_ecount1.StDevOfX) AS "
        "StDevOfX, First(tmp_ecount1.StDevOfY) AS StDevOfY, First(tmp_ecount1.StDevOfZ) AS StDevOfZ INTO tmp_ecount2 "
        "FROM tmp_ecount1 WHERE (((tmp_ecount1.CountOfEpochID)>1)) GROUP BY tmp_ecount1.RecID;");
    db.Execute("CREATE UNIQUE  INDEX PK ON tmp_ecount2  (RecId) WITH PRIMARY;");
    // EpochCount comes from the first table and counts each epoch with a position; UsedEpochCount
    // counts just those of the chosen group. RMS joins the three deviations into one length: 0.03,
    // 0.04 and 0 give 0.05. A record set without a usable group drops out of the inner joins and
    // keeps its new fields unfilled.
    db.Execute(
        "UPDATE (Recordset INNER JOIN tmp_ecount2 ON Recordset.RecID = tmp_ecount2.RecID) INNER JOIN tmp_ecount ON "
        "Recordset.RecID = tmp_ecount.RecID SET Recordset.SolutionType = [tmp_ecount2].[SolutionType], "
        "Recordset.clcType = [tmp_ecount2].[clcType], Recordset.EpochCount = [tmp_ecount].[CountOfEpochID], "
        "Recordset.UsedEpochCount = [tmp_ecount2].[CountOfEpochID], Recordset.X = [tmp_ecount2].[AvgOfX], "
        "Recordset.Y = [tmp_ecount2].[AvgOfY], Recordset.Z = [tmp_ecount2].[AvgOfZ], Recordset.RMS = "
        "Sqr([tmp_ecount2].[StDevOfX]^2+[tmp_ecount2].[StDevOfY]^2+[tmp_ecount2].[StDevOfZ]^2);");
    // The work tables are ordinary tables of the project and would stay in its file if not
    // dropped.
    db.Execute("DROP TABLE tmp_ecount;");
    db.Execute("DROP TABLE tmp_ecount1;");
    db.Execute("DROP TABLE tmp_ecount2;");
}

void Step97(TQVX_VersionControl& vc) {
    auto& db = vc.Db();
    // Rows without their parent would stand against the relations made at the end of this step, so
    // they go first. The order runs from the top down: positions and accelerations without a
    // header, then what hangs on a position that no longer exists.
    db.Execute(
        "DELETE PreciseNav_Pos.*  FROM PreciseNav_Header RIGHT JOIN PreciseNav_Pos ON  "
        "PreciseNav_Header.HeaderID = PreciseNav_Pos.HeaderID WHERE (((PreciseNav_Header.HeaderID) Is Null));");
    db.Execute(
        "DELETE PreciseNav_Acc.*, PreciseNav_Header.HeaderID   FROM PreciseNav_Header RIGHT JOIN "
        "PreciseNav_Acc ON   PreciseNav_Header.HeaderID = PreciseNav_Acc.HeaderID   WHERE "
        "(((PreciseNav_Header.HeaderID) Is Null));");
    // Kept as a list because it runs twice: a second time after repeated positions are deleted
    // below.
    const char* const orphans[] = {
        "DELETE PreciseNav_Vel.*  FROM PreciseNav_Pos RIGHT JOIN PreciseNav_Vel ON  PreciseNav_Pos.ID = "
        "PreciseNav_Vel.ID WHERE (((PreciseNav_Pos.ID) Is Null));",
        "DELETE PreciseNav_EP.*  FROM PreciseNav_Pos RIGHT JOIN PreciseNav_EP ON  PreciseNav_Pos.ID = "
        "PreciseNav_EP.ID WHERE (((PreciseNav_Pos.ID) Is Null));",
        "DELETE PreciseNav_EV.*  FROM PreciseNav_Pos RIGHT JOIN PreciseNav_EV ON  PreciseNav_Pos.ID = "
        "PreciseNav_EV.ID WHERE (((PreciseNav_Pos.ID) Is Null));"};
    for (const char* sql : orphans) db.Execute(sql);
    InTrans(db, [&] {
        try {
            // Tried in a transaction of its own, so a failed index is rolled back while the outer
            // transaction stays open for the repair. In a project without repeated rows the slower
            // clearing is not needed at all.
            InTrans(db, [&] { Unique(db, "PreciseNav_Pos", "TmSvIdx", {"GPSTime", "sv"}); });
        } catch (const std::exception&) {
            // Only the repeated (time, satellite) rows go, the first of each
            // stays with its velocities and errors; the rest of the precise
            // orbits is kept.
            db.Execute(
                "DELETE FROM PreciseNav_Pos WHERE ID NOT IN (SELECT Min(P.ID) FROM PreciseNav_Pos AS P "
                "GROUP BY P.GPSTime, P.sv)");
            // Deleting the repeated positions has left their velocities and errors without a
            // parent. They must go as well, or the relations on ID below could not be made.
            for (const char* sql : orphans) db.Execute(sql);
            // The second attempt has no handler inside this part: if it fails too, the whole part
            // is undone and the step ends with the error.
            Unique(db, "PreciseNav_Pos", "TmSvIdx", {"GPSTime", "sv"});
        }
        db.DropIndex("PreciseNav_Pos", "PrimaryKey");
        // The one index of the three that may be missing. The other two are expected, and a
        // failure to drop them undoes the part.
        Ignore(db, [&] { db.DropIndex("PreciseNav_Pos", "HeaderID"); });
        db.DropIndex("PreciseNav_Pos", "ID");
        // The key moves to ID alone, because the velocity, EP and EV tables refer to a position by
        // its ID.
        Key(db, "PreciseNav_Pos", {"ID"});
        Unique(db, "PreciseNav_Pos", "HeaderIdx", {"HeaderID", "GPSTime", "sv"});
        Rel(db, "RelPreciseNav_Pos", "PreciseNav_Header", "HeaderID", "PreciseNav_Pos", "HeaderID");
        Rel(db, "RelPreciseNav_Acc", "PreciseNav_Header", "HeaderID", "PreciseNav_Acc", "HeaderID");
        Rel(db, "RelPreciseNav_Vel", "PreciseNav_Pos", "ID", "PreciseNav_Vel", "ID");
        Rel(db, "RelPreciseNav_EP", "PreciseNav_Pos", "ID", "PreciseNav_EP", "ID");
        Rel(db, "RelPreciseNav_EV", "PreciseNav_Pos", "ID", "PreciseNav_EV", "ID");
        // Has to stay behind the relations: their cascade takes the positions and accelerations of
        // such a header along, and with the positions their velocities and errors.
        db.Execute("DELETE * FROM PreciseNav_Header WHERE Interval = 0");
    });
}

void Step113(TQVX_VersionControl& vc) {
    auto& db = vc.Db();
    if (db.TableExists("AldoraComp")) {
        // A project that has the composition already only lacks the solution name, if anything.
        AddIfMissing(db, "Solution", T("Name", 255));
        return;
    }
    InTrans(db, [&] {
        // The relation made by Step82 rests on AldoraPoint.ObjectID, so it must go before that
        // column can be dropped.
        db.Execute("ALTER TABLE AldoraPoint DROP CONSTRAINT ObjectAndPoint");
        New(db, "AldoraComp", {F("ObjectID", kLong), F("PointID", kLong)});
        Index(db, "AldoraComp", "AldoraCompIDIdx", {"ObjectID", "PointID"});
        // Copies the one object each point had into the link table, which can afterwards hold
        // several objects for a point. The pairs must be safe here before ObjectID is dropped
        // below.
        db.Execute("INSERT INTO AldoraComp SELECT AldoraPoint.ObjectID, AldoraPoint.PointID FROM AldoraPoint");
        // The cascades now end at the link rows. Deleting an object removes its entries in
        // AldoraComp but leaves the points, where the former relation deleted the points
        // themselves.
        Rel(db, "ObjectAndComp", "AldoraObject", "ObjectID", "AldoraComp", "ObjectID");
        Rel(db, "PointAndComp", "AldoraPoint", "PointID", "AldoraComp", "PointID");
        db.Execute("ALTER TABLE AldoraPoint DROP COLUMN ObjectID;");
        // The new object fields start out empty; Step114 fills LayerID from the points.
        Add(db, "AldoraObject", {F("ParentID", kLong), F("OrderO", kInt), F("LayerID", kLong)});
    });
}

// One named function for each step, found by its number; step k brings a
// project from version k-1 to version k.
using VC = TQVX_VersionControl;

void Step1(VC& v) {
    auto& db = v.Db();
    Add(db, "Epochs", {F("SatUsed", kByte)});
    Add(db, "Coordinates", {F("SatUsed", kByte)});
    // A field added to a filled table is empty in the rows already there, so they are given a 0.
    db.Execute("UPDATE Epochs SET SatUsed = 0");
    db.Execute("UPDATE Coordinates SET SatUsed = 0");
}

void Step2(VC& v) {
    auto& db = v.Db();
    AddEachIgnored(db, "CoordSys", {F("Local", kBool), F("LocalDatumID", kLong)});
    AddEachIgnored(db, "LocalCoordSysPoints",
                   {F("SX1", kDbl), F("SY1", kDbl), F("SZ1", kDbl), F("SX2", kDbl), F("SY2", kDbl), F("SZ2", kDbl)});
}

void Step3(VC& v) { AddEachIgnored(v.Db(), "StaticSettings", {F("TropoModel", kByte)}); }

void Step4(VC& v) {
    // The same three fields go into both tables. Step130 later converts the values some rows of
    // ReferencePoint hold in them.
    AddEachIgnored(v.Db(), "ReferencePoint", {F("SXY", kDbl), F("SXZ", kDbl), F("SYZ", kDbl)});
    AddEachIgnored(v.Db(), "LocalCoordSysPoints", {F("SXY", kDbl), F("SXZ", kDbl), F("SYZ", kDbl)});
}

void Step5(VC& v) {
    auto& db = v.Db();
    // Each table is tried by itself, so a project that has one of them still gets the other two.
    // The integer X and Y of Obstruction become floating point in Step9.
    Ignore(db, [&] {
        New(db, "MissionPoint", {F("PointID", kCounter), T("PointName", 255), F("Lat", kDbl), F("Lon", kDbl), F("Alt", kDbl)});
    });
    Ignore(db, [&] { New(db, "MissionPlanning", {F("GPSTimeBeg", kCur), F("GPSTimeEnd", kCur)}); });
    Ignore(db, [&] { New(db, "Obstruction", {F("PointID", kInt), F("ObstructionID", kInt), F("X", kInt), F("Y", kInt)}); });
}

// Not ignored, in contrast to the table's creation in Step5: without MissionPlanning, or with the
// field already in it, the step fails.
void Step6(VC& v) { Add(v.Db(), "MissionPlanning", {F("CutOffAngle", kByte)}); }

void Step7(VC& v) {
    auto& db = v.Db();
    // Field and starting value stand or fall together: if the field exists already, the update is
    // skipped and the stored values remain.
    Ignore(db, [&] {
        Add(db, "Recordset", {F("GPSTimeChk", kCur)});
        db.ExecuteFmt("UPDATE %s SET GPSTimeChk = 0", "Recordset");
    });
}

void Step8(VC& v) { Add(v.Db(), "Project", {F("AdjustmentStiffMode", kByte), F("UseGeoidForAdjustment", kBool)}); }

void Step9(VC& v) {
    auto& db = v.Db();
    // Two separate parts, so a column that can't be changed doesn't hold back the other one.
    Ignore(db, [&] { db.Execute("ALTER TABLE [Obstruction] ALTER COLUMN X Float"); });
    Ignore(db, [&] { db.Execute("ALTER TABLE [Obstruction] ALTER COLUMN Y Float"); });
}

void Step10(VC& v) {
    auto& db = v.Db();
    db.Execute("ALTER TABLE [RinexFiles] ALTER COLUMN MarkerName TEXT (255)");
    db.Execute("ALTER TABLE [RinexFiles] ALTER COLUMN MarkerNumber TEXT (255)");
    db.Execute("ALTER TABLE [Recordset] ALTER COLUMN Name TEXT (255)");
}

void Step11(VC& v) {
    auto& db = v.Db();
    // Builds the full time from two fields. The last five digits of tm are milliseconds within a
    // span of 100 seconds, and GPSTime supplies the hundreds: tm 345678912 leaves 78912, that is
    // 78.912 s, and GPSTime 1000000378 is cut to 1000000300, which gives 1000000378.912. The
    // column tm can go only afterwards.
    db.Execute(
        "UPDATE FreeEvents SET FreeEvents.GPSTime = ([tm]-(Int([tm]/100000)*100000))/1000+"
        "Int([GPSTime]/100)*100");
    db.Execute("ALTER TABLE FreeEvents drop COLUMN tm;");
}

void Step12(VC& v) { Add(v.Db(), "Project", {F("TransformationType", kByte)}); }

void Step13(VC& v) { v.Db().Execute("ALTER TABLE [EventsHeader] ALTER COLUMN FileName TEXT (255)"); }

void Step14(VC& v) { Add(v.Db(), "Project", {F("StaticEngine", kByte), F("KinematicEngine", kByte)}); }

void Step15(VC& v) { AddEachIgnored(v.Db(), "Net", {F("SubNetID", kByte)}); }

void Step16(VC& v) { v.Db().Execute("ALTER TABLE [Almanach] ALTER COLUMN frqNum SMALLINT"); }

void Step17(VC& v) {
    auto& db = v.Db();
    // SettingsID refers to the settings of the engine named beside it, so the number has a meaning
    // only together with Engine. No relation is made for it.
    New(db, "ProcessSettings", {F("ID", kCounter), F("Engine", kByte), F("SettingsID", kInt), F("Default", kBool)});
    Add(db, "Project", {F("AlphaTau", kByte)});
}

void Step18(VC& v) { Add(v.Db(), "Node", {F("SubNetID", kByte)}); }

void Step19(VC& v) {
    New(v.Db(), "MTR_Settings",
        {F("SettingsID", kCounter), F("Static", kBool),      F("UseGPS", kBool),     F("UseGLONASS", kBool),
         F("UseIono", kBool),       F("UseSNR", kBool),      F("CalcRefPos", kBool), F("ReCheck", kBool),
         F("FixLevel", kByte),      F("UsePcodeL2", kBool),  F("CutAngle", kSgl),    F("MinSNR", kSgl),
         F("AzShdBeg", kSgl),       F("AzShdEnd", kSgl),     F("Pressure", kSgl),    F("Temperature", kSgl),
         F("Humidity", kSgl),       F("IonoFactor", kSgl),   F("IonoCorr", kSgl),    F("CodeRMS", kSgl),
         F("PhaseRMS", kSgl),       F("MemoryFactor", kSgl), F("LeapSeconds", kByte)});
}

void Step20(VC& v) { Add(v.Db(), "ProcessSettings", {F("Static", kBool)}); }

void Step21(VC& v) {
    Add(v.Db(), "Net", {F("EllipseA", kDbl), F("EllipseB", kDbl), F("EllipseAngle", kDbl), F("EllipseHeight", kDbl)});
}

void Step22(VC& v) {
    auto& db = v.Db();
    // Narrowed from their former type to single precision. The position columns are not in this
    // list and keep theirs.
    for (const char* c : {"sXX", "sYY", "sZZ", "sXY", "sXZ", "sYZ", "pdop"})
        db.ExecuteFmt("ALTER TABLE [RTK_Results] ALTER COLUMN %s REAL", c);
    for (const char* c : {"X0", "Y0", "Z0", "static", "ionMax", "ionLms", "tropoMax", "tropoLms"})
        db.ExecuteFmt("ALTER TABLE [RTK_Results] DROP COLUMN %s", c);
    // The index goes first, since the column it is built on is dropped right after.
    db.ExecuteFmt("DROP INDEX %s ON %s", "BaseNum", "RTK_Results");
    db.Execute("ALTER TABLE [RTK_Results] DROP COLUMN BaseNum");
}

// event times become offsets from their file's start
void Step23(VC& v) {
    auto& db = v.Db();
    // The file's span is widened before it serves as the origin: a start of 1000.7 becomes 900 and
    // an end of 1100.2 becomes 1200. An event at 1000.7 is then stored as 100.7, and one slightly
    // ahead of the recorded start still gets a positive offset.
    db.Execute(
        "UPDATE EventsHeader SET EventsHeader.GPSTimeBeg = Int([GPSTimeBeg])-100, EventsHeader.GPSTimeEnd "
        "= Int([GPSTimeEnd])+100");
    db.Execute(
        "UPDATE EventsHeader INNER JOIN Events ON EventsHeader.FileID = Events.FileID SET Events.GPSTime = "
        "[GPSTime]-[GPSTimeBeg]");
    // Processed events know their file only through the event they belong to, hence the two joins.
    // Both updates need the start as changed above, and each may run just once, for the
    // subtraction leaves no trace in the row.
    db.Execute(
        "UPDATE (EventsHeader INNER JOIN Events ON EventsHeader.FileID = Events.FileID) INNER JOIN "
        "ProcessedEvents ON Events.EventID = ProcessedEvents.EventID SET ProcessedEvents.GPSTime = "
        "[ProcessedEvents].[GPSTime]-[GPSTimeBeg]");
    // The type changes after the subtraction, and the name after that: the new name tells that the
    // value is no longer a GPS time, and it frees GPSTime for the field Step25 adds to Events.
    db.Execute("ALTER TABLE [Events] ALTER COLUMN GPSTime DOUBLE");
    db.Execute("ALTER TABLE [ProcessedEvents] ALTER COLUMN GPSTime DOUBLE");
    db.RenameField("Events", "GPSTime", "EventTime");
    db.RenameField("ProcessedEvents", "GPSTime", "EventTime");
}

void Step24(VC& v) { Add(v.Db(), "Project", {F("InterpolateBase", kBool)}); }

// Possible because Step23 renamed the former GPSTime to EventTime. The new field holds no value
// for events stored before.
void Step25(VC& v) { Add(v.Db(), "Events", {F("GPSTime", kCur), F("Azimuth", kDbl)}); }

void Step26(VC& v) { Add(v.Db(), "Site", {F("OldSnapedObjType", kInt), F("OldSnapID", kInt)}); }

void Step27(VC& v) { Add(v.Db(), "RTK_Adjust", {F("Enabled", kBool)}); }

void Step28(VC& v) { Add(v.Db(), "Project", {F("UseGeoid", kBool)}); }

void Step29(VC& v) { Add(v.Db(), "StaticSettings", {F("UsePreciseNav", kBool)}); }

void Step30(VC& v) { Add(v.Db(), "RTK_Results", {F("Ratio", kDbl)}); }

void Step31(VC& v) { Add(v.Db(), "Recordset", {F("UseReceiverCoord", kBool)}); }

void Step32(VC& v) { Add(v.Db(), "Net", {F("SolutionID", kInt)}); }

// stored satellite lists are rebuilt when next needed
void Step33(VC& v) {
    for (const char* t : {"Recordset", "Vector", "Solution", "Project"}) v.Db().ExecuteFmt("UPDATE [%s] SET Sats = NULL", t);
}

void Step34(VC& v) { Add(v.Db(), "Datum", {F("OziID", kInt), T("OziName", 255)}); }

void Step35(VC& v) {
    Add(v.Db(), "StaticSettings", {F("IonoCorr", kBool), F("MaxDist", kInt)});
    // Existing settings get a limit at once; an empty one would leave them without a value to
    // compare distances with.
    v.Db().Execute("UPDATE [StaticSettings] SET MaxDist = 500");
}

void Step36(VC& v) {
    Add(v.Db(), "Project", {F("MergeFiles", kBool)});
    v.Db().Execute("UPDATE [Project] SET MergeFiles = FALSE");
}

void Step38(VC& v) { Add(v.Db(), "ReferencePoint", {T("GeoidName", 255)}); }

void Step39(VC& v) { Add(v.Db(), "Solution", {F("SetObs", kInt)}); }

void Step40(VC& v) { Add(v.Db(), "Receiver", {T("SerialNumber", 100)}); }

void Step41(VC& v) { Add(v.Db(), "Recordset", {F("MinNumSat", kInt)}); }

void Step42(VC& v) { Add(v.Db(), "StaticSettings", {F("Pressure", kDbl), F("Temperature", kDbl), F("Humidity", kDbl)}); }

void Step43(VC& v) { Add(v.Db(), "Solution", {F("Contrast", kDbl)}); }

void Step44(VC& v) {
    auto& db = v.Db();
    // The four tables are useless without one another, so they are made in one part. The relations
    // follow the keys they refer to and form a chain in which deleting a header deletes its
    // positions, its observations and the data of these.
    InTrans(db, [&] {
        New(db, "MeteoHeader", {F("MeteoID", kCounter), T("MarkerName", 60), T("MarkerNumber", 20), F("ObsTypes", kLong)});
        Key(db, "MeteoHeader", {"MeteoID"});
        New(db, "MeteoObs", {F("MeteoID", kLong), F("GPSTime", kCur), F("ObsID", kCounter)});
        Key(db, "MeteoObs", {"ObsID"});
        // One observation for each header and time. The values themselves are in MeteoData, one
        // row for each type, so a new kind of sensor needs no new column.
        Unique(db, "MeteoObs", "MeteoObsIdx", {"MeteoID", "GPSTime"});
        New(db, "MeteoData", {F("ObsID", kLong), F("Type", kByte), F("Data", kSgl)});
        Key(db, "MeteoData", {"ObsID", "Type"});
        New(db, "MeteoPos", {F("MeteoID", kLong), F("Type", kByte), F("X", kDbl), F("Y", kDbl), F("Z", kDbl), F("H", kDbl)});
        Key(db, "MeteoPos", {"MeteoID", "Type"});
        Rel(db, "MeteoHeaderObs", "MeteoHeader", "MeteoID", "MeteoObs", "MeteoID");
        Rel(db, "MeteoHeaderPos", "MeteoHeader", "MeteoID", "MeteoPos", "MeteoID");
        Rel(db, "MeteoObsData", "MeteoObs", "ObsID", "MeteoData", "ObsID");
    });
}

void Step45(VC& v) {
    auto& db = v.Db();
    Add(db, "MeteoHeader", {F("Beg", kCur), F("End", kCur)});
    New(db, "MeteoSensors", {F("MeteoID", kLong), F("Type", kByte), T("Model", 20), T("SensorType", 20), F("Accuracy", kSgl)});
    Key(db, "MeteoSensors", {"MeteoID", "Type"});
    Rel(db, "MeteoHeaderSensor", "MeteoHeader", "MeteoID", "MeteoSensors", "MeteoID");
}

void Step46(VC& v) { Add(v.Db(), "Ellipsoid", {T("Proj4Name", 20)}); }

void Step47(VC& v) { New(v.Db(), "Units", {F("UnitID", kInt), T("UnitName", 50), T("Proj4Name", 50), F("Value", kDbl)}); }

void Step48(VC& v) { Add(v.Db(), "ProjType", {T("Proj4Name", 20)}); }

void Step49(VC& v) { New(v.Db(), "FtpSites", {F("Id", kInt), T("Site", 50), F("Day", kCur)}); }

void Step50(VC& v) { AddEachIgnored(v.Db(), "Project", {F("MaxVectorLength", kDbl), F("MinVectorLength", kDbl)}); }

void Step51(VC& v) { Add(v.Db(), "LayerProps", {F("Rainbow", kBool)}); }

void Step52(VC& v) {
    AddEachIgnored(v.Db(), "CoordSys", {F("EID", kLong)});
    AddEachIgnored(v.Db(), "Datum", {F("EID", kLong)});
}

void Step53(VC& v) { AddEachIgnored(v.Db(), "Project", {F("ExStationsRadius", kDbl)}); }

void Step54(VC& v) {
    auto& db = v.Db();
    // If one of the five fields exists the whole part is undone, including the update, so values
    // already stored are not set to 0.
    Ignore(db, [&] {
        Add(db, "Navigations", {F("fDelTauN", kSgl), F("nFt", kByte), F("nN4", kByte), F("flags2", kInt), F("tGPS", kDbl)});
        db.ExecuteFmt("UPDATE %s SET fDelTauN = 0, nFt = 0, nN4 = 0, flags2 = 0, tGPS = 0", "Navigations");
    });
}

void Step55(VC& v) { AddEachIgnored(v.Db(), "Stops", {T("GUID", 50), F("ExtVertexID", kLong)}); }

void Step56(VC& v) {
    auto& db = v.Db();
    Ignore(db, [&] {
        Add(db, "Project", {F("LoopHE", kDbl), F("LoopHA", kDbl), F("LoopVE", kDbl), F("LoopVA", kDbl)});
        // Gives existing projects working limits in the same part that adds the fields; a project
        // that has the fields keeps its own.
        db.Execute("UPDATE [Project] SET LoopHE = 0.2, LoopHA = 2, LoopVE = 0.1, LoopVA = 1");
    });
}

void Step57(VC& v) {
    auto& db = v.Db();
    Ignore(db, [&] {
        Add(db, "Project", {F("SnapToRinexHeader", kBool)});
        db.Execute("UPDATE [Project] SET SnapToRinexHeader = FALSE");
    });
}

void Step58(VC& v) { AddEachIgnored(v.Db(), "Site", {T("GUID", 50), F("ExtVertexID", kLong)}); }

void Step59(VC& v) { AddEachIgnored(v.Db(), "Receiver", {F("IsRover", kBool)}); }

void Step60(VC& v) {
    auto& db = v.Db();
    New(db, "Position",
        {F("PositionID", kCounter), T("PositionName", 50), T("Comment", 50), F("X", kDbl), F("Y", kDbl), F("Z", kDbl),
         F("GPSTimeBeg", kCur), F("GPSTimeEnd", kCur), F("ExtVertexID", kInt), T("GUID", 50)});
    Key(db, "Position", {"PositionID"});
}

void Step61(VC& v) {
    Add(v.Db(), "Position", {F("SX", kDbl), F("SY", kDbl), F("SZ", kDbl), F("ReceiverID", kInt), T("ReceiverAlias", 50)});
}

void Step62(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        // The table spells the field FileId and the index below asks for FileID, so field names
        // have to be matched without regard to case. Step80 relies on the same.
        New(db, "Occupations",
            {F("OccupationID", kCounter), F("FileId", kInt), T("Name", 60), F("BegTime", kCur), F("EndTime", kCur),
             T("AntennaType", 60), F("AntennaHeight", kDbl), F("AntennaSlant", kBool), F("static", kBool), F("flags", kInt)});
        Key(db, "Occupations", {"OccupationID"});
        // A file can have many occupations, but no two that begin at the same time.
        Unique(db, "Occupations", "OccupationIdx", {"FileID", "BegTime"});
    });
}

void Step63(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        // 38 characters hold a GUID in its text form with braces: 32 digits, 4 hyphens and 2
        // braces. Step70 turns the column into a real GUID.
        Add(db, "Occupations", {T("GUID", 38), F("VertexID", kInt), T("Comment", 255)});
        db.ExecuteFmt("UPDATE %s SET VertexID = 0", "Occupations");
    });
}

void Step64(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        // The name is as short as a GUID text here; Step69 widens it to 255 characters.
        Add(db, "RinexFiles", {T("OriginalFileName", 38), F("OriginalFileSize", kLong), F("OriginalFileTime", kDate)});
        db.ExecuteFmt("UPDATE %s SET OriginalFileSize = 0,OriginalFileTime=0", "RinexFiles");
    });
}

void Step66(VC& v) {
    // A project that does not have the table, or whose table can't be dropped, goes on unchanged.
    Ignore(v.Db(), [&] { v.Db().Execute("DROP TABLE DrawingPoint"); });
}

void Step67(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        Add(db, "Coordinates", {F("SolutionType", kByte)});
        db.ExecuteFmt("UPDATE %s SET SolutionType = 0", "Coordinates");
        New(db, "Velocities", {F("EpochID", kLong), F("clcType", kByte), F("X", kDbl), F("Y", kDbl), F("Z", kDbl), F("S", kDbl)});
        // An epoch can have one velocity for each calculation type. No relation to Epochs is made
        // here, so deleting an epoch leaves its velocities in place.
        Key(db, "Velocities", {"EpochID", "clcType"});
    });
}

void Step68(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        Add(db, "Epochs", {F("clcType", kByte)});
        // Epochs stored before this field existed all get type 2, the value Step74 also gives to
        // the epochs it repairs.
        db.Execute("UPDATE Epochs SET clcType = 2");
    });
}

void Step69(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        Add(db, "RinexFiles", {F("OriginalFileVersion", kInt)});
        db.ExecuteFmt("UPDATE %s SET OriginalFileVersion = 0", "RinexFiles");
        db.ExecuteFmt("ALTER TABLE %s ALTER COLUMN %s TEXT(255)", "RinexFiles", "OriginalFileName");
    });
}

void Step70(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        // The four tables received their text GUID in different steps (55, 58, 60 and 63), so all
        // of these must have run. The new name is in place before the type changes, as the second
        // loop addresses the column by it.
        for (const char* t : {"Occupations", "Position", "Site", "Stops"}) db.RenameField(t, "GUID", "_GUID");
        for (const char* t : {"Occupations", "Position", "Site", "Stops"})
            db.ExecuteFmt("ALTER TABLE %s ALTER COLUMN _GUID GUID;", t);
    });
}

void Step71(VC& v) {
    auto& db = v.Db();
    db.ExecuteFmt("ALTER TABLE %s ALTER COLUMN %s REAL", "Epochs", "pdop");
    db.ExecuteFmt("ALTER TABLE %s ALTER COLUMN %s REAL", "Epochs", "rms");
    db.ExecuteFmt("ALTER TABLE %s ALTER COLUMN %s REAL", "Coordinates", "pdop");
    db.ExecuteFmt("ALTER TABLE %s ALTER COLUMN %s REAL", "Coordinates", "rms");
    db.ExecuteFmt("ALTER TABLE %s ALTER COLUMN %s REAL", "Velocities", "s");
    InTrans(db, [&] {
        Add(db, "Epochs", {F("SolutionType", kByte)});
        Add(db, "Epochs", {F("hdop", kSgl), F("tdop", kSgl)});
        Add(db, "Coordinates", {F("hdop", kSgl), F("tdop", kSgl)});
        // Nothing better is known for old epochs, so both values are estimated from pdop by a
        // fixed ratio: 2.7 gives an hdop of 1.0 and a tdop of 0.9. They are not computed from the
        // satellites.
        for (const char* t : {"Epochs", "Coordinates"}) db.ExecuteFmt("UPDATE %s SET hdop = PDOP/2.7", t);
        for (const char* t : {"Epochs", "Coordinates"}) db.ExecuteFmt("UPDATE %s SET tdop = PDOP/3", t);
        // Overwrites each row of both tables, including the 0 that Step67 stored in Coordinates.
        for (const char* t : {"Epochs", "Coordinates"}) db.ExecuteFmt("UPDATE %s SET SolutionType = 1", t);
    });
}

void Step72(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        Add(db, "RTK_Results", {F("VX", kSgl), F("VY", kSgl), F("VZ", kSgl)});
        db.ExecuteFmt("UPDATE %s SET VX=0,VY=0,VZ=0", "RTK_Results");
    });
}

void Step73(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        New(db, "RotationMatrix",
            {F("EpochID", kLong), F("mtime", kLong), F("q00", kSgl), F("q01", kSgl), F("q02", kSgl), F("q12", kSgl)});
        Key(db, "RotationMatrix", {"EpochID"});
    });
}

// record-set solution summary
void Step74(VC& v) {
    auto& db = v.Db();
    // Epochs that have a position but type 0 would be left out by the summary, which asks for a
    // type above 0. They are raised to type 1 first, so this must stay ahead of it.
    db.Execute(
        "UPDATE Epochs SET Epochs.clcType = 2, Epochs.SolutionType = 1 WHERE (((Epochs.X)<>0) AND "
        "((Epochs.SolutionType)=0));");
    InTrans(db, [&] {
        Add(db, "Recordset", {F("SolutionType", kByte), F("clcType", kByte), F("EpochCount", kLong), F("UsedEpochCount", kLong)});
        // Writes into the four fields added just above, in the same transaction: a failing summary
        // takes the fields back too.
        Step74Summary(db);
    });
}

void Step75(VC& v) {
    InTrans(v.Db(), [&] { Add(v.Db(), "RinexFiles", {F("SatObs", kBin)}); });
}

void Step76(VC& v) {
    InTrans(v.Db(), [&] { Add(v.Db(), "RinexFiles", {F("Sats", kBin)}); });
}

void Step77(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        Add(db, "MeteoHeader", {F("FileID", kLong)});
        // Written out because the last flag is off here, where the helper Unique sets it.
        db.CreateIndex("MeteoHeader", RIndexDesc{"MeteoFileIdx", false, true, false}, Names{"FileID"});
    });
}

void Step80(VC& v) {
    auto& db = v.Db();
    // With the table present the whole step is skipped, the building and the reset of the vectors
    // included.
    if (db.TableExists("SatArray")) return;
    InTrans(db, [&] {
        New(db, "SatArray",
            {F("FileId", kLong), F("SatNum", kByte), F("GpsTimeBeg", kCur), F("GpsTimeEnd", kCur), F("El", kByte),
             F("State", kByte)});
        Key(db, "SatArray", {"FileID", "SatNum", "GpsTimeBeg"});
    });
    // Runs after the table and its key exist, since it fills them from the stored observations.
    // Without the service the table stays empty and the step still succeeds.
    if (const auto& build = UpgradeServices().BuildAllSatArrays) build(db, v);
    // Clears the satellite lists kept with the vectors, as Step33 did, so that none made before
    // the new table is used on.
    db.Execute("UPDATE Vector SET Sats = NULL;");
}

void Step81(VC& v) {
    auto& db = v.Db();
    if (db.FieldExists("Datum", "Dynamic")) return;
    InTrans(db, [&] { Add(db, "Datum", {F("Dynamic", kBool)}); });
    db.ExecuteFmt("UPDATE %s SET Dynamic = False;", "Datum");
}

void Step86(VC& v) {
    // Makes up for projects that have this version range without all of its tables. Each of the
    // four returns at once if its part is there, so a complete project passes through unchanged.
    // They run in their own order because Step85 refers to a table of Step82, and the additions
    // below need the tables of both.
    Step82(v);
    Step83(v);
    Step84(v);
    Step85(v);
    auto& db = v.Db();
    InTrans(db, [&] {
        Add(db, "Layers", {F("Type", kLong), F("Num", kLong)});
        Add(db, "AldoraError",
            {F("eXT", kDbl), F("eYT", kDbl), F("eZT", kDbl), F("eTT", kDbl), F("HDop", kDbl), F("VDop", kDbl), F("TDop", kDbl),
             F("GPS", kLong), F("GLO", kLong), F("Epochs", kLong), T("AntID", 255), F("AntH", kDbl), F("AntS", kBool)});
        Add(db, "AldoraBaseCoord", {T("AntID", 255), F("AntH", kDbl), F("AntS", kBool)});
    });
    // These columns are created as dates in Step82 and Step83. The change must come after the
    // calls above, which would otherwise leave newly made tables with the date type.
    for (const char* sql :
         {"ALTER TABLE [AldoraObject] ALTER COLUMN [Time] Currency", "ALTER TABLE [AldoraPoint] ALTER COLUMN [Time] Currency",
          "ALTER TABLE [AldoraCoord] ALTER COLUMN [CTime] Currency", "ALTER TABLE [AldoraBaseCoord] ALTER COLUMN [Time] Currency",
          "ALTER TABLE [Objects] ALTER COLUMN [Time] Currency", "ALTER TABLE [Coords] ALTER COLUMN [CTime] Currency"})
        db.Execute(sql);
    New(db, "AldoraReceiverInfo",
        {F("RID", kCounter), T("Organization", 255), T("Division", 255), T("Operator", 255), T("RName", 255), T("RCode", 255),
         T("Comment", 255)});
    Key(db, "AldoraReceiverInfo", {"RID"});
}

void Step87(VC& v) {
    auto& db = v.Db();
    // Without this check a second run would put the receiver type over a board name entered since.
    if (db.FieldExists("Receiver", "Board")) return;
    InTrans(db, [&] { Add(db, "Receiver", {T("Board", 60)}); });
    // The receiver type is the best value known for receivers stored before; the two can differ
    // from now on.
    db.ExecuteFmt("UPDATE %s SET [Board] = [ReceiverType];", "Receiver");
}

void Step88(VC& v) {
    InTrans(v.Db(), [&] { Add(v.Db(), "AldoraError", {F("PDop", kDbl), F("HRMS", kDbl), F("VRMS", kDbl)}); });
}

void Step89(VC& v) {
    auto& db = v.Db();
    if (db.TableExists("AldoraResources")) return;
    New(db, "AldoraResources",
        {F("ResourcesID", kCounter), F("PointID", kLong), F("Type", kLong), T("Path", 255), T("Name", 255)});
    Key(db, "AldoraResources", {"ResourcesID"});
    // Resources belong to a point and are deleted with it.
    Rel(db, "PointAndResources", "AldoraPoint", "PointID", "AldoraResources", "PointID");
}

void Step90(VC& v) {
    auto& db = v.Db();
    if (db.FieldExists("ReferencePoint", "Type")) return;
    InTrans(db, [&] { Add(db, "ReferencePoint", {F("Type", kLong)}); });
    db.ExecuteFmt("UPDATE %s SET [Type] = 0;", "ReferencePoint");
}

void Step91(VC& v) {
    // Looked for one by one, so a project with just the first field still gets the second.
    AddIfMissing(v.Db(), "AldoraPoint", F("Recognize", kBool));
    AddIfMissing(v.Db(), "AldoraPoint", F("RecognizeText", kMemo));
}

void Step92(VC& v) {
    AddIfMissing(v.Db(), "Objects", F("CommentData", kMemo));
    AddIfMissing(v.Db(), "AldoraPoint", F("CommentData", kMemo));
}

void Step93(VC& v) {
    auto& db = v.Db();
    AddIfMissing(db, "Objects", F("LayerStyle", kBool));
    AddIfMissing(db, "Objects", F("RecognizeText", kMemo));
    // Rows written before may lack a GUID. The tables come from Step82 and Step83; one that is
    // missing is passed over.
    FillEmptyGuids(db, "AldoraObject", "_GUID");
    FillEmptyGuids(db, "AldoraPoint", "_GUID");
    FillEmptyGuids(db, "AldoraCoordSys", "SysGuid");
    FillEmptyGuids(db, "Objects", "_GUID");
}

// the column is a Double, so False stores 0
void Step94(VC& v) {
    auto& db = v.Db();
    for (const char* t : {"Project", "StaticSettings"}) {
        // Checked for each table, so that a project with the field in one of them still gets it in
        // the other, and the stored value is not reset.
        if (db.FieldExists(t, "Quendal")) continue;
        InTrans(db, [&] {
            Add(db, t, {F("Quendal", kDbl)});
            db.ExecuteFmt("UPDATE %s SET Quendal = False;", t);
        });
    }
}

void Step96(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        Add(db, "Project", {F("MovingBase", kBool)});
        db.ExecuteFmt("UPDATE %s SET %s = False", "Project", "MovingBase");
    });
}

void Step98(VC& v) {
    // The field came in as a byte in Step18 and could count to 255. If the change fails the byte
    // stays and the project remains usable within that range.
    Ignore(v.Db(), [&] { v.Db().Execute("ALTER TABLE Node ALTER COLUMN SubNetID INTEGER"); });
}

void Step99(VC& v) {
    auto& db = v.Db();
    // Two tables and a stored query under one Ignore: either all of them are made or none is, and
    // in both cases the step counts as done.
    Ignore(db, [&] {
        New(db, "NmeaMountPoint",
            {F("ID", kCounter), T("Mountpoint", 60), T("Host", 255), T("Port", 20), T("Password", 20), T("ReceiverID", 40)});
        Key(db, "NmeaMountPoint", {"ID"});
        New(db, "NmeaData",
            {F("ID", kLong), F("GPSTime", kCur), F("Lat", kDbl), F("Lon", kDbl), F("AltAboveGeoid", kDbl), F("GeoidHeight", kDbl),
             F("X", kDbl), F("Y", kDbl), F("Z", kDbl), F("SolutionType", kLong), F("NumSat", kLong), F("HDOP", kDbl),
             F("Age", kDbl)});
        // One position for each mount point and time; a second one for the same moment is refused.
        Key(db, "NmeaData", {"ID", "GPSTime"});
        db.CreateQueryDef("AddNMEA",
                          "SELECT Objects.ObjectID, Coords.ObjectID, Objects.ActiveC, Objects.LayerID, "
                          "Objects.ObjectName, Objects.Time, Objects.State, Coords.X, Coords.Y, Coords.Z FROM "
                          "Objects INNER JOIN Coords ON Objects.ObjectID = Coords.ObjectID;");
    });
}

void Step100(VC& v) {
    auto& db = v.Db();
    // Depends on Layers from Step83. When table, key or relation can't be made, none of them
    // stays. Once made, the properties of a layer are deleted with the layer.
    Ignore(db, [&] {
        New(db, "NmeaProps",
            {F("PropsID", kCounter), F("LayerID", kLong), T("ReceiverName", 60), F("SolutionType", kLong), F("ActiveC", kLong),
             F("SnapID", kLong), F("AlarmN", kDbl), F("AlarmE", kDbl), F("AlarmU", kDbl), F("FileNames", kMemo),
             F("SaveLog", kBool), F("MaxTime", kCur), F("PeriodTime", kCur)});
        Key(db, "NmeaProps", {"PropsID"});
        Rel(db, "LayerProps", "Layers", "LayerID", "NmeaProps", "LayerID");
    });
}

void Step101(VC& v) {
    auto& db = v.Db();
    db.Execute("ALTER TABLE RinexFiles drop COLUMN AntennaEnabled;");
    db.Execute("ALTER TABLE Recordset drop COLUMN AntennaEnabled;");
    db.Execute("ALTER TABLE Stops drop COLUMN AntennaEnabled;");
}

void Step102(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        // The counter numbers the existing events as it is added, which gives the new primary key
        // a value for each of them. The former key must be dropped before a table can take
        // another.
        Add(db, "FreeEvents", {F("EventID", kCounter)});
        db.ExecuteFmt("DROP INDEX %s ON %s", "PrimaryKey", "FreeEvents");
        db.ExecuteFmt("DROP INDEX %s ON %s", "FileId", "FreeEvents");
        Key(db, "FreeEvents", {"EventID"});
        // Several events may share a file and a time as long as ev or evstr differs.
        Unique(db, "FreeEvents", "FreeEventsIdx", {"FileID", "GPSTime", "ev", "evstr"});
    });
}

void Step103(VC& v) {
    // Run again so that the coordinate system tables have their library fields and systems before
    // the reference points are given definitions below.
    Step95(v);
    auto& db = v.Db();
    // The defining fields of a reference point: errors, system, epoch and velocity. Each is added
    // only if missing, so values already entered stay.
    for (const auto& f : {F("EX", kDbl), F("EY", kDbl), F("EZ", kDbl), F("CoordSysDatum", kMemo), F("Epoch", kDbl), F("vX", kDbl),
                          F("vY", kDbl), F("vZ", kDbl), F("vN", kDbl), F("vE", kDbl), F("vU", kDbl)})
        AddIfMissing(db, "ReferencePoint", f);
    // Must follow the loop, for it fills fields added there. The service may be unset; they then
    // stay empty.
    if (const auto& fill = UpgradeServices().FillReferencePointDefinitions) InTrans(db, [&] { fill(db); });
}

void Step104(VC& v) { AddIfMissing(v.Db(), "Project", F("MapCoordSys", kMemo)); }

void Step105(VC& v) {
    // This step changes no schema. Without the service it does nothing, yet its number counts, so
    // a project passing it then is not filled later.
    if (const auto& fill = UpgradeServices().FillReferencePointECEF) InTrans(v.Db(), [&] { fill(v.Db()); });
}

void Step106(VC& v) {
    InTrans(v.Db(), [&] { v.Db().Execute("ALTER TABLE [FreeEvents] ALTER COLUMN Param TEXT (255)"); });
}

void Step107(VC& v) {
    AddIfMissing(v.Db(), "AldoraPoint", F("CodeNum", kLong));
    AddIfMissing(v.Db(), "AldoraPoint", T("Code", 255));
    AddIfMissing(v.Db(), "Objects", F("CodeNum", kLong));
    AddIfMissing(v.Db(), "Objects", T("Code", 255));
}

void Step108(VC& v) {
    auto& db = v.Db();
    if (db.TableExists("TimeParams")) return;
    InTrans(db, [&] {
        New(db, "TimeParams",
            {F("GPSTime", kCur), F("Sys1", kByte), F("Sys2", kByte), F("a0", kDbl), F("a1", kDbl), F("tot", kLong),
             F("wnt", kInt), F("dtls", kInt), F("dn", kInt), F("wnlsf", kInt), F("dtlsf", kInt)});
        // For each moment there is one set of parameters for a pair of time systems, Sys1 and
        // Sys2; the order of the two is part of the key.
        Key(db, "TimeParams", {"GPSTime", "Sys1", "Sys2"});
    });
}

void Step109(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        Add(db, "Occupations", {F("AntennaDeltaH", kDbl), F("AntennaDeltaE", kDbl), F("AntennaDeltaN", kDbl)});
        // An empty offset would make the sum of the antenna height empty too, so old occupations
        // get 0. The two Project limits added next get no value here.
        db.ExecuteFmt("UPDATE %s SET AntennaDeltaH = 0,AntennaDeltaE = 0,AntennaDeltaN = 0", "Occupations");
        Add(db, "Project", {F("MaxSpeedCreateStop", kDbl), F("MaxEpochCreateStop", kInt)});
    });
}

void Step110(VC& v) {
    InTrans(v.Db(), [&] { Add(v.Db(), "Project", {F("ProjectReferenceEpoch", kDbl)}); });
}

void Step111(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        New(db, "RTK_Ambig", {F("ResultID", kLong), F("sv", kByte), F("typ", kByte), F("ambig", kDbl), F("s", kDbl)});
        Key(db, "RTK_Ambig", {"ResultID", "sv", "typ"});
        // Ambiguities are deleted with the result they belong to.
        Rel(db, "RTKAmbig", "RTK_Results", "ResultID", "RTK_Ambig", "ResultID");
    });
}

void Step114(VC& v) {
    auto& db = v.Db();
    // The field is added in the same part that carries the values over, so finding it means the
    // values are there as well.
    if (db.FieldExists("AldoraComp", "OrderP")) return;
    InTrans(db, [&] {
        Add(db, "AldoraObject", {F("CommentData", kMemo), F("CodeNum", kLong), T("Code", 255)});
        Add(db, "AldoraComp", {F("OrderP", kLong)});
        // The order counts. The first statement copies the point order while AldoraPoint still has
        // it. The second gives an object the layer of its points; with several points on different
        // layers one of them decides. The third hands the type of objects of type 1, 2 or 3 down
        // to their points.
        for (const char* sql : kStep114Sql) db.Execute(sql);
    });
    // Possible only after the copy above. A failure is harmless and ignored: the column then just
    // stays beside the copy in AldoraComp.
    Ignore(db, [&] { db.Execute("ALTER TABLE AldoraPoint DROP COLUMN OrderP;"); });
}

void Step115(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        // Repeats the layer and type statements for projects that passed Step114 earlier. The
        // first statement is left out on purpose of necessity: it reads AldoraPoint.OrderP, which
        // that step drops. Each is ignored by itself, so one failing doesn't undo the other.
        Ignore(db, [&] { db.Execute(kStep114Sql[1]); });
        Ignore(db, [&] { db.Execute(kStep114Sql[2]); });
    });
}

void Step116(VC& v) {
    auto& db = v.Db();
    if (db.TableExists("DrawFan")) return;
    InTrans(db, [&] {
        New(db, "DrawFan", {F("FanID", kCounter), F("ObjectID", kLong), T("Name", 255), F("Angle", kDbl), F("Distance", kDbl)});
        Index(db, "DrawFan", "DrawFanIDIdx", {"ObjectID"});
        // Relates the fans to the objects, so they are deleted with the object they start from.
        Rel(db, "ObjectAndDrawFan", "Objects", "ObjectID", "DrawFan", "ObjectID");
    });
}

void Step117(VC& v) {
    InTrans(v.Db(), [&] { Add(v.Db(), "AldoraError", {F("AntVO", kDbl), F("AntNO", kDbl), F("AntEO", kDbl)}); });
}

void Step118(VC& v) {
    InTrans(v.Db(), [&] { Add(v.Db(), "DrawFan", {F("ActiveC", kLong), F("SiteID", kLong)}); });
}

void Step119(VC& v) { v.Db().Execute("ALTER TABLE Project ADD COLUMN _GUID GUID;"); }

void Step120(VC& v) {
    auto& db = v.Db();
    if (db.TableExists("DrawFanSettings")) return;
    New(db, "DrawFanSettings", {F("SettingsID", kCounter), F("ElementID", kLong), F("AccAngle", kDbl), F("AccDistance", kDbl)});
    Key(db, "DrawFanSettings", {"SettingsID"});
}

void Step121(VC& v) {
    InTrans(v.Db(), [&] { Add(v.Db(), "DrawFanSettings", {F("Tolerance", kDbl)}); });
}

// GLONASS ephemeris times
void Step122(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        // Brings negative times into the day: -3600 becomes 82800. The next statement copies tk to
        // tom and needs the corrected value. toe is the second of the day of the record's GPS
        // time, so 1000000000 gives 6400.
        db.Execute(
            "UPDATE Navigations SET Navigations.Tk = [tk]+86400 WHERE (((Navigations.SatCode)=2) AND "
            "((Navigations.Tk)<0));");
        db.Execute(
            "UPDATE Navigations SET Navigations.tom = [tk], Navigations.toe = [GPSTime] Mod 86400 WHERE "
            "(((Navigations.SatCode)=2));");
    });
}

void Step123(VC& v) { AddEachIgnored(v.Db(), "Recordset", {F("IsMovingBase", kBool)}); }

void Step124(VC& v) {
    auto& db = v.Db();
    // Keeps a choice already stored; the update below would set it back to True.
    if (db.FieldExists("Project", "QuaterLambda")) return;
    InTrans(db, [&] {
        Add(db, "Project", {F("QuaterLambda", kBool)});
        db.Execute(std::string("UPDATE Project SET ") + "QuaterLambda" + " = True");
    });
}

// The whole wavelengths the import took off each satellite's carrier phase,
// per band, from the epoch they were first taken off: the export adds them
// back so the written phase is the one the receiver measured.
void Step125(VC& v) {
    auto& db = v.Db();
    if (db.TableExists("PhaseOffsets")) return;
    InTrans(db, [&] {
        New(db, "PhaseOffsets",
            {F("FileID", kLong), F("SatNum", kByte), F("Band", kByte), F("GpsTimeBeg", kCur), F("Cycles", kDbl)});
        // The start time is part of the key, so a satellite and band of one file can have several
        // rows, each with the offset that applies from its own time on.
        Key(db, "PhaseOffsets", {"FileID", "SatNum", "Band", "GpsTimeBeg"});
    });
}

// The signal each band of a file was read with ("1C" of C1C), per system:
// the export writes the tracking codes the file came with.
void Step126(VC& v) {
    auto& db = v.Db();
    if (db.TableExists("SignalCodes")) return;
    InTrans(db, [&] {
        New(db, "SignalCodes", {F("FileID", kLong), F("SysIndex", kByte), F("Band", kByte), T("Signal", 2)});
        // One signal for each band of a system in a file. The two characters are the band digit
        // and the tracking letter, without the leading letter of the observation type.
        Key(db, "SignalCodes", {"FileID", "SysIndex", "Band"});
    });
}

// The navigation file's own accuracy field, transmission time and fit
// interval of each record, written back by the export as read; Null for
// records stored before (the export then writes its former defaults). The
// receiver's time tag of an epoch the import moved onto whole seconds
// (seconds from GPSTime; Null for none). The observation blobs of this
// version also take codes to 0.1 mm, the RINEX indicators and the range
// shift of a moved epoch, which older programs cannot read: the version
// keeps them from opening such a project; older blobs read as before.
void Step127(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        // Accuracy stands for all three fields, which are added in one call. No value is written
        // to existing rows: Null is what tells them from records read with these fields.
        if (!db.FieldExists("Navigations", "Accuracy"))
            Add(db, "Navigations", {F("Accuracy", kDbl), F("TransmitTime", kDbl), F("FitInterval", kDbl)});
        if (!db.FieldExists("Epochs", "TimeTag")) Add(db, "Epochs", {F("TimeTag", kDbl)});
    });
}

// The project's own readout system ("Set as project system"): the
// CoordSysID of its AldoraCoordSys row, 0 for none (the map then shows the
// project's first system).
void Step128(VC& v) {
    auto& db = v.Db();
    if (db.FieldExists("Project", "ReadoutCoordSysID")) return;
    InTrans(db, [&] {
        Add(db, "Project", {F("ReadoutCoordSysID", kLong)});
        // Sets 0, the value for none, so that readers need not deal with an empty field.
        db.Execute("UPDATE Project SET ReadoutCoordSysID = 0");
    });
}

// A solution of one receiver positioned alone (precise point positioning)
// names its record set (RecID; 0 for a vector's solutions) and the frame and
// epoch its positions are in (Frame, e.g. "IGS20 at 2020.4808").
void Step129(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        if (!db.FieldExists("Solution", "RecID")) Add(db, "Solution", {F("RecID", kLong)});
        if (!db.FieldExists("Solution", "Frame")) Add(db, "Solution", {T("Frame", 64)});
        // Touches only empty values, so a project that already has the field keeps the record sets
        // its solutions name. Frame gets no such value and stays empty for old solutions.
        db.Execute("UPDATE Solution SET RecID = 0 WHERE RecID IS NULL");
    });
}

// A single receiver's position that mzprocess stored as a reference point
// (group "PPP") held the correlations of X, Y and Z in SXY, SXZ and SYZ,
// where every reference point keeps covariances (m²) and the adjustment
// weights by them: they become the covariances they stood for. No other
// reference point is touched.
void Step130(VC& v) {
    auto& db = v.Db();
    // The note must begin with this text exactly, case included. Together with the group it marks
    // the rows to convert, so the text may not follow a later change of wording: it has to match
    // what is stored in projects.
    static constexpr std::string_view kWrittenBy = "precise point positioning by mzprocess:";
    InTrans(db, [&] {
        // Collected as a list, since more than one group can bear the name. With none the list is
        // empty and no point is changed.
        std::vector<int64_t> groups;
        for (auto g = db.OpenRecordset("SELECT GroupID FROM ReferenceGroup WHERE GroupName = 'PPP'"); !g->Eof(); g->MoveNext())
            groups.push_back(g->GetInteger("GroupID"));
        auto rs = db.OpenRecordset("ReferencePoint");
        for (; !rs->Eof(); rs->MoveNext()) {
            if (std::find(groups.begin(), groups.end(), rs->GetInteger("GroupID")) == groups.end()) continue;
            if (rs->GetValue("Comment").IsNull() || !rs->GetString("Comment").starts_with(kWrittenBy)) continue;
            // All six values are read before the row is edited, so each product is built from the
            // stored numbers.
            const double sx = rs->GetDouble("SX"), sy = rs->GetDouble("SY"), sz = rs->GetDouble("SZ");
            const double cxy = rs->GetDouble("SXY"), cxz = rs->GetDouble("SXZ"), cyz = rs->GetDouble("SYZ");
            rs->Edit();
            // Correlation times both standard deviations: 0.5 with 0.02 m and 0.03 m gives 0.0003
            // m². Nothing in the row tells that it has been converted, so a second run would scale
            // it again; the version number is what limits this to once.
            rs->SetValue("SXY", cxy * sx * sy);
            rs->SetValue("SXZ", cxz * sx * sz);
            rs->SetValue("SYZ", cyz * sy * sz);
            rs->Update();
        }
    });
}

// The RINEX clock files a project keeps for precise point positioning, each
// whole and gzip-packed (Contents) with its span in GPS seconds, so that they
// travel with the project file to the processing.
void Step131(VC& v) {
    auto& db = v.Db();
    // With the table present there is nothing to do, and files kept in it stay.
    if (db.TableExists("PreciseClock_File")) return;
    InTrans(db, [&] {
        New(db, "PreciseClock_File",
            {F("ClockFileID", kCounter), T("FileName", 255), F("GPSTimeBeg", kCur), F("GPSTimeEnd", kCur), F("Interval", kDbl),
             F("NumSat", kInt), F("Contents", kBin)});
        Key(db, "PreciseClock_File", {"ClockFileID"});
    });
}

// Stream imports (RTCM 3, CMR, u-blox) stored their file's name with the
// format's extension added again ("log.ubx.ubx"), which every list and
// account showed: the added one goes. Rows of a name without the
// extension ("log" + ".ubx") are what the file was called there and keep it.
void Step132(VC& v) {
    auto& db = v.Db();
    // Type number of the import and the extension it added. The query below names the same three
    // numbers, so a new pair has to be entered in both places.
    static constexpr std::pair<int, std::string_view> kAdded[] = {{6, ".rtcm3"}, {7, ".cmr"}, {8, ".ubx"}};
    InTrans(db, [&] {
        auto rs = db.OpenRecordset("SELECT FileID, FileName, OrigFileTyp FROM RinexFiles WHERE OrigFileTyp IN (6, 7, 8)");
        for (; !rs->Eof(); rs->MoveNext()) {
            if (rs->GetValue("FileName").IsNull()) continue;
            const std::string name = rs->GetString("FileName");
            const int type = rs->GetInteger("OrigFileTyp");
            for (const auto& [t, ext] : kAdded) {
                // The extension to be removed must match in lower case, as the import wrote it,
                // and at least one character must remain before the two. "log.ubx.ubx" has 11
                // characters, more than twice 4, and goes on; ".ubx.ubx" has just 8 and stays. The
                // length check also keeps the subtraction in the next lines from going below zero.
                if (t != type || name.size() <= 2 * ext.size() || !name.ends_with(ext)) continue;
                const std::string kept = name.substr(0, name.size() - ext.size());
                // The file's own extension may be in capitals: "LOG.UBX.ubx" becomes "LOG.UBX".
                // For "survey.ubx" the rest is "survey", whose last four characters are "rvey", so
                // the name is left as it is.
                if (text::ToLowerAscii(kept.substr(kept.size() - ext.size())) != ext) continue;
                rs->Edit();
                rs->SetValue("FileName", kept);
                rs->Update();
            }
        }
    });
}

// The observation blobs of this version keep a band's signal strength at
// the precision it arrived in (RINEX's decimals, RTCM's 1/16 and 1/4 dB-Hz)
// beside the whole value, which older programs cannot read: the version
// keeps them from opening such a project. Strengths stored before stay the
// whole values they were kept as; nothing is rewritten.
void Step133(VC&) {}

// The products a project keeps for its processing beside the clock files
// (ANTEX and NGS calibrations, code biases, ocean loading, Earth rotation),
// each whole and gzip-packed (Contents) with its kind and what it holds, so
// that they travel with the project file to the processing.
void Step134(VC& v) {
    auto& db = v.Db();
    // Built like Step131, but Kind tells several sorts of file apart within the one table.
    if (db.TableExists("Processing_File")) return;
    InTrans(db, [&] {
        New(db, "Processing_File",
            {F("ProcessingFileID", kCounter), T("FileName", 255), F("Kind", kInt), T("Summary", 255), F("Contents", kBin)});
        Key(db, "Processing_File", {"ProcessingFileID"});
    });
}

// A receiver positioned alone keeps with its point what its solution used:
// the epochs solved of those of its data and the first and last of them
// (EpochsUsed, EpochCount, GPSTimeBeg, GPSTimeEnd), which the site report
// gives. Points stored before have the counts in their note ("...; epochs
// used 2853 of 2880; ...") and take them from it; their span stays 0 (the
// report then takes their data's).
void Step135(VC& v) {
    auto& db = v.Db();
    InTrans(db, [&] {
        // Each field is looked for by itself, so a project with some of the four gets just the
        // others.
        for (const char* name : {"EpochsUsed", "EpochCount"})
            if (!db.FieldExists("ReferencePoint", name)) Add(db, "ReferencePoint", {F(name, kLong)});
        for (const char* name : {"GPSTimeBeg", "GPSTimeEnd"})
            if (!db.FieldExists("ReferencePoint", name)) Add(db, "ReferencePoint", {F(name, kCur)});
        // Sets all points to 0 without a condition, those with counts as well. It has to run
        // before the loop below, which then writes the counts it can read from the notes.
        db.Execute("UPDATE ReferencePoint SET EpochsUsed = 0, EpochCount = 0, GPSTimeBeg = 0, GPSTimeEnd = 0");
        std::vector<int64_t> groups;
        for (auto g = db.OpenRecordset("SELECT GroupID FROM ReferenceGroup WHERE GroupName = 'PPP'"); !g->Eof(); g->MoveNext())
            groups.push_back(g->GetInteger("GroupID"));
        auto rs = db.OpenRecordset("ReferencePoint");
        for (; !rs->Eof(); rs->MoveNext()) {
            // Group and beginning of the note are both asked for, the same test as in Step130, so
            // a point that merely sits in the group keeps its 0.
            if (std::find(groups.begin(), groups.end(), rs->GetInteger("GroupID")) == groups.end()) continue;
            const std::string note = rs->GetValue("Comment").IsNull() ? std::string() : rs->GetString("Comment");
            if (!note.starts_with("precise point positioning by mzprocess:")) continue;
            const size_t at = note.find("; epochs used ");
            int used = 0, count = 0;
            // 14 is the length of "; epochs used ", so reading starts at the first number. "2853
            // of 2880; ..." gives 2853 and 2880 and stops at the semicolon. A note without the
            // phrase, or without both numbers, leaves the row at 0 and is no error.
            if (at == std::string::npos || std::sscanf(note.c_str() + at + 14, "%d of %d", &used, &count) != 2) continue;
            rs->Edit();
            rs->SetValue("EpochsUsed", used);
            rs->SetValue("EpochCount", count);
            rs->Update();
        }
    });
}

// The number repeats what the position in the table already says. It is there so that a step left
// out or put in the wrong place is noticed by RegisterProjectUpgradeSteps.
struct NamedStep {
    int number;
    void (*run)(VC&);
};

// A new step goes at the end with the next number, and the count below rises with it. Numbers 37,
// 65, 78 and 79 have no work to do but keep their entry, since projects store the number of the
// last step they passed.
const NamedStep kUpgradeSteps[] = {
    {1, Step1},     {2, Step2},     {3, Step3},     {4, Step4},     {5, Step5},     {6, Step6},     {7, Step7},
    {8, Step8},     {9, Step9},     {10, Step10},   {11, Step11},   {12, Step12},   {13, Step13},   {14, Step14},
    {15, Step15},   {16, Step16},   {17, Step17},   {18, Step18},   {19, Step19},   {20, Step20},   {21, Step21},
    {22, Step22},   {23, Step23},   {24, Step24},   {25, Step25},   {26, Step26},   {27, Step27},   {28, Step28},
    {29, Step29},   {30, Step30},   {31, Step31},   {32, Step32},   {33, Step33},   {34, Step34},   {35, Step35},
    {36, Step36},   {37, Nothing},  {38, Step38},   {39, Step39},   {40, Step40},   {41, Step41},   {42, Step42},
    {43, Step43},   {44, Step44},   {45, Step45},   {46, Step46},   {47, Step47},   {48, Step48},   {49, Step49},
    {50, Step50},   {51, Step51},   {52, Step52},   {53, Step53},   {54, Step54},   {55, Step55},   {56, Step56},
    {57, Step57},   {58, Step58},   {59, Step59},   {60, Step60},   {61, Step61},   {62, Step62},   {63, Step63},
    {64, Step64},   {65, Nothing},  {66, Step66},   {67, Step67},   {68, Step68},   {69, Step69},   {70, Step70},
    {71, Step71},   {72, Step72},   {73, Step73},   {74, Step74},   {75, Step75},   {76, Step76},   {77, Step77},
    {78, Nothing},  {79, Nothing},  {80, Step80},   {81, Step81},   {82, Step82},   {83, Step83},   {84, Step84},
    {85, Step85},   {86, Step86},   {87, Step87},   {88, Step88},   {89, Step89},   {90, Step90},   {91, Step91},
    {92, Step92},   {93, Step93},   {94, Step94},   {95, Step95},   {96, Step96},   {97, Step97},   {98, Step98},
    {99, Step99},   {100, Step100}, {101, Step101}, {102, Step102}, {103, Step103}, {104, Step104}, {105, Step105},
    {106, Step106}, {107, Step107}, {108, Step108}, {109, Step109}, {110, Step110}, {111, Step111}, {112, Step112},
    {113, Step113}, {114, Step114}, {115, Step115}, {116, Step116}, {117, Step117}, {118, Step118}, {119, Step119},
    {120, Step120}, {121, Step121}, {122, Step122}, {123, Step123}, {124, Step124}, {125, Step125}, {126, Step126},
    {127, Step127}, {128, Step128}, {129, Step129}, {130, Step130}, {131, Step131}, {132, Step132}, {133, Step133},
    {134, Step134}, {135, Step135},
};
// Stops the build when an entry is added or lost without the count being changed too. The order of
// the entries is checked at run time.
static_assert(std::size(kUpgradeSteps) == 135);

}  // namespace

void RegisterProjectUpgradeSteps(TQVX_VersionControl& vc) {
    int expected = 1;
    for (const NamedStep& s : kUpgradeSteps) {
        // With 12 and 13 exchanged the loop expects 12, meets 13 and throws, before a step could
        // be registered under a wrong version. The steps ahead of it have been added by then, so
        // vc is not to be used after the exception.
        if (s.number != expected++) throw ExceptionQVX("Upgrade steps out of order");
        // The number itself is not passed on; a step's version follows from the order of these
        // calls, and the count of them is what a current project has to match.
        vc.AddStep(s.run);
    }
}

}  // namespace qvx
