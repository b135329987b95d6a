/*
 * Calls one function in each of two native libraries, loading them at run time with dlopen. Each
 * library has one static binding that holds its handle, function pointer and last error for the
 * whole process. ComputeConvexVolume and RecognizeSpeech load, call and free in one go. A pointer
 * from ConvexFunction or SpeechFunction is therefore usable only until the next load or free of
 * that library.
 */
#include "maps/LibraryBindings.h"

#include "platform/ShellFolders.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>

namespace qvx {
namespace {

struct TBinding {
    const char* FileName;
    const char* Export;
    void* Handle = nullptr;
    void* Function = nullptr;
    std::string Error;

    // Starts by freeing, so a repeated load does not leak a handle. An empty path means the
    // library next to the program.
    bool Load(const std::string& path) {
        Free();
        const std::string file = path.empty() ? ProgramLibraryPath(FileName) : path;
        // A bare file name would make dlopen search the system's library directories; an absolute
        // path names one file.
        if (!std::filesystem::path(file).is_absolute()) {
            Error = "The library path is not absolute: " + file;
            return false;
        }
        // RTLD_NOW resolves the library's symbols at once, so a missing dependency fails here and
        // not in the middle of a call.
        Handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle) {
            const char* e = dlerror();
            Error = "Can't load " + file + (e ? std::string(": ") + e : std::string());
            return false;
        }
        Function = dlsym(Handle, Export);
        if (!Function) {
            Error = std::string("The library ") + file + " has no function " + Export;
            return false;
        }
        Error.clear();
        return true;
    }
    // May be called repeatedly or with nothing loaded. Error is kept, so the reason for a failed
    // load can still be read afterwards.
    void Free() {
        Function = nullptr;
        if (Handle) dlclose(Handle);
        Handle = nullptr;
    }
};

TBinding& Convex() {
    static TBinding b{"libconvex_library.so", "CountVolumeOfConvex", nullptr, nullptr, {}};
    return b;
}
TBinding& Speech() {
    static TBinding b{"libRecognizeSound.so", "GoogleSpeech", nullptr, nullptr, {}};
    return b;
}

}  // namespace

std::string ProgramLibraryPath(const std::string& fileName) { return (platform::ProgramDir() / fileName).string(); }

bool LoadConvexLibrary(const std::string& path) { return Convex().Load(path); }
void FreeConvexLibrary() { Convex().Free(); }
// Null unless the last load succeeded. The cast is unchecked, so the declared type must match the
// library's export.
TCountVolumeOfConvex ConvexFunction() { return reinterpret_cast<TCountVolumeOfConvex>(Convex().Function); }
const std::string& ConvexLibraryError() { return Convex().Error; }

bool LoadSpeechLibrary(const std::string& path) { return Speech().Load(path); }
void FreeSpeechLibrary() { Speech().Free(); }
TGoogleSpeech SpeechFunction() { return reinterpret_cast<TGoogleSpeech>(Speech().Function); }
const std::string& SpeechLibraryError() { return Speech().Error; }

TVolumeResult ComputeConvexVolume(const std::vector<Vec3>& points, const std::string& libraryPath) {
    TVolumeResult r;
    const bool loaded = LoadConvexLibrary(libraryPath);
    // Tested before the load result, so too few points are reported even if the library is missing
    // as well.
    if (points.size() < 3) {
        r.Message = "Need more points";
    } else if (!loaded) {
        r.Message = ConvexLibraryError();
    } else {
        std::vector<double> xyz;
        xyz.reserve(points.size() * 3);
        // Flattens the points to x, y, z in sequence: three points give nine doubles, while the
        // count passed is 3.
        for (const Vec3& p : points) xyz.insert(xyz.end(), p.begin(), p.end());
        r.Volume = ConvexFunction()(xyz.data(), static_cast<int32_t>(points.size()));
        r.Computed = true;
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15g", r.Volume);
        r.Message = buf;
    }
    FreeConvexLibrary();
    return r;
}

std::u16string RecognizeSpeech(const std::u16string& soundPath, const std::u16string& locale, const std::string& libraryPath) {
    std::u16string text;
    if (!LoadSpeechLibrary(libraryPath)) {
        FreeSpeechLibrary();
        return text;
    }
    std::u16string buffer(4096, u'\0');
    int32_t n = SpeechFunction()(soundPath.c_str(), locale.c_str(), buffer.data(), static_cast<int32_t>(buffer.size()));
    // A negative result brings one retry with a buffer of 1048576 units, and the call is made
    // again from the start. If that fails too, the text stays empty.
    if (n < 0) {
        buffer.assign(1 << 20, u'\0');
        n = SpeechFunction()(soundPath.c_str(), locale.c_str(), buffer.data(), static_cast<int32_t>(buffer.size()));
    }
    if (n > 0) text.assign(buffer.data(), static_cast<size_t>(n));
    FreeSpeechLibrary();
    return text;
}

// Maps Windows language identifiers to locale names, for example 1031 to de-DE. An unlisted id
// gives an empty string, which the caller has to handle.
std::u16string SpeechLocaleOfLanguage(int id) {
    switch (id) {
        case 1029:
            return u"cs-CZ";
        case 1031:
            return u"de-DE";
        case 1033:
            return u"en-US";
        case 1038:
            return u"hu-HU";
        case 1046:
            return u"pt-BR";
        case 1048:
            return u"ro-RO";
        case 1049:
            return u"ru-RU";
        case 1055:
            return u"tr-TR";
        case 2052:
            return u"zh-CN";
        case 3082:
            return u"es-ES";
        default:
            return {};
    }
}

}  // namespace qvx
