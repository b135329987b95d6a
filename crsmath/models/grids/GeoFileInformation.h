// Identifies a geoid, height or correction grid file by its content and
// extension (GEOID, TXGEO, DGMDL, GeMo, NADCON, VERTCON, NGS binary, NTv2,
// BYN, ASCII grids and the geoid tile database) and describes it in one
// 776-byte record: extent and steps in radians (geographic) or the file's unit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace SpacialReferencing {

#pragma pack(push, 8)
struct _GEO_FILE_INFORMATION {
    std::int32_t DataKind;  // 1 single value, 2 two components, 4 VERTCON, 7 NADCON component
    std::int32_t FileFormat;
    std::uint16_t VersionMajor;
    std::uint16_t VersionMinor;
    std::int32_t CoordinateKind;  // 2 geographic (radians), 3 projected
    std::int32_t SampleType;      // 0 u8, 1 i16, 2 i32, 3 u16, 4 u32, 5 f32, 6 f64
    std::int32_t Interpolation;
    double West, North, East, South;
    double StepEast, StepNorth;
    std::uint16_t Components;
    std::uint8_t padding1[6];
    double Offset[3];
    double Scale[3];
    double RawOffset[3];
    double LowerLimit[3];
    double UpperLimit[3];
    std::int32_t Columns;
    std::int32_t Rows;
    std::int32_t Nodes;
    std::int32_t NodeSize;
    std::int32_t ChecksumValid;
    std::uint16_t HeaderSize;
    std::uint8_t padding2[2];
    std::uint64_t DataSize;
    std::uint64_t FileSize;
    std::int32_t Reserved;
    char Description[256];
    char Name[256];
    char Extension[16];
    std::uint8_t padding3[4];
};
#pragma pack(pop)

static_assert(sizeof(_GEO_FILE_INFORMATION) == 776);
static_assert(offsetof(_GEO_FILE_INFORMATION, Components) == 72);
static_assert(offsetof(_GEO_FILE_INFORMATION, Offset) == 80);
static_assert(offsetof(_GEO_FILE_INFORMATION, Columns) == 200);
static_assert(offsetof(_GEO_FILE_INFORMATION, HeaderSize) == 220);
static_assert(offsetof(_GEO_FILE_INFORMATION, DataSize) == 224);
static_assert(offsetof(_GEO_FILE_INFORMATION, Description) == 244);
static_assert(offsetof(_GEO_FILE_INFORMATION, Name) == 500);
static_assert(offsetof(_GEO_FILE_INFORMATION, Extension) == 756);

enum GeoFileFormat : std::int32_t {
    kFormatGeoid = 1,
    kFormatTxgeo = 2,
    kFormatDgmdl = 3,
    kFormatGemo = 4,
    kFormatNadcon = 5,
    kFormatVertcon = 6,
    kFormatNgsBinary = 7,
    kFormatNtv2 = 8,
    kFormatByn = 9,
    kFormatAscii = 10,
    kFormatTileDatabase = 12,
};

// 1 when the file was recognised and described, 0 otherwise (the record is
// not touched when the file cannot be opened).
int GetGeoFileInformation(const char* pathUtf8, _GEO_FILE_INFORMATION* info);
int GetGeoFileInformation(const char16_t* path, _GEO_FILE_INFORMATION* info);

// Describes file contents already in memory; extension is lower-case with its
// '.' ("" for none). The readers behind GetGeoFileInformation, without the tile
// database, which needs a path.
int DescribeGridBytes(const std::uint8_t* data, std::size_t size, const char* extension, _GEO_FILE_INFORMATION* info);

}  // namespace SpacialReferencing

// The flat export the desktop program resolves by name: the UTF-8 variant.
extern "C" int GetGeoFileInformation(const char* pathUtf8, SpacialReferencing::_GEO_FILE_INFORMATION* info);
