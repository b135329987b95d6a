#include "Schema.h"

namespace crsdb {

// Empty references are NULL, so that the declared foreign keys hold; the
// readers take a NULL as an empty text. The system pairs of Transformations
// are '' when absent, because the readers compare them with ''.
const char* const kSchema = R"SQL(
CREATE TABLE Languages(
  LanguageID TEXT NOT NULL PRIMARY KEY,
  EnglishName TEXT, NativeName TEXT, Supported INTEGER NOT NULL DEFAULT 0);
CREATE TABLE UnitTypes(
  UnitType TEXT NOT NULL PRIMARY KEY, Remarks TEXT);
CREATE TABLE UnitOfMeasure(
  UnitID TEXT NOT NULL PRIMARY KEY, ConversionFactor REAL,
  UnitType TEXT REFERENCES UnitTypes(UnitType),
  Editable INTEGER NOT NULL DEFAULT 0, InformationSource TEXT, Remarks TEXT, RevisionDate TEXT);
CREATE TABLE CoordinateSystemTypes(
  CoordinateSystemType TEXT NOT NULL PRIMARY KEY, Remarks TEXT);
CREATE TABLE CoordinateAxesNames(
  CoordinateAxesName TEXT NOT NULL PRIMARY KEY, Remarks TEXT);
CREATE TABLE Ellipsoids(
  EllipsoidID TEXT NOT NULL PRIMARY KEY, SemiMajorAxis REAL NOT NULL, Flattening REAL NOT NULL,
  Editable INTEGER NOT NULL DEFAULT 0, InformationSource TEXT, Remarks TEXT, RevisionDate TEXT);
CREATE TABLE PrimeMeridians(
  PrimeMeridianID TEXT NOT NULL PRIMARY KEY, GreenwichLongitude REAL NOT NULL,
  Editable INTEGER NOT NULL DEFAULT 0, InformationSource TEXT, RevisionDate TEXT, Remarks TEXT);
CREATE TABLE GeographicAreas(
  AreaID TEXT NOT NULL PRIMARY KEY, IsoA2Code TEXT, IsoA3Code TEXT, IsoNCode INTEGER,
  SouthBoundLat REAL, NorthBoundLat REAL, WestBoundLon REAL, EastBoundLon REAL,
  PolygonFileName TEXT, Editable INTEGER NOT NULL DEFAULT 0,
  InformationSource TEXT, RevisionDate TEXT, Remarks TEXT);
CREATE TABLE CoordinateSystemGroups(
  GroupID TEXT NOT NULL PRIMARY KEY,
  ParentGroup TEXT REFERENCES CoordinateSystemGroups(GroupID),
  AreaID TEXT REFERENCES GeographicAreas(AreaID),
  Editable INTEGER NOT NULL DEFAULT 0, InformationSource TEXT, RevisionDate TEXT, Remarks TEXT);
CREATE INDEX ind_CoordinateSystemGroups_Parent ON CoordinateSystemGroups(ParentGroup);
CREATE TABLE TransformationModels(
  TransformationModelID TEXT NOT NULL PRIMARY KEY,
  Editable INTEGER NOT NULL DEFAULT 0, InformationSource TEXT, Remarks TEXT, RevisionDate TEXT);
CREATE TABLE TransformationParameters(
  TransformationModelID TEXT NOT NULL REFERENCES TransformationModels(TransformationModelID),
  TransformationParameterID TEXT NOT NULL,
  UnitType TEXT REFERENCES UnitTypes(UnitType),
  Editable INTEGER NOT NULL DEFAULT 0, ParameterOrder INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(TransformationModelID, TransformationParameterID));
CREATE TABLE Transformations(
  TransformationID TEXT NOT NULL PRIMARY KEY,
  TransformationModelID TEXT NOT NULL REFERENCES TransformationModels(TransformationModelID),
  SourceCoordinateSystemID TEXT NOT NULL DEFAULT '', SourceCoordinateSystemZN TEXT NOT NULL DEFAULT '',
  SourceVerticalSystemID TEXT NOT NULL DEFAULT '', SourceVerticalSystemZN TEXT NOT NULL DEFAULT '',
  TargetCoordinateSystemID TEXT NOT NULL DEFAULT '', TargetCoordinateSystemZN TEXT NOT NULL DEFAULT '',
  TargetVerticalSystemID TEXT NOT NULL DEFAULT '', TargetVerticalSystemZN TEXT NOT NULL DEFAULT '',
  AreaID TEXT REFERENCES GeographicAreas(AreaID),
  Editable INTEGER NOT NULL DEFAULT 0, Preferable INTEGER NOT NULL DEFAULT 0,
  InformationSource TEXT, Remarks TEXT, RevisionDate TEXT);
CREATE INDEX ind_Transformations_Source ON Transformations(
  SourceCoordinateSystemID, SourceCoordinateSystemZN, SourceVerticalSystemID, SourceVerticalSystemZN);
CREATE INDEX ind_Transformations_Target ON Transformations(
  TargetCoordinateSystemID, TargetCoordinateSystemZN, TargetVerticalSystemID, TargetVerticalSystemZN);
CREATE TABLE TransformationValues(
  TransformationID TEXT NOT NULL REFERENCES Transformations(TransformationID) ON DELETE CASCADE,
  TransformationModelID TEXT NOT NULL,
  TransformationParameterID TEXT NOT NULL,
  DoubleValue REAL, StringValue TEXT, Editable INTEGER NOT NULL DEFAULT 0,
  EpochYear REAL NOT NULL DEFAULT 0, RatePerYear REAL NOT NULL DEFAULT 0,
  PRIMARY KEY(TransformationID, TransformationModelID, TransformationParameterID),
  FOREIGN KEY(TransformationModelID, TransformationParameterID)
    REFERENCES TransformationParameters(TransformationModelID, TransformationParameterID));
CREATE TABLE CoordinateSystems(
  CoordinateSystemID TEXT NOT NULL, CoordinateSystemZN TEXT NOT NULL DEFAULT '',
  BaseSystemID TEXT NOT NULL DEFAULT '', BaseSystemZN TEXT NOT NULL DEFAULT '',
  CoordinateSystemType TEXT NOT NULL REFERENCES CoordinateSystemTypes(CoordinateSystemType),
  CoordinateAxesName TEXT REFERENCES CoordinateAxesNames(CoordinateAxesName),
  ProjectionID TEXT REFERENCES Transformations(TransformationID),
  EllipsoidID TEXT REFERENCES Ellipsoids(EllipsoidID),
  PrimeMeridianID TEXT REFERENCES PrimeMeridians(PrimeMeridianID),
  GroupID TEXT REFERENCES CoordinateSystemGroups(GroupID),
  AreaID TEXT REFERENCES GeographicAreas(AreaID),
  Editable INTEGER NOT NULL DEFAULT 0, InformationSource TEXT, RevisionDate TEXT, Remarks TEXT,
  PRIMARY KEY(CoordinateSystemID, CoordinateSystemZN));
CREATE INDEX ind_CoordinateSystems_Type ON CoordinateSystems(CoordinateSystemType);
CREATE INDEX ind_CoordinateSystems_Group ON CoordinateSystems(GroupID);
CREATE TABLE LocalizedNames(
  ObjectID TEXT NOT NULL, LanguageID TEXT NOT NULL REFERENCES Languages(LanguageID),
  LocalizedName TEXT, PRIMARY KEY(ObjectID, LanguageID));
CREATE TABLE LocalizedAbbreviations(
  ObjectID TEXT NOT NULL, LanguageID TEXT NOT NULL REFERENCES Languages(LanguageID),
  LocalizedAbbreviation TEXT, PRIMARY KEY(ObjectID, LanguageID));
CREATE TABLE CoordinateSystemsFavorites(
  CoordinateSystemID TEXT NOT NULL, CoordinateSystemZN TEXT NOT NULL DEFAULT '',
  VerticalSystemID TEXT NOT NULL DEFAULT '', VerticalSystemZN TEXT NOT NULL DEFAULT '',
  CompoundName TEXT, CoordinateSystemType TEXT, XmlScript TEXT, Selected INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(CoordinateSystemID, CoordinateSystemZN, VerticalSystemID, VerticalSystemZN));
)SQL";

}  // namespace crsdb
