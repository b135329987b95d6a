// RINEX observation and navigation files read as plain tables, for tests
// that compare files value by value (ours against convbin's): each epoch's
// satellites with every code's value and loss-of-lock digit (RINEX 2.x and
// 3.x bodies), and each navigation record's numbers in file order. Reads
// only what convbin and our writers write; no header record beyond the
// observation types is interpreted.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace rinextables {

struct Value {
    double v = 0;
    int lli = 0;
};

// "2009-12-18 23:07:00.0000000" style key: year month day hour minute seconds.
using EpochKey = std::string;
using SatValues = std::map<std::string, Value>;  // code → value
using Epoch = std::map<std::string, SatValues>;  // "G03" → values
using ObsTable = std::map<EpochKey, Epoch>;

inline std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

inline std::vector<std::string> FileLines(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<std::string> out;
    std::string l;
    while (std::getline(f, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

inline void Field(const std::string& line, size_t at, const std::string& code, SatValues& out) {
    if (line.size() <= at) return;
    const std::string f = line.substr(at, 16);
    const std::string number = Trim(f.substr(0, std::min<size_t>(14, f.size())));
    if (number.empty()) return;
    Value v;
    v.v = std::stod(number);
    v.lli = f.size() > 14 && f[14] >= '0' && f[14] <= '9' ? f[14] - '0' : 0;
    out[code] = v;
}

inline std::string Key(int year, int month, int day, int hour, int minute, double seconds) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%010.7f", year, month, day, hour, minute, seconds);
    return buf;
}

inline ObsTable ReadObs(const std::string& path) {
    ObsTable t;
    const auto lines = FileLines(path);
    double version = 0;
    std::vector<std::string> codes2;
    std::map<char, std::vector<std::string>> codes3;
    size_t i = 0;
    char pendingSystem = 0;
    int pendingCount = 0;
    for (; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        const std::string label = l.size() > 60 ? Trim(l.substr(60)) : "";
        if (label == "RINEX VERSION / TYPE") version = std::stod(l.substr(0, 9));
        if (label == "# / TYPES OF OBSERV") {
            for (size_t k = 6; k + 6 <= 60; k += 6) {
                const std::string c = Trim(l.substr(k, 6));
                if (!c.empty()) codes2.push_back(c);
            }
        }
        if (label == "SYS / # / OBS TYPES") {
            if (l[0] != ' ') {
                pendingSystem = l[0];
                pendingCount = std::stoi(l.substr(3, 3));
            }
            for (size_t k = 7; k + 3 <= 60 && static_cast<int>(codes3[pendingSystem].size()) < pendingCount; k += 4)
                codes3[pendingSystem].push_back(l.substr(k, 3));
        }
        if (label == "END OF HEADER") {
            ++i;
            break;
        }
    }
    while (i < lines.size()) {
        const std::string& l = lines[i];
        if (version >= 3) {
            if (l.empty() || l[0] != '>') {
                ++i;
                continue;
            }
            const int flag = std::stoi(l.substr(31, 1));
            const int n = std::stoi(l.substr(32, 3));
            const EpochKey key = Key(std::stoi(l.substr(2, 4)), std::stoi(l.substr(7, 2)), std::stoi(l.substr(10, 2)),
                                     std::stoi(l.substr(13, 2)), std::stoi(l.substr(16, 2)), std::stod(l.substr(18, 11)));
            ++i;
            if (flag > 1) {
                i += static_cast<size_t>(n);
                continue;
            }
            Epoch& e = t[key];
            for (int s = 0; s < n && i < lines.size(); ++s, ++i) {
                const std::string& o = lines[i];
                std::string sat = o.substr(0, 3);
                if (sat[1] == ' ') sat[1] = '0';
                const auto& list = codes3[sat[0]];
                for (size_t k = 0; k < list.size(); ++k) Field(o, 3 + 16 * k, list[k], e[sat]);
            }
        } else {
            if (l.size() < 32) {
                ++i;
                continue;
            }
            const int flag = std::stoi(l.substr(28, 1));
            const int n = std::stoi(l.substr(29, 3));
            int year = std::stoi(l.substr(1, 2));
            year += year < 80 ? 2000 : 1900;
            const EpochKey key = Key(year, std::stoi(l.substr(4, 2)), std::stoi(l.substr(7, 2)), std::stoi(l.substr(10, 2)),
                                     std::stoi(l.substr(13, 2)), std::stod(l.substr(15, 11)));
            std::vector<std::string> sats;
            std::string list = l.substr(32, 36);
            ++i;
            while (static_cast<int>(sats.size()) < n) {
                for (size_t k = 0; k + 3 <= list.size() && static_cast<int>(sats.size()) < n; k += 3) {
                    std::string sat = list.substr(k, 3);
                    if (sat[0] == ' ') sat[0] = 'G';
                    if (sat[1] == ' ') sat[1] = '0';
                    sats.push_back(sat);
                }
                if (static_cast<int>(sats.size()) < n && i < lines.size())
                    list = lines[i++].substr(32, 36);
                else
                    break;
            }
            if (flag > 1) {
                i += static_cast<size_t>(n);
                continue;
            }
            Epoch& e = t[key];
            const size_t perSat = (codes2.size() + 4) / 5;
            for (const auto& sat : sats)
                for (size_t line = 0; line < perSat && i < lines.size(); ++line, ++i)
                    for (size_t k = 0; k < 5 && line * 5 + k < codes2.size(); ++k)
                        Field(lines[i], 16 * k, codes2[line * 5 + k], e[sat]);
        }
    }
    return t;
}

// Navigation records: "G03 2009-12-19 00:00:00" → every number of the record in order.
using NavTable = std::map<std::string, std::vector<double>>;

inline double NavNumber(std::string s) {
    for (char& c : s)
        if (c == 'D' || c == 'd') c = 'E';
    s = Trim(s);
    return s.empty() ? NAN : std::stod(s);
}

inline NavTable ReadNav(const std::string& path) {
    NavTable t;
    const auto lines = FileLines(path);
    double version = 0;
    char fileSystem = 'G';
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        const std::string label = l.size() > 60 ? Trim(l.substr(60)) : "";
        if (label == "RINEX VERSION / TYPE") {
            version = std::stod(l.substr(0, 9));
            const std::string kind = l.substr(20, 20);
            if (kind.find('G') == 0 || kind.find("GLONASS") != std::string::npos) fileSystem = 'R';
            if (l.size() > 40 && version >= 3) fileSystem = l[40];
        }
        if (label == "END OF HEADER") {
            ++i;
            break;
        }
    }
    const size_t start = version >= 3 ? 4 : 3;
    while (i < lines.size()) {
        const std::string& l = lines[i];
        if (Trim(l).empty()) {
            ++i;
            continue;
        }
        std::string key;
        std::vector<double> values;
        char system = fileSystem;
        size_t first;
        if (version >= 3) {
            system = l[0];
            key = l.substr(0, 3) + " " + l.substr(4, 19);
            first = 23;
        } else {
            char sat[8];
            std::snprintf(sat, sizeof sat, "%c%02d", fileSystem, std::stoi(l.substr(0, 2)));
            int year = std::stoi(l.substr(3, 2));
            year += year < 80 ? 2000 : 1900;
            char when[40];
            std::snprintf(when, sizeof when, "%04d %02d %02d %02d %02d %02d", year, std::stoi(l.substr(6, 2)),
                          std::stoi(l.substr(9, 2)), std::stoi(l.substr(12, 2)), std::stoi(l.substr(15, 2)),
                          static_cast<int>(std::lround(std::stod(l.substr(17, 5)))));
            key = std::string(sat) + " " + when;
            first = 22;
        }
        for (size_t k = first; k + 19 <= l.size() + 19 && k < first + 57; k += 19)
            values.push_back(l.size() > k ? NavNumber(l.substr(k, 19)) : NAN);
        const int more = system == 'R' || system == 'S' ? 3 : 7;
        ++i;
        for (int m = 0; m < more && i < lines.size(); ++m, ++i)
            for (size_t k = start; k < start + 76; k += 19)
                values.push_back(lines[i].size() > k ? NavNumber(lines[i].substr(k, 19)) : NAN);
        t[key] = values;
    }
    return t;
}

}  // namespace rinextables
