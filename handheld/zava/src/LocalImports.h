// The desktop's own imports into maps of its default maps folder: a map-data
// XML document, and localization point pairs (a local and a WGS 84 point of
// each name) into two layers.
#pragma once

#include "base/DBRes.h"
#include "facade/Maps.h"

namespace zava {

q7kdatabase::DBRes LocalExportDataXml(q7kdatabase::Maps& maps, const char16_t* map, int layerNumber,
                                      const char16_t* file);
q7kdatabase::DBRes LocalExportLocalizationPoints(q7kdatabase::Maps& maps, const char16_t* map, int localLayer,
                                                 int wgsLayer, const char16_t* file);

}  // namespace zava
