/*
 * Fetches one map picture for the current view from a static-map web service and turns it into a
 * georeferenced raster layer. LoadForView takes the view's centre and width, picks a zoom level,
 * has the downloader fetch and decode a PNG, stores a BMP copy when a folder is known, and then
 * registers the picture with control points. The downloader reads the shared settings at each
 * fetch and reports failure by a null picture plus an error text, which the layer passes on as
 * LastError. The layer remembers the copies it saved and removes them when it is destroyed.
 */
#include "gisformats/GoogleLayer.h"

#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/Params.h"
#include "utils/DurableReplace.h"

#include "net/Curl.h"

#include <QDateTime>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace qvx {

namespace fs = std::filesystem;

TWebMapSettings& WebMapSettings() {
    static TWebMapSettings settings;
    return settings;
}

namespace {

// The user pointer is the address of the downloader's OnProgress, set with CURLOPT_XFERINFODATA,
// so the cast must match that member's type.
int Progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    // Non-zero aborts the transfer.
    const auto* report = static_cast<const progress::Report*>(user);
    return (*report)(progress::Share(now, total), {}) ? 0 : 1;
}

std::string Query(int zoom, int mapType, double latitude, double longitude, const std::string& key) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "/maps/api/staticmap?center=%.9f,%.9f&zoom=%d&size=640x640&scale=2&maptype=%s&key=", latitude,
                  longitude, zoom, TQVX_GoogleLayer::kMapTypes[std::clamp(mapType, 0, 3)]);
    std::string q = buf;
    // The key is percent-encoded so that a character such as & can't end the parameter. curl
    // allocates the result, hence curl_free, which accepts null.
    char* escaped = curl_easy_escape(nullptr, key.c_str(), static_cast<int>(key.size()));
    q += escaped ? escaped : "";
    curl_free(escaped);
    return q;
}

}  // namespace

// Puts three dots in the key's place, so the text can be shown without giving the key; dots pass
// the escaping unchanged.
std::string TGoogleApiDownloder::RequestText(int zoom, int mapType, double latitude, double longitude, const std::string& key) {
    return Query(zoom, mapType, latitude, longitude, key.empty() ? std::string() : std::string("..."));
}

// Tries up to kAttempts times, with a new handle each time. A transfer error, an HTTP error status
// or an empty body leads to the next attempt; a cancelled transfer or a body that is no PNG ends
// the fetch at once. After the last attempt error_ holds the latest failure.
QImage TGoogleApiDownloder::FetchPng(int zoom, int mapType, double latitude, double longitude) {
    error_.clear();
    const TWebMapSettings& s = WebMapSettings();
    const std::string key = key_.empty() ? s.DefaultKey : key_;
    if (s.Endpoint.empty()) {
        error_ = "No web map service is set";
        return {};
    }
    const std::string url = s.Endpoint + Query(zoom, mapType, latitude, longitude, key);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The service's own answer: no redirection, TLS checked against the
        // store the settings name.
        net::Limits limits;
        limits.protocols = "http,https";
        limits.connectSeconds = s.TimeoutSeconds;
        limits.stallSeconds = s.TimeoutSeconds;
        limits.totalSeconds = s.TimeoutSeconds;
        limits.maxBytes = static_cast<int64_t>(s.MaxBytes);
        limits.caFile = s.CaFile;
        if (limits.maxBytes <= 0) {
            error_ = "The web map service's answer may hold no byte";
            return {};
        }
        net::Handle c(limits);
        if (!c) {
            error_ = "Can't start an HTTP client";
            return {};
        }
        std::string body;
        c.BodyTo(body);
        curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(c.get(), CURLOPT_USERAGENT, "Mozilla/3.0");
        // Makes a status of 400 or above a curl error, so an error page is not handed to the PNG
        // decoder.
        curl_easy_setopt(c.get(), CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(c.get(), CURLOPT_XFERINFOFUNCTION, &Progress);
        curl_easy_setopt(c.get(), CURLOPT_XFERINFODATA, &OnProgress);
        // curl calls the progress function only with NOPROGRESS off; without this line the user
        // could not cancel.
        curl_easy_setopt(c.get(), CURLOPT_NOPROGRESS, 0L);
        const CURLcode rc = c.Perform();
        if (rc == CURLE_OK && !body.empty()) {
            QImage picture;
            if (picture.loadFromData(reinterpret_cast<const uchar*>(body.data()), static_cast<int>(body.size()), "PNG")) {
                OnProgress(1.0, {});
                return picture;
            }
            error_ = "The web map service sent no PNG picture";
            return {};
        }
        if (rc == CURLE_ABORTED_BY_CALLBACK) {
            error_ = "Cancelled by user";
            return {};
        }
        // curl's own text names the failure, never the address (which holds the key).
        std::string why = c.TooLarge(rc) ? "the answer is too large" : c.Message(rc);
        if (rc == CURLE_OK) why = "empty answer";
        error_ = "HTTP get exception \"" + why + "\"";
        if (OnAttemptFailed) OnAttemptFailed(error_);
    }
    return {};
}

bool TGoogleApiDownloder::FetchImage(QImage& bitmap, int zoom, int mapType, double latitude, double longitude) {
    const QImage picture = FetchPng(zoom, mapType, latitude, longitude);
    if (picture.isNull()) return false;
    bitmap = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

TQVX_GoogleLayer::TQVX_GoogleLayer() {
    SetName("Google map");
    ResetExtent(ViewExtent);
}

TQVX_GoogleLayer::~TQVX_GoogleLayer() {
    // Only our own copies: the folder is shared with other layers and runs.
    std::error_code ec;
    // The error_code form keeps a file that can't be deleted from throwing out of the destructor.
    for (const std::string& f : saved_) fs::remove(f, ec);
}

bool TQVX_GoogleLayer::ZoomForWidth(double widthDegrees, int& zoom) {
    const double w = std::fabs(widthDegrees);
    // Written as !(w > 0) so that NaN is refused along with zero.
    if (!(w > 0) || !std::isfinite(w)) return false;
    // Each zoom level halves the width shown, starting from 900 degrees at zoom 0. A view 0.9
    // degrees wide gives log2(1000) = 9.97, so zoom 10.
    zoom = static_cast<int>(std::lround(std::log2(900.0 / w)));
    return true;
}

void TQVX_GoogleLayer::ProvisionalSpan(int width, int zoom, double& e, double& f) {
    const double d = 900.0 / width / std::ldexp(1.0, zoom);
    e = width / 2.0;
    f = d * e;
    // Keeps the points off impossible longitudes at low zoom. With width 1280 and zoom 1, d is
    // 0.3516 and f would be 225, so f becomes 80 and e becomes round(227.6) = 228 pixels.
    if (f >= 90) {
        e = std::round(80 / d);
        f = 80;
    }
}

// Works in two passes: three points on the middle row give provisional bounds, and these bounds
// then supply the four corner points that replace them. With invalid bounds the provisional points
// stay.
void TQVX_GoogleLayer::Register(int width, int height, int zoom, double centreLat, double centreLon) {
    double e = 0, f = 0;
    ProvisionalSpan(width, zoom, e, f);
    ClearControlPoints();
    const int y = height / 2;
    AddControlPoint(1, static_cast<int>(std::lround(width / 2.0 - e)), y, centreLat, centreLon - f);
    AddControlPoint(2, static_cast<int>(std::lround(width / 2.0 + e)), y, centreLat, centreLon + f);
    AddControlPoint(3, width / 2, y, centreLat, centreLon);
    ImageWidth = width, ImageHeight = height;
    ViewExtent = GetBounds();
    if (!ViewExtent.Valid) return;
    const TBounds b = ViewExtent;
    ClearControlPoints();
    AddControlPoint(1, 0, 0, b.MaxLat, b.MinLon);
    AddControlPoint(2, width, 0, b.MaxLat, b.MaxLon);
    AddControlPoint(3, width, height, b.MinLat, b.MaxLon);
    AddControlPoint(4, 0, height, b.MinLat, b.MinLon);
}

bool TQVX_GoogleLayer::LoadForView(TQVX_MapSurface& map) {
    const TMapExtent view = map.GeoExtent();
    if (!view.Valid) return false;
    int zoom = 0;
    if (!ZoomForWidth(view.East - view.West, zoom)) {
        LastError = "The view has no width";
        return false;
    }
    const double lat = view.South + (view.North - view.South) / 2, lon = view.West + (view.East - view.West) / 2;
    TGoogleApiDownloder loader(ProcessParams() ? ProcessParams()->GAPIKey : std::string());
    QImage picture;
    if (!loader.FetchImage(picture, zoom, MapType, lat, lon)) {
        LastError = loader.Error();
        return false;
    }
    // A copy in the folder of the web-map pictures.
    const std::string folder = !Folder.empty() ? Folder : Dirs().WebMapLayersDir;
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        // The name is exact to the second, so two loads within one second share a file; the search
        // in saved_ keeps it from being listed twice.
        const std::string name = QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss").toStdString() + ".bmp";
        const fs::path target = fs::path(folder) / name;
        try {
            durable::Replacement part(target);
            if (picture.save(QString::fromStdString(part.Path().string()), "BMP") && part.Commit(ec) &&
                std::find(saved_.begin(), saved_.end(), target.string()) == saved_.end())
                saved_.push_back(target.string());
        } catch (const std::system_error&) {
            // The copy is a convenience: the picture is still shown.
        }
    }
    // Reached only after a successful fetch, so a failed one leaves the earlier picture and its
    // registration as they were.
    Image = picture;
    Register(picture.width(), picture.height(), zoom, lat, lon);
    return true;
}

}  // namespace qvx
