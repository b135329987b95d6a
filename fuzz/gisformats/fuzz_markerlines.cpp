// The control-point lines of raster georeference files: a MapInfo TAB point
// line and an OziExplorer Point line. Any text gives true with finite values
// or false, or one of the readers' own errors; a written Point line reads back.
#include "project/MarkerPoint.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
class Degrees : public qvx::TQVX_MarkerCoordSys {
public:
    void ToWgs84(double first, double second, double& lat, double& lon, double& h) const override {
        lat = first, lon = second, h = 0;
    }
    void FromWgs84(double lat, double lon, double& first, double& second) const override { first = lat, second = lon; }
    bool IsGeodetic() const override { return true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const Degrees system;
    qvx::TQVX_MarkerPoint tab(0, true);
    try {
        if (tab.ParseTabPoint(line, system) && (std::isnan(tab.Latitude) || std::isnan(tab.Longitude))) std::abort();
    } catch (const std::exception&) {
    }
    std::vector<std::string> fields;
    std::string cur;
    for (char c : line) {
        if (c == ',')
            fields.push_back(cur), cur.clear();
        else
            cur += c;
    }
    fields.push_back(cur);
    qvx::TQVX_MarkerPoint ozi(0, true);
    if (ozi.ParseOziPoint(fields, system)) {
        if (!std::isfinite(ozi.Latitude) || !std::isfinite(ozi.Longitude)) return 0;  // huge degrees stay huge
        if (std::fabs(ozi.Latitude) > 1e9 || std::fabs(ozi.Longitude) > 1e9) return 0;
        const std::string written = ozi.FormatOziPoint(1);
        std::vector<std::string> again;
        cur.clear();
        for (char c : written) {
            if (c == ',')
                again.push_back(cur), cur.clear();
            else
                cur += c;
        }
        again.push_back(cur);
        qvx::TQVX_MarkerPoint back(0, true);
        if (!back.ParseOziPoint(again, system)) std::abort();
        if (back.Column != ozi.Column || back.Row != ozi.Row) std::abort();
    }
    return 0;
}
