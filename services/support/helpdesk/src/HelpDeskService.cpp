// Help-desk client: each operation builds its request in a fresh context,
// sends it, and takes the reply over into the caller's record.
#include "corvane/help_desk/HelpDeskService.h"

#include "HelpDeskWire.h"
#include "SupportCall.h"
#include "corvane/Plugins.h"

#include "cppHelpDeskServiceNSHelpDeskServiceProxy.h"

namespace corvane::help_desk {

namespace {

support::SettingsCell<ProviderSettings> gSettings;

using Proxy = helpers::ProxyServiceHolder<wire::ns::HelpDeskServiceProxy>;
using support::Outcome;

// One operation: a fresh proxy and context for the URL, the reader plug-in
// for uploads, the exchange, and the fault or invalid-reply text on failure.
// The machine id is a bearer identity: it never reaches the error text.
template <typename Exchange>
bool Call(errors::ErrorStorage& store, const std::string& url, callback::ICallbackProgress* progress, const char* operation,
          const heap_string& machineid, bool uploads, Exchange&& exchange) {
    const ProviderSettings settings = GetProviderSettings();
    const support::ContractNamespaces names("xHelpDeskServiceNS1", ServiceNamespace(settings), "xHelpDeskServiceNS2",
                                            SchemaNamespace(settings));
    const std::string action = SoapAction(settings, operation);
    const std::string secret(machineid.c_str());
    // Made before the call's context and freed after it.
    DuzoVEVU::Plugin::Reader::FileStreamReader reader(progress);
    DuzoVEVU::Plugin::Reader::ReaderMethodProxy adapter(&reader, 0);
    return support::RunCall<wire::ns::HelpDeskServiceProxy>(
        store, url.empty() ? DefaultEndpoint(settings) : url, names, {secret}, [&](Proxy& proxy, soap* context) {
            if (uploads) soap_register_plugin_arg(context, DuzoVEVU::Plugin::Reader::plugin_create, &adapter);
            return exchange(proxy, context, action.c_str());
        });
}

}  // namespace

ProviderSettings GetProviderSettings() { return gSettings.Get(); }
void SetProviderSettings(const ProviderSettings& settings) { gSettings.Set(settings); }

std::string ServiceNamespace(const ProviderSettings& s) { return "http://" + s.webHost + "/services/HelpDeskService"; }
std::string SchemaNamespace(const ProviderSettings& s) { return "http://" + s.schemaHost + "/schemas/soap/HelpDeskService"; }
std::string SoapAction(const ProviderSettings& s, const char* operation) {
    return "http://" + s.wsdlHost + "/HelpDeskService?action=" + operation;
}
std::string DefaultEndpoint(const ProviderSettings& s) { return "http://" + s.webHost + "/cgi-bin/" + s.cgiFolder + "/cgi"; }

HelpDeskService::HelpDeskService(const char* url) : url_(url ? url : "") {}

using namespace wire;

bool HelpDeskService::GetConversationList(const xHelpDeskServiceType__GetConversationListRequest& request,
                                          xHelpDeskServiceType__GetConversationListResponseBODY& response) {
    return Call(*this, url_, progress_, "GetConversationList", request.HelpDeskService.machineid, false,
                [&](Proxy& proxy, soap* c, const char* action) {
                    auto* element = Need(ns::soap_new__xHelpDeskServiceNS2__GetConversationList(c));
                    auto* body = Need(ns::soap_new_xHelpDeskServiceNS2__GetConversationListRequest(c));
                    element->xHelpDeskServiceNS2__GetConversationListRequest_ = body;
                    body->HelpDeskService = Identity(c, request.HelpDeskService);
                    auto* reply = Need(ns::soap_new__xHelpDeskServiceNS2__GetConversationListResponse(c));
                    if (proxy.GetConversationList(nullptr, action, element, *reply) != SOAP_OK) return Outcome::Fault;
                    const auto* got = reply->xHelpDeskServiceNS2__GetConversationListResponseBODY_;
                    if (!got) return Outcome::Invalid;
                    response.AuthStatus = got->AuthStatus;
                    response.ActionResult = got->ActionResult;
                    if (got->conversations) {
                        for (const auto* entry : got->conversations->conversation) {
                            if (!entry) continue;
                            xHelpDeskServiceType__conversation conversation;
                            Read(*entry, conversation);
                            response.conversations.conversation.push_back(conversation);
                        }
                    }
                    return Outcome::Done;
                });
}

bool HelpDeskService::GetConversation(const xHelpDeskServiceType__GetConversationRequest& request,
                                      xHelpDeskServiceType__GetConversationResponseBODY& response) {
    return Call(*this, url_, progress_, "GetConversation", request.HelpDeskService.machineid, false,
                [&](Proxy& proxy, soap* c, const char* action) {
                    auto* element = Need(ns::soap_new__xHelpDeskServiceNS2__GetConversation(c));
                    auto* body = Need(ns::soap_new_xHelpDeskServiceNS2__GetConversationRequest(c));
                    element->xHelpDeskServiceNS2__GetConversationRequest_ = body;
                    body->conversationid = Out(request.conversationid);
                    body->HelpDeskService = Identity(c, request.HelpDeskService);
                    auto* reply = Need(ns::soap_new__xHelpDeskServiceNS2__GetConversationResponse(c));
                    if (proxy.GetConversation(nullptr, action, element, *reply) != SOAP_OK) return Outcome::Fault;
                    const auto* got = reply->xHelpDeskServiceNS2__GetConversationResponseBODY_;
                    if (!got) return Outcome::Invalid;
                    response.AuthStatus = got->AuthStatus;
                    response.ActionResult = got->ActionResult;
                    if (got->conversation) Read(*got->conversation, response.conversation);
                    return Outcome::Done;
                });
}

bool HelpDeskService::CreateConversation(const xHelpDeskServiceType__CreateConversationRequest& request,
                                         xHelpDeskServiceType__CreateConversationResponseBODY& response) {
    return Call(*this, url_, progress_, "CreateConversation", request.HelpDeskService.machineid, false,
                [&](Proxy& proxy, soap* c, const char* action) {
                    auto* element = Need(ns::soap_new__xHelpDeskServiceNS2__CreateConversation(c));
                    auto* body = Need(ns::soap_new_xHelpDeskServiceNS2__CreateConversationRequest(c));
                    element->xHelpDeskServiceNS2__CreateConversationRequest_ = body;
                    body->communitysend = Out(request.communitysend);
                    body->communityreceive = Out(request.communityreceive);
                    body->HelpDeskService = Identity(c, request.HelpDeskService);
                    body->message = Message(c, request.message);
                    auto* reply = Need(ns::soap_new__xHelpDeskServiceNS2__CreateConversationResponse(c));
                    if (proxy.CreateConversation(nullptr, action, element, *reply) != SOAP_OK) return Outcome::Fault;
                    const auto* got = reply->xHelpDeskServiceNS2__CreateConversationResponseBODY_;
                    if (!got) return Outcome::Invalid;
                    response.ActionResult = got->ActionResult;
                    response.AuthStatus = got->AuthStatus;
                    response.conversationid = In(got->conversationid);
                    response.messageid = In(got->messageid);
                    return Outcome::Done;
                });
}

bool HelpDeskService::DeleteConversation(const xHelpDeskServiceType__DeleteConversationRequest& request,
                                         xHelpDeskServiceType__DeleteConversationResponseBODY& response) {
    return Call(*this, url_, progress_, "DeleteConversation", request.HelpDeskService.machineid, false,
                [&](Proxy& proxy, soap* c, const char* action) {
                    auto* element = Need(ns::soap_new__xHelpDeskServiceNS2__DeleteConversation(c));
                    auto* body = Need(ns::soap_new_xHelpDeskServiceNS2__DeleteConversationRequest(c));
                    element->xHelpDeskServiceNS2__DeleteConversationRequest_ = body;
                    body->conversationid = Out(request.conversationid);
                    body->HelpDeskService = Identity(c, request.HelpDeskService);
                    auto* reply = Need(ns::soap_new__xHelpDeskServiceNS2__DeleteConversationResponse(c));
                    if (proxy.DeleteConversation(nullptr, action, element, *reply) != SOAP_OK) return Outcome::Fault;
                    const auto* got = reply->xHelpDeskServiceNS2__DeleteConversationResponseBODY_;
                    if (!got) return Outcome::Invalid;
                    response.ActionResult = got->ActionResult;
                    response.AuthStatus = got->AuthStatus;
                    return Outcome::Done;
                });
}

bool HelpDeskService::GetMessage(const xHelpDeskServiceType__GetMessageRequest& request,
                                 xHelpDeskServiceType__GetMessageResponseBODY& response) {
    return Call(*this, url_, progress_, "GetMessage", request.HelpDeskService.machineid, false,
                [&](Proxy& proxy, soap* c, const char* action) {
                    auto* element = Need(ns::soap_new__xHelpDeskServiceNS2__GetMessage(c));
                    auto* body = Need(ns::soap_new_xHelpDeskServiceNS2__GetMessageRequest(c));
                    element->xHelpDeskServiceNS2__GetMessageRequest_ = body;
                    body->messageid = Out(request.messageid);
                    body->HelpDeskService = Identity(c, request.HelpDeskService);
                    auto* reply = Need(ns::soap_new__xHelpDeskServiceNS2__GetMessageResponse(c));
                    if (proxy.GetMessage(nullptr, action, element, *reply) != SOAP_OK) return Outcome::Fault;
                    const auto* got = reply->xHelpDeskServiceNS2__GetMessageResponseBODY_;
                    if (!got) return Outcome::Invalid;
                    response.AuthStatus = got->AuthStatus;
                    response.ActionResult = got->ActionResult;
                    response.conversationid = In(got->conversationid);
                    if (got->message) Read(*got->message, response.message);
                    return Outcome::Done;
                });
}

bool HelpDeskService::CreateMessage(const xHelpDeskServiceType__CreateMessageRequest& request,
                                    xHelpDeskServiceType__CreateMessageResponseBODY& response) {
    return Call(*this, url_, progress_, "CreateMessage", request.HelpDeskService.machineid, true,
                [&](Proxy& proxy, soap* c, const char* action) {
                    auto* element = Need(ns::soap_new__xHelpDeskServiceNS2__CreateMessage(c));
                    auto* body = Need(ns::soap_new_xHelpDeskServiceNS2__CreateMessageRequest(c));
                    element->xHelpDeskServiceNS2__CreateMessageRequest_ = body;
                    body->conversationid = Out(request.conversationid);
                    body->communitysend = Out(request.communitysend);
                    body->communityreceive = Out(request.communityreceive);
                    if (Attachments(c, request.FileAttachments, body->FileAttachments)) soap_set_dime(c);
                    body->HelpDeskService = Identity(c, request.HelpDeskService);
                    body->message = Message(c, request.message);
                    auto* reply = Need(ns::soap_new__xHelpDeskServiceNS2__CreateMessageResponse(c));
                    if (proxy.CreateMessage(nullptr, action, element, *reply) != SOAP_OK) return Outcome::Fault;
                    const auto* got = reply->xHelpDeskServiceNS2__CreateMessageResponseBODY_;
                    if (!got) return Outcome::Invalid;
                    response.ActionResult = got->ActionResult;
                    response.AuthStatus = got->AuthStatus;
                    response.messageid = In(got->messageid);
                    return Outcome::Done;
                });
}

bool HelpDeskService::DeleteMessage(const xHelpDeskServiceType__DeleteMessageRequest& request,
                                    xHelpDeskServiceType__DeleteMessageResponseBODY& response) {
    return Call(*this, url_, progress_, "DeleteMessage", request.HelpDeskService.machineid, false,
                [&](Proxy& proxy, soap* c, const char* action) {
                    auto* element = Need(ns::soap_new__xHelpDeskServiceNS2__DeleteMessage(c));
                    auto* body = Need(ns::soap_new_xHelpDeskServiceNS2__DeleteMessageRequest(c));
                    element->xHelpDeskServiceNS2__DeleteMessageRequest_ = body;
                    body->messageid = Out(request.messageid);
                    body->conversationid = Out(request.conversationid);
                    body->HelpDeskService = Identity(c, request.HelpDeskService);
                    auto* reply = Need(ns::soap_new__xHelpDeskServiceNS2__DeleteMessageResponse(c));
                    if (proxy.DeleteMessage(nullptr, action, element, *reply) != SOAP_OK) return Outcome::Fault;
                    const auto* got = reply->xHelpDeskServiceNS2__DeleteMessageResponseBODY_;
                    if (!got) return Outcome::Invalid;
                    response.ActionResult = got->ActionResult;
                    response.AuthStatus = got->AuthStatus;
                    response.conversationid = In(got->conversationid);
                    return Outcome::Done;
                });
}

bool HelpDeskService::UpdateSettings(const xHelpDeskServiceType__UpdateSettingsRequest& request,
                                     xHelpDeskServiceType__UpdateSettingsResponseBODY& response) {
    return Call(*this, url_, progress_, "UpdateSettings", request.HelpDeskService.machineid, false,
                [&](Proxy& proxy, soap* c, const char* action) {
                    auto* element = Need(ns::soap_new__xHelpDeskServiceNS2__UpdateSettings(c));
                    auto* body = Need(ns::soap_new_xHelpDeskServiceNS2__UpdateSettingsRequest(c));
                    element->xHelpDeskServiceNS2__UpdateSettingsRequest_ = body;
                    body->communitysend = Out(request.communitysend);
                    body->communityreceive = Out(request.communityreceive);
                    body->HelpDeskService = Identity(c, request.HelpDeskService);
                    auto* reply = Need(ns::soap_new__xHelpDeskServiceNS2__UpdateSettingsResponse(c));
                    if (proxy.UpdateSettings(nullptr, action, element, *reply) != SOAP_OK) return Outcome::Fault;
                    const auto* got = reply->xHelpDeskServiceNS2__UpdateSettingsResponseBODY_;
                    if (!got) return Outcome::Invalid;
                    response.ActionResult = got->ActionResult;
                    response.AuthStatus = got->AuthStatus;
                    response.conversationid = In(got->conversationid);
                    return Outcome::Done;
                });
}

}  // namespace corvane::help_desk
