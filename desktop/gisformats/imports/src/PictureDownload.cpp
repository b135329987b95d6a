/*
 * Fetches one picture over HTTP or HTTPS into memory, within the caller's time and size limits.
 * The bytes argument is written only after a completed transfer with status 200, so a false return
 * leaves the caller's data as it was.
 */
#include "gisformats/KmlFile.h"

#include "net/Curl.h"

#include <cctype>
#include <memory>

namespace qvx {

bool DownloadPicture(const std::string& address, const TKmlDownloadLimits& limits, std::string& bytes) {
    std::string lower;
    // The cast matters because std::tolower is undefined for negative char values.
    for (char c : address) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return false;
    // A picture of a KML file: the web's two schemes, redirections among
    // them, the whole fetch and its size bounded.
    net::Limits l;
    l.protocols = "http,https";
    l.maxRedirects = 3;
    l.connectSeconds = limits.TimeoutSeconds;
    l.stallSeconds = limits.TimeoutSeconds;
    l.totalSeconds = limits.TimeoutSeconds;
    l.maxBytes = static_cast<int64_t>(limits.MaxBytes);
    // A limit of zero is refused before any connection is made.
    if (l.maxBytes <= 0) return false;
    net::Handle curl(l);
    if (!curl) return false;
    CURL* c = curl.get();
    std::string body;
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl.BodyTo(body);
    // libcurl keeps only the pointer to this list, so it has to live until Perform returns.
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(curl_slist_append(nullptr, "Accept-Language: ru"),
                                                               &curl_slist_free_all);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (curl.Perform() != CURLE_OK) return false;
    if (curl.ResponseCode() != 200) return false;
    bytes = std::move(body);
    return true;
}

}  // namespace qvx
