// The two optional libraries bound at run time for one command each: the
// convex-hull volume (libconvex_library.so, "CountVolumeOfConvex") and the
// voice-note recogniser (libRecognizeSound.so, "GoogleSpeech"). Both are
// opened by absolute path in the program folder, never through the library
// search path, so that no planted library of that name can run.
#pragma once

#include "core/GeoRoutines.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

using TCountVolumeOfConvex = double (*)(const double* xyz, int32_t n);
using TGoogleSpeech = int32_t (*)(const char16_t* path, const char16_t* locale, char16_t* result, int32_t capacity);

// An empty path means the library's file in the program folder; a relative
// path is refused. True only when the library and its export are there; the
// reason otherwise is in ConvexLibraryError.
bool LoadConvexLibrary(const std::string& path = {});
void FreeConvexLibrary();
TCountVolumeOfConvex ConvexFunction();
const std::string& ConvexLibraryError();

bool LoadSpeechLibrary(const std::string& path = {});
void FreeSpeechLibrary();
TGoogleSpeech SpeechFunction();
const std::string& SpeechLibraryError();

std::string ProgramLibraryPath(const std::string& fileName);

// The volume command: the text shown to the user ("Need more points", the
// volume in cubic metres with up to 15 significant digits, or why the library
// could not be used), and the volume when one was computed.
struct TVolumeResult {
    bool Computed = false;
    double Volume = 0;
    std::string Message;
};
TVolumeResult ComputeConvexVolume(const std::vector<Vec3>& points, const std::string& libraryPath = {});

// A voice note as text; empty when nothing was recognised or the library is
// missing (recognition is then skipped silently).
std::u16string RecognizeSpeech(const std::u16string& soundPath, const std::u16string& locale,
                               const std::string& libraryPath = {});

// The locale name of a Windows language id of the recognition setting; empty
// for an id without one.
std::u16string SpeechLocaleOfLanguage(int languageId);

}  // namespace qvx
