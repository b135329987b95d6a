/*
 * Holds the SQL that builds an empty map database and hands it out as one ordered list. The
 * namespace-level statements are plain string constants, so each can also be run by itself on a
 * file that lacks its table or index, and CreationScript() puts the same text at its place among
 * the rest. Nothing here opens a database or executes SQL. The foreign keys act where the
 * connection has SQLite's foreign key enforcement switched on, and the code that deletes rows
 * depends on which of them cascade and which refuse.
 */
#include "mapdb/FieldMapDBSchema.h"

namespace q7kdatabase::mapschema {

// There is no primary key or unique constraint here, so one object may carry several rows with the
// same Name, and replacing a value means removing the old row first. The cascade takes the rows
// away with their GeometryObjects row, which is why deleting a shape needs no separate statement
// for this table. SQLite does not enforce the length in BLOB(16); writers have to supply 16-byte
// ids themselves.
const char* const kCreateGeomObjectInfo =
    "CREATE TABLE [GeomObjectInfo] ([ObjID] BLOB(16) NOT NULL CONSTRAINT [fk_GeomObjectInfo_ObjID] REFERENCES "
    "[GeometryObjects] ([ID]) ON DELETE CASCADE, [Name] TEXT NOT NULL, [Value] TEXT NOT NULL)";
// Not unique on purpose of the data: many objects can hold an entry under the same Name.
const char* const kCreateGeomObjectInfoNameIndex = "CREATE INDEX [ind_GeomObjectInfo_Name] ON [GeomObjectInfo] ([Name] ASC)";
// SQLite does not index the child column of a foreign key by itself. Without this index, each
// deleted GeometryObjects row would make the cascade scan the whole table for its ObjID.
const char* const kCreateGeomObjectInfoObjIDIndex = "CREATE INDEX [ind_GeomObjectInfo_ObjID] ON [GeomObjectInfo] ([ObjID] ASC)";

// The base-station box reads the type and the coordinates of a record; an
// ordinary index serves it and every other reader of the file ignores it.
const char* const kCreateCoordsBoxIndex =
    "CREATE INDEX IF NOT EXISTS [ind_Coords_CoordsType_R1_R2_R3] ON [Coords] ([CoordsType], [R1], [R2], [R3])";

// The reference has no ON DELETE clause, so SQLite applies NO ACTION: with enforcement on, a
// GeometryObjects row cannot be deleted while attribute rows still point to it. Code that deletes
// a shape must therefore clear this table first. The key ([ObjID], [Name]) allows one value per
// name and object, so a second insert of the same name fails unless it replaces the first. It also
// serves lookups by ObjID, because ObjID is its leading column.
const char* const kCreateGeomObjectAttributes =
    "CREATE TABLE [GeomObjectAttributes] ([ObjID] BLOB(16) NOT NULL CONSTRAINT [fkSAObjID] REFERENCES "
    "[GeometryObjects] ([ID]), [Name] VARCHAR NOT NULL, [DType] INT NOT NULL, [VInt] INT NULL, [VDouble] REAL NULL, "
    "[VText] VARCHAR NULL, CONSTRAINT [pkSpecialAttributes] PRIMARY KEY ([ObjID], [Name]))";

// NOT NULL is spelled out beside PRIMARY KEY because SQLite otherwise accepts NULL in a primary
// key that is not an INTEGER one. RESTRICT keeps a symbol from being deleted while a code uses it;
// a code without a symbol stores NULL and holds nothing back. CodeID, CodeNum and Name are not
// unique, so ID is the one column that identifies a row.
const char* const kCreateCodes =
    "CREATE TABLE [Codes] ([ID] BLOB(16) NOT NULL PRIMARY KEY, [CodeID] NVARCHAR NULL, [CodeNum] INT NOT NULL, "
    "[Name] NVARCHAR NOT NULL, [Symbol] BLOB(16) NULL CONSTRAINT [fk_Codes_Symbol] REFERENCES [Symbols] ([ID]) ON "
    "DELETE RESTRICT, [Category] NVARCHAR NULL, [Desc] NVARCHAR NULL)";

// Attributes belong to their code and vanish with it through the cascade. The key allows each
// attribute name once per code: a code may have "A" and "B", but a second "A" is refused.
const char* const kCreateCodeAttributes =
    "CREATE TABLE [CodeAttributes] ([Code] BLOB(16) NOT NULL CONSTRAINT [fk_CodeAttributes_Code] REFERENCES [Codes] "
    "([ID]) ON DELETE CASCADE, [Attribute] NVARCHAR NOT NULL, [AttributeType] INT NOT NULL, [Value] BLOB NULL, "
    "CONSTRAINT [pk_COdeAttributes] PRIMARY KEY ([Code], [Attribute]))";

// Unlike CodeAttributes, a tag is not removed with its code but blocks the deletion. The
// references form a chain: a tag holds its code, and the code holds its symbol, so clearing all
// three has to run in the order tag, code, symbol.
const char* const kCreateTags =
    "CREATE TABLE [Tags] ([ID] BLOB(16) NOT NULL PRIMARY KEY, [TagID] NVARCHAR NULL, [Name] NVARCHAR NOT NULL, "
    "[Code] BLOB(16) NULL CONSTRAINT [fk_Tags_Code] REFERENCES [Codes] ([ID]) ON DELETE RESTRICT, [NamingTemplate] "
    "NVARCHAR NULL, [Desc] NVARCHAR NULL)";

// The list is built on the first call and shared by later ones; C++ makes that first
// initialisation thread-safe. The named constants it copies are fixed pointers to string literals,
// so they are ready even if the call comes while other static objects are still being constructed.
const std::vector<std::string>& CreationScript() {
    // An index has to follow its table, since SQLite refuses to index a table that does not exist.
    // Column order matters as well: some readers use SELECT * and fetch by position. In
    // ObjectSets, ObjID is column 2, ObjOType 3, ObjNum 4 and ZavaTime 5, and inserts bind
    // parameters 1 to 6 in the same order. Moving a column here without changing that code would
    // mix up values silently. ObjNum is part of the ObjectSets key, so one object may stand in a
    // set several times under different numbers.
    static const std::vector<std::string> script = {
        "CREATE TABLE [Antennas] ([ID] TEXT NOT NULL PRIMARY KEY)",
        "CREATE TABLE [Styles] ([ID] BLOB(16) NOT NULL, [Name] TEXT NOT NULL, [Font] TEXT NOT NULL, [Line] TEXT NOT "
        "NULL, [Color] INT NOT NULL, [Flags] INT NOT NULL DEFAULT 65535, CONSTRAINT [pk_Styles] PRIMARY KEY ([ID] "
        "ASC))",
        "CREATE TABLE [CoordSystems] ([ID] BLOB(16) NOT NULL UNIQUE PRIMARY KEY, [Name] TEXT NOT NULL, [Sys] TEXT NOT "
        "NULL, [Zone] TEXT NOT NULL, [VSys] TEXT NOT NULL, [VZone] TEXT NOT NULL, [CoordSysType] INT NOT NULL, "
        "[CTime] REAL NOT NULL, [Transform] TEXT NOT NULL)",
        "CREATE UNIQUE INDEX [ind_CoordSys] ON [CoordSystems] ([Sys] ASC, [Zone] ASC, [VSys] ASC, [VZone] ASC)",
        "CREATE TABLE [Maps] ([ID] BLOB(16) NOT NULL PRIMARY KEY, [Name] TEXT NOT NULL, [CTime] REAL NOT NULL, "
        "[ATime] REAL NOT NULL, [BriefName] TEXT NULL, [MapType] INT NOT NULL, [Current] INT NOT NULL, [CoordSysID] "
        "BLOB(16) NOT NULL CONSTRAINT [fk_Maps_CoordSys] REFERENCES [CoordSystems] ([ID]) ON DELETE RESTRICT ON "
        "UPDATE CASCADE, [Scale] REAL NOT NULL, [CentreR1] REAL NOT NULL, [CentreR2] REAL NOT NULL, [Background] "
        "TEXT NULL)",
        "CREATE UNIQUE INDEX [ind_Maps_Name] ON [Maps] ([Name] ASC)",
        "CREATE TABLE [Layers] ([ID] BLOB(16) NOT NULL PRIMARY KEY, [Name] TEXT NOT NULL, [CTime] REAL NOT NULL, "
        "[MapID] BLOB(16) NOT NULL CONSTRAINT [fk_Layers_Maps] REFERENCES [Maps] ([ID]) ON DELETE CASCADE, "
        "[LayerNum] INT NOT NULL, [LayerType] INT NOT NULL, [State] INT NOT NULL, [StyleID] BLOB(16) NULL CONSTRAINT "
        "[fk_Layers_Styles] REFERENCES [Styles] ([ID]) ON DELETE RESTRICT, [CoordSysID] BLOB(16) NOT NULL CONSTRAINT "
        "[fk_Layers_CoordSys] REFERENCES [CoordSystems] ([ID]) ON DELETE RESTRICT ON UPDATE CASCADE)",
        "CREATE UNIQUE INDEX [ind_Layer_Map_Num] ON [Layers] ([MapID] ASC, [LayerNum] ASC)",
        "CREATE TABLE [GeodeticTypes] ([ID] BLOB(16) NOT NULL PRIMARY KEY, [Name] TEXT NOT NULL, [CTime] REAL NOT "
        "NULL, [StyleID] BLOB(16) NULL CONSTRAINT [fk_GeodeticTypes_Styles] REFERENCES [Styles] ([ID]) ON DELETE "
        "RESTRICT)",
        "CREATE UNIQUE INDEX [ind_GeodeticTypes_Name] ON [GeodeticTypes] ([Name] COLLATE NOCASE)",
        "CREATE TABLE [Symbols] ([ID] BLOB(16) NOT NULL PRIMARY KEY, [Name] TEXT NULL, [Code] INT NOT NULL DEFAULT 0, "
        "[Icon] BLOB NULL DEFAULT NULL, [Zava] TEXT NULL, [MapSize] REAL NULL)",
        "CREATE TABLE [GeometryObjects] ([ID] BLOB(16) NOT NULL PRIMARY KEY, [Name] TEXT NOT NULL, [CTime] REAL NOT "
        "NULL, [OType] INT NOT NULL, [Layer] BLOB(16) NOT NULL CONSTRAINT [fk_GeometryObjects_Layers] REFERENCES "
        "[Layers] ([ID]) ON DELETE CASCADE, [GeodeticType] BLOB(16) NULL CONSTRAINT "
        "[fk_GeometryObjects_GeodeticTypes] REFERENCES [GeodeticTypes] ([ID]) ON DELETE RESTRICT, [Sign] INT NOT "
        "NULL, [Length] REAL NOT NULL, [Area] REAL NOT NULL, [RawCount] INT NOT NULL, [MediaCount] INT NOT NULL, "
        "[PicturesCount] INT NOT NULL, [CodeID] INT NOT NULL, [CodeName] TEXT NULL, [CodeDescription] TEXT NULL, "
        "[CodeCategory] TEXT NULL, [CodeComment] TEXT NULL, [Flags] INT NOT NULL DEFAULT 0, [Tag] TEXT NULL, "
        "[SymbolID] BLOB(16) NULL CONSTRAINT [fk_GeometryObjects_Symbol] REFERENCES [Symbols] ([ID]) ON DELETE "
        "RESTRICT, [Param1] REAL NULL, [PostProcState] INT NOT NULL DEFAULT 0, [SessionID] BLOB(16) NULL, [Notes] "
        "TEXT NULL, [RefStType] INT NOT NULL DEFAULT 0, [ReportsCount] INT NOT NULL)",
        "CREATE INDEX [ind_GeometryObjects_Name] ON [GeometryObjects] ([Name] ASC)",
        "CREATE INDEX [ind_GeometryObjects_OType] ON [GeometryObjects] ([OType] ASC)",
        "CREATE TABLE [ObjectSets] ([SetID] BLOB(16) NOT NULL CONSTRAINT [fk_ObjectSets_Set] REFERENCES "
        "[GeometryObjects] ([ID]) ON DELETE CASCADE, [SetOType] INT NULL, [ObjID] BLOB(16) NOT NULL CONSTRAINT "
        "[fk_ObjectSets_Object] REFERENCES [GeometryObjects] ([ID]) ON DELETE CASCADE, [ObjOType] INT NULL, [ObjNum] "
        "INT NOT NULL, [ZavaTime] REAL NOT NULL, CONSTRAINT [pk_ObjectSets] PRIMARY KEY ([SetID] ASC, [ObjID] ASC, "
        "[ObjNum] ASC))",
        kCreateGeomObjectInfo,
        kCreateGeomObjectInfoNameIndex,
        kCreateGeomObjectInfoObjIDIndex,
        kCreateGeomObjectAttributes,
        "CREATE TABLE [Coords] ([ID] BLOB(16) NOT NULL PRIMARY KEY, [Name] TEXT NULL, [CTime] REAL NOT NULL, "
        "[GeomObjID] BLOB(16) NOT NULL CONSTRAINT [fk_Coords_Objects] REFERENCES [GeometryObjects] ([ID]) ON DELETE "
        "CASCADE, [CoordsNum] INT NOT NULL, [BaseCoordsID] BLOB(16) NULL CONSTRAINT [fk_Coords_Base_Coords] "
        "REFERENCES [Coords] ([ID]) ON DELETE RESTRICT, [BaseObjectID] BLOB(16) NULL CONSTRAINT "
        "[fk_Coords_Base_Object] REFERENCES [GeometryObjects] ([ID]) ON DELETE RESTRICT, [AntID] TEXT NOT NULL, "
        "[AntHeight] REAL NOT NULL, [AntHeightMode] INT NOT NULL, [CoordsType] INT NOT NULL, [CoordSysID] BLOB(16) "
        "NOT NULL CONSTRAINT [fk_Coords_CoordSys] REFERENCES [CoordSystems] ([ID]) ON DELETE RESTRICT, [DataType] "
        "INT NOT NULL, [R1] REAL NOT NULL, [R2] REAL NOT NULL, [R3] REAL NOT NULL, [ErrorType] INT NOT NULL, [C1] "
        "REAL NOT NULL, [C2] REAL NOT NULL, [C3] REAL NOT NULL, [C4] REAL NOT NULL, [C5] REAL NOT NULL, [C6] REAL NOT "
        "NULL, [C7] REAL NOT NULL, [C8] REAL NOT NULL, [C9] REAL NOT NULL, [C10] REAL NOT NULL, [HDOP] REAL NOT NULL, "
        "[VDOP] REAL NOT NULL, [TDOP] REAL NOT NULL, [HRMS] REAL NOT NULL, [VRMS] REAL NOT NULL, [GPSSats] INT NOT "
        "NULL, [GLOSats] INT NOT NULL, [Epochs] INT NOT NULL, [ExData] INT NOT NULL, [Confidence] REAL NOT NULL "
        "DEFAULT 0, [Consistency] REAL NOT NULL DEFAULT 0, [Duration] INT NOT NULL DEFAULT 0, [ReferenceTime] REAL "
        "NOT NULL DEFAULT 0, [ProcType] INT NOT NULL DEFAULT 0, [RefStType] INT NOT NULL DEFAULT 0, [MShiftCounter] "
        "INT NOT NULL DEFAULT 0)",
        "CREATE INDEX [ind_Coords_ObjID_CTime] ON [Coords] ([GeomObjID], [CTime])",
        kCreateCoordsBoxIndex,
        "CREATE TABLE [Resources] ([ID] BLOB(16) NOT NULL UNIQUE PRIMARY KEY, [Name] TEXT NOT NULL, [OType] INT NOT "
        "NULL, [CTime] REAL NOT NULL, [ObjID] BLOB(16) NULL CONSTRAINT [fk_Resources_Object] REFERENCES "
        "[GeometryObjects] ([ID]) ON DELETE RESTRICT, [StorePlace] INT NOT NULL, [DataSource] INT NOT NULL, [Path] "
        "TEXT NOT NULL)",
        "CREATE INDEX [ind_Resources_Name] ON [Resources] ([Name] ASC)",
        "CREATE INDEX [ind_Resources_OType] ON [Resources] ([OType] ASC)",
        "CREATE TABLE [SpectrumTests] ([ID] BLOB(16) NOT NULL PRIMARY KEY, [Name] TEXT NULL, [CTime] REAL NOT NULL, "
        "[ObjID] BLOB(16) NULL CONSTRAINT [fk_SpectrumTests_Object] REFERENCES [GeometryObjects] ([ID]) ON DELETE "
        "CASCADE, [RCVName] TEXT NOT NULL, [RCVID] TEXT NOT NULL)",
        "CREATE TABLE [SpectrumTestMeas] ([ID] BLOB(16) NOT NULL UNIQUE PRIMARY KEY, [Name] TEXT NULL, [CTime] REAL "
        "NOT NULL, [TestID] BLOB(16) NOT NULL CONSTRAINT [fkTestID] REFERENCES [SpectrumTests] ([ID]) ON DELETE "
        "CASCADE, [AntConnection] INT NOT NULL, [AntID] TEXT NULL, [CableName] TEXT NULL, [CableLength] REAL NOT "
        "NULL, [ElevMask] INT NOT NULL, [AGS] REAL NOT NULL, [InbandInt] INT NOT NULL, [UHF] INT NOT NULL, "
        "[ComBoard] INT NOT NULL, [Bluetooth] INT NOT NULL, [WiFi] INT NOT NULL, [GSM] INT NOT NULL, [SampleCount] "
        "INT NOT NULL)",
        "CREATE TABLE [SpectrumTestMeasData] ([MeasID] BLOB(16) NOT NULL CONSTRAINT [fkMeasID] REFERENCES "
        "[SpectrumTestMeas] ([ID]) ON DELETE CASCADE, [SatSys] INT NOT NULL, [FrqBand] INT NOT NULL, [AGC_Nom] REAL "
        "NOT NULL, [AGC_Meas] REAL NOT NULL, [AGC_RMS] REAL NOT NULL, [C_SNR] REAL NOT NULL, [C_RMS] REAL NOT NULL, "
        "[C_SATS] INT NOT NULL, [P_SNR] REAL NOT NULL, [P_RMS] REAL NOT NULL, [P_SATS] INT NOT NULL, [DataFlags] INT "
        "NOT NULL, CONSTRAINT [pkTestMeasData] PRIMARY KEY ([MeasID], [SatSys], [FrqBand]))",
        kCreateCodes,
        kCreateCodeAttributes,
        kCreateTags,
        "CREATE TABLE [Params] ([ObjID] BLOB(16) NOT NULL, [Name] TEXT NOT NULL, [Type] INT NOT NULL, [Size] INT NOT "
        "NULL, [Value] BLOB NULL, CONSTRAINT [pk_Params] PRIMARY KEY ([ObjID], [Name]))",
    };
    // The reference leads to the function's own static, so it stays valid until the program ends
    // and callers need not copy the strings.
    return script;
}

}  // namespace q7kdatabase::mapschema
