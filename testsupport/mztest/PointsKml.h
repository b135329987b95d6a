// A KML file of n point placemarks for benchmarks of the KML readers and
// importers, written once into a folder: P0, P1, ... along a line of
// longitude 37° E at 55.5° N, heights 100 to 149 m.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace mztest {

inline std::string PointsKml(const std::filesystem::path& folder, int n) {
    const std::filesystem::path p = folder / ("points" + std::to_string(n) + ".kml");
    if (!std::filesystem::exists(p)) {
        std::ofstream o(p, std::ios::binary);
        o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>";
        for (int i = 0; i < n; ++i)
            o << "<Placemark><name>P" << i << "</name><Point><coordinates>" << 37.0 + i * 1e-5 << ",55.5," << 100 + i % 50
              << "</coordinates></Point></Placemark>\n";
        o << "</Document></kml>\n";
    }
    return p.string();
}

}  // namespace mztest
