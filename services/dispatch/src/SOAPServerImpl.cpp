#include "SOAPServerImpl.h"

#include <stdsoap2.h>

namespace smart_space {

shared_counter* shared_counter::create() { return new shared_counter; }
void shared_counter::duplicate() { count.fetch_add(1); }
std::int32_t shared_counter::release() { return count.fetch_sub(1) - 1; }
void shared_counter::operator delete(void* pointer) { ::operator delete(pointer); }
shared_counter& shared_counter::operator=(const shared_counter& other) {
    count.store(other.count.load());
    return *this;
}

}  // namespace smart_space

namespace corvane::server {

SOAPConnectionFactoryImpl::SOAPConnectionFactoryImpl(const common::ServiceURI& uri, plugin::IPluginHolder* holder)
    : ISOAPConnectionFactory(holder),
      param_(uri.protocol == common::protocol::SOAP_UDP ? ConnectionParam::UDP : ConnectionParam::TCP) {}

ISOAPConnection* SOAPConnectionFactoryImpl::CreateConnection(soap* context) {
    return new SOAPConnectionImpl(server_, context, ClonePluginHolder());
}

void SOAPConnectionImpl::ServeRequest() {
    soap* context = Context();
    if (soap_begin_serve(context)) {
        // A peer that went away gets nothing; a malformed message its fault.
        if (context->error != SOAP_EOF || context->errnum != 0) {
            if (context->errnum == 0) soap_send_fault(context);
            server_->OnError(context);
        }
        return;
    }
    std::vector<ServicePtr> services;
    server_->GetServices(services);
    int result = SOAP_NO_METHOD;
    for (const ServicePtr& service : services) {
        result = service->Serve(context);
        if (result == SOAP_NO_METHOD) continue;
        break;
    }
    if (result == SOAP_OK) return;
    if (result == SOAP_NO_METHOD) {
        // No service knows the request: the peer is told instead of left waiting.
        soap_sender_fault(context, "No service of this port accepts the request", nullptr);
        soap_send_fault(context);
        return;
    }
    if (result == SOAP_EOF && context->errnum == 0) {
        soap_receiver_fault(context, "The request was canceled", nullptr);
        soap_send_fault(context);
    } else if (context->errnum == 0) {
        soap_send_fault(context);
    }
    server_->OnError(context);
}

SOAPServerImpl::SOAPServerImpl(SOAPConnectionFactoryImpl* factory) : SOAPServer(factory) { factory->SetServer(this); }

SOAPServerImpl::~SOAPServerImpl() {
    Stop();
    Poco::FastMutex::ScopedLock lock(lock_);
    services_.clear();
}

bool SOAPServerImpl::AddService(const ServicePtr& service) {
    Poco::FastMutex::ScopedLock lock(lock_);
    for (const auto& held : services_)
        if (held.get() == service.get()) return false;
    services_.push_back(service);
    return true;
}

bool SOAPServerImpl::RemoveService(const ServicePtr& service) {
    Poco::FastMutex::ScopedLock lock(lock_);
    for (auto it = services_.begin(); it != services_.end(); ++it) {
        if (it->get() == service.get()) {
            services_.erase(it);
            return true;
        }
    }
    return false;
}

void SOAPServerImpl::GetServices(std::vector<ServicePtr>& out) {
    Poco::FastMutex::ScopedLock lock(lock_);
    out.insert(out.end(), services_.begin(), services_.end());
}

void SOAPServerImpl::SetHostAddrs(const char* host) {
    Poco::FastMutex::ScopedLock lock(lock_);
    for (const auto& service : services_) service->SetHostAddrs(host);
}

SOAPServerImpl* SOAPServerFactory::CreateServer(const common::ServiceURI& uri) const {
    auto* holder = new plugin::IOStreamPluginHolder(folder_.c_str(), nullptr);
    auto* factory = new SOAPConnectionFactoryImpl(uri, holder);
    return new SOAPServerImpl(factory);
}

}  // namespace corvane::server
