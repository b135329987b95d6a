// Temporary folders of tests, benchmarks and fuzz targets: a fresh folder
// (mode 0700) under the system's temporary folder, named from a prefix so a
// folder left by a crashed run tells whose it is.
#pragma once

#include "utils/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace mztest {

// A new folder "<temp>/<prefix>XXXXXX"; raises std::system_error when it
// cannot be made. The caller removes it.
inline std::filesystem::path MakeTempFolder(const std::string& prefix) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    return utils::MakeTempFolder(base, prefix);
}

// A folder removed with its contents with the object.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "mztest-") : path_(MakeTempFolder(prefix)) {}
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The path of a file in the folder.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // Writes bytes as a file of the folder; its path.
    std::string Write(const std::string& name, std::string_view bytes) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

private:
    std::filesystem::path path_;
};

}  // namespace mztest
