// MapInfo CoordSys clauses and PROJ.4 texts, parsed without a database.
#include "coordsys/legacy/LegacyBridges.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qvx::MapInfoClause clause;
    int unit = 0;
    if (qvx::ParseMapInfoClause(text, clause, unit)) {
        // A parsed clause holds numbers only.
        if (!std::isfinite(clause.System.L0) || !std::isfinite(clause.System.FalseEasting)) std::abort();
    }
    qvx::Proj4Values values;
    qvx::GeoTiffDefinition geotiff;
    geotiff.nParms = static_cast<int>(size % 12);  // also past the ten slots: clamped
    geotiff.CTProjection = static_cast<int>(size % 30);
    if (qvx::ParseProj4Text(text, &geotiff, values) && values.ToWgs84Count != 0 && values.ToWgs84Count != 3 &&
        values.ToWgs84Count != 7)
        std::abort();
    return 0;
}
