// Firmware client: both operations send the caller's credentials and device
// payload; the reply's parts that are present are copied back.
#include "corvane/firmware/FirmwareService.h"

#include "Downloads.h"
#include "SupportCall.h"
#include "corvane/Plugins.h"

#include "cppFirmwareServiceNSFirmwareServiceProxy.h"

namespace corvane::firmware {

namespace {

namespace ns = cppFirmwareServiceNS;
using support::Need;
using support::Outcome;
namespace Writer = DuzoVEVU::Plugin::Writer;

support::SettingsCell<ContractSettings> gSettings;

support::ContractNamespaces Names(const ContractSettings& settings) {
    return {"xFirmwareServiceNS1", ServiceNamespace(settings), "xFirmwareServiceNS2", SchemaNamespace(settings)};
}

template <typename Body>
void Fill(soap* c, Body* body, const xFirmwareServiceType__credentials& credentials,
          const xFirmwareServiceType__payload& payload) {
    body->Credentials = Need(ns::soap_new_xFirmwareServiceNS2__credentials(c));
    body->Credentials->login = credentials.login;
    body->Credentials->password = credentials.password;
    auto* to = body->Payload = Need(ns::soap_new_xFirmwareServiceNS2__payload(c));
    to->Serial = payload.Serial;
    to->HardwareID = payload.HardwareID;
    to->ProductName = payload.ProductName;
    to->BoardName = payload.BoardName;
    to->Revision = payload.Revision;
    to->Version = payload.Version;
    // Codes go as they are: one outside the table is written as its number.
    to->Branch = static_cast<ns::xFirmwareServiceNS2__branch>(payload.Branch);
    to->VersionType = static_cast<ns::xFirmwareServiceNS2__versiontype>(payload.VersionType);
}

void Read(const ns::xFirmwareServiceNS2__ErrorReport& from, xFirmwareServiceType__ErrorReport& to) {
    to.ErrorID = from.ErrorID;
    to.Description = from.Description;
}

void Read(const ns::xFirmwareServiceNS2__payload& from, xFirmwareServiceType__payload& to) {
    to.Serial = from.Serial;
    to.HardwareID = from.HardwareID;
    to.ProductName = from.ProductName;
    to.BoardName = from.BoardName;
    to.Revision = from.Revision;
    to.Version = from.Version;
    to.Branch = from.Branch;
    to.VersionType = from.VersionType;
}

void Read(const ns::xFirmwareServiceNS2__file& from, xFirmwareServiceType__file& to) {
    to.Name = from.Name;
    to.MD5 = from.MD5;
    to.Size = from.Size;
    to.MimeType = from.MimeType;
    to.URL = from.URL;
    to.VersionType = from.VersionType;
    to.ReleaseNotes = from.ReleaseNotes;
}

// The firmware file that arrived, checked against the reply's description; it
// takes the described name (or, without one, its attachment id).
std::vector<support::ExpectedFile> ExpectedFiles(const ns::xFirmwareServiceNS2__DownloadResponseBODY& body,
                                                 const ns::_xFirmwareServiceNS2__DownloadResponseFile* list,
                                                 const Writer::FileStreamWriter& writer) {
    std::string id;
    if (list)
        for (const auto& item : list->file)
            if (item.id && *item.id) {
                id = item.id;
                break;
            }
    const auto received = writer.ReceivedIds();
    if (id.empty() && !received.empty()) id = received.front();
    if (id.empty() || !body.File) return {};
    if (id.rfind("cid:", 0) == 0) id.erase(0, 4);
    return {{id, body.File->Name.empty() ? id : body.File->Name, body.File->Size, body.File->MD5}};
}

}  // namespace

ContractSettings GetContractSettings() { return gSettings.Get(); }
void SetContractSettings(const ContractSettings& settings) { gSettings.Set(settings); }

std::string ServiceNamespace(const ContractSettings& s) { return "http://" + s.serviceHost + "/services/FirmwareService"; }
std::string SchemaNamespace(const ContractSettings& s) { return "http://" + s.schemaHost + "/schemas/soap/FirmwareService"; }
std::string SoapAction(const ContractSettings& s, const char* operation) {
    return "http://" + s.actionHost + "/FirmwareService?action=" + operation;
}

FirmwareService::FirmwareService(const char* url) : url_(url ? url : "") {}

void FirmwareService::SetDownloadFolder(const char* folder) {
    try {
        folder_ = folder ? folder : "";
    } catch (...) {
        SetLastError(errors::UNKNOWN_ERROR, false);
    }
}

bool FirmwareService::URL(const xFirmwareServiceType__URLRequestBODY& request, xFirmwareServiceType__URLResponseBODY& response) {
    const ContractSettings settings = GetContractSettings();
    const auto names = Names(settings);
    const std::string action = SoapAction(settings, "URL");
    return support::RunCall<ns::FirmwareServiceProxy>(
        *this, url_, names, {request.Credentials.login, request.Credentials.password}, [&](auto& proxy, soap* c) {
            soap_register_plugin_arg(c, WindowsSocket::plugin_create, nullptr);
            auto* element = Need(ns::soap_new__xFirmwareServiceNS2__URLRequest(c));
            auto* body = element->URLRequestBODY = Need(ns::soap_new_xFirmwareServiceNS2__URLRequestBODY(c));
            Fill(c, body, request.Credentials, request.Payload);
            auto* reply = Need(ns::soap_new__xFirmwareServiceNS2__URLResponse(c));
            if (proxy.URL(nullptr, action.c_str(), element, *reply) != SOAP_OK) return Outcome::Fault;
            const auto* got = reply->URLResponseBODY;
            if (!got) return Outcome::Invalid;
            response.CredentialsStatus = got->CredentialsStatus;
            response.RequestStatus = got->RequestStatus;
            response.URL = got->URL;
            if (got->ErrorReport) Read(*got->ErrorReport, response.ErrorReport);
            return Outcome::Done;
        });
}

bool FirmwareService::Download(const xFirmwareServiceType__DownloadRequestBODY& request,
                               xFirmwareServiceType__DownloadResponseBODY& response) {
    // Nothing is asked for when the file would have nowhere to go.
    if (folder_.empty()) {
        SetLastError("No download folder is set", false);
        return false;
    }
    const ContractSettings settings = GetContractSettings();
    const auto names = Names(settings);
    const std::string action = SoapAction(settings, "Download");
    // Made before the call's context and freed after it; whatever it staged
    // and nobody took is removed with it.
    Writer::FileStreamWriter writer(folder_.c_str(), progress_, Writer::IdRule::PlainName);
    Writer::WriterMethodProxy adapter(&writer, 0);
    return support::RunCall<ns::FirmwareServiceProxy>(
        *this, url_, names, {request.Credentials.login, request.Credentials.password}, [&](auto& proxy, soap* c) {
            soap_register_plugin_arg(c, WindowsSocket::plugin_create, nullptr);
            soap_register_plugin_arg(c, Writer::plugin_create, &adapter);
            auto* element = Need(ns::soap_new__xFirmwareServiceNS2__DownloadRequest(c));
            auto* body = element->DownloadRequestBODY = Need(ns::soap_new_xFirmwareServiceNS2__DownloadRequestBODY(c));
            Fill(c, body, request.Credentials, request.Payload);
            ns::__xFirmwareServiceNS1__DownloadResponse reply;
            if (proxy.Download(nullptr, action.c_str(), element, reply) != SOAP_OK) return Outcome::Fault;
            const auto* got = reply.xFirmwareServiceNS2__DownloadResponse
                                  ? reply.xFirmwareServiceNS2__DownloadResponse->DownloadResponseBODY
                                  : nullptr;
            if (!got) return Outcome::Invalid;
            std::string error;
            if (!support::CommitDownloads(writer, folder_,
                                          ExpectedFiles(*got, reply.xFirmwareServiceNS2__DownloadResponseFile, writer), error)) {
                SetLastError(error.c_str(), false);
                return Outcome::Failed;
            }
            response.CredentialsStatus = got->CredentialsStatus;
            response.RequestStatus = got->RequestStatus;
            if (got->Payload) Read(*got->Payload, response.Payload);
            if (got->File) Read(*got->File, response.File);
            if (got->ErrorReport) Read(*got->ErrorReport, response.ErrorReport);
            return Outcome::Done;
        });
}

}  // namespace corvane::firmware
