// Helpers of the grid-model tests: a private temporary folder and writers of
// little-endian binary grid files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "CSTransBase.h"
#include "grids/DMFilePool.h"
#include "mztest/TestFolder.h"

namespace models_test {

class TempDir : public mztest::TempFolder {
public:
    TempDir() : TempFolder("crsmath-models-"), path_(Path().string()) {}

    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
    std::string write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
        const std::string target = file(name);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return target;
    }
    std::string write(std::string_view name, std::string_view text) const {
        return write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }

private:
    std::string path_;
};

// A test whose models find their files in a private data folder, with an
// empty pool before and after.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        DMFilePool::Clear();
        SpacialReferencing::CSTransBase::SetDataPathUtf8(dir.path().c_str());
    }
    void TearDown() override {
        DMFilePool::Clear();
        SpacialReferencing::CSTransBase::SetDataPathUtf8("");
    }
    TempDir dir;
};

// Appends values in little-endian order (the machine's order on x86-64).
class Bytes {
public:
    template <class T>
    Bytes& put(T value) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        data.insert(data.end(), p, p + sizeof value);
        return *this;
    }
    Bytes& text(std::string_view s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& zeros(std::size_t n) {
        data.insert(data.end(), n, 0);
        return *this;
    }
    template <class T>
    Bytes& at(std::size_t offset, T value) {
        if (data.size() < offset + sizeof value) data.resize(offset + sizeof value);
        std::memcpy(data.data() + offset, &value, sizeof value);
        return *this;
    }
    std::vector<std::uint8_t> data;
};

// Mappings of path in this process (lines of /proc/self/maps naming it).
inline int mappingsOf(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    const std::string canonical = std::filesystem::canonical(path).string();
    int count = 0;
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() >= canonical.size() && line.compare(line.size() - canonical.size(), canonical.size(), canonical) == 0) {
            ++count;
        }
    }
    return count;
}

}  // namespace models_test
