// Folders of a test process's own: the current user's and the machine-wide
// registry stores and the documents folder are pointed into one folder, so
// that a test, benchmark or fuzz target never reads or writes the user's own
// settings and parallel runs never share them.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace mztest {

inline void KeepSettingsIn(const std::filesystem::path& root) {
    setenv("MZ_REGISTRY_FILE", (root / "registry.ini").c_str(), 1);
    setenv("MZ_COMMON_APPDATA_DIR", (root / "Common").c_str(), 1);
    setenv("MZ_DOCUMENTS_DIR", (root / "Documents").c_str(), 1);
}

// A fresh folder under /tmp named from the prefix, holding the settings;
// removed with the object.
class IsolatedFolder {
public:
    explicit IsolatedFolder(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "XXXXXX";
        path_ = mkdtemp(pattern.data());
        KeepSettingsIn(path_);
    }
    ~IsolatedFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    IsolatedFolder(const IsolatedFolder&) = delete;
    IsolatedFolder& operator=(const IsolatedFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace mztest
