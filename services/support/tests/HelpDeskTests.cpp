// Help-desk client against loopback peers replaying envelopes written from
// the contract's tables; requests are checked by xmllint (XPath and the
// schema soapcpp2 writes) and a DIME reader of our own in Python.
#include "SupportTestKit.h"

#include "corvane/Settings.h"
#include "corvane/help_desk/HelpDeskService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <regex>
#include <thread>
#include <vector>

using namespace mztest;
using namespace corvane::help_desk;

namespace {

// The help-desk client is run against peers that replay canned replies, and each test checks what
// went over the wire, what was read into the response record and which error text remains.
// Builders wrap a response body in an envelope and an HTTP message, and the fixture checks
// captured requests by XPath and against the schema. Replies are consumed one per connection, so
// calls must be made in the order of a peer's replies, and captured requests are read once those
// calls are done. Response records are often filled beforehand, to tell values that are replaced,
// extended or left alone.
const char kSchemaNs[] = "http://schemas.helpdesk.invalid/schemas/soap/HelpDeskService";
// Sent by Identity() and then searched for in error texts, where it must not appear.
const char kMachineId[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Binds the prefix h to the help-desk schema, so reply bodies are written with h: names. The flag
// swaps the envelope namespace for that of SOAP 1.1 and changes nothing else.
std::string Envelope(const std::string& body, bool soap11 = false) {
    std::string env = soap11 ? "http://schemas.xmlsoap.org/soap/envelope/" : "http://www.w3.org/2003/05/soap-envelope";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + env + "\" xmlns:h=\"" + kSchemaNs +
           "\"><SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string Reply(const std::string& body, bool soap11 = false) { return Http(Envelope(body, soap11)); }

std::unique_ptr<IHelpDeskService> Client(const std::string& url) {
    return std::unique_ptr<IHelpDeskService>(new HelpDeskService(url.c_str()));
}

// Both identity texts are filled, so tests that need them empty use a plain request instead.
xHelpDeskServiceType__HelpDeskService Identity() {
    xHelpDeskServiceType__HelpDeskService id;
    id.machineid = kMachineId;
    id.ProductUUID = "0f8fad5b-d9cb-469f-a165-70867728950e";
    return id;
}

xHelpDeskServiceType__item Item(const char* name, const char* value, int status) {
    xHelpDeskServiceType__item item;
    item.name = name;
    item.value = value;
    item.status = status;
    return item;
}

class HelpDeskTest : public ::testing::Test {
protected:
    bool XPath(const std::string& xml, const std::string& expression) { return checks.XPath(xml, expression); }
    std::string Validate(const std::string& envelope) { return checks.Validate(envelope, kSchemaNs, MZ_HELPDESK_XSD); }
    TempDir temp;
    // Built from the temporary folder's path, so it must stay declared after it.
    XmlChecks checks{temp.path()};
};

// ---------------------------------------------------------------- records

TEST_F(HelpDeskTest, RecordsStartAtZeroAndCopyDeeply) {
    // Plain declarations without braces: the zeros checked below must come from the records
    // themselves.
    xHelpDeskServiceType__item item;
    xsd__base64Binary data;
    xHelpDeskServiceType__GetMessageResponseBODY response;
    EXPECT_EQ(item.status, 0);
    EXPECT_EQ(data.size, 0);
    EXPECT_EQ(response.ActionResult, 0);
    EXPECT_EQ(response.AuthStatus, 0);

    xHelpDeskServiceType__message source;
    xHelpDeskServiceType__batitem battery;
    battery.chart.values.value.resize(2);
    battery.chart.values.value[0].x = "1";
    source.statesnapshot.battery.items.item.push_back(battery);
    xHelpDeskServiceType__message copy(source);
    // Changes a value four lists and records deep in the copy; the source must still read "1",
    // which a shared inner list would break.
    copy.statesnapshot.battery.items.item[0].chart.values.value[0].x = "9";
    EXPECT_EQ(source.statesnapshot.battery.items.item[0].chart.values.value[0].x, "1");

    xHelpDeskServiceType__conversation two, five;
    two.messages.message.resize(2);
    two.messages.message[1].id = "second";
    five.messages.message.resize(5);
    // Assigning a list of two over one of five must shrink it and not just overwrite the first two
    // entries.
    five = two;
    ASSERT_EQ(five.messages.message.size(), 2u);
    EXPECT_EQ(five.messages.message[1].id, "second");
    // The reference makes the next line a self-assignment, which must not empty the list it is
    // copying from.
    auto& self = five;
    five = self;
    EXPECT_EQ(five.messages.message.size(), 2u);

    xHelpDeskServiceType__DeleteConversationResponseBODY a, b;
    a.ActionResult = 1;
    a.AuthStatus = 2;
    b = a;
    EXPECT_EQ(b.ActionResult, 1);
    EXPECT_EQ(b.AuthStatus, 2);
}

// ---------------------------------------------------------------- requests on the wire

struct RequestCase {
    // Has to be the exact operation name: it is put into the reply's element names and into the
    // expected SOAP action.
    const char* name;
    const char* action;
    // Builds the request, makes the one call and returns its result; the response record is
    // dropped, since these cases look at the request.
    std::function<bool(IHelpDeskService&)> call;
    std::vector<std::string> checks;  // XPath expressions that must hold
};

std::string Under(const char* body) {
    return std::string("/*[local-name()='Envelope']/*[local-name()='Body']/*/*[local-name()='") + body + "']";
}

TEST_F(HelpDeskTest, RequestsCarryTheirElementsInContractOrder) {
    const std::string envelope12 = "namespace-uri(/*)='http://www.w3.org/2003/05/soap-envelope'";
    const std::string oneBody = "count(/*[local-name()='Envelope']/*[local-name()='Body']/*)=1";
    // Types are fixed by the schema, so no element may carry an xsi:type attribute.
    const std::string noXsiType =
        "count(//@*[local-name()='type' and "
        "namespace-uri()='http://www.w3.org/2001/XMLSchema-instance'])=0";
    const std::string noEncoding = "count(//@*[local-name()='encodingStyle'])=0";
    // A printf format with three places for the operation name: "DeleteMessage" gives a
    // DeleteMessageResponse element holding a DeleteMessageResponseBODY. The name must go in three
    // times.
    const std::string ok =
        "<h:%sResponse><h:%sResponseBODY ActionResult=\"ok\" AuthStatus=\"successful\"/>"
        "</h:%sResponse>";
    // Element orders from the request-body table of the contract.
    std::vector<RequestCase> cases = {
        {"DeleteConversation",
         "DeleteConversation",
         [](IHelpDeskService& c) {
             // Fields are set in another order than they must appear in: conversationid is
             // assigned last but expected first.
             xHelpDeskServiceType__DeleteConversationRequest rq;
             rq.HelpDeskService = Identity();
             rq.conversationid = "12345";
             xHelpDeskServiceType__DeleteConversationResponseBODY rs;
             return c.DeleteConversation(rq, rs);
         },
         {"local-name(" + Under("DeleteConversationRequest") + "/*[1])='conversationid'",
          "local-name(" + Under("DeleteConversationRequest") + "/*[2])='HelpDeskService'",
          "string(" + Under("DeleteConversationRequest") + "/*[1])='12345'"}},
        {"DeleteMessage",
         "DeleteMessage",
         [](IHelpDeskService& c) {
             xHelpDeskServiceType__DeleteMessageRequest rq;
             rq.HelpDeskService = Identity();
             rq.messageid = "7";
             rq.conversationid = "3";
             xHelpDeskServiceType__DeleteMessageResponseBODY rs;
             return c.DeleteMessage(rq, rs);
         },
         {"local-name(" + Under("DeleteMessageRequest") + "/*[1])='messageid'",
          "local-name(" + Under("DeleteMessageRequest") + "/*[2])='conversationid'",
          "local-name(" + Under("DeleteMessageRequest") + "/*[3])='HelpDeskService'"}},
        {"UpdateSettings",
         "UpdateSettings",
         [](IHelpDeskService& c) {
             // communitysend is left unset; the checks then look for it as the second child,
             // without text and without attributes.
             xHelpDeskServiceType__UpdateSettingsRequest rq;
             rq.HelpDeskService = Identity();
             rq.communityreceive = "r";
             xHelpDeskServiceType__UpdateSettingsResponseBODY rs;
             return c.UpdateSettings(rq, rs);
         },
         // An empty text is an empty element, never nil and never left out.
         {"local-name(" + Under("UpdateSettingsRequest") + "/*[2])='communitysend'",
          "string(" + Under("UpdateSettingsRequest") + "/*[2])=''", "count(" + Under("UpdateSettingsRequest") + "/*[2]/@*)=0",
          "string(" + Under("UpdateSettingsRequest") + "/*[1]/*[1])='" + kMachineId + "'"}},
        {"GetConversationList",
         "GetConversationList",
         [](IHelpDeskService& c) {
             xHelpDeskServiceType__GetConversationListRequest rq;  // identity texts empty: still sent
             xHelpDeskServiceType__GetConversationListResponseBODY rs;
             return c.GetConversationList(rq, rs);
         },
         {"count(" + Under("GetConversationListRequest") + "/*[local-name()='HelpDeskService']/*)=2"}},
        {"CreateConversation",
         "CreateConversation",
         [](IHelpDeskService& c) {
             xHelpDeskServiceType__CreateConversationRequest rq;  // an empty message is still sent
             xHelpDeskServiceType__CreateConversationResponseBODY rs;
             return c.CreateConversation(rq, rs);
         },
         {"local-name(" + Under("CreateConversationRequest") + "/*[2])='message'",
          "count(" + Under("CreateConversationRequest") + "/*[2]/*)=7"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::string name = test.name;
        // Even the longest operation name used here, 19 letters put in three times, leaves the
        // text far below 512 bytes.
        char reply[512];
        std::snprintf(reply, sizeof reply, ok.c_str(), test.name, test.name, test.name);
        HelpDeskPeer peer(Reply(reply));
        auto client = Client(peer.Url());
        // An EXPECT, not an ASSERT, so a failed call still prints the request below and the
        // remaining cases run.
        EXPECT_TRUE(test.call(*client)) << client->GetLastError();
        // Waits for the peer to finish, after which the body is complete and no longer changes.
        std::string body = peer.Body();
        for (const auto& check : std::vector<std::string>{envelope12, oneBody, noXsiType, noEncoding})
            EXPECT_TRUE(XPath(body, check)) << check << "\n" << body;
        for (const auto& check : test.checks) EXPECT_TRUE(XPath(body, check)) << check << "\n" << body;
        // The closing quote after the name keeps "GetConversation" from matching
        // "GetConversationList".
        EXPECT_NE(peer.Headers().find("action=\"http://wsdl.helpdesk.invalid/HelpDeskService?action=" + name + "\""),
                  std::string::npos)
            << peer.Headers();
        // The XPath checks look at single places; the schema then judges the request as a whole.
        std::string verdict = Validate(body);
        EXPECT_NE(verdict.find("validates"), std::string::npos) << verdict;
    }
}

TEST_F(HelpDeskTest, ProviderSettingsGiveNamespacesAndActions) {
    // The settings are shared by the whole program, so they are saved here and put back below, or
    // later tests would use the moved hosts.
    ProviderSettings saved = GetProviderSettings();
    ProviderSettings moved;
    moved.webHost = "web.example.invalid";
    moved.schemaHost = "schema.example.invalid";
    moved.wsdlHost = "wsdl.example.invalid";
    moved.cgiFolder = "hd";
    // The folder name lands between "cgi-bin" and "cgi", so "hd" gives /cgi-bin/hd/cgi.
    EXPECT_EQ(DefaultEndpoint(moved), "http://web.example.invalid/cgi-bin/hd/cgi");
    EXPECT_EQ(SoapAction(saved, "GetMessage"), "http://wsdl.helpdesk.invalid/HelpDeskService?action=GetMessage");
    // Set before the client is made, so both its construction and its call see the moved hosts.
    SetProviderSettings(moved);
    // Written out in full because Envelope() uses the usual schema namespace, while the reply must
    // now be in the moved one to be understood.
    HelpDeskPeer peer(
        Http("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
             "xmlns:h=\"http://schema.example.invalid/schemas/soap/HelpDeskService\"><SOAP-ENV:Body>"
             "<h:UpdateSettingsResponse><h:UpdateSettingsResponseBODY conversationid=\"4\"/></h:UpdateSettingsResponse>"
             "</SOAP-ENV:Body></SOAP-ENV:Envelope>"));
    auto client = Client(peer.Url());
    xHelpDeskServiceType__UpdateSettingsRequest rq;
    xHelpDeskServiceType__UpdateSettingsResponseBODY rs;
    bool ok = client->UpdateSettings(rq, rs);
    // Restored before the result is checked, so the settings are back in place however the checks
    // turn out.
    SetProviderSettings(saved);
    EXPECT_TRUE(ok) << client->GetLastError();
    EXPECT_EQ(rs.conversationid, "4");
    EXPECT_TRUE(XPath(peer.Body(),
                      "namespace-uri(//*[local-name()='UpdateSettingsRequest'])="
                      "'http://schema.example.invalid/schemas/soap/HelpDeskService'"));
    EXPECT_NE(peer.Headers().find("wsdl.example.invalid/HelpDeskService?action=UpdateSettings"), std::string::npos);
}

// ---------------------------------------------------------------- attachments

class Progress : public corvane::callback::ICallbackProgress {
public:
    // Counting is enough for the test: it asks whether progress was reported, not how often.
    void OnProgress(const unsigned int& done, const unsigned int&) override {
        ++calls;
        last = done;
    }
    int calls = 0;
    unsigned last = 0;
};

TEST_F(HelpDeskTest, CreateMessageStreamsAttachmentsAsDime) {
    // DIME pads data to a multiple of 4 bytes, so 10 bytes take 2 of padding and 5 take 3. The
    // empty file in the middle must still get a record, or the ones after it would move up.
    const std::vector<std::size_t> sizes = {10, 0, 5};
    xHelpDeskServiceType__CreateMessageRequest rq;
    rq.HelpDeskService = Identity();
    rq.conversationid = "3";
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Another seed for each file gives different contents, so records that swapped places
        // would be noticed.
        contents.push_back(RandomBytes(sizes[i], static_cast<unsigned>(i + 1)));
        fs::path file = temp.path() / ("file" + std::to_string(i));
        WriteFile(file, contents.back());
        xHelpDeskServiceType__FileAttachment attachment;
        attachment.name = file.filename().c_str();
        attachment.data.ptr = file.c_str();
        attachment.data.size = static_cast<std::int32_t>(sizes[i]);
        // The id ties the two halves together: it is the href in the envelope and the id of the
        // DIME record, here att0 to att2.
        attachment.data.id = ("att" + std::to_string(i)).c_str();
        attachment.data.type = "application/octet-stream";
        attachment.length = std::to_string(sizes[i]).c_str();
        rq.FileAttachments.push_back(attachment);
    }
    HelpDeskPeer peer(
        Reply("<h:CreateMessageResponse><h:CreateMessageResponseBODY ActionResult=\"ok\" "
              "AuthStatus=\"successful\" messageid=\"77\"/></h:CreateMessageResponse>"));
    auto client = Client(peer.Url());
    Progress progress;
    // The callback object is a local of this test and has to exist for the whole call that reports
    // to it.
    client->SetCallbackProgress(&progress);
    xHelpDeskServiceType__CreateMessageResponseBODY rs;
    ASSERT_TRUE(client->CreateMessage(rq, rs)) << client->GetLastError();
    EXPECT_EQ(rs.messageid, "77");
    EXPECT_NE(peer.Headers().find("application/dime"), std::string::npos) << peer.Headers();

    fs::path message = temp.path() / "request.dime";
    // The reader is a separate program that takes a file, so the captured body is stored first,
    // next to where the records are unpacked.
    WriteFile(message, peer.Body());
    // Returns one line per record, and the contents are then found as record-0, record-1 and so on
    // in the temporary folder.
    std::string listing = Shell("/usr/bin/python3 " MZ_DIME_READER " " + message.string() + " " + temp.path().string());
    // Envelope first, then one record per attachment in order, with its id.
    EXPECT_EQ(listing.substr(0, listing.find('\n')).find(" http://www.w3.org/2003/05/soap-envelope "), 9u) << listing;
    // Record 0 is the envelope, so attachment i is record i + 1: the empty att1 is expected as "2
    // att1 application/octet-stream 0".
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_NE(listing.find(std::to_string(i + 1) + " att" + std::to_string(i) + " application/octet-stream " +
                               std::to_string(sizes[i])),
                  std::string::npos)
            << listing;
        // Compared byte for byte, which also shows that the padding was not taken for data.
        EXPECT_EQ(ReadFile(temp.path() / ("record-" + std::to_string(i + 1))), contents[i]);
    }
    std::string envelope = ReadFile(temp.path() / "record-0");
    const std::string body = Under("CreateMessageRequest");
    EXPECT_TRUE(XPath(envelope, "local-name(" + body + "/*[1])='HelpDeskService'")) << envelope;
    // Child 1 is the identity, so the three attachments are children 2 to 4 and the reference is
    // att(i - 2): child 3 refers to att1. The conversation id then follows as child 5.
    for (int i = 2; i <= 4; ++i) {
        EXPECT_TRUE(XPath(envelope, "local-name(" + body + "/*[" + std::to_string(i) + "])='FileAttachments'"));
        EXPECT_TRUE(XPath(envelope, "string(" + body + "/*[" + std::to_string(i) + "]/*[local-name()='data']/@href)='att" +
                                        std::to_string(i - 2) + "'"))
            << envelope;
    }
    EXPECT_TRUE(XPath(envelope, "local-name(" + body + "/*[5])='conversationid'"));
    EXPECT_GT(progress.calls, 0);
}

TEST_F(HelpDeskTest, CreateMessageWithoutAttachmentsIsPlainSoap) {
    HelpDeskPeer peer(
        Reply("<h:CreateMessageResponse><h:CreateMessageResponseBODY messageid=\"1\"/>"
              "</h:CreateMessageResponse>"));
    auto client = Client(peer.Url());
    // A null callback has to be accepted and means that no progress is reported.
    client->SetCallbackProgress(nullptr);
    xHelpDeskServiceType__CreateMessageRequest rq;
    xHelpDeskServiceType__CreateMessageResponseBODY rs;
    ASSERT_TRUE(client->CreateMessage(rq, rs)) << client->GetLastError();
    // Without files the request must go as plain XML, for which the missing DIME type is the sign.
    EXPECT_EQ(peer.Headers().find("application/dime"), std::string::npos);
    EXPECT_TRUE(XPath(peer.Body(), "count(//*[local-name()='FileAttachments'])=0"));
    // With no attachments in between, conversationid moves up to be child 2; with three files it
    // is child 5.
    EXPECT_TRUE(XPath(peer.Body(), "local-name(" + Under("CreateMessageRequest") + "/*[2])='conversationid'"));
}

TEST_F(HelpDeskTest, BadAttachmentsFailTheCall) {
    // Both cases point at a file that does not exist; what differs is the size, and with it the
    // check that stops the call.
    struct Case {
        const char* name;
        const char* file;  // under the temporary folder; never created
        std::int32_t size;
        const char* error;  // expected text, "" when any non-empty text will do
    };
    const std::vector<Case> cases = {
        {"unreadable file", "missing", 4, ""},
        {"negative size", "missing", -1, "Attachment \"report.txt\" has a negative size"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The peer may never get a complete request. Its destructor then sets the stop flag, and
        // the waiting thread notices within about 100 ms.
        HelpDeskPeer peer(Reply("<h:CreateMessageResponse><h:CreateMessageResponseBODY/></h:CreateMessageResponse>"));
        auto client = Client(peer.Url());
        xHelpDeskServiceType__CreateMessageRequest rq;
        rq.HelpDeskService = Identity();
        xHelpDeskServiceType__FileAttachment attachment;
        attachment.name = "report.txt";
        attachment.data.ptr = (temp.path() / test.file).c_str();
        attachment.data.size = test.size;
        attachment.data.id = "a";
        attachment.data.type = "application/octet-stream";
        rq.FileAttachments.push_back(attachment);
        xHelpDeskServiceType__CreateMessageResponseBODY rs;
        // A marker: a failed call must leave the response record as the caller passed it in.
        rs.messageid = "kept";
        EXPECT_FALSE(client->CreateMessage(rq, rs));
        std::string error = client->GetLastError();
        // The missing file's text may depend on the system, so there it is enough that a text
        // exists; the negative size has a fixed message.
        if (*test.error)
            EXPECT_EQ(error, test.error);
        else
            EXPECT_FALSE(error.empty());
        EXPECT_EQ(rs.messageid, "kept");
        // The request did carry the machine id, so this shows that a failure before or during
        // sending does not leak it.
        EXPECT_EQ(error.find(kMachineId), std::string::npos);
    }
}

// ---------------------------------------------------------------- replies

std::string Conversation(const std::string& id, const std::string& messages = "") {
    // Without messages the list is written as nil and not as an empty element, so the replies
    // cover that form too. The declaration of xsi sits on the element itself, since Envelope()
    // does not make one.
    return "<h:conversation><h:id>" + id +
           "</h:id><h:subject></h:subject><h:createts>t</h:createts>"
           "<h:stage>s</h:stage><h:communitysend/><h:communityreceive/>" +
           (messages.empty() ? "<h:messages xsi:nil=\"true\" "
                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>"
                             : "<h:messages>" + messages + "</h:messages>") +
           "</h:conversation>";
}

// Makes one call to a peer of its own. The record comes from the caller, so it can hold entries
// beforehand, and the error text is copied out before the client is destroyed.
bool ListInto(const std::string& reply, xHelpDeskServiceType__GetConversationListResponseBODY& rs, std::string* error = nullptr) {
    HelpDeskPeer peer(reply);
    auto client = Client(peer.Url());
    xHelpDeskServiceType__GetConversationListRequest rq;
    rq.HelpDeskService = Identity();
    bool ok = client->GetConversationList(rq, rs);
    if (error) *error = client->GetLastError();
    return ok;
}

TEST_F(HelpDeskTest, ConversationListsAppendAfterWhatTheRecordHolds) {
    xHelpDeskServiceType__GetConversationListResponseBODY rs;
    // Two entries are held already and three arrive, which makes 5: the old ones keep index 0 and
    // 1, and the reply's last one, "3", is at index 4.
    rs.conversations.conversation.resize(2);
    rs.conversations.conversation[0].id = "old";
    std::string reply = Reply(
        "<h:GetConversationListResponse><h:GetConversationListResponseBODY "
        "ActionResult=\"error\" AuthStatus=\"access_is_denied\"><h:conversations>" +
        Conversation("1") + Conversation("2") + Conversation("3") +
        "</h:conversations></h:GetConversationListResponseBODY>"
        "</h:GetConversationListResponse>");
    // Asserted to succeed although the reply says "error" and "access_is_denied".
    ASSERT_TRUE(ListInto(reply, rs));
    ASSERT_EQ(rs.conversations.conversation.size(), 5u);
    EXPECT_EQ(rs.conversations.conversation[0].id, "old");
    EXPECT_EQ(rs.conversations.conversation[4].id, "3");
    EXPECT_EQ(rs.ActionResult, ActionResult_error);  // statuses never decide the result
    EXPECT_EQ(rs.AuthStatus, AuthStatus_access_is_denied);

    // Without "conversations", or with it nil: true, list unchanged.
    for (const char* inner : {"",
                              "<h:conversations xsi:nil=\"true\" "
                              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>"}) {
        // The same record is used again, so it still holds five entries and the error statuses of
        // the first reply. The list must stay as it is, while the missing attributes must
        // overwrite the statuses with their defaults.
        ASSERT_TRUE(ListInto(Reply(std::string("<h:GetConversationListResponse><h:GetConversationListResponseBODY>") + inner +
                                   "</h:GetConversationListResponseBODY></h:GetConversationListResponse>"),
                             rs));
        EXPECT_EQ(rs.conversations.conversation.size(), 5u);
        EXPECT_EQ(rs.ActionResult, ActionResult_ok);  // no status attributes read as "ok", "successful"
        EXPECT_EQ(rs.AuthStatus, AuthStatus_successful);
    }
}

TEST_F(HelpDeskTest, RepliesReadByTheContractRules) {
    // A case supplies the inside and the attributes of the response body; the wrapping is the same
    // for all of them.
    struct Case {
        const char* name;
        std::string children;  // inside GetConversationListResponseBODY
        std::string attributes;
        bool ok;
        std::size_t conversations;  // entries read
        int auth;
    };
    // Starts with a space because it is appended directly to an element name.
    const std::string nil = " xsi:nil=\"true\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    std::vector<Case> cases = {
        {"numeric status", "", "AuthStatus=\"2\"", true, 0, AuthStatus_access_is_denied},
        {"other letter case is a type error", "", "AuthStatus=\"Successful\"", false, 0, 0},
        {"unknown element inside a list is skipped",
         "<h:conversations>" + Conversation("1") + "<h:stranger>x</h:stranger>" + Conversation("2") + "</h:conversations>", "",
         true, 2, 0},
        {"nil entry of a list is skipped",
         "<h:conversations>" + Conversation("1") + "<h:conversation" + nil + "/></h:conversations>", "", true, 1, 0},
        {"unknown child of a body is skipped", "<h:extra><h:deep/></h:extra>", "", true, 0, 0},
        {"envelope-namespace child fails", "<SOAP-ENV:Header/>", "", false, 0, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new record for each case, so the number of entries counts this reply alone.
        xHelpDeskServiceType__GetConversationListResponseBODY rs;
        std::string error;
        bool ok = ListInto(Reply("<h:GetConversationListResponse><h:GetConversationListResponseBODY " + test.attributes + ">" +
                                 test.children + "</h:GetConversationListResponseBODY></h:GetConversationListResponse>"),
                           rs, &error);
        EXPECT_EQ(ok, test.ok) << error;
        // Checked for failures too: a reply that is refused must add no entry.
        EXPECT_EQ(rs.conversations.conversation.size(), test.conversations);
        // The status is compared after a success; a refused reply has none to offer.
        if (ok) {
            EXPECT_EQ(rs.AuthStatus, test.auth);
        }
    }
}

TEST_F(HelpDeskTest, ConversationChildrenInAnyOrderReadAlike) {
    // Children come in reverse order and some, such as createts, are left out, yet each value must
    // reach its own field.
    const std::string reversed =
        "<h:conversation><h:messages><h:message><h:receivername>r</h:receivername><h:id>9</h:id></h:message>"
        "</h:messages><h:communityreceive>cr</h:communityreceive><h:stage>s</h:stage><h:subject>Sub</h:subject>"
        "<h:id>12345</h:id></h:conversation>";
    HelpDeskPeer peer(Reply("<h:GetConversationResponse><h:GetConversationResponseBODY>" + reversed +
                            "</h:GetConversationResponseBODY></h:GetConversationResponse>"));
    auto client = Client(peer.Url());
    xHelpDeskServiceType__GetConversationRequest rq;
    xHelpDeskServiceType__GetConversationResponseBODY rs;
    // Five old messages and one in the reply must give one, not six: here the conversation is
    // replaced as a whole, unlike the lists that GetConversationList extends.
    rs.conversation.messages.message.resize(5);  // replaced by the reply's messages
    ASSERT_TRUE(client->GetConversation(rq, rs)) << client->GetLastError();
    EXPECT_EQ(rs.conversation.id, "12345");
    EXPECT_EQ(rs.conversation.subject, "Sub");
    EXPECT_EQ(rs.conversation.communityreceive, "cr");
    ASSERT_EQ(rs.conversation.messages.message.size(), 1u);
    EXPECT_EQ(rs.conversation.messages.message[0].id, "9");
    EXPECT_EQ(rs.conversation.messages.message[0].receivername, "r");
}

// When the reader meets href="#c2" the element is not there yet, so the entry has to be reserved
// and filled once the id turns up behind the response element.
TEST_F(HelpDeskTest, ForwardHrefFillsItsPlace) {
    // SOAP 1.1 multi-reference form: the list entry refers to an element
    // that follows the response element.
    HelpDeskPeer peer(Reply("<h:GetConversationListResponse><h:GetConversationListResponseBODY><h:conversations>" +
                                Conversation("1") + "<h:conversation href=\"#c2\"/>" +
                                "</h:conversations></h:GetConversationListResponseBODY>"
                                "</h:GetConversationListResponse>"
                                "<h:conversation id=\"c2\"><h:id>2</h:id><h:subject>late</h:subject></h:conversation>",
                            true));
    auto client = Client(peer.Url());
    xHelpDeskServiceType__GetConversationListRequest rq;
    xHelpDeskServiceType__GetConversationListResponseBODY rs;
    ASSERT_TRUE(client->GetConversationList(rq, rs)) << client->GetLastError();
    // The reference takes the second place in the list, where it was written, and the element
    // itself does not count as a further entry.
    ASSERT_EQ(rs.conversations.conversation.size(), 2u);
    EXPECT_EQ(rs.conversations.conversation[1].id, "2");
    EXPECT_EQ(rs.conversations.conversation[1].subject, "late");
}

// ---------------------------------------------------------------- snapshots

// Sends the message with CreateConversation, then answers GetMessage with the
// message element exactly as it was sent.
class SnapshotEcho : public HelpDeskTest {
protected:
    // Returns the whole request as the peer received it. The reply is empty because just the
    // request matters here.
    std::string Sent(const xHelpDeskServiceType__message& message) {
        HelpDeskPeer peer(
            Reply("<h:CreateConversationResponse><h:CreateConversationResponseBODY/>"
                  "</h:CreateConversationResponse>"));
        auto client = Client(peer.Url());
        xHelpDeskServiceType__CreateConversationRequest rq;
        rq.message = message;
        xHelpDeskServiceType__CreateConversationResponseBODY rs;
        EXPECT_TRUE(client->CreateConversation(rq, rs)) << client->GetLastError();
        return peer.Body();
    }
    // The record is taken by value, so a caller can fill its lists beforehand and still keep its
    // own copy unchanged.
    xHelpDeskServiceType__message Echo(const std::string& sent, xHelpDeskServiceType__GetMessageResponseBODY rs) {
        // Searches for the prefix the client itself writes; the same prefix is declared in the
        // reply below, or the cut-out element could not be resolved there.
        std::size_t begin = sent.find("<xHelpDeskServiceNS2:message");
        std::size_t end = sent.find("</xHelpDeskServiceNS2:message>");
        EXPECT_NE(begin, std::string::npos);
        // The closing tag is 30 characters long, so end + 30 - begin covers the element together
        // with its closing tag.
        std::string element = sent.substr(begin, end + 30 - begin);
        // The envelope is written by hand because it must declare both the client's prefix and
        // xsi, which the nil parts in the copied element use.
        HelpDeskPeer peer(
            Http("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
                 "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xHelpDeskServiceNS2=\"" +
                 std::string(kSchemaNs) +
                 "\"><SOAP-ENV:Body><xHelpDeskServiceNS2:GetMessageResponse>"
                 "<xHelpDeskServiceNS2:GetMessageResponseBODY conversationid=\"5\">" +
                 element +
                 "</xHelpDeskServiceNS2:GetMessageResponseBODY></xHelpDeskServiceNS2:GetMessageResponse>"
                 "</SOAP-ENV:Body></SOAP-ENV:Envelope>"));
        auto client = Client(peer.Url());
        xHelpDeskServiceType__GetMessageRequest rq;
        EXPECT_TRUE(client->GetMessage(rq, rs)) << client->GetLastError();
        EXPECT_EQ(rs.conversationid, "5");
        return rs.message;
    }
};

TEST_F(SnapshotEcho, EmptyPartsGoAsNil) {
    const std::string snapshot = "//*[local-name()='statesnapshot']";
    // Nothing is set, so snapshot and owner have no content and are sent as nil elements.
    xHelpDeskServiceType__message empty;
    std::string sent = Sent(empty);
    EXPECT_TRUE(XPath(sent, "string(" + snapshot + "/@*[local-name()='nil'])='true'")) << sent;
    EXPECT_TRUE(XPath(sent, "string(//*[local-name()='owner']/@*[local-name()='nil'])='true'"));

    xHelpDeskServiceType__message one;
    // One entry in one section: the snapshot now has all 7 children, of which the settings come
    // first with their item and the other 6 are nil.
    one.statesnapshot.settings.items.item.push_back(Item("gain", "4", status_average));
    sent = Sent(one);
    EXPECT_TRUE(XPath(sent, "count(" + snapshot + "/*)=7")) << sent;
    EXPECT_TRUE(XPath(sent, "count(" + snapshot + "/*[@*[local-name()='nil']='true'])=6")) << sent;
    EXPECT_TRUE(XPath(sent, "count(" + snapshot + "/*[1]/*[local-name()='items']/*[local-name()='item'])=1"));
    // Statuses travel as words, not as the numbers held in the record.
    EXPECT_TRUE(XPath(sent, "string(" + snapshot + "//*[local-name()='status'])='average'"));

    xHelpDeskServiceType__message charts;
    xHelpDeskServiceType__batitem named;
    named.name = "cell";
    // A name alone does not make a chart: without points it is sent as nil and "no points" is
    // lost.
    named.chart.name = "no points";
    // Copied before the points are added, so the two entries differ in their chart only: this one
    // has two points and is therefore written out with its name.
    xHelpDeskServiceType__batitem drawn = named;
    drawn.chart.name = "curve";
    drawn.chart.values.value.resize(2);
    charts.statesnapshot.battery.items.item = {named, drawn};
    sent = Sent(charts);
    // The two steps after battery stand for its items element and the single entries, so [1] and
    // [2] pick the entry without a chart and the one with it.
    const std::string battery = snapshot + "/*[local-name()='battery']/*/*";
    EXPECT_TRUE(XPath(sent, "string(" + battery + "[1]/*[local-name()='chart']/@*[local-name()='nil'])='true'")) << sent;
    EXPECT_TRUE(XPath(sent, "string(" + battery + "[2]/*[local-name()='chart']/*[local-name()='name'])='curve'"));
    EXPECT_TRUE(XPath(sent, "count(" + battery + "[2]/*[local-name()='chart']//*[local-name()='value'])=2"));
}

TEST_F(SnapshotEcho, RepliesAppendToTheRecordLists) {
    xHelpDeskServiceType__message message;
    message.id = "12345";
    message.owner.lastname = "Surveyor";
    // An alias into the message: what is filled in below is part of what gets sent.
    auto& snapshot = message.statesnapshot;
    snapshot.settings.items.item.push_back(Item("elevation mask", "10", status_good));
    snapshot.versions.version.push_back(Item("firmware", "5.1", status_average));
    snapshot.software.items.item.push_back(Item("os", "ce", status_bad));
    xHelpDeskServiceType__envitem first, second;
    first.name = "temperature";
    // Three values here and one in the second entry, so values that slipped into the neighbouring
    // entry would change both counts.
    first.values.value = {Item("a", "1", 0), Item("b", "2", 0), Item("c", "3", 0)};
    first.chart.name = "day";
    // Four points of which just the last has a value; it must come back at index 3, so the empty
    // points before it have to be sent as well.
    first.chart.values.value.resize(4);
    first.chart.values.value[3].y = "40";
    second.name = "humidity";
    second.values.value = {Item("d", "4", 0)};
    snapshot.environment.items.item = {first, second};
    xHelpDeskServiceType__option option;
    option.name = "RTK";
    option.leased = "no";
    snapshot.options.option.push_back(option);

    xHelpDeskServiceType__GetMessageResponseBODY held;
    // Two settings are held and one arrives, so 3 are expected with the new one at index 2.
    // Sections that were empty beforehand end up with the reply's entries alone.
    held.message.statesnapshot.settings.items.item = {Item("held 1", "", 0), Item("held 2", "", 0)};
    // The full round trip: the client writes the message, its element is cut out and the client
    // reads it back.
    xHelpDeskServiceType__message got = Echo(Sent(message), held);

    EXPECT_EQ(got.id, "12345");
    EXPECT_EQ(got.owner.lastname, "Surveyor");
    ASSERT_EQ(got.statesnapshot.settings.items.item.size(), 3u);
    EXPECT_EQ(got.statesnapshot.settings.items.item[2].name, "elevation mask");
    EXPECT_EQ(got.statesnapshot.settings.items.item[2].status, status_good);
    ASSERT_EQ(got.statesnapshot.versions.version.size(), 1u);
    EXPECT_EQ(got.statesnapshot.versions.version[0].status, status_average);  // "average" is 3
    EXPECT_EQ(got.statesnapshot.versions.version[0].status, 3);
    ASSERT_EQ(got.statesnapshot.software.items.item.size(), 1u);
    // Was never filled, went out as nil and must come back as an empty list.
    EXPECT_TRUE(got.statesnapshot.hardware.items.item.empty());
    ASSERT_EQ(got.statesnapshot.options.option.size(), 1u);
    EXPECT_EQ(got.statesnapshot.options.option[0].leased, "no");
    const auto& env = got.statesnapshot.environment.items.item;
    ASSERT_EQ(env.size(), 2u);
    EXPECT_EQ(env[0].values.value.size(), 3u);
    ASSERT_EQ(env[0].chart.values.value.size(), 4u);
    EXPECT_EQ(env[0].chart.values.value[3].y, "40");
    EXPECT_EQ(env[1].values.value.size(), 1u);
    // The second entry had no chart, so it comes back without points or a name and does not pick
    // up the first entry's "day".
    EXPECT_TRUE(env[1].chart.values.value.empty());
    EXPECT_EQ(env[1].chart.name, "");
}

// ---------------------------------------------------------------- failures

TEST_F(HelpDeskTest, FailuresGiveReadableTexts) {
    using Mode = HelpDeskPeer::Mode;
    // The mode decides what the peer does after reading the request: answer, close the connection
    // or hold it open without a word.
    struct Case {
        const char* name;
        std::string reply;
        Mode mode;
        std::string error;  // expected text, "" when any non-empty text will do
    };
    // Left open on purpose: each case adds its own reason, or none, and then closes the Fault
    // element.
    const std::string fault12 =
        "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver</SOAP-ENV:Value>"
        "</SOAP-ENV:Code>";
    std::vector<Case> cases = {
        {"fault with reason only",
         Http(Envelope(fault12 + "<SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">Help desk closed</SOAP-ENV:Text>"
                                 "</SOAP-ENV:Reason></SOAP-ENV:Fault>"),
              "500 Internal Server Error"),
         Mode::Reply, "Help desk closed[no detail]"},
        {"fault with neither", Http(Envelope(fault12 + "</SOAP-ENV:Fault>"), "500 Internal Server Error"), Mode::Reply,
         "[no reason][no detail]"},
        {"fault echoing the machine id",
         Http(Envelope(fault12 + "<SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">unknown " + kMachineId +
                       "</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>"),
              "500 Internal Server Error"),
         Mode::Reply, "unknown ***[no detail]"},
        {"response element without its body", Reply("<h:DeleteMessageResponse></h:DeleteMessageResponse>"), Mode::Reply,
         corvane::errors::SOAP_NOT_VALID_RESPONSE},
        {"malformed envelope",
         Http("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\">"
              "<SOAP-ENV:Body><h:DeleteMessageResponse>"),
         Mode::Reply, ""},
        {"dropped connection", "", Mode::Drop, ""},
        {"silent peer", "", Mode::Silent, ""},
    };
    // Stands before the loop so that it covers every case. The one that depends on waiting is the
    // silent peer, which holds the connection for up to 10 s, 200 waits of 50 ms.
    ShortTimeouts timeouts;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HelpDeskPeer peer(test.reply, test.mode);
        auto client = Client(peer.Url());
        xHelpDeskServiceType__DeleteMessageRequest rq;
        rq.HelpDeskService = Identity();
        xHelpDeskServiceType__DeleteMessageResponseBODY rs;
        // Both fields are set to values the failed call must leave in place, whatever kind of
        // failure it was.
        rs.conversationid = "untouched";
        rs.ActionResult = 1;
        EXPECT_FALSE(client->DeleteMessage(rq, rs));
        std::string error = client->GetLastError();
        ExpectFailureText(error, test.error);
        // Checked for each failure and not just for the fault that repeats the id, since the
        // request carried it every time.
        EXPECT_EQ(error.find(kMachineId), std::string::npos) << error;
        EXPECT_EQ(rs.conversationid, "untouched");
        EXPECT_EQ(rs.ActionResult, 1);
    }
}

// An https endpoint whose peer speaks no TLS fails without a request: the
// client never falls back to an unverified or clear connection.
TEST_F(HelpDeskTest, HttpsEndpointNeverSendsInTheClear) {
    // This peer stores headers once it has seen a blank line. The opening bytes of a TLS handshake
    // contain none, so its headers stay empty, whereas a request in the clear would fill them.
    HelpDeskPeer peer("", HelpDeskPeer::Mode::Drop);
    std::string url = peer.Url();
    // Replaces the first four characters, "http", so that host, port and path still lead to the
    // same peer.
    url.replace(0, 4, "https");
    auto client = Client(url);
    xHelpDeskServiceType__GetConversationListRequest rq;
    rq.HelpDeskService = Identity();
    xHelpDeskServiceType__GetConversationListResponseBODY rs;
    EXPECT_FALSE(client->GetConversationList(rq, rs));
    EXPECT_STRNE(client->GetLastError(), "");
    // Waits for the peer, which gives up on an unfinished request after 5 s without data.
    EXPECT_EQ(peer.Headers(), "");
    EXPECT_EQ(peer.Body(), "");
}

// The request goes out as SOAP 1.2, but an answer in the older envelope must be read just the
// same, statuses included.
TEST_F(HelpDeskTest, SoapOneOneReplyIsAccepted) {
    HelpDeskPeer peer(
        Reply("<h:DeleteConversationResponse><h:DeleteConversationResponseBODY ActionResult=\"error\" "
              "AuthStatus=\"invalid_machine_id\"/></h:DeleteConversationResponse>",
              true));
    auto client = Client(peer.Url());
    xHelpDeskServiceType__DeleteConversationRequest rq;
    xHelpDeskServiceType__DeleteConversationResponseBODY rs;
    ASSERT_TRUE(client->DeleteConversation(rq, rs)) << client->GetLastError();
    EXPECT_EQ(rs.ActionResult, ActionResult_error);
    EXPECT_EQ(rs.AuthStatus, AuthStatus_invalid_machine_id);
}

TEST_F(HelpDeskTest, SuccessKeepsTheEarlierFailureText) {
    // The first reply is an unreadable server error and the second a valid one, so one client goes
    // through a failure and then a success.
    HelpDeskPeer peer(
        std::vector<std::string>{Http("<broken", "500 Internal Server Error"),
                                 Reply("<h:UpdateSettingsResponse><h:UpdateSettingsResponseBODY/></h:UpdateSettingsResponse>")});
    auto client = Client(peer.Url());
    xHelpDeskServiceType__UpdateSettingsRequest rq;
    xHelpDeskServiceType__UpdateSettingsResponseBODY rs;
    EXPECT_FALSE(client->UpdateSettings(rq, rs));
    std::string failure = client->GetLastError();
    EXPECT_FALSE(failure.empty());
    EXPECT_TRUE(client->UpdateSettings(rq, rs)) << client->GetLastError();
    // A non-empty text therefore does not mean that the latest call failed; the returned bool is
    // what tells.
    EXPECT_EQ(std::string(client->GetLastError()), failure);
}

// Python's own HTTP server as the peer, replaying envelopes per SOAP action.
TEST_F(HelpDeskTest, PythonPeerServesThreeOperations) {
    // Each file is named after the operation it answers and must exist before the stub is asked
    // for it.
    WriteFile(temp.path() / "GetConversation.xml",
              Envelope("<h:GetConversationResponse><h:GetConversationResponseBODY AuthStatus=\"invalid_machine_id\">" +
                       Conversation("8", "<h:message><h:id>80</h:id><h:text>fix lost</h:text></h:message>") +
                       "</h:GetConversationResponseBODY></h:GetConversationResponse>"));
    WriteFile(temp.path() / "CreateConversation.xml",
              Envelope("<h:CreateConversationResponse><h:CreateConversationResponseBODY conversationid=\"8\" "
                       "messageid=\"80\"/></h:CreateConversationResponse>"));
    WriteFile(temp.path() / "DeleteMessage.xml",
              Envelope("<h:DeleteMessageResponse><h:DeleteMessageResponseBODY ActionResult=\"error\" "
                       "conversationid=\"8\"/></h:DeleteMessageResponse>"));
    // The trailing & runs the stub in the background, so system returns at once. The 3 is the
    // number of calls made below.
    std::system(("/usr/bin/python3 " MZ_HELPDESK_STUB " " + temp.path().string() + " 3 &").c_str());
    // The stub writes its port once it listens: up to a minute on a loaded machine.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !fs::exists(temp.path() / "port") && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Without the port there is no address to call, so the test ends here if the stub did not
    // start.
    ASSERT_TRUE(fs::exists(temp.path() / "port"));
    auto client = Client("http://127.0.0.1:" + ReadFile(temp.path() / "port") + "/cgi");

    xHelpDeskServiceType__CreateConversationRequest create;
    create.HelpDeskService = Identity();
    create.message.text = "Rover loses fix under trees";
    xHelpDeskServiceType__CreateConversationResponseBODY created;
    ASSERT_TRUE(client->CreateConversation(create, created)) << client->GetLastError();
    // These ids come from the file for CreateConversation, so they show that the action header
    // selected the right reply.
    EXPECT_EQ(created.conversationid, "8");
    EXPECT_EQ(created.messageid, "80");

    xHelpDeskServiceType__GetConversationRequest get;
    get.conversationid = "8";
    xHelpDeskServiceType__GetConversationResponseBODY got;
    ASSERT_TRUE(client->GetConversation(get, got)) << client->GetLastError();
    // The refused identity is reported in the record, while the call itself counts as a success.
    EXPECT_EQ(got.AuthStatus, AuthStatus_invalid_machine_id);
    ASSERT_EQ(got.conversation.messages.message.size(), 1u);
    EXPECT_EQ(got.conversation.messages.message[0].text, "fix lost");

    xHelpDeskServiceType__DeleteMessageRequest remove;
    remove.messageid = "80";
    xHelpDeskServiceType__DeleteMessageResponseBODY removed;
    ASSERT_TRUE(client->DeleteMessage(remove, removed)) << client->GetLastError();
    EXPECT_EQ(removed.ActionResult, ActionResult_error);
    EXPECT_EQ(removed.conversationid, "8");

    // The stub numbers the stored requests from 1 in the order of arrival: creating came first and
    // fetching second, so a new call in between would shift these names.
    EXPECT_TRUE(XPath(ReadFile(temp.path() / "request-1"),
                      "string(//*[local-name()='message']/*[local-name()='text'])='Rover loses fix under trees'"));
    EXPECT_TRUE(XPath(ReadFile(temp.path() / "request-2"), "string(//*[local-name()='conversationid'])='8'"));
}

}  // namespace
