/*
 * Sends a project to a processing server over FTP, polls for the result, fetches it and removes
 * the files it left there. Start draws a free session name, uploads the project and starts a
 * timer; from then on PollTick does the work on each timeout until the result is there, an error
 * occurs or the poll limit is passed. Every remote step opens a connection of its own through
 * Session. A session ends in EndSession, which runs once, guarded by ended_, and has Qt delete the
 * object later, so a client must live on the heap and needs a running event loop.
 */
#include "shell/QvxClient.h"

#include "core/Exceptions.h"
#include "utils/DurableReplace.h"

#include <QTimer>

#include "net/Curl.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <system_error>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// A project or a result the server keeps, and the progress text it writes
// while it works.
constexpr int64_t kMaxProjectBytes = int64_t{16} << 30;
constexpr int64_t kMaxProgressBytes = int64_t{1} << 20;

size_t FromFile(char* data, size_t size, size_t n, void* user) { return std::fread(data, size, n, static_cast<FILE*>(user)); }

// The server's answer as a text for the user: curl's wording, which never
// holds the login.
std::string FailureText(CURLcode code, long reply) {
    std::string s = curl_easy_strerror(code);
    if (reply > 0) s += " (" + std::to_string(reply) + ")";
    return s;
}

}  // namespace

// Eight hexadecimal digits padded with zeros, so 0x1A2B becomes "00001A2B"; the ninth byte of the
// buffer holds the terminator. Nothing here makes the name unique, which is why Start asks the
// server about it.
std::string RandomSessionName() {
    std::random_device source;
    std::uniform_int_distribution<uint32_t> draw;
    char text[9];
    std::snprintf(text, sizeof text, "%08X", draw(source));
    return text;
}

TQVX_Client::TQVX_Client(std::string host, int port, std::string user, std::string password)
    : host_(std::move(host)), user_(std::move(user)), password_(std::move(password)), port_(port) {}

// Covers a client destroyed before its session ended; after EndSession the upload has been dealt
// with and ended_ skips this. The exception is swallowed because none may leave a destructor.
TQVX_Client::~TQVX_Client() {
    if (!ended_ && !uploadName_.empty()) {
        try {
            DeleteRemote(Folder(true) + "/" + uploadName_);
        } catch (const std::exception&) {
        }
    }
    // The password leaves memory with the client.
    std::fill(password_.begin(), password_.end(), '\0');
}

// Uploads and downloads lie in separate folders for each kind. The choice rests on kind_, so Start
// sets that before it builds a remote path.
std::string TQVX_Client::Folder(bool upload) const {
    switch (kind_) {
        case 1:
            return upload ? "qrlupld" : "qrldnld";
        case 2:
            return upload ? "crsupld" : "crsdnld";
        default:
            return upload ? "prjupld" : "prjdnld";
    }
}

std::string TQVX_Client::Url(const std::string& remotePath) const {
    std::string host = host_;
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    return "ftp://" + host + ":" + std::to_string(port_) + "/" + remotePath;
}

namespace {

// One connection to the processing server; the login is given apart from
// the address, so it never appears in a text built from the address. FTP,
// in TLS where the server offers it (its certificate then checked).
net::Handle Session(const std::string& url, const std::string& user, const std::string& password,
                    int64_t maxBytes = kMaxProjectBytes) {
    net::Limits limits;
    limits.protocols = "ftp";
    limits.connectSeconds = 30;
    limits.stallSeconds = 30;
    limits.maxBytes = maxBytes;
    net::Handle h(limits);
    if (!h) throw ExceptionQVX("No FTP client");
    CURL* c = h.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    return h;
}

}  // namespace

// Sends the file in one blocking transfer. If its size can't be read, the transfer still runs,
// with no size announced to curl and 0 reported as progress.
void TQVX_Client::Upload(const std::string& localFile, const std::string& remotePath) {
    net::Handle c = Session(Url(remotePath), user_, password_);
    FILE* f = std::fopen(localFile.c_str(), "rb");
    if (!f) throw ExceptionQVX("Can't open " + localFile);
    std::error_code ec;
    const auto size = fs::file_size(localFile, ec);
    StartProgress(ec ? 0 : static_cast<int64_t>(size));
    curl_easy_setopt(c.get(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c.get(), CURLOPT_READFUNCTION, FromFile);
    curl_easy_setopt(c.get(), CURLOPT_READDATA, f);
    if (!ec) curl_easy_setopt(c.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    const CURLcode r = c.Perform();
    // Closed before the result is checked, so a failed transfer leaves no open file behind.
    std::fclose(f);
    if (r != CURLE_OK) throw ExceptionQVX(FailureText(r, c.ResponseCode()));
    Progress(ec ? 0 : static_cast<int64_t>(size));
}

// Asks for the size without fetching the content. A missing file gives -1, while other failures
// raise, so a lost connection is not mistaken for a free name or a result that isn't ready.
int64_t TQVX_Client::RemoteSize(const std::string& remotePath) {
    net::Handle c = Session(Url(remotePath), user_, password_);
    curl_easy_setopt(c.get(), CURLOPT_NOBODY, 1L);
    const CURLcode r = c.Perform();
    if (r == CURLE_REMOTE_FILE_NOT_FOUND || r == CURLE_FTP_COULDNT_RETR_FILE) return -1;
    if (c.TooLarge(r)) throw ExceptionQVX(remotePath + " is larger than " + std::to_string(kMaxProjectBytes) + " bytes");
    if (r != CURLE_OK) throw ExceptionQVX(FailureText(r, c.ResponseCode()));
    curl_off_t size = -1;
    curl_easy_getinfo(c.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    return size;
}

// Returns false while the server has no result or an empty one, which PollTick takes as a reason
// to keep waiting. Real failures raise.
bool TQVX_Client::Download(const std::string& remotePath, const std::string& localFile) {
    const int64_t size = RemoteSize(remotePath);
    if (size <= 0) return false;
    std::error_code ec;
    // The link itself is looked at, not its target, so even a link that points nowhere counts as
    // an existing file.
    if (fs::exists(fs::symlink_status(localFile, ec))) throw ExceptionQVX("Destination file already exists.");
    StartProgress(size);
    // The file is written under a temporary name, so a broken transfer
    // leaves no half project under the result's name.
    std::optional<durable::Replacement> part;
    try {
        part.emplace(localFile);
    } catch (const std::system_error& e) {
        throw ExceptionQVX(std::string("Can't create ") + e.what());
    }
    // No byte past the size the server announced: a file that grows while
    // it is read is not the one asked for.
    net::Handle c = Session(Url(remotePath), user_, password_, size);
    FILE* f = std::fopen(part->Path().c_str(), "wb");
    if (!f) throw ExceptionQVX("Can't create " + part->Path().string());
    c.BodyTo(f);
    const CURLcode r = c.Perform();
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here first.
    const bool written = std::fclose(f) == 0 && !c.SinkFailed();
    if (c.TooLarge(r)) throw ExceptionQVX("Transfer of " + remotePath + " passed its size of " + std::to_string(size) + " bytes");
    if (!written) throw ExceptionQVX("Can't write " + part->Path().string());
    // The size is compared as well, which catches a transfer that ended short without an error
    // from curl. If the size can't be read, the value becomes -1 and never matches, since size is
    // above zero here.
    if (r != CURLE_OK || static_cast<int64_t>(fs::file_size(part->Path(), ec)) != size)
        throw ExceptionQVX(r != CURLE_OK ? FailureText(r, c.ResponseCode()) : "Transfer of " + remotePath + " broke off");
    if (!part->Commit(ec)) throw ExceptionQVX("Can't create " + localFile + ": " + ec.message());
    Progress(size);
    return true;
}

// Progress is a mere extra: each failure, exceptions included, becomes -1, so a missing or
// unreadable text doesn't end the session.
int TQVX_Client::GetProgress(const std::string& remotePath, std::string* text) {
    try {
        if (RemoteSize(remotePath) <= 0) return -1;
        std::string body;
        net::Handle c = Session(Url(remotePath), user_, password_, kMaxProgressBytes);
        c.BodyTo(body);
        if (c.Perform() != CURLE_OK) return -1;
        bool cancel = false;
        // The -2 stands where PollTick passes its poll count, so a handler can tell the server's
        // text from an ordinary tick.
        DoProgress(*this, body, NowLocalDateTime() - StartTime, -2, cancel);
        if (text) *text = body;
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

void TQVX_Client::DeleteRemote(const std::string& remotePath) {
    // Quoted commands run in the login folder, before any change of folder.
    net::Handle c = Session(Url(""), user_, password_);
    // curl keeps a pointer to this list and doesn't copy it, so the list has to live until Perform
    // has returned.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> commands(curl_slist_append(nullptr, ("DELE " + remotePath).c_str()),
                                                                &curl_slist_free_all);
    curl_easy_setopt(c.get(), CURLOPT_QUOTE, commands.get());
    // Without this curl would go on to list the folder after the quoted command.
    curl_easy_setopt(c.get(), CURLOPT_NOBODY, 1L);
    const CURLcode r = c.Perform();
    if (r != CURLE_OK) throw ExceptionQVX("Can't delete " + remotePath + ": " + FailureText(r, c.ResponseCode()));
}

// Blocks until the upload is done; only the waiting is left to the timer. With kind 1 and the name
// 0A1B2C3D, the project goes to qrlupld/0A1B2C3D.qrl, and the result is awaited as
// qrldnld/0A1B2C3D.txt beside 0A1B2C3D.prg for the progress. Other kinds use .wqa both ways. A
// failure is reported through OnError, not raised.
void TQVX_Client::Start(const std::string& projectPath, const std::string& localFolder, int kind) {
    try {
        kind_ = kind;
        projectPath_ = projectPath;
        localFolder_ = localFolder;
        if (!localFolder_.empty() && localFolder_.back() != '/') localFolder_ += '/';
        // A name already taken on the server (by another session or a
        // result waiting there) is drawn again.
        std::string base;
        for (int attempt = 0; attempt < 16 && base.empty(); ++attempt) {
            const std::string candidate = RandomSessionName();
            const std::string up = candidate + (kind_ == 1 ? ".qrl" : ".wqa");
            const std::string down = candidate + (kind_ == 1 ? ".txt" : ".wqa");
            if (RemoteSize(Folder(true) + "/" + up) < 0 && RemoteSize(Folder(false) + "/" + down) < 0) base = candidate;
        }
        if (base.empty()) throw ExceptionQVX("No free session name");
        progressName_ = base + ".prg";
        resultName_ = base + (kind_ == 1 ? ".txt" : ".wqa");
        Upload(projectPath_, Folder(true) + "/" + base + (kind_ == 1 ? ".qrl" : ".wqa"));
        // Set only after the upload succeeded, because EndSession and the destructor delete
        // whatever is named here.
        uploadName_ = base + (kind_ == 1 ? ".qrl" : ".wqa");
    } catch (const std::exception&) {
        if (OnError) OnError(projectPath_, "Error");
        EndSession();
        return;
    }
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(PollInterval);
    QObject::connect(timer_.get(), &QTimer::timeout, this, [this] { PollTick(); });
    timer_->start();
    StartProgress(100);
}

void TQVX_Client::PollTick() {
    // A handler may run the event loop and let the timer fire during a poll; busy_ stops such a
    // nested tick. The paths that end the session leave it set, as no further poll is wanted.
    if (busy_ || ended_) return;
    busy_ = true;
    ++pollCount_;
    ++idleTicks_;
    try {
        bool cancel = false;
        DoProgress(*this, Name, NowLocalDateTime() - StartTime, pollCount_, cancel);
        if (cancel) throw ExcCancelledByUser();
        const std::string local = localFolder_ + resultName_;
        if (Download(Folder(false) + "/" + resultName_, local)) {
            timer_->stop();
            // The service's last word on the result (a summary, or why it was not processed).
            std::string last;
            // Read before the progress file is deleted below.
            if (GetProgress(Folder(false) + "/" + progressName_, &last) == 0) lastProgress_ = std::move(last);
            DeleteRemote(Folder(false) + "/" + resultName_);
            DeleteRemote(Folder(false) + "/" + progressName_);
            if (OnDone) OnDone(projectPath_, local);
            EndSession();
            return;
        }
        std::string text;
        // Only a changed text counts as a sign of life; the same text read again lets idleTicks_
        // grow.
        if (GetProgress(Folder(false) + "/" + progressName_, &text) == 0 && text != lastProgress_) {
            lastProgress_ = std::move(text);
            if (ProgressResetsLimit) idleTicks_ = 0;
        }
    } catch (const std::exception& e) {
        if (OnError) OnError(projectPath_, ExceptionWide::GetMessage(e));
        EndSession();
        return;
    }
    // Checked after the download attempt, so the last poll can still bring the result. With
    // ProgressResetsLimit, MaxPolls 10 and the last new text on tick 7, tick 18 ends the session,
    // as idleTicks_ is then 11. Without it all polls count. Zero or less means no limit.
    if (MaxPolls > 0 && (ProgressResetsLimit ? idleTicks_ : pollCount_) > MaxPolls) {
        if (OnError) OnError(projectPath_, "Session timeout");
        EndSession();
        return;
    }
    busy_ = false;
}

void TQVX_Client::EndSession() {
    if (ended_) return;
    ended_ = true;
    if (timer_) timer_->stop();
    if (!uploadName_.empty()) {
        try {
            DeleteRemote(Folder(true) + "/" + uploadName_);
        } catch (const std::exception&) {
        }
    }
    // PollTick may be running from the timer's own signal here; deleting at once would destroy
    // timer_ and this object under that call.
    deleteLater();
}

}  // namespace qvx
