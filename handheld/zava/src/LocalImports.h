// The desktop's own imports into maps of its default maps folder: a map-data
// XML document, and localization point pairs (a local and a WGS 84 point of
// each name) into two layers.
#pragma once

#include "base/DBRes.h"
#include "facade/Maps.h"

#include <string>
#include <string_view>

namespace zava {

// One line of a localization point file: the name, then ";" or "," (the first
// of the two ends the name), then six numbers each ended by ";" (local, then
// WGS 84); "," inside a number is a decimal comma; text after the sixth ";"
// is ignored. A number that does not convert is NaN.
struct LocalizationLine {
    std::string name;
    double values[6] = {};
};
// 0, or 1 when the line has no name separator or fewer than six numbers.
q7kdatabase::DBRes ParseLocalizationLine(std::string_view line, LocalizationLine& out);

q7kdatabase::DBRes LocalExportDataXml(q7kdatabase::Maps& maps, const char16_t* map, int layerNumber, const char16_t* file);
q7kdatabase::DBRes LocalExportLocalizationPoints(q7kdatabase::Maps& maps, const char16_t* map, int localLayer, int wgsLayer,
                                                 const char16_t* file);

}  // namespace zava
