/*
 * Downloads a geoid grid or a package from the configured server, either in the calling thread or
 * through TGeoidDownloadThread. DownloadGeoidFile asks Fetch for one file at a time; Fetch streams
 * the body through Transfer into a temporary file. Outside package mode a very short body is the
 * name of the next file to get, and the last file must pass CheckDownloadedFile. Targets are
 * written only after the whole chain has arrived. An atomic stop flag is polled during transfers,
 * and the event callbacks run on the thread that downloads.
 */
#include "coordsys/geoid/GeoidDownload.h"

#include "coordsys/DefinitionText.h"
#include "coordsys/geoid/GeoidModels.h"
#include "core/Folders.h"
#include "core/RegistryValues.h"
#include "utils/DurableReplace.h"

#include "net/Curl.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// Bodies of 1 to 99 bytes name another file.
constexpr int64_t kPointerLimit = 100;

// The result includes the dot: "EGM.GTX" gives ".gtx". The lambda takes unsigned char because
// std::tolower is undefined for negative values.
std::string LowerExtension(const std::string& name) {
    std::string e = fs::path(name).extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

// Returns fewer than n bytes for a shorter file and an empty string for one that can't be opened,
// so callers must check the length before indexing.
std::string ReadHead(const std::string& path, size_t n) {
    std::ifstream f(path, std::ios::binary);
    std::string s(n, '\0');
    f.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<size_t>(std::max<std::streamsize>(f.gcount(), 0)));
    return s;
}

// The caller guarantees that at + 4 bytes exist. The cast to unsigned char stops bytes above 127
// from being sign-extended; the bytes 0, 0, 1, 2 give 258.
uint32_t BigEndian32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Scheme, host (lower case) and port of an address; empty when it is not one.
std::string Origin(const std::string& url) {
    std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), &curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
    std::string out;
    for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        if (curl_url_get(u.get(), part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) != CURLUE_OK) return {};
        std::string piece(text);
        curl_free(text);
        std::transform(piece.begin(), piece.end(), piece.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        out += piece + "|";
    }
    return out;
}

// Redirections followed on the download server itself before giving up.
constexpr int kMaxRedirects = 3;

// One transfer into a temporary file beside the target.
struct Transfer {
    // The settings, events and stop flag are held by reference, and file and curl are borrowed
    // from Fetch, so a Transfer must not outlive that call.
    const TGeoidDownloadSettings& settings;
    const TGeoidDownloadEvents& events;
    const std::atomic<bool>& stop;
    std::FILE* file = nullptr;
    CURL* curl = nullptr;
    int64_t received = 0;
    int64_t reported = 0;
    bool begun = false;
    bool writeFailed = false;
    bool redirect = false;
    std::chrono::steady_clock::time_point lastReport{};

    // Runs once per Transfer: at the first body bytes, or from Fetch afterwards if no body came,
    // so WorkBegin precedes WorkEnd even for an empty file. An unknown length is -1 in libcurl and
    // is reported as 0.
    void Begin() {
        if (begun) return;
        begun = true;
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (events.WorkBegin) events.WorkBegin(std::max<int64_t>(length, 0), std::max<int64_t>(length, 0));
    }

    // The body's bytes, within the bound the handle keeps.
    bool Write(std::string_view data) {
        const size_t n = data.size();
        if (stop) return false;
        // The body of a redirection is not the file.
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // Redirection bodies are accepted but dropped, which lets the transfer end normally so
        // that Fetch can look at the new address.
        if (status >= 300 && status < 400) {
            redirect = true;
            return true;
        }
        Begin();
        if (std::fwrite(data.data(), 1, n, file) != n) {
            // Remembered because libcurl reports a refused write only in general terms; Fetch uses
            // the flag to name the file that couldn't be written.
            writeFailed = true;
            return false;
        }
        received += static_cast<int64_t>(n);
        // Progress at most every 50 ms: the window redraws on each report.
        const auto now = std::chrono::steady_clock::now();
        if (events.Work && now - lastReport > std::chrono::milliseconds(50)) {
            lastReport = now;
            reported = received;
            events.Work(received);
        }
        return true;
    }

    // A stop request breaks the connection off even while no data comes.
    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A nonzero result makes libcurl abort the transfer.
        return static_cast<Transfer*>(user)->stop ? 1 : 0;
    }
};

// Fetches url into replacement's temporary file; returns the body size or
// nothing with error set.
std::optional<int64_t> Fetch(const TGeoidDownloadSettings& settings, const TGeoidDownloadEvents& events,
                             const std::atomic<bool>& stop, const std::string& url, const durable::Replacement& replacement,
                             std::string& error) {
    // The handle closes when Fetch returns, so the caller reads and commits a file that is no
    // longer open here.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(replacement.Path().c_str(), "wb"), &std::fclose);
    if (!file) {
        error = "Couldn't write " + replacement.Path().string();
        return std::nullopt;
    }
    net::Limits limits;
    limits.protocols = settings.AllowHttp ? "https,http" : "https";
    limits.connectSeconds = settings.ConnectTimeoutSeconds;
    limits.stallSeconds = settings.StallSeconds;
    limits.maxBytes = settings.MaxBytes;
    // Redirections are followed below, and only on the server's own origin.
    limits.maxRedirects = 0;
    net::Handle curl(limits);
    if (!curl) {
        error = "No HTTP client";
        return std::nullopt;
    }
    Transfer t{settings, events, stop};
    t.file = file.get();
    t.curl = curl.get();
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Statuses of 400 and above become CURLE_HTTP_RETURNED_ERROR, so a server's error page isn't
    // stored as the file.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl.BodyTo([&t](std::string_view data) { return t.Write(data); });
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // libcurl doesn't call the progress function unless NOPROGRESS is turned off, and stopping a
    // silent connection depends on that call.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    const std::string home = Origin(settings.Server);
    std::string current = url;
    CURLcode rc = curl.Perform();
    // Follows up to three redirections: the counter is 0, 1 and 2 for those, and a fourth arrives
    // with 3 and fails. Each target must have the same scheme, host and port as settings.Server.
    for (int redirects = 0; rc == CURLE_OK && t.redirect && !stop; ++redirects) {
        char* location = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        // The string belongs to the curl handle and the next transfer may change it, so it is
        // copied first.
        const std::string next = location ? location : "";
        if (next.empty() || home.empty() || Origin(next) != home) {
            error = "The server redirected " + current + " to another host" + (next.empty() ? "" : ": " + next);
            return std::nullopt;
        }
        if (redirects == kMaxRedirects) {
            error = "Too many redirections from " + url;
            return std::nullopt;
        }
        current = next;
        // Without this reset the loop would take the next, ordinary answer for another
        // redirection.
        t.redirect = false;
        curl_easy_setopt(c, CURLOPT_URL, current.c_str());
        rc = curl.Perform();
    }
    // Tested before rc, because a stop also shows up as a curl error. A missing result with an
    // empty error text is how the caller recognises a stop.
    if (stop) {
        error.clear();
        return std::nullopt;
    }
    if (rc != CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        if (rc == CURLE_HTTP_RETURNED_ERROR)
            error = "HTTP error " + std::to_string(status) + " for " + current;
        else if (curl.TooLarge(rc))
            error = "The file at " + current + " is larger than " + std::to_string(settings.MaxBytes) + " bytes";
        else if (rc == CURLE_PARTIAL_FILE)
            error = "Connection lost";
        else if (t.writeFailed)
            error = "Couldn't write " + replacement.Path().string();
        else
            error = curl.Message(rc);
        return std::nullopt;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Other successful statuses, such as 204 or 206, don't promise the complete file.
    if (status != 200) {
        error = "HTTP error " + std::to_string(status) + " for " + current;
        return std::nullopt;
    }
    t.Begin();
    curl_off_t length = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // Catches a body shorter or longer than announced. A length of -1 means the server gave none,
    // and the comparison is skipped.
    if (length >= 0 && length != t.received) {
        error = "Connection lost";
        return std::nullopt;
    }
    // The 50 ms limit may have swallowed the last report, so the final count is sent here if it
    // hasn't been.
    if (events.Work && t.reported != t.received) events.Work(t.received);
    if (events.WorkEnd) events.WorkEnd();
    // fwrite may only have filled the buffer, so a full disk can first show up at the flush. It is
    // checked before the size is returned as a success.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        error = "Couldn't write " + replacement.Path().string();
        return std::nullopt;
    }
    return t.received;
}

}  // namespace

TGeoidDownloadSettings TGeoidDownloadSettings::Stored() {
    TGeoidDownloadSettings s;
    const std::string server = RegReadStr("GeoData", "DownloadServer");
    if (!server.empty()) s.Server = server;
    while (!s.Server.empty() && s.Server.back() == '/') s.Server.pop_back();
    s.AllowHttp = RegReadInt("GeoData", "AllowHttp") == 1;
    return s;
}

std::string GeoidDownloadPath(int mode, const std::string& fileName) {
    return (mode == 1 ? "/files/software/GeoData/" : "/files/software/GeoData/GeoDataII/") + fileName;
}

// Returns an empty string for an acceptable file, otherwise the error text. The signature in the
// content is tried before the extension, so a grid with a known header is judged by that header
// whatever its name.
std::string CheckDownloadedFile(const std::string& path, const std::string& name) {
    std::error_code ec;
    const auto size = static_cast<int64_t>(fs::file_size(path, ec));
    if (ec) return "Couldn't read " + path;
    const std::string ext = LowerExtension(name);
    const std::string head = ReadHead(path, kTulgrHeaderSize);
    const bool txgeo = head.compare(0, 5, "TXGEO") == 0, tulgr = head.compare(0, 5, "TULGR") == 0;
    const std::string bad = "\"" + name + "\" is not a valid grid file";
    if (txgeo || tulgr) {
        const size_t headerSize = txgeo ? kTxgeoHeaderSize : kTulgrHeaderSize;
        if (head.size() < headerSize) return bad;
        const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
        // The length check above must come first, since parsing works on raw bytes. The size test
        // below counts 4 bytes per node: 10 columns and 5 rows need 200 bytes after the header,
        // and with 199 the divisions give 49 and then 4 rows, which is too few.
        const TQVX_TxgeoHeader h = txgeo ? TQVX_TxgeoHeader::Parse(bytes) : TQVX_TxgeoHeader::ParseTulgr(bytes);
        // Node counts from a damaged header may be huge: compared by division, never multiplied past 64 bits.
        if (h.HeaderSize != headerSize || h.Columns < 1 || h.Rows < 1 || size < static_cast<int64_t>(headerSize) ||
            (size - static_cast<int64_t>(headerSize)) / 4 / h.Columns < h.Rows)
            return bad;
        return {};
    }
    // Reached only without either signature, and a .grd file must have one.
    if (ext == ".grd") return bad;
    if (ext == ".gsb") {
        // NTv2: the overview header's first record.
        if (head.compare(0, 8, "NUM_OREC") != 0 || size < 11 * 16) return bad;
    } else if (ext == ".gtx") {
        // Four big-endian doubles and the row and column counts, then the nodes.
        if (head.size() < 40) return bad;
        // Through int32_t a count with its top bit set turns negative and is refused, and the
        // product of two such values fits in 64 bits. The size must match exactly: 2 rows of 3
        // columns make 40 + 24 = 64 bytes.
        const int64_t rows = static_cast<int32_t>(BigEndian32(head, 32));
        const int64_t columns = static_cast<int32_t>(BigEndian32(head, 36));
        if (rows < 1 || columns < 1 || size < 40 || (size - 40) % 4 != 0 || (size - 40) / 4 != rows * columns) return bad;
    } else if (ext == ".tif" || ext == ".tiff") {
        // The four marks are classic TIFF and BigTIFF, each in little-endian and big-endian form.
        // The explicit length 4 is needed because a zero byte would otherwise end the literal
        // early.
        if (head.compare(0, 4, std::string("II*\0", 4)) != 0 && head.compare(0, 4, std::string("MM\0*", 4)) != 0 &&
            head.compare(0, 4, std::string("II+\0", 4)) != 0 && head.compare(0, 4, std::string("MM\0+", 4)) != 0)
            return bad;
    }
    // Files with other extensions pass without a look at their content.
    return {};
}

// Returns true once every file of the chain is in place. On false, error holds the reason, or is
// empty if the download was stopped.
bool DownloadGeoidFile(const TGeoidDownloadSettings& settings, const TGeoidDownloadRequest& request,
                       const TGeoidDownloadEvents& events, const std::atomic<bool>& stop, std::string& error) {
    error.clear();
    const bool package = request.Mode == 1;
    std::string folder;
    try {
        // The GeoData folder is made in both modes.
        const std::string geoData = ForceDir(request.GeoDataFolder.empty() ? GetGeoDataDir() : request.GeoDataFolder);
        folder = package ? ForceDir(request.TargetFolder) : geoData;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // Only the program's own GeoData folder: a package's folder is the user's.
    // What killed downloads left: unlocked temporaries untouched for longer
    // than a live transfer may go without data.
    if (!package)
        durable::RemoveDeadTemporaries(folder,
                                       std::chrono::seconds(2 * (settings.StallSeconds + settings.ConnectTimeoutSeconds)));
    // Files of a pointer chain are put in place together, the last one first,
    // so that no pointer is left naming a file that never came.
    std::vector<std::unique_ptr<durable::Replacement>> fetched;
    std::string name = request.FileName;
    for (int pointers = 0;; ++pointers) {
        // Checked on every round, because after the first one the name comes from the server's
        // answer and is about to become part of a path.
        if (!IsPlainFileName(name)) {
            error = "Illegal file name \"" + name + "\"";
            return false;
        }
        if (events.Naming) events.Naming(name);
        std::unique_ptr<durable::Replacement> file;
        try {
            file = std::make_unique<durable::Replacement>(fs::path(folder) / name);
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        const std::string url = settings.Server + GeoidDownloadPath(package ? 1 : 0, name);
        const auto size = Fetch(settings, events, stop, url, *file, error);
        if (!size) return false;
        if (*size == 0) {
            error = "The server sent an empty file for \"" + name + "\"";
            return false;
        }
        // A package is taken as it comes, whatever its size. In the other mode 99 bytes are still
        // a pointer and 100 are the file itself.
        if (package || *size >= kPointerLimit) {
            if (!package) {
                error = CheckDownloadedFile(file->Path().string(), name);
                if (!error.empty()) return false;
            }
            fetched.push_back(std::move(file));
            break;
        }
        std::string next = ReadHead(file->Path().string(), static_cast<size_t>(*size));
        // Line ends are removed wherever they stand, so "a.gtx\r\n" becomes "a.gtx"; spaces stay
        // and count as part of the name.
        next.erase(std::remove_if(next.begin(), next.end(), [](char c) { return c == '\r' || c == '\n'; }), next.end());
        fetched.push_back(std::move(file));
        // With MaxPointers at 2, two pointers are followed and a third one fails. The limit also
        // ends a chain that points back to itself.
        if (pointers == settings.MaxPointers) {
            error = "Too many file name pointers from \"" + request.FileName + "\"";
            return false;
        }
        name = next;
    }
    // If a commit fails, the files later in the chain are already in place but the pointers
    // leading to them aren't.
    for (auto it = fetched.rbegin(); it != fetched.rend(); ++it) {
        std::error_code ec;
        if (!(*it)->Commit(ec)) {
            error = "Couldn't write " + (*it)->Target().string() + ": " + ec.message();
            return false;
        }
    }
    return true;
}

TGeoidDownloadThread::TGeoidDownloadThread(TGeoidDownloadSettings settings, TGeoidDownloadRequest request,
                                           TGeoidDownloadEvents events, std::function<void(bool ok)> finished)
    : settings_(std::move(settings)), request_(std::move(request)), events_(std::move(events)), finished_(std::move(finished)) {}

// The worker uses this object's members, and destroying a joinable std::thread ends the program,
// so the destructor has to wait. WaitFor alone would sit out the rest of the download, hence
// Terminate first.
TGeoidDownloadThread::~TGeoidDownloadThread() {
    Terminate();
    WaitFor();
}

void TGeoidDownloadThread::Start() {
    // A thread stays joinable after its work is done, so a second Start has no effect until
    // WaitFor has been called.
    if (thread_.joinable()) return;
    thread_ = std::thread([this] {
        std::string error;
        bool ok = false;
        // An exception that left the thread function would end the program, so it is turned into
        // an error text and ok stays false.
        try {
            ok = DownloadGeoidFile(settings_, request_, events_, stop_, error);
        } catch (const std::exception& e) {
            error = e.what();
        }
        {
            // The lock is released before finished_ is called, so that callback may call
            // ErrorText. It runs on the worker thread and must not call WaitFor, which would make
            // the thread join itself.
            std::lock_guard<std::mutex> lock(mutex_);
            error_ = error;
        }
        if (finished_) finished_(ok);
    });
}

void TGeoidDownloadThread::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

// Returns a copy made under the lock, so it can be called while the worker runs; the text is set
// when the download ends.
std::string TGeoidDownloadThread::ErrorText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

}  // namespace qvx
