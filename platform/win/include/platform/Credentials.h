// Stored passwords protected for the current user, in place of the
// platform's per-user data protection: AES-256-GCM with a random key kept in
// a file only the user can read (<config folder>/Corvane GNSS/secret.key,
// mode 0600; $MZ_SECRET_KEY_FILE moves it). A protected value reads
// "enc1:" followed by the Base64 of nonce, cipher text and tag; a value
// without that prefix is one stored in clear by an earlier version and is
// read as it is. A value protected under another key (another user, a lost
// key file) cannot be read back and must be entered again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class CredentialStore {
public:
    // The current user's store.
    static CredentialStore& CurrentUser();
    explicit CredentialStore(std::filesystem::path keyFile);

    // "enc1:..."; an empty text stays empty. Throws std::runtime_error when
    // no key can be made or read.
    std::string Protect(std::string_view clear);
    // The clear text; a value without the prefix as it is; nullopt when a
    // protected value does not open with this user's key.
    std::optional<std::string> Unprotect(std::string_view stored);
    static bool IsProtected(std::string_view stored);
    const std::filesystem::path& KeyFile() const { return keyFile_; }

private:
    const std::string& Key();
    std::filesystem::path keyFile_;
    std::string key_;
};

}  // namespace platform
