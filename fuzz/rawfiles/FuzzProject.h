// What the import fuzz targets share: a file name of each target's process in
// the temporary folder, where it keeps its copies of the generated templates
// (mztest/ProjectCopy.h) and writes each input for the reader to open like
// any imported file.
#pragma once

#include "mztest/ProjectCopy.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzzproject {

// A file in the temporary folder named after the target and this process.
inline std::string TempPath(std::string_view tag, std::string_view extension) {
    return (std::filesystem::temp_directory_path() /
            ("fuzz-" + std::string(tag) + "-" + std::to_string(getpid()) + std::string(extension)))
        .string();
}

inline void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzzproject
