// The dispatcher: serves the target services of other libraries on one SOAP
// server a port; a request on a port goes to its services in the order they
// were attached, until one takes it.
#pragma once

#include "corvane/Errors.h"
#include "corvane/Events.h"
#include "corvane/Service.h"
#include "corvane/SmartSpace.h"

namespace corvane::dispatch {

using ServicePtr = smart_space::shared_ptr<common::ITargetService, smart_space::shared_counter>;
using ErrorEventHandler = void (*)(const void* context, const common::ErrorContext* error);

class IDispatchServer : public virtual errors::IErrorStorage {
public:
    virtual bool AttachService(const ServicePtr& service) = 0;
    virtual bool DetachService(const ServicePtr& service) = 0;
    // Host text or null (every interface).
    virtual bool Start(const char* host) = 0;
    virtual bool Stop(bool release) = 0;
    virtual events::ITEvent<const void*, ErrorEventHandler>& ErrorEvent() = 0;
};

}  // namespace corvane::dispatch

extern "C" {
// folder: where received attachments are staged; null for the temporary folder.
corvane::dispatch::IDispatchServer* CreateDispatchServer(const char* folder);
void DestroyDispatchServer(corvane::dispatch::IDispatchServer* server);
}
