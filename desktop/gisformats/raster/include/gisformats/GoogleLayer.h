// The web-map background layer: one static picture of an outside web-map
// service for the current view, fetched over HTTPS, kept as a copy in the
// per-user GoogleLayers folder and registered by its corners like any other
// raster layer. The service address and the default key are installation
// settings shipped empty; the user's key is never logged or shown.
#pragma once

#include "gisformats/TabFileManager.h"
#include "utils/Progress.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvx {

// Where and how pictures are fetched.
struct TWebMapSettings {
    // Scheme and host of the static-map service ("https://maps.example.org").
    std::string Endpoint;
    // The installation's key, used when the user's key is empty.
    std::string DefaultKey;
    // Extra certificate authorities (a PEM file); the system's when empty.
    std::string CaFile;
    long TimeoutSeconds = 30;
    size_t MaxBytes = size_t{16} << 20;
};
TWebMapSettings& WebMapSettings();

class TGoogleApiDownloder {
public:
    static constexpr int kAttempts = 4;
    // The user's key; DefaultKey of the settings when empty.
    explicit TGoogleApiDownloder(std::string key) : key_(std::move(key)) {}
    // The decoded picture, or a null image with Error() set.
    QImage FetchPng(int zoom, int mapType, double latitude, double longitude);
    bool FetchImage(QImage& bitmap, int zoom, int mapType, double latitude, double longitude);
    // The request's path and query with the key replaced, for messages.
    static std::string RequestText(int zoom, int mapType, double latitude, double longitude, const std::string& key);
    const std::string& Error() const { return error_; }
    // Each failed attempt's message ("HTTP get exception \"...\"").
    std::function<void(const std::string&)> OnAttemptFailed;
    // The share of the picture received; an answer of stop ends the request
    // (no further attempt) with the error "Cancelled by user".
    progress::Report OnProgress;

private:
    std::string key_;
    std::string error_;
};

class TQVX_GoogleLayer : public TQVX_TabFileManager {
public:
    static constexpr const char* kMapTypes[4] = {"roadmap", "satellite", "terrain", "hybrid"};
    TQVX_GoogleLayer();
    // Deletes the pictures this layer saved in GoogleLayers, and no others.
    ~TQVX_GoogleLayer() override;

    EMapLayerRole Role() const override { return EMapLayerRole::WebMap; }
    uint8_t Kind() const override { return 1; }

    // round(log2(900 / width)); no value for a view of no width.
    static bool ZoomForWidth(double widthDegrees, int& zoom);
    // A new picture for the map's current view; false (the previous picture
    // and registration kept) when the view has no width or nothing came back.
    bool LoadForView(TQVX_MapSurface& map);
    // The provisional registration's half-width e (pixels) and half-span f
    // (degrees): 450 / 2^zoom degrees, held at 80 degrees.
    static void ProvisionalSpan(int width, int zoom, double& e, double& f);
    // The registration of a fetched picture of the given size for a view.
    void Register(int width, int height, int zoom, double centreLat, double centreLon);

    uint8_t MapType = 3;
    // The view requested, then the bounds of the registered picture.
    TBounds ViewExtent;
    // The folder of the saved copies (the per-user GoogleLayers by default).
    std::string Folder;
    const std::vector<std::string>& SavedFiles() const { return saved_; }

private:
    std::vector<std::string> saved_;
};

}  // namespace qvx
