#include "corvane/SupportServiceFactory.h"

#include "corvane/ServiceCallGuard.h"

namespace corvane {

namespace {

// A null endpoint becomes an empty one, refused by the client at call time.
const char* Endpoint(const char* url) { return url ? url : ""; }

}  // namespace

firmware::IFirmwareService* SupportServiceFactory::CreateFirmwareService(const char* url) {
    return helpers::GuardedCreate(*this,
                                  [&]() -> firmware::IFirmwareService* { return new firmware::FirmwareService(Endpoint(url)); });
}

update::IUpdateService* SupportServiceFactory::CreateUpdateService(const char* url) {
    return helpers::GuardedCreate(*this, [&]() -> update::IUpdateService* { return new update::UpdateService(Endpoint(url)); });
}

registration::IRegistrationService* SupportServiceFactory::CreateRegistrationService(const char* url) {
    return helpers::GuardedCreate(
        *this, [&]() -> registration::IRegistrationService* { return new registration::RegistrationService(Endpoint(url)); });
}

help_desk::IHelpDeskService* SupportServiceFactory::CreateHelpDeskService(const char* url) {
    return helpers::GuardedCreate(
        *this, [&]() -> help_desk::IHelpDeskService* { return new help_desk::HelpDeskService(Endpoint(url)); });
}

}  // namespace corvane

// An allocation failure of the factory itself reaches the caller.
corvane::ISupportServiceFactory* CreateSupportServiceFactory() { return new corvane::SupportServiceFactory; }

void DestroySupportServiceFactory(corvane::ISupportServiceFactory* factory) {
    delete static_cast<corvane::errors::IErrorStorage*>(factory);
}
