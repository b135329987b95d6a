// A temporary folder for one database test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class DatabaseTestDir {
public:
    DatabaseTestDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "core-db-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~DatabaseTestDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};
