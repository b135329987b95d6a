// Receiver registration client: reads and writes a receiver's registration,
// calibrations and test reports at the provider's registration service. One
// SOAP call a fresh context; the statuses of a reply go to the caller.
#pragma once

#include "corvane/Errors.h"
#include "corvane/LibraryHelpers.h"
#include "corvane/registration/RegistrationRecords.h"

#include <string>

namespace corvane::registration {

class IRegistrationService : public virtual errors::IErrorStorage {
public:
    virtual bool getRegistration(const xRegistrationServiceType__getRegistrationRequestBODY& request,
                                 xRegistrationServiceType__getRegistrationResponseBODY& response) = 0;
    virtual bool setRegistration(const xRegistrationServiceType__setRegistrationRequestBODY& request,
                                 xRegistrationServiceType__setRegistrationResponseBODY& response) = 0;
    virtual bool getCalibration(const xRegistrationServiceType__getCalibrationRequestBODY& request,
                                xRegistrationServiceType__getCalibrationResponseBODY& response) = 0;
    virtual bool setCalibration(const xRegistrationServiceType__setCalibrationRequestBODY& request,
                                xRegistrationServiceType__setCalibrationResponseBODY& response) = 0;
    virtual bool getTestReport(const xRegistrationServiceType__getTestReportRequestBODY& request,
                               xRegistrationServiceType__getTestReportResponseBODY& response) = 0;
    virtual bool setTestReport(const xRegistrationServiceType__setTestReportRequestBODY& request,
                               xRegistrationServiceType__setTestReportResponseBODY& response) = 0;
};

// Where the provider's service lives: the namespaces, SOAP actions and
// default endpoint are built from these and must equal the server's.
struct ProviderSettings {
    std::string webHost = "www.registration.invalid";
    std::string schemaHost = "schemas.registration.invalid";
    std::string wsdlHost = "wsdl.registration.invalid";
    std::string cgiFolder = "registration";
};
ProviderSettings GetProviderSettings();
void SetProviderSettings(const ProviderSettings& settings);
std::string ServiceNamespace(const ProviderSettings& settings);  // xRegistrationServiceNS1
std::string SchemaNamespace(const ProviderSettings& settings);   // xRegistrationServiceNS2
std::string SoapAction(const ProviderSettings& settings, const char* operation);
std::string DefaultEndpoint(const ProviderSettings& settings);

class RegistrationService : public library_helpers::ParentDeleter<IRegistrationService>, public errors::ErrorStorage {
public:
    explicit RegistrationService(const char* url);

    bool getRegistration(const xRegistrationServiceType__getRegistrationRequestBODY& request,
                         xRegistrationServiceType__getRegistrationResponseBODY& response) override;
    bool setRegistration(const xRegistrationServiceType__setRegistrationRequestBODY& request,
                         xRegistrationServiceType__setRegistrationResponseBODY& response) override;
    bool getCalibration(const xRegistrationServiceType__getCalibrationRequestBODY& request,
                        xRegistrationServiceType__getCalibrationResponseBODY& response) override;
    bool setCalibration(const xRegistrationServiceType__setCalibrationRequestBODY& request,
                        xRegistrationServiceType__setCalibrationResponseBODY& response) override;
    bool getTestReport(const xRegistrationServiceType__getTestReportRequestBODY& request,
                       xRegistrationServiceType__getTestReportResponseBODY& response) override;
    bool setTestReport(const xRegistrationServiceType__setTestReportRequestBODY& request,
                       xRegistrationServiceType__setTestReportResponseBODY& response) override;

private:
    std::string url_;
};

}  // namespace corvane::registration
