// The data quality (gnss/quality/DataQuality.h) of a receiver's observations as
// the project keeps them: one imported file or one record set, with the
// project's broadcast orbits for the expected observations. Files on disk
// are read without a project (gnss/quality/QualityOfFiles.h), the better
// source: the project keeps a phase within 100 m of
// its code by whole cycles, so a jump larger than that (a receiver's
// reacquisition) shows in a record set only as what is left of it, less
// than half a wavelength a band; and it keeps codes other than the first
// of a satellite to the centimetre.
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/quality/DataQuality.h"

#include <cstdint>
#include <string>

namespace qvx {

// The epochs of one record set (RecID) or, with RecID 0, of one file (FileID).
struct QualitySource {
    int32_t RecID = 0;
    int32_t FileID = 0;
    std::string Name;
};

gnss::quality::QualityResult ComputeQuality(TXNV_Database& project, TXNV_Database& param, const QualitySource& source,
                                            const gnss::quality::QualitySettings& settings = {});

}  // namespace qvx
