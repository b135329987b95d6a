// Firmware client: asks the provider's firmware service where a device's
// firmware is, or downloads it into a folder, checking its size and MD5
// before the file takes its name. One SOAP call a fresh context.
#pragma once

#include "corvane/Errors.h"
#include "corvane/LibraryHelpers.h"
#include "corvane/Service.h"
#include "corvane/firmware/FirmwareRecords.h"

#include <string>

namespace corvane::firmware {

class IFirmwareService : public virtual errors::IErrorStorage {
public:
    virtual void SetDownloadFolder(const char* folder) = 0;
    // Receives the progress of downloads; null for none. Not owned.
    virtual void SetProgressCallback(callback::ICallbackProgress* progress) = 0;
    virtual bool URL(const xFirmwareServiceType__URLRequestBODY& request, xFirmwareServiceType__URLResponseBODY& response) = 0;
    virtual bool Download(const xFirmwareServiceType__DownloadRequestBODY& request,
                          xFirmwareServiceType__DownloadResponseBODY& response) = 0;
};

// Where the provider's service lives: the namespaces and SOAP actions are
// built from these and must equal the server's. The default endpoint is
// never used by the client, which always has one.
struct ContractSettings {
    std::string actionHost = "actions.firmware.invalid";
    std::string serviceHost = "www.firmware.invalid";
    std::string schemaHost = "schemas.firmware.invalid";
    std::string defaultEndpoint = "http://www.firmware.invalid/cgi-bin/firmware/cgi";
};
ContractSettings GetContractSettings();
void SetContractSettings(const ContractSettings& settings);
std::string ServiceNamespace(const ContractSettings& settings);  // xFirmwareServiceNS1
std::string SchemaNamespace(const ContractSettings& settings);   // xFirmwareServiceNS2
std::string SoapAction(const ContractSettings& settings, const char* operation);

class FirmwareService : public library_helpers::ParentDeleter<IFirmwareService>, public errors::ErrorStorage {
public:
    explicit FirmwareService(const char* url);

    void SetDownloadFolder(const char* folder) override;
    void SetProgressCallback(callback::ICallbackProgress* progress) override { progress_ = progress; }
    bool URL(const xFirmwareServiceType__URLRequestBODY& request, xFirmwareServiceType__URLResponseBODY& response) override;
    bool Download(const xFirmwareServiceType__DownloadRequestBODY& request,
                  xFirmwareServiceType__DownloadResponseBODY& response) override;

private:
    std::string url_;
    std::string folder_;
    callback::ICallbackProgress* progress_ = nullptr;
};

}  // namespace corvane::firmware
