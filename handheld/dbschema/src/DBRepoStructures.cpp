/*
 * Builds the lists of SQL statements that create a map database and the general maps database, and
 * holds the fixed names and defaults that go with them. Each table or index is one text constant,
 * and the two list methods pick from the same constants, so an edit to a shared one changes both
 * layouts. GeometryObjects is the exception: it is joined from parts because its foreign keys
 * differ between the two. Nothing is executed here; a caller has to run a list from first to last.
 * The delete and update rules in the tables take effect only on connections where SQLite enforces
 * foreign keys.
 */
#include "dbschema/DBRepoStructures.h"

#include "dbschema/SchemaConstants.h"
#include "utils/ColorHelpers.h"
#include "utils/ValueConversion.h"

namespace dbschema {
namespace {

const char* const kAntennas = "CREATE TABLE Antennas (ID TEXT NOT NULL PRIMARY KEY)";
// An insert that leaves out Flags gets 65535, which is 0xFFFF, the low 16 bits all set.
const char* const kStyles =
    "CREATE TABLE Styles (ID BLOB(16) NOT NULL, Name TEXT NOT NULL, Font TEXT NOT NULL, Line TEXT NOT NULL, "
    "Color INT NOT NULL, Flags INT NOT NULL DEFAULT 65535, CONSTRAINT pk_Styles PRIMARY KEY (ID ASC))";
// SQLite does not enforce the length in CHAR(1) and gives such a column text affinity, so a
// CoordSysType written as the number 3 is kept as the text "3".
const char* const kCoordSystems =
    "CREATE TABLE CoordSystems (ID BLOB(16) UNIQUE NOT NULL PRIMARY KEY, Name TEXT NOT NULL, Sys TEXT NOT NULL, "
    "Zone TEXT NOT NULL, VSys TEXT NOT NULL, VZone TEXT NOT NULL, CoordSysType CHAR(1) NOT NULL, CTime REAL NOT NULL, "
    "Transform TEXT NOT NULL)";
// One row per combination of the four parts: the same Sys may appear again with another Zone. All
// four columns are NOT NULL, which matters because SQLite treats nulls as distinct in a unique
// index and would let duplicates through.
const char* const kIndCoordSys = "CREATE UNIQUE INDEX ind_CoordSys ON CoordSystems (Sys ASC, Zone ASC, VSys ASC, VZone ASC)";
// A coordinate system cannot be deleted while a map uses it, but a change of its ID is carried
// into CoordSysID.
const char* const kMaps =
    "CREATE TABLE Maps (ID BLOB(16) NOT NULL PRIMARY KEY, Name TEXT NOT NULL, CTime REAL NOT NULL, ATime REAL NOT NULL, "
    "BriefName TEXT NULL, MapType CHAR(1) NOT NULL, Current CHAR(1) NOT NULL, CoordSysID BLOB(16) NOT NULL, "
    "Scale REAL NOT NULL, CentreR1 REAL NOT NULL, CentreR2 REAL NOT NULL, "
    "CONSTRAINT fk_Maps_CoordSys FOREIGN KEY (CoordSysID) REFERENCES CoordSystems (ID) "
    "ON DELETE RESTRICT ON UPDATE CASCADE)";
// Compares names by exact case, so "Site" and "site" can be two maps.
const char* const kIndMapsName = "CREATE UNIQUE INDEX ind_Maps_Name ON Maps (Name ASC)";
// Deleting a map deletes its layers, and through them their geometry objects. A style in use
// cannot be deleted; a layer with a null StyleID is not checked against Styles.
const char* const kLayers =
    "CREATE TABLE Layers (ID BLOB(16) NOT NULL PRIMARY KEY, Name TEXT NOT NULL, CTime REAL NOT NULL, "
    "MapID BLOB(16) NOT NULL, LayerNum INT NOT NULL, LayerType CHAR(1) NOT NULL, State INT NOT NULL, "
    "StyleID BLOB(16) NULL, CoordSysID BLOB(16) NOT NULL, "
    "CONSTRAINT fk_Layers_Maps FOREIGN KEY (MapID) REFERENCES Maps (ID) ON DELETE CASCADE, "
    "CONSTRAINT fk_Layers_Styles FOREIGN KEY (StyleID) REFERENCES Styles (ID) ON DELETE RESTRICT, "
    "CONSTRAINT fk_Layers_CoordSys FOREIGN KEY (CoordSysID) REFERENCES CoordSystems (ID) "
    "ON DELETE RESTRICT ON UPDATE CASCADE)";
// Numbers are unique within a map only, so two maps can each have a layer 1. Swapping two layers'
// numbers needs a spare number in between, since the index is checked as each row changes.
const char* const kIndLayerMapNum = "CREATE UNIQUE INDEX ind_Layer_Map_Num ON Layers (MapID ASC, LayerNum ASC)";
const char* const kGeodeticTypes =
    "CREATE TABLE GeodeticTypes (ID BLOB(16) NOT NULL PRIMARY KEY, Name TEXT NOT NULL, CTime REAL NOT NULL, "
    "StyleID BLOB(16) NULL, "
    "CONSTRAINT fk_GeodeticTypes_Styles FOREIGN KEY (StyleID) REFERENCES Styles (ID) ON DELETE RESTRICT)";
// NOCASE makes "Tree" and "TREE" collide, but it folds ASCII letters only; names that differ in
// the case of other letters are both accepted.
const char* const kIndGeodeticTypesName = "CREATE UNIQUE INDEX ind_GeodeticTypes_Name ON GeodeticTypes (Name COLLATE NOCASE)";
// Deliberately left without its closing parenthesis: the list methods append either the keys and
// ")" or just ")". It is not a valid statement alone.
const char* const kGeometryObjectsColumns =
    "CREATE TABLE GeometryObjects (ID BLOB(16) NOT NULL PRIMARY KEY, Name TEXT NOT NULL, CTime REAL NOT NULL, "
    "OType INT NOT NULL, Layer BLOB(16) NOT NULL, GeodeticType BLOB(16) NULL, Sign INT NOT NULL, "
    "Length REAL NOT NULL, Area REAL NOT NULL, RawCount INT NOT NULL, MediaCount INT NOT NULL, "
    "PicturesCount INT NOT NULL, CodeID INT NOT NULL, CodeName TEXT NULL, CodeDescription TEXT NULL, "
    "CodeCategory TEXT NULL, CodeComment TEXT NULL";
// Starts with a comma because it continues the column list, and also leaves the closing
// parenthesis to the caller.
const char* const kGeometryObjectsKeys =
    ", CONSTRAINT fk_GeometryObjects_Layers FOREIGN KEY (Layer) REFERENCES Layers (ID) ON DELETE CASCADE, "
    "CONSTRAINT fk_GeometryObjects_GeodeticTypes FOREIGN KEY (GeodeticType) REFERENCES GeodeticTypes (ID) "
    "ON DELETE RESTRICT";
const char* const kIndGeometryObjectsOType = "CREATE INDEX ind_GeometryObjects_OType ON GeometryObjects (OType ASC)";
// Not unique, so objects may share a name, unlike maps.
const char* const kIndGeometryObjectsName = "CREATE INDEX ind_GeometryObjects_Name ON GeometryObjects (Name ASC)";
// Both ends refer to GeometryObjects, so a set is itself a geometry object. ObjNum is part of the
// key, which lets one object occur in a set twice, for example at 1 and at 5. Deleting the set
// removes these links, not the member objects.
const char* const kObjectSets =
    "CREATE TABLE ObjectSets (SetID BLOB(16) NOT NULL, SetOType INT NULL, ObjID BLOB(16) NOT NULL, "
    "ObjOType INT NULL, ObjNum INT NOT NULL, ZavaTime REAL NOT NULL, "
    "CONSTRAINT pk_ObjectSets PRIMARY KEY (SetID ASC, ObjID ASC, ObjNum ASC), "
    "CONSTRAINT fk_ObjectSets_Set FOREIGN KEY (SetID) REFERENCES GeometryObjects (ID) ON DELETE CASCADE, "
    "CONSTRAINT fk_ObjectSets_Object FOREIGN KEY (ObjID) REFERENCES GeometryObjects (ID) ON DELETE CASCADE)";
// There is no key on ObjID and Name, so an object can hold several values under the same name.
const char* const kGeomObjectInfo =
    "CREATE TABLE GeomObjectInfo (ObjID BLOB(16) NOT NULL, Name TEXT NOT NULL, Value TEXT NOT NULL, "
    "CONSTRAINT fk_GeomObjectInfo_ObjID FOREIGN KEY (ObjID) REFERENCES GeometryObjects (ID) ON DELETE CASCADE)";
const char* const kIndGeomObjectInfoName = "CREATE INDEX ind_GeomObjectInfo_Name ON GeomObjectInfo (Name ASC)";
// Deleting an object removes its coordinates, but the delete is refused while another object's
// coordinates use it, or one of its coordinates, as their base. CoordSysID has no update rule
// here, so changing the ID of a coordinate system that a row refers to is refused, although Maps
// and Layers would follow the change.
const char* const kCoords =
    "CREATE TABLE Coords (ID BLOB(16) NOT NULL PRIMARY KEY, Name TEXT NULL, CTime REAL NOT NULL, "
    "GeomObjID BLOB(16) NOT NULL, CoordsNum INT NOT NULL, BaseCoordsID BLOB(16) NULL, BaseObjectID BLOB(16) NULL, "
    "AntID TEXT NOT NULL, AntHeight REAL NOT NULL, AntHeightMode INT NOT NULL, CoordsType INT NOT NULL, "
    "CoordSysID BLOB(16) NULL, DataType INT NOT NULL, R1 REAL NOT NULL, R2 REAL NOT NULL, R3 REAL NOT NULL, "
    "ErrorType INT NOT NULL, C1 REAL NOT NULL, C2 REAL NOT NULL, C3 REAL NOT NULL, C4 REAL NOT NULL, "
    "C5 REAL NOT NULL, C6 REAL NOT NULL, C7 REAL NOT NULL, C8 REAL NOT NULL, C9 REAL NOT NULL, C10 REAL NOT NULL, "
    "HDOP REAL NOT NULL, VDOP REAL NOT NULL, TDOP REAL NOT NULL, HRMS REAL NOT NULL, VRMS REAL NOT NULL, "
    "GPSSats INT NOT NULL, GLOSats INT NOT NULL, Epochs INT NOT NULL, ExData BLOB NULL, "
    "CONSTRAINT fk_Coords_Objects FOREIGN KEY (GeomObjID) REFERENCES GeometryObjects (ID) ON DELETE CASCADE, "
    "CONSTRAINT fk_Coords_CoordSys FOREIGN KEY (CoordSysID) REFERENCES CoordSystems (ID) ON DELETE RESTRICT, "
    "CONSTRAINT fk_Coords_Base_Coords FOREIGN KEY (BaseCoordsID) REFERENCES Coords (ID) ON DELETE RESTRICT, "
    "CONSTRAINT fk_Coords_Base_Object FOREIGN KEY (BaseObjectID) REFERENCES GeometryObjects (ID) ON DELETE RESTRICT)";
// Lets the coordinates of one object be read in time order without a separate sort.
const char* const kIndCoordsObjIdCTime = "CREATE INDEX ind_Coords_ObjID_CTime ON Coords (GeomObjID, CTime)";
// RESTRICT, not CASCADE: an object with resources cannot be deleted until they are removed or
// their ObjID is set to null. The same refusal stops a delete that reaches the object through its
// layer or map.
const char* const kResources =
    "CREATE TABLE Resources (ID BLOB(16) UNIQUE NOT NULL PRIMARY KEY, Name TEXT NOT NULL, OType INT NOT NULL, "
    "CTime REAL NOT NULL, ObjID BLOB(16) NULL, StorePlace INT NOT NULL, DataSource INT NOT NULL, Path TEXT NOT NULL, "
    "CONSTRAINT fk_Resources_Object FOREIGN KEY (ObjID) REFERENCES GeometryObjects (ID) ON DELETE RESTRICT)";
const char* const kIndResourcesName = "CREATE INDEX ind_Resources_Name ON Resources (Name ASC)";
const char* const kIndResourcesOType = "CREATE INDEX ind_Resources_OType ON Resources (OType ASC)";
// ObjID may be null, so a test can exist without an object; one that has an object is deleted with
// it, along with its measurements and their data.
const char* const kSpectrumTests =
    "CREATE TABLE SpectrumTests (ID BLOB(16) NOT NULL PRIMARY KEY, Name TEXT NULL, CTime REAL NOT NULL, "
    "ObjID BLOB(16) NULL, RCVName TEXT NOT NULL, RCVID TEXT NOT NULL, "
    "CONSTRAINT fk_SpectrumTests_Object FOREIGN KEY (ObjID) REFERENCES GeometryObjects (ID) ON DELETE CASCADE)";
const char* const kSpectrumTestMeas =
    "CREATE TABLE SpectrumTestMeas (ID BLOB(16) UNIQUE NOT NULL PRIMARY KEY, Name TEXT NULL, CTime REAL NOT NULL, "
    "TestID BLOB(16) NOT NULL, AntConnection CHAR(1) NOT NULL, AntID TEXT NULL, CableName TEXT NULL, "
    "CableLength REAL NOT NULL, ElevMask CHAR(1) NOT NULL, AGS REAL NOT NULL, InbandInt CHAR(1) NOT NULL, "
    "UHF CHAR(1) NOT NULL, ComBoard CHAR(1) NOT NULL, Bluetooth CHAR(1) NOT NULL, WiFi CHAR(1) NOT NULL, "
    "GSM CHAR(1) NOT NULL, SampleCount INT NOT NULL, "
    "CONSTRAINT fkTestID FOREIGN KEY (TestID) REFERENCES SpectrumTests (ID) ON DELETE CASCADE)";
const char* const kSpectrumTestMeasData =
    "CREATE TABLE SpectrumTestMeasData (MeasID BLOB(16) NOT NULL, SatSys INT NOT NULL, FrqBand INT NOT NULL, "
    "AGC_Nom REAL NOT NULL, AGC_Meas REAL NOT NULL, AGC_RMS REAL NOT NULL, C_SNR REAL NOT NULL, C_RMS REAL NOT NULL, "
    "C_SATS INT NOT NULL, P_SNR REAL NOT NULL, P_RMS REAL NOT NULL, P_SATS INT NOT NULL, DataFlags INT NOT NULL, "
    "CONSTRAINT pkTestMeasData PRIMARY KEY (MeasID, SatSys, FrqBand), "
    "CONSTRAINT fkMeasID FOREIGN KEY (MeasID) REFERENCES SpectrumTestMeas (ID) ON DELETE CASCADE)";
// ObjID has no foreign key, so parameters can be stored under an id that no object has, and
// deleting an object leaves its parameters behind. The key allows one value per name and id.
const char* const kParams =
    "CREATE TABLE Params (ObjID BLOB(16) NOT NULL, Name TEXT NOT NULL, Type INT NOT NULL, Size INT NOT NULL, "
    "Value BLOB NULL, CONSTRAINT pk_Params PRIMARY KEY (ObjID, Name))";

}  // namespace

std::string DBRepoStructures::GetMapDBVertion_Name() { return "DBVersion"; }
std::string DBRepoStructures::GetMapDBVertion_Value() { return "110118"; }
std::string DBRepoStructures::GetParamInt_Name() { return "Int0x04030201"; }
int DBRepoStructures::GetParamInt_Value() { return 0x01020304; }
std::string DBRepoStructures::GetOrganization_Name() { return ch_Organization; }
std::string DBRepoStructures::GetDivision_Name() { return ch_Division; }
std::string DBRepoStructures::GetOperator_Name() { return ch_Operator; }
std::string DBRepoStructures::GetReceiverName_Name() { return ch_ReceiverName; }
std::string DBRepoStructures::GetSystemID_Name() { return ch_SystemID; }
std::string DBRepoStructures::GetGeneralMapDBFileName() { return "GenMapsData.db3"; }
std::string DBRepoStructures::GetMapDBFileName() { return "data.db3"; }

std::vector<std::string> DBRepoStructures::GetFolderList() { return {"Raw Data", "Pictures", "Media", "Default"}; }

// Order matters: an index can be created only after its table. Referenced tables also come before
// those that refer to them; keep that when adding one.
std::vector<std::string> DBRepoStructures::GetMapDBStruct() {
    return {kAntennas,
            kStyles,
            kCoordSystems,
            kIndCoordSys,
            kMaps,
            kIndMapsName,
            kLayers,
            kIndLayerMapNum,
            kGeodeticTypes,
            kIndGeodeticTypesName,
            std::string(kGeometryObjectsColumns) + kGeometryObjectsKeys + ")",
            kIndGeometryObjectsOType,
            kIndGeometryObjectsName,
            kObjectSets,
            kGeomObjectInfo,
            kIndGeomObjectInfoName,
            kCoords,
            kIndCoordsObjIdCTime,
            kResources,
            kIndResourcesName,
            kIndResourcesOType,
            kSpectrumTests,
            kSpectrumTestMeas,
            kSpectrumTestMeasData,
            kParams};
}

// Layer is still NOT NULL in this variant, so an insert must supply a value even though no key
// checks it. The key from Maps to CoordSystems stays, as both tables are present.
std::vector<std::string> DBRepoStructures::GetGeneralMapDBStruct() {
    // The general database has no Layers or GeodeticTypes table, so its
    // GeometryObjects carries no keys to them: with foreign keys enforced
    // such keys would refuse every insert.
    return {kCoordSystems,
            kIndCoordSys,
            kMaps,
            kIndMapsName,
            std::string(kGeometryObjectsColumns) + ")",
            kIndGeometryObjectsOType,
            kIndGeometryObjectsName,
            kParams};
}

const std::string DBRepoStructures::kCSG_WGS_84_NAME = "WSG84";
const std::string DBRepoStructures::kCSG_WGS_84_SYS = "CSG_WGS_84";
// Source and target are the same system and the selected transform is the identity, so coordinates
// pass through unchanged. The adjacent literals join into one string without line breaks.
const std::string DBRepoStructures::kCSG_WGS_84_DATUM =
    "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_NAME=\"WGS84(ITRF2008)\" SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" "
    "SOURCE_COORDINATE_SYSTEM_ZN=\"\" SOURCE_VERTICAL_SYSTEM_ID=\"\" SOURCE_VERTICAL_SYSTEM_ZN=\"\" "
    "TARGET_COORDINATE_SYSTEM_NAME=\"WGS84(ITRF2008)\" TARGET_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" "
    "TARGET_COORDINATE_SYSTEM_ZN=\"\" TARGET_VERTICAL_SYSTEM_ID=\"\" TARGET_VERTICAL_SYSTEM_ZN=\"\" "
    "LANGUAGE_ID=\"en-US\"><TRANSFORM NAME=\"Identical Transformation\" selected=\"true\"><MDL_IDENTICAL />"
    "</TRANSFORM></TRANSFORM_LIST>";
// From the GUID itself: IdCsgWgs84 of another unit may not be set yet.
const boost::uuids::uuid DBRepoStructures::kCSG_WGS_84_UUID = Util::ConvertValueType(UUID_CSG_WGS_84);
const unsigned int DBRepoStructures::defaultMapStyle_color = ColorHelpers::ToInt(ColorHelpers::Color{255, 0, 0, 255});
const std::string DBRepoStructures::defaultMapStyle_font = "FNT_16";
const std::string DBRepoStructures::defaultMapStyle_lineData;
const int DBRepoStructures::defaultMapStyle_lineWidth = 1;
// The trailing space belongs to the value: appending 1 gives "Layer 1".
const std::string DBRepoStructures::layerDefaultName = "Layer ";

}  // namespace dbschema
