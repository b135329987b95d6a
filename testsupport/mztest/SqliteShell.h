// The sqlite3 program run on a database file, for tests that read back what
// the code under test stored (or add a trigger that makes a write fail)
// while the code keeps its own connection open. The statement goes in
// double quotes: it must not contain any.
#pragma once

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace mztest {

inline std::string Sqlite3(const std::filesystem::path& file, const std::string& sql) {
    std::string out;
    if (FILE* p = ::popen(("sqlite3 '" + file.string() + "' \"" + sql + "\"").c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

// Several statements or dot-commands in one run, their outputs one after
// the other.
inline std::string Sqlite3(const std::filesystem::path& file, std::initializer_list<std::string> commands) {
    std::string line = "sqlite3 '" + file.string() + "'";
    for (const auto& c : commands) line += " \"" + c + "\"";
    std::string out;
    if (FILE* p = ::popen(line.c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

}  // namespace mztest
