// The main window's decisions that need no window: what the command line
// asks for, the recent-projects list and its menu captions, the state of
// the database-size indicator, the name a processed project comes back
// under, the reference-station configuration the command line stores, and
// the check of a project file that came from outside before it is opened.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// What the arguments after the program name ask for.
struct TStartRequest {
    enum Kind { None, OpenProject, StoreApsConfig, Nothing } kind = None;
    std::string path;
};
// One argument, or a second "/P" or "/L", opens the file; a second
// "/UPDAPSCFG" stores the configuration and ends the program; any other
// second argument opens nothing. Switches are compared ignoring case.
TStartRequest ParseCommandLine(const std::vector<std::string>& args);

constexpr size_t kMaxRecentProjects = 10;
// Puts path at the top of the newest-first list, moving it when present,
// and keeps at most ten entries.
void AddRecentProject(std::vector<std::string>& list, const std::string& path);
// A caption of folder and file name that fits: the folder is cut at its
// end with "...\" (or ".../") while it is too wide; the start of the folder
// and the whole file name stay, and the loop always ends.
std::string ShortenRecentCaption(const std::string& path, const std::function<bool(const std::string&)>& fits);

// The database-size indicator: the share of the 2 GiB limit of the file
// format, the bar's colour and the Compact button's hint.
struct TSizeIndicator {
    double fraction = 0;
    enum Level { Green, Yellow, Red } level = Green;
    std::string hint;
};
TSizeIndicator DatabaseSizeIndicator(int64_t fileSize);

// The processed project's new path: the downloaded file's folder, the sent
// project's name without a trailing "_YY.MM.DD_hhmm", "_", the local time
// as "YY.MM.DD_hhmm" and ".wqa".
std::string ProcessedProjectPath(const std::string& sentProject, const std::string& downloadedFile, double localDateTime);
// The processed project that came back, put under its dated name whole and
// synced, never over a file of that name; false with the message in error
// ("File X already exists", "Can't rename A to B").
bool TakeProcessedProject(const std::string& downloadedFile, const std::string& target, std::string* error = nullptr);

// Stores file as aps.cfg in commonDataDir when it reads as the
// reference-station server configuration (element Parametrs with a
// SiteSystems list whose SiteSystem entries name at least one usable
// network). The file is replaced in one rename; false with the reason
// otherwise, and aps.cfg stays as it was.
bool StoreApsConfig(const std::string& file, const std::string& commonDataDir, std::string* error = nullptr);
// Whether the bytes read as such a configuration.
bool IsApsConfiguration(std::string_view bytes);

// A project file that came from outside (the online service) may be opened
// only when SQLite finds it intact and its version is one this program
// knows; false with the reason otherwise. The file is opened read-only.
bool CheckOutsideProject(const std::string& path, int knownVersion, std::string* error = nullptr);

// A geoid name that may become a file name in the GeoData folder: not
// empty, no folder separator and no "..".
bool IsSafeFileStem(const std::string& name);

// The report separator as the options show it ("Tab" for a tab) and as
// they store it (any case of "tab" is a tab).
std::string ShownSeparator(const std::string& stored);
std::string StoredSeparator(const std::string& shown);

}  // namespace qvx
