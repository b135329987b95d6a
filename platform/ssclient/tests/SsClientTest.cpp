// ssclient's download from a shared storage on loopback, killed at random
// moments over an older file of its name: the local file is the older one
// or the whole download, never a part; a failed one leaves the older file.
#include "platform/SsClient.h"

#include "ServiceTestHost.h"
#include "mztest/KillHarness.h"

using namespace mztest;

namespace {

class SsClient : public ExchangeHost {
protected:
    void SetUp() override {
        ExchangeHost::SetUp();
        context = ssclient_Create();
        ASSERT_NE(context, 0);
        const std::u16string u(url.begin(), url.end());
        ASSERT_EQ(ssclient_SetURL(context, u.c_str()), 1);
    }
    void TearDown() override {
        ssclient_Destroy(context);
        ExchangeHost::TearDown();
    }
    bool Download(const std::string& remote, const fs::path& to) {
        const std::u16string r(remote.begin(), remote.end());
        const std::string p = to.string();
        const std::u16string l(p.begin(), p.end());
        return ssclient_DownloadFile(context, r.c_str(), l.c_str(), nullptr) == 1;
    }
    int32_t context = 0;
};

}  // namespace

TEST_F(SsClient, AKilledDownloadLeavesTheOlderFileOrTheWholeOne) {
    const std::string bytes = RandomBytes(6 << 20, 11), older = "an older file\n";
    WriteFile(root / "job.bin", bytes);
    const fs::path local = temp.path() / "local";
    fs::create_directories(local);
    const fs::path out = local / "job.bin";
    WriteFile(out, older);
    EXPECT_FALSE(Download("missing.bin", out));
    EXPECT_EQ(ReadFile(out), older);
    mztest::KillAtRandomMoments(
        20,
        [&](int) {
            if (!Download("job.bin", out)) throw std::runtime_error("download failed");
        },
        [&](const mztest::KillRun& run) {
            if (run.round == 0) ASSERT_EQ(run.exitCode, 0);
            const std::string now = ReadFile(out);
            EXPECT_TRUE(now == older || now == bytes) << run.When() << ": " << now.size() << " bytes";
            WriteFile(out, older);
        });
}
