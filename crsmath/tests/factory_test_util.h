// Helpers of the factory tests: a small CRS database written by the test, the
// generated database of the build, and texts taken from the factory.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CSTransFactory.h"
#include "mztest/TestFolder.h"

namespace factory_test {

// Lives for one test: a test declares it before anything that opens files in it, so that those
// objects are destroyed first, locals being destroyed in reverse order of declaration.
class TempDir : public mztest::TempFolder {
public:
    // The argument is only the prefix of the folder name; creating the folder is left to the base
    // class.
    TempDir() : TempFolder("crsmath-factory-") {}
    // Forwards to the base class and returns a reference, so the result must not be kept longer
    // than this object.
    const std::filesystem::path& path() const { return Path(); }
};

// Two datums A and B (ECEF, geodetic, one projected grid each), a datum C on
// the Paris meridian, grids on grids, a vertical system with a geoid, and the
// transformations between them. Areas in radians.
inline const char* kFixtureSql = R"SQL(
CREATE TABLE CoordinateSystems (CoordinateSystemID TEXT, CoordinateSystemZN TEXT, BaseSystemID TEXT,
  BaseSystemZN TEXT, CoordinateSystemType TEXT, CoordinateAxesName TEXT, ProjectionID TEXT, EllipsoidID TEXT,
  PrimeMeridianID TEXT, GroupID TEXT, AreaID TEXT, Editable INTEGER, InformationSource TEXT, RevisionDate TEXT,
  Remarks TEXT);
CREATE TABLE GeographicAreas (AreaID TEXT, SouthBoundLat REAL, NorthBoundLat REAL, WestBoundLon REAL,
  EastBoundLon REAL);
CREATE TABLE Transformations (TransformationID TEXT, TransformationModelID TEXT, SourceCoordinateSystemID TEXT,
  SourceCoordinateSystemZN TEXT, SourceVerticalSystemID TEXT, SourceVerticalSystemZN TEXT,
  TargetCoordinateSystemID TEXT, TargetCoordinateSystemZN TEXT, TargetVerticalSystemID TEXT,
  TargetVerticalSystemZN TEXT, AreaID TEXT, Editable INTEGER, Preferable INTEGER, InformationSource TEXT,
  Remarks TEXT, RevisionDate TEXT);
CREATE TABLE Ellipsoids (EllipsoidID TEXT, SemiMajorAxis REAL, Flattening REAL, Editable INTEGER,
  InformationSource TEXT, Remarks TEXT, RevisionDate TEXT);
CREATE TABLE PrimeMeridians (PrimeMeridianID TEXT, GreenwichLongitude REAL, Editable INTEGER,
  InformationSource TEXT, RevisionDate TEXT, Remarks TEXT);
CREATE TABLE TransformationParameters (TransformationModelID TEXT, TransformationParameterID TEXT,
  UnitType TEXT, Editable INTEGER, ParameterOrder INTEGER);
CREATE TABLE TransformationValues (TransformationID TEXT, TransformationModelID TEXT,
  TransformationParameterID TEXT, DoubleValue REAL, StringValue TEXT, Editable INTEGER, EpochYear REAL,
  RatePerYear REAL);
CREATE TABLE LocalizedNames (ObjectID TEXT, LanguageID TEXT, LocalizedName TEXT);

INSERT INTO Ellipsoids VALUES ('ELL_GRS_1980', 6378137, 0.00335281068118232, 0, '', '', ''),
  ('ELL_BESSEL_1841', 6377397.155, 0.00334277318217481, 0, '', '', '');
INSERT INTO PrimeMeridians VALUES ('PM_GREENWICH', 0, 0, '', '', ''), ('PM_PARIS', 0.04079234433, 0, '', '', '');
INSERT INTO GeographicAreas VALUES ('AR_EU', 0.6, 1.2, -0.2, 0.6), ('AR_SMALL', 0.8, 0.9, 0.1, 0.2),
  ('AR_ANTI', 0.1, 0.2, 3.0, -3.0), ('AR_FLAT', 0.1, 0.2, 0.5, 0.5), ('AR_FAR', -0.5, -0.4, 2.0, 2.1);
INSERT INTO CoordinateSystems VALUES
  ('CSE_A', '', '', '', 'ECEF', '', '', '', '', '', 'AR_EU', 0, '', '', ''),
  ('CSG_A', '', 'CSE_A', '', 'GEODETIC', '', '', 'ELL_GRS_1980', 'PM_GREENWICH', '', 'AR_EU', 0, '', '', NULL),
  ('CSP_A', 'Z1', 'CSG_A', '', 'GRID', '', 'PRJ_TM', 'ELL_GRS_1980', 'PM_GREENWICH', '', 'AR_EU', 0, '', '', ''),
  ('CSP_AA', 'Z2', 'CSP_A', 'Z1', 'GRID', '', '', '', '', '', 'AR_EU', 0, '', '', ''),
  ('CSP_AAA', 'Z3', 'CSP_AA', 'Z2', 'GRID', '', '', '', '', '', 'AR_EU', 0, '', '', ''),
  ('CSE_B', '', '', '', 'ECEF', '', '', '', '', '', 'AR_EU', 0, '', '', ''),
  ('CSG_B', '', 'CSE_B', '', 'GEODETIC', '', '', 'ELL_BESSEL_1841', 'PM_GREENWICH', '', 'AR_SMALL', 0, '', '', ''),
  ('CSP_B', 'Z1', 'CSG_B', '', 'GRID', '', 'PRJ_TM', 'ELL_BESSEL_1841', 'PM_GREENWICH', '', 'AR_SMALL', 0, '', '', ''),
  ('CSE_C', '', '', '', 'ECEF', '', '', '', '', '', 'AR_EU', 0, '', '', ''),
  ('CSE_C', 'ZC', '', '', 'ECEF', '', '', '', '', '', 'AR_EU', 0, '', '', ''),
  ('CSG_C', '', 'CSE_C', '', 'GEODETIC', '', '', 'ELL_BESSEL_1841', 'PM_PARIS', '', 'AR_EU', 0, '', '', ''),
  ('CSG_FAR', '', '', '', 'GEODETIC', '', '', 'ELL_GRS_1980', 'PM_GREENWICH', '', 'AR_FAR', 0, '', '', ''),
  ('CSG_NOAREA', '', '', '', 'GEODETIC', '', '', 'ELL_GRS_1980', 'PM_GREENWICH', '', '', 0, '', '', ''),
  ('CSG_ANTI', '', '', '', 'GEODETIC', '', '', 'ELL_GRS_1980', 'PM_GREENWICH', '', 'AR_ANTI', 0, '', '', ''),
  ('CSG_FLAT', '', '', '', 'GEODETIC', '', '', 'ELL_GRS_1980', 'PM_GREENWICH', '', 'AR_FLAT', 0, '', '', ''),
  ('CSV_H', '', '', '', 'VERTICAL', '', '', '', '', '', 'AR_EU', 0, '', '', ''),
  ('CSV_OTHER', '', '', '', 'VERTICAL', '', '', '', '', '', 'AR_EU', 0, '', '', '');
INSERT INTO Transformations VALUES
  ('PRJ_TM', 'MPR_TRANSVERSE_MERCATOR', '', '', '', '', '', '', '', '', 'AR_EU', 0, 0, '', '', ''),
  ('TRN_A_TO_B', 'MDL_HELMERT', 'CSE_A', '', '', '', 'CSE_B', '', '', '', 'AR_SMALL', 0, 1, '', '', '2001-01-01'),
  ('TRN_A_TO_B_OLD', 'MDL_HELMERT', 'CSE_A', '', '', '', 'CSE_B', '', '', '', 'AR_SMALL', 0, 1, '', '', '1990-01-01'),
  ('TRN_A_TO_B_RARE', 'MDL_HELMERT', 'CSE_A', '', '', '', 'CSE_B', '', '', '', 'AR_SMALL', 0, 0, '', '', '2020-01-01'),
  ('TRN_A_TO_C', 'MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION', 'CSG_A', '', '', '', 'CSG_C', '', '', '', 'AR_EU', 0, 1, '', '', ''),
  ('TRN_A_TO_C_GRID', 'MDL_NTV2', 'CSG_A', '', '', '', 'CSG_C', '', '', '', 'AR_EU', 0, 0, '', '', ''),
  ('TRN_A_TO_FAR', 'MDL_HELMERT', 'CSE_A', '', '', '', 'CSG_FAR', '', '', '', 'AR_FAR', 0, 1, '', '', ''),
  ('TRN_GEOID_A', 'MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_EGM', 'CSG_A', '', '', '', '', '', 'CSV_H', '', 'AR_EU', 0, 1, 'x & y', '', '');
INSERT INTO TransformationParameters VALUES
  ('MDL_HELMERT', 'PAR_X_AXIS_TRANSLATION', 'LENGTH', 0, 1),
  ('MDL_HELMERT', 'PAR_SEMI_MAJOR_AXIS_SOURCE', 'LENGTH', 0, 2),
  ('MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION', 'PAR_X_AXIS_TRANSLATION', 'LENGTH', 0, 1),
  ('MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION', 'PAR_SEMI_MAJOR_AXIS_SOURCE', 'LENGTH', 0, 2),
  ('MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION', 'PAR_SEMI_MAJOR_AXIS_TARGET', 'LENGTH', 0, 3),
  ('MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION', 'PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET', 'ANGLE', 0, 4),
  ('MDL_NTV2', 'PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE', 'TEXT', 0, 1),
  ('MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_EGM', 'PAR_GEOID_MODEL_FILE', 'TEXT', 0, 1),
  ('MPR_TRANSVERSE_MERCATOR', 'PAR_LONGITUDE_OF_NATURAL_ORIGIN', 'ANGLE', 0, 1),
  ('MPR_TRANSVERSE_MERCATOR', 'PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN', 'SCALE', 0, 2),
  ('MPR_TRANSVERSE_MERCATOR', 'PAR_FALSE_EASTING', 'LENGTH', 0, 3),
  ('MPR_TRANSVERSE_MERCATOR', 'PAR_SEMI_MAJOR_AXIS', 'LENGTH', 0, 4),
  ('MPR_TRANSVERSE_MERCATOR', 'PAR_FLATTENING', 'SCALE', 0, 5);
INSERT INTO TransformationValues VALUES
  ('PRJ_TM', 'MPR_TRANSVERSE_MERCATOR', 'PAR_LONGITUDE_OF_NATURAL_ORIGIN', 0.157079632679490, '', 0, 0, 0),
  ('PRJ_TM', 'MPR_TRANSVERSE_MERCATOR', 'PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN', 0.9996, '', 0, 0, 0),
  ('PRJ_TM', 'MPR_TRANSVERSE_MERCATOR', 'PAR_FALSE_EASTING', 500000, '', 0, 0, 0),
  ('TRN_A_TO_B', 'MDL_HELMERT', 'PAR_X_AXIS_TRANSLATION', 1.5, '', 0, 2000, 0.1),
  ('TRN_A_TO_B_OLD', 'MDL_HELMERT', 'PAR_X_AXIS_TRANSLATION', 7, '', 0, 0, 0.5),
  ('TRN_A_TO_B_RARE', 'MDL_HELMERT', 'PAR_X_AXIS_TRANSLATION', 9, '', 0, 0, 0),
  ('TRN_A_TO_C', 'MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION', 'PAR_X_AXIS_TRANSLATION', 100, '', 0, 0, 0),
  ('TRN_A_TO_C_GRID', 'MDL_NTV2', 'PAR_LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE', NULL, 'a<b>&"c''.gsb', 0, 0, 0),
  ('TRN_GEOID_A', 'MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_EGM', 'PAR_GEOID_MODEL_FILE', 0, 'egm96_15.gtx', 0, 0, 0);
INSERT INTO LocalizedNames VALUES ('TRN_A_TO_B', 'en-US', 'A to B'), ('TRN_A_TO_B', 'de-DE', 'A nach B'),
  ('CSG_A', 'en-US', 'Datum A'), ('CSV_H', 'en-US', 'Heights H'), ('PRJ_TM', 'en-US', 'TM 9'),
  ('CSE_A', 'en-US', 'A (ECEF)'), ('CSE_B', 'en-US', 'B (ECEF)'), ('Z1', 'en-US', 'Zone 1');
)SQL";

// Writes the fixture database into dir and returns its path.
inline std::string writeFixture(const TempDir& dir) {
    // The file name is fixed, so one folder holds one fixture. A second call with the same folder
    // reopens the same file, and the script stops at its first CREATE TABLE, because that table
    // already exists. The rows are therefore not inserted twice.
    const std::string path = (dir.path() / "CoordinateSystemDB.db3").string();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    char* error = nullptr;
    // sqlite3_exec runs the whole script in one call, statement by statement, and stops at the
    // first one that fails. No callback is passed because the script has no queries. A new row
    // must match the column count of its table, or the statements after it are not run either.
    sqlite3_exec(db, kFixtureSql, nullptr, nullptr, &error);
    // The message is allocated by SQLite and has to go back through sqlite3_free, which accepts
    // the null pointer left by a run without errors.
    sqlite3_free(error);
    // Closing before the path is returned means the code under test opens a finished file that no
    // other connection holds.
    sqlite3_close(db);
    return path;
}

// The database the build generates from the EPSG registry, beside the test program.
inline std::string generatedDatabase() {
    // /proc/self/exe is the Linux link to the running program. Resolving it makes the result
    // independent of the directory the test is started from. canonical throws if the link cannot
    // be resolved, but nothing here checks that the database itself exists, so a caller has to
    // find that out when opening it.
    return (std::filesystem::canonical("/proc/self/exe").parent_path() / "GeoData" / "CoordinateSystemDB.db3").string();
}

// Takes a text from the factory and releases it.
inline std::string take(char* text) {
    // The text is copied before it is released, as the pointer is dead after freeString. A null
    // pointer becomes an empty string, so a caller of take cannot tell "no text" from "empty
    // text".
    std::string out = text ? text : "";
    // Called for a null pointer as well. The text came from the factory, so it goes back to the
    // factory and not to free or delete.
    SpacialReferencing::CSTransFactory::freeString(text);
    return out;
}

// Asks the factory for the list of transformations between a source (s...) and a target (t...) and
// returns it as a string that entries() can split. The vertical system of the source comes last,
// out of the order of the factory call, so that the common horizontal cases can leave out all
// three optional arguments.
inline std::string listing(SpacialReferencing::CSTransFactory& f, const std::string& sId, const std::string& sZn,
                           const std::string& tId, const std::string& tZn, const std::string& tVId = "",
                           const std::string& tGeoid = "", const std::string& sVId = "") {
    // The c_str() pointers stay valid for the whole call because the strings belong to the caller
    // or are defaults that live until the full expression ends. The language is fixed to en-US, so
    // names in the result come from the en-US rows of LocalizedNames; 'TRN_A_TO_B' should read 'A
    // to B' and not 'A nach B'.
    return take(f.fetchTransListUtf8(sId.c_str(), sZn.c_str(), sVId.c_str(), "", "", tId.c_str(), tZn.c_str(), tVId.c_str(), "",
                                     tGeoid.c_str(), "en-US"));
}

// The TRANSFORM entries of a document, each from its start tag to its end tag.
inline std::vector<std::string> entries(const std::string& doc) {
    // Stays empty when the document has no entry, so a test can check the size for "nothing
    // found". The order is that of the document, which lets tests check ranking by index.
    std::vector<std::string> out;
    // The blank after TRANSFORM is part of the search text, so a longer tag name that merely
    // begins with TRANSFORM is not taken for an entry. The leading tab ties the search to indented
    // start tags. Searching on from at + 1 is enough to leave the current match behind.
    for (std::size_t at = doc.find("\t<TRANSFORM "); at != std::string::npos; at = doc.find("\t<TRANSFORM ", at + 1)) {
        // The search starts at the entry itself, so an end tag that belongs to an earlier entry is
        // not picked up.
        const std::size_t end = doc.find("\t</TRANSFORM>\n", at);
        // The 14 is the length of the end marker: one tab, the 12 characters of the tag and one
        // newline. With a start at 100 and the marker at 250 the entry has 250 + 14 - 100 = 164
        // characters, its newline included. If no marker follows, the rest of the document is
        // taken. Change the number together with the marker.
        out.push_back(doc.substr(at, end == std::string::npos ? std::string::npos : end + 14 - at));
    }
    return out;
}

// Whether xmllint accepts the document (skipped as true when xmllint is absent).
inline bool xmllintAccepts(const TempDir& dir, const std::string& doc, bool* ran) {
    // The name is the same on each call, so a later document replaces the earlier one in the same
    // folder.
    const auto file = dir.path() / "doc.xml";
    // Binary mode and an explicit length write the bytes exactly as the factory produced them, so
    // xmllint also judges their encoding.
    FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(doc.data(), 1, doc.size(), out);
    std::fclose(out);
    *ran = std::system("command -v xmllint >/dev/null 2>&1") == 0;
    // The caller must look at *ran to tell a real pass from a skipped check, since both return
    // true. The pointer is written unconditionally and must not be null.
    if (!*ran) return true;
    // --noout suppresses the echoed document, leaving the exit status as the answer: 0 means the
    // text is well formed. Only the file path enters the command line, in single quotes; the
    // document itself never passes through the shell.
    return std::system(("xmllint --noout '" + file.string() + "'").c_str()) == 0;
}

}  // namespace factory_test
