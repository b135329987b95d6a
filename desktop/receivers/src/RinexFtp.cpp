/*
 * Fetches GNSS observation, navigation and orbit files over FTP, and picks stations by position or
 * turns them into reference points. A row of the SiteSystem table gives the server and its path
 * templates; the client logs in, takes a time and a station into its placeholder texts,
 * substitutes them into a template and downloads the result. The order is to load a system, set a
 * folder, set the hour and the station, then call Get. The free functions repeat this over
 * periods, stations and days. One curl handle serves all requests of a client, so options carry
 * over between calls.
 */
#include "receivers/RinexFtp.h"
#include "utils/DurableReplace.h"
#include "utils/Text.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/Format.h"
#include "core/TextRoutines.h"
#include "core/GeoRoutines.h"
#include "core/Transaction.h"
#include "processing/ProcessObjects.h"
#include "receivers/SiteSystems.h"
#include "gnss/Epoch.h"
#include "rawfiles/RinexNavReader.h"
#include "core/BaseObject.h"
#include "core/ProgramRecordset.h"
#include "core/Wgs84Definitions.h"
#include "coordsys/QcsFiles.h"
#include "coordsys/YQVCoordSys.h"

#include <GeographicLib/Geodesic.hpp>
#include "net/Curl.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <algorithm>
#include <cmath>
#include <random>
#include <set>

namespace qvx {

namespace fs = std::filesystem;

namespace {

constexpr long kTimeoutSeconds = 40;
// A station's file: hourly and daily observations, packed or not, and
// navigation and orbit files.
constexpr int64_t kMaxFileBytes = int64_t{2} << 30;

net::Limits StationServer() {
    net::Limits limits;
    limits.protocols = "ftp";
    limits.connectSeconds = kTimeoutSeconds;
    limits.stallSeconds = kTimeoutSeconds;
    limits.maxBytes = kMaxFileBytes;
    return limits;
}

std::string Column(TXNV_Recordset& rs, const char* name) {
    const dao::Variant v = rs.GetValue(name);
    return v.IsNull() ? std::string() : text::Trim(v.AsString());
}

// A server address as it may stand in a URL: a host name or address, no
// user part, path or query.
bool SafeHost(const std::string& h) {
    // 253 is the longest a DNS name may be in text form. Anything outside the set below fails, so
    // "user@host" and "host/pub" are both refused before an address is built from them.
    if (h.empty() || h.size() > 253) return false;
    for (char c : h)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' ||
              c == ']'))
            return false;
    return true;
}

// Each segment of a remote path percent-encoded, the separators kept.
std::string EscapePath(const std::string& path) {
    std::string out;
    // Bytes, not characters, are encoded: a space, 0x20, becomes %20, and a two-byte UTF-8 letter
    // becomes two escapes. The unsigned type keeps c >> 4 within 0 to 15.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~' || c == '@' || c == '+')
            out.push_back(static_cast<char>(c));
        else
            out += {'%', "0123456789ABCDEF"[c >> 4], "0123456789ABCDEF"[c & 15]};
    }
    return out;
}

void Replace(std::string& s, const std::string& what, const std::string& with) {
    // The search resumes after the inserted text, so a value that contains the placeholder itself
    // cannot loop forever.
    for (size_t at = 0; (at = s.find(what, at)) != std::string::npos; at += with.size()) s.replace(at, what.size(), with);
}

// Why a system could not be used: no such system, or its server's answer.
std::string ConnectError(const TRinexFTP& ftp) {
    return ftp.Host.empty() ? ftp.LastError : "Can't connect " + ftp.Host + ": " + ftp.LastError;
}

}  // namespace

std::string AnonymousPassword() {
    static std::mt19937 g(std::random_device{}());
    auto letters = [](int lo, int hi) {
        std::uniform_int_distribution<int> len(lo, hi), ch(0, 24);
        std::string s;
        for (int i = len(g); i > 0; --i) s.push_back(static_cast<char>('a' + ch(g)));
        return s;
    };
    return letters(3, 9) + "@" + letters(5, 9) + ".com";
}

TRinexFTP::TRinexFTP(TXNV_Database* param, std::string user, std::string password)
    : User(std::move(user)),
      Password(std::move(password)),
      param_(param),
      curl_(std::make_unique<net::Handle>(StationServer())) {}

TRinexFTP::~TRinexFTP() {
    // Applies to a folder made by SetFolder; a caller that wants to keep the files sets OwnsFolder
    // to false first.
    if (OwnsFolder && !TempFolder.empty()) DeleteDirTree(TempFolder, true);
}

std::string TRinexFTP::Url(const std::string& path) const {
    std::string p = path;
    if (p.empty() || p[0] != '/') p = "/" + p;
    // A host may carry its own port ("host:2121").
    const bool port = Host.find(':') != std::string::npos && Host.front() != '[';
    return "ftp://" + Host + (port ? std::string() : ":" + Port) + EscapePath(p);
}

bool TRinexFTP::Connect(const std::string& host, const std::string& user, const std::string& password) {
    connected_ = false;
    LastError.clear();
    Host = text::Trim(host);
    if (!SafeHost(Host)) {
        LastError = "Bad server address \"" + Host + "\"";
        return false;
    }
    loginUser_ = text::Trim(user).empty() ? std::string("anonymous") : text::Trim(user);
    // A blank user means an anonymous login, and then the password passed in is ignored for a
    // generated one.
    loginPassword_ = text::Trim(user).empty() ? AnonymousPassword() : password;
    if (!*curl_) {
        LastError = "No FTP client";
        return false;
    }
    curl_->Reset(StationServer());
    CURL* c = curl_->get();
    curl_easy_setopt(c, CURLOPT_USERNAME, loginUser_.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, loginPassword_.c_str());
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);  // passive
    // The login: a listing of the root without its body.
    curl_easy_setopt(c, CURLOPT_URL, Url("/").c_str());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    const CURLcode r = curl_->Perform();
    if (r != CURLE_OK) {
        LastError = curl_easy_strerror(r);
        if (OnMessage) OnMessage("Can't connect " + Host + ": " + LastError);
        return false;
    }
    connected_ = true;
    if (OnMessage) OnMessage("Connected to " + Host);
    return true;
}

void TRinexFTP::Reconnect(const std::string& host, const std::string& user, const std::string& password) {
    if (connected_ && text::Trim(host) == Host) return;
    if (!Connect(host, user, password)) throw ExceptionQVX("Can't connect " + text::Trim(host) + ": " + LastError);
}

bool TRinexFTP::LoadSystem(const std::string& where, const std::string& key, int id) {
    auto rs = where == "id" ? param_->OpenRecordsetBound("SELECT * FROM SiteSystem WHERE SysID = ?", {id})
                            : param_->OpenRecordsetBound("SELECT * FROM SiteSystem WHERE SysName = ?", {key});
    if (rs->Eof()) {
        LastError = "No site system " + (where == "id" ? std::to_string(id) : key);
        return false;
    }
    const std::string host = Column(*rs, "host");
    Root = Column(*rs, "root");
    Dir = Column(*rs, "dir");
    FName = Column(*rs, "fname");
    NDir = Column(*rs, "ndir");
    NName = Column(*rs, "nname");
    MDir = Column(*rs, "mdir");
    MName = Column(*rs, "mname");
    GDir = Column(*rs, "gdir");
    GName = Column(*rs, "gname");
    // The file name template decides the period: one with @h or @H means hourly files and 3600
    // seconds, any other means daily files and 86400.
    Hourly = FName.find("@h") != std::string::npos || FName.find("@H") != std::string::npos;
    Period = Hourly ? 3600 : 86400;
    std::string user = User, password = Password;
    // A user given to the constructor outranks the row, and the row's password is then not read.
    // With both users blank, Connect logs in anonymously.
    if (text::Trim(User).empty()) {
        user = Column(*rs, "user");
        password = ReadSitePassword(Column(*rs, "pswd"));
    }
    rs.reset();
    return Connect(host, user, password);
}

bool TRinexFTP::LoadSystemByID(int sysId) { return LoadSystem("id", {}, sysId); }
bool TRinexFTP::LoadSystemByName(const std::string& name) { return LoadSystem("name", name, 0); }

void TRinexFTP::SetFolder(const std::string& folder) {
    // A folder owned from an earlier call is deleted before the members are overwritten, as its
    // name would be lost afterwards. An empty argument makes a temporary folder that this object
    // owns; a named one is left to the caller.
    if (OwnsFolder && !TempFolder.empty()) DeleteDirTree(TempFolder, true);
    OwnsFolder = folder.empty();
    TempFolder = folder.empty() ? CreateTempDir() : folder;
    std::error_code ec;
    fs::create_directories(TempFolder, ec);
}

void TRinexFTP::SetDateTexts(gnss::models::GpsTime t) {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    texts_["@m"] = FormatText("%2.2d", static_cast<int>(c.month));
    texts_["@n"] = FormatText("%2.2d", static_cast<int>(c.day));
    texts_["@w"] = FormatText("%4.4d", static_cast<int>(gnss::models::GpsTimeToWeek(t)));
    texts_["@v"] = std::to_string(gnss::models::GpsTimeToDayNumber(t) % 7);
}

void TRinexFTP::SetSpan(gnss::models::GpsTime begin, gnss::models::GpsTime end) {
    BeginTime = begin;
    EndTime = end;
    Year = gnss::models::DecodeGpsTime(begin).year;
    BeginDay = gnss::models::GpsTimeDayOfYear(begin);
    EndDay = gnss::models::GpsTimeDayOfYear(end);
    texts_["@y"] = std::to_string(Year);
    texts_["@e"] = FormatText("%2.2d", Year % 100);
    SetDay(BeginDay);
}

void TRinexFTP::SetDay(int day) {
    texts_["@d"] = FormatText("%3.3d", day);
    // Days count from BeginTime, so the time of day is kept: BeginDay 100 and day 102 give
    // BeginTime plus two days.
    DayTime = BeginTime + static_cast<int64_t>(day - BeginDay) * gnss::models::kTicksPerDay;
    SetDateTexts(DayTime);
}

// Year and day of year both come from t, so a walk over New Year changes @y, @e and @d together.
// The hour texts are set here alone: hour 13 gives "n", "N" and "13".
void TRinexFTP::SetHour(gnss::models::GpsTime t) {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    Year = c.year;
    CurrentDay = gnss::models::GpsTimeDayOfYear(t);
    texts_["@y"] = std::to_string(Year);
    texts_["@e"] = FormatText("%2.2d", Year % 100);
    texts_["@d"] = FormatText("%3.3d", CurrentDay);
    DayTime = t;
    SetDateTexts(t);
    texts_["@h"] = std::string(1, static_cast<char>('a' + c.hour));
    texts_["@H"] = std::string(1, static_cast<char>('A' + c.hour));
    texts_["@g"] = FormatText("%2.2d", static_cast<int>(c.hour));
}

void TRinexFTP::SetStation(const std::string& name) { texts_["@s"] = text::ToLowerAscii(text::Trim(name)); }

std::string TRinexFTP::Substitute(const std::string& text) const {
    std::string s = text;
    for (const char* p : {"@d", "@y", "@s", "@e", "@w", "@v", "@h", "@g", "@H", "@m", "@n"}) {
        auto it = texts_.find(p);
        Replace(s, p, it == texts_.end() ? std::string() : it->second);
    }
    return s;
}

// Asks for the size without a body. A result of -1 stands for a failure, a file over the cap, or a
// size the server did not tell.
int64_t TRinexFTP::RemoteSize(const std::string& path) {
    CURL* c = curl_->get();
    curl_easy_setopt(c, CURLOPT_URL, Url(path).c_str());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
    curl_->DropBody();
    const CURLcode r = curl_->Perform();
    if (curl_->TooLarge(r)) {
        LastError = path + " is larger than " + std::to_string(kMaxFileBytes) + " bytes";
        if (OnMessage) OnMessage(LastError);
        return -1;
    }
    if (r != CURLE_OK) return -1;
    curl_off_t size = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return size;
}

bool TRinexFTP::Download(const std::string& path, const std::string& local) {
    // Received beside its name and put in place, synced, only when whole: a
    // cut connection or a crash leaves the file from before, never a part.
    std::optional<durable::Replacement> part;
    try {
        part.emplace(local);
    } catch (const std::system_error& e) {
        LastError = e.what();
        return false;
    }
    std::FILE* f = std::fopen(part->Path().c_str(), "wb");
    if (!f) return false;
    CURL* c = curl_->get();
    curl_easy_setopt(c, CURLOPT_URL, Url(path).c_str());
    // RemoteSize leaves NOBODY on in the shared handle, so it must be turned off here or no data
    // would come.
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_->BodyTo(f);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, OnWork ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    // The plus turns the captureless lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs; this object travels through XFERINFODATA. Returning 0 lets the
    // transfer go on.
    curl_easy_setopt(
        c, CURLOPT_XFERINFOFUNCTION, +[](void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) -> int {
            auto* ftp = static_cast<TRinexFTP*>(self);
            // The total is 0 while curl does not know the size; FileSize, set in Get, stands in
            // then.
            if (ftp->OnWork) ftp->OnWork(now, total > 0 ? total : ftp->FileSize);
            return 0;
        });
    const CURLcode r = curl_->Perform();
    curl_->DropBody();
    // fclose writes out the last buffered bytes, so a full disk may show only here and its result
    // counts as part of the write. It stands first in the condition so that the file is closed
    // even when the sink has failed.
    const bool written = std::fclose(f) == 0 && !curl_->SinkFailed();
    std::error_code ec;
    if (curl_->TooLarge(r)) {
        LastError = path + " is larger than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    if (r != CURLE_OK || !written) {
        LastError = written ? curl_easy_strerror(r) : "Can't write " + local;
        return false;
    }
    if (!part->Commit(ec)) {
        LastError = "Can't write " + local + ": " + ec.message();
        return false;
    }
    return true;
}

// Finds the file under one of several spellings, downloads it and returns the local path, or an
// empty string on failure. The count goes up only on success, so callers can add up several calls
// in one counter. Standard exceptions end in LastError and are not passed on.
std::string TRinexFTP::Get(const std::string& dirTemplate, const std::string& nameTemplate, bool addToList,
                           std::vector<RFileInfo>* list, int& count) {
    try {
        std::string folder = Root + Substitute(dirTemplate);
        if (folder.empty() || folder.back() != '/') folder += "/";
        if (OnMessage) OnMessage("FTP loading " + nameTemplate);
        if (OnMessage) OnMessage("Changhing directory to " + folder);
        FileName = Substitute(nameTemplate);
        if (OnFileName) OnFileName(FileName);
        if (OnMessage) OnMessage("Loading file " + FileName);
        FileSize = RemoteSize(folder + FileName);
        const std::string ext = text::ToLowerAscii(fs::path(FileName).extension().string());
        // A ".Z" name missing from the server is tried with gzip endings: "abcd0050.24o.Z" loses
        // its last two characters and is asked for as "abcd0050.24o.gz", then with ".GZ".
        if (FileSize < 0 && ext == ".z") {
            const std::string stem = FileName.substr(0, FileName.size() - 2);
            for (const char* alt : {".gz", ".GZ"}) {
                FileSize = RemoteSize(folder + stem + alt);
                if (FileSize >= 0) {
                    FileName = stem + alt;
                    break;
                }
            }
        }
        if (FileSize < 0) {
            const std::string upper = text::ToUpperAscii(FileName);
            FileSize = RemoteSize(folder + upper);
            if (FileSize >= 0) FileName = upper;
        }
        // An empty file, size 0, counts as missing too.
        if (FileSize <= 0) return {};
        // The local copy takes the base name only.
        const std::string base = fs::path(FileName).filename().string();
        if (base.empty() || base == "." || base == "..") return {};
        const std::string local = (fs::path(TempFolder) / base).string();
        // With ListOnly nothing is downloaded, yet the file is still listed and counted, and the
        // returned path is where it would have been stored.
        if (!ListOnly && !Download(folder + FileName, local)) return {};
        if (addToList && list) {
            RFileInfo info;
            info.FileName = local;
            info.ShortName = FileName;
            info.Size = FileSize;
            list->push_back(info);
        }
        ++count;
        return local;
    } catch (const std::exception& e) {
        LastError = e.what();
        return {};
    }
}

std::string TRinexFTP::GetFile(const std::string& dirTemplate, const std::string& nameTemplate, int& count) {
    return Get(dirTemplate, nameTemplate, false, nullptr, count);
}

std::string TRinexFTP::GetDay(const std::string& dirTemplate, const std::string& nameTemplate, gnss::models::GpsTime t) {
    // An existing connection to another system is used as it stands; system 3 is loaded only when
    // there is none.
    if (!connected_ && !LoadSystemByID(3)) return {};
    if (TempFolder.empty()) SetFolder({});
    SetTime(t);
    SetHour(t);
    int count = 0;
    return GetFile(dirTemplate, nameTemplate, count);
}

// GetDay takes the templates by reference, so those that LoadSystemByID fills inside it are the
// ones used, even when they were empty at the call.
std::string TRinexFTP::GetGpsNav(gnss::models::GpsTime t) { return GetDay(NDir, NName, t); }
std::string TRinexFTP::GetGloNav(gnss::models::GpsTime t) { return GetDay(GDir, GName, t); }

namespace {

// The FTP client's byte count as the download's byte report.
std::function<void(int64_t, int64_t)> BytesReport(const RStationDownloadProgress& progress) {
    // The progress object is captured by reference, so it must outlive the returned function. Both
    // callers pass on their own parameter, which outlives their client.
    return [&progress](int64_t done, int64_t total) {
        progress.Bytes(progress::Share(done, total), std::to_string(done) + " bytes");
    };
}

}  // namespace

// Downloads the stations' files for the periods from q.Begin to q.End and throws when no
// observation file came. progress.Files is called without a check and must be set, while Line and
// Bytes may be empty.
RStationDownloadResult DownloadStationFiles(TXNV_Database& param, const RStationDownload& q,
                                            const RStationDownloadProgress& progress) {
    RStationDownloadResult result;
    const bool ownFolder = q.Folder.empty();
    TRinexFTP ftp(&param, q.User, q.Password);
    ftp.ListOnly = q.ListOnly;
    auto line = [&](const std::string& t) {
        if (progress.Line) progress.Line(t);
    };
    ftp.OnMessage = line;
    if (progress.Bytes) ftp.OnWork = BytesReport(progress);
    const bool withNav = q.WithNavigation && !q.ListOnly;
    std::unique_ptr<TRinexFTP> navOwn;
    TRinexFTP* nav = nullptr;
    if (!ftp.LoadSystemByID(q.SysId)) throw ExceptionQVX(ConnectError(ftp));
    ftp.SetSpan(q.Begin, q.End);
    ftp.SetFolder(q.Folder);
    // The folder is handed to the caller when files came.
    ftp.OwnsFolder = false;
    result.Folder = ftp.TempFolder;
    if (withNav) {
        // System 3 supplies the navigation files. When it is the station system too, one client
        // serves both; otherwise a second one logs in, and if that fails, nav stays null and the
        // observations are still fetched.
        if (q.SysId == 3) {
            nav = &ftp;
        } else {
            navOwn = std::make_unique<TRinexFTP>(&param);
            navOwn->OnMessage = line;
            if (navOwn->LoadSystemByID(3)) {
                navOwn->SetSpan(q.Begin, q.End);
                navOwn->SetFolder(ftp.TempFolder);
                nav = navOwn.get();
            } else {
                line("Can't connect " + navOwn->Host + ": " + navOwn->LastError);
            }
        }
    }
    const int64_t period = ftp.Period;
    // Periods are counted from the zero of GPS time, both ends included: with hourly files, a span
    // from 10:30 to 12:00 gives the hours 10, 11 and 12.
    const int64_t first = q.Begin / gnss::models::kTicksPerSecond / period, last = q.End / gnss::models::kTicksPerSecond / period;
    const int step = q.Step < 1 ? 1 : q.Step;
    const int total = static_cast<int>((last - first + 1) * static_cast<int64_t>(q.Stations.size()));
    int done = 0, lastNavDay = -1, lastNavYear = -1;
    for (int64_t k = first; k <= last; ++k) {
        // The step keeps the period numbers divisible by it and does not count from the start of
        // the span: with step 3 and hours 10 to 15, hours 12 and 15 are taken.
        if (k % step != 0) continue;
        if (!progress.Files(-1, {})) break;  // asks only: the bar stays
        try {
            const gnss::models::GpsTime t = k * period * gnss::models::kTicksPerSecond;
            ftp.SetHour(t);
            for (const std::string& station : q.Stations) {
                ftp.SetStation(station);
                ++done;
                const std::string count = FormatText("File %d from %d", done, total);
                progress.Files(progress::Share(done, total), count);
                line(count);
                ftp.Get(ftp.Dir, ftp.FName, true, &result.Files, result.ObsCount);
                if (!ftp.MName.empty()) ftp.GetFile(ftp.MDir, ftp.MName, result.OtherCount);
            }
            // Navigation files once a day, by the period's own date.
            if (nav && (ftp.CurrentDay != lastNavDay || ftp.Year != lastNavYear)) {
                // The day is noted before the fetch, so a navigation file that is missing is not
                // asked for again in each later hour of that day.
                lastNavDay = ftp.CurrentDay;
                lastNavYear = ftp.Year;
                nav->SetHour(t);
                if (!nav->NName.empty()) nav->GetFile(nav->NDir, nav->NName, result.OtherCount);
                if (!nav->GName.empty()) nav->GetFile(nav->GDir, nav->GName, result.OtherCount);
            }
        } catch (const std::exception& e) {
            line(e.what());
        }
    }
    // Navigation files alone do not count as success. The folder is deleted only when it was made
    // here, and before result is cleared, since its path lives in result.
    if (result.ObsCount == 0) {
        if (ownFolder) DeleteDirTree(result.Folder, true);
        result = {};
        throw ExceptionQVX("Nothing to do: no obs files found");
    }
    return result;
}

std::vector<std::pair<int, std::string>> StationsNear(TXNV_Database& param, const std::vector<RGeoPosition>& positions,
                                                      double radiusKm) {
    const GeographicLib::Geodesic& g = GeographicLib::Geodesic::WGS84();
    // The set drops repeats of a station near several positions and sorts by system, then name;
    // DownloadStationsNear takes its system from that order.
    std::set<std::pair<int, std::string>> found;
    for (const RGeoPosition& p : positions) {
        // A box that holds the circle narrows the rows; the geodesic decides.
        const double dLat = radiusKm / 110.0 + 0.01;
        // The cosine is taken at the edge of the box farther from the equator, where a degree of
        // longitude is shorter. For 110 km at latitude 60 this gives dLat 1.01 and dLon about 2.07
        // degrees.
        const double c = std::cos(std::min(89.0, std::fabs(p.Lat) + dLat) * M_PI / 180);
        const double dLon = c < 1e-6 ? 360.0 : radiusKm / (110.0 * c) + 0.01;
        auto rs = param.OpenRecordsetBound(
            "SELECT S.SysId, S.Site, C.Lat, C.Lon FROM Sites S INNER JOIN SiteCrd C ON S.ID = C.ID "
            "WHERE C.Lat BETWEEN ? AND ? ORDER BY S.SysId, S.Site",
            {p.Lat - dLat, p.Lat + dLat});
        for (; !rs->Eof(); rs->MoveNext()) {
            const double lat = rs->GetValue("Lat").AsDouble(), lon = rs->GetValue("Lon").AsDouble();
            // The remainder folds the difference into -180 to 180: longitudes 179.9 and -179.9 lie
            // 0.2 degrees apart, not 359.8.
            double dl = std::remainder(lon - p.Lon, 360.0);
            if (std::fabs(dl) > dLon) continue;
            double metres = 0;
            g.Inverse(p.Lat, p.Lon, lat, lon, metres);
            if (metres < radiusKm * 1000.0) found.insert({rs->GetValue("SysId").AsInt32(), rs->GetValue("Site").AsString()});
        }
    }
    return {found.begin(), found.end()};
}

RStationDownloadResult DownloadStationsNear(TXNV_Database& param, const std::vector<RGeoPosition>& positions, double radiusKm,
                                            const std::string& user, const std::string& password, gnss::models::GpsTime begin,
                                            gnss::models::GpsTime end, const RStationDownloadProgress& progress) {
    const auto stations = StationsNear(param, positions, radiusKm);
    if (stations.empty()) return {};
    RStationDownload q;
    // The list is sorted by system, so the first entry has the lowest SysId; stations of other
    // systems are passed over.
    q.SysId = stations.front().first;
    for (const auto& [sys, name] : stations)
        if (sys == q.SysId) q.Stations.push_back(name);
    q.Begin = begin;
    q.End = end;
    q.WithNavigation = true;
    q.User = user;
    q.Password = password;
    return DownloadStationFiles(param, q, progress);
}

RStationDownloadResult DownloadPreciseOrbits(TXNV_Database& param, gnss::models::GpsTime begin, gnss::models::GpsTime end,
                                             const std::string& folder, const RStationDownloadProgress& progress) {
    RStationDownloadResult result;
    TRinexFTP ftp(&param);
    ftp.OnMessage = progress.Line;
    if (progress.Bytes) ftp.OnWork = BytesReport(progress);
    if (!ftp.LoadSystemByName("PRNAV")) throw ExceptionQVX(ConnectError(ftp));
    ftp.SetSpan(begin, end);
    ftp.SetFolder(folder);
    const bool own = folder.empty();
    ftp.OwnsFolder = false;
    result.Folder = ftp.TempFolder;
    // Day by GPS day, so that a span over New Year fetches the days of both years.
    const int64_t first = begin / gnss::models::kTicksPerDay, last = end / gnss::models::kTicksPerDay;
    for (int64_t d = first; d <= last; ++d) {
        if (!progress.Files(-1, {})) break;  // asks only: the bar stays
        progress.Files(progress::Share(d - first + 1, last - first + 1),
                       FormatText("File %d from %d", static_cast<int>(d - first + 1), static_cast<int>(last - first + 1)));
        try {
            ftp.SetHour(d * gnss::models::kTicksPerDay);
            for (auto [dir, name] : {std::pair{ftp.NDir, ftp.NName}, std::pair{ftp.GDir, ftp.GName}}) {
                if (name.empty()) continue;
                // Get may add nothing, so the size is compared before and after; otherwise back()
                // would be called on an empty list when the first file is missing.
                const size_t before = result.Files.size();
                ftp.Get(dir, name, true, &result.Files, result.ObsCount);
                if (result.Files.size() > before) result.Files.back().FileType = gnss::files::ImportKind::CompressPacked;
            }
        } catch (const std::exception& e) {
            if (progress.Line) progress.Line(e.what());
        }
    }
    if (result.Files.empty()) {
        if (own) DeleteDirTree(result.Folder, true);
        throw ExceptionQVX("Nothing to do: no sp3 files found");
    }
    return result;
}

std::string DownloadNavigationFile(TXNV_Database& param, gnss::models::GpsTime t, const std::string& folder) {
    TRinexFTP ftp(&param);
    if (!ftp.LoadSystemByID(3)) return {};
    // A named folder is not owned by ftp, so the file stays after ftp is destroyed on return.
    ftp.SetFolder(folder);
    return ftp.GetGpsNav(t);
}

RGeoRect ExternalStationsFrame(RGeoRect v) {
    // A view in longitudes of 0 to 360 is brought to one range first.
    if (v.West > v.East && v.West > 180) {
        // West 350 and East 10 become -10 and 10; West 200 and East -150 become 200 and 210. East
        // then lies above West, and the mean below is the true middle.
        if (v.East >= 0 && v.East <= 180)
            v.West -= 360;
        else if (v.East < 0)
            v.East += 360;
    }
    const double cx = (v.West + v.East) / 2, cy = (v.South + v.North) / 2;
    // The half sizes are five times the view, so the frame is ten times as wide and high, and at
    // least 10 degrees before the poles cut it. A view from 10 to 12 degrees gives a frame from 1
    // to 21.
    const double hw = std::max(5 * std::fabs(v.East - v.West), 5.0), hh = std::max(5 * std::fabs(v.North - v.South), 5.0);
    RGeoRect r{cx - hw, cy - hh, cx + hw, cy + hh};
    for (double* lon : {&r.West, &r.East}) {
        // Bounds the loop below; an infinite longitude would never come down to 180.
        if (std::fabs(*lon) >= 3600) throw ExceptionQVX("Bad degrees");
        while (*lon > 180) *lon -= 360;
    }
    r.South = std::max(-90.0, r.South);
    r.North = std::min(90.0, r.North);
    return r;
}

std::vector<RNearStation> StationsInRange(TXNV_Database& param, int sysId, double x, double y, double z, double radiusKm) {
    std::vector<RNearStation> out;
    double lat = 0, lon = 0, h = 0;
    XYZToBLH(x, y, z, &kWGS84, lat, lon, h);
    const double dLat = radiusKm / 110.0 + 0.01;
    auto rs = param.OpenRecordsetBound(
        "SELECT S.ID, S.Site, C.X, C.Y, C.Z FROM Sites S INNER JOIN SiteCrd C ON S.ID = C.ID WHERE S.SysId = ? AND "
        "C.Lat BETWEEN ? AND ? ORDER BY S.ID",
        {sysId, lat - dLat, lat + dLat});
    for (; !rs->Eof(); rs->MoveNext()) {
        const double d = std::sqrt(std::pow(rs->GetDouble("X") - x, 2) + std::pow(rs->GetDouble("Y") - y, 2) +
                                   std::pow(rs->GetDouble("Z") - z, 2));
        // A station within 10 metres of the point is left out, as is one at the radius or past it.
        if (d > 10 && d < radiusKm * 1000) out.push_back({rs->GetValue("ID").AsInt32(), rs->GetValue("Site").AsString(), d});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const RNearStation& a, const RNearStation& b) { return a.Distance < b.Distance; });
    return out;
}

// Tries the nearest stations, one for kinematic and up to five otherwise, and accepts a round only
// when none of them failed. A failure drops that station and the round starts over: with seven
// stations and the second failing, the next round takes the first, third, fourth, fifth and sixth.
// Each failed round removes at least one, so the loop ends.
RStationDownloadResult DownloadNearestStations(TXNV_Database& param, int sysId, std::vector<RNearStation> stations,
                                               bool kinematic, gnss::models::GpsTime begin, gnss::models::GpsTime end,
                                               const std::string& folder, std::vector<std::string>* fetched,
                                               const RStationDownloadProgress& progress) {
    std::sort(stations.begin(), stations.end(),
              [](const RNearStation& a, const RNearStation& b) { return a.Distance < b.Distance; });
    const size_t take = kinematic ? 1 : 5;
    while (!stations.empty()) {
        // The folder starts empty for every choice.
        std::error_code ec;
        // Everything in the folder is deleted, so it must hold nothing the caller wants to keep.
        for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove_all(e.path(), ec);
        RStationDownloadResult all;
        all.Folder = folder;
        std::vector<std::string> names;
        std::vector<size_t> failed;
        for (size_t i = 0; i < std::min(take, stations.size()); ++i) {
            RStationDownload q;
            q.Stations = {stations[i].Name};
            q.SysId = sysId;
            q.Begin = begin;
            q.End = end;
            q.WithNavigation = true;
            q.Folder = folder;
            try {
                RStationDownloadResult r = DownloadStationFiles(param, q, progress);
                all.Files.insert(all.Files.end(), r.Files.begin(), r.Files.end());
                all.ObsCount += r.ObsCount;
                all.OtherCount += r.OtherCount;
                names.push_back(stations[i].Name);
            } catch (const std::exception& e) {
                if (progress.Line) progress.Line(stations[i].Name + ": " + e.what());
                failed.push_back(i);
            }
        }
        if (failed.empty()) {
            if (fetched) *fetched = names;
            return all;
        }
        // Erased from the back, so that the smaller indexes still point to the right stations: for
        // 1 and 3, 3 goes first.
        for (auto it = failed.rbegin(); it != failed.rend(); ++it) stations.erase(stations.begin() + static_cast<long>(*it));
    }
    if (fetched) fetched->clear();
    return {};
}

// Returns the new point's ID, or 0 when the station is unknown or a point of that name exists. The
// name joins site and system, as in "ABCD(SYS)", so equal site names in two systems stay apart.
int32_t MakeReferencePoint(TXNV_Database& project, TXNV_Database& param, int32_t stationId) {
    auto rs = param.OpenRecordsetBound(
        "SELECT SiteSystem.SysName, Sites.Site, SiteCrd.ID, SiteCrd.RefEpoch, SiteCrd.X, SiteCrd.Y, SiteCrd.Z, SiteCrd.Vx, "
        "SiteCrd.Vy, SiteCrd.Vz FROM (SiteSystem INNER JOIN Sites ON SiteSystem.SysID = Sites.SysId) INNER JOIN SiteCrd ON "
        "Sites.ID = SiteCrd.ID WHERE SiteCrd.ID = ?",
        {stationId});
    if (rs->Eof()) return 0;
    auto number = [&](const char* c) {
        const dao::Variant v = rs->GetValue(c);
        return v.IsNull() ? 0.0 : v.AsDouble();
    };
    const std::string name = Column(*rs, "Site") + "(" + Column(*rs, "SysName") + ")";
    dao::Variant existing;
    project.QueryValueBound("SELECT Count(*) FROM ReferencePoint WHERE Name = ?", {name}, 0, existing);
    if (!existing.IsNull() && existing.AsInt32() > 0) return 0;
    TQVX_Fiducial point(&project);
    point.Name = name;
    point.GroupName = "External Stations";
    point.X = number("X");
    point.Y = number("Y");
    point.Z = number("Z");
    point.V[0] = number("Vx");
    point.V[1] = number("Vy");
    point.V[2] = number("Vz");
    point.Epoch = number("RefEpoch");
    // The number lambda reads through rs, so the recordset can be closed only after the last call
    // to it.
    rs.reset();
    point.GUID = NewTGUID();
    // Geographic WGS 84 as the point's own system, its coordinates there
    // from the system itself (the earth-centred formulas without one).
    point.SetCoordSysText(CoordSysToXml(GUIDToString(NewTGUID()), "WGS 84", "GEODETIC", wgs84::GeographicDefinition(), ""));
    // NaN marks a value not computed: a null system leaves it in place, the catch restores it, and
    // the test below then takes the formulas.
    double lat = NAN, lon = NAN, h = NAN;
    try {
        if (TQVX_YQVCoordSys* system = point.GetCoordSys()) system->FromXYZ(point.X, point.Y, point.Z, lat, lon, h);
    } catch (const std::exception&) {
        // Without the coordinate library's database the formulas serve.
        lat = NAN;
    }
    if (std::isnan(lat) || std::isnan(lon) || std::isnan(h)) {
        XYZToBLH(point.X, point.Y, point.Z, &kWGS84, lat, lon, h);
        // XYZToBLH gives degrees, while the point stores radians: 45 becomes about 0.785.
        lat *= M_PI / 180, lon *= M_PI / 180;
    }
    point.EX = lat, point.EY = lon, point.EZ = h;
    ScopedTransaction t(project);
    point.GroupID = TQVX_Fiducial::GetGroupID(&project, point.GroupName);
    point.ID = -1;
    point.Write();
    t.Commit();
    return point.ID;
}

void MakeReferencePointsForFiles(TXNV_Database& project, TXNV_Database& param, const std::vector<RFileInfo>& files, int sysId) {
    for (const RFileInfo& f : files) {
        // The first four characters of the name are taken as the site: "abcd0050.24o.Z" gives
        // "abcd". A shorter name is used whole.
        const std::string site = fs::path(f.ShortName.empty() ? f.FileName : f.ShortName).filename().string().substr(0, 4);
        dao::Variant id;
        param.QueryValueBound("SELECT Min(ID) FROM Sites WHERE SysId = ? AND Site = ?", {sysId, site}, 0, id);
        // Min over no rows yields NULL, so a file of an unlisted station is passed over. Several
        // files of one station make one point, since MakeReferencePoint refuses a name it finds.
        if (!id.IsNull()) MakeReferencePoint(project, param, id.AsInt32());
    }
}

void InstallEphemerisDownload() {
    EphemerisDownloader() = [](TXNV_Database* project, TXNV_Database* param, gnss::models::GpsTime t) {
        if (!param) param = ProcessParamDatabase();
        if (!project || !param) throw ExceptionQVX("No ephemeris");
        TRinexFTP ftp(param);
        if (!ftp.LoadSystemByID(3)) throw ExceptionQVX(ConnectError(ftp));
        // The folder is temporary and owned by ftp, so each file must be imported before the
        // lambda returns and ftp deletes it.
        ftp.SetFolder({});
        // Both downloads finish before the first import, since the list is built first. An empty
        // name means that file did not come, and it is skipped.
        for (const std::string& file : {ftp.GetGpsNav(t), ftp.GetGloNav(t)}) {
            if (file.empty()) continue;
            TQVX_RinexNavReader reader(file, project);
            reader.Import();
        }
    };
}

}  // namespace qvx
