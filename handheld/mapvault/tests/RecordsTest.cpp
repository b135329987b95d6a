// The records of the map object model: database time, names, the 43-column
// coordinate row, the 26-column shape row, shape rules and members,
// attributes, styles, layers, resources and spectrum tests.
#include "TestDatabase.h"

#include "records/GeodeticType.h"
#include "records/Layer.h"
#include "records/MapStyle.h"
#include "records/Shape.h"
#include "records/RadioScan.h"

#include <dbschema/TimeIDGenerator.h>
#include <utils/ValueConversion.h>

#include <cmath>
#include <limits>

namespace q7kdatabase {
// Reaches the row operations that the map database class uses.
struct RecordRowAccess {
    // These functions pass the statement and result pointer straight on, so a test sees the
    // record's own DBRes as well as the SQLite code left in *rc.
    static DBRes Save(Coords& c, sqlite3_stmt* s, int* rc) { return c.SaveToDB(s, rc); }
    static DBRes Load(Coords& c, sqlite3_stmt* s) { return c.LoadFromDB(s); }
    // isNew tells an insert from an update; with false the shape leaves its counters unbound.
    static DBRes Save(SimpleShape& c, sqlite3_stmt* s, int* rc, bool isNew) { return c.SaveToDB(s, rc, isNew); }
    static DBRes Load(SimpleShape& c, sqlite3_stmt* s) { return c.LoadFromDB(s); }
};
}  // namespace q7kdatabase

namespace mvtest {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The column order is part of the contract: the insert has 43 placeholders in this order and
// loading takes SELECT * by position. The NOT NULL on CoordSysID is what makes a save without a
// coordinate system fail in CoordsSaveRules.
const char* const kCoordsTable =
    "CREATE TABLE Coords (ID BLOB(16) NOT NULL PRIMARY KEY, Name TEXT, CTime REAL, GeomObjID BLOB(16), CoordsNum INT, "
    "BaseCoordsID BLOB(16), BaseObjectID BLOB(16), AntID TEXT, AntHeight REAL, AntHeightMode INT, CoordsType INT, "
    "CoordSysID BLOB(16) NOT NULL, DataType INT, R1 REAL, R2 REAL, R3 REAL, ErrorType INT, C1 REAL, C2 REAL, C3 REAL, "
    "C4 REAL, C5 REAL, C6 REAL, C7 REAL, C8 REAL, C9 REAL, C10 REAL, HDOP REAL, VDOP REAL, TDOP REAL, HRMS REAL, "
    "VRMS REAL, GPSSats INT, GLOSats INT, Epochs INT, ExData INT, Confidence REAL, Consistency REAL, Duration INT, "
    "ReferenceTime REAL, ProcType INT, RefStType INT, MShiftCounter INT)";

// The 26 columns match parameters ?1 to ?26 of the update statement in ShapeRoundTripAllColumns,
// so a moved column has to be moved there as well.
const char* const kShapesTable =
    "CREATE TABLE GeometryObjects (ID BLOB(16) NOT NULL PRIMARY KEY, Name TEXT, CTime REAL, OType INT, Layer "
    "BLOB(16), GeodeticType BLOB(16), Sign INT, Length REAL, Area REAL, RawCount INT DEFAULT 0, MediaCount INT "
    "DEFAULT 0, PicturesCount INT DEFAULT 0, CodeID INT, CodeName TEXT, CodeDescription TEXT, CodeCategory TEXT, "
    "CodeComment TEXT, Flags INT, Tag TEXT, SymbolID BLOB(16), Param1 REAL, PostProcState INT, SessionID BLOB(16), "
    "Notes TEXT, RefStType INT, ReportsCount INT DEFAULT 0)";

class Rows : public ::testing::Test {
protected:
    void SetUp() override {
        // The two record tables join the script before the database object is made, so that Create
        // builds them along with the rest.
        auto script = TestScript();
        script.push_back(kCoordsTable);
        script.push_back(kShapesTable);
        db = std::make_unique<TestDB>("160419", script);
        ASSERT_EQ(db->SetDBDir(dir.wide()), 0);
        ASSERT_EQ(db->Create(), 0);
    }
    // The clock is shared by the whole process; an empty function brings the system clock back, so
    // a replaced one can't leak into later tests.
    void TearDown() override { SetDBClock({}); }
    // The caller owns the statement and must finalize it. A failure is recorded but doesn't stop
    // the test.
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(db->PrepareQuery(sql, &s), 0);
        return s;
    }
    TempFolder dir;
    std::unique_ptr<TestDB> db;
};

TEST(DBTime, DaysFromTheClock) {
    using namespace std::chrono;
    // Oracle: `date -u -d ... +%s` / 86400 + 40587 gives the modified Julian day.
    struct Case {
        sys_time<milliseconds> t;
        double days;
    };
    // Worked for the first case: 946728000 s / 86400 = 10957.5 days since 1970, plus 40587 gives
    // 51544.5. The second is day zero of the scale, which checks times before 1970, and the third
    // checks that a single millisecond isn't lost.
    for (const Case& c :
         {Case{sys_days{year{2000} / January / 1} + hours{12}, 51544.5}, Case{sys_days{year{1858} / November / 17}, 0.0},
          Case{sys_days{year{2026} / December / 27} + milliseconds{1}, 61401.0 + MapObjectTime_MS}}) {
        // The lambda keeps its own copy of t, so the clock doesn't depend on the loop variable.
        SetDBClock([t = c.t] { return t; });
        EXPECT_DOUBLE_EQ(GetCurrentDBTime(), c.days);
    }
    SetDBClock({});
    // With the real clock back, the date command serves as an independent source.
    FILE* p = popen("date -u +%s", "r");
    long long now = 0;
    ASSERT_EQ(fscanf(p, "%lld", &now), 1);
    pclose(p);
    // Two seconds of tolerance cover the whole-second output of date and the time between the two
    // readings.
    EXPECT_NEAR(GetCurrentDBTime(), now / 86400.0 + 40587, 2.0 / 86400);
    // One millisecond as a fraction of a day: 1 / 86400000.
    EXPECT_DOUBLE_EQ(MapObjectTime_MS, 1.1574074074074074e-08);
}

TEST(MapObjects, BaseTypesAndNames) {
    MapObjectBase o;
    EXPECT_FALSE(o.GetID().IsSet());
    EXPECT_EQ(o.GetTime(), 0.0);
    EXPECT_EQ(o.GetObjectType(), 0);
    // Types run from 1 to 32. These three lie just outside or below the range and must leave the
    // type at 0.
    for (int t : {0, 33, -1}) {
        EXPECT_EQ(o.SetObjectTypeInt(t), 13);
        EXPECT_EQ(o.GetObjectType(), 0);
    }
    EXPECT_EQ(o.SetObjectTypeInt(32), 0);
    EXPECT_EQ(o.SetName("Z\xC3\xBCrich"), 0);
    EXPECT_EQ(std::u16string(o.GetName()), u"Zürich");
    // A lone lead byte is not valid UTF-8. The call fails and also clears the name, so the earlier
    // "Zürich" is not kept.
    EXPECT_EQ(o.SetName("\xC3"), 1);
    EXPECT_EQ(std::u16string(o.GetName()), u"");
    // Three names within one millisecond: 19, 23 and 27 characters.
    // The second call falls in the same second, the third in the same millisecond as the second.
    static int call;
    // The counter is static so that the clock lambda needs no capture, and is set back to 0 here
    // in case the test is repeated in one process.
    call = 0;
    dbschema::GetTimeIDGenerator().SetClock([] {
        const uint16_t ms = call++ == 0 ? 456 : 457;
        return dbschema::SYSTEMTIME{2026, 12, 0, 27, 1, 2, 3, ms};
    });
    // Starts the generator afresh, so names made earlier in the process can't lengthen the first
    // one.
    dbschema::GetTimeIDGenerator().Reset();
    std::vector<size_t> lengths;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(o.GenerateName(), 0);
        lengths.push_back(std::u16string(o.GetName()).size());
    }
    // The name grows just as far as it must to differ: "2026-12-27 01.02.03" has 19 characters,
    // ".457" makes 23 and the counter " 001" makes 27.
    EXPECT_EQ(lengths, (std::vector<size_t>{19, 23, 27}));
    EXPECT_EQ(std::u16string(o.GetName()), u"2026-12-27 01.02.03.457 001");
    // The generator is shared, so the local clock is put back before other objects ask it for
    // names.
    dbschema::GetTimeIDGenerator().SetClock(&dbschema::TimeIDGenerator::LocalTime);
    MapObjectBase n;
    ASSERT_EQ(n.Init(), 0);
    EXPECT_TRUE(n.GetID().IsSet());
    EXPECT_GT(n.GetTime(), 60000.0);
    GeodeticType g;
    // A geodetic type can't be given a generated name; the call answers 25.
    EXPECT_EQ(g.GenerateName(), 25);
    EXPECT_EQ(g.GetObjectType(), 13);
    MapResource r;
    EXPECT_EQ(r.SetObjectTypeInt(9), 0);
    // A refused type doesn't leave the 9 set just before: the resource falls back to 7.
    // MapObjectBase above keeps its old value instead.
    EXPECT_EQ(r.SetObjectTypeInt(12), 13);
    EXPECT_EQ(r.GetObjectType(), 7);
    Shape s;
    // 9 is a resource type, so a shape refuses it although it lies within 1 to 32.
    EXPECT_EQ(s.SetObjectTypeInt(9), 13);
}

TEST_F(Rows, CoordsRoundTripAllColumns) {
    // The values differ from column to column where the type allows, so that two swapped columns
    // show up as a mismatch.
    Coords c;
    c.SetName(u"P1 obs");
    c.SetTime(61000.125);
    c.SetGeomID(Util::RandomUuid());
    c.SetShapeOrder(3);
    c.SetBaseCoordsID(Util::RandomUuid());
    c.SetBasePointID(Util::RandomUuid());
    c.SetAntennaID(u"ANT-1");
    c.SetAntennaHeight(1.8);
    // 2 is the highest mode that survives loading; the second half of the test stores 3 and reads
    // 0. Likewise 17 for the coordinate type and 1 for the error type.
    c.SetAntennaHeightMeasMode(2);
    c.SetCoordsType(17);
    c.SetCoordSysID(Util::RandomUuid());
    c.SetDataType(6);
    c.SetR1(0.81);
    c.SetR2(-1.2);
    c.SetR3(312.5);
    c.SetErrorType(1);
    // Ten different values, from 0.0001 up to 0.001, reveal a shift by one among C1 to C10.
    for (int i = 0; i < 10; ++i) c.SetC(i, 1e-4 * (i + 1));
    // 0.5, 0.75 and 1.25 are exact in binary, so the float members come back unchanged from a REAL
    // column.
    c.SetHDop(0.5f);
    c.SetVDop(0.75f);
    c.SetTDop(1.25f);
    c.SetHRMS(0.011);
    c.SetVRMS(0.017);
    c.SetGPSSatsCount(9);
    c.SetGLOSatsCount(7);
    c.SetEpochsCount(120);
    // Two of the three flags are set and IsValidated is left out, so loading has to tell them
    // apart.
    c.SetCorrectedForTilt(true);
    c.SetIsAutoCompleted(true);
    c.SetConfidence(0.95);
    c.SetConsistency(0.5);
    c.SetDuration(60);
    c.SetReferenceTime(61000.5);
    c.SetCoordinateSource(4);
    c.SetRefStationType(2);
    c.SetMShiftCounter(5);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(db->CreateInsertQuery(&insert, "Coords", 43, 1), 0);
    int rc = 0;
    // Saving binds the values and runs the statement itself, hence SQLITE_DONE in rc.
    ASSERT_EQ(RecordRowAccess::Save(c, insert, &rc), 0);
    EXPECT_EQ(rc, SQLITE_DONE);
    sqlite3_finalize(insert);
    sqlite3_stmt* select = Prepare("SELECT * FROM Coords");
    // Loading reads the current row and doesn't step, so the statement must already stand on one.
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    Coords b;
    ASSERT_EQ(RecordRowAccess::Load(b, select), 0);
    sqlite3_finalize(select);
    // No ID was set above; the comparison uses the one that c holds after saving.
    EXPECT_EQ(b.GetID(), c.GetID());
    EXPECT_EQ(std::u16string(b.GetName()), u"P1 obs");
    EXPECT_EQ(b.GetTime(), 61000.125);
    EXPECT_EQ(b.GetGeomID(), c.GetGeomID());
    EXPECT_EQ(b.GetShapeOrder(), 3);
    EXPECT_EQ(b.GetBaseCoordsID(), c.GetBaseCoordsID());
    EXPECT_EQ(b.GetBasePointID(), c.GetBasePointID());
    EXPECT_EQ(std::u16string(b.GetAntennaID()), u"ANT-1");
    EXPECT_EQ(b.GetAntennaHeight(), 1.8);
    EXPECT_EQ(b.GetAntennaHeightMeasMode(), 2);
    EXPECT_EQ(b.GetCoordsType(), 17);
    EXPECT_EQ(b.GetCoordSysID(), c.GetCoordSysID());
    EXPECT_EQ(b.GetDataType(), 6);
    EXPECT_EQ(b.GetR1(), 0.81);
    EXPECT_EQ(b.GetR2(), -1.2);
    EXPECT_EQ(b.GetR3(), 312.5);
    EXPECT_EQ(b.GetErrorType(), 1);
    // Exact comparison is right here, as SQLite stores a REAL as the same 8-byte double.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(b.GetC(i), c.GetC(i));
    EXPECT_EQ(b.GetHDop(), 0.5f);
    EXPECT_EQ(b.GetVDop(), 0.75f);
    EXPECT_EQ(b.GetTDop(), 1.25f);
    EXPECT_EQ(b.GetHRMS(), 0.011);
    EXPECT_EQ(b.GetVRMS(), 0.017);
    EXPECT_EQ(b.GetGPSSatsCount(), 9);
    EXPECT_EQ(b.GetGLOSatsCount(), 7);
    EXPECT_EQ(b.GetEpochsCount(), 120);
    EXPECT_TRUE(b.GetCorrectedForTilt());
    EXPECT_FALSE(b.GetIsValidated());
    EXPECT_TRUE(b.GetIsAutoCompleted());
    EXPECT_EQ(b.GetConfidence(), 0.95);
    EXPECT_EQ(b.GetConsistency(), 0.5);
    EXPECT_EQ(b.GetDuration(), 60);
    EXPECT_EQ(b.GetReferenceTime(), 61000.5);
    EXPECT_EQ(b.GetCoordinateSource(), 4);
    EXPECT_EQ(b.GetRefStationType(), 2);
    EXPECT_EQ(b.GetMShiftCounter(), 5);
    // The type is not a column of the table; it belongs to the class.
    EXPECT_EQ(b.GetObjectType(), 4);
    // Out-of-range stored values read as 0; NULL texts as empty.
    ASSERT_EQ(db->RunScript("UPDATE Coords SET AntHeightMode=3, CoordsType=18, DataType=-1, ErrorType=2, AntID=NULL, "
                            "Name=NULL"),
              0);
    // Loads into the same record, so the zeros and the empty text below also prove that the
    // earlier values were overwritten.
    select = Prepare("SELECT * FROM Coords");
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    ASSERT_EQ(RecordRowAccess::Load(b, select), 0);
    sqlite3_finalize(select);
    EXPECT_EQ(b.GetAntennaHeightMeasMode(), 0);
    EXPECT_EQ(b.GetCoordsType(), 0);
    EXPECT_EQ(b.GetDataType(), 0);
    EXPECT_EQ(b.GetErrorType(), 0);
    EXPECT_EQ(std::u16string(b.GetAntennaID()), u"");
    // A result with too few columns is refused with 1 before the record is changed, so R1 still
    // equals the copy taken here. A shape behaves differently and is reset, as
    // ShapeRoundTripAllColumns shows.
    select = Prepare("SELECT ID FROM Coords");
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    Coords untouched = b;
    EXPECT_EQ(RecordRowAccess::Load(b, select), 1);
    EXPECT_EQ(b.GetR1(), untouched.GetR1());
    sqlite3_finalize(select);
}

TEST_F(Rows, CoordsSaveRules) {
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(db->CreateInsertQuery(&insert, "Coords", 43, 1), 0);
    int rc = 0;
    // The refusals come one at a time: first no owning shape, then no place for the SQLite code,
    // then a coordinate that is not a number. One statement serves for the whole test, so a
    // refused save must leave it usable.
    Coords c;
    c.SetCoordSysID(Util::RandomUuid());
    EXPECT_EQ(RecordRowAccess::Save(c, insert, &rc), 13);  // no owning shape
    c.SetGeomID(Util::RandomUuid());
    EXPECT_EQ(RecordRowAccess::Save(c, insert, nullptr), 13);
    // NaN in a main coordinate makes the row worthless, so the save fails with 12 instead of
    // storing 0.
    c.SetR2(kNaN);
    EXPECT_EQ(RecordRowAccess::Save(c, insert, &rc), 12);
    // The refused save has already filled in the ID and the time, so a later attempt continues
    // with a record that has both.
    EXPECT_TRUE(c.GetID().IsSet());
    EXPECT_GT(c.GetTime(), 0.0);
    c.SetR2(1.0);
    // Bad quality figures don't stop a save but are cleared as a group: one NaN among the C values
    // also resets the error type from 1 to 0, and a NaN HRMS takes the valid VRMS of 0.25 with it.
    c.SetErrorType(1);
    c.SetCyz(kNaN);
    c.SetHRMS(kNaN);
    c.SetVRMS(0.25);
    c.SetTDop(static_cast<float>(kNaN));
    ASSERT_EQ(RecordRowAccess::Save(c, insert, &rc), 0);
    // The clearing happens in the record itself and not just in the row, so memory and file agree
    // afterwards.
    EXPECT_EQ(c.GetCyz(), 0.0);
    EXPECT_EQ(c.GetErrorType(), 0);
    EXPECT_EQ(c.GetVRMS(), 0.0);
    EXPECT_EQ(c.GetHRMS(), 0.0);
    EXPECT_EQ(c.GetTDop(), 0.0f);
    EXPECT_EQ(Sqlite3(dir.file("test.db3"), "select C5,ErrorType,HRMS,VRMS,TDOP from Coords"), "0.0|0|0.0|0.0|0.0\n");
    Coords noSystem;
    noSystem.SetGeomID(Util::RandomUuid());
    // The missing coordinate system is caught by the table's NOT NULL and not by the record, so
    // the result is the general 1 and the reason is in rc.
    EXPECT_EQ(RecordRowAccess::Save(noSystem, insert, &rc), 1);
    // The mask reduces an extended code to its primary one: SQLITE_CONSTRAINT_NOTNULL is 1299, and
    // 1299 & 0xFF = 19, which is SQLITE_CONSTRAINT.
    EXPECT_EQ(rc & 0xFF, SQLITE_CONSTRAINT);
    sqlite3_finalize(insert);
    Coords f;
    // The pointer form returns null for an unset ID, so callers must test it before use.
    EXPECT_EQ(f.GetPBaseCoordsID(), nullptr);
    const auto id = Util::RandomUuid();
    f.SetBaseCoordsID(id);
    ASSERT_NE(f.GetPBaseCoordsID(), nullptr);
    EXPECT_EQ(*f.GetPBaseCoordsID(), id);
    // An invalid type is turned into 0 by the setter as well, not just on loading.
    f.SetCoordsType(-1);
    EXPECT_EQ(f.GetCoordsType(), 0);
}

TEST_F(Rows, ShapeRoundTripAllColumns) {
    // Type 30 is the circle, the type that takes a radius; with another one SetRadius below would
    // answer 42.
    Shape s(30);
    s.SetName(u"Tank");
    s.SetTime(61000.75);
    s.SetLayer(Util::RandomUuid());
    s.SetGeodeticType(Util::RandomUuid());
    s.SetLength(12.5);
    s.SetArea(3.25);
    s.SetCodeID(42);
    s.SetCodeName(u"TNK");
    s.SetCodeDescription(u"Water tank");
    s.SetCodeCategory(u"Utilities");
    s.SetCodeComment(u"checked");
    // Two flags are set and the base point flag isn't, so that loading has to separate them.
    s.SetClosed(true);
    s.SetIsProcessingPending(true);
    s.SetTag(u"T-7");
    s.SetSignID(Util::RandomUuid());
    ASSERT_EQ(s.SetRadius(4.5), 0);
    s.SetCurrentCoordinateType(2);
    s.SetSessionID(Util::RandomUuid());
    s.SetNotes(u"north side");
    s.SetRefStationType(1);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(db->CreateInsertQuery(&insert, "GeometryObjects", 26, 1), 0);
    int rc = 0;
    // true marks a new row, for which the counters are written as well.
    ASSERT_EQ(RecordRowAccess::Save(s, insert, &rc, true), 0);
    sqlite3_finalize(insert);
    sqlite3_stmt* select = Prepare("SELECT * FROM GeometryObjects");
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    Shape b;
    ASSERT_EQ(RecordRowAccess::Load(b, select), 0);
    sqlite3_finalize(select);
    EXPECT_EQ(b.GetID(), s.GetID());
    EXPECT_EQ(std::u16string(b.GetName()), u"Tank");
    EXPECT_EQ(b.GetTime(), 61000.75);
    EXPECT_EQ(b.GetObjectType(), 30);
    EXPECT_EQ(b.GetLayer(), s.GetLayer());
    EXPECT_EQ(b.GetGeodeticType(), s.GetGeodeticType());
    EXPECT_EQ(b.GetLength(), 12.5);
    EXPECT_EQ(b.GetArea(), 3.25);
    // A new shape without resources has its four counters at 0.
    EXPECT_EQ(b.GetRawCount() + b.GetMediaCount() + b.GetPictureCount() + b.GetReportsCount(), 0);
    EXPECT_EQ(b.GetCodeID(), 42);
    EXPECT_EQ(b.GetCodeName(), u"TNK");
    EXPECT_EQ(b.GetCodeDescription(), u"Water tank");
    EXPECT_EQ(b.GetCodeCategory(), u"Utilities");
    EXPECT_EQ(b.GetCodeComment(), u"checked");
    EXPECT_TRUE(b.GetClosed());
    EXPECT_TRUE(b.GetIsProcessingPending());
    EXPECT_FALSE(b.GetIsBasePoint());
    EXPECT_EQ(b.GetTag(), u"T-7");
    EXPECT_EQ(b.GetSignID(), s.GetSignID());
    EXPECT_EQ(b.GetRadius(), 4.5);
    EXPECT_EQ(b.GetCurrentCoordinateType(), 2);
    EXPECT_EQ(b.GetSessionID(), s.GetSessionID());
    EXPECT_EQ(b.GetNotes(), u"north side");
    EXPECT_EQ(b.GetRefStationType(), 1);
    // The radius lands in Param1. Sign stays 0 because SetSignID goes to the SymbolID column.
    EXPECT_EQ(Sqlite3(dir.file("test.db3"), "select Sign,Param1,RawCount,ReportsCount from GeometryObjects"), "0|4.5|0|0\n");
    // An update binds no counters: the stored ones stay.
    ASSERT_EQ(db->RunScript("UPDATE GeometryObjects SET RawCount=4, PicturesCount=2"), 0);
    // An unbound parameter is NULL in SQLite, so coalesce(?10,RawCount) with a stored 4 gives 4
    // again. The numbers follow the column order of the insert, with ?1 moved to the WHERE clause,
    // so the same binding code serves both statements.
    sqlite3_stmt* update = Prepare(
        "UPDATE GeometryObjects SET Name=?2,CTime=?3,OType=?4,Layer=?5,GeodeticType=?6,Sign=?7,Length=?8,Area=?9,"
        "RawCount=coalesce(?10,RawCount),MediaCount=coalesce(?11,MediaCount),PicturesCount=coalesce(?12,"
        "PicturesCount),CodeID=?13,CodeName=?14,CodeDescription=?15,CodeCategory=?16,CodeComment=?17,Flags=?18,Tag=?19,"
        "SymbolID=?20,Param1=?21,PostProcState=?22,SessionID=?23,Notes=?24,RefStType=?25,ReportsCount=coalesce(?26,"
        "ReportsCount) WHERE ID=?1");
    s.SetName(u"Tank 2");
    ASSERT_EQ(RecordRowAccess::Save(s, update, &rc, false), 0);
    sqlite3_finalize(update);
    // The name has changed while 4 and 2 are still there, although the shape in memory knows
    // nothing of them.
    EXPECT_EQ(Sqlite3(dir.file("test.db3"), "select Name,RawCount,PicturesCount from GeometryObjects"), "Tank 2|4|2\n");
    // A radius stored on a shape that is no circle is not read.
    ASSERT_EQ(db->RunScript("UPDATE GeometryObjects SET OType=5, Param1=3.0"), 0);
    select = Prepare("SELECT * FROM GeometryObjects");
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    ASSERT_EQ(RecordRowAccess::Load(b, select), 0);
    EXPECT_EQ(b.GetParamsCount(), 0u);
    // Counters, unlike the radius, are read for this type too: the 4 set by the script arrives.
    EXPECT_EQ(b.GetRawCount(), 4);
    sqlite3_finalize(select);
    select = Prepare("SELECT ID,Name FROM GeometryObjects");
    ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
    // Two columns are too few, so loading gives 1. The shape is reset on the way and loses its ID,
    // whereas a Coords record stays as it was.
    EXPECT_EQ(RecordRowAccess::Load(b, select), 1);
    EXPECT_FALSE(b.GetID().IsSet());
    sqlite3_finalize(select);
}

TEST(CoordsLists, BaseStationAdjustmentEntries) {
    BaseStationAdjustmentCoords entry;
    CoordsAndIDTime source;
    source.ID = Util::RandomUuid();
    source.CoordSysID = Util::RandomUuid();
    source.R1 = 1.5;
    source.CTime = 61000.0;
    // Setting an element copies its values and marks it in Flags: this one adds 4 and the other
    // adds 8, and 4 | 8 = 12.
    entry.SetElement1(source);
    EXPECT_EQ(entry.Flags, 4);
    EXPECT_EQ(entry.Coords[1].R1, 1.5);
    EXPECT_EQ(entry.Coords[1].CTime, 61000.0);
    EXPECT_TRUE(entry.Coords[1].ID.is_nil());  // the id is not copied
    entry.SetElement3(source);
    EXPECT_EQ(entry.Flags, 12);
    // Set by hand, since SetElement3 doesn't copy it; otherwise the nil check after ResetEntry
    // would prove nothing.
    entry.Coords[3].ID = source.ID;
    entry.ResetEntry();
    EXPECT_EQ(entry.Flags, 0);
    EXPECT_TRUE(entry.Coords[3].ID.is_nil());
    // Clears the coordinate values and the system but keeps the record's own ID.
    source.ResetCoords();
    EXPECT_TRUE(source.CoordSysID.is_nil());
    EXPECT_EQ(source.R1, 0.0);
    EXPECT_FALSE(source.ID.is_nil());
}

TEST(Shapes, TypeRulesMembersAndCoordinates) {
    // The constructor can't report an error, so a type that is no shape, such as 9 or 2, becomes
    // 18.
    Shape fallback(9);
    EXPECT_EQ(fallback.GetObjectType(), 18);
    EXPECT_EQ(fallback.SetObjectTypeInt(30), 0);
    EXPECT_EQ(Shape(2).GetObjectType(), 18);
    // Members by the shape rules: (shape type, member type, result).
    struct Case {
        int shape, member;
        DBRes result;
    };
    // What a shape accepts depends on both types: 24 takes 0, 23 and even another 24 but not 21,
    // while 18 refuses a plain 1. Member types outside the known range, 33 and -1, get the same 39
    // and are not looked up.
    for (const Case& c : {Case{30, 1, 0}, Case{30, 0, 39}, Case{24, 0, 0}, Case{24, 23, 0}, Case{24, 24, 0}, Case{24, 21, 39},
                          Case{5, 1, 0}, Case{5, 15, 39}, Case{29, 0, 39}, Case{26, 30, 39}, Case{26, 15, 0}, Case{18, 1, 39},
                          Case{24, 33, 39}, Case{24, -1, 39}}) {
        Shape s(c.shape);
        // A position of -1 appends.
        EXPECT_EQ(s.AddObject(Util::RandomUuid(), c.member, -1), c.result) << c.shape << " " << c.member;
    }
    Shape point(1);
    Coords c;
    // The shape stores a copy and writes its own ID into it; c itself stays without an owner and
    // can be added again below.
    EXPECT_EQ(point.AddCoords(c), 0);
    EXPECT_EQ(point.GetCoords(0)->GetGeomID(), point.GetID());
    EXPECT_EQ(Shape(5).AddCoords(c), 39);
    EXPECT_EQ(SimpleShape().AddCoords(c), 39);  // no type yet
    point.AddCoords(c);
    point.AddCoords(c);
    const auto id = Util::RandomUuid();
    // A new ID must be passed on to the stored coordinates, or they would still name the old shape
    // as their owner.
    point.SetID(id);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(point.GetCoords(static_cast<int>(i))->GetGeomID(), id);
    // An index equal to the count gives null.
    EXPECT_EQ(point.GetCoords(3), nullptr);

    Shape set(24);
    const auto a = Util::RandomUuid(), b = Util::RandomUuid(), cc = Util::RandomUuid(), d = Util::RandomUuid();
    for (const auto& m : {a, b, cc}) ASSERT_EQ(set.AddObject(m, 1, -1), 0);
    // Inserting at 1 moves the later members up: a, b, cc becomes a, d, b, cc, and Num is
    // renumbered from 0 to 3 to match.
    ASSERT_EQ(set.AddObject(d, 1, 1), 0);
    const auto& members = set.GetObjectsList();
    ASSERT_EQ(members.size(), 4u);
    const boost::uuids::uuid order[] = {a, d, b, cc};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(members[i].ObjID, order[i]);
        EXPECT_EQ(members[i].Num, i);
    }
    // With four members, 5 would leave a gap and is refused. Position 4, tried below, equals the
    // count and appends.
    EXPECT_EQ(set.AddObject(Util::RandomUuid(), 1, 5), 13);
    // A nil ID is refused even at a valid position.
    EXPECT_EQ(set.AddObject(boost::uuids::uuid(), 1, 0), 13);
    EXPECT_EQ(set.AddObject(Util::RandomUuid(), 1, 4), 0);
    EXPECT_EQ(set.GetObjectsList().back().Num, 4);
}

TEST(Shapes, CirclesParamsResourcesAndTexts) {
    Shape circle(30);
    EXPECT_EQ(circle.GetRadius(), 0.0);
    EXPECT_EQ(circle.SetRadius(2.5), 0);
    EXPECT_EQ(circle.GetParam(0), 2.5);
    // A circle has a single parameter, the radius at index 0. Reading past it gives NaN and
    // writing past it gives 13.
    EXPECT_TRUE(std::isnan(circle.GetParam(1)));
    EXPECT_EQ(circle.SetParam(1, 1.0), 13);
    const auto c1 = Util::RandomUuid(), c2 = Util::RandomUuid();
    EXPECT_EQ(circle.SetCentre(&c1), 0);
    // A second centre replaces the first, so the member list keeps one entry.
    EXPECT_EQ(circle.SetCentre(&c2), 0);
    ASSERT_EQ(circle.GetObjectsList().size(), 1u);
    EXPECT_EQ(*circle.GetCentre(), c2);
    Shape line(5);
    // Circle calls on another shape answer 42, but the general SetParam answers 13, because a line
    // has no parameter at index 0.
    EXPECT_EQ(line.SetCentre(&c1), 42);
    EXPECT_EQ(line.SetRadius(1.0), 42);
    EXPECT_EQ(line.GetRadius(), 0.0);
    EXPECT_EQ(line.SetParam(0, 1.0), 13);
    Shape point(1);
    // The centre is stored by ID, so the point needs one before it is passed in.
    point.GenerateID();
    EXPECT_EQ(circle.SetCentre(static_cast<const MapObjectBase*>(&point)), 0);
    EXPECT_EQ(circle.SetCentre(static_cast<const MapObjectBase*>(&line)), 13);

    Shape s(1);
    // Two pictures without an ID and one with an ID: the third can be removed by its ID later
    // while the count still covers the others.
    for (int type : {9, 9}) {
        MapResource r;
        r.SetObjectTypeInt(type);
        s.AddResource(r);
    }
    MapResource pic;
    pic.SetObjectTypeInt(9);
    pic.GenerateID();
    s.AddResource(pic);
    EXPECT_EQ(s.GetPictureCount(), 3);
    // Adding a resource writes the shape's ID into the stored copy.
    EXPECT_EQ(s.GetResources().back().GetShapeID(), s.GetID());
    MapResource raw;
    raw.SetObjectTypeInt(8);
    s.GetResources().push_back(raw);  // outside AddResource: no recount yet
    EXPECT_EQ(s.GetRawCount(), 0);
    MapResource shot;
    shot.SetObjectTypeInt(31);
    // Adding recounts the whole list, so the raw resource pushed in behind the shape's back is now
    // included. The new type 31 counts neither as raw nor as a picture.
    s.AddResource(shot);
    EXPECT_EQ(s.GetRawCount(), 1);
    EXPECT_EQ(s.GetPictureCount(), 3);
    EXPECT_EQ(s.RemoveResource(pic.GetID()), 0);
    EXPECT_EQ(s.GetPictureCount(), 2);
    // Removing the same ID again finds nothing, which is an error here, unlike deleting an absent
    // attribute.
    EXPECT_EQ(s.RemoveResource(pic.GetID()), 19);
    EXPECT_EQ(s.AddTextData(u"", u"x"), 13);
    // A null value is stored as an empty text; an empty name is refused.
    EXPECT_EQ(s.AddTextData(u"Remark", nullptr), 0);
    EXPECT_EQ(s.GetTextData().back().Value, u"");
    EXPECT_TRUE(s.CodeEmpty());
    // Reset empties the shape but keeps its type, so it can be filled again as the same kind.
    s.Reset();
    EXPECT_EQ(s.GetObjectType(), 1);
    EXPECT_TRUE(s.GetResources().empty());
}

TEST(Attributes, OrderedTypedValues) {
    ObjectAttributes set;
    ObjectAttribute a;
    // An empty set gives 19 from both calls, and so does GetNext without a GetFirst before it.
    EXPECT_EQ(set.GetFirst(a), 19);
    EXPECT_EQ(set.GetNext(a), 19);
    // Added out of order on purpose: the walk must return A, a, b. "A" and "a" count as two names,
    // since both are accepted.
    for (const char16_t* name : {u"b", u"A", u"a"}) {
        ObjectAttribute x;
        x.SetName(name);
        x.SetValue(std::u16string(name));
        ASSERT_EQ(set.Add(x), 0);
    }
    std::vector<std::u16string> walk;
    for (DBRes r = set.GetFirst(a); r == 0; r = set.GetNext(a)) walk.push_back(a.GetName());
    EXPECT_EQ(walk, (std::vector<std::u16string>{u"A", u"a", u"b"}));
    EXPECT_EQ(set.GetNext(a), 19);
    ObjectAttribute h;
    h.SetName(u"Height");
    h.SetValue(1.5);
    ASSERT_EQ(set.Add(h), 0);
    h.SetValue(int64_t{2});
    // Adding an existing name gives 22 and leaves the old value, a double of 1.5. Update then
    // replaces the value together with its type.
    EXPECT_EQ(set.Add(h), 22);
    ASSERT_EQ(set.Get(u"Height", a), 0);
    EXPECT_EQ(a.GetDataType(), AttrDouble);
    EXPECT_EQ(a.GetDouble(), 1.5);
    EXPECT_EQ(set.Update(h), 0);
    ASSERT_EQ(set.Get(u"Height", a), 0);
    EXPECT_EQ(a.GetDataType(), AttrInt);
    EXPECT_EQ(a.GetInt(), 2);
    ObjectAttribute untyped;
    untyped.SetName(u"Empty");
    // An attribute without a value can be added, but Get answers 1 for it and not the 19 of a
    // missing name.
    EXPECT_EQ(set.Add(untyped), 0);
    EXPECT_EQ(set.Get(u"Empty", a), 1);
    EXPECT_EQ(set.Delete(u"absent"), 0);
    EXPECT_EQ(set.Get(u"absent", a), 19);
    ObjectAttributes copy = set;
    EXPECT_EQ(copy.GetNext(a), 19);  // a copy's cursor has no position
    EXPECT_EQ(copy.Count(), set.Count());
    // An empty name also clears the value, so the integer type is gone.
    h.SetName(u"");
    EXPECT_EQ(h.GetDataType(), AttrNone);
}

TEST(Styles, FontLineAndSign) {
    MapStyle style;
    EXPECT_EQ(style.GetObjectType(), 12);
    // A new style has its 16 flag bits set, so switching something off clears a bit.
    EXPECT_EQ(style.GetFlags(), 65535u);
    // Fonts are cut to 31 characters; the 40 given here don't cause an error.
    style.SetFont(std::u16string(40, u'f').c_str());
    EXPECT_EQ(std::u16string(style.GetFont()), std::u16string(31, u'f'));
    // Style and width share one text, joined by ';', and the getters take it apart again.
    style.SetLine(u"DASH", 3);
    EXPECT_EQ(std::u16string(style.GetLine()), u"DASH;3");
    EXPECT_EQ(std::u16string(style.GetLineStyle()), u"DASH");
    EXPECT_EQ(style.GetLineWidth(), 3);
    const std::u16string thirty(30, u's');
    // With ";7" the text would be 32 characters long, so the width is left out and the style is
    // kept whole.
    style.SetLine(thirty.c_str(), 7);
    EXPECT_EQ(std::u16string(style.GetLine()), thirty);
    struct Case {
        const char16_t* line;
        int width;
    };
    // The width is read like a C literal: "010" is octal and gives 8, "0x10" gives 16, "12" stays
    // decimal. Without a ';' it is 0.
    for (const Case& c : {Case{u"SOLID", 0}, Case{u"S;010", 8}, Case{u"S;0x10", 16}, Case{u"S;12", 12}}) {
        style.SetLine(c.line);
        EXPECT_EQ(style.GetLineWidth(), c.width);
    }
    style.SetSign('\xE9');
    EXPECT_EQ(style.GetSign(), static_cast<char16_t>(0xFFE9));  // widened as a signed byte
    style.SetSign(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(style.GetSign(), 0);
    // The RGB getter drops the top byte, which is still available as byte 3.
    style.SetColour(0xFF0000FFu);
    EXPECT_EQ(style.GetColourRGB(), 0x0000FFu);
    EXPECT_EQ(style.GetColour().GetByte(3), 0xFF);
    style.SetShowShapeNames(false);
    // 65535 - 2 = 65533: hiding shape names clears the bit of value 2 and no other.
    EXPECT_EQ(style.GetFlags(), 65533u);
}

TEST(Layers, StateBitsAndKinds) {
    Layer layer;
    EXPECT_EQ(layer.GetObjectType(), 2);
    // A new layer is active, which is bit 1 of the state; the default mark is bit 2, so both
    // together give 3.
    EXPECT_EQ(layer.GetState(), 1);
    EXPECT_EQ(layer.GetNumber(), -1);
    EXPECT_EQ(layer.GetLayerType(), 1);
    layer.SetDefault(true);
    EXPECT_EQ(layer.GetState(), 3);
    layer.SetDefault(false);
    EXPECT_EQ(layer.GetState(), 1);
    layer.SetDefault(true);
    // Switching a layer off clears the default mark with it, so the state goes from 3 to 0 and not
    // to 2.
    layer.SetActive(false);
    EXPECT_EQ(layer.GetState(), 0);
    // An unknown kind is ignored and the old one stays, while the resource setters below turn bad
    // values into 0.
    layer.SetLayerType(5);
    EXPECT_EQ(layer.GetLayerType(), 1);
    layer.SetLayerType(0);
    EXPECT_EQ(layer.GetLayerType(), 0);
    const auto id = Util::RandomUuid();
    layer.SetMapID(id);
    // A null pointer doesn't clear the map; the ID set before is kept.
    layer.SetMapID(static_cast<const boost::uuids::uuid*>(nullptr));
    EXPECT_EQ(*layer.GetMapID(), id);
    MapResource r;
    // 68 is the highest source accepted; 69 becomes 0 instead of being cut to 68.
    r.SetDataSource(68);
    EXPECT_EQ(r.GetDataSource(), 68);
    r.SetDataSource(69);
    EXPECT_EQ(r.GetDataSource(), 0);
    r.SetStore(6);
    EXPECT_EQ(r.GetStore(), 0);
}

TEST(Spectrum, ClampsResetsAndDeepCopies) {
    SpectrumMeas m;
    EXPECT_EQ(m.GetObjectType(), 17);
    // A value out of range becomes 0, not the highest valid one, which is at least 2.
    m.SetAntennaConnection(3);
    EXPECT_EQ(m.GetAntennaConnection(), 0);
    m.SetAntennaConnection(2);
    EXPECT_EQ(m.GetAntennaConnection(), 2);
    m.SetWiFi(true);
    m.SetUHF(true);
    EXPECT_TRUE(m.GetWiFi());
    // Clearing one band must not touch the other.
    m.SetUHF(false);
    EXPECT_TRUE(m.GetWiFi());
    const auto test = Util::RandomUuid();
    m.SetTestID(test);
    // Reset clears the measured settings but keeps the link to the test, so the measurement still
    // belongs to it.
    m.Reset();
    EXPECT_FALSE(m.GetWiFi());
    EXPECT_EQ(*m.GetTestID(), test);
    EXPECT_EQ(m.GetChannel(m.GetChannelsCount()), nullptr);
    SpectrumTest t;
    EXPECT_EQ(t.GetObjectType(), 16);
    // Builds three measurements with two channels each, deep enough to reveal shared storage below
    // the first level.
    for (int i = 0; i < 3; ++i) {
        SpectrumMeas x;
        for (int k = 0; k < 2; ++k) {
            SpectrumMeasChannel c;
            c.SatSys = k;
            x.AddChannel(c);
        }
        t.GetMeas()->push_back(x);
    }
    // Clearing the channels in the copy's first measurement must leave the original at three
    // measurements with two channels each.
    SpectrumTest copy = t;
    (*copy.GetMeas())[0].GetChannels()->clear();
    ASSERT_EQ(t.GetMeas()->size(), 3u);
    for (const auto& x : *t.GetMeas()) EXPECT_EQ(x.GetChannelsCount(), 2u);
}

TEST(ObjectTables, FlagsFoldersAndGeodeticTypes) {
    EXPECT_TRUE(FieldMapDBTables::IsResourceType(7));
    // Being a resource type doesn't make a type mirrored, so the two questions have to be asked
    // separately.
    EXPECT_FALSE(FieldMapDBTables::IsMirrored(7));
    EXPECT_TRUE(FieldMapDBTables::IsShapeType(18));
    EXPECT_FALSE(FieldMapDBTables::IsMirrored(18));
    // An empty folder name and null mean different things: type 21 has an entry without a folder
    // of its own, type 12 has none. Callers must test for null before using the text.
    EXPECT_EQ(std::u16string(FieldMapDBTables::ResourceFolder(21)), u"");
    EXPECT_EQ(FieldMapDBTables::ResourceFolder(12), nullptr);
    EXPECT_STREQ(FieldMapDBTables::ObjectTable(31), "Resources");
    // 32 is a valid object type, as BaseTypesAndNames shows, but has no table; 33 lies outside the
    // range. Both give null.
    EXPECT_EQ(FieldMapDBTables::ObjectTable(32), nullptr);
    EXPECT_EQ(FieldMapDBTables::ObjectTable(33), nullptr);
    const auto& types = PredefinedGeodeticTypes();
    // The first and the last entry pin down both ends of the list, so one added there or a changed
    // order shows up.
    EXPECT_EQ(std::u16string(types.front().name), u"Stake");
    EXPECT_EQ(std::u16string(types.back().name), u"Misc.");
    EXPECT_EQ(std::u16string(str_CoordSysTypes[2]), u"ECEF");
}

}  // namespace
}  // namespace mvtest
