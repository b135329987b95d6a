// Client and target objects of the echo contract.
#pragma once

#include "corvane/ServiceBases.h"
#include "corvane/exchange/Services.h"

namespace corvane::echo {

namespace client {
class EchoService : public helpers::ClientServiceBase<IEchoService> {
public:
    using ClientServiceBase::ClientServiceBase;
    const common::ServiceDescriptor& GetDescriptor() const override;
    bool Echo(const std::string& text, std::string& result) override;
};
}  // namespace client

namespace server {
class EchoService : public helpers::TargetServiceBase<IEchoService> {
public:
    using TargetServiceBase::TargetServiceBase;
    const common::ServiceDescriptor& GetDescriptor() const override;
    int Serve(struct soap* context) override;
    RequestEvent<IEchoRequest>& OnEcho() override { return onEcho_; }

    events::TMarshalEvent<IEchoRequest*> onEcho_;
};
}  // namespace server

}  // namespace corvane::echo
