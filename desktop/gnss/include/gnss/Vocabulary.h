// Shared name lists that windows, readers and reports index by a small
// number, extents and point records, the mapping of Windows language ids to
// locale names, and the receiver display name from model and board names.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qvx {

// Indexed from 0; "" is an empty entry.
std::span<const std::string_view> CoordImportColumnNames();  // 45 entries
std::span<const std::string_view> SolutionKindNames();
std::span<const std::string_view> PointSourceNames();
std::span<const std::string_view> RecordSetOriginNames();
std::span<const std::string_view> SolutionTypeCodeNames();
std::span<const std::string_view> RunTimeViewCodes();
std::span<const std::string_view> FrequencyModeNames();
std::span<const std::string_view> ObjectKindNames();
std::span<const std::string_view> ReportKindNames();
std::span<const std::string_view> RinexFileTypeLetters();
std::span<const std::string_view> ModelKeywords();

struct Extent3D {
    uint8_t valid;
    uint8_t second;
    double min[3];
    double max[3];
};
struct Extent2D {
    uint8_t valid;
    uint8_t second;
    double min[2];
    double max[2];
};
struct DoublePoint {
    double X, Y;
};
struct SinglePoint {
    float X, Y;
};

void InitExtent3D(Extent3D& e);
void InitExtent2D(Extent2D& e);
void ExtendExtent3D(Extent3D& e, double first, double second, double third);
Extent2D MakeExtent2D(double minFirst, double minSecond, double maxFirst, double maxSecond);
void CopyExtent2D(const Extent2D& from, Extent2D& to);
inline DoublePoint MakeDoublePoint(double x, double y) { return {x, y}; }
inline SinglePoint MakeSinglePoint(float x, float y) { return {x, y}; }
inline int UnsignedWord(uint16_t x) { return x; }
inline uint16_t LowWord(int32_t x) { return static_cast<uint16_t>(static_cast<uint32_t>(x) & 0xFFFFu); }
// Unknown ids leave the text as it is.
void LangIdToLocaleName(int langId, std::string& localeName);
int LabelValueKindOf(int objectKind);
// Appends the text to the file (created when missing).
void AppendTextToFile(const std::string& fileName, std::string_view text);
std::string ReceiverDisplayName(std::string_view model, std::string_view board);

}  // namespace qvx
