// The SHS_ functions over the exchange services' shared-storage client.
#include "SharedStorageFlat.h"

#include "HostText.h"
#include "corvane/exchange/Services.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <string>

static_assert(sizeof(SHS_FileItem) == 336, "SHS_FileItem is a 336-byte record");
static_assert(offsetof(SHS_FileItem, FileName) == 0);
static_assert(offsetof(SHS_FileItem, FilePath) == 60);
static_assert(offsetof(SHS_FileItem, FileSize) == 320);
static_assert(offsetof(SHS_FileItem, IsFolder) == 328);

namespace ss = corvane::shared_storage;

struct SHS_Context {
    std::unique_ptr<ss::client::ISharedStorageService> client;
    std::string errorText;
};

namespace {

bool Usable(const SHS_Context* context) { return context && context->client; }

class CallbackProgress : public corvane::callback::ICallbackProgress {
public:
    explicit CallbackProgress(SHS_ProgressCallback callback) : callback_(callback) {}
    void OnStart(unsigned int) override {}
    void OnProgress(const unsigned int& done, const unsigned int& total) override { callback_(done, total); }
    void OnFinish(unsigned int) override {}

private:
    SHS_ProgressCallback callback_;
};

// Copies a text into a fixed field: cut to the full width, zero-padded.
template <std::size_t N>
void CopyField(char (&field)[N], const std::string& text) {
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

template <typename Transfer>
bool WithProgress(SHS_Context* context, SHS_ProgressCallback callback, Transfer&& transfer) {
    if (!Usable(context)) return false;
    std::unique_ptr<CallbackProgress> progress(callback ? new CallbackProgress(callback) : nullptr);
    return transfer(progress.get());
}

}  // namespace

extern "C" {

// No exception crosses this boundary: allocation failures give the failure value.
SHS_Context* SHS_CreateContext(const char* url) {
    auto* context = new (std::nothrow) SHS_Context;
    if (!context) return nullptr;
    corvane::client::IExchangeClientFactory* factory = CreateExchangeClientFactory();
    if (factory) {
        context->client.reset(factory->CreateSharedStorageService(url));
        DestroyExchangeClientFactory(factory);
    }
    return context;
}

void SHS_DestroyContext(SHS_Context* context) { delete context; }

bool SHS_SetURL(SHS_Context* context, const char* url) { return Usable(context) && context->client->SetURL(url); }

SHS_FileItemList* SHS_FileList(SHS_Context* context, const char* path, const char* mask) {
    if (!Usable(context)) return nullptr;
    ss::FileItemVector items;
    if (!context->client->FileList(path, mask, &items) || items.empty()) return nullptr;
    auto* list = new (std::nothrow) SHS_FileItemList;
    if (!list) return nullptr;
    list->count = static_cast<uint32_t>(items.size());
    list->items = new (std::nothrow) SHS_FileItem[items.size()];
    if (!list->items) {
        delete list;
        return nullptr;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        SHS_FileItem& record = list->items[i];
        std::memset(&record, 0, sizeof record);
        CopyField(record.FileName, items[i].FileName);
        CopyField(record.FilePath, items[i].FilePath);
        record.FileSize = items[i].FileSize;
        record.IsFolder = items[i].IsFolder ? 1 : 0;
    }
    return list;
}

void SHS_FreeFileItemList(SHS_Context*, SHS_FileItemList* list) {
    if (!list) return;
    delete[] list->items;
    delete list;
}

bool SHS_UploadFile(SHS_Context* context, const char* localPath, const char* remotePath, SHS_ProgressCallback callback) {
    return WithProgress(context, callback,
                        [&](CallbackProgress* progress) { return context->client->UploadFile(localPath, remotePath, progress); });
}

bool SHS_DownloadFile(SHS_Context* context, const char* remotePath, const char* localPath, SHS_ProgressCallback callback) {
    return WithProgress(context, callback, [&](CallbackProgress* progress) {
        return context->client->DownloadFile(remotePath, localPath, progress);
    });
}

bool SHS_DeleteFile(SHS_Context* context, const char* path) { return Usable(context) && context->client->DeleteFile(path); }

bool SHS_CreateFolder(SHS_Context* context, const char* path) { return Usable(context) && context->client->CreateFolder(path); }

bool SHS_DeleteFolder(SHS_Context* context, const char* path) { return Usable(context) && context->client->DeleteFolder(path); }

bool SHS_CopyFile(SHS_Context* context, const char* source, const char* destination) {
    return Usable(context) && context->client->CopyFile(source, destination);
}

bool SHS_MoveFile(SHS_Context* context, const char* source, const char* destination) {
    return Usable(context) && context->client->MoveFile(source, destination);
}

bool SHS_IsFileExists(SHS_Context* context, const char* path, bool* exists) {
    return Usable(context) && context->client->IsFileExists(path, exists);
}

const char* SHS_GetLastError(SHS_Context* context) {
    if (!Usable(context)) return nullptr;
    try {
        context->errorText.clear();
        if (const char* text = context->client->GetLastError()) context->errorText = exchangewrap::ToUtf8(text);
    } catch (...) {
        context->errorText.clear();
    }
    return context->errorText.c_str();
}
}
