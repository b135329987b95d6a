// Received attachments checked against what the reply announces before they
// take their names in the download folder: a file that did not arrive whole,
// or whose size or MD5 differ, is removed and fails the call.
#pragma once

#include "corvane/Plugins.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::support {

struct ExpectedFile {
    std::string id;    // content id of the attachment
    std::string name;  // final name inside the folder
    std::uint64_t size = 0;
    std::string md5;  // hex, any letter case
};

// True when every expected file is whole and matches: each then takes its
// name in folder (replacing an older file of that name). Otherwise nothing is
// kept and error says why.
bool CommitDownloads(DuzoVEVU::Plugin::Writer::FileStreamWriter& writer, const std::string& folder,
                     const std::vector<ExpectedFile>& files, std::string& error);

}  // namespace corvane::support
