// The dispatcher: one per-port server for every port among its services.
#include "SOAPServerImpl.h"
#include "corvane/LibraryHelpers.h"
#include "corvane/ServeFrame.h"

#include <Poco/Mutex.h>
#include <Poco/Path.h>

#include <map>
#include <memory>
#include <stdsoap2.h>

namespace corvane::dispatch {

namespace {

using ServerPtr = smart_space::shared_ptr<server::SOAPServerImpl, smart_space::reference_counter>;

class DispatchServer : public library_helpers::ParentDeleter<IDispatchServer>, public errors::ErrorStorage {
public:
    explicit DispatchServer(const char* folder) {
        std::string staging;
        helpers::NormalizeFolder(folder && *folder ? folder : Poco::Path::temp().c_str(), staging);
        serverFactory_ = std::make_unique<server::SOAPServerFactory>(staging);
    }
    ~DispatchServer() override { Stop(true); }

    bool AttachService(const ServicePtr& service) override {
        Poco::FastMutex::ScopedLock guard(lock_);
        if (!service) return Fail("Can't attach service");
        int port = service->GetURI().port;
        bool result;
        auto it = servers_.find(port);
        if (it == servers_.end()) {
            ServerPtr server(serverFactory_->CreateServer(service->GetURI()));
            server->OnErrorHandler().Attach(&DispatchServer::ServerError, this);
            server->OnExitHandler().Attach(&DispatchServer::ServerExit, this);
            result = server->AddService(service);
            if (result) {
                servers_.emplace(port, server);
                if (!stopped_) {
                    const char* host = host_.empty() ? nullptr : host_.c_str();
                    server->SetHostAddrs(host);
                    result = server->Start(host, port);
                }
            }
        } else {
            result = it->second->AddService(service);
        }
        return result || Fail("Can't attach service");
    }

    bool DetachService(const ServicePtr& service) override {
        Poco::FastMutex::ScopedLock guard(lock_);
        bool result = false;
        if (service) {
            auto it = servers_.find(service->GetURI().port);
            if (it != servers_.end()) result = it->second->RemoveService(service);
        }
        return result || Fail("Can't detach service");
    }

    bool Start(const char* host) override {
        Poco::FastMutex::ScopedLock guard(lock_);
        if (!stopped_) return true;
        host_ = host ? host : "";
        if (servers_.empty()) return false;
        std::vector<server::SOAPServerImpl*> started;
        for (auto& [port, server] : servers_) {
            server->SetHostAddrs(host);
            if (!server->Start(host, port)) {
                // A partial start is undone, so that no server runs while stopped.
                for (auto* running : started) {
                    running->SetHostAddrs(nullptr);
                    running->Stop();
                }
                return Fail("Can't start server");
            }
            started.push_back(server.get());
        }
        stopped_ = false;
        return true;
    }

    bool Stop(bool release) override {
        Poco::FastMutex::ScopedLock guard(lock_);
        if (!stopped_) {
            for (auto& [port, server] : servers_) {
                server->SetHostAddrs(nullptr);
                server->Stop();
            }
            stopped_ = true;
        }
        if (release) {
            for (auto& [port, server] : servers_) {
                server->OnErrorHandler().Detach(this);
                server->OnExitHandler().Detach(this);
            }
            servers_.clear();
        }
        return true;
    }

    events::ITEvent<const void*, ErrorEventHandler>& ErrorEvent() override { return errorEvent_; }

private:
    bool Fail(const char* text) {
        SetLastError(text, false);
        return false;
    }

    static void ServerError(const void* context, soap* failed) {
        auto* self = static_cast<DispatchServer*>(const_cast<void*>(context));
        self->SetLastError(failed, false);
        std::string text = self->LastErrorText();
        common::ErrorContext error{text.c_str(), common::REQUEST_FAILURE, failed ? failed->error : 0};
        self->errorEvent_.Notify(&error);
    }

    static void ServerExit(const void* context, common::ExitContext* exit) {
        if (!exit || exit->result == 0) return;
        auto* self = static_cast<DispatchServer*>(const_cast<void*>(context));
        self->SetLastError(errors::SOAP_SERVER_FAILED, false);
        common::ErrorContext error{errors::SOAP_SERVER_FAILED, common::SERVER_FAILURE, exit->code};
        self->errorEvent_.Notify(&error);
    }

    std::map<int, ServerPtr> servers_;
    events::TMarshalEvent<const common::ErrorContext*> errorEvent_;
    bool stopped_ = true;
    std::string host_;
    Poco::FastMutex lock_;
    std::unique_ptr<server::SOAPServerFactory> serverFactory_;
};

}  // namespace

}  // namespace corvane::dispatch

extern "C" {

// No exception crosses the C boundary: a failure gives null.
corvane::dispatch::IDispatchServer* CreateDispatchServer(const char* folder) {
    try {
        return new corvane::dispatch::DispatchServer(folder);
    } catch (...) {
        return nullptr;
    }
}

void DestroyDispatchServer(corvane::dispatch::IDispatchServer* server) {
    delete static_cast<corvane::errors::IErrorStorage*>(server);
}
}
