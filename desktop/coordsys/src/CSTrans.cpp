/*
 * Binds the coordinate library at run time and wraps its C entry points in typed functions.
 * LoadCoordLibraryFrom opens the file, finds out which text encoding it expects, resolves the
 * entry points and only then publishes them in one process-wide Binding. The wrappers that call
 * into the library read that binding, and most of them throw through RequireLoaded if nothing is
 * loaded, so loading has to come first. Strings go in through TextArg and come back through
 * ReturnedText, which both follow the encoding flag. Factories and transforms are raw handles that
 * the caller must give back.
 */
#include "coordsys/CSTrans.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/TextRoutines.h"

#include <platform/ShellFolders.h>

#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace qvx {

namespace {

// Text arguments are `const void*`: 8-bit UTF-8 or UTF-16, after the mode.
using FnFetchTransList = void* (*)(void*, const void*, const void*, const void*, const void*, const void*, const void*,
                                   const void*, const void*, const void*, const void*, const void*);
using FnFetchGeoids = void* (*)(void*, const void*, const void*, const void*);
using FnFreeString = void (*)(void*);
using FnSetDataPath = void (*)(const void*);
using FnGetDataPath = void* (*)();
using FnCreate = void* (*)(const void*);
using FnNewFactory = void* (*)(const void*);
using FnDestroy = void (*)(void*);
using FnConvert = int (*)(void*, double, double, double, double*, double*, double*);
using FnConvertT = int (*)(void*, double, double, double, double*, double*, double*, double*, double*);
using FnVoid = void (*)();
using FnDeleteFactory = void (*)(void*);
using FnGeodInit = void (*)(void*, double, double);
using FnGeodInverse = void (*)(const void*, double, double, double, double, double*, double*, double*);
using FnGeodDirect = void (*)(const void*, double, double, double, double, double*, double*, double*);
using FnGeoFileInfo = int (*)(const char*, void*);
using FnSetEpoch = void (*)(double);
using FnVersion = const char* (*)();

// Entry points of one loaded library. A null handle means that nothing is loaded; once the handle
// in Bound() is set, the resolved pointers below are set too, because a partial set is never
// published.
struct Binding {
    void* handle = nullptr;
    // True when the library takes and returns UTF-16 text, false when it uses UTF-8.
    bool oldText = false;
    FnFetchTransList fetchTransList = nullptr;
    FnFetchGeoids fetchGeoids = nullptr;
    FnFreeString freeString = nullptr;
    FnSetDataPath setDataPath = nullptr;
    FnGetDataPath getDataPath = nullptr;
    FnCreate create = nullptr;
    FnNewFactory newFactory = nullptr;
    FnDestroy destroy = nullptr;
    FnConvert forward = nullptr;
    FnConvertT forwardT = nullptr;
    FnConvert inverse = nullptr;
    FnConvertT inverseT = nullptr;
    FnVoid clearMapFileList = nullptr;
    FnDeleteFactory deleteFactory = nullptr;
    FnGeodInit geodInit = nullptr;
    FnGeodInverse geodInverse = nullptr;
    FnGeodDirect geodDirect = nullptr;
    FnGeoFileInfo geoFileInfo = nullptr;
    FnSetEpoch setEpoch = nullptr;
};

// Returned by reference, so assigning to Bound() replaces the binding for all wrappers at once.
Binding& Bound() {
    static Binding binding;
    return binding;
}

// An empty path means that no override is set and the configured database file applies.
std::string& CrsPathOverride() {
    static std::string path;
    return path;
}

// The pointer type is deduced from the target field. dlsym knows nothing of signatures, so a wrong
// Fn alias above would compile and resolve but misbehave when called.
template <class F>
bool Resolve(void* handle, const char* name, F& target) {
    target = reinterpret_cast<F>(dlsym(handle, name));
    return target != nullptr;
}

// A text argument in the form the library reads; keeps the converted copy alive.
class TextArg {
public:
    explicit TextArg(const std::string& text) {
        if (Bound().oldText)
            wide_ = text::Utf8ToUtf16(text);
        else
            narrow_ = text;
    }
    // The pointer refers to a member string and is valid only as long as this object lives. The
    // encoding flag is read again here, so it must be the same as at construction; otherwise the
    // empty member would be returned.
    const void* get() const {
        return Bound().oldText ? static_cast<const void*>(wide_.c_str()) : static_cast<const void*>(narrow_.c_str());
    }

private:
    std::string narrow_;
    std::u16string wide_;
};

// The library's returned text, copied at once; the library's copy is never handed back.
// A text the library made for us: read in its form, then handed back to the
// library, which allocated it.
std::string ReturnedText(void* text) {
    // A null result becomes an empty string, so callers cannot tell the two apart.
    if (!text) return {};
    std::string out;
    if (!Bound().oldText) {
        out = static_cast<const char*>(text);
    } else {
        const auto* w = static_cast<const char16_t*>(text);
        // Counts 16-bit units up to the zero terminator, since the library passes no length.
        size_t n = 0;
        while (w[n]) ++n;
        out = text::Utf16ToUtf8(std::u16string_view(w, n));
    }
    // Has to follow the copy above, as the text may not be read once it is released.
    if (Bound().freeString) Bound().freeString(text);
    return out;
}

// Keeps the wrappers from calling through a null pointer when no library has been loaded.
void RequireLoaded() {
    if (!Bound().handle) throw ExceptionQVX("Can't load crsmath.dll ");
}

// The library's record, in its layout.
#pragma pack(push, 1)
struct GeoFileRecord {
    // With packing set to 1 the compiler adds no gaps, so the gaps are spelled out as padding
    // fields. For example, Components ends at byte 74 and padding1 carries on to 80, where the
    // doubles of Offset start.
    int32_t DataKind, FileFormat;
    uint16_t VersionMajor, VersionMinor;
    int32_t CoordinateKind, SampleType, Interpolation;
    double West, North, East, South, StepEast, StepNorth;
    uint16_t Components;
    uint8_t padding1[6];
    double Offset[3], Scale[3], RawOffset[3], LowerLimit[3], UpperLimit[3];
    int32_t Columns, Rows, Nodes, NodeSize, ChecksumValid;
    uint16_t HeaderSize;
    uint8_t padding2[2];
    uint64_t DataSize, FileSize;
    int32_t Reserved;
    char Description[256], Name[256], Extension[16];
    uint8_t padding3[4];
};
#pragma pack(pop)
// The library writes straight into this record, so a changed field must stop the build. The sum is
// 244 bytes before Description, then 256 + 256 + 16 for the texts and 4 of padding, which makes
// 776.
static_assert(sizeof(GeoFileRecord) == 776);
static_assert(offsetof(GeoFileRecord, Description) == 244);

// A field filled to its last byte has no terminator; strnlen stops at the field's end in that
// case.
std::string FixedText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

// Reads up to four dot-separated numbers. A part that is empty, not purely digits or above 32 bits
// is skipped without using up a slot, and slots left over stay 0. So "2.6.3.61111" gives 2, 6, 3,
// 61111, while "2.6b.3" gives 2, 3, 0, 0. Empty text gives four zeros.
LibraryVersion ParseLibraryVersion(std::string_view text) {
    LibraryVersion v{0, 0, 0, 0};
    size_t slot = 0;
    size_t pos = 0;
    // A position equal to the text's length is allowed: after a trailing dot, as in "2.", the last
    // part is simply empty and the loop ends.
    while (slot < v.size() && pos <= text.size()) {
        const size_t dot = text.find('.', pos);
        const std::string_view part = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        bool whole = !part.empty();
        uint64_t value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') {
                whole = false;
                break;
            }
            value = value * 10 + static_cast<uint64_t>(c - '0');
            // Tested after each digit, so the 64-bit value cannot overflow: it is at most
            // 4294967295 before the next digit and thus below 43 billion after it.
            if (value > UINT32_MAX) {
                whole = false;
                break;
            }
        }
        if (whole) v[slot++] = static_cast<uint32_t>(value);
        if (dot == std::string_view::npos) break;
        pos = dot + 1;
    }
    return v;
}

// Compares number by number from the left, so 2.10 ranks above 2.9, which a text comparison would
// get wrong. Returns -1, 0 or 1.
int CompareLibraryVersions(const LibraryVersion& a, const LibraryVersion& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// A missing file throws, whereas a file that is there but cannot be opened or lacks an entry point
// yields false. Callers have to deal with both.
bool LoadCoordLibrary() {
    const std::string path = (platform::ProgramDir() / "libcrsmath.so").string();
    if (!std::filesystem::exists(path)) throw ExceptionQVX("File crsmath.dll not exist");
    return LoadCoordLibraryFrom(path);
}

// Works on a local Binding and publishes it only when complete, so a failed attempt leaves an
// earlier binding in use.
bool LoadCoordLibraryFrom(const std::string& absolutePath) {
    Binding b;
    // RTLD_LOCAL: the library's own symbols never stand in for the program's.
    b.handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!b.handle) return false;
    // The version decides the text encoding. A library without this function counts as old, and so
    // does one returning null or text without numbers, since that parses to 0.0.0.0.
    if (auto version = reinterpret_cast<FnVersion>(dlsym(b.handle, "GetVersionString"))) {
        const char* text = version();
        // The limit itself belongs to the new form: 2.6.3.61111 compares equal and uses UTF-8,
        // 2.6.3.61110 compares lower and uses UTF-16.
        b.oldText = CompareLibraryVersions(ParseLibraryVersion(text ? text : ""), ParseLibraryVersion("2.6.3.61111")) < 0;
    } else {
        b.oldText = true;
    }
    void* h = b.handle;
    // The chain stops at the first name not found. Requiring the full set here is what lets the
    // wrappers check the handle alone and not each pointer.
    const bool all =
        Resolve(h, "CSharp_CSTransFactory_fetchTransList", b.fetchTransList) &&
        Resolve(h, "CSharp_CSTransFactory_fetchGeoids", b.fetchGeoids) &&
        Resolve(h, "CSharp_CSTransFactory_freeString", b.freeString) &&
        Resolve(h, "CSharp_CSTransBase_SetDataPath", b.setDataPath) &&
        Resolve(h, "CSharp_CSTransBase_GetDataPath", b.getDataPath) && Resolve(h, "CSharp_CSTransFactory_create", b.create) &&
        Resolve(h, "CSharp_new_CSTransFactory", b.newFactory) && Resolve(h, "CSharp_CSTransFactory_destroy", b.destroy) &&
        Resolve(h, "CSharp_CSTransBase_forward", b.forward) && Resolve(h, "CSharp_CSTransBase_forward_t", b.forwardT) &&
        Resolve(h, "CSharp_CSTransBase_inverse", b.inverse) && Resolve(h, "CSharp_CSTransBase_inverse_t", b.inverseT) &&
        Resolve(h, "CSharp_CSTransFactory_ClearMapFileList", b.clearMapFileList) &&
        Resolve(h, "CSharp_delete_CSTransFactory", b.deleteFactory) && Resolve(h, "geod_init", b.geodInit) &&
        Resolve(h, "geod_inverse", b.geodInverse) && Resolve(h, "geod_direct", b.geodDirect) &&
        Resolve(h, "GetGeoFileInformation", b.geoFileInfo) &&
        Resolve(h, "CSharp_CSTransFactory_SetTransformationEpoch", b.setEpoch);
    if (!all) {
        // Nothing has been created through this handle yet, so unlike a published binding it can
        // be closed.
        dlclose(b.handle);
        return false;
    }
    // The library stays loaded until the process ends; a replaced binding is
    // not closed, as transforms made through it may still be alive.
    Bound() = b;
    return true;
}

bool CoordLibraryLoaded() { return Bound().handle != nullptr; }
bool CoordLibraryOldText() { return Bound().oldText; }

// Evaluated anew on each call, so an override takes effect for the next factory and does not touch
// existing ones.
std::string CrsDatabasePath() {
    if (!CrsPathOverride().empty()) return CrsPathOverride();
    return Dirs().CoordSysDBFile;
}

void SetCrsDatabasePath(std::string path) { CrsPathOverride() = std::move(path); }

// Does not look whether the file exists; CreateFactory does. The returned handle belongs to the
// caller, who passes it to FreeFactory.
CrsFactory NewFactory(const std::string& databasePath) {
    RequireLoaded();
    TextArg path(databasePath);
    return Bound().newFactory(path.get());
}

CrsFactory CreateFactory() {
    const std::string path = CrsDatabasePath();
    if (path.empty() || !std::filesystem::exists(path)) throw ExceptionWide(FormatText("File \"%s\" not found", path));
    CrsFactory factory = NewFactory(path);
    // Points the library at the folder that holds the database, so data files are expected beside
    // it. The call takes no factory, so the setting is not tied to the one just made.
    SetDataPath(WExtractFilePath(path));
    return factory;
}

// The map file list is cleared even for a null factory, and before the factory is deleted.
void FreeFactory(CrsFactory factory) {
    RequireLoaded();
    Bound().clearMapFileList();
    if (factory) Bound().deleteFactory(factory);
}

std::string FetchTransList(CrsFactory factory, const std::string& sourceId, const std::string& sourceZone,
                           const std::string& sourceVerticalId, const std::string& sourceVerticalZone,
                           const std::string& sourceTransformationId, const std::string& targetId, const std::string& targetZone,
                           const std::string& targetVerticalId, const std::string& targetVerticalZone,
                           const std::string& targetTransformationId, const std::string& language) {
    RequireLoaded();
    // Named objects keep the converted strings alive until the library has returned and its result
    // has been copied. The order must match the library's parameter list; as all are const void*,
    // the compiler would not notice a swap.
    const TextArg a1(sourceId), a2(sourceZone), a3(sourceVerticalId), a4(sourceVerticalZone), a5(sourceTransformationId),
        a6(targetId), a7(targetZone), a8(targetVerticalId), a9(targetVerticalZone), a10(targetTransformationId), a11(language);
    return ReturnedText(Bound().fetchTransList(factory, a1.get(), a2.get(), a3.get(), a4.get(), a5.get(), a6.get(), a7.get(),
                                               a8.get(), a9.get(), a10.get(), a11.get()));
}

std::string FetchGeoids(CrsFactory factory, const std::string& verticalId, const std::string& verticalZone,
                        const std::string& language) {
    RequireLoaded();
    const TextArg a1(verticalId), a2(verticalZone), a3(language);
    return ReturnedText(Bound().fetchGeoids(factory, a1.get(), a2.get(), a3.get()));
}

void SetDataPath(const std::string& folder) {
    RequireLoaded();
    const TextArg a(folder);
    Bound().setDataPath(a.get());
}

CrsTransform CreateTransform(const std::string& definition) {
    RequireLoaded();
    const TextArg a(definition);
    // An exception thrown by create becomes a null transform, so callers test the result. A
    // library that is not loaded still throws, because RequireLoaded stands outside the try.
    try {
        return Bound().create(a.get());
    } catch (...) {
        return nullptr;
    }
}

// Does nothing for a null transform or when no library is bound. It does not throw for a missing
// library, which suits clean-up code.
void DestroyTransform(CrsTransform transform) {
    if (transform && Bound().destroy) Bound().destroy(transform);
}

// Returns false for a null transform without touching the outputs. Otherwise any nonzero library
// result counts as success.
bool TransformForward(CrsTransform transform, double x, double y, double z, double& ox, double& oy, double& oz) {
    RequireLoaded();
    return transform && Bound().forward(transform, x, y, z, &ox, &oy, &oz) != 0;
}

namespace {
// The library's geodesic record: a, f and 49 reserved doubles (408 bytes).
struct GeodRecord {
    double data[51] = {};
};
}  // namespace

// The ellipsoid record is set up afresh on the stack for each call, so no state is carried over
// between calls with different a and f.
void LibGeodInverse(double a, double f, double lat1, double lon1, double lat2, double lon2, double& s12, double& azi1,
                    double& azi2) {
    RequireLoaded();
    GeodRecord g;
    Bound().geodInit(&g, a, f);
    Bound().geodInverse(&g, lat1, lon1, lat2, lon2, &s12, &azi1, &azi2);
}

void LibGeodDirect(double a, double f, double lat1, double lon1, double azi1, double s12, double& lat2, double& lon2) {
    RequireLoaded();
    GeodRecord g;
    // The library insists on a place for the azimuth at the far end; it is not passed on to the
    // caller.
    double azi2 = 0;
    Bound().geodInit(&g, a, f);
    Bound().geodDirect(&g, lat1, lon1, azi1, s12, &lat2, &lon2, &azi2);
}

bool TransformInverse(CrsTransform transform, double x, double y, double z, double& ox, double& oy, double& oz) {
    RequireLoaded();
    return transform && Bound().inverse(transform, x, y, z, &ox, &oy, &oz) != 0;
}

void SetTransformationEpoch(double epoch) {
    RequireLoaded();
    Bound().setEpoch(epoch);
}

// Reads into the library's record, copies it field by field into the program's own type and
// assigns info last. On failure info keeps its former content.
bool GetGeoFileInfo(const std::string& path, TGeoFileInfo& info) {
    RequireLoaded();
    GeoFileRecord r;
    // Cleared first, so that a field the library leaves alone reads as 0 or as empty text rather
    // than stack garbage.
    std::memset(&r, 0, sizeof r);
    if (Bound().geoFileInfo(path.c_str(), &r) == 0) return false;
    TGeoFileInfo i;
    // The 32-bit codes are narrowed to one byte, so only values from 0 to 255 come through
    // unchanged.
    i.DataKind = static_cast<uint8_t>(r.DataKind);
    i.FileFormat = static_cast<uint8_t>(r.FileFormat);
    i.CoordinateKind = static_cast<uint8_t>(r.CoordinateKind);
    i.SampleType = static_cast<uint8_t>(r.SampleType);
    i.Interpolation = static_cast<uint8_t>(r.Interpolation);
    i.VersionMajor = r.VersionMajor;
    i.VersionMinor = r.VersionMinor;
    i.Components = r.Components;
    i.HeaderSize = r.HeaderSize;
    i.West = r.West, i.North = r.North, i.East = r.East, i.South = r.South;
    i.StepEast = r.StepEast, i.StepNorth = r.StepNorth;
    for (int k = 0; k < 3; ++k) {
        i.Offset[k] = r.Offset[k];
        i.Scale[k] = r.Scale[k];
        i.RawOffset[k] = r.RawOffset[k];
        i.LowerLimit[k] = r.LowerLimit[k];
        i.UpperLimit[k] = r.UpperLimit[k];
    }
    i.Columns = r.Columns, i.Rows = r.Rows, i.Nodes = r.Nodes, i.NodeSize = r.NodeSize;
    i.ChecksumValid = static_cast<uint8_t>(r.ChecksumValid);
    i.DataSize = static_cast<int64_t>(r.DataSize);
    i.FileSize = static_cast<int64_t>(r.FileSize);
    i.Reserved = r.Reserved != 0;
    i.Description = FixedText(r.Description, sizeof r.Description);
    i.Name = FixedText(r.Name, sizeof r.Name);
    i.Extension = FixedText(r.Extension, sizeof r.Extension);
    info = std::move(i);
    return true;
}

}  // namespace qvx
