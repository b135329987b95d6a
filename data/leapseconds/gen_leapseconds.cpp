// Turns tzdata's leap-seconds.list (NTP seconds since 1900, TAI-UTC) into the
// table of GPS-UTC leap seconds the program ships: one row per count from
// 1980-01-06's count 0 on, each from its first day to the day before the next
// count (date values: days since 1899-12-30), the last one open to 9999-12-31.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {
// TAI-UTC was 19 s at the GPS epoch: GPS time = TAI - 19 s.
constexpr int kTaiMinusGps = 19;
// NTP day 0 (1900-01-01) is date value 2; 9999-12-31 is 2958465.
constexpr int64_t kNtpDay0 = 2;
constexpr int64_t kLastDay = 2958465;
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gen_leapseconds <leap-seconds.list> <out.cpp>\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    struct Step { int64_t day; int count; };
    std::vector<Step> steps;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int64_t ntp = 0;
        int tai = 0;
        if (!(fields >> ntp >> tai) || ntp % 86400 != 0) {
            std::cerr << "bad line: " << line << "\n";
            return 1;
        }
        if (tai < kTaiMinusGps) continue;
        const Step s{ntp / 86400 + kNtpDay0, tai - kTaiMinusGps};
        if (!steps.empty() && (s.day <= steps.back().day || s.count != steps.back().count + 1)) {
            std::cerr << "leap seconds out of order at " << line << "\n";
            return 1;
        }
        steps.push_back(s);
    }
    if (steps.empty() || steps.front().count != 0) {
        std::cerr << "no GPS-epoch entry in " << argv[1] << "\n";
        return 1;
    }
    std::ofstream out(argv[2]);
    out << "// Generated from " << argv[1] << "; do not edit.\n"
           "#include \"leapseconds/ShippedLeapSeconds.h\"\n\n"
           "namespace leapseconds {\n\nnamespace {\nconst LeapSecondRow kRows[] = {\n";
    for (size_t i = 0; i < steps.size(); ++i) {
        const int64_t to = i + 1 < steps.size() ? steps[i + 1].day - 1 : kLastDay;
        out << "    {" << steps[i].day << ", " << to << ", " << steps[i].count << "},\n";
    }
    out << "};\n}  // namespace\n\n"
           "std::span<const LeapSecondRow> ShippedLeapSeconds() { return kRows; }\n\n"
           "}  // namespace leapseconds\n";
    return out ? 0 : 1;
}
