// Registration client: every operation sends the caller's credentials and
// one record, and takes the statuses (and for a "get" the record) back.
#include "corvane/registration/RegistrationService.h"

#include "SupportCall.h"

#include "cppRegistrationServiceNSRegistrationServiceProxy.h"

namespace corvane::registration {

namespace {

namespace ns = cppRegistrationServiceNS;
using Proxy = ns::RegistrationServiceProxy;
using support::Need;
using support::Outcome;

support::SettingsCell<ProviderSettings> gSettings;

// Texts end at their first zero character, in both directions.
std::string Out(const heap_string& text) { return std::string(text.c_str()); }
heap_string In(const std::string& text) { return heap_string(text.c_str()); }

ns::xRegistrationServiceNS2__credentials* Wire(soap* c, const xRegistrationServiceType__credentials& from) {
    auto* to = Need(ns::soap_new_xRegistrationServiceNS2__credentials(c));
    to->login = Out(from.login);
    to->password = Out(from.password);
    return to;
}

// The submitter always travels, also when its texts are empty.
ns::xRegistrationServiceNS2__payload* Wire(soap* c, const xRegistrationServiceType__payload& from) {
    auto* to = Need(ns::soap_new_xRegistrationServiceNS2__payload(c));
    to->Serial = Out(from.Serial);
    to->HardwareID = Out(from.HardwareID);
    to->SystemID = Out(from.SystemID);
    to->Revision = Out(from.Revision);
    to->Comment = Out(from.Comment);
    to->Location = static_cast<ns::xRegistrationServiceNS2__location>(from.Location);
    to->Date = Out(from.Date);
    to->DBID = Out(from.DBID);
    to->ProductUUID = Out(from.ProductUUID);
    to->ProductName = Out(from.ProductName);
    auto* user = to->SubmitedBy = Need(ns::soap_new_xRegistrationServiceNS2__user(c));
    user->firstname = Out(from.SubmitedBy.firstname);
    user->lastname = Out(from.SubmitedBy.lastname);
    user->company = Out(from.SubmitedBy.company);
    return to;
}

ns::xRegistrationServiceNS2__calibration* Wire(soap* c, const xRegistrationServiceType__calibration& from) {
    auto* to = Need(ns::soap_new_xRegistrationServiceNS2__calibration(c));
    to->ProductUUID = Out(from.ProductUUID);
    to->ProductName = Out(from.ProductName);
    to->Serial = Out(from.Serial);
    to->HardwareID = Out(from.HardwareID);
    to->Type = static_cast<ns::xRegistrationServiceNS2__calibrationtype>(from.Type);
    to->JSON = Out(from.JSON);
    return to;
}

ns::xRegistrationServiceNS2__testreport* Wire(soap* c, const xRegistrationServiceType__testreport& from) {
    auto* to = Need(ns::soap_new_xRegistrationServiceNS2__testreport(c));
    to->ProductUUID = Out(from.ProductUUID);
    to->ProductName = Out(from.ProductName);
    to->Serial = Out(from.Serial);
    to->HardwareID = Out(from.HardwareID);
    to->JSON = Out(from.JSON);
    return to;
}

// A reply payload without its submitter keeps the caller's.
void Read(const ns::xRegistrationServiceNS2__payload& from, xRegistrationServiceType__payload& to) {
    to.Serial = In(from.Serial);
    to.HardwareID = In(from.HardwareID);
    to.SystemID = In(from.SystemID);
    to.Revision = In(from.Revision);
    to.Comment = In(from.Comment);
    to.Location = from.Location;
    to.Date = In(from.Date);
    to.DBID = In(from.DBID);
    to.ProductUUID = In(from.ProductUUID);
    to.ProductName = In(from.ProductName);
    if (from.SubmitedBy) {
        to.SubmitedBy.firstname = In(from.SubmitedBy->firstname);
        to.SubmitedBy.lastname = In(from.SubmitedBy->lastname);
        to.SubmitedBy.company = In(from.SubmitedBy->company);
    }
}

void Read(const ns::xRegistrationServiceNS2__calibration& from, xRegistrationServiceType__calibration& to) {
    to.ProductUUID = In(from.ProductUUID);
    to.ProductName = In(from.ProductName);
    to.Serial = In(from.Serial);
    to.HardwareID = In(from.HardwareID);
    to.Type = from.Type;
    to.JSON = In(from.JSON);
}

void Read(const ns::xRegistrationServiceNS2__testreport& from, xRegistrationServiceType__testreport& to) {
    to.ProductUUID = In(from.ProductUUID);
    to.ProductName = In(from.ProductName);
    to.Serial = In(from.Serial);
    to.HardwareID = In(from.HardwareID);
    to.JSON = In(from.JSON);
}

// The record of a "get" reply, when present; a "set" reply carries none.
void Take(const ns::xRegistrationServiceNS2__getRegistrationResponseBODY& got,
          xRegistrationServiceType__getRegistrationResponseBODY& response) {
    if (got.Payload) Read(*got.Payload, response.Payload);
}
void Take(const ns::xRegistrationServiceNS2__getCalibrationResponseBODY& got,
          xRegistrationServiceType__getCalibrationResponseBODY& response) {
    if (got.Calibration) Read(*got.Calibration, response.Calibration);
}
void Take(const ns::xRegistrationServiceNS2__getTestReportResponseBODY& got,
          xRegistrationServiceType__getTestReportResponseBODY& response) {
    if (got.TestReport) Read(*got.TestReport, response.TestReport);
}
template <typename Got, typename Response>
void Take(const Got&, Response&) {}

}  // namespace

ProviderSettings GetProviderSettings() { return gSettings.Get(); }
void SetProviderSettings(const ProviderSettings& settings) { gSettings.Set(settings); }

std::string ServiceNamespace(const ProviderSettings& s) { return "http://" + s.webHost + "/services/RegistrationService"; }
std::string SchemaNamespace(const ProviderSettings& s) { return "http://" + s.schemaHost + "/schemas/soap/RegistrationService"; }
std::string SoapAction(const ProviderSettings& s, const char* operation) {
    return "http://" + s.wsdlHost + "/RegistrationService?action=" + operation;
}
std::string DefaultEndpoint(const ProviderSettings& s) { return "http://" + s.webHost + "/cgi-bin/" + s.cgiFolder + "/cgi"; }

RegistrationService::RegistrationService(const char* url) : url_(url ? url : "") {}

// The six operations differ only in their generated names.
#define MZ_REGISTRATION_OPERATION(Op, Member)                                                                             \
    bool RegistrationService::Op(const xRegistrationServiceType__##Op##RequestBODY& request,                              \
                                 xRegistrationServiceType__##Op##ResponseBODY& response) {                                \
        return helpers::GuardedCall(*this, [&] {                                                                          \
            const ProviderSettings settings = GetProviderSettings();                                                      \
            const support::ContractNamespaces names("xRegistrationServiceNS1", ServiceNamespace(settings),                \
                                                    "xRegistrationServiceNS2", SchemaNamespace(settings));                \
            const std::string action = SoapAction(settings, #Op);                                                         \
            const std::string login = Out(request.Credentials.login), password = Out(request.Credentials.password);       \
            return support::RunCall<Proxy>(*this, url_, names, {login, password}, [&](Proxy& proxy, soap* c) {            \
                auto* element = Need(ns::soap_new__xRegistrationServiceNS2__##Op##Request(c));                            \
                auto* body = element->Op##RequestBODY = Need(ns::soap_new_xRegistrationServiceNS2__##Op##RequestBODY(c)); \
                body->Credentials = Wire(c, request.Credentials);                                                         \
                body->Member = Wire(c, request.Member);                                                                   \
                auto* reply = Need(ns::soap_new__xRegistrationServiceNS2__##Op##Response(c));                             \
                if (proxy.Op(nullptr, action.c_str(), element, *reply) != SOAP_OK) return Outcome::Fault;                 \
                const auto* got = reply->Op##ResponseBODY;                                                                \
                if (!got) return Outcome::Invalid;                                                                        \
                response.CredentialsStatus = got->CredentialsStatus;                                                      \
                response.RequestStatus = got->RequestStatus;                                                              \
                Take(*got, response);                                                                                     \
                return Outcome::Done;                                                                                     \
            });                                                                                                           \
        });                                                                                                               \
    }

MZ_REGISTRATION_OPERATION(getRegistration, Payload)
MZ_REGISTRATION_OPERATION(setRegistration, Payload)
MZ_REGISTRATION_OPERATION(getCalibration, Calibration)
MZ_REGISTRATION_OPERATION(setCalibration, Calibration)
MZ_REGISTRATION_OPERATION(getTestReport, TestReport)
MZ_REGISTRATION_OPERATION(setTestReport, TestReport)

#undef MZ_REGISTRATION_OPERATION

}  // namespace corvane::registration
