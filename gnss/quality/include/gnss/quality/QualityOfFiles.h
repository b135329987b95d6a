// The data quality (DataQuality.h) of receiver files on disk, read straight
// through gnss/files into the computation: RINEX 2, 3 and 4 observation
// files, plain, compact (Hatanaka) or packed (gzip, bzip2, compress), with
// the broadcast orbits of the RINEX navigation files among them; u-blox
// logs and RTCM 3 streams with the ephemerides they carry.
// Method: each observation goes into the program's slots as the desktop's
// import keeps it (a band's best tracking attribute, phases in metres of
// their carrier, an epoch off its interval grid moved onto it by its
// Doppler, repeated epochs and copied satellites left out), then into the
// computation with the orbits' elevations; no project, no temporary file.
// Limits: a packed or compact file, a log and a stream are held in memory,
// at most 4 GiB of text; a packed file unpacks to at most 1000 times its
// size (past 1 MiB), a compact one restores to as much and 1 GiB, within
// one call's unpacking budget (2 GiB); zip archives, native logs, CMR and
// packed logs or streams, and files of no kind read here are refused by
// name. A log or stream without a station position is placed by a code
// position of its first epochs (no atmosphere: tens of metres).
#pragma once

#include "gnss/quality/DataQuality.h"

#include <functional>
#include <string>
#include <vector>

namespace gnss::quality {

struct QualityFileOptions {
    // Each epoch of an observation file, log or stream as the computation
    // takes it (with the orbits' elevations), for callers that run it again
    // on changed copies (the slip tests of injected slips).
    std::function<void(const QualityEpoch&)> EpochTap;
};

// Every observation file among the names gets a result, in the order given;
// the navigation files among them (and, for a RINEX 2 observation file, its
// navigation file of the same name beside it) give the orbits. A file that
// cannot be read gets a result whose Error says why and no epochs.
std::vector<QualityResult> QualityOfFiles(const std::vector<std::string>& files, const QualitySettings& settings = {},
                                          const QualityFileOptions& options = {});

}  // namespace gnss::quality
