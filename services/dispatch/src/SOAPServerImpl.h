// The per-port server of the dispatcher, its connections and their factory.
#pragma once

#include "corvane/Server.h"
#include "corvane/dispatch/DispatchServer.h"

#include <Poco/Mutex.h>

#include <string>
#include <vector>

namespace corvane::server {

using ServicePtr = dispatch::ServicePtr;
class SOAPServerImpl;

class SOAPConnectionFactoryImpl : public ISOAPConnectionFactory {
public:
    SOAPConnectionFactoryImpl(const common::ServiceURI& uri, plugin::IPluginHolder* holder);
    const ConnectionParam& GetConnectionParam() const override { return param_; }
    ISOAPConnection* CreateConnection(soap* context) override;
    void SetServer(SOAPServerImpl* server) { server_ = server; }

private:
    ConnectionParam param_;
    SOAPServerImpl* server_ = nullptr;
};

class SOAPConnectionImpl : public ISOAPConnection {
public:
    SOAPConnectionImpl(SOAPServerImpl* server, soap* context, plugin::IPluginHolder* holder)
        : ISOAPConnection(context, holder), server_(server) {}
    void ServeRequest() override;

private:
    SOAPServerImpl* server_;
};

class SOAPServerImpl : public SOAPServer {
public:
    explicit SOAPServerImpl(SOAPConnectionFactoryImpl* factory);
    ~SOAPServerImpl() override;

    bool AddService(const ServicePtr& service);
    bool RemoveService(const ServicePtr& service);
    void GetServices(std::vector<ServicePtr>& out);
    void SetHostAddrs(const char* host);

private:
    std::vector<ServicePtr> services_;
    Poco::FastMutex lock_;
};

class SOAPServerFactory {
public:
    explicit SOAPServerFactory(std::string folder) : folder_(std::move(folder)) {}
    SOAPServerImpl* CreateServer(const common::ServiceURI& uri) const;

private:
    std::string folder_;
};

}  // namespace corvane::server
