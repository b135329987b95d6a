// The threaded SOAP server: one accept thread hands each connection (or UDP
// datagram) to a pool of worker threads, which serve it through the
// connection object made by the server's connection factory. Stop waits for
// the requests in flight.
//
// A TCP connection reaches a worker only once its first bytes have arrived,
// so idle connections hold none; the pool grows to the limit of the
// settings, and when it is full and a ready connection waits, the connection
// that has advanced least recently is shed to make room.
#pragma once

#include "corvane/Events.h"
#include "corvane/Plugins.h"
#include "corvane/Service.h"

#include <Poco/Notification.h>
#include <Poco/NotificationQueue.h>

#include <atomic>
#include <chrono>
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

    // Workers started with the server; the pool grows to settings::Limits::maxWorkers.
    static constexpr int kWorkers = 4;
    // Connections accepted and not yet answered, and those shed for room.
    int Workers() const { return workerCount_; }
    long long ShedCount() const { return shed_; }

protected:
    // The listening context (null while stopped), for servers that set
    // options on the bound socket.
    soap* MasterContext() const { return master_; }

private:
    struct Waiting;
    struct Active;
    void AcceptLoop();
    void WorkerLoop();
    bool AcceptUdp();
    void ServeWaiting(int pollMs);
    void Enqueue(ISOAPConnection* connection);
    void ShedSlowest();

    std::unique_ptr<ISOAPConnectionFactory> factory_;
    soap* master_ = nullptr;
    int boundPort_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::mutex startStop_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    Poco::NotificationQueue queue_;
    std::vector<std::unique_ptr<Waiting>> waiting_;  // accepted, no byte yet (acceptor only)
    std::mutex activeMutex_;
    std::vector<Active*> active_;  // connections being served
    std::atomic<int> workerCount_{0};
    std::atomic<int> idleWorkers_{0};
    std::atomic<long long> shed_{0};
    events::TMarshalEvent<soap*> errorEvent_;
    events::TMarshalEvent<common::ExitContext*> exitEvent_;
};

}  // namespace corvane::server
