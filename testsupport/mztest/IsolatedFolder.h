// Folders of a test process's own: the current user's and the machine-wide
// registry stores and the documents folder are pointed into one folder, so
// that a test, benchmark or fuzz target never reads or writes the user's own
// settings and parallel runs never share them.
#pragma once

#include "mztest/TestFolder.h"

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

// A fresh folder named from the prefix, holding the settings;
// removed with the object, which puts the settings back where they were.
class IsolatedFolder {
public:
    explicit IsolatedFolder(const std::string& prefix) : path_(MakeTempFolder(prefix)) {
        for (Saved& s : saved_) {
            const char* v = getenv(s.name);
            s.had = v != nullptr;
            if (v) s.value = v;
        }
        KeepSettingsIn(path_);
    }
    ~IsolatedFolder() {
        for (const Saved& s : saved_) {
            if (s.had)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    IsolatedFolder(const IsolatedFolder&) = delete;
    IsolatedFolder& operator=(const IsolatedFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    struct Saved {
        const char* name;
        bool had = false;
        std::string value;
    };
    std::filesystem::path path_;
    Saved saved_[3] = {{"MZ_REGISTRY_FILE", false, {}}, {"MZ_COMMON_APPDATA_DIR", false, {}}, {"MZ_DOCUMENTS_DIR", false, {}}};
};

}  // namespace mztest
