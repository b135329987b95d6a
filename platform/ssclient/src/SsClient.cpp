#include "platform/SsClient.h"

#include "corvane/exchange/Services.h"
#include "utils/DurableReplace.h"
#include "utils/TempFolder.h"
#include "utils/ValueConversion.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#define SSCLIENT_EXPORT __attribute__((visibility("default")))

namespace {

namespace ss = corvane::shared_storage;

struct TContext {
    std::unique_ptr<ss::client::ISharedStorageService> client;
    std::mutex lock;
    std::string error;
    // A private folder the client receives files in before they are moved.
    std::string staging;
    ~TContext() {
        client.reset();
        std::error_code ec;
        if (!staging.empty()) std::filesystem::remove_all(staging, ec);
    }
};

std::mutex g_lock;
int32_t g_next = 0;
std::map<int32_t, std::shared_ptr<TContext>>& Contexts() {
    static std::map<int32_t, std::shared_ptr<TContext>> m;
    return m;
}

std::shared_ptr<TContext> Find(int32_t id) {
    std::lock_guard<std::mutex> g(g_lock);
    const auto it = Contexts().find(id);
    return it == Contexts().end() ? nullptr : it->second;
}

std::string Utf8(const char16_t* s) { return s ? Util::Utf16ToUtf8(s) : std::string(); }

class TProgress : public corvane::callback::ICallbackProgress {
public:
    explicit TProgress(ssclient_Progress callback) : callback_(callback) {}
    void OnStart(unsigned int) override {}
    void OnProgress(const unsigned int& done, const unsigned int&) override {
        if (callback_) callback_(static_cast<int64_t>(done), 0);
    }
    void OnFinish(unsigned int) override {}

private:
    ssclient_Progress callback_;
};

void KeepError(TContext& c, const char* fallback) {
    const char* text = c.client ? c.client->GetLastError() : nullptr;
    c.error = text && *text ? text : fallback;
}

}  // namespace

extern "C" {

SSCLIENT_EXPORT int32_t ssclient_Create(void) {
    try {
        auto c = std::make_shared<TContext>();
        if (corvane::client::IExchangeClientFactory* factory = CreateExchangeClientFactory()) {
            c->client.reset(factory->CreateSharedStorageService(""));
            DestroyExchangeClientFactory(factory);
        }
        if (!c->client) return 0;
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) return 0;
        const std::filesystem::path staging = utils::MakeTempFolder(base, "ssclient.", ec);
        if (ec) return 0;
        c->staging = staging.string();
        if (!c->client->SetTempFolder(c->staging.c_str())) return 0;
        std::lock_guard<std::mutex> g(g_lock);
        const int32_t id = ++g_next;
        Contexts()[id] = std::move(c);
        return id;
    } catch (...) {
        return 0;
    }
}

SSCLIENT_EXPORT int32_t ssclient_SetURL(int32_t context, const char16_t* url) {
    const std::shared_ptr<TContext> c = Find(context);
    if (!c) return 0;
    std::lock_guard<std::mutex> g(c->lock);
    try {
        if (c->client->SetURL(Utf8(url).c_str())) return 1;
        KeepError(*c, "Can't set URL");
    } catch (...) {
        c->error = "Can't set URL";
    }
    return 0;
}

SSCLIENT_EXPORT int32_t ssclient_DownloadFile(int32_t context, const char16_t* remoteName, const char16_t* localPath,
                                              ssclient_Progress progress) {
    const std::shared_ptr<TContext> c = Find(context);
    if (!c) return 0;
    std::lock_guard<std::mutex> g(c->lock);
    const std::string local = Utf8(localPath);
    // Received beside its name and put in place, synced, only when whole.
    std::error_code ec;
    try {
        durable::Replacement part(local);
        TProgress p(progress);
        if (!c->client->DownloadFile(Utf8(remoteName).c_str(), part.Path().c_str(), &p)) {
            KeepError(*c, "Download failed");
            return 0;
        }
        if (!part.Commit(ec)) {
            c->error = "Can't write " + local + ": " + ec.message();
            return 0;
        }
    } catch (const std::system_error& e) {
        c->error = std::string("Can't write ") + local + ": " + e.what();
        return 0;
    } catch (...) {
        c->error = "Download failed";
        return 0;
    }
    return 1;
}

SSCLIENT_EXPORT void ssclient_GetLastError(int32_t context, const char** text, int32_t* length) {
    const std::shared_ptr<TContext> c = Find(context);
    if (text) *text = c ? c->error.c_str() : "";
    if (length) *length = c ? static_cast<int32_t>(c->error.size()) : 0;
}

SSCLIENT_EXPORT void ssclient_Destroy(int32_t context) {
    std::shared_ptr<TContext> c;
    {
        std::lock_guard<std::mutex> g(g_lock);
        const auto it = Contexts().find(context);
        if (it == Contexts().end()) return;
        c = std::move(it->second);
        Contexts().erase(it);
    }
}
}
