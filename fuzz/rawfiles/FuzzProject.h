// What the import fuzz targets share: databases copied once per run from the
// generated templates, and each input written to a file of its own that the
// reader opens like any imported file.
#pragma once

#include "core/Database.h"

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

inline std::unique_ptr<qvx::TXNV_Database> CopyOf(const char* templateFile, std::string_view tag,
                                                  std::string_view extension) {
    const std::string path = TempPath(tag, extension);
    std::filesystem::copy_file(templateFile, path, std::filesystem::copy_options::overwrite_existing);
    return qvx::TXNV_Database::Create(path, "");
}

inline void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzzproject
