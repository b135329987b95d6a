// Client and target objects of the echo contract.
#pragma once

#include "corvane/LibraryHelpers.h"
#include "corvane/exchange/Services.h"

namespace corvane::echo {

namespace client {
class EchoService : public library_helpers::ParentDeleter<IEchoService>, public errors::ErrorStorage {
public:
    explicit EchoService(const char* url);
    const common::ServiceDescriptor& GetDescriptor() const override;
    bool SetURL(const char* url) override;
    bool Echo(const std::string& text, std::string& result) override;

private:
    std::string url_;
};
}  // namespace client

namespace server {
class EchoService : public library_helpers::ParentDeleter<IEchoService>, public errors::ErrorStorage {
public:
    EchoService(common::protocol::ProtType protocol, int port);
    const common::ServiceDescriptor& GetDescriptor() const override;
    const common::ServiceURI& GetURI() const override { return uri_; }
    bool SetHostAddrs(const char* addresses) override;
    int Serve(struct soap* context) override;
    RequestEvent<IEchoRequest>& OnEcho() override { return onEcho_; }
    events::TMarshalEvent<IEchoRequest*>& EchoEvent() { return onEcho_; }

private:
    common::ServiceURI uri_;
    events::TMarshalEvent<IEchoRequest*> onEcho_;
};
}  // namespace server

}  // namespace corvane::echo
