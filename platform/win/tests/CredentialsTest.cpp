// Protected passwords: round trip, clear values of earlier versions, the
// key file's mode, values that do not open, and no clear text in the value.
#include "platform/Credentials.h"

#include <gtest/gtest.h>

#include "mztest/IsolatedFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using platform::CredentialStore;

namespace {
// A fresh folder of the test's own, removed with it.
struct TempDir : mztest::IsolatedFolder {
    TempDir() : IsolatedFolder("cred-") {}
};
}  // namespace

TEST(Credentials, ProtectAndUnprotect) {
    TempDir dir;
    CredentialStore store(dir.Path() / "sub" / "secret.key");
    const std::string a = store.Protect("s3cr3t;pässword");
    EXPECT_TRUE(CredentialStore::IsProtected(a));
    EXPECT_EQ(a.find("s3cr3t"), std::string::npos);
    EXPECT_EQ(store.Unprotect(a), "s3cr3t;pässword");
    // A new nonce each time.
    EXPECT_NE(store.Protect("s3cr3t;pässword"), a);
    EXPECT_EQ(store.Protect(""), "");
    // Clear values of earlier versions read as they are.
    EXPECT_EQ(store.Unprotect("plain"), "plain");
    EXPECT_EQ(store.Unprotect(""), "");
    struct stat st {};
    ASSERT_EQ(stat(store.KeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(fs::file_size(store.KeyFile()), 32u);

    // The same key file opens the value in another store object (a later run).
    CredentialStore later(store.KeyFile());
    EXPECT_EQ(later.Unprotect(a), "s3cr3t;pässword");
    // Another key, a damaged value, a cut value: nothing comes back.
    CredentialStore other(dir.Path() / "other.key");
    EXPECT_EQ(other.Unprotect(a), std::nullopt);
    std::string damaged = a;
    damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
    EXPECT_EQ(store.Unprotect(damaged), std::nullopt);
    EXPECT_EQ(store.Unprotect(a.substr(0, 12)), std::nullopt);
    EXPECT_EQ(store.Unprotect("enc1:!!!!"), std::nullopt);
}

TEST(Credentials, KeyFileOthersCanReadIsRefused) {
    TempDir dir;
    const fs::path key = dir.Path() / "secret.key";
    {
        std::ofstream f(key, std::ios::binary);
        f << std::string(32, 'k');
    }
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    CredentialStore store(key);
    EXPECT_THROW(store.Protect("x"), std::runtime_error);
}
