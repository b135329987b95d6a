#include "receivers/SourceTable.h"
#include "utils/Text.h"

#include "core/Format.h"
#include "core/TextRoutines.h"

#include <charconv>
#include <limits>

namespace qvx {

std::string_view SourceFormatName(int format) {
    return format >= 0 && format < static_cast<int>(kSourceFormats.size()) ? kSourceFormats[static_cast<size_t>(format)]
                                                                           : kSourceFormats[0];
}

std::string SourceFormatText(const RNTRIPSourceData& e) {
    if (e.Format > 0 && e.Format < kSourceFormats.size()) return std::string(kSourceFormats[e.Format]);
    return e.FormatText.empty() ? std::string(kSourceFormats[0]) : e.FormatText;
}

std::string NavSystemsText(const RNTRIPSourceData& e) {
    if (!e.NavSystems.empty()) return e.NavSystems;
    return std::string(e.NavSys < kNavSysNames.size() ? kNavSysNames[e.NavSys] : kNavSysNames[0]);
}

uint16_t NavSystemsOf(std::string_view field) {
    static const struct {
        std::string_view name;
        uint16_t system;
    } kNames[] = {{"GPS", kSysGps},       {"NAVSTAR", kSysGps},     {"GLO", kSysGlonass}, {"GLONASS", kSysGlonass},
                  {"GAL", kSysGalileo},   {"GALILEO", kSysGalileo}, {"BDS", kSysBeiDou},  {"BEI", kSysBeiDou},
                  {"BEIDOU", kSysBeiDou}, {"COMPASS", kSysBeiDou},  {"CMP", kSysBeiDou},  {"QZS", kSysQzss},
                  {"QZSS", kSysQzss},     {"SBAS", kSysSbas},       {"WAAS", kSysSbas},   {"EGNOS", kSysSbas},
                  {"MSAS", kSysSbas},     {"GAGAN", kSysSbas},      {"SDCM", kSysSbas},   {"IRN", kSysNavIC},
                  {"IRNSS", kSysNavIC},   {"NAVIC", kSysNavIC}};
    uint16_t systems = 0;
    size_t i = 0;
    while (i < field.size()) {
        const size_t end = field.find_first_of("+,/ \t", i);
        const std::string token =
            text::ToUpperAscii(std::string(field.substr(i, end == std::string_view::npos ? field.npos : end - i)));
        for (const auto& n : kNames)
            if (token == n.name) systems |= n.system;
        if (end == std::string_view::npos) break;
        i = end + 1;
    }
    return systems;
}

uint8_t NavSysCode(std::string_view field) {
    const uint16_t s = NavSystemsOf(field);
    return (s & kSysGps) ? ((s & kSysGlonass) ? 2 : 1) : 0;
}

namespace {

template <size_t N>
uint8_t Position(const std::array<std::string_view, N>& names, std::string_view value) {
    for (size_t i = 0; i < N; ++i)
        if (names[i] == value) return static_cast<uint8_t>(i);
    return 0;
}

int64_t ReadInteger(const std::string& field) {
    const std::string t = text::Trim(field);
    int64_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc{} || r.ptr != t.data() + t.size())
        throw EConvertError("'" + field + "' is not a valid integer value");
    return v;
}

double ReadNumber(const std::string& field) {
    double v = 0;
    if (!TextToFloat(field, '.', v)) throw EConvertError("'" + field + "' is not a valid floating point value");
    return v;
}

// Either decimal separator; NaN for text that is no number.
double ReadCoordinate(const std::string& field) {
    double v = 0;
    if (TextToFloat(field, '.', v) || TextToFloat(field, ',', v)) return v;
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

RNTRIPSourceData ParseSTRLine(const std::vector<std::string>& f) {
    RNTRIPSourceData d;
    auto at = [&](size_t i) -> const std::string* { return i < f.size() ? &f[i] : nullptr; };
    if (auto s = at(1)) d.Mountpoint = *s;
    if (auto s = at(2)) d.Source = *s;
    if (auto s = at(3)) d.Format = Position(kSourceFormats, *s), d.FormatText = *s;
    if (auto s = at(4)) d.Details = *s;
    if (auto s = at(5)) d.Carrier = static_cast<uint8_t>(ReadInteger(*s));
    if (auto s = at(6)) d.NavSys = NavSysCode(*s), d.NavSystems = *s;
    if (auto s = at(7)) d.Network = *s;
    if (auto s = at(8)) d.Country = *s;
    if (auto s = at(9)) d.Lat = ReadCoordinate(*s);
    if (auto s = at(10)) d.Lon = ReadCoordinate(*s);
    if (auto s = at(11)) d.NeedNmea = ReadNumber(*s) != 0;
    if (auto s = at(12)) d.SingleReceiver = ReadNumber(*s) == 0;
    if (auto s = at(13)) d.Receiver = *s;
    if (auto s = at(14)) d.Compression = *s;
    if (auto s = at(15)) d.Auth = Position(kAuthNames, *s);
    if (auto s = at(16)) d.Fee = *s == "Y";
    if (auto s = at(17)) d.Bitrate = static_cast<int32_t>(ReadInteger(*s));
    if (f.size() > 1) d.Misc = f.back();
    const std::vector<std::string> parts = SplitString(d.Misc, ":");
    if (parts.size() == 3) {
        d.Host = parts[0];
        d.Port = parts[1];
        d.Password = parts[2];
    }
    return d;
}

ASourceTable ParseSourceTable(std::string_view text) {
    ASourceTable out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        std::vector<std::string> fields = SplitString(line, ";");
        for (size_t i = 0; i + 1 < fields.size(); ++i) fields[i] = text::Trim(fields[i]);
        if (fields.size() < 2 || fields[0] != "STR") continue;
        out.push_back(ParseSTRLine(fields));
    }
    return out;
}

const RNTRIPSourceData* FindMountpoint(const ASourceTable& table, std::string_view name) {
    const std::string key = text::ToLowerAscii(text::Trim(std::string(name)));
    for (const RNTRIPSourceData& d : table)
        if (text::ToLowerAscii(text::Trim(d.Mountpoint)) == key) return &d;
    return nullptr;
}

}  // namespace qvx
