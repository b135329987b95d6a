// Projects for the open and upgrade tests: copies of the shipped template,
// optionally taken back to an older version by undoing the later steps, and
// a dialog service that answers with a script.
#pragma once

#include "core/ProgramDatabase.h"
#include "core/MessageDialog.h"
#include "core/VersionControl.h"

#include "DatabaseTestDir.h"
#include "mztest/RecordedMessages.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

using ScriptedDialogs = mztest::RecordedMessages;

// Puts a scripted dialog service in place for the lifetime of the object. SetMessageDialogService
// hands back the service that was active before, and the destructor installs that one again, also
// when a failed assertion or an exception leaves the test early. Scopes can be nested as long as
// they end in reverse order, which local variables do by themselves.
class DialogScope {
public:
    explicit DialogScope(std::shared_ptr<ScriptedDialogs> d) : previous_(qvx::SetMessageDialogService(std::move(d))) {}
    ~DialogScope() { qvx::SetMessageDialogService(previous_); }

private:
    std::shared_ptr<qvx::MessageDialogService> previous_;
};

// Binary mode keeps line ends and control bytes exactly as stored, so byte comparisons hold on
// Windows too. A file that can't be opened gives an empty string and no error, the same result as
// an empty file; a test that must tell the two apart has to check for the file itself.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string CopyTemplate(const DatabaseTestDir& dir, const std::string& name) {
    const std::string path = dir.File(name);
    // overwrite_existing lets a test reuse a name in its directory; without it copy_file throws
    // when the target is already there. The returned path is what the callers open, and the
    // template itself is read but not written.
    std::filesystem::copy_file(qvx::TQVX_VersionControl::TemplatePath(), path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

inline void SetVersion(dao::Database& db, int version) {
    dao::Variant p[] = {version};
    // An UPDATE changes the row with ID 1 if it is there and adds none, so the database must
    // already hold its Version row, as a copy of the template is expected to.
    db.Execute("UPDATE Version SET num = ? WHERE ID = 1", p);
}

// Undoes the structure changes of steps version+1 .. 135 on a template copy
// (back to version 0), so the copy stands as a project of that version.
inline void TakeBackTo(dao::Database& db, int version) {
    // The capture is by reference, so del works on the same open database as the direct calls
    // between its uses.
    auto del = [&](const char* t, const char* f) { db.DeleteField(t, f); };
    // Each test is independent, not an else branch: a target of 110 runs the blocks for 135 down
    // to 111 and skips the rest, while 135 runs none and only writes the number. A block marked
    // "version < k" takes away what step k brought. Newest first matters because later steps build
    // on earlier ones, as with Tolerance, which must leave DrawFanSettings before that table is
    // dropped. Numbers without a block, such as 122, have no structure change undone here.
    if (version < 135)
        for (const char* c : {"EpochsUsed", "EpochCount", "GPSTimeBeg", "GPSTimeEnd"}) del("ReferencePoint", c);
    if (version < 133) db.DeleteTableDef("Processing_File");
    if (version < 131) db.DeleteTableDef("PreciseClock_File");
    if (version < 129) {
        del("Solution", "RecID");
        del("Solution", "Frame");
    }
    if (version < 128) del("Project", "ReadoutCoordSysID");
    // These two blocks stand out of numeric order, which does no harm because each drops its own
    // table. Version 125 loses SignalCodes and keeps PhaseOffsets; version 124 loses both.
    if (version < 125) db.DeleteTableDef("PhaseOffsets");
    if (version < 126) db.DeleteTableDef("SignalCodes");
    if (version < 127) {
        for (const char* f : {"Accuracy", "TransmitTime", "FitInterval"}) del("Navigations", f);
        del("Epochs", "TimeTag");
    }
    if (version < 124) del("Project", "QuaterLambda");
    if (version < 123) del("Recordset", "IsMovingBase");
    if (version < 121) del("DrawFanSettings", "Tolerance");
    if (version < 120) db.DeleteTableDef("DrawFanSettings");
    if (version < 119) del("Project", "_GUID");
    if (version < 118) {
        del("DrawFan", "ActiveC");
        del("DrawFan", "SiteID");
    }
    if (version < 117)
        for (const char* f : {"AntVO", "AntNO", "AntEO"}) del("AldoraError", f);
    // The relation goes before its table, since Jet refuses to delete a table that still takes
    // part in a relation. The same order is kept in the other blocks that drop related tables.
    if (version < 116) {
        db.DeleteRelation("ObjectAndDrawFan");
        db.DeleteTableDef("DrawFan");
    }
    // OrderP sits on AldoraComp from step 114 on and on AldoraPoint before it, so undoing the step
    // removes one column and appends the other. Existing values are not carried over; the block
    // restores structure, not data.
    if (version < 114) {
        for (const char* f : {"CommentData", "CodeNum", "Code"}) del("AldoraObject", f);
        del("AldoraComp", "OrderP");
        db.AppendField("AldoraPoint", {"OrderP", dao::dbLong});
    }
    // Before step 113 a point belongs directly to an object; afterwards AldoraComp stands between
    // them. Going back drops the two relations and the table, then appends ObjectID to AldoraPoint
    // before the direct relation, which needs that column. 4352 is the sum of the DAO flags 256
    // for cascading updates and 4096 for cascading deletes.
    if (version < 113) {
        db.DeleteRelation("ObjectAndComp");
        db.DeleteRelation("PointAndComp");
        db.DeleteTableDef("AldoraComp");
        for (const char* f : {"ParentID", "OrderO", "LayerID"}) del("AldoraObject", f);
        db.AppendField("AldoraPoint", {"ObjectID", dao::dbLong});
        db.AppendRelation({"ObjectAndPoint", "AldoraObject", "AldoraPoint", 4352, {{"ObjectID", "ObjectID"}}});
    }
    if (version < 112) del("Solution", "Name");
    if (version < 111) {
        db.DeleteRelation("RTKAmbig");
        db.DeleteTableDef("RTK_Ambig");
    }
    // Removes several columns of one table in the order listed. The blocks above were written with
    // del in loops; the effect is the same.
    auto delAll = [&](const char* t, std::initializer_list<const char*> fields) {
        for (const char* f : fields) del(t, f);
    };
    auto addField = [&](const char* t, const char* f, int type) { db.AppendField(t, {f, type}); };
    if (version < 110) del("Project", "ProjectReferenceEpoch");
    if (version < 109) {
        delAll("Occupations", {"AntennaDeltaH", "AntennaDeltaE", "AntennaDeltaN"});
        delAll("Project", {"MaxSpeedCreateStop", "MaxEpochCreateStop"});
    }
    if (version < 108) db.DeleteTableDef("TimeParams");
    if (version < 107) {
        delAll("AldoraPoint", {"CodeNum", "Code"});
        delAll("Objects", {"CodeNum", "Code"});
    }
    if (version < 104) del("Project", "MapCoordSys");
    if (version < 103) delAll("ReferencePoint", {"EX", "EY", "EZ", "CoordSysDatum", "Epoch", "vX", "vY", "vZ", "vN", "vE", "vU"});
    // The old key has to be dropped before the new one is created because both are named
    // PrimaryKey, and before EventID is deleted because a column inside an index can't be removed.
    // The four-column key that replaces it is unique, so its creation would fail on a copy holding
    // two events with the same file, time, ev and evstr.
    if (version < 102) {
        db.DeleteIndex("FreeEvents", "FreeEventsIdx");
        db.DeleteIndex("FreeEvents", "PrimaryKey");
        del("FreeEvents", "EventID");
        db.Execute("CREATE UNIQUE INDEX PrimaryKey ON FreeEvents (FileID, GPSTime, ev, evstr) WITH PRIMARY");
        db.Execute("CREATE INDEX FileId ON FreeEvents (FileID)");
    }
    // Step 101 takes this column away, so going back means adding it. The same turn-around applies
    // to the other addField calls below.
    if (version < 101)
        for (const char* t : {"RinexFiles", "Recordset", "Stops"}) addField(t, "AntennaEnabled", dao::dbBoolean);
    // LayerProps is here the name of a relation. A table with the same name exists as well and
    // must survive this block, because the block for version 51 still removes its Rainbow column.
    if (version < 100) {
        db.DeleteRelation("LayerProps");
        db.DeleteTableDef("NmeaProps");
    }
    if (version < 99) {
        db.DeleteTableDef("NmeaMountPoint");
        db.DeleteTableDef("NmeaData");
        db.DeleteQueryDef("AddNMEA");
    }
    if (version < 98) db.Execute("ALTER TABLE Node ALTER COLUMN SubNetID BYTE");
    // The relations are removed first, then the indexes of PreciseNav_Pos are exchanged for two
    // plain ones without a unique rule, so repeated orbit rows can be inserted again. The test of
    // step 97 prepares its project in much the same way by hand.
    if (version < 97) {
        for (const char* r :
             {"RelPreciseNav_Pos", "RelPreciseNav_Acc", "RelPreciseNav_Vel", "RelPreciseNav_EP", "RelPreciseNav_EV"})
            db.DeleteRelation(r);
        db.DeleteIndex("PreciseNav_Pos", "TmSvIdx");
        db.DeleteIndex("PreciseNav_Pos", "HeaderIdx");
        db.Execute("CREATE INDEX ID ON PreciseNav_Pos (ID)");
        db.Execute("CREATE INDEX HeaderID ON PreciseNav_Pos (HeaderID)");
    }
    if (version < 96) del("Project", "MovingBase");
    if (version < 95) {
        for (const char* t : {"Datum", "Ellipsoid", "ProjType"}) del(t, "TransLib");
        delAll("CoordSys", {"crsmath", "ZNTransLib"});
    }
    if (version < 94)
        for (const char* t : {"Project", "StaticSettings"}) del(t, "Quendal");
    if (version < 93) delAll("Objects", {"LayerStyle", "RecognizeText"});
    if (version < 92) {
        del("Objects", "CommentData");
        del("AldoraPoint", "CommentData");
    }
    if (version < 91) delAll("AldoraPoint", {"Recognize", "RecognizeText"});
    if (version < 90) del("ReferencePoint", "Type");
    if (version < 89) {
        db.DeleteRelation("PointAndResources");
        db.DeleteTableDef("AldoraResources");
    }
    if (version < 88) delAll("AldoraError", {"PDop", "HRMS", "VRMS"});
    if (version < 87) del("Receiver", "Board");
    if (version < 86) {
        delAll("Layers", {"Type", "Num"});
        delAll("AldoraError",
               {"eXT", "eYT", "eZT", "eTT", "HDop", "VDop", "TDop", "GPS", "GLO", "Epochs", "AntID", "AntH", "AntS"});
        delAll("AldoraBaseCoord", {"AntID", "AntH", "AntS"});
        // Only the declared type is changed back, and the columns keep their names. These are the
        // object, point and coordinate times of both the AldoraX tables and the older Objects and
        // Coords tables, so the list has to stay complete for a project below 86 to be consistent.
        for (const char* sql :
             {"ALTER TABLE [AldoraObject] ALTER COLUMN [Time] DATETIME", "ALTER TABLE [AldoraPoint] ALTER COLUMN [Time] DATETIME",
              "ALTER TABLE [AldoraCoord] ALTER COLUMN [CTime] DATETIME",
              "ALTER TABLE [AldoraBaseCoord] ALTER COLUMN [Time] DATETIME", "ALTER TABLE [Objects] ALTER COLUMN [Time] DATETIME",
              "ALTER TABLE [Coords] ALTER COLUMN [CTime] DATETIME"})
            db.Execute(sql);
        db.DeleteTableDef("AldoraReceiverInfo");
    }
    // The index leaves before the column, since FileID can't be deleted while an index still uses
    // it.
    if (version < 77) {
        db.DeleteIndex("MeteoHeader", "MeteoFileIdx");
        del("MeteoHeader", "FileID");
    }
    if (version < 76) del("RinexFiles", "Sats");
    if (version < 75) del("RinexFiles", "SatObs");
    if (version < 74) delAll("Recordset", {"SolutionType", "clcType", "EpochCount", "UsedEpochCount"});
    if (version < 73) db.DeleteTableDef("RotationMatrix");
    if (version < 72) delAll("RTK_Results", {"VX", "VY", "VZ"});
    // Velocities is altered here and dropped further down at version 67, so this block must stay
    // above that one; the other way round the ALTER would meet a missing table.
    if (version < 71) {
        for (const char* sql :
             {"ALTER TABLE Epochs ALTER COLUMN pdop DOUBLE", "ALTER TABLE Epochs ALTER COLUMN rms DOUBLE",
              "ALTER TABLE Coordinates ALTER COLUMN pdop DOUBLE", "ALTER TABLE Coordinates ALTER COLUMN rms DOUBLE",
              "ALTER TABLE Velocities ALTER COLUMN s DOUBLE"})
            db.Execute(sql);
        delAll("Epochs", {"SolutionType", "hdop", "tdop"});
        delAll("Coordinates", {"hdop", "tdop"});
    }
    // From here down these columns carry their old name, GUID. The blocks for 63, 58 and 55 delete
    // GUID from Occupations, Site and Stops, and find it only because this rename has run before
    // them. For version 60, for example, Occupations.GUID is renamed here and deleted at 63, while
    // Site.GUID is renamed and stays.
    if (version < 70)
        for (const char* t : {"Occupations", "Position", "Site", "Stops"}) {
            db.RenameField(t, "_GUID", "GUID");
            db.Execute(std::string("ALTER TABLE ") + t + " ALTER COLUMN GUID TEXT(50)");
        }
    if (version < 69) {
        del("RinexFiles", "OriginalFileVersion");
        db.Execute("ALTER TABLE RinexFiles ALTER COLUMN OriginalFileName TEXT(38)");
    }
    if (version < 68) del("Epochs", "clcType");
    if (version < 67) {
        del("Coordinates", "SolutionType");
        db.DeleteTableDef("Velocities");
    }
    if (version < 64) delAll("RinexFiles", {"OriginalFileName", "OriginalFileSize", "OriginalFileTime"});
    if (version < 63) delAll("Occupations", {"GUID", "VertexID", "Comment"});
    if (version < 62) db.DeleteTableDef("Occupations");
    if (version < 61) delAll("Position", {"SX", "SY", "SZ", "ReceiverID", "ReceiverAlias"});
    if (version < 60) db.DeleteTableDef("Position");
    if (version < 59) del("Receiver", "IsRover");
    if (version < 58) delAll("Site", {"GUID", "ExtVertexID"});
    if (version < 57) del("Project", "SnapToRinexHeader");
    if (version < 56) delAll("Project", {"LoopHE", "LoopHA", "LoopVE", "LoopVA"});
    if (version < 55) delAll("Stops", {"GUID", "ExtVertexID"});
    if (version < 54) delAll("Navigations", {"fDelTauN", "nFt", "nN4", "flags2", "tGPS"});
    if (version < 53) del("Project", "ExStationsRadius");
    if (version < 52) {
        del("CoordSys", "EID");
        del("Datum", "EID");
    }
    if (version < 51) del("LayerProps", "Rainbow");
    if (version < 50) delAll("Project", {"MaxVectorLength", "MinVectorLength"});
    if (version < 49) db.DeleteTableDef("FtpSites");
    if (version < 48) del("ProjType", "Proj4Name");
    if (version < 47) db.DeleteTableDef("Units");
    if (version < 46) del("Ellipsoid", "Proj4Name");
    if (version < 45) {
        delAll("MeteoHeader", {"Beg", "End"});
        db.DeleteRelation("MeteoHeaderSensor");
        db.DeleteTableDef("MeteoSensors");
    }
    // All three relations go before any of the tables, so the order in which the four tables are
    // dropped no longer matters to the relations. The FileID and Beg/End columns of MeteoHeader
    // have already been removed by the blocks above.
    if (version < 44) {
        for (const char* r : {"MeteoHeaderObs", "MeteoHeaderPos", "MeteoObsData"}) db.DeleteRelation(r);
        for (const char* t : {"MeteoData", "MeteoPos", "MeteoObs", "MeteoHeader"}) db.DeleteTableDef(t);
    }
    if (version < 43) del("Solution", "Contrast");
    if (version < 42) delAll("StaticSettings", {"Pressure", "Temperature", "Humidity"});
    if (version < 41) del("Recordset", "MinNumSat");
    if (version < 40) del("Receiver", "SerialNumber");
    if (version < 39) del("Solution", "SetObs");
    if (version < 38) del("ReferencePoint", "GeoidName");
    if (version < 36) del("Project", "MergeFiles");
    if (version < 35) delAll("StaticSettings", {"IonoCorr", "MaxDist"});
    if (version < 34) delAll("Datum", {"OziID", "OziName"});
    if (version < 32) del("Net", "SolutionID");
    if (version < 31) del("Recordset", "UseReceiverCoord");
    if (version < 30) del("RTK_Results", "Ratio");
    if (version < 29) del("StaticSettings", "UsePreciseNav");
    if (version < 28) del("Project", "UseGeoid");
    if (version < 27) del("RTK_Adjust", "Enabled");
    if (version < 26) delAll("Site", {"OldSnapedObjType", "OldSnapID"});
    if (version < 25) delAll("Events", {"GPSTime", "Azimuth"});
    if (version < 24) del("Project", "InterpolateBase");
    // The block for 25 has already deleted the later GPSTime column of Events, which frees the
    // name for this rename. The FileID index is dropped first and built again at the end, when the
    // column it names exists under the old name. CURRENCY is the older storage, a fixed-point
    // number with four decimals. The step itself also shifts the values, and that is not reversed
    // here.
    if (version < 23) {
        db.DeleteIndex("Events", "FileID");
        db.RenameField("Events", "EventTime", "GPSTime");
        db.Execute("ALTER TABLE Events ALTER COLUMN GPSTime CURRENCY");
        db.RenameField("ProcessedEvents", "EventTime", "GPSTime");
        db.Execute("ALTER TABLE ProcessedEvents ALTER COLUMN GPSTime CURRENCY");
        db.Execute("CREATE UNIQUE INDEX FileID ON Events (FileID, GPSTime)");
    }
    // Step 22 both narrowed types and removed columns, so this block widens the first list to
    // DOUBLE and appends the second. The BaseNum index can be created only after its column has
    // been added.
    if (version < 22) {
        for (const char* c : {"sXX", "sYY", "sZZ", "sXY", "sXZ", "sYZ", "pdop"})
            db.Execute(std::string("ALTER TABLE RTK_Results ALTER COLUMN ") + c + " DOUBLE");
        for (const char* c : {"X0", "Y0", "Z0", "ionMax", "ionLms", "tropoMax", "tropoLms"})
            addField("RTK_Results", c, dao::dbDouble);
        addField("RTK_Results", "static", dao::dbBoolean);
        addField("RTK_Results", "BaseNum", dao::dbByte);
        db.Execute("CREATE INDEX BaseNum ON RTK_Results (BaseNum)");
    }
    if (version < 21) delAll("Net", {"EllipseA", "EllipseB", "EllipseAngle", "EllipseHeight"});
    if (version < 20) del("ProcessSettings", "Static");
    if (version < 19) db.DeleteTableDef("MTR_Settings");
    if (version < 18) del("Node", "SubNetID");
    if (version < 17) {
        db.DeleteTableDef("ProcessSettings");
        del("Project", "AlphaTau");
    }
    if (version < 16) db.Execute("ALTER TABLE Almanach ALTER COLUMN frqNum BYTE");
    if (version < 15) del("Net", "SubNetID");
    if (version < 14) delAll("Project", {"StaticEngine", "KinematicEngine"});
    if (version < 13) db.Execute("ALTER TABLE EventsHeader ALTER COLUMN FileName TEXT(100)");
    if (version < 12) del("Project", "TransformationType");
    if (version < 11) addField("FreeEvents", "tm", dao::dbLong);
    if (version < 10) {
        db.Execute("ALTER TABLE RinexFiles ALTER COLUMN MarkerName TEXT(60)");
        db.Execute("ALTER TABLE RinexFiles ALTER COLUMN MarkerNumber TEXT(20)");
        db.Execute("ALTER TABLE Recordset ALTER COLUMN Name TEXT(100)");
    }
    if (version < 9) {
        db.Execute("ALTER TABLE Obstruction ALTER COLUMN X SMALLINT");
        db.Execute("ALTER TABLE Obstruction ALTER COLUMN Y SMALLINT");
    }
    if (version < 8) delAll("Project", {"AdjustmentStiffMode", "UseGeoidForAdjustment"});
    if (version < 7) del("Recordset", "GPSTimeChk");
    if (version < 6) del("MissionPlanning", "CutOffAngle");
    // The blocks for 9 and 6 change columns in Obstruction and MissionPlanning, so the tables may
    // be dropped only after them.
    if (version < 5)
        for (const char* t : {"MissionPoint", "MissionPlanning", "Obstruction"}) db.DeleteTableDef(t);
    if (version < 4) {
        delAll("ReferencePoint", {"SXY", "SXZ", "SYZ"});
        delAll("LocalCoordSysPoints", {"SXY", "SXZ", "SYZ"});
    }
    if (version < 3) del("StaticSettings", "TropoModel");
    // The index shares its name with the column LocalDatumID and must be gone before delAll
    // reaches that column.
    if (version < 2) {
        db.DeleteIndex("CoordSys", "LocalDatumID");
        delAll("CoordSys", {"Local", "LocalDatumID"});
        delAll("LocalCoordSysPoints", {"SX1", "SY1", "SZ1", "SX2", "SY2", "SZ2"});
    }
    if (version < 1) {
        del("Epochs", "SatUsed");
        del("Coordinates", "SatUsed");
    }
    // The number is written last, when the structure matches it. If one of the calls above throws,
    // the copy keeps its former number and does not pass for a project of the older version.
    SetVersion(db, version);
}

// The repair report of a project against the template: empty when the two
// have the same structure.
inline std::vector<std::string> StructureDifferences(const DatabaseTestDir& dir, const std::string& project) {
    // RepairStructure changes its target, so the comparison runs on a copy and the project under
    // test stays as it is. The copy has a fixed name in the test directory and is replaced on each
    // call.
    const std::string copy = dir.File("compare.wqa");
    std::filesystem::copy_file(project, copy, std::filesystem::copy_options::overwrite_existing);
    auto reference = qvx::TXNV_Database::Create(qvx::TQVX_VersionControl::TemplatePath(), "");
    auto target = qvx::TXNV_Database::Create(copy, "");
    std::vector<std::string> lines;
    // Each report arrives as a format and its arguments and is stored as finished text. The
    // handler must be set before RepairStructure runs, as the lines are collected during the
    // repair.
    target->ReportProc = [&](std::string_view format, qvx::FormatArgs args) {
        lines.push_back(qvx::WideFormatDotV(format, args));
    };
    target->RepairStructure(*reference, {});
    return lines;
}

// Columns whose type or text size differs from the template's (the repair
// compares names only).
inline std::vector<std::string> TypeDifferences(const std::string& project) {
    auto reference = dao::Database::Open(qvx::TQVX_VersionControl::TemplatePath());
    auto target = dao::Database::Open(project);
    std::vector<std::string> lines;
    for (const auto& t : reference->TableDefs()) {
        const auto other = target->GetTableDef(t.name);
        // Tables and, below, columns absent from the target are passed over, because
        // StructureDifferences reports those. Tables and columns that only the target has are not
        // looked at here at all.
        if (!other) continue;
        for (const auto& f : t.fields) {
            const dao::FieldDef* g = other->Field(f.name);
            if (!g) continue;
            // A counter is a Long with an attribute, not a type of its own, so comparing types
            // alone would take a plain Long for a counter.
            const bool counter = f.attributes & dao::dbAutoIncrField, otherCounter = g->attributes & dao::dbAutoIncrField;
            // Size counts for text columns only. A TEXT(20) column where the template has TEXT(60)
            // gives a line ending in "10/20 instead of 10/60", 10 being the DAO text type. Where
            // just the counter attribute differs, the line shows the same type number on both
            // sides.
            if (g->type != f.type || counter != otherCounter || (f.type == dao::dbText && g->size != f.size))
                lines.push_back(t.name + "." + f.name + " " + std::to_string(g->type) + "/" + std::to_string(g->size) +
                                " instead of " + std::to_string(f.type) + "/" + std::to_string(f.size));
        }
    }
    return lines;
}

}  // namespace testsupport
