// Temporary job folders, a recording message box and sqlite3-shell helpers
// for the job database tests.
#pragma once

#include "storage/JobDB.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace storagetest {

std::filesystem::path MakeTempDir();
std::u16string U16(const std::string& s);
std::string U8(const std::u16string& s);
// Runs the sqlite3 shell on a file with the given input; its standard output.
std::string Sqlite3(const std::filesystem::path& db, const std::string& input);
std::string ReadFile(const std::filesystem::path& p);

class RecordingMessageBox : public IMessageBox {
public:
    int ShowMessage(const std::u16string& text, const std::u16string& caption, int type, int icon) override {
        texts.push_back(text);
        captions.push_back(caption);
        return answer;
    }
    std::vector<std::u16string> texts;
    std::vector<std::u16string> captions;
    int answer = mb::IDOK;
};

class JobTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::u16string JobPath(const std::string& name) const { return U16((dir / name).string()); }

    std::filesystem::path dir;
    CJobDB job;
    RecordingMessageBox box;
};

}  // namespace storagetest
