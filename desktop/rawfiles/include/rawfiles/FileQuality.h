// The data quality (gnss/quality/DataQuality.h) of a receiver's observations as
// the project keeps them: one imported file or one record set, with the
// project's broadcast orbits for the expected observations; and of RINEX
// files on disk, read through the import's reader, whose epochs go
// straight into the computation (a private temporary project holds the
// navigation files, read first whatever the order given), and of u-blox
// logs and RTCM 3 streams, imported by the import's own stream reader into
// that project (their ephemerides with them) and taken from there.
// A file is the better source: the project keeps a phase within 100 m of
// its code by whole cycles, so a jump larger than that (a receiver's
// reacquisition) shows in a record set only as what is left of it, less
// than half a wavelength a band; and it keeps codes other than the first
// of a satellite to the centimetre.
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/quality/DataQuality.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvx {

// The epochs of one record set (RecID) or, with RecID 0, of one file (FileID).
struct QualitySource {
    int32_t RecID = 0;
    int32_t FileID = 0;
    std::string Name;
};

gnss::quality::QualityResult ComputeQuality(TXNV_Database& project, TXNV_Database& param, const QualitySource& source,
                                            const gnss::quality::QualitySettings& settings = {});

// Every observation file among the names gets a result, in the order given;
// the navigation files among them (and, for a RINEX 2 observation file, its
// navigation file of the same name beside it) give the orbits. A file that
// cannot be read gets a result whose first note says why and no epochs.
// Where the templates are; empty: beside the running program.
struct QualityFileOptions {
    std::string ProjectTemplate;  // of the temporary project
    std::string ParamTemplate;
    // Each epoch of an observation file, log or stream as the computation
    // takes it (with the orbits' elevations), for callers that run it again
    // on changed copies (the slip tests of injected slips).
    std::function<void(const gnss::quality::QualityEpoch&)> EpochTap;
};
std::vector<gnss::quality::QualityResult> ComputeFileQuality(const std::vector<std::string>& files,
                                                             const gnss::quality::QualitySettings& settings = {},
                                                             const QualityFileOptions& options = {});

}  // namespace qvx
