// Arbitrary bytes as the reply to one help-desk operation (chosen by the
// first byte): read by the generated binding the way the client's call
// reads it, then taken over into the caller's records.
#include "HelpDeskWire.h"
#include "FuzzInput.h"
#include "corvane/Settings.h"

#include "cppHelpDeskServiceNSHelpDeskServiceProxy.h"

#include <cstring>

namespace {

namespace ns = cppHelpDeskServiceNS;
namespace hd = corvane::help_desk;

using mztest::FuzzInput;
using mztest::FuzzReceive;

template <typename Response, typename Receive, typename Take>
void Read(ns::HelpDeskServiceProxy& proxy, Receive&& receive, Take&& take) {
    Response response;
    response.soap_default(proxy.soap);
    if (receive(response) == SOAP_OK) take(response);
}

}  // namespace

// The runtime's own overlapping copies of an id onto itself (see asan.supp) are not ours to fix.
extern "C" const char* __asan_default_options() { return "suppressions=" MZ_HELPDESK_ASAN_SUPPRESSIONS; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    ns::HelpDeskServiceProxy proxy;
    corvane::settings::ApplySettings(proxy.soap);
    FuzzInput input{data + 1, size - 1, 0};
    proxy.soap->user = &input;
    proxy.soap->frecv = FuzzReceive;
    try {
        switch (data[0] % 4) {
            case 0:
                Read<ns::_xHelpDeskServiceNS2__GetConversationListResponse>(
                    proxy, [&](auto& r) { return proxy.recv_GetConversationList(r); },
                    [](auto& r) {
                        if (!r.xHelpDeskServiceNS2__GetConversationListResponseBODY_) return;
                        auto* list = r.xHelpDeskServiceNS2__GetConversationListResponseBODY_->conversations;
                        if (!list) return;
                        hd::xHelpDeskServiceType__conversations records;
                        for (auto* entry : list->conversation) {
                            if (!entry) continue;
                            hd::xHelpDeskServiceType__conversation record;
                            hd::wire::Read(*entry, record);
                            records.conversation.push_back(record);
                        }
                    });
                break;
            case 1:
                Read<ns::_xHelpDeskServiceNS2__GetConversationResponse>(
                    proxy, [&](auto& r) { return proxy.recv_GetConversation(r); },
                    [](auto& r) {
                        auto* body = r.xHelpDeskServiceNS2__GetConversationResponseBODY_;
                        hd::xHelpDeskServiceType__conversation record;
                        if (body && body->conversation) hd::wire::Read(*body->conversation, record);
                    });
                break;
            case 2:
                Read<ns::_xHelpDeskServiceNS2__GetMessageResponse>(
                    proxy, [&](auto& r) { return proxy.recv_GetMessage(r); },
                    [](auto& r) {
                        auto* body = r.xHelpDeskServiceNS2__GetMessageResponseBODY_;
                        hd::xHelpDeskServiceType__message record;
                        if (body && body->message) hd::wire::Read(*body->message, record);
                    });
                break;
            default:
                Read<ns::_xHelpDeskServiceNS2__CreateMessageResponse>(
                    proxy, [&](auto& r) { return proxy.recv_CreateMessage(r); },
                    [](auto& r) {
                        auto* body = r.xHelpDeskServiceNS2__CreateMessageResponseBODY_;
                        if (body) hd::heap_string id = hd::wire::In(body->messageid);
                    });
                break;
        }
    } catch (const std::bad_alloc&) {
    }
    proxy.destroy();
    return 0;
}
