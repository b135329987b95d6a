// The one database file of a maps fuzz target: a temporary folder made once, the
// input written as the file (with no journal left from the last run), and
// the file's bytes read back.
#pragma once

#include "mztest/TestFolder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace fuzzmap {

inline const std::string& Folder() {
    static const std::string folder = [] { return mztest::MakeTempFolder("mapdb-fuzz").string(); }();
    return folder;
}

inline std::u16string WideFolder() { return std::u16string(Folder().begin(), Folder().end()); }

inline std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the input as the file of that name and answers its path.
inline std::string WriteMapFile(const std::string& bytes, const char* name = "data.db") {
    const std::string file = Folder() + "/" + name;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) std::remove((file + suffix).c_str());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
}

}  // namespace fuzzmap
