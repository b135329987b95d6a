// Update client: each operation builds its request in a fresh context,
// sends it, and appends the reply's parts to the caller's record.
#include "corvane/update/UpdateService.h"

#include "Downloads.h"
#include "SupportCall.h"
#include "corvane/Plugins.h"

#include "cppUpdateServiceNSUpdateServiceProxy.h"

#include <fstream>
#include <memory>

namespace corvane::update {

namespace {

namespace ns = cppUpdateServiceNS;
using support::Need;
using support::Outcome;
namespace Writer = DuzoVEVU::Plugin::Writer;

support::SettingsCell<ContractSettings> gSettings;

support::ContractNamespaces Names(const ContractSettings& settings) {
    return {"xUpdateServiceNS1", ServiceNamespace(settings), "xUpdateServiceNS2", SchemaNamespace(settings)};
}

// ---- records to the wire

ns::xUpdateServiceNS2__Credential* Credential(soap* c, const xUpdateServiceType__Credential& from) {
    auto* to = Need(ns::soap_new_xUpdateServiceNS2__Credential(c));
    to->machineid = from.machineid;
    to->mode = static_cast<ns::xUpdateServiceNS2__mode>(from.mode);
    return to;
}

bool IsZero(const xUpdateServiceType__Version& v) { return !v.Major && !v.Minor && !v.Maintanence && !v.Build; }

ns::xUpdateServiceNS2__Version* Version(soap* c, const xUpdateServiceType__Version& from) {
    auto* to = Need(ns::soap_new_xUpdateServiceNS2__Version(c));
    to->Major = from.Major;
    to->Minor = from.Minor;
    to->Maintanence = from.Maintanence;
    to->Build = from.Build;
    return to;
}

// The parts of a request, in list order; a version of four zeros goes
// without its element unless the operation always sends one.
template <typename Wire, typename Make, typename Parts>
void RequestParts(soap* c, const Parts& from, std::vector<Wire*>& to, Make make, bool alwaysVersion) {
    for (const auto& part : from) {
        Wire* wire = Need(make(c));
        wire->UUID = part.UUID;
        if (alwaysVersion || !IsZero(part.Version)) wire->Version = Version(c, part.Version);
        to.push_back(wire);
    }
}

// ---- the wire to records

void Read(const ns::xUpdateServiceNS2__ApplicationPartFile& from, xUpdateServiceType__ApplicationPartFile& to) {
    to.PublicFilePath = from.PublicFilePath;
    to.MD5 = from.MD5;
    to.Size = from.Size;
    if (from.FileType) to.FileType = *from.FileType;
    if (from.AttachmentUUID) to.AttachmentUUID = *from.AttachmentUUID;
    if (from.DownloadUrl) to.DownloadUrl = *from.DownloadUrl;
}

void Read(const ns::xUpdateServiceNS2__ApplicationPart& from, xUpdateServiceType__ApplicationPart& to) {
    if (from.Version) {
        to.Version.Major = from.Version->Major;
        to.Version.Minor = from.Version->Minor;
        to.Version.Maintanence = from.Version->Maintanence;
        to.Version.Build = from.Version->Build;
    }
    to.InstallerType = from.InstallerType;
    if (from.ShortComment) to.ShortComment = *from.ShortComment;
    if (from.IsActive) to.IsActive = *from.IsActive;
    to.Size = from.Size;
    to.UnpackedSize = from.UnpackedSize;
    for (const auto* file : from.ApplicationPartFile) {
        if (!file) continue;
        xUpdateServiceType__ApplicationPartFile record;
        Read(*file, record);
        to.ApplicationPartFile.push_back(record);
    }
}

// In place: the caller's Name stays when the reply has no ApplicationName.
void Read(const ns::xUpdateServiceNS2__Application& from, xUpdateServiceType__Application& to) {
    to.UUID = from.UUID;
    if (from.ApplicationName) to.ApplicationName.Name = from.ApplicationName->Name;
    to.ApplicationPart.clear();
    for (const auto* part : from.ApplicationPart) {
        if (!part) continue;
        xUpdateServiceType__ApplicationPart record;
        Read(*part, record);
        to.ApplicationPart.push_back(record);
    }
}

template <typename Wire, typename Records>
void ResponseParts(const std::vector<Wire*>& from, Records& to) {
    for (const auto* part : from) {
        if (!part) continue;
        typename Records::value_type record;
        record.ApplicationStatus = part->ApplicationStatus;
        record.UUID = part->UUID;
        if (part->Application) Read(*part->Application, record.Application);
        to.push_back(record);
    }
}

// Every file of the reply that names an attachment, to be checked and named.
std::vector<support::ExpectedFile> ExpectedFiles(const ns::xUpdateServiceNS2__DownloadUpdateResponseBODY& body) {
    std::vector<support::ExpectedFile> files;
    for (const auto* part : body.DownloadUpdateResponsePart) {
        if (!part || !part->Application) continue;
        for (const auto* applicationPart : part->Application->ApplicationPart) {
            if (!applicationPart) continue;
            for (const auto* file : applicationPart->ApplicationPartFile) {
                if (!file || !file->AttachmentUUID || file->AttachmentUUID->empty()) continue;
                files.push_back({*file->AttachmentUUID, *file->AttachmentUUID, file->Size, file->MD5});
            }
        }
    }
    return files;
}

}  // namespace

ContractSettings GetContractSettings() { return gSettings.Get(); }
void SetContractSettings(const ContractSettings& settings) { gSettings.Set(settings); }

std::string ServiceNamespace(const ContractSettings& s) { return "http://" + s.serviceHost + "/services/UpdateService"; }
std::string SchemaNamespace(const ContractSettings& s) { return "http://" + s.schemaHost + "/schemas/soap/UpdateService"; }
std::string SoapAction(const ContractSettings& s, const char* operation) {
    return "http://" + s.actionHost + "/UpdateService?action=" + operation;
}

UpdateService::UpdateService(const char* url) : url_(url ? url : "") {}

void UpdateService::SetDownloadFolder(const char* folder) {
    try {
        folder_ = folder ? folder : "";
    } catch (...) {
        SetLastError(errors::UNKNOWN_ERROR, false);
    }
}

bool UpdateService::ReadApplicationFile(const char* path, xUpdateServiceType__Application& application) {
    return helpers::GuardedCall(*this, [&] {
        std::ifstream file(path ? path : "", std::ios::in | std::ios::binary);
        if (!file.good()) {
            SetLastError("Can not open file", false);
            return false;
        }
        // Only the engine is used: no endpoint, no plug-in, no traffic.
        helpers::ProxyServiceHolder<ns::UpdateServiceProxy> holder("file:");
        soap* c = holder.soap;
        if (!c) {
            SetLastError(errors::SOAP_STRUCT_NOT_INITIALIZED, false);
            return false;
        }
        const auto names = Names(GetContractSettings());
        soap_set_namespaces(c, names.table);
        auto* wire = Need(ns::soap_new_xUpdateServiceNS2__Application(c));
        c->is = &file;
        bool ok = soap_begin_recv(c) == SOAP_OK && wire->soap_in(c, nullptr, nullptr) != nullptr && soap_end_recv(c) == SOAP_OK;
        c->is = nullptr;
        if (!ok) {
            if (c->error == SOAP_OK) c->error = SOAP_SYNTAX_ERROR;
            holder.StoreFault(*this);
            return false;
        }
        Read(*wire, application);
        return true;
    });
}

bool UpdateService::GetUpdateInfo(const xUpdateServiceType__UpdateInfoRequestBODY& request,
                                  xUpdateServiceType__UpdateInfoResponseBODY& response) {
    const ContractSettings settings = GetContractSettings();
    const auto names = Names(settings);
    const std::string action = SoapAction(settings, "GetUpdateInfo");
    return support::RunCall<ns::UpdateServiceProxy>(
        *this, url_, names, {request.Credential.machineid}, [&](auto& proxy, soap* c) {
            auto* element = Need(ns::soap_new__xUpdateServiceNS2__UpdateInfoRequest(c));
            auto* body = Need(ns::soap_new_xUpdateServiceNS2__UpdateInfoRequestBODY(c));
            element->UpdateInfoRequestBODY = body;
            body->Credential = Credential(c, request.Credential);
            RequestParts(
                c, request.UpdateInfoRequestPart, body->UpdateInfoRequestPart,
                [](soap* s) { return ns::soap_new_xUpdateServiceNS2__UpdateInfoRequestPart(s); }, false);
            auto* reply = Need(ns::soap_new__xUpdateServiceNS2__UpdateInfoResponse(c));
            if (proxy.GetUpdateInfo(nullptr, action.c_str(), element, *reply) != SOAP_OK) return Outcome::Fault;
            const auto* got = reply->UpdateInfoResponseBODY;
            if (!got) return Outcome::Invalid;
            response.AuthStatus = got->AuthStatus;
            ResponseParts(got->UpdateInfoResponsePart, response.UpdateInfoResponsePart);
            return Outcome::Done;
        });
}

bool UpdateService::DownloadUpdateInfo(const xUpdateServiceType__DownloadUpdateInfoRequestBODY& request,
                                       xUpdateServiceType__DownloadUpdateInfoResponseBODY& response) {
    const ContractSettings settings = GetContractSettings();
    const auto names = Names(settings);
    const std::string action = SoapAction(settings, "DownloadUpdateInfo");
    return support::RunCall<ns::UpdateServiceProxy>(
        *this, url_, names, {request.Credential.machineid}, [&](auto& proxy, soap* c) {
            auto* element = Need(ns::soap_new__xUpdateServiceNS2__DownloadUpdateInfoRequest(c));
            auto* body = Need(ns::soap_new_xUpdateServiceNS2__DownloadUpdateInfoRequestBODY(c));
            element->DownloadUpdateInfoRequestBODY = body;
            body->Credential = Credential(c, request.Credential);
            RequestParts(
                c, request.DownloadUpdateInfoRequestPart, body->DownloadUpdateInfoRequestPart,
                [](soap* s) { return ns::soap_new_xUpdateServiceNS2__DownloadUpdateInfoRequestPart(s); }, false);
            auto* reply = Need(ns::soap_new__xUpdateServiceNS2__DownloadUpdateInfoResponse(c));
            if (proxy.DownloadUpdateInfo(nullptr, action.c_str(), element, *reply) != SOAP_OK) return Outcome::Fault;
            const auto* got = reply->DownloadUpdateInfoResponseBODY;
            if (!got) return Outcome::Invalid;
            response.AuthStatus = got->AuthStatus;
            ResponseParts(got->DownloadUpdateInfoResponsePart, response.DownloadUpdateInfoResponsePart);
            return Outcome::Done;
        });
}

bool UpdateService::DownloadUpdate(const xUpdateServiceType__DownloadUpdateRequestBODY& request,
                                   xUpdateServiceType__DownloadUpdateResponseBODY& response) {
    // Nothing is asked for when the files would have nowhere to go.
    if (folder_.empty()) {
        SetLastError("No download folder is set", false);
        return false;
    }
    const ContractSettings settings = GetContractSettings();
    const auto names = Names(settings);
    const std::string action = SoapAction(settings, "DownloadUpdate");
    // Made before the call's context and freed after it; whatever it staged
    // and nobody took is removed with it.
    Writer::FileStreamWriter writer(folder_.c_str(), progress_, Writer::IdRule::PlainName);
    Writer::WriterMethodProxy adapter(&writer, 0);
    return support::RunCall<ns::UpdateServiceProxy>(
        *this, url_, names, {request.Credential.machineid}, [&](auto& proxy, soap* c) {
            soap_register_plugin_arg(c, WindowsSocket::plugin_create, nullptr);
            soap_register_plugin_arg(c, Writer::plugin_create, &adapter);
            auto* element = Need(ns::soap_new__xUpdateServiceNS2__DownloadUpdateRequest(c));
            auto* body = Need(ns::soap_new_xUpdateServiceNS2__DownloadUpdateRequestBODY(c));
            element->DownloadUpdateRequestBODY = body;
            body->Credential = Credential(c, request.Credential);
            RequestParts(
                c, request.DownloadUpdateRequestPart, body->DownloadUpdateRequestPart,
                [](soap* s) { return ns::soap_new_xUpdateServiceNS2__DownloadUpdateRequestPart(s); }, true);
            ns::__xUpdateServiceNS1__DownloadUpdateResponse reply;
            if (proxy.DownloadUpdate(nullptr, action.c_str(), element, reply) != SOAP_OK) return Outcome::Fault;
            const auto* got = reply.xUpdateServiceNS2__DownloadUpdateResponse
                                  ? reply.xUpdateServiceNS2__DownloadUpdateResponse->DownloadUpdateResponseBODY
                                  : nullptr;
            if (!got) return Outcome::Invalid;
            std::string error;
            if (!support::CommitDownloads(writer, folder_, ExpectedFiles(*got), error)) {
                SetLastError(error.c_str(), false);
                return Outcome::Failed;
            }
            response.AuthStatus = got->AuthStatus;
            ResponseParts(got->DownloadUpdateResponsePart, response.DownloadUpdateResponsePart);
            return Outcome::Done;
        });
}

}  // namespace corvane::update
