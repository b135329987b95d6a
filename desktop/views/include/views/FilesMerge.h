// The imported receiver files of a project with their receiver and time
// span, and the grouping of a selection into merges: files of one receiver
// whose spans do not overlap go into the first selected file of the group.
#pragma once

#include "gnss/TimeScales.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;

struct RMergeFileRow {
    int32_t FileID = 0;
    std::string FileName, FilePath;                        // the name part and the folder part of the stored name
    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0;  // first and last epoch; 0 for a file without epochs
    std::string Receiver;                                  // the receiver number
};

// The files of tables RinexFiles, Receiver and Epochs, their names ending in
// suffix (empty for the open project; the linked tables of another project
// otherwise). A suffix of other characters than letters, digits and '_' is
// refused (it names tables).
std::vector<RMergeFileRow> LoadMergeFiles(TXNV_Database& project, const std::string& suffix = {});

// The merges of a selection (in selection order): the first row left starts
// a group, every later row of the same receiver text whose span does not
// overlap the first one's (spans that only touch do not) joins it; the group
// is taken out and the next one starts. A group of one file is a group too.
std::vector<std::vector<int32_t>> GroupFilesToMerge(const std::vector<RMergeFileRow>& selected);

}  // namespace qvx
