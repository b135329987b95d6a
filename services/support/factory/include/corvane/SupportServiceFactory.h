// The entry point of the support library: one factory hands out the
// firmware, update, registration and help-desk clients, each bound to the
// endpoint the host gives. Clients outlive the factory; both are deleted
// through their interfaces, inside this library.
#pragma once

#include "corvane/Errors.h"
#include "corvane/LibraryHelpers.h"
#include "corvane/firmware/FirmwareService.h"
#include "corvane/help_desk/HelpDeskService.h"
#include "corvane/registration/RegistrationService.h"
#include "corvane/update/UpdateService.h"

namespace corvane {

class ISupportServiceFactory : public virtual errors::IErrorStorage {
public:
    // Each returns a new client the caller owns, or null with the factory's
    // last error telling why.
    virtual firmware::IFirmwareService* CreateFirmwareService(const char* url) = 0;
    virtual update::IUpdateService* CreateUpdateService(const char* url) = 0;
    virtual registration::IRegistrationService* CreateRegistrationService(const char* url) = 0;
    virtual help_desk::IHelpDeskService* CreateHelpDeskService(const char* url) = 0;
};

class SupportServiceFactory : public library_helpers::ParentDeleter<ISupportServiceFactory>, public errors::ErrorStorage {
public:
    firmware::IFirmwareService* CreateFirmwareService(const char* url) override;
    update::IUpdateService* CreateUpdateService(const char* url) override;
    registration::IRegistrationService* CreateRegistrationService(const char* url) override;
    help_desk::IHelpDeskService* CreateHelpDeskService(const char* url) override;
};

}  // namespace corvane

extern "C" {
corvane::ISupportServiceFactory* CreateSupportServiceFactory();
// Null does nothing; the clients the factory made stay usable.
void DestroySupportServiceFactory(corvane::ISupportServiceFactory* factory);
}
