// Protected passwords: round trip, clear values of earlier versions, the
// key file's mode, values that do not open, and no clear text in the value.
#include "platform/Credentials.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using platform::CredentialStore;

namespace {
struct TempDir {
    fs::path path;
    TempDir() {
        std::string t = (fs::temp_directory_path() / "cred-XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};
}  // namespace

TEST(Credentials, ProtectAndUnprotect) {
    TempDir dir;
    CredentialStore store(dir.path / "sub" / "secret.key");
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
    CredentialStore other(dir.path / "other.key");
    EXPECT_EQ(other.Unprotect(a), std::nullopt);
    std::string damaged = a;
    damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
    EXPECT_EQ(store.Unprotect(damaged), std::nullopt);
    EXPECT_EQ(store.Unprotect(a.substr(0, 12)), std::nullopt);
    EXPECT_EQ(store.Unprotect("enc1:!!!!"), std::nullopt);
}

TEST(Credentials, KeyFileOthersCanReadIsRefused) {
    TempDir dir;
    const fs::path key = dir.path / "secret.key";
    {
        std::ofstream f(key, std::ios::binary);
        f << std::string(32, 'k');
    }
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    CredentialStore store(key);
    EXPECT_THROW(store.Protect("x"), std::runtime_error);
}
