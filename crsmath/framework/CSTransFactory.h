// Entry points that turn a TRANSFORM_LIST text into a transformation object
// (the chain of its selected TRANSFORM) and destroy objects the library made.
// The catalogue side of the factory (CRS database queries) joins this class.
#pragma once

#include <memory>

#include "CSTransBase.h"
#include "DatumInfo.h"

namespace SpacialReferencing {

class CSTransFactoryExtension;

class CSTransFactory {
public:
    // A factory over one CRS database file, opened read-only; a file that cannot
    // be opened gives a factory whose queries find nothing.
    explicit CSTransFactory(const char* pathUtf8);
    explicit CSTransFactory(const char16_t* path);
    virtual ~CSTransFactory();
    CSTransFactory(const CSTransFactory&) = delete;
    CSTransFactory& operator=(const CSTransFactory&) = delete;

    // Catalogue documents: new texts released with freeString. Never throw.
    char* fetchTransListUtf8(const char* sourceId, const char* sourceZone, const char* sourceVerticalId,
                             const char* sourceVerticalZone, const char* sourceGeoidId, const char* targetId,
                             const char* targetZone, const char* targetVerticalId, const char* targetVerticalZone,
                             const char* targetGeoidId, const char* languageId) noexcept;
    char16_t* fetchTransList(const char16_t* sourceId, const char16_t* sourceZone, const char16_t* sourceVerticalId,
                             const char16_t* sourceVerticalZone, const char16_t* sourceGeoidId, const char16_t* targetId,
                             const char16_t* targetZone, const char16_t* targetVerticalId, const char16_t* targetVerticalZone,
                             const char16_t* targetGeoidId, const char16_t* languageId) noexcept;
    char* fetchGeoidsUtf8(const char* verticalId, const char* verticalZone, const char* languageId) noexcept;
    char16_t* fetchGeoids(const char16_t* verticalId, const char16_t* verticalZone, const char16_t* languageId) noexcept;
    // The kind of a system and the ellipsoid and prime meridian of the geodetic
    // system it is on (itself, its base, or for an Earth-centred CSE_ id its
    // CSG_ twin); WGS 84 on Greenwich when the catalogue holds none.
    DatumInfo getDatumInfo(const char* id, const char* zone) noexcept;
    DatumInfo getDatumInfo(const char16_t* id, const char16_t* zone) noexcept;
    // The same, true only when the catalogue holds the ellipsoid; info is
    // written only then.
    bool findDatumInfo(const char* id, const char* zone, DatumInfo& info) noexcept;

    // Texts handed out by this class; null is ignored.
    static void freeString(void* text) noexcept;
    // New texts; a text that cannot be converted gives a new empty one.
    static char16_t* utf8ToUnicode(const char* text) noexcept;
    static char* unicodeToUtf8(const char16_t* text) noexcept;

    // The process-wide epoch (decimal year) the candidate listing carries
    // time-dependent parameters to; 0 means none.
    static void SetTransformationEpoch(double epoch) noexcept;
    static double GetTransformationEpoch() noexcept;
    // Empties the grid-file pool; call only when no file-based model lives.
    static void ClearMapFileList() noexcept;

    // The chain of the selected TRANSFORM with reference count 0, owned by the
    // caller; null when the text has none. Never throws.
    static CSTransBase* createUtf8(const char* text) noexcept;
    // The same for a UTF-16 text (null when it is not valid UTF-16).
    static CSTransBase* create(const char16_t* text) noexcept;
    // Deletes an object made by the library; null is ignored.
    static void destroy(CSTransBase* object) noexcept;

private:
    std::unique_ptr<CSTransFactoryExtension> extension_;
};

}  // namespace SpacialReferencing
