#include "gisformats/KmlFile.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace qvx {

namespace {

struct Sink {
    std::string* bytes;
    size_t cap;
    bool over = false;
};

size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (s->bytes->size() + n > s->cap) {
        s->over = true;
        return 0;  // stops the transfer
    }
    s->bytes->append(data, n);
    return n;
}

}  // namespace

bool DownloadPicture(const std::string& address, const TKmlDownloadLimits& limits, std::string& bytes) {
    std::string lower;
    for (char c : address) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return false;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return false;
    CURL* c = curl.get();
    std::string body;
    Sink sink{&body, limits.MaxBytes};
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, limits.TimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limits.TimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.MaxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(curl_slist_append(nullptr, "Accept-Language: ru"),
                                                             &curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (curl_easy_perform(c) != CURLE_OK || sink.over) return false;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return false;
    bytes = std::move(body);
    return true;
}

}  // namespace qvx
