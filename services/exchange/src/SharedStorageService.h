// Client and target objects of the shared-storage contract.
#pragma once

#include "corvane/ServiceBases.h"
#include "corvane/exchange/Services.h"

#include <filesystem>

namespace corvane::shared_storage {

namespace client {
// Both ends of the shared-storage contract are declared here, along with the copy and move helpers
// they share. The client sends each call to its service URL and keeps just a staging folder, where
// downloads wait before they are moved to their destination. The target serves a context, raises
// an event that the host can cancel, and then works under its root folder. A host has to set that
// root before requests can succeed, while the staging folder has a default on both sides.
class SharedStorageService : public helpers::ClientServiceBase<ISharedStorageService> {
public:
    explicit SharedStorageService(const char* url);
    const common::ServiceDescriptor& GetDescriptor() const override;
    bool SetTempFolder(const char* folder) override;
    bool FileList(const char* path, const char* mask, FileItemVector* items) override;
    bool UploadFile(const char* localPath, const char* remotePath, callback::ICallbackProgress* progress) override;
    bool DownloadFile(const char* remotePath, const char* localPath, callback::ICallbackProgress* progress) override;
    bool DeleteFile(const char* path) override;
    bool CreateFolder(const char* path) override;
    bool DeleteFolder(const char* path) override;
    bool CopyFile(const char* source, const char* destination) override;
    bool MoveFile(const char* source, const char* destination) override;
    bool IsFileExists(const char* path, bool* exists) override;

private:
    // These three templates are defined in the client's source file, so they can be instantiated
    // only there; a use elsewhere would fail to link.
    template <typename Call>
    bool StatusCall(Call&& call);
    template <typename Call>
    bool PathCall(const char* path, Call&& call);
    template <typename Call>
    bool ExchangeCall(const char* source, const char* destination, Call&& call);

    std::string staging_;
};
}  // namespace client

namespace server {
// Holds the host's settings and events. The per-context work is done by a separate implementation
// class, which reaches this object through Serve.
class SharedStorageService : public helpers::TargetServiceBase<ISharedStorageService> {
public:
    SharedStorageService(common::protocol::ProtType protocol, int port);
    const common::ServiceDescriptor& GetDescriptor() const override;
    int Serve(struct soap* context) override;
    bool SetTempFolder(const char* folder) override;
    // Returns false and keeps the former root when the folder is null, empty, missing or not a
    // directory.
    bool SetRootFolder(const char* folder) override;
    RequestEvent<IFileListRequest>& OnFileList() override { return fileList_; }
    RequestEvent<IFileManageRequest>& OnUploadFile() override { return upload_; }
    RequestEvent<IFileManageRequest>& OnDownloadFile() override { return download_; }
    RequestEvent<IFileManageRequest>& OnDeleteFile() override { return deleteFile_; }
    RequestEvent<IFileManageRequest>& OnCreateFolder() override { return createFolder_; }
    RequestEvent<IFileManageRequest>& OnDeleteFolder() override { return deleteFolder_; }
    RequestEvent<IFileExchangeRequest>& OnCopyFile() override { return copy_; }
    RequestEvent<IFileExchangeRequest>& OnMoveFile() override { return move_; }

    // Read for each served context, so a changed folder applies from the next one on.
    const std::string& Staging() const { return staging_; }
    const std::filesystem::path& Root() const { return root_; }
    // The entry a request path names inside the root (the last component not
    // followed), or false when it lies outside, through links included.
    bool Resolve(const std::string& requestPath, std::filesystem::path& entry) const;

    // Public because the implementation class, which is neither a friend nor derived, notifies
    // these events directly.
    events::TMarshalEvent<IFileListRequest*> fileList_;
    // Five operations share one request type, so the event a handler is attached to is what tells
    // it which operation is meant.
    events::TMarshalEvent<IFileManageRequest*> upload_, download_, deleteFile_, createFolder_, deleteFolder_;
    events::TMarshalEvent<IFileExchangeRequest*> copy_, move_;

private:
    std::string staging_;
    // Either empty, which refuses all paths, or an existing folder's canonical path as of the
    // moment it was set.
    std::filesystem::path root_;
};
}  // namespace server

// How files and folders are copied: replacing, with their content, links as links.
extern const std::filesystem::copy_options kCopyOptions;
// Moves a file, across file systems too (copy, then remove the source).
void MovePath(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace corvane::shared_storage
