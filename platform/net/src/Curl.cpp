/*
 * Keeps a libcurl easy handle together with the memory libcurl is given pointers to. Limits are
 * checked and turned into options; Perform clears the last run's results and starts the transfer,
 * and libcurl hands the body piece by piece to Write, which counts it against the bound and passes
 * it to the chosen sink. Write can only tell libcurl to stop, so it leaves the reason in flags for
 * TooLarge and SinkFailed to read afterwards. The sink is chosen before Perform and stays for
 * later runs until it is replaced, dropped or Reset.
 */
#include "net/Curl.h"

#include <stdexcept>

namespace net {

void InitCurl() {
    // A function's static is made once even when threads race for it.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

struct Handle::State {
    CURL* curl = nullptr;
    char error[CURL_ERROR_SIZE] = {};
    // At most one of text, file and sink is set; with none, Write only counts. The string and the
    // file belong to the caller and must outlive the transfer.
    std::string* text = nullptr;
    std::FILE* file = nullptr;
    std::function<bool(std::string_view)> sink;
    int64_t maxBytes = 0;
    int64_t received = 0;
    bool tooLarge = false;
    bool sinkFailed = false;

    static void Check(const Limits& limits) {
        if (limits.protocols.empty() || limits.maxBytes <= 0)
            throw std::invalid_argument("a transfer needs its protocols and a bound on its size");
    }

    void Apply(const Limits& limits) {
        Check(limits);
        maxBytes = limits.maxBytes;
        CURL* c = curl;
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, limits.protocols.c_str());
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, limits.protocols.c_str());
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, limits.maxRedirects > 0 ? 1L : 0L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.maxRedirects);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
        // Together with the next option: under one byte a second for stallSeconds ends the
        // transfer.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
        curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.stallSeconds);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, limits.totalSeconds);
        // Wherever TLS is spoken (https, FTPS): the peer's chain and its
        // name checked, nothing older than TLS 1.2.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
        if (!limits.caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, limits.caFile.c_str());
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        // Replies and bodies nobody asked for go nowhere (never to the terminal).
        curl_easy_setopt(
            c, CURLOPT_HEADERFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &State::Write);
        // State lives on the heap and moves only by pointer, so this address and that of error
        // stay good when the Handle moves.
        curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    }

    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* s = static_cast<State*>(user);
        const size_t n = size * count;
        // Tested before anything is stored, so a piece is taken whole or not at all: with a bound
        // of 10 and 8 received, 2 more pass, while 3 more are refused and received stays 8.
        if (s->received + static_cast<int64_t>(n) > s->maxBytes) {
            s->tooLarge = true;
            return 0;  // ends the transfer with CURLE_WRITE_ERROR
        }
        // Counted before the sink runs, so Received includes a piece the sink then failed on.
        s->received += static_cast<int64_t>(n);
        bool ok = true;
        if (s->text)
            s->text->append(data, n);
        else if (s->file)
            ok = std::fwrite(data, 1, n, s->file) == n;
        else if (s->sink)
            ok = s->sink(std::string_view(data, n));
        if (!ok) {
            s->sinkFailed = true;
            return 0;
        }
        return n;
    }

    void ClearBody() {
        text = nullptr;
        file = nullptr;
        sink = nullptr;
    }
};

Handle::Handle(const Limits& limits) : state_(std::make_unique<State>()) {
    // Checked before curl_easy_init: a constructor that throws runs no destructor, so a handle
    // made by then would leak.
    State::Check(limits);
    InitCurl();
    state_->curl = curl_easy_init();
    if (state_->curl) state_->Apply(limits);
}

Handle::~Handle() {
    if (state_ && state_->curl) curl_easy_cleanup(state_->curl);
}

Handle::Handle(Handle&&) noexcept = default;

// Written out because a defaulted move would free the old State without curl_easy_cleanup on its
// handle.
Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other) {
        if (state_ && state_->curl) curl_easy_cleanup(state_->curl);
        state_ = std::move(other.state_);
    }
    return *this;
}

CURL* Handle::get() const { return state_ ? state_->curl : nullptr; }

void Handle::Reset(const Limits& limits) {
    if (!get()) return;
    // Keeps live connections but forgets every option, the error buffer and Write included, so
    // Apply has to follow.
    curl_easy_reset(state_->curl);
    state_->ClearBody();
    state_->Apply(limits);
}

void Handle::BodyTo(std::string& text) {
    state_->ClearBody();
    state_->text = &text;
}

void Handle::BodyTo(std::FILE* file) {
    state_->ClearBody();
    state_->file = file;
}

void Handle::BodyTo(std::function<bool(std::string_view)> sink) {
    state_->ClearBody();
    state_->sink = std::move(sink);
}

void Handle::DropBody() { state_->ClearBody(); }

CURLcode Handle::Perform() {
    if (!get()) return CURLE_FAILED_INIT;
    State& s = *state_;
    s.received = 0;
    s.tooLarge = s.sinkFailed = false;
    // libcurl may fail without writing a text; an old one left here would be returned by Message.
    s.error[0] = '\0';
    return curl_easy_perform(s.curl);
}

int64_t Handle::Received() const { return state_ ? state_->received : 0; }
// An announced length over the bound ends the transfer before Write sees a byte, so only the code
// tells of it.
bool Handle::TooLarge(CURLcode code) const { return (state_ && state_->tooLarge) || code == CURLE_FILESIZE_EXCEEDED; }
bool Handle::SinkFailed() const { return state_ && state_->sinkFailed; }
int64_t Handle::MaxBytes() const { return state_ ? state_->maxBytes : 0; }

std::string Handle::Message(CURLcode code) const {
    if (state_ && state_->error[0]) return state_->error;
    return curl_easy_strerror(code);
}

long Handle::ResponseCode() const {
    long code = 0;
    if (get()) curl_easy_getinfo(state_->curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

}  // namespace net
