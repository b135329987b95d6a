// Helpers of the framework tests: reference tables made by outside tools.
#pragma once

#include <charconv>
#include <fstream>
#include <string>
#include <vector>

namespace crsmath_test {

// Rows of numbers of a text table; lines starting with '#' are comments.
inline std::vector<std::vector<double>> readTable(const std::string& name) {
    std::ifstream in(std::string(MZ_SOURCE_DIR) + "/crsmath/tests/data/" + name);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<double> row;
        const char* p = line.data();
        const char* end = p + line.size();
        while (p < end) {
            while (p < end && *p == ' ') ++p;
            if (p >= end) break;
            double v = 0;
            auto r = std::from_chars(p, end, v);
            if (r.ec != std::errc()) break;
            row.push_back(v);
            p = r.ptr;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

constexpr double kDeg = 3.14159265358979323846 / 180.0;

}  // namespace crsmath_test
