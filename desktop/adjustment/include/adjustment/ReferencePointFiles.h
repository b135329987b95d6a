// Reference-point files (".qvx"): the XML document the program writes and
// reads, and the older binary form it still reads. Points read from a file
// are added to a store (the project or the parameter database) unless the
// store already has a point of that name in that group; every point added
// gets a new PointID from the store.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

class TXNV_Database;
class TQVX_Fiducial;
class TQVX_ProcessManager;

// One folder of a document: its name and the points read in it.
using RefPointFolderSink =
    std::function<void(const std::string& folderName, std::vector<std::unique_ptr<TQVX_Fiducial>>& points)>;
// One complete record of a binary file (its GroupName set, GroupID not).
using RefPointRecordSink = std::function<void(TQVX_Fiducial& point)>;

// Parses a reference-point document; each folder holding placemarks is handed
// to sink once its end tag is read. Raises ExceptionQVX naming the file when
// the text is not well-formed XML (before any folder) or holds a malformed
// number (the folders before it have been handed on). The points are made
// on database (which may be null).
void ParseReferencePointDocument(std::string_view text, const std::string& fileName, TXNV_Database* database,
                                 const RefPointFolderSink& sink);
// Parses a binary reference-point file record by record; raises ExceptionQVX
// naming the file and the record at a truncated or inconsistent record (the
// records before it have been handed on).
void ParseReferencePointBinary(std::string_view bytes, const std::string& fileName, TXNV_Database* database,
                               const RefPointRecordSink& sink);
// A text beginning with "<" (after a UTF-8 byte-order mark) is a document.
bool IsReferencePointDocument(std::string_view bytes);

struct RefPointImportResult {
    int Added = 0;
    int Skipped = 0;  // already in the store by name and group
};
// Reads a document or binary file into the reference points of database.
// Raises ExceptionQVX on a missing or damaged file; what was read before the
// fault stays (whole folders of a document, whole records of a binary file).
RefPointImportResult ImportReferencePointFile(const std::string& fileName, TXNV_Database& database);
RefPointImportResult ImportReferencePointBytes(std::string_view bytes, const std::string& fileName, TXNV_Database& database);

// The document of the given points of database (points without a group are
// left out), grouped in folders by GroupName.
std::string WriteReferencePointDocument(TXNV_Database& database, const std::vector<int32_t>& pointIds);
// Writes it to fileName (replaced whole or not at all).
void ExportReferencePointFile(const std::string& fileName, TXNV_Database& database, const std::vector<int32_t>& pointIds);
// "1,2, 3" to ids; raises ExceptionQVX for anything but integers and commas.
std::vector<int32_t> ParsePointIdList(std::string_view text);

class TQVX_YQVCoordSys;
// The coordinate system of a reference point's CoordSys text: the element's
// system, WGS 84 geodetic (with a message) when the text has none.
std::shared_ptr<TQVX_YQVCoordSys> MakeReferencePointSystem(const std::string& pointName, const std::string& text);

// The point-file import and export of the manager and the coordinate systems
// of reference points.
void InstallReferencePoints(TQVX_ProcessManager& manager);

}  // namespace qvx
