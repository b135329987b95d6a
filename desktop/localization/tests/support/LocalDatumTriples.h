// The coordinate triples of testdata/localization/localdatum (made with
// cct), one "a b c" line each; other lines are skipped.
#pragma once

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvx::test {

inline std::vector<std::array<double, 3>> ReadTriples(const std::string& name) {
    std::ifstream in(std::string(MZ_TESTDATA_DIR) + "/localization/localdatum/" + name);
    std::vector<std::array<double, 3>> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::array<double, 3> v{};
        if (s >> v[0] >> v[1] >> v[2]) out.push_back(v);
    }
    return out;
}

}  // namespace qvx::test
