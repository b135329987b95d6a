// Observation, navigation and orbit files of reference-station networks
// fetched by FTP (libcurl, passive mode, a 40 s time-out): remote folders
// and names come from a site system's templates for a date, a station and
// an hour; a download runs a list of stations over a span of periods.
#pragma once

#include "gnss/TimeScales.h"
#include "rawfiles/StreamFileInfo.h"
#include "utils/Progress.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace net {
class Handle;
}

namespace qvx {

class TXNV_Database;

class TRinexFTP {
public:
    // user empty: the site system's login, else anonymous.
    TRinexFTP(TXNV_Database* param, std::string user = {}, std::string password = {});
    ~TRinexFTP();
    TRinexFTP(const TRinexFTP&) = delete;
    TRinexFTP& operator=(const TRinexFTP&) = delete;

    // Logs in (anonymous with a made-up e-mail address when user is empty);
    // false with LastError when the server cannot be reached or refuses.
    bool Connect(const std::string& host, const std::string& user, const std::string& password);
    // Raises ExceptionQVX "Can't connect <host>" (with the reason).
    void Reconnect(const std::string& host, const std::string& user, const std::string& password);
    bool LoadSystemByID(int sysId);
    bool LoadSystemByName(const std::string& name);
    bool IsConnected() const { return connected_; }
    void SetFolder(const std::string& folder);
    void SetSpan(gnss::models::GpsTime begin, gnss::models::GpsTime end);
    void SetTime(gnss::models::GpsTime t) { SetSpan(t, t); }
    void SetDay(int dayOfYear);
    void SetHour(gnss::models::GpsTime t);
    void SetStation(const std::string& name);
    // The template with the placeholders replaced.
    std::string Substitute(const std::string& text) const;
    // Fetches one file; its local path, or empty when nothing came.
    std::string Get(const std::string& dirTemplate, const std::string& nameTemplate, bool addToList, std::vector<RFileInfo>* list,
                    int& count);
    std::string GetFile(const std::string& dirTemplate, const std::string& nameTemplate, int& count);
    std::string GetDay(const std::string& dirTemplate, const std::string& nameTemplate, gnss::models::GpsTime t);
    std::string GetGpsNav(gnss::models::GpsTime t);
    std::string GetGloNav(gnss::models::GpsTime t);

    std::string User, Password, Host, Root, FileName, TempFolder, LastError;
    int64_t FileSize = -1;
    bool OwnsFolder = false, ListOnly = false, Hourly = false;
    int Period = 86400;
    int Year = 0, BeginDay = 0, EndDay = 0, CurrentDay = 0;
    gnss::models::GpsTime BeginTime = 0, EndTime = 0, DayTime = 0;
    std::string Dir, FName, NDir, NName, MDir, MName, GDir, GName;
    std::function<void(const std::string&)> OnFileName, OnMessage;
    std::function<void(int64_t done, int64_t total)> OnWork;
    // The server's port (tests use their own server on loopback); 21 by default.
    std::string Port = "21";

private:
    bool LoadSystem(const std::string& where, const std::string& key, int id);
    void SetDateTexts(gnss::models::GpsTime t);
    int64_t RemoteSize(const std::string& path);
    bool Download(const std::string& path, const std::string& local);
    std::string Url(const std::string& path) const;

    TXNV_Database* param_;
    // One connection for the files of a run.
    std::unique_ptr<net::Handle> curl_;
    bool connected_ = false;
    std::string loginUser_, loginPassword_;
    std::map<std::string, std::string> texts_;  // placeholder → text
};

// What a station download asks for.
struct RStationDownload {
    std::vector<std::string> Stations;
    int SysId = 0;
    gnss::models::GpsTime Begin = 0, End = 0;
    int Step = 1;
    bool WithNavigation = false, ListOnly = false;
    std::string User, Password;
    std::string Folder;  // empty: a temporary folder of its own
};

struct RStationDownloadResult {
    std::vector<RFileInfo> Files;  // the observation files fetched
    int ObsCount = 0, OtherCount = 0;
    std::string Folder;  // where they are; the caller deletes it
};

// Progress of a download: a line for the log; the share of the files with
// "File n from m", whose answer of stop ends the download before its next
// file (the files fetched so far are kept in the result); and the share of
// the current file's bytes with "n bytes".
struct RStationDownloadProgress {
    std::function<void(const std::string& line)> Line;
    progress::Report Files;
    progress::Report Bytes;
};

// Runs the download; raises ExceptionQVX "Nothing to do: no obs files found"
// when no observation file came (a temporary folder of its own is removed),
// and "Can't connect <host>: ..." when the system's server cannot be reached.
RStationDownloadResult DownloadStationFiles(TXNV_Database& param, const RStationDownload& request,
                                            const RStationDownloadProgress& progress = {});

// The stations within radiusKm (geodesic distance on WGS 84) of at least
// one position (latitude, longitude in degrees), those of the lowest system
// number that has any, downloaded with their navigation files for the span.
// No station in range: an empty result.
struct RGeoPosition {
    double Lat = 0, Lon = 0;
};
std::vector<std::pair<int, std::string>> StationsNear(TXNV_Database& param, const std::vector<RGeoPosition>& positions,
                                                      double radiusKm);
RStationDownloadResult DownloadStationsNear(TXNV_Database& param, const std::vector<RGeoPosition>& positions, double radiusKm,
                                            const std::string& user, const std::string& password, gnss::models::GpsTime begin,
                                            gnss::models::GpsTime end, const RStationDownloadProgress& progress = {});

// The precise orbits of every GPS day of the span (a span over New Year
// too) from the system named "PRNAV"; the files are marked for the RINEX
// reader (type 15). Raises "Nothing to do: no sp3 files found" when none came.
RStationDownloadResult DownloadPreciseOrbits(TXNV_Database& param, gnss::models::GpsTime begin, gnss::models::GpsTime end,
                                             const std::string& folder, const RStationDownloadProgress& progress = {});

// The anonymous login's password: user part of 3 to 9 letters 'a'..'y', '@',
// a domain part of 5 to 9 such letters, ".com".
std::string AnonymousPassword();

// The navigation file of a day from system 3 (the epochs' ephemeris
// download); its local path in folder, or empty.
std::string DownloadNavigationFile(TXNV_Database& param, gnss::models::GpsTime t, const std::string& folder);

// The frame of stations loaded for a map view (west, south, east, north in
// degrees): widened about its centre to five times the view on each side,
// at least 5 degrees, longitudes brought to -180..180, latitudes clamped.
struct RGeoRect {
    double West = 0, South = 0, East = 0, North = 0;
};
RGeoRect ExternalStationsFrame(RGeoRect view);

// A reference station near a record set, with its straight distance (metres).
struct RNearStation {
    int32_t Id = 0;
    std::string Name;
    double Distance = 0;
};
// The stations of a system within a straight distance of more than 10 m and
// less than radiusKm from an Earth-centred position, nearest first.
std::vector<RNearStation> StationsInRange(TXNV_Database& param, int sysId, double x, double y, double z, double radiusKm);
// The observations of the nearest stations for the span into folder: one
// station for a kinematic record set, else up to five; a station whose
// download brings nothing is dropped and the choice made again, until it
// succeeds or no station is left (then an empty result). fetched: the
// stations whose files came.
RStationDownloadResult DownloadNearestStations(TXNV_Database& param, int sysId, std::vector<RNearStation> stations,
                                               bool kinematic, gnss::models::GpsTime begin, gnss::models::GpsTime end,
                                               const std::string& folder, std::vector<std::string>* fetched = nullptr,
                                               const RStationDownloadProgress& progress = {});

// A station of the parameter database as a reference point of the project,
// named "<station>(<system>)" in the group "External Stations", with its
// position, velocity and reference epoch; its ID, or 0 when the station is
// unknown or the project already has a point of that name.
int32_t MakeReferencePoint(TXNV_Database& project, TXNV_Database& param, int32_t stationId);
// For each fetched file, the station of the system named by the file's first
// four characters becomes a reference point.
void MakeReferencePointsForFiles(TXNV_Database& project, TXNV_Database& param, const std::vector<RFileInfo>& files, int sysId);

// Installs the epochs' ephemeris download: the day's GPS and GLONASS
// navigation files of system 3 imported into the project.
void InstallEphemerisDownload();

}  // namespace qvx
