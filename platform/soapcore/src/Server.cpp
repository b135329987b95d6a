#include "corvane/Server.h"

#include "corvane/Settings.h"

#include <stdsoap2.h>

#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>

#include <Poco/AutoPtr.h>

namespace corvane::server {

namespace {
// Tells one worker to end; queued after every accepted connection.
class QuitNotification : public Poco::Notification {};
}  // namespace

ISOAPConnection::ISOAPConnection(soap* context, plugin::IPluginHolder* holder)
    : context_(context), holder_(holder) {
    if (holder_) holder_->RegisterPlugin(context_);
}

ISOAPConnection::~ISOAPConnection() {
    if (!context_) return;
    soap_destroy(context_);
    soap_end(context_);
    if (soap_valid_socket(context_->socket)) soap_closesock(context_);
    soap_free(context_);
}

SOAPServer::SOAPServer(ISOAPConnectionFactory* factory) : factory_(factory) {}

SOAPServer::~SOAPServer() { Stop(); }

bool SOAPServer::Init() {
    Close();
    master_ = settings::NewContext();
    if (!master_) return false;
    master_->bind_flags = SO_REUSEADDR;
    master_->accept_timeout = -200000;  // 200 ms, so that Stop is noticed
    if (factory_->GetConnectionParam().mode == ConnectionParam::UDP) soap_set_mode(master_, SOAP_IO_UDP);
    return true;
}

void SOAPServer::Close() {
    if (!master_) return;
    soap_destroy(master_);
    soap_end(master_);
    soap_free(master_);  // closes the listening socket
    master_ = nullptr;
}

bool SOAPServer::Bind(const char* host, int port) {
    if (!master_) return false;
    if (!soap_valid_socket(soap_bind(master_, host && *host ? host : nullptr, port, 64))) return false;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    boundPort_ = port;
    if (::getsockname(master_->master, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        if (address.ss_family == AF_INET) boundPort_ = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        if (address.ss_family == AF_INET6) boundPort_ = ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    return true;
}

bool SOAPServer::Accept() {
    if (factory_->GetConnectionParam().mode == ConnectionParam::UDP) return AcceptUdp();
    SOAP_SOCKET socket = soap_accept(master_);
    if (!soap_valid_socket(socket)) return master_->errnum == 0 || stopping_;  // time-out: poll again
    soap* context = soap_copy(master_);
    if (!context) {
        soap_closesock(master_);
        return true;
    }
    master_->socket = SOAP_INVALID_SOCKET;
    settings::ApplySettings(context);
    Dispatch(factory_->CreateConnection(context));
    return true;
}

// Datagrams share the one socket, so each is served on the listener thread
// before the next is read.
bool SOAPServer::AcceptUdp() {
    pollfd p{master_->master, POLLIN, 0};
    int ready = ::poll(&p, 1, 200);
    if (ready <= 0) return ready == 0 || errno == EINTR;
    soap* context = soap_copy(master_);
    if (!context) return true;
    context->socket = master_->master;
    settings::ApplySettings(context);
    ISOAPConnection* connection = factory_->CreateConnection(context);
    try {
        connection->ServeRequest();
    } catch (...) {
    }
    context->socket = SOAP_INVALID_SOCKET;  // the listener's socket stays open
    delete connection;
    return true;
}

void SOAPServer::Dispatch(ISOAPConnection* connection) {
    if (connection) queue_.enqueueNotification(connection);
}

bool SOAPServer::Start(const char* host, int port) {
    std::lock_guard<std::mutex> guard(startStop_);
    if (running_) return true;
    if (!Init() || !Bind(host, port)) {
        Close();
        return false;
    }
    stopping_ = false;
    running_ = true;
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back(&SOAPServer::WorkerLoop, this);
    acceptor_ = std::thread(&SOAPServer::AcceptLoop, this);
    return true;
}

void SOAPServer::Stop() {
    std::lock_guard<std::mutex> guard(startStop_);
    if (!running_) return;
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (std::size_t i = 0; i < workers_.size(); ++i) queue_.enqueueNotification(new QuitNotification);
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    Close();
    running_ = false;
}

void SOAPServer::AcceptLoop() {
    int failures = 0;
    while (!stopping_) {
        if (Accept()) {
            failures = 0;
            continue;
        }
        // A listener that keeps failing has lost its socket.
        if (++failures >= 50) {
            common::ExitContext exit{1, master_ ? master_->errnum : 0};
            exitEvent_.Notify(&exit);
            return;
        }
    }
}

void SOAPServer::WorkerLoop() {
    for (;;) {
        Poco::AutoPtr<Poco::Notification> item(queue_.waitDequeueNotification());
        if (!item || dynamic_cast<QuitNotification*>(item.get())) return;
        if (auto* connection = dynamic_cast<ISOAPConnection*>(item.get())) {
            try {
                connection->ServeRequest();
            } catch (...) {
                // A failing request must not end the worker.
            }
        }
    }
}

}  // namespace corvane::server
