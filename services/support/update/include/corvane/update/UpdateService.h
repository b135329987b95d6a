// Update client: asks the provider's update service whether newer versions of
// the host's applications exist and downloads them into a folder, checking
// every file's size and MD5 before it takes its name; reads saved
// application descriptions. One SOAP call a fresh context.
#pragma once

#include "corvane/Errors.h"
#include "corvane/LibraryHelpers.h"
#include "corvane/Service.h"
#include "corvane/update/UpdateRecords.h"

#include <string>

namespace corvane::update {

class IUpdateService : public virtual errors::IErrorStorage {
public:
    virtual void SetDownloadFolder(const char* folder) = 0;
    // Receives the progress of downloads; null for none. Not owned.
    virtual void SetProgressCallback(callback::ICallbackProgress* progress) = 0;
    virtual bool ReadApplicationFile(const char* path, xUpdateServiceType__Application& application) = 0;
    virtual bool GetUpdateInfo(const xUpdateServiceType__UpdateInfoRequestBODY& request,
                               xUpdateServiceType__UpdateInfoResponseBODY& response) = 0;
    virtual bool DownloadUpdateInfo(const xUpdateServiceType__DownloadUpdateInfoRequestBODY& request,
                                    xUpdateServiceType__DownloadUpdateInfoResponseBODY& response) = 0;
    virtual bool DownloadUpdate(const xUpdateServiceType__DownloadUpdateRequestBODY& request,
                                xUpdateServiceType__DownloadUpdateResponseBODY& response) = 0;
};

// Where the provider's service lives: the namespaces and SOAP actions are
// built from these and must equal the server's. The default endpoint is
// never used by the client, which always has one.
struct ContractSettings {
    std::string actionHost = "actions.update.invalid";
    std::string serviceHost = "www.update.invalid";
    std::string schemaHost = "schemas.update.invalid";
    std::string defaultEndpoint = "http://www.update.invalid/cgi-bin/update/cgi";
};
ContractSettings GetContractSettings();
void SetContractSettings(const ContractSettings& settings);
std::string ServiceNamespace(const ContractSettings& settings);  // xUpdateServiceNS1
std::string SchemaNamespace(const ContractSettings& settings);   // xUpdateServiceNS2
std::string SoapAction(const ContractSettings& settings, const char* operation);

class UpdateService : public library_helpers::ParentDeleter<IUpdateService>, public errors::ErrorStorage {
public:
    explicit UpdateService(const char* url);

    void SetDownloadFolder(const char* folder) override;
    void SetProgressCallback(callback::ICallbackProgress* progress) override { progress_ = progress; }
    bool ReadApplicationFile(const char* path, xUpdateServiceType__Application& application) override;
    bool GetUpdateInfo(const xUpdateServiceType__UpdateInfoRequestBODY& request,
                       xUpdateServiceType__UpdateInfoResponseBODY& response) override;
    bool DownloadUpdateInfo(const xUpdateServiceType__DownloadUpdateInfoRequestBODY& request,
                            xUpdateServiceType__DownloadUpdateInfoResponseBODY& response) override;
    bool DownloadUpdate(const xUpdateServiceType__DownloadUpdateRequestBODY& request,
                        xUpdateServiceType__DownloadUpdateResponseBODY& response) override;

private:
    std::string url_;
    std::string folder_;
    callback::ICallbackProgress* progress_ = nullptr;
};

}  // namespace corvane::update
