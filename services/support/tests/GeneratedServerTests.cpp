// The client against a server generated from the same contract header: the
// server's own binding reads the DIME attachments and echoes the message it
// received through GetMessage.
#include "ServiceTestHost.h"

#include "corvane/help_desk/HelpDeskService.h"

#include "cppHelpDeskServiceNSHelpDeskServiceService.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mztest;
using namespace corvane::help_desk;
namespace ns = cppHelpDeskServiceNS;

namespace {

// A real SOAP server, derived from the generated service class, receives a help-desk message with
// two file attachments from the client and hands the message back on a second call. It runs in its
// own thread and answers a fixed number of requests, while the test thread makes the client calls.
// The uploaded bytes are copied into strings, but the message is kept as a pointer into the
// server's soap context, so the context may be cleared only after the last reply and the checks.
// The test reads the server's members after joining its thread, which is why they need no lock.
class EchoDesk : public ns::HelpDeskServiceService {
public:
    // In seconds: if a client call never connects, accept gives up, Serve returns and the test's
    // join does not hang.
    EchoDesk() { soap->accept_timeout = 10; }

    // Serves the given number of requests in turn on 127.0.0.1; objects of
    // earlier requests stay in the context so later replies can point at them.
    void Serve(int requests) {
        for (int i = 0; i < requests; ++i) {
            if (!soap_valid_socket(accept())) return;
            serve();
        }
    }

    int CreateMessage(ns::_xHelpDeskServiceNS2__CreateMessage* in,
                      ns::_xHelpDeskServiceNS2__CreateMessageResponse& out) override {
        // Both the request and its body are pointers that may be null, and a message without a
        // body is answered with a sender fault.
        auto* body = in ? in->xHelpDeskServiceNS2__CreateMessageRequest_ : nullptr;
        if (!body) return soap_senderfault("no request body", nullptr);
        // Bytes are taken by pointer and length, so zero bytes inside a file survive; null entries
        // are passed over.
        for (const auto* attachment : body->FileAttachments)
            if (attachment)
                contents.emplace_back(reinterpret_cast<const char*>(attachment->data.__ptr),
                                      static_cast<std::size_t>(attachment->data.__size));
        // No copy is made: the pointer stays valid because Serve does not clear the context
        // between requests.
        kept = body->message;
        // Allocated in the context because it must outlive this method; it is serialised after the
        // return.
        auto* reply = ns::soap_new_xHelpDeskServiceNS2__CreateMessageResponseBODY(soap);
        // The id tells the client how many attachments arrived: two files give "m2".
        reply->messageid = "m" + std::to_string(contents.size());
        reply->AuthStatus = ns::xHelpDeskServiceNS2__AuthStatus__invalid_USCOREmachine_USCOREid;
        out.xHelpDeskServiceNS2__CreateMessageResponseBODY_ = reply;
        return SOAP_OK;
    }
    // Ignores which message was asked for and returns the one kept by CreateMessage, so that call
    // has to come first.
    int GetMessage(ns::_xHelpDeskServiceNS2__GetMessage*, ns::_xHelpDeskServiceNS2__GetMessageResponse& out) override {
        auto* reply = ns::soap_new_xHelpDeskServiceNS2__GetMessageResponseBODY(soap);
        reply->message = kept;
        reply->conversationid = "echo";
        out.xHelpDeskServiceNS2__GetMessageResponseBODY_ = reply;
        return SOAP_OK;
    }
    int GetConversationList(ns::_xHelpDeskServiceNS2__GetConversationList*,
                            ns::_xHelpDeskServiceNS2__GetConversationListResponse&) override {
        return Unused();
    }
    int GetConversation(ns::_xHelpDeskServiceNS2__GetConversation*, ns::_xHelpDeskServiceNS2__GetConversationResponse&) override {
        return Unused();
    }
    int CreateConversation(ns::_xHelpDeskServiceNS2__CreateConversation*,
                           ns::_xHelpDeskServiceNS2__CreateConversationResponse&) override {
        return Unused();
    }
    int DeleteConversation(ns::_xHelpDeskServiceNS2__DeleteConversation*,
                           ns::_xHelpDeskServiceNS2__DeleteConversationResponse&) override {
        return Unused();
    }
    int DeleteMessage(ns::_xHelpDeskServiceNS2__DeleteMessage*, ns::_xHelpDeskServiceNS2__DeleteMessageResponse&) override {
        return Unused();
    }
    int UpdateSettings(ns::_xHelpDeskServiceNS2__UpdateSettings*, ns::_xHelpDeskServiceNS2__UpdateSettingsResponse&) override {
        return Unused();
    }
    ns::HelpDeskServiceService* copy() override { return nullptr; }

    std::vector<std::string> contents;
    ns::xHelpDeskServiceNS2__message* kept = nullptr;

private:
    // Operations outside the test answer with a fault, so a misdirected call fails at the client
    // and is not mistaken for an empty success.
    int Unused() { return soap_receiverfault("not served here", nullptr); }
};

TEST(GeneratedServer, ReadsUploadsAndEchoesTheMessage) {
    TempDir temp;
    EchoDesk desk;
    // Port 0 lets the system choose a free one, which is then read back from the socket. The
    // socket already listens here, so the client may connect before the thread reaches accept.
    ASSERT_TRUE(soap_valid_socket(desk.bind("127.0.0.1", 0, 2)));
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(desk.soap->master, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/cgi";
    // The 2 matches the two client calls below. Until the join, checks must be EXPECT: an ASSERT
    // would return with the thread still joinable, and its destructor would end the program.
    std::thread server([&] { desk.Serve(2); });

    xHelpDeskServiceType__CreateMessageRequest rq;
    rq.HelpDeskService.machineid = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // One large file and one empty one; the empty one must still arrive as an attachment of its
    // own.
    const std::vector<std::string> files = {RandomBytes(70000, 3), ""};
    for (std::size_t i = 0; i < files.size(); ++i) {
        fs::path file = temp.path() / ("f" + std::to_string(i));
        WriteFile(file, files[i]);
        xHelpDeskServiceType__FileAttachment attachment;
        attachment.data.ptr = file.c_str();
        attachment.data.size = static_cast<std::int32_t>(files[i].size());
        attachment.data.id = ("{0000000" + std::to_string(i) + "-0000-0000-0000-000000000000}").c_str();
        attachment.data.type = "application/octet-stream";
        rq.FileAttachments.push_back(attachment);
    }
    // Markup characters, quotes and a letter outside ASCII must survive escaping and encoding in
    // both directions.
    rq.message.text = "Base station drops fix <&\"> ü";
    xHelpDeskServiceType__envitem reading;
    reading.name = "temperature";
    // Set entries follow unset ones here and in the chart, so a dropped or reordered entry would
    // show at index 1 or 2.
    reading.values.value.resize(2);
    reading.values.value[1].status = status_bad;
    reading.chart.values.value.resize(3);
    reading.chart.values.value[2].y = "-4.5";
    rq.message.statesnapshot.environment.items.item.push_back(reading);

    auto client = std::unique_ptr<IHelpDeskService>(new HelpDeskService(url.c_str()));
    xHelpDeskServiceType__CreateMessageResponseBODY created;
    EXPECT_TRUE(client->CreateMessage(rq, created)) << client->GetLastError();
    EXPECT_EQ(created.messageid, "m2");
    EXPECT_EQ(created.AuthStatus, AuthStatus_invalid_machine_id);

    xHelpDeskServiceType__GetMessageRequest get;
    xHelpDeskServiceType__GetMessageResponseBODY echoed;
    EXPECT_TRUE(client->GetMessage(get, echoed)) << client->GetLastError();
    server.join();

    // Reading the server's members is allowed from here on, as its thread has ended.
    ASSERT_EQ(desk.contents.size(), 2u);
    EXPECT_EQ(desk.contents[0], files[0]);
    EXPECT_EQ(desk.contents[1], files[1]);
    EXPECT_EQ(echoed.conversationid, "echo");
    EXPECT_EQ(echoed.message.text, rq.message.text);
    ASSERT_EQ(echoed.message.statesnapshot.environment.items.item.size(), 1u);
    const auto& back = echoed.message.statesnapshot.environment.items.item[0];
    ASSERT_EQ(back.values.value.size(), 2u);
    EXPECT_EQ(back.values.value[1].status, status_bad);
    ASSERT_EQ(back.chart.values.value.size(), 3u);
    EXPECT_EQ(back.chart.values.value[2].y, "-4.5");
    // Frees the objects of both requests, among them the message that "kept" points at.
    desk.destroy();
}

}  // namespace
