// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include "microutil/Utf8.h"
#include "utils/Text.h"

#include "mztest/TestFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace microutil_test {

class TempDir : public mztest::TempFolder {
public:
    explicit TempDir(std::string_view prefix = "microutil-") : TempFolder(std::string(prefix)) {}

    const std::filesystem::path& path() const { return Path(); }
    std::filesystem::path operator/(const std::string& name) const { return Path() / name; }
};

// A path as the library's interfaces take it.
inline std::u16string U(const std::filesystem::path& p) { return text::Utf8ToUtf16(p.string()); }

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace microutil_test
