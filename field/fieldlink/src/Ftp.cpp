// The FTP road to field devices on the network: log in (passive mode), tell
// the device kind from the server's welcome text, read the device's name and
// id from its deviceinfo.ini, and list its jobs. The password is kept for the
// connections of later listings and is never logged.
#include "InputLines.h"
#include "utils/Text.h"
#include "QuilloImplementation.h"

#include "microutil/IniFile.h"
#include "microutil/LogFile.h"
#include "microutil/Utf8.h"

#include "net/Curl.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>

namespace fs = std::filesystem;

namespace fieldlink {

fs::path MakePrivateTempDir();

namespace {

// The handle handed to the caller; it carries nothing but its identity.
struct FtpHandle {
    uint32_t magic = 0x46545048;
};

// A device text copied into a caller buffer without a length: never more than
// a path of the device holds.
constexpr std::size_t kDeviceTextLimit = 259;

// What a device may send: its deviceinfo.ini, a job folder's listing, the
// replies before the login (of which the welcome text keeps 1 KiB).
constexpr int64_t kDeviceInfoBytes = int64_t{1} << 20;
constexpr int64_t kListingBytes = int64_t{16} << 20;
constexpr size_t kReplyBytes = 64 * 1024;

// Receives the server's reply lines from curl. Text beyond kReplyBytes is dropped, yet the full
// count is returned, because curl takes a smaller one as a write error and ends the transfer. With
// 65530 bytes held and 10 arriving, 6 are kept and 10 reported.
size_t AppendReply(char* data, size_t size, size_t count, void* user) {
    auto* text = static_cast<std::string*>(user);
    const size_t n = size * count;
    text->append(data, std::min(n, kReplyBytes - std::min(kReplyBytes, text->size())));
    return n;
}

// Host names and address literals only: a text that could change the URL is refused.
bool IsPlainHost(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    // Read as unsigned char because isalnum is undefined for negative values. Characters such as
    // '/', '@' and '?' fail the test, so FtpUrl can join the host into a URL as it stands.
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':' || c == '_')) return false;
    return true;
}

FILETIME ToFiletime(std::time_t t) {
    // FILETIME counts 100-nanosecond steps from 1601, so seconds are scaled by ten million and the
    // distance to 1970 is added: t = 1 gives 116444736010000000.
    const uint64_t v = static_cast<uint64_t>(t) * 10000000ull + 116444736000000000ull;
    FILETIME f;
    f.dwLowDateTime = static_cast<uint32_t>(v & 0xFFFFFFFFu);
    f.dwHighDateTime = static_cast<uint32_t>(v >> 32);
    return f;
}

// Zero-based as tm_mon wants it, so Mar gives 2; the match is case-sensitive, and -1 makes
// ParseListLine refuse the line.
int MonthOf(const std::string& m) {
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (m == kMonths[i]) return i;
    return -1;
}

}  // namespace

// Reads one line of a directory listing in either of two layouts, told apart by the first
// character: a digit means the DOS layout, anything else the Unix one. The entry may be partly
// filled when false is returned, so use it only after true. Times are taken as UTC.
bool ParseListLine(std::string line, std::time_t now, FtpListEntry& e) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.empty()) return false;
    std::istringstream in(line);
    std::vector<std::string> tokens;
    std::string t;
    std::size_t consumed = 0;
    if (std::isdigit(static_cast<unsigned char>(line[0]))) {
        // 12-27-26  01:23AM  <DIR>  name   or   ...  1234 name
        std::string date, time, sizeOrDir;
        if (!(in >> date >> time >> sizeOrDir)) return false;
        consumed = static_cast<std::size_t>(in.tellg());
        int mo = 0, d = 0, y = 0, h = 0, mi = 0;
        char ampm[3] = {0};
        if (std::sscanf(date.c_str(), "%d-%d-%d", &mo, &d, &y) != 3) return false;
        std::sscanf(time.c_str(), "%d:%d%2s", &h, &mi, ampm);
        // Two-digit years pivot at 70: 26 becomes 2026 and 70 becomes 1970. A four-digit year is
        // left alone.
        if (y < 100) y += y < 70 ? 2000 : 1900;
        // Twelve-hour times to 24 hours: 01:23PM gives 13, 12:05PM stays 12 and 12:05AM gives 0.
        // Without a suffix the hour is kept.
        if ((ampm[0] == 'P' || ampm[0] == 'p') && h < 12) h += 12;
        if ((ampm[0] == 'A' || ampm[0] == 'a') && h == 12) h = 0;
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        e.time = timegm(&tm);
        e.folder = sizeOrDir == "<DIR>";
        e.size = e.folder ? 0 : std::strtoull(sizeOrDir.c_str(), nullptr, 10);
    } else {
        // Eight fields stand before the name: mode, links, owner, group, size, month, day, and
        // time or year. A shorter line, such as a "total 12" heading, is refused.
        for (int i = 0; i < 8 && in >> t; ++i) tokens.push_back(t);
        if (tokens.size() < 8) return false;
        consumed = static_cast<std::size_t>(in.tellg());
        e.folder = tokens[0][0] == 'd';
        e.size = std::strtoull(tokens[4].c_str(), nullptr, 10);
        std::tm tm{};
        tm.tm_mon = MonthOf(tokens[5]);
        tm.tm_mday = std::atoi(tokens[6].c_str());
        if (tm.tm_mon < 0) return false;
        std::tm nowTm{};
        gmtime_r(&now, &nowTm);
        if (tokens[7].find(':') != std::string::npos) {
            std::sscanf(tokens[7].c_str(), "%d:%d", &tm.tm_hour, &tm.tm_min);
            tm.tm_year = nowTm.tm_year;
            e.time = timegm(&tm);
            // A date without a year lies in the last twelve months.
            if (e.time > now + 86400) {
                tm.tm_year -= 1;
                e.time = timegm(&tm);
            }
        } else {
            tm.tm_year = std::atoi(tokens[7].c_str()) - 1900;
            e.time = timegm(&tm);
        }
    }
    // When the line ends right after the last field, the stream is at its end and tellg gives -1,
    // which as size_t is huge, so a line without a name is refused here too.
    if (consumed >= line.size()) return false;
    std::size_t start = line.find_first_not_of(' ', consumed);
    if (start == std::string::npos) return false;
    // Taken from the line and not from the stream, so spaces inside a name survive.
    e.name = line.substr(start);
    return !e.name.empty();
}

// The cast back is needed because deleting through a void pointer is undefined; the handle's type
// is known only in this source.
void DeleteFtpHandle(void* handle) { delete static_cast<FtpHandle*>(handle); }

std::string CQuilloImplementation::FtpUrl(const std::string& path) const {
    const std::string host = serverName_.find(':') != std::string::npos ? "[" + serverName_ + "]" : serverName_;
    return "ftp://" + host + ":" + std::to_string(port_) + "/" + path;
}

namespace {

// One FTP session with the device: plain FTP on the local network.
net::Handle NewSession(const std::string& url, const std::string& user, const std::string& password, int64_t maxBytes) {
    net::Limits limits;
    limits.protocols = "ftp";
    limits.connectSeconds = 15;
    limits.stallSeconds = 30;
    limits.totalSeconds = 120;
    limits.maxBytes = maxBytes;
    net::Handle c(limits);
    // An empty handle goes back as it is; callers test for it before they set options or perform.
    if (!c) return c;
    curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(c.get(), CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c.get(), CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(c.get(), CURLOPT_FTP_USE_EPSV, 0L);  // passive mode with PASV, as the devices speak it
    return c;
}

}  // namespace

bool CQuilloImplementation::ConnectFTP(std::string* welcome) {
    net::Handle c = NewSession(FtpUrl(""), user_, password_, kListingBytes);
    if (!c) return false;
    std::string responses;
    // Logs in without fetching a listing; the replies on the control connection reach AppendReply
    // through the header callback.
    curl_easy_setopt(c.get(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(c.get(), CURLOPT_HEADERFUNCTION, AppendReply);
    curl_easy_setopt(c.get(), CURLOPT_HEADERDATA, &responses);
    const CURLcode rc = c.Perform();
    LOGMESSAGE(2, "CQuilloImplementation::ConnectFTP FTPConnect=%d", rc == CURLE_OK ? 1 : 0);
    // The welcome text: the server's 220 lines before the login.
    std::string text;
    std::istringstream lines(responses);
    for (std::string line; std::getline(lines, line);) {
        // Lines before the first 220 are skipped, and the first other line after it ends the
        // welcome text.
        if (line.rfind("220", 0) != 0) {
            if (!text.empty()) break;
            continue;
        }
        // Cuts the code and its separator, "220-" or "220 ". The min covers a bare "220", where
        // substr from 4 would throw.
        text += line.substr(std::min<std::size_t>(4, line.size())) + "\n";
    }
    if (text.size() > 1024) text.resize(1024);
    LOGMESSAGE(2, "CQuilloImplementation::ConnectFTP resInfo=%d", text.empty() ? 0 : 1);
    if (rc != CURLE_OK) return false;
    // The kind is settled only after a successful session and decides the paths used later. A
    // welcome text with neither name leaves it as it was.
    if (text.find("PravikFtp server") != std::string::npos) deviceKind_ = 2;
    if (text.find("Quillo FTP Server") != std::string::npos) deviceKind_ = 1;
    if (welcome) *welcome = text;
    return true;
}

int CQuilloImplementation::IPConnectToDevice(const char* address, int port, const char* user, const char* password,
                                             void** handle) {
    LOGMESSAGE(2, "CQuilloImplementation::IPConnectToDevice started");
    LOGMESSAGE(2, "CQuilloImplementation::IPConnectToDevice: address='%s' port=%d user='%s'", address ? address : "", port,
               user ? user : "");
    LOGMESSAGE(2, "CQuilloImplementation::IPConnectToDevice: pdevice=%p", static_cast<void*>(handle));
    if (!handle) return 1;
    serverName_ = address ? address : "";
    port_ = static_cast<uint16_t>(port & 0xFFFF);
    user_ = user ? user : "";
    password_ = password ? password : "";
    LOGMESSAGE(2, "CQuilloImplementation::IPConnectToDevice: m_szServerName='%s'", serverName_.c_str());
    if (!IsPlainHost(serverName_)) return 1;
    // Must come before the download below, since it sets the deviceKind_ that chooses the path of
    // deviceinfo.ini.
    if (!ConnectFTP(nullptr)) return 1;

    // deviceinfo.ini passes through a folder of our own.
    const fs::path temp = MakePrivateTempDir();
    if (!temp.empty()) {
        const fs::path local = temp / "deviceino.ini";
        std::FILE* f = std::fopen(local.c_str(), "wbe");
        bool ok = false;
        if (f) {
            net::Handle c = NewSession(FtpUrl(deviceKind_ == 1 ? "EXEDIR/deviceinfo.ini" : "deviceinfo.ini"), user_, password_,
                                       kDeviceInfoBytes);
            if (c) {
                c.BodyTo(f);
                // Binary transfer, so the bytes arrive without line-end conversion.
                curl_easy_setopt(c.get(), CURLOPT_TRANSFERTEXT, 0L);
                ok = c.Perform() == CURLE_OK;
            }
            // fclose stands first so that the file is closed even after a failed transfer; its
            // result counts because buffered bytes may fail to reach the disk only now. LoadIni
            // needs the file closed and complete.
            ok = std::fclose(f) == 0 && ok;
        }
        CINIFile ini;
        // Failing to get or read the file does not fail the connection; the device name and id
        // then keep their earlier values.
        if (ok && ini.LoadIni(text::Utf8ToUtf16(local.string()))) {
            deviceName_ = ini.GetStringValue(u"INFO", u"DeviceName", u"").substr(0, kDeviceTextLimit);
            deviceId_ = ini.GetStringValue(u"INFO", u"DeviceID", u"").substr(0, kDeviceTextLimit);
        }
        std::error_code ec;
        fs::remove_all(temp, ec);
    }
    auto* h = new FtpHandle;
    ftpHandles_.insert(h);
    *handle = h;
    return 0;
}

int CQuilloImplementation::IPDisconnect(void* handle) {
    // erase reports whether the pointer was in the set, so a null, unknown or already released
    // handle is never deleted. Success is returned either way.
    if (ftpHandles_.erase(handle)) DeleteFtpHandle(handle);
    return 0;
}

bool CQuilloImplementation::ListFtpJobs() {
    // Each listing logs in anew, which also refreshes deviceKind_ before the folder is chosen from
    // it.
    if (!ConnectFTP(nullptr)) return false;
    // The trailing slash makes curl list the folder instead of fetching a file of that name.
    net::Handle c = NewSession(FtpUrl(deviceKind_ == 2 ? "TamkoMaps/" : "JOBS/"), user_, password_, kListingBytes);
    if (!c) return false;
    std::string listing;
    c.BodyTo(listing);
    const CURLcode rc = c.Perform();
    if (rc != CURLE_OK) return false;
    // Cleared only once the transfer has succeeded, so a failed listing leaves the earlier jobs in
    // place.
    ftpJobs_.clear();
    // A clock set in clock_ replaces the system time, which makes the guessed years of a listing
    // repeatable.
    const std::time_t now = clock_ ? clock_() : std::time(nullptr);
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        FtpListEntry e;
        if (!ParseListLine(line, now, e)) continue;
        // Indexing the first character is valid because ParseListLine refuses empty names.
        if (e.name == "." || e.name == ".." || e.name[0] == '$') continue;
        const std::u16string name = text::Utf8ToUtf16(e.name);
        JobFileInfo j;
        if (e.folder) {
            // A folder Site gets the path Site on kind 2 and Site\Site otherwise; its size and
            // times are not taken from the listing.
            j.path = deviceKind_ == 2 ? name : name + u"\\" + name;
            j.name = name;
        } else {
            const auto at = name.find(u".quillojob");
            if (at == std::u16string::npos) continue;
            // Site.quillojob gives the path Site but keeps the full file name; files without that
            // extension are skipped.
            j.path = name.substr(0, at);
            j.name = name;
            j.size = e.size;
            j.created = j.accessed = j.written = ToFiletime(e.time);
        }
        ftpJobs_.push_back(std::move(j));
    }
    return true;
}

int CQuilloImplementation::IPGetMapsCount(void*, int* count) {
    // Refused before the device is contacted.
    if (!count) return 2;
    ListFtpJobs();
    *count = static_cast<int>(ftpJobs_.size());
    return 0;
}

int CQuilloImplementation::IPGetDeviceInfo(void*, char16_t* name, void*, char16_t* id) const {
    // The buffers carry no length, so the caller must provide 260 characters for each: the 259
    // kept at connect and one more.
    CopyToBuffer(deviceName_, name, static_cast<int>(kDeviceTextLimit + 1));
    CopyToBuffer(deviceId_, id, static_cast<int>(kDeviceTextLimit + 1));
    return 0;
}

}  // namespace fieldlink
