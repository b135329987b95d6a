#include "platform/Credentials.h"

#include "platform/ShellFolders.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "enc1:";
constexpr int kKeySize = 32, kNonceSize = 12, kTagSize = 16;

std::mutex& StoreLock() {
    static std::mutex m;
    return m;
}

std::string B64Encode(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::optional<std::string> B64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3 + 1, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    size_t size = static_cast<size_t>(n);
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
    out.resize(size);
    return out;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

CredentialStore& CredentialStore::CurrentUser() {
    static CredentialStore store([] {
        if (const char* f = std::getenv("MZ_SECRET_KEY_FILE"); f && *f) return fs::path(f);
        return GetSpecialFolder(SpecialFolder::Config) / "Corvane GNSS" / "secret.key";
    }());
    return store;
}

CredentialStore::CredentialStore(fs::path keyFile) : keyFile_(std::move(keyFile)) {}

const std::string& CredentialStore::Key() {
    if (!key_.empty()) return key_;
    std::string key(kKeySize, '\0');
    const int fd = ::open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        struct stat st {};
        const bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
                        ::read(fd, key.data(), kKeySize) == kKeySize;
        ::close(fd);
        if (!ok) throw std::runtime_error("The key file " + keyFile_.string() + " is not the user's own 32-byte key");
        key_ = key;
        return key_;
    }
    std::string error;
    if (!EnsureDir(keyFile_.parent_path(), &error)) throw std::runtime_error(error);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeySize) != 1)
        throw std::runtime_error("No random key could be made");
    // O_EXCL: a second process making the key at the same time keeps the first.
    const int out = ::open(keyFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        if (errno == EEXIST) return Key();
        throw std::runtime_error("Can't create the key file " + keyFile_.string());
    }
    const bool written = ::write(out, key.data(), kKeySize) == kKeySize && ::fsync(out) == 0;
    ::close(out);
    if (!written) throw std::runtime_error("Can't write the key file " + keyFile_.string());
    key_ = key;
    return key_;
}

bool CredentialStore::IsProtected(std::string_view stored) { return stored.substr(0, kPrefix.size()) == kPrefix; }

std::string CredentialStore::Protect(std::string_view clear) {
    if (clear.empty()) return {};
    std::lock_guard<std::mutex> g(StoreLock());
    const std::string& key = Key();
    std::string blob(kNonceSize + clear.size() + kTagSize, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    if (RAND_bytes(nonce, kNonceSize) != 1) throw std::runtime_error("No random nonce could be made");
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nonce + kNonceSize, &len, reinterpret_cast<const unsigned char*>(clear.data()),
                          static_cast<int>(clear.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), nonce + kNonceSize + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, nonce + kNonceSize + clear.size()) != 1)
        throw std::runtime_error("The password could not be protected");
    return std::string(kPrefix) + B64Encode(blob);
}

std::optional<std::string> CredentialStore::Unprotect(std::string_view stored) {
    if (!IsProtected(stored)) return std::string(stored);
    const auto blob = B64Decode(stored.substr(kPrefix.size()));
    if (!blob || blob->size() < static_cast<size_t>(kNonceSize + kTagSize)) return std::nullopt;
    std::lock_guard<std::mutex> g(StoreLock());
    std::string key;
    try {
        key = Key();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(blob->data());
    const int textSize = static_cast<int>(blob->size()) - kNonceSize - kTagSize;
    std::string clear(static_cast<size_t>(textSize), '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    std::vector<unsigned char> tag(b + kNonceSize + textSize, b + blob->size());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), b) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(clear.data()), &len, b + kNonceSize, textSize) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(clear.data()) + len, &len) != 1)
        return std::nullopt;
    return clear;
}

}  // namespace platform
