// The server under hostile peers on loopback: silent and dripping
// connections, compressed bombs, markup whose parsing cost would grow with
// the square of its size, and messages of too many attachments.
#include "MimeFeed.h"
#include "ServiceTestHost.h"
#include "../src/RequestGuard.h"

#include <stdsoap2.h>
#include <zlib.h>

#include <fcntl.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

using namespace mztest;
using Clock = std::chrono::steady_clock;

namespace {

const std::string kEnvelopeHead =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:e=\"urn:EchoService\"><SOAP-ENV:Body>";
const std::string kEnvelopeTail = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

std::string EchoEnvelope(const std::string& text) {
    return kEnvelopeHead + "<e:xMessageText>" + text + "</e:xMessageText>" + kEnvelopeTail;
}

std::string HttpPost(const std::string& body, const std::string& extraHeaders = "") {
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Sends the request (what the server lets through) and reads the answer
// until the server closes or `seconds` pass.
std::string Exchange(int port, const std::string& request, int seconds = 5) {
    int s = ConnectLoopback(port);
    if (s < 0) return "";
    std::thread sender([&] {
        std::size_t at = 0;
        while (at < request.size()) {
            ssize_t n = ::send(s, request.data() + at, std::min<std::size_t>(request.size() - at, 1 << 16), MSG_NOSIGNAL);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
    });
    std::string reply;
    char buffer[65536];
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::shutdown(s, SHUT_RDWR);
    sender.join();
    ::close(s);
    return reply;
}

// Resident memory of this process, in kB, from /proc/self/status.
long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// gzip of `head`, `count` times `unit`, then `tail`, made a MiB at a time.
std::string Gzip(const std::string& head, const std::string& unit, std::size_t count, const std::string& tail) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    std::vector<char> buffer(1 << 16);
    auto feed = [&](const std::string& bytes, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(bytes.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    feed(head, Z_NO_FLUSH);
    std::string block;
    while (!unit.empty() && block.size() < (1u << 20)) block += unit;
    std::size_t perBlock = unit.empty() ? 1 : block.size() / unit.size();
    for (std::size_t done = 0; done < count; done += perBlock)
        feed(count - done >= perBlock ? block : block.substr(0, (count - done) * unit.size()), Z_NO_FLUSH);
    feed(tail, Z_FINISH);
    deflateEnd(&z);
    return out;
}

struct EchoClient {
    EchoClient(corvane::client::IExchangeClientFactory* f, const std::string& url) : client(f->CreateEchoService(url.c_str())) {}
    ~EchoClient() { delete client; }
    corvane::echo::client::IEchoService* client;
};

class HostileHost : public ExchangeHost {
protected:
    void SetUp() override {
        saved_ = corvane::settings::GetLimits();
        ExchangeHost::SetUp();
    }
    void TearDown() override {
        ExchangeHost::TearDown();
        corvane::settings::SetLimits(saved_);
    }
    corvane::settings::Limits saved_;
};

}  // namespace

// Silent connections never hold a worker; dripping ones hold one until
// their request's deadline or until a ready client needs the room. With a
// pool of four and four drippers, every echo call is still answered.
TEST_F(HostileHost, IdleAndDrippingPeersDenyNoClient) {
    corvane::settings::Limits limits;
    limits.idleSeconds = 3;
    limits.requestSeconds = 4;
    limits.maxWorkers = 4;
    corvane::settings::SetLimits(limits);  // the server reads them as it goes

    std::vector<int> idle;
    for (int i = 0; i < 64; ++i) {
        int s = ConnectLoopback(port);
        ASSERT_GE(s, 0);
        idle.push_back(s);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> dripClosed{0};
    std::vector<std::thread> drippers;
    const std::string request = HttpPost(EchoEnvelope("slow"));
    for (int i = 0; i < 4; ++i) {
        drippers.emplace_back([&] {
            int s = ConnectLoopback(port);
            bool closed = false;
            for (std::size_t at = 0; !stop && at < request.size(); ++at) {
                if (::send(s, request.data() + at, 1, MSG_NOSIGNAL) != 1) {
                    closed = true;
                    break;
                }
                for (int t = 0; t < 10 && !stop; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!closed) {
                // A send after the server's close may still succeed: the close
                // shows as the end of the stream (after any answer) or a reset.
                char buf[512];
                pollfd p{s, POLLIN, 0};
                if (::poll(&p, 1, 2000) == 1) {
                    ssize_t n;
                    while ((n = ::recv(s, buf, sizeof buf, MSG_DONTWAIT)) > 0) {
                    }
                    closed = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                }
            }
            if (closed) ++dripClosed;
            ::close(s);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the drippers hold every worker
    EchoClient echo(clientFactory, url);
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        std::string reply;
        if (echo.client->Echo("call " + std::to_string(i), reply) && reply == "call " + std::to_string(i))
            ++answered;
        else
            ADD_FAILURE() << i << ": " << echo.client->GetLastError();
    }
    EXPECT_EQ(answered, 20);
    // Within the idle time-out and the deadline the server has closed them all.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    int closedIdle = 0;
    for (int s : idle) {
        char c;
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1 && ::recv(s, &c, 1, MSG_DONTWAIT) == 0) ++closedIdle;
        ::close(s);
    }
    EXPECT_EQ(closedIdle, 64);
    stop = true;
    for (auto& t : drippers) t.join();
    EXPECT_EQ(dripClosed, 4);
}

// A compressed request that would expand without end is refused once it
// outgrows its compression ratio; the server's memory barely moves.
TEST_F(HostileHost, GzipBombIsRefusedWithoutGrowth) {
    // 256 MiB of text in about 250 kB.
    std::string bomb =
        Gzip(kEnvelopeHead + "<e:xMessageText>", "aaaaaaaaaaaaaaaa", 16u << 20, "</e:xMessageText>" + kEnvelopeTail);
    ASSERT_LT(bomb.size(), 2u << 20);
    std::atomic<bool> done{false};
    std::atomic<long> peak{ResidentKb()};
    const long before = peak;
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak.load(), ResidentKb());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::string reply = Exchange(port, HttpPost(bomb, "Content-Encoding: gzip\r\n"));
    done = true;
    sampler.join();
    EXPECT_NE(reply.find("Message refused"), std::string::npos) << reply.substr(0, 400);
    EXPECT_LT(peak - before, 64 * 1024) << "kB";
    // The same text uncompressed is refused by the envelope limit alone.
    corvane::settings::Limits limits;
    limits.maxEnvelopeBytes = 1 << 20;
    corvane::settings::SetLimits(limits);
    reply = Exchange(port, HttpPost(EchoEnvelope(std::string(2 << 20, 'b'))));
    EXPECT_NE(reply.find("too large"), std::string::npos) << reply.substr(0, 400);
    // Ordinary compressed requests still pass.
    std::string small = Gzip(EchoEnvelope("zipped"), "", 0, "");
    reply = Exchange(port, HttpPost(small, "Content-Encoding: gzip\r\n"));
    EXPECT_NE(reply.find(">zipped<"), std::string::npos) << reply.substr(0, 400);
}

// 100 000 attributes on one element, or 100 000 namespace declarations on as
// many elements, are
// refused as they arrive instead of costing minutes of parsing.
TEST_F(HostileHost, MarkupFloodsAreRefusedQuickly) {
    std::string attributes, namespaces;
    for (int i = 0; i < 100000; ++i) {
        attributes += " a" + std::to_string(i) + "=\"1\"";
        namespaces += "<h xmlns:n" + std::to_string(i) + "=\"urn:n" + std::to_string(i) + "\"/>";
    }
    struct Case {
        std::string body;
        const char* reason;
    } cases[] = {
        {kEnvelopeHead + "<e:xMessageText" + attributes + ">x</e:xMessageText>" + kEnvelopeTail, "too many attributes"},
        {kEnvelopeHead + "<e:xMessageText>" + namespaces + "x</e:xMessageText>" + kEnvelopeTail, "too many namespaces"},
    };
    for (const auto& c : cases) {
        auto start = Clock::now();
        std::string reply = Exchange(port, HttpPost(c.body));
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_NE(reply.find(c.reason), std::string::npos) << reply.substr(reply.find("<SOAP-ENV:Body"));
        EXPECT_LT(seconds, 2.0) << c.reason;
    }
    // What a real request carries passes.
    EchoClient echo(clientFactory, url);
    std::string reply;
    EXPECT_TRUE(echo.client->Echo("after the floods", reply)) << echo.client->GetLastError();
}

// The scan counts markup the way XML reads it: comments, CDATA, processing
// instructions and quoted values hide nothing and count nothing.
TEST(MarkupScan, CountsOnlyRealAttributes) {
    using corvane::settings::detail::MarkupScan;
    corvane::settings::Limits limits;
    limits.maxAttributesPerElement = 2;
    limits.maxNamespaceDeclarations = 2;
    struct Case {
        std::string text;
        MarkupScan::Result result;
    } cases[] = {
        {"<a x='1' y=\"2\"/>", MarkupScan::Result::More},
        {"<a x='1' y='2' z='3'/>", MarkupScan::Result::TooManyAttributes},
        {"<a x='<b c=1 d=2 e=3>' y='2'/>", MarkupScan::Result::More},
        {"<!-- <a x='1' y='2' z='3'/> --><b/>", MarkupScan::Result::More},
        {"<![CDATA[<a x='1' y='2' z='3'/>]]><b/>", MarkupScan::Result::More},
        {"<?xml version='1.0' encoding='UTF-8' standalone='yes'?><b/>", MarkupScan::Result::More},
        {"<a xmlns='u' xmlns:b='v'/><c xmlns:d='w'/>", MarkupScan::Result::TooManyNamespaces},
        {"<a xmlnsx='u' xmlnsy='v'/><c xmlnsz='w'/>", MarkupScan::Result::More},
        {"<s:Envelope><s:Body/></s:Envelope><a x='1' y='2' z='3'/>", MarkupScan::Result::EnvelopeEnd},
        {"<Envelope></Envelope >", MarkupScan::Result::EnvelopeEnd},
        {"<s:Envelope></s:EnvelopeX><a x='1' y='2' z='3'/>", MarkupScan::Result::TooManyAttributes},
    };
    for (const auto& c : cases) {
        // Whole, and a byte at a time: the scan keeps its state across buffers.
        MarkupScan whole;
        std::size_t used = 0;
        EXPECT_EQ(whole.Feed(c.text.data(), c.text.size(), limits, used), c.result) << c.text;
        MarkupScan bytes;
        MarkupScan::Result r = MarkupScan::Result::More;
        for (char ch : c.text)
            if ((r = bytes.Feed(&ch, 1, limits, used)) != MarkupScan::Result::More) break;
        EXPECT_EQ(r, c.result) << c.text;
    }
}

// A message of more attachments than the limit is refused at the first one
// too many, and no staged file stays behind.
TEST(Attachments, PartsPerMessageAreBounded) {
    TempDir temp;
    corvane::settings::Limits saved = corvane::settings::GetLimits(), limits;
    limits.maxParts = 8;
    corvane::settings::SetLimits(limits);
    std::vector<std::pair<std::string, std::string>> parts;
    for (int i = 0; i < 20; ++i) {
        char id[64];
        std::snprintf(id, sizeof id, "{0A1B2C3D-0000-4000-8000-%012d}", i);
        parts.emplace_back(id, "part " + std::to_string(i));
    }
    MimeResult result = ReceiveWithWriter(MimeFeed{MimeRequest("==b==", parts), {}}, temp.path().string());
    EXPECT_NE(result.error, SOAP_OK);
    EXPECT_TRUE(fs::is_empty(temp.path()));
    parts.resize(8);
    result = ReceiveWithWriter(MimeFeed{MimeRequest("==b==", parts), {}}, temp.path().string());
    EXPECT_EQ(result.error, SOAP_OK);
    EXPECT_EQ(result.parts.size(), 8u);
    corvane::settings::SetLimits(saved);
}
