// Echo service: a text sent and the same text (or a handler's) answered.
#include "EchoServiceImpl.h"

#include "Descriptors.h"
#include "corvane/ProxyServiceHolder.h"
#include "corvane/ServeFrame.h"
#include "corvane/ServiceCallGuard.h"

#include "cppEchoServiceNSEchoServiceBindingProxy.h"
#include "cppEchoServiceNSEchoServiceBindingService.h"

namespace corvane::exchange {

const common::ServiceDescriptor& EchoDescriptor() {
    static const common::ServiceDescriptor descriptor("EchoService", "\"urn\":EchoService", nullptr);
    return descriptor;
}

}  // namespace corvane::exchange

namespace corvane::echo {

namespace client {

const common::ServiceDescriptor& EchoService::GetDescriptor() const { return exchange::EchoDescriptor(); }

bool EchoService::Echo(const std::string& text, std::string& result) {
    return helpers::GuardedCall(*this, [&] {
        helpers::ProxyServiceHolder<cppEchoServiceNS::EchoServiceBindingProxy> proxy(Url());
        cppEchoServiceNS::__xEchoServiceNS__EchoResponse response;
        if (proxy.Echo(text.c_str(), response) == SOAP_OK) {
            result = response.xEchoServiceNS__xMessageText;
            return true;
        }
        proxy.StoreFault(*this);
        return false;
    });
}

}  // namespace client

namespace server {

namespace {

class EchoRequest : public IEchoRequest {
public:
    void Cancel(const char*) override { accepted_ = false; }
    bool IsCanceled() const override { return !accepted_; }

private:
    bool accepted_ = true;
};

class EchoServiceImpl : cppEchoServiceNS::EchoServiceBindingService {
public:
    EchoServiceImpl(struct soap* context, EchoService& service)
        : cppEchoServiceNS::EchoServiceBindingService(context), service_(service) {}
    int Dispatch() { return dispatch(); }

private:
    EchoServiceBindingService* copy() override { return nullptr; }
    int Echo(const std::string& text, cppEchoServiceNS::__xEchoServiceNS__EchoResponse& response) override {
        EchoRequest request;
        request.MessageText = text;
        service_.onEcho_.Notify(&request);
        if (request.IsCanceled()) return SOAP_EOF;
        response.xEchoServiceNS__xMessageText = request.MessageText;
        return SOAP_OK;
    }

    EchoService& service_;
};

}  // namespace

const common::ServiceDescriptor& EchoService::GetDescriptor() const { return exchange::EchoDescriptor(); }

int EchoService::Serve(struct soap* context) { return helpers::ServeOne<EchoServiceImpl>(*this, context); }

}  // namespace server
}  // namespace corvane::echo
