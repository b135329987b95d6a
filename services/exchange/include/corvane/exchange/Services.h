// Interfaces of the exchange services: echo, project link and shared storage,
// each with a client (made for a URL) and a target service that a host's SOAP
// server serves and whose requests reach the host as events.
#pragma once

#include "corvane/Errors.h"
#include "corvane/Events.h"
#include "corvane/Service.h"
#include "corvane/exchange/Types.h"

#include <string>

namespace corvane {

template <typename Request>
using RequestEvent = events::ITEvent<const void*, void (*)(const void* context, Request* request)>;

namespace echo {
namespace client {
class IEchoService : public virtual errors::IErrorStorage, public common::IClientService {
public:
    virtual bool Echo(const std::string& text, std::string& result) = 0;
};
}  // namespace client
namespace server {
class IEchoRequest : public virtual common::IRequestContext {
public:
    std::string MessageText;
};
class IEchoService : public virtual errors::IErrorStorage, public common::ITargetService {
public:
    virtual RequestEvent<IEchoRequest>& OnEcho() = 0;
};
}  // namespace server
}  // namespace echo

namespace morvex_zava {
namespace client {
class IMorvexZavaService : public virtual errors::IErrorStorage, public common::IClientService {
public:
    virtual bool ReceiverInfo(xMorvexZavaType__xReceiverInfoType& info) = 0;
    virtual bool ProjectItemList(const std::string& filter, xMorvexZavaType__xProjectItemListType& list) = 0;
    virtual bool ProjectFileList(const std::string& project, xMorvexZavaType__xProjectFileListType& list) = 0;
};
}  // namespace client
namespace server {
class IReceiverInfoRequest : public virtual common::IRequestContext {
public:
    virtual void SetReceiverInfo(const xMorvexZavaType__xReceiverInfoType& info) = 0;
};
class IProjectItemListRequest : public virtual common::IRequestContext {
public:
    virtual const std::string& GetFilter() const = 0;
    virtual void SetProjectItems(const xMorvexZavaType__xProjectItemListType& list) = 0;
};
class IProjectFileListRequest : public virtual common::IRequestContext {
public:
    virtual const std::string& GetProjectName() const = 0;
    virtual void SetProjectFiles(const xMorvexZavaType__xProjectFileListType& list) = 0;
};
class IMorvexZavaService : public virtual errors::IErrorStorage, public common::ITargetService {
public:
    virtual RequestEvent<IReceiverInfoRequest>& OnReceiverInfo() = 0;
    virtual RequestEvent<IProjectItemListRequest>& OnProjectItemList() = 0;
    virtual RequestEvent<IProjectFileListRequest>& OnProjectFileList() = 0;
};
}  // namespace server
}  // namespace morvex_zava

namespace shared_storage {
namespace client {
class ISharedStorageService : public virtual errors::IErrorStorage, public common::IClientService {
public:
    virtual bool SetTempFolder(const char* folder) = 0;
    virtual bool FileList(const char* path, const char* mask, FileItemVector* items) = 0;
    virtual bool UploadFile(const char* localPath, const char* remotePath, callback::ICallbackProgress* progress) = 0;
    virtual bool DownloadFile(const char* remotePath, const char* localPath, callback::ICallbackProgress* progress) = 0;
    virtual bool DeleteFile(const char* path) = 0;
    virtual bool CreateFolder(const char* path) = 0;
    virtual bool DeleteFolder(const char* path) = 0;
    virtual bool CopyFile(const char* source, const char* destination) = 0;
    virtual bool MoveFile(const char* source, const char* destination) = 0;
    virtual bool IsFileExists(const char* path, bool* exists) = 0;
};
}  // namespace client
namespace server {
class IFileListRequest : public virtual common::IRequestContext {
public:
    virtual const char* GetFilePath() const = 0;
    virtual const char* GetFileMask() const = 0;
    virtual FileItemVector* GetFileItems() = 0;
};
class IFileManageRequest : public virtual common::IRequestContext {
public:
    virtual const char* GetFilePath() const = 0;
};
class IFileExchangeRequest : public virtual common::IRequestContext {
public:
    virtual const char* GetSourcePath() const = 0;
    virtual const char* GetDestinationPath() const = 0;
};
class ISharedStorageService : public virtual errors::IErrorStorage, public common::ITargetService {
public:
    virtual bool SetTempFolder(const char* folder) = 0;
    // The folder every request path is confined to (links resolved); without
    // one every operation is refused. Set it, like the temporary folder,
    // before the service is served.
    virtual bool SetRootFolder(const char* folder) = 0;
    virtual RequestEvent<IFileListRequest>& OnFileList() = 0;
    virtual RequestEvent<IFileManageRequest>& OnUploadFile() = 0;
    virtual RequestEvent<IFileManageRequest>& OnDownloadFile() = 0;
    virtual RequestEvent<IFileManageRequest>& OnDeleteFile() = 0;
    virtual RequestEvent<IFileManageRequest>& OnCreateFolder() = 0;
    virtual RequestEvent<IFileManageRequest>& OnDeleteFolder() = 0;
    virtual RequestEvent<IFileExchangeRequest>& OnCopyFile() = 0;
    virtual RequestEvent<IFileExchangeRequest>& OnMoveFile() = 0;
};
}  // namespace server
}  // namespace shared_storage

namespace client {
class IExchangeClientFactory : public virtual errors::IErrorStorage {
public:
    virtual echo::client::IEchoService* CreateEchoService(const char* url) = 0;
    virtual shared_storage::client::ISharedStorageService* CreateSharedStorageService(const char* url) = 0;
    virtual morvex_zava::client::IMorvexZavaService* CreateMorvexZavaService(const char* url) = 0;
};
}  // namespace client

namespace server {
class IExchangeServerFactory : public virtual errors::IErrorStorage {
public:
    virtual echo::server::IEchoService* CreateEchoService(common::protocol::ProtType protocol, int port) = 0;
    virtual shared_storage::server::ISharedStorageService* CreateSharedStorageService(common::protocol::ProtType protocol,
                                                                                      int port) = 0;
    virtual morvex_zava::server::IMorvexZavaService* CreateMorvexZavaService(common::protocol::ProtType protocol, int port) = 0;
};
}  // namespace server

}  // namespace corvane

extern "C" {
corvane::client::IExchangeClientFactory* CreateExchangeClientFactory();
void DestroyExchangeClientFactory(corvane::client::IExchangeClientFactory* factory);
corvane::server::IExchangeServerFactory* CreateExchangeServerFactory();
void DestroyExchangeServerFactory(corvane::server::IExchangeServerFactory* factory);
}
