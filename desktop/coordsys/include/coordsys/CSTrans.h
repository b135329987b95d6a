// The binding of the coordinate library. The desktop program never links it:
// libcrsmath.so is loaded once by its absolute path in the program's folder
// (never from a per-user data folder), its flat exports are resolved by name,
// and thin wrappers pass texts in the form the loaded library expects (UTF-8,
// or UTF-16 for libraries older than 2.6.3.61111).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

using CrsFactory = void*;
using CrsTransform = void*;

// A version text "a.b.c.d" read as four whole numbers: a part that is not a
// whole number is skipped and the next number takes its slot; missing parts
// are 0; text after the fourth number is ignored.
using LibraryVersion = std::array<uint32_t, 4>;
LibraryVersion ParseLibraryVersion(std::string_view text);
int CompareLibraryVersions(const LibraryVersion& a, const LibraryVersion& b);

// Loads libcrsmath.so from the program's folder; raises ExceptionQVX
// "File crsmath.dll not exist" when it is not there. False when the file
// cannot be loaded or one of the 19 exports is missing.
bool LoadCoordLibrary();
// The same for a library at an absolute path (the program's own path above,
// and stub libraries in tests). A later call replaces the binding.
bool LoadCoordLibraryFrom(const std::string& absolutePath);
bool CoordLibraryLoaded();
// True when texts cross as UTF-16.
bool CoordLibraryOldText();

// The CRS database file: the GeoData folder's CoordinateSystemDB.db3, or the
// path a test or the start-up code put in its place.
std::string CrsDatabasePath();
void SetCrsDatabasePath(std::string path);

CrsFactory NewFactory(const std::string& databasePath);
// Raises ExceptionWide "File \"%s\" not found" when the CRS database is missing.
CrsFactory CreateFactory();
void FreeFactory(CrsFactory factory);
std::string FetchTransList(CrsFactory factory, const std::string& sourceId, const std::string& sourceZone,
                           const std::string& sourceVerticalId, const std::string& sourceVerticalZone,
                           const std::string& sourceTransformationId, const std::string& targetId, const std::string& targetZone,
                           const std::string& targetVerticalId, const std::string& targetVerticalZone,
                           const std::string& targetTransformationId, const std::string& language);
std::string FetchGeoids(CrsFactory factory, const std::string& verticalId, const std::string& verticalZone,
                        const std::string& language);
void SetDataPath(const std::string& folder);
// Null when the library refuses the definition (or raised).
CrsTransform CreateTransform(const std::string& definition);
void DestroyTransform(CrsTransform transform);
// The library's boolean results; outputs hold NaN for a failed step.
bool TransformForward(CrsTransform transform, double x, double y, double z, double& ox, double& oy, double& oz);
bool TransformInverse(CrsTransform transform, double x, double y, double z, double& ox, double& oy, double& oz);
void SetTransformationEpoch(double epoch);
// The geodesic problems on an ellipsoid (a, flattening) through the
// library's geod_* functions; degrees and metres. Raise when not loaded.
void LibGeodInverse(double a, double f, double lat1, double lon1, double lat2, double lon2, double& s12, double& azi1,
                    double& azi2);
void LibGeodDirect(double a, double f, double lat1, double lon1, double azi1, double s12, double& lat2, double& lon2);

// The desktop program's copy of the library's 776-byte grid-file description.
struct TGeoFileInfo {
    uint8_t DataKind = 0, FileFormat = 0, CoordinateKind = 0, SampleType = 0, Interpolation = 0;
    uint16_t VersionMajor = 0, VersionMinor = 0, Components = 0, HeaderSize = 0;
    double West = 0, North = 0, East = 0, South = 0, StepEast = 0, StepNorth = 0;
    double Offset[3]{}, Scale[3]{}, RawOffset[3]{}, LowerLimit[3]{}, UpperLimit[3]{};
    int32_t Columns = 0, Rows = 0, Nodes = 0, NodeSize = 0;
    uint8_t ChecksumValid = 0;
    int64_t DataSize = 0, FileSize = 0;
    bool Reserved = false;
    std::string Description, Name, Extension;
};
// False (info unchanged) when the library does not recognise the file.
bool GetGeoFileInfo(const std::string& path, TGeoFileInfo& info);

}  // namespace qvx
