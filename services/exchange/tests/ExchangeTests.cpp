// Echo and project link served by a dispatcher on loopback and called by our
// clients and by curl.
#include "ServiceTestHost.h"

#include <cstring>

using namespace mztest;
namespace mz = corvane::morvex_zava;

namespace {

// Owns the client that the factory returns and deletes it at the end of the scope, so a failed
// ASSERT, which returns early from the test, still releases it.
struct EchoClient {
    // Some tests pass a temporary such as peer.Url(), whose text ends with the constructor call,
    // so they count on the client not holding on to this pointer. An empty URL is accepted here
    // and fails only when Echo is called.
    explicit EchoClient(corvane::client::IExchangeClientFactory* f, const std::string& url)
        : client(f->CreateEchoService(url.c_str())) {}
    ~EchoClient() { delete client; }
    corvane::echo::client::IEchoService* client;
};

// Edits the request's own text, which is also what the caller gets back: "hello" returns as
// "hello!".
void Shout(const void*, corvane::echo::server::IEchoRequest* r) { r->MessageText += "!"; }
// Cancels without a reason, so the error text that the client reports cannot come from the
// handler.
void Refuse(const void*, corvane::echo::server::IEchoRequest* r) { r->Cancel(nullptr); }

}  // namespace

using EchoTest = ExchangeHost;

TEST_F(EchoTest, AnswersThroughTheDispatcherAfterTheFirstServiceDeclines) {
    // The project-link service is attached first and declines echo requests (13).
    EchoClient echo(clientFactory, url);
    std::string reply;
    ASSERT_TRUE(echo.client->Echo("hello", reply)) << echo.client->GetLastError();
    EXPECT_EQ(reply, "hello");
    // An empty message is a valid one. The reply still holds "hello" from the call before, so the
    // next check also shows that a success overwrites it.
    ASSERT_TRUE(echo.client->Echo("", reply));
    EXPECT_EQ(reply, "");

    // Only the address of this variable is used, as the key of the attachment; its value means
    // nothing.
    int key = 0;
    echoService->OnEcho().Attach(&Shout, &key);
    ASSERT_TRUE(echo.client->Echo("hello", reply));
    EXPECT_EQ(reply, "hello!");

    // Another address gives a second key, so Shout stays attached beside Refuse. The cancel alone
    // is enough to fail the call.
    echoService->OnEcho().Attach(&Refuse, &reply);
    EXPECT_FALSE(echo.client->Echo("hello", reply));
    EXPECT_NE(std::string(echo.client->GetLastError()).find("canceled"), std::string::npos) << echo.client->GetLastError();
}

// A failed Echo has to return false, set an error text and leave the caller's string as it was.
// The value "unchanged" makes a stray write to the reply visible.
TEST_F(EchoTest, ClientFailures) {
    struct Case {
        const char* url;
        const char* expectInError;  // source: the runtime's fault texts
    } cases[] = {
        {"http://127.0.0.1:1/", "Connection refused"},  // gSOAP's reason for a closed port
        {"", "No service URL is set"},                  // refused before any traffic
    };
    for (const auto& c : cases) {
        EchoClient echo(clientFactory, c.url);
        std::string reply = "unchanged";
        EXPECT_FALSE(echo.client->Echo("x", reply)) << c.url;
        EXPECT_EQ(reply, "unchanged");
        EXPECT_NE(std::string(echo.client->GetLastError()).find(c.expectInError), std::string::npos)
            << echo.client->GetLastError();
    }
    // A peer whose reply is not well-formed: the runtime's text, nothing else.
    OneShotPeer peer(
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 40\r\n\r\n"
        "<SOAP-ENV:Envelope><SOAP-ENV:Body></oops>");
    {
        EchoClient broken(clientFactory, peer.Url());
        std::string reply = "unchanged";
        EXPECT_FALSE(broken.client->Echo("x", reply));
        EXPECT_EQ(reply, "unchanged");
        EXPECT_STRNE(broken.client->GetLastError(), "");
    }
    // A reply whose Content-Length is no count of bytes the client takes is
    // refused before anything is sized by it.
    for (const char* length : {"-6843", "-1", "12abc", "99999999999999999999", "3000000000", ""}) {
        // The lengths cover negative numbers, digits followed by letters, a number too large for
        // 64 bits, an empty value, and 3000000000, which fits in 32 unsigned bits but exceeds the
        // signed maximum of 2147483647. One of them comes with a 300 status, so the refusal is not
        // tied to a 200 reply.
        const std::string status = std::string(length) == "-6843" ? "300 Multiple Choices" : "200 OK";
        // The body is three bytes long, which none of the lengths above states.
        OneShotPeer liar("HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: " + length + "\r\n\r\nlot");
        EchoClient lied(clientFactory, liar.Url());
        std::string reply = "unchanged";
        EXPECT_FALSE(lied.client->Echo("x", reply)) << length;
        EXPECT_EQ(reply, "unchanged") << length;
        EXPECT_STRNE(lied.client->GetLastError(), "") << length;
    }
    EchoClient echo(clientFactory, url);
    // A rejected URL must not replace the one in use. The Echo that follows succeeds only if both
    // calls left the first URL in place.
    EXPECT_FALSE(echo.client->SetURL(""));
    EXPECT_FALSE(echo.client->SetURL(nullptr));
    std::string reply;
    EXPECT_TRUE(echo.client->Echo("still the old URL", reply));
}

TEST_F(EchoTest, MalformedEnvelopeGetsAClientFaultAndTheNextRequestIsServed) {
    // The tags a and b do not match, so parsing breaks in the Header, before the Body is reached.
    std::string reply = Post(
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<SOAP-ENV:Header><a></b></SOAP-ENV:Header><SOAP-ENV:Body/></SOAP-ENV:Envelope>",
        "text/xml");
    EXPECT_NE(reply.find("Client"), std::string::npos) << reply;
    // A request no service knows is answered with a Client fault, not left waiting.
    reply = Post(
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<SOAP-ENV:Body><x:Nobody xmlns:x=\"urn:nobody\"/></SOAP-ENV:Body></SOAP-ENV:Envelope>",
        "text/xml");
    EXPECT_NE(reply.find("No service"), std::string::npos) << reply;
    // Two bad requests have gone through the dispatcher by now; an ordinary call shows that
    // neither stopped it from serving.
    EchoClient echo(clientFactory, url);
    std::string text;
    EXPECT_TRUE(echo.client->Echo("next", text));
}

TEST_F(EchoTest, SilentPeerTimesOut) {
    int silent = 0;
    // The chosen port comes back through the first argument and goes into the URL. As the
    // connection itself succeeds, the call fails while waiting for the reply and not because the
    // port is closed.
    int s = BindLoopback(&silent, true);  // accepts connections, never answers
    EchoClient echo(clientFactory, "http://127.0.0.1:" + std::to_string(silent) + "/");
    std::string reply;
    EXPECT_FALSE(echo.client->Echo("anyone?", reply));  // receive time-out of 1 s
    ::close(s);
}

namespace {

// Fills the seven texts with two edge cases among them: Division is empty and Operator holds a
// letter outside ASCII.
void AnswerInfo(const void*, mz::server::IReceiverInfoRequest* r) {
    mz::xMorvexZavaType__xReceiverInfoType info;
    info.Name = "Rover";
    info.Id = "7";
    info.Sn = "SN-1";
    info.Code = "C";
    info.Organization = "Org";
    info.Division = "";
    // The escapes are the two UTF-8 bytes of U+00E9, written out so that the expected bytes do not
    // depend on the encoding of the source file.
    info.Operator = "Ana \xC3\xA9";
    r->SetReceiverInfo(info);
}

void AnswerItems(const void*, mz::server::IProjectItemListRequest* r) {
    mz::xMorvexZavaType__xProjectItemListType list;
    mz::xMorvexZavaType__xProjectItemType item;
    // The filter becomes part of the name, so the test can see that it reached the handler: an
    // empty filter gives "P:".
    item.Name = "P:" + r->GetFilter();
    item.GUID = "{1}";
    list.ProjectItems.push_back(item);
    list.ProjectItems.push_back(item);
    r->SetProjectItems(list);
    r->SetProjectItems(list);  // appended: four items
}

void AnswerFiles(const void*, mz::server::IProjectFileListRequest* r) {
    mz::xMorvexZavaType__xProjectFileListType list;
    mz::xMorvexZavaType__xProjectFileType file;
    file.FilePath = r->GetProjectName() + "/a.obs";
    // The value is 2 to the power of 32, whose low 32 bits are all zero, so a cut to 32 bits
    // anywhere on the way would show up as 0.
    file.FileSize = 4294967296ull;  // above 32 bits
    list.ProjectFiles.push_back(file);
    r->SetProjectFiles(list);
}

}  // namespace

using ProjectLinkTest = ExchangeHost;

TEST_F(ProjectLinkTest, ClientReadsWhatTheHandlersAnswer) {
    // The caller owns what the factory returns, so the unique_ptr deletes it.
    std::unique_ptr<mz::client::IMorvexZavaService> client(clientFactory->CreateMorvexZavaService(url.c_str()));
    mz::xMorvexZavaType__xReceiverInfoType info;
    ASSERT_TRUE(client->ReceiverInfo(info)) << client->GetLastError();
    EXPECT_EQ(info.Name, "");  // no handler: seven empty texts

    int key = 0;
    // One key can serve three events, because each event takes its own attachment.
    linkService->OnReceiverInfo().Attach(&AnswerInfo, &key);
    linkService->OnProjectItemList().Attach(&AnswerItems, &key);
    linkService->OnProjectFileList().Attach(&AnswerFiles, &key);
    ASSERT_TRUE(client->ReceiverInfo(info));
    EXPECT_EQ(info.Name, "Rover");
    EXPECT_EQ(info.Operator, "Ana \xC3\xA9");

    mz::xMorvexZavaType__xProjectItemListType items;
    // Three stale entries are put in first. Appending the four answered items would give 7,
    // replacing gives 4.
    items.ProjectItems.resize(3);
    ASSERT_TRUE(client->ProjectItemList("", items));
    ASSERT_EQ(items.ProjectItems.size(), 4u);  // replaced, not appended
    EXPECT_EQ(items.ProjectItems[0].Name, "P:");

    mz::xMorvexZavaType__xProjectFileListType files;
    ASSERT_TRUE(client->ProjectFileList("Site", files));
    ASSERT_EQ(files.ProjectFiles.size(), 1u);
    EXPECT_EQ(files.ProjectFiles[0].FileSize, 4294967296ull);
    EXPECT_EQ(files.ProjectFiles[0].FilePath, "Site/a.obs");
}

// The request uses the SOAP 1.2 envelope namespace and content type, and the reply has to come
// back in that same namespace.
TEST_F(ProjectLinkTest, Soap12ReceiverInfoWithCurl) {
    int key = 0;
    linkService->OnReceiverInfo().Attach(&AnswerInfo, &key);
    std::string reply = Post(
        "<?xml version=\"1.0\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:m=\"urn:MorvexZava\"><env:Body><m:xReceiverInfoRequest/></env:Body></env:Envelope>",
        "application/soap+xml; charset=utf-8");
    fs::path file = temp.path() / "reply.xml";
    WriteFile(file, reply);
    // xmllint reads the reply as an independent parser.
    std::string xpath = "xmllint --xpath \"";
    // The prefix string opens the shell quote and each expression closes it. Matching on
    // local-name() keeps the checks independent of the prefixes the server picks. The expected
    // texts end in a newline because xmllint prints one after the result.
    EXPECT_EQ(Shell(xpath + "count(//*[local-name()='xReceiverInfoResponse']/*)\" " + file.string()), "7\n") << reply;
    EXPECT_EQ(Shell(xpath + "namespace-uri(/*)\" " + file.string()), "http://www.w3.org/2003/05/soap-envelope\n");
    EXPECT_EQ(Shell(xpath + "string(//*[local-name()='Operator'])\" " + file.string()), "Ana \xC3\xA9\n");
    // An empty string is also what XPath gives for an absent element; the count of 7 above is what
    // shows that Division was sent.
    EXPECT_EQ(Shell(xpath + "string(//*[local-name()='Division'])\" " + file.string()), "\n");
}

TEST_F(ProjectLinkTest, FileSizeAbove32BitsOnTheWire) {
    // A list reply without a handler is empty; with one it carries 2^32 unchanged.
    std::string reply = Post(
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:m=\"urn:MorvexZava\">"
        "<SOAP-ENV:Body><m:xProjectFileListRequest>Site</m:xProjectFileListRequest></SOAP-ENV:Body>"
        "</SOAP-ENV:Envelope>",
        "text/xml");
    EXPECT_NE(reply.find("xProjectFileListResponse"), std::string::npos) << reply;
    int key = 0;
    linkService->OnProjectFileList().Attach(&AnswerFiles, &key);
    reply = Post(
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" xmlns:m=\"urn:MorvexZava\">"
        "<SOAP-ENV:Body><m:xProjectFileListRequest>Site</m:xProjectFileListRequest></SOAP-ENV:Body>"
        "</SOAP-ENV:Envelope>",
        "text/xml");
    // The angle brackets pin the whole element text, so a longer number or another notation would
    // not match.
    EXPECT_NE(reply.find(">4294967296<"), std::string::npos) << reply;
}
