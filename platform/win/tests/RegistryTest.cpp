#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::Registry;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("mz-reg-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        file_ = dir_ / "cfg" / "registry.ini";
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_, file_;
};

const char* kKey = "Software\\KWNS\\Morvex Zava\\Settings";

TEST_F(RegistryTest, ValuesRoundTripWithTheirKinds) {
    Registry r(file_);
    ASSERT_TRUE(r.WriteString(kKey, "Language", "Deutsch \"neu\"\n\tÄ"));
    ASSERT_TRUE(r.WriteInteger(kKey, "Count", -42));
    ASSERT_TRUE(r.WriteInt64(kKey, "Big", INT64_MIN));
    ASSERT_TRUE(r.WriteFloat(kKey, "Scale", 0.1));
    ASSERT_TRUE(r.WriteBinary(kKey, "Blob", {0, 255, 16}));

    Registry again(file_);  // a fresh reader sees what the file holds
    EXPECT_EQ(again.ReadString(kKey, "Language", ""), "Deutsch \"neu\"\n\tÄ");
    EXPECT_EQ(again.ReadInteger(kKey, "Count", 0), -42);
    EXPECT_EQ(again.ReadInteger(kKey, "Big", 0), INT64_MIN);
    EXPECT_EQ(again.ReadFloat(kKey, "Scale", 0), 0.1);  // bit-exact
    EXPECT_EQ(*again.ReadBinary(kKey, "Blob"), (std::vector<uint8_t>{0, 255, 16}));
}

TEST_F(RegistryTest, MissingValuesGiveTheDefaultsAndKindsDoNotMix) {
    Registry r(file_);
    EXPECT_EQ(r.ReadString(kKey, "Nothing", "dflt"), "dflt");
    EXPECT_EQ(r.ReadInteger(kKey, "Nothing", 7), 7);
    EXPECT_TRUE(r.ReadBool(kKey, "Nothing", true));
    ASSERT_TRUE(r.WriteString(kKey, "Text", "12"));
    EXPECT_EQ(r.ReadInteger(kKey, "Text", 5), 5);
    EXPECT_FALSE(r.ReadFloat(kKey, "Text").has_value());
}

TEST_F(RegistryTest, KeysAndNamesIgnoreCase) {
    Registry r(file_);
    ASSERT_TRUE(r.WriteString("Software\\KWNS\\Morvex Zava\\Forms\\Main", "Left", "10"));
    ASSERT_TRUE(r.WriteString("software\\kwns\\morvex zava\\forms\\Grid", "Top", "3"));
    EXPECT_EQ(r.ReadString("SOFTWARE\\KWNS\\MORVEX ZAVA\\FORMS\\MAIN", "LEFT", ""), "10");
    EXPECT_TRUE(r.KeyExists("Software\\KWNS"));
    EXPECT_EQ(r.SubKeyNames("Software\\KWNS\\Morvex Zava\\Forms"), (std::vector<std::string>{"Grid", "Main"}));
    ASSERT_TRUE(r.DeleteKey("Software\\KWNS\\Morvex Zava\\Forms"));
    EXPECT_FALSE(r.KeyExists("Software\\KWNS\\Morvex Zava\\Forms\\Main"));
    EXPECT_FALSE(r.KeyExists("Software\\KWNS\\Morvex Zava\\Forms"));
}

TEST_F(RegistryTest, FileIsPrivateToTheUser) {
    Registry r(file_);
    ASSERT_TRUE(r.WriteString(kKey, "GAPIKey", "secret"));
    struct stat st {};
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndTheRestIsKept) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << "[\"A\\\\B\"]\n\"Good\"=dword:5\n\"Bad\"=dword:5x\n\"Half\"=sz:\"unterminated\n"
                            "garbage line\n\"Hex\"=hex:0g\n\"Ok\"=sz:\"yes\"\n";
    Registry r(file_);
    EXPECT_EQ(r.ReadInteger("A\\B", "Good", 0), 5);
    EXPECT_EQ(r.ReadString("A\\B", "Ok", ""), "yes");
    EXPECT_FALSE(r.ValueExists("A\\B", "Bad"));
    EXPECT_FALSE(r.ValueExists("A\\B", "Half"));
    EXPECT_FALSE(r.ValueExists("A\\B", "Hex"));
}

// A writer killed at any moment leaves the old or the new value behind,
// and the next writer clears the temporary files such writers left.
TEST_F(RegistryTest, KilledWriterLeavesOldOrNewValue) {
    Registry seed(file_);
    std::string big(20000, 'x');  // long enough that a write is not one syscall's worth of luck
    ASSERT_TRUE(seed.WriteString(kKey, "Filler", big));
    ASSERT_TRUE(seed.WriteInteger(kKey, "Value", 0));
    for (int round = 0; round < 30; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Registry w(file_);
            for (int i = 1;; ++i) w.WriteInteger(kKey, "Value", i);
        }
        usleep(2000 + round * 500);
        kill(pid, SIGKILL);
        int st;
        waitpid(pid, &st, 0);
        Registry r(file_);
        auto v = r.ReadInteger(kKey, "Value");
        ASSERT_TRUE(v.has_value()) << "round " << round;
        EXPECT_GE(*v, 0);
        EXPECT_EQ(r.ReadString(kKey, "Filler", ""), big);
    }
    auto leftovers = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(file_.parent_path()))
            if (e.path().filename().string().rfind("registry.ini.tmp-", 0) == 0) found.push_back(e.path());
        return found;
    };
    // what the killed writers left, plus one surely stale and one just made
    std::ofstream(file_.string() + ".tmp-stale1") << "x";
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    for (const auto& p : leftovers()) fs::last_write_time(p, old);
    std::ofstream(file_.string() + ".tmp-fresh1") << "x";
    Registry next(file_);
    ASSERT_TRUE(next.WriteInteger(kKey, "Value", -5));
    const auto left = leftovers();
    ASSERT_EQ(left.size(), 1u);  // a file younger than a minute may belong to a writer still at work
    EXPECT_EQ(left[0].filename(), "registry.ini.tmp-fresh1");
    EXPECT_EQ(Registry(file_).ReadInteger(kKey, "Value"), -5);
}

}  // namespace
