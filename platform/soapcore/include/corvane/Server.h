// The threaded SOAP server: one accept thread hands each connection (or UDP
// datagram) to a pool of worker threads, which serve it through the
// connection object made by the server's connection factory. Stop waits for
// the requests in flight.
#pragma once

#include "corvane/Events.h"
#include "corvane/Plugins.h"
#include "corvane/Service.h"

#include <Poco/Notification.h>
#include <Poco/NotificationQueue.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct soap;

namespace corvane::server {

struct ConnectionParam {
    enum EMode : int { TCP = 0, UDP = 1 };
    explicit ConnectionParam(EMode mode) : mode(mode) {}
    EMode mode;
};

class ISOAPConnection : public Poco::Notification {
public:
    // Takes the context (freed with the connection) and the plug-in holder,
    // whose plug-ins it registers on the context.
    ISOAPConnection(soap* context, plugin::IPluginHolder* holder);
    ~ISOAPConnection() override;
    virtual void ServeRequest() = 0;
    soap* Context() const { return context_; }

private:
    soap* context_;
    std::unique_ptr<plugin::IPluginHolder> holder_;
};

class ISOAPConnectionFactory {
public:
    explicit ISOAPConnectionFactory(plugin::IPluginHolder* holder) : holder_(holder) {}
    virtual ~ISOAPConnectionFactory() = default;
    virtual const ConnectionParam& GetConnectionParam() const = 0;
    virtual ISOAPConnection* CreateConnection(soap* context) = 0;

protected:
    plugin::IPluginHolder* ClonePluginHolder() const { return holder_ ? holder_->Clone() : nullptr; }

private:
    std::unique_ptr<plugin::IPluginHolder> holder_;
};

using ErrorHandler = void (*)(const void* context, soap* failed);
using ExitHandler = void (*)(const void* context, common::ExitContext* exit);

class SOAPServer {
public:
    explicit SOAPServer(ISOAPConnectionFactory* factory);  // owns the factory
    virtual ~SOAPServer();

    SOAPServer(const SOAPServer&) = delete;
    SOAPServer& operator=(const SOAPServer&) = delete;

    virtual bool Init();
    virtual void Close();
    virtual bool Bind(const char* host, int port);
    virtual bool Accept();
    virtual void Dispatch(ISOAPConnection* connection);

    // Binds host (null: every interface) and port and starts serving; false
    // when the port cannot be bound (the server is then stopped).
    bool Start(const char* host, int port);
    // Stops accepting, serves what was already accepted and waits for it.
    void Stop();
    bool IsRunning() const { return running_; }
    // The port bound (useful after Start with port 0).
    int BoundPort() const { return boundPort_; }

    events::ITEvent<const void*, ErrorHandler>& OnErrorHandler() { return errorEvent_; }
    events::ITEvent<const void*, ExitHandler>& OnExitHandler() { return exitEvent_; }
    void OnError(soap* failed) { errorEvent_.Notify(failed); }

    static constexpr int kWorkers = 4;

protected:
    // The listening context (null while stopped), for servers that set
    // options on the bound socket.
    soap* MasterContext() const { return master_; }

private:
    void AcceptLoop();
    void WorkerLoop();
    bool AcceptUdp();

    std::unique_ptr<ISOAPConnectionFactory> factory_;
    soap* master_ = nullptr;
    int boundPort_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::mutex startStop_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    Poco::NotificationQueue queue_;
    events::TMarshalEvent<soap*> errorEvent_;
    events::TMarshalEvent<common::ExitContext*> exitEvent_;
};

}  // namespace corvane::server
