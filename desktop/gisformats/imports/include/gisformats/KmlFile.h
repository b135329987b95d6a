// Import of KML files (.kml, and .kmz archives) and of the project exchange
// document (the same elements under a Document whose id is "YQV") into the
// field data of the project database: receivers, maps, layers, points,
// polylines, polygons, parcels and composite objects with their coordinate,
// base and error rows, their styles and the coordinate systems the document
// carries. Plain KML coordinates are WGS 84 longitude, latitude (degrees)
// and ellipsoidal height; exchange coordinates are display values of the
// system their GUID names, stored as WGS 84 earth-centred X, Y, Z.
// Each file is imported in one transaction: a file that fails (damaged XML,
// a coordinate that cannot be converted) leaves no row of it behind.
#pragma once

#include "core/ProgramDatabase.h"
#include "project/MapServices.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_YQVCoordSys;

// What the import takes from the program around it; the defaults serve a
// project without coordinate systems of its own, without a window and without
// network access.
class TKmlServices {
public:
    virtual ~TKmlServices() = default;
    // The coordinate system of a GUID written by the document (its
    // CoordinateSystems or the project's); null when unknown.
    virtual const TQVX_YQVCoordSys* CoordSysByGuid(const std::string& braced) {
        (void)braced;
        return nullptr;
    }
    // The project's display system; null gives WGS 84 geodetic.
    virtual const TQVX_YQVCoordSys* DisplayCoordSys() { return nullptr; }
    // A system of the document: the GUID under which the program keeps an
    // equal one, else it is added under the document's GUID.
    virtual std::string AddCoordSys(const std::string& name, const std::string& type, const std::string& definition,
                                    const std::string& braced) {
        (void)name, (void)type, (void)definition;
        return braced;
    }
    // A placemark of type "ReferencePoint" (WGS 84 X, Y, Z): the id of the
    // project's reference point found or added for it, 0 for none. The
    // document's points tied to the placemark are tied to that id.
    virtual int32_t AddReferencePoint(const std::string& name, double x, double y, double z) {
        (void)name, (void)x, (void)y, (void)z;
        return 0;
    }
    // Picture bytes of an http(s) address; false when it cannot be had.
    virtual bool Download(const std::string& address, std::string& bytes);
    // "Not correct *.kmz file" and similar texts for the user.
    virtual void Message(const std::string& text) { (void)text; }
    // The progress window's caption and fraction.
    virtual void Progress(const std::string& caption, double fraction) { (void)caption, (void)fraction; }
};

// The limits of a picture fetched for a placemark's description.
struct TKmlDownloadLimits {
    long TimeoutSeconds = 15;
    size_t MaxBytes = 16u << 20;
};
// http and https only, no redirects to other schemes; false on any failure,
// a time-out or an answer over the size cap.
bool DownloadPicture(const std::string& address, const TKmlDownloadLimits& limits, std::string& bytes);

struct TKmlContext {
    TXNV_Database* Project = nullptr;     // field tables, LayerProps
    TXNV_Database* Parameters = nullptr;  // ClassifierRecognize; may be null
    std::string ProjectFolder;            // ImportImages goes below it
    // The style of the field-object layer, the base of every style read.
    TXNV_LayerProps BaseStyle;
    TKmlServices* Services = nullptr;
};

// What one import did, for the caller's reload.
struct TKmlImportResult {
    std::vector<int32_t> PointIDs;  // the AldoraPoint rows written
    std::vector<int32_t> MapIDs;    // the AldoraMap rows written
    int Styles = 0;                 // styles stored
};

class TKmlFile {
public:
    TKmlFile(std::vector<std::string> files, TKmlContext& context);
    ~TKmlFile();

    // Imports every file in order; the first file that fails raises
    // ExceptionQVX naming it (the files before it stay imported).
    void Parse();
    // One file: a .kmz is unpacked into a fresh temporary folder (members
    // that would leave it refuse the archive) and its last KML is read.
    void ImportFile(const std::string& fileName);
    // A KML or exchange document from its text; fileName gives the folder
    // that relative picture addresses are resolved in.
    void ReadKmlText(const std::string& text, const std::string& fileName);

    const TKmlImportResult& Result() const { return result_; }

private:
    std::vector<std::string> files_;
    TKmlContext& context_;
    TKmlServices defaultServices_;
    TKmlImportResult result_;
};

// Pieces of the reader its tests use (the KML values themselves are
// formats/kml's).
namespace kmlread {
// The active coordinate type of an ActiveCoord text.
int ActiveCoordType(const std::string& text);
// The solution state of a SolutionType text.
int SolutionState(const std::string& text);
// The AldoraObject type of a composite folder (ShowLines, Closed attributes).
int CompositeType(const std::string& type, bool showLines, bool closed);
// Reads a document without storing it: the number of placemarks and member
// references found; raises ExceptionQVX on damaged XML or coordinates.
size_t ReadFeatures(const std::string& text);
}  // namespace kmlread

}  // namespace qvx
