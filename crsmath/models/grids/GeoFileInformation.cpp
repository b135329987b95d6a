#include "grids/GeoFileInformation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "CSTransBase.h"
#include "NumericRoutines.h"
#include "TextConversion.h"
#include "geoidgrid/GeoidGrid.h"
#include "grids/FileAccess.h"
#include "grids/TileDatabase.h"

namespace SpacialReferencing {

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr double kMilliArcSecond = 4.84813681109536e-09;
constexpr double kFloatLowest = -3.4028234663852886e+38;
constexpr double kDoubleMax = 1.7976931348623157e+308;

// Bounds-checked little-endian reads over the mapped bytes.
class View {
public:
    View(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t size() const { return size_; }
    bool has(std::size_t offset, std::size_t length) const { return offset <= size_ && length <= size_ - offset; }
    template <class T>
    T get(std::size_t offset) const {
        T value{};
        std::memcpy(&value, data_ + offset, sizeof value);
        return value;
    }
    bool equals(std::size_t offset, std::string_view text) const {
        return has(offset, text.size()) && std::memcmp(data_ + offset, text.data(), text.size()) == 0;
    }
    std::string_view text(std::size_t offset, std::size_t length) const {
        return {reinterpret_cast<const char*>(data_ + offset), length};
    }
    const std::uint8_t* data() const { return data_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// Node count along one axis from its extent and step: trunc(extent/step + 1.5);
// -1 when that is not a usable count.
std::int64_t nodeCount(double extent, double step) {
    if (!(step > 0) || !std::isfinite(extent)) return -1;
    const double n = extent / step + 1.5;
    if (!(n >= 1) || n > 2e9) return -1;
    return static_cast<std::int64_t>(n);
}

void setDescription(_GEO_FILE_INFORMATION* info, std::string_view text) {
    text = text.substr(0, std::min<std::size_t>(text.size(), sizeof info->Description - 1));
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    std::memset(info->Description, 0, sizeof info->Description);
    std::memcpy(info->Description, text.data(), text.size());
}

void setTriples(_GEO_FILE_INFORMATION* info, int components) {
    for (double* triple : {info->Offset, info->Scale, info->RawOffset, info->LowerLimit, info->UpperLimit}) {
        std::fill_n(triple, 3, kUndefined);
    }
    info->Components = static_cast<std::uint16_t>(components);
}

// Bounds and steps of the record from values in one angular unit.
void setExtent(_GEO_FILE_INFORMATION* info, double unit, double west, double north, double east, double south, double stepEast,
               double stepNorth) {
    info->West = west * unit;
    info->North = north * unit;
    info->East = east * unit;
    info->South = south * unit;
    info->StepEast = stepEast * unit;
    info->StepNorth = stepNorth * unit;
}

// Fills the counts and checks that header and node data make up the whole file.
bool finish(_GEO_FILE_INFORMATION* info, const View& v, std::int64_t columns, std::int64_t rows, int nodeSize,
            std::uint64_t headerSize, std::uint64_t dataSize) {
    if (columns < 1 || rows < 1 || columns * rows > std::numeric_limits<std::int32_t>::max()) return false;
    info->Columns = static_cast<std::int32_t>(columns);
    info->Rows = static_cast<std::int32_t>(rows);
    info->Nodes = static_cast<std::int32_t>(columns * rows);
    info->NodeSize = nodeSize;
    info->HeaderSize = static_cast<std::uint16_t>(headerSize);
    info->DataSize = dataSize;
    info->Reserved = 0;
    return headerSize <= v.size() && dataSize == v.size() - headerSize;
}

std::uint64_t regularDataSize(std::int64_t columns, std::int64_t rows, int nodeSize) {
    return static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows) * nodeSize;
}

// ---------------------------------------------------------------- readers

bool readGeoid(const View& v, _GEO_FILE_INFORMATION* info) {
    setTriples(info, 1);
    if (!v.has(0, 68) || !v.equals(0, "GEOID")) return false;
    int minor;
    if (v.equals(5, "100"))
        minor = 0;
    else if (v.equals(5, "101"))
        minor = 1;
    else
        return false;
    info->DataKind = 1;
    info->FileFormat = kFormatGeoid;
    info->VersionMajor = 1;
    info->VersionMinor = static_cast<std::uint16_t>(minor);
    info->CoordinateKind = 2;
    info->SampleType = minor == 0 ? 3 : 5;
    info->Interpolation = v.get<std::int32_t>(8);
    setExtent(info, 1.0, v.get<double>(36), v.get<double>(12), v.get<double>(44), v.get<double>(20), v.get<double>(52),
              v.get<double>(28));
    info->Scale[0] = minor == 0 ? 1000 : 1;
    info->Offset[0] = minor == 0 ? v.get<double>(60) : 0;
    info->ChecksumValid = 1;
    const int nodeSize = minor == 0 ? 2 : 4;
    const std::int64_t rows = nodeCount(info->North - info->South, info->StepNorth);
    const std::int64_t columns = nodeCount(info->East - info->West, info->StepEast);
    return finish(info, v, columns, rows, nodeSize, 68, regularDataSize(columns, rows, nodeSize));
}

bool readTxgeo(const View& v, _GEO_FILE_INFORMATION* info) {
    setTriples(info, 1);
    if (!v.has(0, 178) || !v.equals(0, "TXGEO") || !v.equals(5, "102")) return false;
    info->DataKind = 1;
    info->FileFormat = kFormatTxgeo;
    info->VersionMajor = 1;
    info->VersionMinor = 2;
    // The header's fields from the grid codec's one layout.
    const geoidgrid::TxgeoHeader t = geoidgrid::TxgeoHeader::Parse(v.data());
    const std::uint16_t headerSize = t.HeaderSize;
    setDescription(info, v.text(10, 56));
    const std::int32_t sampleType = t.SampleType;
    const std::int32_t kind = t.CoordKind;
    const std::int32_t interpolation = t.One146;
    if (sampleType < 0 || sampleType > 6 || kind < 1 || kind > 3 || interpolation < 0 || interpolation > 4) {
        return false;
    }
    const double factor = kind == 2 ? kDegree : 1.0;
    setExtent(info, factor, t.X0, t.Y0, t.X1, t.Y1, t.DX, t.DY);
    info->SampleType = sampleType;
    info->CoordinateKind = kind == 1 ? 3 : 2;
    info->Interpolation = interpolation;
    info->Scale[0] = t.Scale;
    info->Offset[0] = t.Offset;
    info->ChecksumValid = 1;
    if (!(info->StepEast > 0) || !(info->StepNorth > 0)) return false;
    const std::int64_t columns = nodeCount(info->East - info->West, info->StepEast);
    const std::int64_t rows = nodeCount(info->North - info->South, info->StepNorth);
    if (columns != t.Columns || rows != t.Rows) return false;
    const int nodeSize = sampleSize(sampleType);
    return finish(info, v, columns, rows, nodeSize, headerSize, regularDataSize(columns, rows, nodeSize));
}

bool readDgmdl(const View& v, _GEO_FILE_INFORMATION* info) {
    setTriples(info, 2);
    if (!v.has(0, 76) || !v.equals(0, "DGMDL10")) return false;
    const char version = static_cast<char>(v.data()[7]);
    if (version < '0' || version > '2') return false;
    const int minor = version - '0';
    const std::int32_t code = v.get<std::int32_t>(8);
    const int interpolation = code % 10;
    const int components = (code / 10) % 10;
    info->DataKind = 2;
    info->FileFormat = kFormatDgmdl;
    info->VersionMajor = 1;
    info->VersionMinor = static_cast<std::uint16_t>(minor);
    info->HeaderSize = 76;
    setExtent(info, 1.0, v.get<double>(36), v.get<double>(12), v.get<double>(44), v.get<double>(20), v.get<double>(52),
              v.get<double>(28));
    info->CoordinateKind = info->StepNorth < 1 ? 2 : 3;
    const double first = v.get<double>(60), second = v.get<double>(68);
    if (interpolation < 1 || interpolation > 4) {
        info->Interpolation = -1;
        return false;
    }
    info->Interpolation = interpolation;
    if (minor > 0 && components != 2) return false;
    int nodeSize;
    if (minor == 0) {
        info->SampleType = 1;
        nodeSize = 4;
        const double scale = components == 2 ? 100000 : 1000;
        info->Scale[0] = info->Scale[1] = scale;
        info->Offset[0] = first;
        info->Offset[1] = second;
        info->RawOffset[0] = info->RawOffset[1] = 1;
        info->LowerLimit[0] = info->LowerLimit[1] = 1;
        info->UpperLimit[0] = info->UpperLimit[1] = 32767;
    } else {
        info->SampleType = 5;
        nodeSize = 8;
        info->Scale[0] = info->Scale[1] = 1;
        info->Offset[0] = info->Offset[1] = 0;
        info->RawOffset[0] = info->RawOffset[1] = 0;
        info->LowerLimit[0] = info->LowerLimit[1] = kFloatLowest;
        if (minor == 1) {
            info->UpperLimit[0] = info->UpperLimit[1] = 9000;
        } else {
            info->UpperLimit[0] = first;
            info->UpperLimit[1] = second;
        }
    }
    info->ChecksumValid = 1;
    const std::int64_t rows = nodeCount(info->North - info->South, info->StepNorth);
    const std::int64_t columns = nodeCount(info->East - info->West, info->StepEast);
    return finish(info, v, columns, rows, nodeSize, 76, regularDataSize(columns, rows, nodeSize));
}

int twoDigits(const View& v, std::size_t offset) {
    int value = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const char c = static_cast<char>(v.data()[offset + i]);
        value = value * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    }
    return value;
}

bool readGemo(const View& v, _GEO_FILE_INFORMATION* info) {
    setTriples(info, 1);
    if (!v.has(0, 16) || !v.equals(0, "GeMo")) return false;
    const std::uint32_t h = v.get<std::uint32_t>(8);
    // The tail of the header sits just below H, which must lie inside the file.
    if (h < 50 || h > v.size()) return false;
    info->DataKind = 1;
    info->FileFormat = kFormatGemo;
    const std::uint32_t stored = v.get<std::uint32_t>(4);
    const std::uint32_t crc = ~crc32Update(0xFFFFFFFFu, v.size() - 8, v.data() + 8);
    info->ChecksumValid = stored == crc ? 1 : 0;
    info->VersionMajor = static_cast<std::uint16_t>(twoDigits(v, 12));
    info->VersionMinor = static_cast<std::uint16_t>(twoDigits(v, 14));
    if (h > 50) setDescription(info, v.text(16, std::min<std::size_t>(h - 50, 255)));
    const int bytes = v.data()[h - 34];
    const std::int32_t offset = v.get<std::int32_t>(h - 33);
    const std::int32_t divisor = v.get<std::int32_t>(h - 29);
    const std::int32_t north = v.get<std::int32_t>(h - 25);
    const std::int32_t west = v.get<std::int32_t>(h - 21);
    const std::int32_t rows = v.get<std::int32_t>(h - 17);
    const std::int32_t columns = v.get<std::int32_t>(h - 13);
    const std::int32_t stepNorth = v.get<std::int32_t>(h - 9);
    const std::int32_t stepEast = v.get<std::int32_t>(h - 5);
    info->Interpolation = static_cast<std::int8_t>(v.data()[h - 1]);
    if (bytes != 1 && bytes != 2 && bytes != 4) return false;
    if (divisor <= 0 || stepNorth <= 0 || stepEast <= 0) return false;
    info->SampleType = bytes == 1 ? 0 : bytes == 2 ? 1 : 2;
    const double f = bytes == 1 ? 1e8 : bytes == 2 ? 1e11 : 1e15;
    info->Offset[0] = offset / 100000.0;
    info->Scale[0] = f / divisor;
    info->North = north * kMilliArcSecond;
    info->West = west * kMilliArcSecond;
    info->StepNorth = stepNorth * kMilliArcSecond;
    info->StepEast = stepEast * kMilliArcSecond;
    info->East = info->West + info->StepEast * (columns - 1.0);
    info->South = info->North - info->StepNorth * (rows - 1.0);
    info->CoordinateKind = 2;
    return finish(info, v, columns, rows, bytes, h, regularDataSize(columns, rows, bytes));
}

// NADCON and VERTCON share the layout; only the magic and the meaning differ.
bool readNadconLayout(const View& v, _GEO_FILE_INFORMATION* info, int dataKind, int format, double scale) {
    const std::int32_t columns = v.get<std::int32_t>(64);
    const std::int32_t rows = v.get<std::int32_t>(68);
    if (v.get<std::int32_t>(72) != 1 || columns < 1 || rows < 1) return false;
    info->DataKind = dataKind;
    info->FileFormat = format;
    info->VersionMajor = 1;
    info->VersionMinor = 0;
    info->SampleType = 5;
    info->West = v.get<float>(76) * kDegree;
    info->StepEast = v.get<float>(80) * kDegree;
    info->South = v.get<float>(84) * kDegree;
    info->StepNorth = v.get<float>(88) * kDegree;
    info->East = info->West + info->StepEast * (columns - 1.0);
    info->North = info->South + info->StepNorth * (rows - 1.0);
    info->Interpolation = 1;
    info->Scale[0] = scale;
    info->Offset[0] = 0;
    info->CoordinateKind = 2;
    info->ChecksumValid = 1;
    const std::uint64_t record = (static_cast<std::uint64_t>(columns) + 1) * 4;
    // The header record must hold the header fields.
    if (record < 92) return false;
    return finish(info, v, columns, rows, 4, record, record * static_cast<std::uint64_t>(rows));
}

bool readNadcon(const View& v, _GEO_FILE_INFORMATION* info) {
    setTriples(info, 1);
    if (!v.has(0, 92) || !v.equals(0, "NADCON EXTRACTED REGION                                 NADGRD  ")) {
        return false;
    }
    return readNadconLayout(v, info, 7, kFormatNadcon, kArcSecond);
}

bool readVertcon(const View& v, _GEO_FILE_INFORMATION* info) {
    setTriples(info, 1);
    if (!v.has(0, 92) || !(v.equals(0, "vertCONw.94") || v.equals(0, "vertCONc.94") || v.equals(0, "vertCONe.94"))) {
        return false;
    }
    return readNadconLayout(v, info, 4, kFormatVertcon, 1000);
}

bool readNgsBinary(const View& v, _GEO_FILE_INFORMATION* info) {
    setTriples(info, 1);
    if (!v.has(0, 44)) return false;
    const std::int32_t rows = v.get<std::int32_t>(32);
    const std::int32_t columns = v.get<std::int32_t>(36);
    if (v.get<std::int32_t>(40) != 1 || rows < 1 || columns < 1) return false;
    const double south = v.get<double>(0), west = v.get<double>(8);
    const double stepNorth = v.get<double>(16), stepEast = v.get<double>(24);
    if (!(stepNorth > 0) || !(stepEast > 0) || !std::isfinite(south) || !std::isfinite(west)) return false;
    info->DataKind = 1;
    info->FileFormat = kFormatNgsBinary;
    info->VersionMajor = 1;
    info->VersionMinor = 0;
    info->SampleType = 5;
    info->South = south * kDegree;
    info->West = west * kDegree;
    info->StepNorth = stepNorth * kDegree;
    info->StepEast = stepEast * kDegree;
    info->East = info->West + info->StepEast * (columns - 1.0);
    info->North = info->South + info->StepNorth * (rows - 1.0);
    info->Interpolation = 3;
    info->Scale[0] = 1;
    info->Offset[0] = 0;
    info->CoordinateKind = 2;
    info->ChecksumValid = 1;
    return finish(info, v, columns, rows, 4, 44, regularDataSize(columns, rows, 4));
}

// Version text of NTv2: digits kept, '.' and ',' as '.', all else dropped.
void ntv2Version(std::string_view text, _GEO_FILE_INFORMATION* info) {
    std::string kept;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            kept += c;
        else if (c == '.' || c == ',')
            kept += '.';
    }
    bool anyDigit = kept.find_first_of("0123456789") != std::string::npos;
    if (!anyDigit) {
        info->VersionMajor = 1;
        info->VersionMinor = 0;
        return;
    }
    auto number = [](std::string_view s) {
        unsigned value = 0;
        for (char c : s) {
            if (c < '0' || c > '9') break;
            value = std::min(value * 10 + unsigned(c - '0'), 65535u);
        }
        return static_cast<std::uint16_t>(value);
    };
    const std::size_t dot = kept.find('.');
    info->VersionMajor = number(std::string_view(kept).substr(0, dot));
    info->VersionMinor = dot == std::string::npos ? 0 : number(std::string_view(kept).substr(dot + 1));
}

bool keyIs(const View& v, std::size_t record, std::string_view key, std::size_t compared) {
    return v.equals(record, key.substr(0, compared));
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\0')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

bool readNtv2(const View& v, _GEO_FILE_INFORMATION* info) {
    setTriples(info, 2);
    if (!v.has(0, 176)) return false;
    auto rec = [](int k) { return static_cast<std::size_t>(k) * 16; };
    if (!keyIs(v, rec(0), "NUM_OREC", 7) || v.get<std::int32_t>(rec(0) + 8) != 11) return false;
    if (!keyIs(v, rec(1), "NUM_SREC", 7) || v.get<std::int32_t>(rec(1) + 8) != 11) return false;
    if (!keyIs(v, rec(2), "NUM_FILE", 7)) return false;
    const std::int32_t count = v.get<std::int32_t>(rec(2) + 8);
    if (!keyIs(v, rec(3), "GS_TYPE", 7) || trimmed(v.text(rec(3) + 8, 8)) != "SECONDS") return false;
    if (!keyIs(v, rec(4), "VERSION", 7)) return false;
    if (!keyIs(v, rec(5), "SYSTEM_F", 8) && !keyIs(v, rec(5), "DATUM_F", 7)) return false;
    if (!keyIs(v, rec(6), "SYSTEM_T", 8) && !keyIs(v, rec(6), "DATUM_T", 7)) return false;
    if (!keyIs(v, rec(7), "MAJOR_F", 7) || !keyIs(v, rec(8), "MINOR_F", 7) || !keyIs(v, rec(9), "MAJOR_T", 7) ||
        !keyIs(v, rec(10), "MINOR_T", 7)) {
        return false;
    }
    // Every sub-grid takes at least a header and one node.
    if (count < 1 || static_cast<std::uint64_t>(count) > v.size() / 192) return false;
    info->DataKind = 2;
    info->FileFormat = kFormatNtv2;
    ntv2Version(v.text(rec(4) + 8, 8), info);

    static constexpr std::string_view kKeys[11] = {"SUB_NAME", "PARENT", "CREATED", "UPDATED",  "S_LAT",   "N_LAT",
                                                   "E_LONG",   "W_LONG", "LAT_INC", "LONG_INC", "GS_COUNT"};
    static constexpr std::size_t kCompared[11] = {7, 7, 7, 7, 7, 7, 5, 7, 7, 7, 7};
    double west = kDoubleMax, east = -kDoubleMax, north = -kDoubleMax, south = kDoubleMax;
    double stepNorth = 0, stepEast = 0;
    std::uint64_t nodes = 0;
    std::size_t at = 176;
    for (std::int32_t g = 0; g < count; ++g) {
        if (!v.has(at, 176)) return false;
        for (int k = 0; k < 11; ++k) {
            if (!keyIs(v, at + rec(k), kKeys[k], kCompared[k])) return false;
        }
        const double sLat = v.get<double>(at + rec(4) + 8), nLat = v.get<double>(at + rec(5) + 8);
        const double eLong = v.get<double>(at + rec(6) + 8), wLong = v.get<double>(at + rec(7) + 8);
        const double latInc = v.get<double>(at + rec(8) + 8), longInc = v.get<double>(at + rec(9) + 8);
        const std::int32_t gsCount = v.get<std::int32_t>(at + rec(10) + 8);
        const std::int64_t columns = nodeCount(wLong - eLong, longInc);
        const std::int64_t rows = nodeCount(nLat - sLat, latInc);
        if (columns < 1 || rows < 1 || gsCount < 1 || columns * rows != gsCount) return false;
        const std::uint64_t bytes = static_cast<std::uint64_t>(gsCount) * 16;
        if (!v.has(at + 176, bytes)) return false;
        west = std::min(west, -wLong);
        east = std::max(east, -eLong);
        north = std::max(north, nLat);
        south = std::min(south, sLat);
        stepNorth = latInc;
        stepEast = longInc;
        nodes += static_cast<std::uint64_t>(gsCount);
        at += 176 + bytes;
    }
    setExtent(info, kArcSecond, west, north, east, south, stepEast, stepNorth);
    info->SampleType = 6;
    for (int c = 0; c < 2; ++c) {
        info->Scale[c] = kArcSecond;
        info->Offset[c] = 0;
        info->RawOffset[c] = 0;
        info->LowerLimit[c] = -kDoubleMax;
        info->UpperLimit[c] = kDoubleMax;
    }
    info->Interpolation = 1;
    info->CoordinateKind = 2;
    info->ChecksumValid = 1;
    const std::int64_t columns = nodeCount(east - west, stepEast);
    const std::int64_t rows = nodeCount(north - south, stepNorth);
    if (!finish(info, v, columns, rows, 16, 176 + 176 * static_cast<std::uint64_t>(count) + 16, 16 * nodes)) {
        return false;
    }
    if (nodes > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
    info->Nodes = static_cast<std::int32_t>(nodes);
    return true;
}

bool readByn(const View& v, _GEO_FILE_INFORMATION* info) {
    setTriples(info, 1);
    if (!v.has(0, 80)) return false;
    const std::int32_t south = v.get<std::int32_t>(0), north = v.get<std::int32_t>(4);
    const std::int32_t west = v.get<std::int32_t>(8), east = v.get<std::int32_t>(12);
    const std::int16_t stepNorth = v.get<std::int16_t>(16), stepEast = v.get<std::int16_t>(18);
    const double factor = v.get<double>(24);
    const std::int16_t bytes = v.get<std::int16_t>(32);
    const std::int16_t datum = v.get<std::int16_t>(44), ellipsoid = v.get<std::int16_t>(46);
    if (v.get<std::int16_t>(48) == 0 || (bytes != 2 && bytes != 4) || stepNorth <= 0 || stepEast <= 0) return false;
    info->DataKind = 1;
    info->FileFormat = kFormatByn;
    info->VersionMajor = 1;
    info->VersionMinor = 0;
    info->SampleType = bytes == 2 ? 1 : 2;
    info->Scale[0] = factor;
    info->Offset[0] = 0;
    setExtent(info, kArcSecond, west, north, east, south, stepEast, stepNorth);
    info->Interpolation = 3;
    info->CoordinateKind = 2;
    info->ChecksumValid = 1;
    static constexpr const char* kDatums[] = {"ITRF", "NAD83 (CSRS)"};
    static constexpr const char* kEllipsoids[] = {"GRS1980", "WGS84", "TOPEX/EGM96", "GRS67"};
    std::string description = "Name: ";
    description += info->Name;
    description += "; Ellipsoid: ";
    description += ellipsoid >= 0 && ellipsoid < 4 ? kEllipsoids[ellipsoid] : "";
    description += "; Datum: ";
    description += datum >= 0 && datum < 2 ? kDatums[datum] : "";
    description += ' ';
    description += static_cast<char>(v.get<std::int16_t>(70) & 0xFF);
    setDescription(info, description);
    const std::int64_t columns = nodeCount(static_cast<double>(east) - west, stepEast);
    const std::int64_t rows = nodeCount(static_cast<double>(north) - south, stepNorth);
    return finish(info, v, columns, rows, bytes, 80, regularDataSize(columns, rows, bytes));
}

// A fixed-width field of the ASCII header as a number; false when it is not one.
template <class T>
bool field(const View& v, std::size_t from, std::size_t to, T* value) {
    std::string_view text = trimmed(v.text(from, to - from + 1));
    if (text.empty()) return false;
    if (text.front() == '+') text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

double roundedArcSeconds(double degrees) { return std::round(degrees * 3600.0); }

bool readAscii(const View& v, _GEO_FILE_INFORMATION* info) {
    setTriples(info, 1);
    if (!v.has(0, 254)) return false;
    double south, west, stepNorth, stepEast;
    int rows, columns, type;
    if (!field(v, 0, 9, &south) || !field(v, 10, 19, &west) || !field(v, 20, 28, &stepNorth) || !field(v, 29, 37, &stepEast) ||
        !field(v, 38, 42, &rows) || !field(v, 43, 47, &columns) || !field(v, 48, 49, &type) || type != 1 || rows < 1 ||
        columns < 1) {
        return false;
    }
    const std::string_view version = trimmed(v.text(50, 8));
    if (version.substr(0, 3) != "ver") return false;
    const std::string_view number = version.substr(3);
    const std::size_t dot = number.find('.');
    unsigned major = 0, minor = 0;
    const std::string_view majorText = number.substr(0, dot);
    std::from_chars(majorText.data(), majorText.data() + majorText.size(), major);
    if (dot != std::string_view::npos) {
        const std::string_view minorText = number.substr(dot + 1);
        std::from_chars(minorText.data(), minorText.data() + minorText.size(), minor);
    }
    info->DataKind = 1;
    info->FileFormat = kFormatAscii;
    info->VersionMajor = static_cast<std::uint16_t>(major);
    info->VersionMinor = static_cast<std::uint16_t>(minor);
    info->SampleType = 6;
    info->South = south * kDegree;
    info->West = west * kDegree;
    info->StepNorth = roundedArcSeconds(stepNorth) * kArcSecond;
    info->StepEast = roundedArcSeconds(stepEast) * kArcSecond;
    info->East = info->West + info->StepEast * (columns - 1.0);
    info->North = info->South + info->StepNorth * (rows - 1.0);
    info->Interpolation = 1;
    info->Scale[0] = 1;
    info->Offset[0] = 0;
    info->RawOffset[0] = 0;
    info->LowerLimit[0] = kFloatLowest;
    info->UpperLimit[0] = 999;
    info->CoordinateKind = 2;
    info->ChecksumValid = 1;
    const std::uint64_t linesPerRow = (static_cast<std::uint64_t>(columns) + 27) / 28;
    return finish(info, v, columns, rows, 8, 254, static_cast<std::uint64_t>(rows) * linesPerRow * 254);
}

bool readTileDatabase(const char* path, _GEO_FILE_INFORMATION* info) {
    if (std::strcmp(info->Extension, ".db3") != 0) return false;
    const auto database = TileDatabase::Open(path);
    if (!database) return false;
    const auto& header = database->header();
    const auto& grid = database->grid();
    setTriples(info, 1);
    info->DataKind = 1;
    info->FileFormat = kFormatTileDatabase;
    const std::size_t dot = header.version.find('.');
    unsigned major = 0, minor = 0;
    std::from_chars(header.version.data(), header.version.data() + std::min(dot, header.version.size()), major);
    if (dot != std::string::npos) {
        std::from_chars(header.version.data() + dot + 1, header.version.data() + header.version.size(), minor);
    }
    info->VersionMajor = static_cast<std::uint16_t>(major);
    info->VersionMinor = static_cast<std::uint16_t>(minor);
    info->SampleType = header.bitDepth == 16 ? 3 : 0;
    setDescription(info, header.description);
    info->CoordinateKind = database->geographic() ? 2 : 3;
    // The database already holds its angles in radians.
    info->West = grid.ymin;
    info->North = grid.xmax;
    info->East = grid.ymax;
    info->South = grid.xmin;
    info->StepEast = grid.dy;
    info->StepNorth = grid.dx;
    info->Interpolation = grid.interpolation;
    info->Scale[0] = 1;
    info->Offset[0] = 0;
    info->ChecksumValid = 1;
    info->Columns = grid.ny;
    info->Rows = grid.nx;
    info->Nodes = grid.ny * grid.nx;
    info->NodeSize = header.bitDepth / 8;
    info->HeaderSize = 0;
    info->DataSize = static_cast<std::uint64_t>(info->Nodes) * info->NodeSize;
    info->Reserved = 0;
    return true;
}

using Reader = bool (*)(const View&, _GEO_FILE_INFORMATION*);

int describe(const View& v, const char* extension, _GEO_FILE_INFORMATION* info) {
    const std::string_view ext = extension;
    static constexpr Reader kBin[] = {readGeoid, readTxgeo, readNgsBinary, readDgmdl};
    static constexpr Reader kAny[] = {readGeoid, readTxgeo, readNgsBinary, readDgmdl,  readGemo,
                                      readByn,   readAscii, readNadcon,    readVertcon};
    auto run = [&](const auto& readers) {
        for (Reader reader : readers) {
            if (reader(v, info)) return 1;
        }
        return 0;
    };
    if (ext == ".bin") return run(kBin);
    if (ext == ".dat") return readGemo(v, info) ? 1 : 0;
    if (ext == ".byn") return readByn(v, info) ? 1 : 0;
    if (ext == ".gsb") return readNtv2(v, info) ? 1 : 0;
    if (ext == ".asc") return readAscii(v, info) ? 1 : 0;
    if (ext == ".las" || ext == ".los") return readNadcon(v, info) ? 1 : 0;
    if (ext == ".94") return readVertcon(v, info) ? 1 : 0;
    if (ext == ".csv") return 0;
    return run(kAny);
}

void describePath(const char* path, _GEO_FILE_INFORMATION* info) {
    const std::string_view whole = path;
    std::memset(info->Extension, 0, sizeof info->Extension);
    const std::size_t dot = whole.rfind('.');
    if (dot != std::string_view::npos && dot != 0) {
        std::string_view ext = whole.substr(dot).substr(0, sizeof info->Extension - 1);
        for (std::size_t i = 0; i < ext.size(); ++i) {
            const char c = ext[i];
            info->Extension[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    const std::size_t slash = whole.find_last_of("\\/");
    std::string_view leaf = slash == std::string_view::npos ? whole : whole.substr(slash + 1);
    if (const std::size_t leafDot = leaf.rfind('.'); leafDot != std::string_view::npos) leaf = leaf.substr(0, leafDot);
    leaf = leaf.substr(0, sizeof info->Name - 1);
    std::memset(info->Name, 0, sizeof info->Name);
    std::memcpy(info->Name, leaf.data(), leaf.size());
    std::memset(info->Description, 0, sizeof info->Description);
}

}  // namespace

int DescribeGridBytes(const std::uint8_t* data, std::size_t size, const char* extension, _GEO_FILE_INFORMATION* info) {
    if (info == nullptr || data == nullptr || extension == nullptr) return 0;
    info->FileSize = size;
    info->DataKind = 0;
    return describe(View(data, size), extension, info);
}

int GetGeoFileInformation(const char* pathUtf8, _GEO_FILE_INFORMATION* info) {
    if (info == nullptr || pathUtf8 == nullptr) return 0;
    mmap_file file(pathUtf8);
    if (file.open(kAccessRead, kOpenExisting | kHintRandom | kShareReadOnly) != kFileDone) return 0;
    info->FileSize = file.mappedSize();
    info->DataKind = 0;
    describePath(pathUtf8, info);
    const View view(file.data(), static_cast<std::size_t>(file.mappedSize()));
    if (view.equals(0, "SQLite format 3")) {
        file.close();
        return readTileDatabase(pathUtf8, info) ? 1 : 0;
    }
    const int result = describe(view, info->Extension, info);
    file.close();
    return result;
}

int GetGeoFileInformation(const char16_t* path, _GEO_FILE_INFORMATION* info) {
    if (path == nullptr) return 0;
    const auto utf8 = utf16ToUtf8(std::u16string_view(path));
    if (!utf8) return 0;
    return GetGeoFileInformation(utf8->c_str(), info);
}

}  // namespace SpacialReferencing

extern "C" int GetGeoFileInformation(const char* pathUtf8, SpacialReferencing::_GEO_FILE_INFORMATION* info) {
    try {
        return SpacialReferencing::GetGeoFileInformation(pathUtf8, info);
    } catch (...) {
        return 0;
    }
}
