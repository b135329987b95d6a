// The runtime layer: attachment ids, endpoint URIs and the server's UDP mode.
#include "MimeFeed.h"
#include "ServiceTestHost.h"
#include "../src/MimeScan.h"
#include "corvane/Discovery.h"
#include "corvane/Guid.h"
#include "corvane/Server.h"

#include <stdsoap2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

using namespace mztest;

TEST(Guid, BracedRegistryForm) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"{0A1B2C3D-0000-4000-8000-00000000ABCD}", true},
        {"{0a1b2c3d-0000-4000-8000-00000000abcd}", true},
        {"0A1B2C3D-0000-4000-8000-00000000ABCD", false},     // no braces
        {"{0A1B2C3D-0000-4000-8000-00000000ABC}", false},    // 37 characters
        {"{0A1B2C3D-0000-4000-8000-00000000ABCG}", false},   // not hexadecimal
        {"{0A1B2C3D+0000-4000-8000-00000000ABCD}", false},   // separator
        {"{..\\..\\x-0000-4000-8000-00000000ABCD}", false},  // a path in disguise
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(corvane::guid::IsBracedGuid(c.text), c.ok) << c.text;
    std::set<std::string> ids;
    for (int i = 0; i < 100; ++i) {
        std::string id = corvane::guid::NewAttachmentId();
        EXPECT_TRUE(corvane::guid::IsBracedGuid(id)) << id;
        EXPECT_TRUE(std::none_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 100u);
}

TEST(ServiceURI, HostText) {
    corvane::common::ServiceURI uri(corvane::common::protocol::HTTP, 8080);
    EXPECT_EQ(uri.ToString(), "http://:8080/");
    EXPECT_TRUE(uri.SetHostAddrs("192.168.100.200"));  // 15 characters fit
    EXPECT_EQ(uri.ToString(), "http://192.168.100.200:8080/");
    EXPECT_FALSE(uri.SetHostAddrs("1234567890123456"));  // 16 do not
    EXPECT_STREQ(uri.host, "");
}

namespace {

// Serves each datagram with the echo service.
class EchoConnection : public corvane::server::ISOAPConnection {
public:
    EchoConnection(soap* context, corvane::common::ITargetService* service)
        : ISOAPConnection(context, nullptr), service_(service) {}
    void ServeRequest() override {
        if (soap_begin_serve(Context()) == SOAP_OK) service_->Serve(Context());
    }

private:
    corvane::common::ITargetService* service_;
};

class UdpFactory : public corvane::server::ISOAPConnectionFactory {
public:
    explicit UdpFactory(corvane::common::ITargetService* service) : ISOAPConnectionFactory(nullptr), service_(service) {}
    const corvane::server::ConnectionParam& GetConnectionParam() const override { return param_; }
    corvane::server::ISOAPConnection* CreateConnection(soap* context) override { return new EchoConnection(context, service_); }

private:
    corvane::server::ConnectionParam param_{corvane::server::ConnectionParam::UDP};
    corvane::common::ITargetService* service_;
};

}  // namespace

TEST(Server, ServesUdpDatagrams) {
    auto* factory = CreateExchangeServerFactory();
    std::unique_ptr<corvane::echo::server::IEchoService> echo(factory->CreateEchoService(corvane::common::protocol::SOAP_UDP, 0));
    corvane::server::SOAPServer server(new UdpFactory(echo.get()));
    ASSERT_TRUE(server.Start("127.0.0.1", 0));
    std::string script =
        "import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.settimeout(3); "
        "s.sendto(b'<SOAP-ENV:Envelope xmlns:SOAP-ENV=\\\"http://schemas.xmlsoap.org/soap/envelope/\\\" "
        "xmlns:e=\\\"urn:EchoService\\\"><SOAP-ENV:Body><e:xMessageText>over udp</e:xMessageText>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>', ('127.0.0.1', " +
        std::to_string(server.BoundPort()) +
        ")); "
        "print(s.recvfrom(65536)[0].decode())";
    for (int i = 0; i < 2; ++i) {  // the listener keeps its socket between datagrams
        std::string reply = Shell("/usr/bin/python3 -c \"" + script + "\"");
        EXPECT_NE(reply.find(">over udp</xEchoServiceNS:xMessageText>"), std::string::npos) << reply;
    }
    server.Stop();
    DestroyExchangeServerFactory(factory);
}

namespace {

struct ProbeSeen : DuzoVEVU::Plugin::Discovery::IDiscoveryEventHandler {
    DuzoVEVU::Plugin::Discovery::Answer OnProbe(soap*, const char* messageId, const char*, const char* types, const char*,
                                                const char*, wsdd__ProbeMatchesType*) override {
        this->messageId = messageId ? messageId : "";
        this->types = types ? types : "";
        seen = true;
        return DuzoVEVU::Plugin::Discovery::Answer::Adhoc;
    }
    std::atomic<bool> seen{false};
    std::string messageId, types;
};

// Serves each datagram as a WS-Discovery message, with WS-Addressing on.
class DiscoveryConnection : public corvane::server::ISOAPConnection {
public:
    DiscoveryConnection(soap* context, ProbeSeen* handler)
        : ISOAPConnection(context, new corvane::plugin::WSAPluginHolder(nullptr)), handler_(handler) {}
    void ServeRequest() override {
        if (soap_begin_serve(Context()) != SOAP_OK) return;
        DuzoVEVU::Plugin::Discovery::DiscoveryEventProxy proxy(handler_);
        corvane::wsdd::wsddServiceImpl(&proxy, Context()).Serve();
    }

private:
    ProbeSeen* handler_;
};

class DiscoveryFactory : public corvane::server::ISOAPConnectionFactory {
public:
    explicit DiscoveryFactory(ProbeSeen* handler) : ISOAPConnectionFactory(nullptr), handler_(handler) {}
    const corvane::server::ConnectionParam& GetConnectionParam() const override { return param_; }
    corvane::server::ISOAPConnection* CreateConnection(soap* context) override {
        return new DiscoveryConnection(context, handler_);
    }

private:
    corvane::server::ConnectionParam param_{corvane::server::ConnectionParam::UDP};
    ProbeSeen* handler_;
};

}  // namespace

TEST(Discovery, ProbeReachesTheHandler) {
    ProbeSeen handler;
    corvane::server::SOAPServer server(new DiscoveryFactory(&handler));
    ASSERT_TRUE(server.Start("127.0.0.1", 0));
    // A WS-Discovery 2005/04 Probe as a device search sends it (SOAP 1.2, WS-Addressing 2004/08).
    std::string probe =
        "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope' "
        "xmlns:a='http://schemas.xmlsoap.org/ws/2004/08/addressing' "
        "xmlns:d='http://schemas.xmlsoap.org/ws/2005/04/discovery' xmlns:m='urn:MorvexZava'><s:Header>"
        "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
        "<a:MessageID>urn:uuid:0a1b2c3d-0000-4000-8000-00000000abcd</a:MessageID>"
        "<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To></s:Header>"
        "<s:Body><d:Probe><d:Types>m:MorvexZava</d:Types></d:Probe></s:Body></s:Envelope>";
    Shell(
        "/usr/bin/python3 -c \"import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
        "s.sendto(b\\\"" +
        probe + "\\\", ('127.0.0.1', " + std::to_string(server.BoundPort()) + "))\"");
    for (int i = 0; i < 200 && !handler.seen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.Stop();
    ASSERT_TRUE(handler.seen);
    EXPECT_EQ(handler.messageId, "urn:uuid:0a1b2c3d-0000-4000-8000-00000000abcd");
    // gSOAP hands QNames of unknown prefixes over as "namespace":name.
    EXPECT_EQ(handler.types, "\"urn:MorvexZava\":MorvexZava");
}

namespace {

// One DIME record (big-endian header, fields padded to 4 bytes).
std::string DimeRecord(bool first, bool last, unsigned char tnf, const std::string& id, const std::string& type,
                       const std::string& data) {
    auto pad = [](std::string text) {
        text.resize((text.size() + 3) / 4 * 4, '\0');
        return text;
    };
    std::string header(12, '\0');
    header[0] = static_cast<char>(0x08 | (first ? 0x04 : 0) | (last ? 0x02 : 0));  // version 1, MB, ME
    header[1] = static_cast<char>(tnf);
    header[4] = static_cast<char>(id.size() >> 8), header[5] = static_cast<char>(id.size());
    header[6] = static_cast<char>(type.size() >> 8), header[7] = static_cast<char>(type.size());
    for (int i = 0; i < 4; ++i) header[8 + i] = static_cast<char>(data.size() >> (24 - 8 * i));
    return header + pad(id) + pad(type) + pad(data);
}

struct Count : corvane::callback::ICallbackProgress {
    void OnProgress(const unsigned int& done, const unsigned int&) override { last = done; }
    unsigned int last = 0;
};

}  // namespace

TEST(Streams, DimeBothWaysThroughMethodProxies) {
    namespace R = DuzoVEVU::Plugin::Reader;
    namespace W = DuzoVEVU::Plugin::Writer;
    corvane::settings::SetTimeouts({1, 1, 1});
    TempDir temp;
    std::string payload = RandomBytes(100000, 3);
    WriteFile(temp.path() / "out.bin", payload);
    const std::string id = "{0A1B2C3D-0000-4000-8000-00000000ABCD}";
    const std::string envelope =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body/>"
        "</SOAP-ENV:Envelope>";
    // The reply: the envelope and one attachment, as DIME (TNF 0x20 absolute URI, 0x10 media type).
    std::string dime = DimeRecord(true, false, 0x20, "", "http://schemas.xmlsoap.org/soap/envelope/", envelope) +
                       DimeRecord(false, true, 0x10, id, "application/octet-stream", "returned bytes");
    OneShotPeer peer("HTTP/1.1 200 OK\r\nContent-Type: application/dime\r\nContent-Length: " + std::to_string(dime.size()) +
                     "\r\nConnection: close\r\n\r\n" + dime);

    soap* context = corvane::settings::NewContext();
    Count progress;
    R::FileStreamReader reader(&progress);
    R::ReaderMethodProxy readerProxy(&reader, 0);
    W::FileStreamWriter writer(temp.path().c_str(), nullptr);
    W::WriterMethodProxy writerProxy(&writer, 0);
    ASSERT_EQ(soap_register_plugin_arg(context, R::plugin_create, &readerProxy), SOAP_OK);
    ASSERT_EQ(soap_register_plugin_arg(context, W::plugin_create, &writerProxy), SOAP_OK);
    ASSERT_EQ(soap_register_plugin_arg(context, WindowsSocket::plugin_create, nullptr), SOAP_OK);
    std::string path = (temp.path() / "out.bin").string();
    soap_set_dime(context);
    soap_set_dime_attachment(context, path.data(), payload.size(), "application/octet-stream",
                             "{11111111-2222-4333-8444-555555555555}", 0, nullptr);
    // An empty request body, sent the way generated proxies send: counted, then streamed.
    soap_begin(context);
    context->encodingStyle = nullptr;
    soap_begin_count(context);
    soap_envelope_begin_out(context), soap_body_begin_out(context), soap_body_end_out(context), soap_envelope_end_out(context);
    soap_end_count(context);
    ASSERT_EQ(soap_connect(context, peer.Url().c_str(), "dime"), SOAP_OK) << context->error;
    soap_envelope_begin_out(context), soap_body_begin_out(context), soap_body_end_out(context), soap_envelope_end_out(context);
    ASSERT_EQ(soap_end_send(context), SOAP_OK);
    // Reading the reply streams its attachment into the writer's folder.
    EXPECT_EQ(soap_begin_recv(context) || soap_envelope_begin_in(context) || soap_body_begin_in(context) ||
                  soap_body_end_in(context) || soap_envelope_end_in(context) || soap_end_recv(context),
              SOAP_OK)
        << context->error;
    soap_closesock(context);
    EXPECT_EQ(progress.last, payload.size());
    EXPECT_NE(peer.Request().find(payload), std::string::npos);  // the file went out whole
    std::string staged = writer.TakeStaged(id.c_str());
    ASSERT_FALSE(staged.empty());
    EXPECT_EQ(ReadFile(staged), "returned bytes");
    fs::remove(staged);
    soap_destroy(context);
    soap_end(context);
    soap_free(context);  // the plug-ins' clean-up uses neither the proxies nor their objects
}

namespace {

using mztest::MimeFeed;
using mztest::MimeRequest;

const std::string kPartId = "{0A1B2C3D-0000-4000-8000-00000000ABCD}";
const std::string kBoundary = "==mz-boundary-7f3a==";
const std::string kDelimiter = "\r\n--" + kBoundary;

// The attachment as our writer stores it, with gSOAP's own reading of the
// same bytes beside it: both must give back exactly `data`.
void ExpectReceived(const std::string& data, const std::vector<std::size_t>& pieces, const std::string& folder,
                    const std::string& what) {
    MimeFeed feed{MimeRequest(kBoundary, {{kPartId, data}}), pieces};
    mztest::MimeResult plain = mztest::ReceiveWithGsoap(feed);
    mztest::MimeResult ours = mztest::ReceiveWithWriter(feed, folder);
    ASSERT_EQ(plain.error, SOAP_OK) << what;
    ASSERT_EQ(ours.error, SOAP_OK) << what;
    ASSERT_EQ(ours.parts.size(), 1u) << what;
    EXPECT_TRUE(plain.parts["<" + kPartId + ">"] == data) << what;
    EXPECT_TRUE(ours.parts["<" + kPartId + ">"] == data)
        << what << ": " << ours.parts.begin()->second.size() << " bytes of " << data.size();
    EXPECT_TRUE(fs::is_empty(folder)) << what;
}

}  // namespace

// The block scan of a part's body: a whole delimiter ends it, a tail that may
// begin one stays undecided.
TEST(MimeScan, BodyStopsAtTheDelimiterOrAPossibleStart) {
    using corvane::plugin::mime::ScanBody;
    struct Case {
        std::string data;
        std::size_t body;
        bool delimiter;
    } cases[] = {
        {"abc" + kDelimiter + "--", 3, true},
        {kDelimiter, 0, true},
        {"abc\r\n--==mz-bound", 3, false},                // cut inside the delimiter
        {"abc\r", 3, false},                              // a CR at the very end
        {"abc\r\n--==mz-boundary-7f3b==xyz", 30, false},  // one letter differs
        {"abc\n--" + kBoundary + "x", 27, false},         // no CR before it
        {"ab\r\r\n--==mz", 3, false},                     // the second CR starts it
        {"", 0, false},
        {"plain bytes", 11, false},
    };
    for (const auto& c : cases) {
        auto scan = ScanBody(c.data.data(), c.data.size(), kDelimiter);
        EXPECT_EQ(scan.body, c.body) << c.data;
        EXPECT_EQ(scan.delimiter, c.delimiter) << c.data;
    }
}

// Parts read a buffer at a time agree byte for byte with gSOAP's own reading,
// however the bytes arrive: delimiters split across refills, boundary-like
// text inside the data, CR and LF at the end of a part.
TEST(MimeReceive, PartsAreByteIdentical) {
    TempDir temp;
    std::string random = RandomBytes(300000, 7);
    const std::vector<std::pair<std::string, std::string>> bodies = {
        {"random", random},
        {"empty", ""},
        {"short", "x"},
        {"ends with CRLF", random.substr(0, 5000) + "\r\n"},
        {"ends with CR", random.substr(0, 5000) + "\r"},
        {"ends with CRLF--", random.substr(0, 5000) + "\r\n--"},
        {"delimiter less its last byte inside",
         random.substr(0, 70000) + kDelimiter.substr(0, kDelimiter.size() - 1) + "X" + random.substr(0, 70000)},
        {"delimiter without CR inside", random.substr(0, 70000) + "\n--" + kBoundary + random.substr(0, 9000)},
        {"boundary text inside", random.substr(0, 3000) + "--" + kBoundary + "--\r\n" + random.substr(0, 9000)},
        {"CR runs", std::string(5000, 'a') + std::string(3000, '\r') + "\r\n-" + std::string(3000, '\r')},
        {"many partial delimiters",
         [&] {
             std::string s;
             for (int i = 0; i < 2000; ++i) s += kDelimiter.substr(0, 1 + i % (kDelimiter.size() - 1)) + "y";
             return s;
         }()},
    };
    // Piece sizes: single bytes, odd sizes that put delimiters across every
    // refill offset, and whole 64 KiB buffers.
    const std::vector<std::vector<std::size_t>> feeds = {{}, {1}, {7, 13, 4093}, {2047, 2049}, {65536}, {3, 65533}};
    for (const auto& [name, data] : bodies)
        for (const auto& pieces : feeds)
            ExpectReceived(data, pieces, temp.path().string(),
                           name + " in pieces of " + std::to_string(pieces.size() ? pieces[0] : 0));
    // The delimiter at every offset around the first refill of gSOAP's 64 KiB buffer.
    for (std::size_t length = 65536 - 600; length < 65536 + 100; length += 7)
        ExpectReceived(random.substr(0, length), {}, temp.path().string(), "length " + std::to_string(length));
}

// Several attachments in one message, and a chunked body: each part whole.
TEST(MimeReceive, SeveralPartsAndChunkedBodies) {
    TempDir temp;
    const std::string second = "{11111111-2222-4333-8444-555555555555}";
    std::string a = RandomBytes(200000, 1), b = RandomBytes(150001, 2) + "\r\n";
    std::string message = MimeRequest(kBoundary, {{kPartId, a}, {second, b}});
    mztest::MimeResult ours = mztest::ReceiveWithWriter(MimeFeed{message, {5000}}, temp.path().string());
    ASSERT_EQ(ours.error, SOAP_OK);
    EXPECT_TRUE(ours.parts["<" + kPartId + ">"] == a);
    EXPECT_TRUE(ours.parts["<" + second + ">"] == b);

    // The same body sent chunked, in chunks of odd sizes.
    std::size_t head = message.find("\r\n\r\n") + 4;
    std::string body = message.substr(head), chunked;
    for (std::size_t at = 0, n = 1; at<body.size(); at += n, n = n * 3 + 1> 40000 ? 1 : n * 3 + 1) {
        std::size_t len = std::min(n, body.size() - at);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", len);
        chunked += size + body.substr(at, len) + "\r\n";
    }
    chunked += "0\r\n\r\n";
    std::string headers = message.substr(0, head - 2);
    headers.replace(headers.find("Content-Length"),
                    headers.find("\r\n", headers.find("Content-Length")) - headers.find("Content-Length"),
                    "Transfer-Encoding: chunked");
    for (std::vector<std::size_t> pieces : {std::vector<std::size_t>{}, {999}}) {
        ours = mztest::ReceiveWithWriter(MimeFeed{headers + "\r\n" + chunked, pieces}, temp.path().string());
        ASSERT_EQ(ours.error, SOAP_OK);
        EXPECT_TRUE(ours.parts["<" + kPartId + ">"] == a);
        EXPECT_TRUE(ours.parts["<" + second + ">"] == b);
    }
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// A stream that ends inside a part, or right after its delimiter, is an
// error, and no staged file is left.
TEST(MimeReceive, TruncatedStreamsLeaveNoFile) {
    TempDir temp;
    std::string message = MimeRequest(kBoundary, {{kPartId, RandomBytes(300000, 9)}});
    std::size_t start = message.find(kPartId);
    for (std::size_t cut :
         {start + 100, start + 5000, start + 200000, message.size() - kBoundary.size() - 8, message.size() - 4}) {
        MimeFeed feed{message.substr(0, cut), {4093}};
        mztest::MimeResult ours = mztest::ReceiveWithWriter(feed, temp.path().string());
        EXPECT_NE(ours.error, SOAP_OK) << cut;
        EXPECT_TRUE(ours.parts.empty()) << cut;
        EXPECT_TRUE(fs::is_empty(temp.path())) << cut;
    }
}

// A start part without a proper id, then a broken line after its delimiter:
// gSOAP closes through the writer the start part it kept in memory, which the
// writer must leave alone.
TEST(MimeReceive, PartsNotOpenedByTheWriterAreIgnored) {
    TempDir temp;
    std::string message = MimeRequest(kBoundary, {{kPartId, "xyz"}});
    message.replace(message.find("Content-ID: <root>"), 18, "Content-ID:xroot>");
    // A start part smaller than a staged entry, so that touching it as one is seen (asan).
    std::size_t envelope = message.find("<SOAP-ENV:Envelope");
    message.replace(envelope, message.find("\r\n", envelope) - envelope, "<a/>");
    message.replace(message.find(kDelimiter + "\r\nContent-Type: application/octet"), kDelimiter.size() + 2, kDelimiter + "\rJ");
    for (std::vector<std::size_t> pieces : {std::vector<std::size_t>{}, {1}}) {
        mztest::MimeResult ours = mztest::ReceiveWithWriter(MimeFeed{message, pieces}, temp.path().string());
        EXPECT_NE(ours.error, SOAP_OK);
        EXPECT_TRUE(ours.parts.empty());
        EXPECT_TRUE(fs::is_empty(temp.path()));
    }
}
