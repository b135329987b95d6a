// Temporary folders, an emulated controller, job fixtures built with the job
// database, and small helpers for the field-software link's tests.
#pragma once

#include "QuilloImplementation.h"

#include "platform/Rapi.h"
#include "storage/JobDB.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fieldlinktest {

namespace fs = std::filesystem;

fs::path MakeTempDir(const std::string& tag);
std::u16string U16(const std::string& s);
std::string U8(const std::u16string& s);
std::string ReadFile(const fs::path& p);
void WriteFile(const fs::path& p, const std::string& bytes);
// Runs a shell command; its standard output. status gets the exit status.
std::string Shell(const std::string& command, int* status = nullptr);
std::vector<std::string> Lines(const std::string& text);   // CR LF or LF line ends
std::vector<std::string> Fields(const std::string& line);  // split at TAB

// What the fixture job holds, for the checks.
struct JobFixture {
    int basePointId = 0;   // survey point measured from base 1
    int codedPointId = 0;  // design point with code TREE
    int polygonId = 0;
};

// A job of the field software: survey points on two RTK bases, a coded design
// point, a polygon over three points, a media file and a transformation.
JobFixture MakeJob(const fs::path& file, const std::u16string& receiver = u"A&B <x>");

// An emulated controller in a folder of its own.
class Controller {
public:
    Controller();
    ~Controller();
    void Put(const std::string& devicePath, const std::string& bytes);
    void SetRtkValue(const std::u16string& value);
    fs::path Host(const std::string& devicePath) const;
    fs::path root;
    std::shared_ptr<platform::rapi::FolderDevice> device;
};

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    fs::path work;
    Controller controller;
    std::unique_ptr<fieldlink::CQuilloImplementation> link;
};

}  // namespace fieldlinktest
