#include "corvane/Server.h"

#include "corvane/Settings.h"

#include <stdsoap2.h>

#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>

#include <Poco/AutoPtr.h>

#include <algorithm>

namespace corvane::server {

namespace {
// Tells one worker to end; queued after every accepted connection.
class QuitNotification : public Poco::Notification {};

using Clock = std::chrono::steady_clock;

std::int64_t NowMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Accepted connections that have sent nothing yet wait here at most this many.
constexpr std::size_t kMaxWaiting = 1024;
// A connection is shed only after it has kept a worker waiting this long.
constexpr std::int64_t kShedAfterMicros = 250000;
}  // namespace

struct SOAPServer::Waiting {
    ISOAPConnection* connection;
    Clock::time_point accepted;
};

// A connection in service, as the request guard reports it.
struct SOAPServer::Active : settings::RequestProgress {
    explicit Active(int fd) : fd(fd) {}
    void OnWait() override {
        waitingSince = NowMicros();
        waiting = true;
    }
    void OnBytes(std::int64_t) override { waiting = false; }
    int fd;
    std::atomic<bool> waiting{false};
    std::atomic<std::int64_t> waitingSince{0};
    std::atomic<bool> shed{false};
};

ISOAPConnection::ISOAPConnection(soap* context, plugin::IPluginHolder* holder) : context_(context), holder_(holder) {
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
    if (!soap_valid_socket(soap_bind(master_, host && *host ? host : nullptr, port, 128))) return false;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    boundPort_ = port;
    if (::getsockname(master_->master, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        if (address.ss_family == AF_INET) boundPort_ = ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        if (address.ss_family == AF_INET6) boundPort_ = ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    return true;
}

// Takes one connection into the waiting set; it is served once it sends.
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
    ISOAPConnection* connection = factory_->CreateConnection(context);
    if (!connection) return true;
    if (waiting_.size() >= kMaxWaiting) {  // the longest silent goes first
        delete waiting_.front()->connection;
        waiting_.erase(waiting_.begin());
    }
    waiting_.push_back(std::make_unique<Waiting>(Waiting{connection, Clock::now()}));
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
    if (connection) Enqueue(connection);
}

void SOAPServer::Enqueue(ISOAPConnection* connection) {
    queue_.enqueueNotification(connection);
    if (idleWorkers_ > 0) return;
    const settings::Limits limits = settings::GetLimits();
    if (workerCount_ < std::max(limits.maxWorkers, kWorkers)) {
        ++workerCount_;
        workers_.emplace_back(&SOAPServer::WorkerLoop, this);
        return;
    }
    ShedSlowest();
}

// Closes the connection that has kept its worker waiting longest for bytes,
// so that a ready one can be served.
void SOAPServer::ShedSlowest() {
    std::lock_guard lock(activeMutex_);
    const std::int64_t now = NowMicros();
    Active* slowest = nullptr;
    for (Active* a : active_) {
        if (!a->waiting || a->shed || now - a->waitingSince < kShedAfterMicros) continue;
        if (!slowest || a->waitingSince < slowest->waitingSince) slowest = a;
    }
    if (!slowest) return;
    slowest->shed = true;
    ::shutdown(slowest->fd, SHUT_RDWR);
    ++shed_;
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
    workerCount_ = kWorkers;
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back(&SOAPServer::WorkerLoop, this);
    acceptor_ = std::thread(&SOAPServer::AcceptLoop, this);
    return true;
}

void SOAPServer::Stop() {
    std::lock_guard<std::mutex> guard(startStop_);
    if (!running_) return;
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (auto& w : waiting_) delete w->connection;
    waiting_.clear();
    for (std::size_t i = 0; i < workers_.size(); ++i) queue_.enqueueNotification(new QuitNotification);
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    workerCount_ = 0;
    Close();
    running_ = false;
}

// Waits for the listener and the silent connections together: a connection
// that sends goes to the workers, one silent too long is closed.
void SOAPServer::ServeWaiting(int pollMs) {
    std::vector<pollfd> fds;
    fds.reserve(waiting_.size() + 1);
    fds.push_back({master_->master, POLLIN, 0});
    for (auto& w : waiting_) fds.push_back({w->connection->Context()->socket, POLLIN, 0});
    int ready = ::poll(fds.data(), fds.size(), pollMs);
    if (ready < 0 && errno != EINTR) {
        master_->errnum = errno;
        return;
    }
    const auto idle = std::chrono::seconds(std::max(settings::GetLimits().idleSeconds, 1));
    const auto now = Clock::now();
    std::vector<std::unique_ptr<Waiting>> still;
    still.reserve(waiting_.size());
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
        if (fds[i + 1].revents) {
            Enqueue(waiting_[i]->connection);
        } else if (now - waiting_[i]->accepted >= idle) {
            delete waiting_[i]->connection;
        } else {
            still.push_back(std::move(waiting_[i]));
            continue;
        }
        waiting_[i].reset();
    }
    waiting_ = std::move(still);
    // A ready connection still queued behind a full pool: make room.
    if (queue_.size() > 0 && idleWorkers_ == 0) ShedSlowest();
    if (fds[0].revents & POLLIN) Accept();
}

void SOAPServer::AcceptLoop() {
    int failures = 0;
    const bool udp = factory_->GetConnectionParam().mode == ConnectionParam::UDP;
    while (!stopping_) {
        if (!udp) {
            master_->errnum = 0;
            ServeWaiting(100);
            if (master_->errnum == 0) {
                failures = 0;
                continue;
            }
        } else if (Accept()) {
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
        ++idleWorkers_;
        Poco::AutoPtr<Poco::Notification> item(queue_.waitDequeueNotification());
        --idleWorkers_;
        if (!item || dynamic_cast<QuitNotification*>(item.get())) return;
        if (auto* connection = dynamic_cast<ISOAPConnection*>(item.get())) {
            Active active(connection->Context()->socket);
            settings::GuardRequest(connection->Context(), &active);
            {
                std::lock_guard lock(activeMutex_);
                active_.push_back(&active);
            }
            try {
                connection->ServeRequest();
            } catch (...) {
                // A failing request must not end the worker.
            }
            {
                std::lock_guard lock(activeMutex_);
                active_.erase(std::find(active_.begin(), active_.end(), &active));
            }
            // The connection (and its socket) ends with the notification.
            item = nullptr;
        }
    }
}

}  // namespace corvane::server
