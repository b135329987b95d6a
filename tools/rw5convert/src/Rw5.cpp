#include "rw5convert/Rw5.h"
#include "utils/Text.h"

#include "rw5convert/StringConvFunc.h"
#include "utils/DurableReplace.h"
#include "utils/OutputCheck.h"
#include "utils/ValueConversion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>

namespace vqt {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double ToNumber(const std::string& value) {
    double v = 0;
    return TryStrToFloatClearChar(value, v) ? v : kNaN;
}

// Head up to and including the first ":", tail after it; false without ":".
bool SplitComment(std::string_view line, std::string_view& head, std::string_view& tail) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    head = line.substr(0, colon + 1);
    tail = line.substr(colon + 1);
    return true;
}

double ParseAvgValue(std::string_view tail) {
    const auto pieces = text::SplitView(tail, " ");
    double v = 0;
    if (pieces.size() < 2 || !TryStrToFloatClearChar(pieces[1], v)) return 0;
    return v;
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0));
    }
    return Util::Utf16ToUtf8(units);
}

// UTF-16 without a byte-order mark, told by its zero bytes: RW5 records
// are ASCII, so of each pair of the first 4 kB one byte is zero (the second
// in little-endian order). 0: not UTF-16; 1: little-endian; 2: big-endian.
int BomlessUtf16(std::string_view bytes) {
    const size_t n = std::min<size_t>(bytes.size(), 4096) & ~size_t{1};
    size_t even = 0, odd = 0;
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] == '\0') ++(i % 2 ? odd : even);
    const size_t pairs = n / 2;
    if (pairs == 0) return 0;
    if (odd * 2 > pairs && even * 8 < odd) return 1;
    if (even * 2 > pairs && odd * 8 < even) return 2;
    return 0;
}

std::string DecodeText(std::string_view bytes) {
    if (bytes.starts_with(text::kUtf8Bom)) return std::string(text::WithoutUtf8Bom(bytes));
    if (bytes.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8(bytes.substr(2), true);
    if (const int utf16 = BomlessUtf16(bytes)) return Utf16ToUtf8(bytes, utf16 == 2);
    return std::string(bytes);  // the system code page is UTF-8 here
}

// An angle of a position record: NaN when the record leaves it out, else
// the degrees, which must be a number within limit.
double PositionAngle(const std::string& code, const std::string& text, double limit) {
    if (text.empty()) return kNaN;
    const double v = Rw5AngleToDegrees(text);
    if (!(std::fabs(v) <= limit))
        throw Rw5FileError("EReadError", code + text + " is not " + (limit == 90 ? "a latitude" : "a longitude"));
    return v;
}

std::string NewGuidText() {
    static std::mt19937_64 rng{std::random_device{}()};
    std::array<uint8_t, 16> b{};
    for (size_t i = 0; i < 16; i += 8) {
        const uint64_t r = rng();
        std::memcpy(b.data() + i, &r, 8);
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 0x0F];
    }
    return out;
}

std::string JoinTab(const std::array<std::string, 35>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += '\t';
        out += values[i];
    }
    return out;
}

constexpr const char* kNoTime = "1990-01-01 00:00:00";

std::array<std::string, 35> FixedRow(const std::string& csGuid) {
    std::array<std::string, 35> r;
    r[3] = "00";
    r[11] = csGuid;
    r[12] = "1";
    for (int i : {13, 14, 15, 17, 18, 20, 28, 29, 30, 32, 33, 34}) r[i] = "0.000000";
    for (int i : {16, 19, 21, 22}) r[i] = "0.0";
    r[24] = "0.0000";
    r[25] = "1";
    r[26] = r[27] = r[31] = "0";
    return r;
}

// Written under a temporary name and renamed, so a reader never sees half a file.
void WriteWhole(const std::filesystem::path& path, const std::string& text) {
    std::unique_ptr<durable::Replacement> tmp;
    try {
        tmp = std::make_unique<durable::Replacement>(path);
    } catch (const std::system_error& e) {
        throw Rw5FileError("EFCreateError", "Cannot create file \"" + path.string() + "\". " + e.code().message());
    }
    {
        std::ofstream out(tmp->Path(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) throw Rw5FileError("EWriteError", "Cannot write file \"" + path.string() + "\"");
    }
    std::error_code ec;
    if (!tmp->Commit(ec)) throw Rw5FileError("EFCreateError", "Cannot create file \"" + path.string() + "\". " + ec.message());
}

}  // namespace

double UnitToMetres(TErw5UnitType unit) { return unit == TErw5UnitType::rw5USFoot ? 0.3048006096 : 1.0; }

bool TryParseRw5DateTime(std::string_view text, Rw5DateTime& value) {
    value = {};
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const size_t blank = text.find(' ');
    const std::string_view datePart = text.substr(0, blank);
    std::string_view timePart = blank == std::string_view::npos ? std::string_view{} : text.substr(blank + 1);
    while (!timePart.empty() && timePart.front() == ' ') timePart.remove_prefix(1);

    const auto d = text::SplitView(datePart, "/");
    long long y = 0, m = 0, dd = 0;
    if (d.size() != 3 || d[0].size() > 4 || !TryStrToInt(d[0], y) || !TryStrToInt(d[1], m) || !TryStrToInt(d[2], dd))
        return false;
    using namespace std::chrono;
    const year_month_day ymd{year{static_cast<int>(y)}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(dd)}};
    if (y < 1 || m < 1 || dd < 1 || !ymd.ok()) return false;

    int64_t ms = 0;
    if (!timePart.empty()) {
        const auto t = text::SplitView(timePart, ":");
        if (t.size() < 2 || t.size() > 3) return false;
        long long h = 0, mi = 0;
        double s = 0;
        if (!TryStrToInt(t[0], h) || !TryStrToInt(t[1], mi)) return false;
        if (t.size() == 3) {
            if (t[2].empty() || t[2].find_first_not_of("0123456789.") != std::string_view::npos || !TryStrToFloatNoSep(t[2], s))
                return false;
        }
        if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s >= 60) return false;
        ms = (h * 3600 + mi * 60) * 1000 + static_cast<int64_t>(std::llround(s * 1000));
    }
    value.Days = (sys_days{ymd} - sys_days{year{1899} / December / 30}).count();
    value.MsOfDay = ms;
    return true;
}

std::string FormatMapDataTime(const Rw5DateTime& value) {
    using namespace std::chrono;
    const year_month_day ymd{sys_days{year{1899} / December / 30} + days{value.Days}};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    std::string out = buf;
    if (value.MsOfDay != 0) {
        const int64_t s = value.MsOfDay / 1000;
        std::snprintf(buf, sizeof buf, " %02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
        out += buf;
    }
    return out;
}

double Rw5AngleToDegrees(std::string_view text) {
    const size_t dot = text.find('.');
    double v = 0;
    if (dot == std::string_view::npos) {
        // No minutes or seconds: whole degrees.
        return TryStrToFloatNoSep(text, v) ? v : kNaN;
    }
    // Minutes and seconds are two digits each; a short fraction ("38.4") is
    // padded on the right, so it reads as 38°40'00".
    std::string frac(text.substr(dot + 1));
    if (frac.size() < 4) frac.append(4 - frac.size(), '0');
    const std::string rebuilt =
        std::string(text.substr(0, dot)) + " " + frac.substr(0, 2) + " " + frac.substr(2, 2) + "." + frac.substr(4);
    TryGMSToG(rebuilt, v);
    return v;
}

std::vector<std::string> rw5ParseString(std::string_view record, const std::vector<std::string_view>& codes) {
    std::vector<std::string> values(codes.size());
    for (std::string_view piece : text::SplitView(record, ",")) {
        if (piece.size() <= 2) continue;
        const std::string_view code = piece.substr(0, 2);
        for (size_t i = 0; i < codes.size(); ++i) {
            if (codes[i] == code) {
                values[i] = std::string(piece.substr(2));
                break;
            }
        }
    }
    return values;
}

void Trw5RoverPoint::ParseG0(std::string_view line) {
    const auto pieces = text::SplitView(line, ",");
    if (pieces.size() >= 2) TryParseRw5DateTime(pieces[1], Date);
}

void Trw5RoverPoint::ParseG1(std::string_view line, const std::vector<std::unique_ptr<Trw5BasePoint>>& bases) {
    const auto v = rw5ParseString(line, {"BP", "DX", "DY", "DZ"});
    BP = v[0];
    DX = ToNumber(v[1]);
    DY = ToNumber(v[2]);
    DZ = ToNumber(v[3]);
    base = nullptr;
    if (BP.empty()) return;
    for (const auto& b : bases) {
        if (b->PN == BP) {
            base = b.get();
            return;
        }
    }
}

void Trw5RoverPoint::ParseG2(std::string_view line) {
    const auto v = rw5ParseString(line, {"VX", "VY", "VZ"});
    VX = ToNumber(v[0]);
    VY = ToNumber(v[1]);
    VZ = ToNumber(v[2]);
}

void Trw5RoverPoint::ParseG3(std::string_view line) {
    const auto v = rw5ParseString(line, {"XY", "XZ", "YZ"});
    XY = ToNumber(v[0]);
    XZ = ToNumber(v[1]);
    YZ = ToNumber(v[2]);
}

void Trw5RoverPoint::ParseDoubleHyphen(std::string_view line) {
    std::string_view head, tail;
    if (!SplitComment(line, head, tail)) return;
    if (head == "--Fixed Readings:") {
        const auto pieces = text::SplitView(tail, " ");
        if (pieces.size() > 3) {
            long long fixed = 0, epochs = 0;
            TryStrToInt(pieces[1], fixed);
            TryStrToInt(pieces[3], epochs);
            EpochCount = epochs;
            if (fixed > 0) SolutionType = 4;
        }
    } else if (head == "--HRMS Avg:") {
        HRMS = ParseAvgValue(tail);
    } else if (head == "--VRMS Avg:") {
        VRMS = ParseAvgValue(tail);
    } else if (head == "--HDOP Avg:") {
        HDOP = ParseAvgValue(tail);
    } else if (head == "--VDOP Avg:") {
        VDOP = ParseAvgValue(tail);
    } else if (head == "--PDOP Avg:") {
        PDOP = ParseAvgValue(tail);
    } else if (head == "--Number of Satellites Avg:") {
        NumSats = RoundHalfEven(ParseAvgValue(tail));
    }
}

std::string Trw5BasePoint::GetMapDataStr(const std::string& csGuid) const {
    auto r = FixedRow(csGuid);
    r[0] = NewGuidText();
    r[1] = PN;
    r[2] = "Base Station";
    r[4] = "RTK Bases";
    r[5] = "04";
    r[6] = kNoTime;
    r[7] = "1";
    r[8] = FloatToStrGeneral(LA);
    r[9] = FloatToStrGeneral(LN);
    r[10] = FloatToStrGeneral(Height());
    return JoinTab(r);
}

std::string Trw5RoverPoint::GetMapDataStr(const std::string& csGuid) const {
    auto r = FixedRow(csGuid);
    r[0] = NewGuidText();
    r[1] = PN;
    r[2] = Note;
    r[4] = "RTK Rover";
    r[5] = "02";
    r[6] = FormatMapDataTime(Date);
    r[7] = std::to_string(SolutionType);
    r[8] = FloatToStrGeneral(LA);
    r[9] = FloatToStrGeneral(LN);
    r[10] = FloatToStrGeneral(EL);
    r[13] = FloatToStrGeneral(VX);
    r[14] = FloatToStrGeneral(XY);
    r[15] = FloatToStrGeneral(XZ);
    r[17] = FloatToStrGeneral(VY);
    r[18] = FloatToStrGeneral(YZ);
    r[20] = FloatToStrGeneral(VZ);
    r[23] = ant.Model;
    r[24] = FloatToStrGeneral(ant.Heigt);
    r[25] = ant.Slant ? "1" : "0";
    r[26] = std::to_string(NumSats);
    r[28] = FloatToStrGeneral(HDOP);
    r[29] = FloatToStrGeneral(VDOP);
    r[31] = std::to_string(EpochCount);
    r[32] = FloatToStrGeneral(HRMS);
    r[33] = FloatToStrGeneral(VRMS);
    r[34] = FloatToStrGeneral(PDOP);
    std::string out = JoinTab(r);
    if (base) {
        auto b = FixedRow(csGuid);
        b[5] = "03";
        b[6] = kNoTime;
        b[7] = "0";
        b[8] = FloatToStrGeneral(base->LA);
        b[9] = FloatToStrGeneral(base->LN);
        b[10] = FloatToStrGeneral(base->Height());
        b[23] = "UNKNOWN";
        out += "\r\n" + JoinTab(b);
    }
    return out;
}

bool Trw5File::ParseDoubleHyphen(std::string_view line) {
    std::string_view head, tail;
    if (!SplitComment(line, head, tail)) return false;
    if (head == "--Antenna Type:") {
        const size_t open = tail.find('['), close = tail.find(']');
        if (open != std::string_view::npos && close != std::string_view::npos && close > open)
            AntennaType = std::string(tail.substr(open + 1, close - open - 1));
        return true;
    }
    if (head == "--Entered Rover HR:") {
        const auto pieces = text::SplitView(tail, " ");
        double h = 0;
        if (pieces.size() > 3 && TryStrToFloatClearChar(pieces[1], h)) {
            AntHeigt = h * UnitToMetres(UN);
            AntHightSlant = pieces[3] != "Vertical";
        }
        return true;
    }
    return false;
}

void Trw5File::ParseLine(std::string_view line, Trw5RoverPoint*& current) {
    if (line.size() < 2) return;
    const std::string_view kind = line.substr(0, 2);
    if (kind == "BP") {
        const auto v = rw5ParseString(line, {"PN", "LA", "LN", "EL", "AG", "PA", "AT"});
        auto b = std::make_unique<Trw5BasePoint>();
        b->PN = v[0];
        b->LA = PositionAngle("LA", v[1], 90);
        b->LN = PositionAngle("LN", v[2], 360);
        b->EL = ToNumber(v[3]);
        b->AG = ToNumber(v[4]);
        b->PA = ToNumber(v[5]);
        b->AT = v[6] == "APC" ? TErw5ATType::rw5APC : v[6] == "ARP" ? TErw5ATType::rw5ARP : TErw5ATType::rw5UNK;
        BasePoints.push_back(std::move(b));
    } else if (kind == "JB") {
        NM = rw5ParseString(line, {"NM"})[0];
    } else if (kind == "MO") {
        UN = rw5ParseString(line, {"UN"})[0] == "2" ? TErw5UnitType::rw5USFoot : TErw5UnitType::rw5Meter;
    } else if (kind == "LS") {
        HR = ToNumber(rw5ParseString(line, {"HR"})[0]) * UnitToMetres(UN);
    } else if (kind == "GP") {
        const auto v = rw5ParseString(line, {"PN", "LA", "LN", "EL", "--"});
        auto r = std::make_unique<Trw5RoverPoint>();
        r->ant = {AntennaType, AntHeigt, AntHightSlant};
        r->PN = v[0];
        r->LA = PositionAngle("LA", v[1], 90);
        r->LN = PositionAngle("LN", v[2], 360);
        r->EL = ToNumber(v[3]);
        if (!std::isnan(r->EL)) r->EL -= HR;
        r->Note = v[4];
        current = r.get();
        RoverPoints.push_back(std::move(r));
    } else if (kind == "G0" || kind == "G1" || kind == "G2" || kind == "G3") {
        if (!current) return;
        switch (kind[1]) {
            case '0':
                current->ParseG0(line);
                break;
            case '1':
                current->ParseG1(line, BasePoints);
                break;
            case '2':
                current->ParseG2(line);
                break;
            default:
                current->ParseG3(line);
                break;
        }
    } else if (kind == "--") {
        if (!ParseDoubleHyphen(line) && current) current->ParseDoubleHyphen(line);
    }
}

Trw5File Trw5File::FromText(std::string_view bytes) {
    Trw5File file;
    const std::string text = DecodeText(bytes);
    Trw5RoverPoint* current = nullptr;
    size_t start = 0;
    for (size_t lineNo = 1; start < text.size(); ++lineNo) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        // A NUL would cut the name or note it stands in when the desktop reads the rows.
        if (line.find('\0') != std::string_view::npos)
            throw Rw5FileError("EReadError", "Line " + std::to_string(lineNo) + ": a NUL byte; this is not RW5 text");
        try {
            file.ParseLine(line, current);
        } catch (const Rw5FileError& e) {
            throw Rw5FileError(e.Kind(), "Line " + std::to_string(lineNo) + ": " + e.what());
        }
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return file;
}

Trw5File Trw5File::Create(const std::string& fileName) {
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec)) return Trw5File{};
    if (const std::string why = outputcheck::NotRegularFile(fileName); !why.empty())
        throw Rw5FileError("EReadError", "Cannot read file \"" + fileName + "\". It is " + why + ".");
    FILE* in = std::fopen(fileName.c_str(), "rb");
    if (!in) throw Rw5FileError("EFOpenError", "Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
    const bool failed = std::ferror(in) != 0;
    const int err = errno;
    std::fclose(in);
    if (failed) throw Rw5FileError("EReadError", "Cannot read file \"" + fileName + "\". " + std::strerror(err));
    return FromText(bytes);
}

std::string MapDataHeader() {
    static const char* names[] = {"ID",
                                  "Name",
                                  "GeodeticType",
                                  "LayerNum",
                                  "LayerName",
                                  "CoordsType",
                                  "Time",
                                  "SolutionType",
                                  "R1",
                                  "R2",
                                  "R3",
                                  "CoordSysID",
                                  "ErrorType",
                                  "Cxx",
                                  "Cxy",
                                  "Cxz",
                                  "Cxt",
                                  "Cyy",
                                  "Cyz",
                                  "Cyt",
                                  "Czz",
                                  "Czt",
                                  "Ctt",
                                  "AntennaID",
                                  "AntennaHeight",
                                  "AntennaHeightMeasType",
                                  "GPS",
                                  "GLO",
                                  "HDOP",
                                  "VDOP",
                                  "TDOP",
                                  "Epochs",
                                  "HRMS",
                                  "VRMS",
                                  "PDOP"};
    std::string out;
    for (const char* n : names) {
        if (!out.empty()) out += '\t';
        out += n;
    }
    return out;
}

std::string Trw5File::MapDataText(const std::string& csGuid) const {
    std::string text = MapDataHeader();
    for (const auto& b : BasePoints) text += "\r\n" + b->GetMapDataStr(csGuid);
    for (const auto& r : RoverPoints) text += "\r\n" + r->GetMapDataStr(csGuid);
    return text;
}

namespace {

std::filesystem::path OutputFolder(const std::string& folder) {
    return folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
}

// Old outputs go first, so a failed run never leaves a stale MapData.txt for
// the importer.
void RemoveOutputs(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove(OutputFolder(folder) / "MapData.txt", ec);
    std::filesystem::remove(OutputFolder(folder) / "MapName.txt", ec);
}

}  // namespace

void Trw5File::WriteMapData(const std::string& folder, const std::string& csGuid) const {
    RemoveOutputs(folder);
    const std::string data = MapDataText(csGuid);
    WriteWhole(OutputFolder(folder) / "MapName.txt", NM);
    WriteWhole(OutputFolder(folder) / "MapData.txt", data);
}

void Convertwr5ToMapData(const std::string& rw5File, const std::string& csGuid, const std::string& folder) {
    // Before anything is removed or read: neither output is the survey itself.
    if (const std::string why =
            outputcheck::FolderRefusal(OutputFolder(folder).string(), {"MapName.txt", "MapData.txt"}, {rw5File});
        !why.empty())
        throw Rw5FileError("EFCreateError", why);
    RemoveOutputs(folder);
    const Trw5File file = Trw5File::Create(rw5File);
    file.WriteMapData(folder, csGuid);
}

}  // namespace vqt
