#include "processing/ImportKinds.h"
#include "utils/Text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace qvx {

namespace {

namespace fs = std::filesystem;

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// RINEX 2 navigation letters: GPS n, GLONASS g, SBAS h, Galileo l, mixed p,
// QZSS q, BeiDou c and f, NavIC i.
bool IsNavigationLetter(char c) { return std::string_view("nghlpqcfi").find(c) != std::string_view::npos; }

enum class Inner { Unknown, Observation, Compact, Navigation, Meteo, Orbit, NativeLog, Rtcm3, Cmr, Ubx };

// What a (lower-case, uncompressed) file name says.
Inner ByName(const std::string& name) {
    const std::string ext = fs::path(name).extension().string();
    if (ext == ".qrl") return Inner::NativeLog;
    if (ext == ".ubx") return Inner::Ubx;
    if (ext == ".rtcm3" || ext == ".rtcm" || ext == ".rtc") return Inner::Rtcm3;
    if (ext == ".cmr") return Inner::Cmr;
    if (ext.rfind(".sp3", 0) == 0 || ext == ".eph") return Inner::Orbit;
    if (ext == ".crx") return Inner::Compact;
    // long names: ..._<interval>_<system><type>.rnx
    if (ext == ".rnx" && name.size() >= 7 && name[name.size() - 7] == '_') {
        switch (name[name.size() - 5]) {
        case 'o': return Inner::Observation;
        case 'n': return Inner::Navigation;
        case 'm': return Inner::Meteo;
        default: return Inner::Unknown;
        }
    }
    // short names: ssssdddf.yyt
    if (ext.size() == 4 && std::isdigit(static_cast<unsigned char>(ext[1])) &&
        std::isdigit(static_cast<unsigned char>(ext[2]))) {
        const char t = ext[3];
        if (t == 'o') return Inner::Observation;
        if (t == 'd') return Inner::Compact;
        if (t == 'm') return Inner::Meteo;
        if (IsNavigationLetter(t)) return Inner::Navigation;
    }
    return Inner::Unknown;
}

// What the first bytes of a plain file say.
Inner ByContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[256] = {};
    in.read(head, sizeof head);
    const auto n = static_cast<size_t>(in.gcount());
    if (n < 2) return Inner::Unknown;
    const auto* b = reinterpret_cast<const unsigned char*>(head);
    if (b[0] == 0xB5 && b[1] == 0x62) return Inner::Ubx;
    // RTCM 3: preamble, six reserved zero bits, ten-bit length
    if (b[0] == 0xD3 && (b[1] & 0xFC) == 0) return Inner::Rtcm3;
    // CMR: STX, status, type 0x93 (observations) or 0x94 (CMR+)
    if (n >= 3 && b[0] == 0x02 && (b[2] == 0x93 || b[2] == 0x94)) return Inner::Cmr;
    const std::string text(head, n);
    const std::string first = text.substr(0, text.find('\n'));
    if (first.size() >= 2 && first[0] == '#' && std::string_view("abcd").find(first[1]) != std::string_view::npos)
        return Inner::Orbit;
    if (first.find("CRINEX VERS") != std::string::npos) return Inner::Compact;
    if (first.find("RINEX VERSION / TYPE") != std::string::npos && first.size() > 20) {
        const char t = static_cast<char>(std::tolower(static_cast<unsigned char>(first[20])));
        if (t == 'o') return Inner::Observation;
        if (t == 'm') return Inner::Meteo;
        if (t == 'n' || t == 'g' || t == 'h' || t == 'l') return Inner::Navigation;
    }
    return Inner::Unknown;
}

}  // namespace

int ImportFileTypeOf(const std::string& path) {
    std::string name = text::ToLowerAscii(fs::path(path).filename().string());
    std::string packing;
    for (const char* tail : {".gz", ".z", ".zip", ".bz2"})
        if (EndsWith(name, tail)) {
            packing = tail;
            name.resize(name.size() - packing.size());
            break;
        }
    Inner inner = ByName(name);
    if (inner == Inner::Unknown && packing.empty()) inner = ByContent(path);
    switch (inner) {
    case Inner::NativeLog: return packing.empty() ? 1 : kImportTypeUnknown;
    case Inner::Ubx: return packing.empty() ? kImportTypeUbx : kImportTypeUnknown;
    case Inner::Rtcm3: return packing.empty() ? 17 : kImportTypeUnknown;
    case Inner::Cmr: return packing.empty() ? kImportTypeCmr : kImportTypeUnknown;
    case Inner::Orbit: return 0;
    case Inner::Navigation: return kImportTypeNavigation;
    case Inner::Meteo: return packing.empty() ? 13 : (packing == ".z" ? 15 : 16);
    case Inner::Observation:
    case Inner::Compact:
        if (packing.empty()) return inner == Inner::Compact ? 14 : 11;
        return packing == ".z" ? 15 : 16;
    case Inner::Unknown: break;
    }
    return kImportTypeUnknown;
}

}  // namespace qvx
