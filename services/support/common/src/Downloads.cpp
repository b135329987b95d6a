#include "Downloads.h"

#include "corvane/ServeFrame.h"
#include "utils/DurableReplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <system_error>

namespace corvane::support {

namespace {

void RemoveAll(const std::vector<DuzoVEVU::Plugin::Writer::StagedFile>& staged) {
    for (const auto& file : staged) std::remove(file.path.c_str());
}

}  // namespace

bool CommitDownloads(DuzoVEVU::Plugin::Writer::FileStreamWriter& writer, const std::string& folder,
                     const std::vector<ExpectedFile>& files, std::string& error) {
    std::string base;
    if (!helpers::NormalizeFolder(folder.c_str(), base)) {
        error = "No download folder is set";
        return false;
    }
    std::vector<DuzoVEVU::Plugin::Writer::StagedFile> staged;
    for (const auto& expected : files) {
        DuzoVEVU::Plugin::Writer::StagedFile file;
        if (!DuzoVEVU::Plugin::Writer::IsPlainFileName(expected.name)) {
            error = "Download refused: \"" + expected.name + "\" is not a plain file name";
        } else if (!writer.TakeStaged(expected.id.c_str(), file)) {
            error = "Attachment " + expected.id + " did not arrive whole";
        } else if (static_cast<std::uint64_t>(file.size) != expected.size) {
            error = "Attachment " + expected.id + " holds " + std::to_string(file.size) + " bytes, the reply announces " +
                    std::to_string(expected.size);
        } else if (::strcasecmp(file.md5.c_str(), expected.md5.c_str()) != 0) {
            error = "Attachment " + expected.id + " does not match its MD5";
        } else {
            staged.push_back(file);
            continue;
        }
        if (!file.path.empty()) staged.push_back(file);
        RemoveAll(staged);
        return false;
    }
    for (std::size_t i = 0; i < staged.size(); ++i) {
        // Synced before the rename so that a power cut leaves the old file or the whole new one.
        std::error_code ec;
        if (!durable::SyncFile(staged[i].path, ec) || std::rename(staged[i].path.c_str(), (base + files[i].name).c_str()) != 0) {
            error = "Download cannot be stored as " + base + files[i].name + ": " +
                    (ec ? ec.message() : std::string(std::strerror(errno)));
            for (std::size_t j = 0; j < i; ++j) std::remove((base + files[j].name).c_str());
            RemoveAll({staged.begin() + static_cast<std::ptrdiff_t>(i), staged.end()});
            return false;
        }
    }
    std::error_code ec;
    durable::SyncFolder(base, ec);
    return true;
}

}  // namespace corvane::support
