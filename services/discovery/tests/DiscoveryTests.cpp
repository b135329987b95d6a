// The discovery client, target service and flat interface, end to end over
// loopback inside the test's own network namespace; a Python peer sends and
// captures the hand-written datagrams.
#include "Harness.h"

#include "DiscoveryContext.h"
#include "DiscoveryFlat.h"
#include "TargetService.h"
#include "corvane/discovery/DiscoveryInterfaces.h"
#include "corvane/discovery/Transport.h"

#include <stdsoap2.h>

#include <set>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace wsdtest;
namespace cd = corvane::discovery;

struct Seen {
    std::optional<std::string> endpoint, types, scopes, xaddrs;
    std::thread::id thread;
};

std::optional<std::string> Copy(const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; }

// What the callbacks of the flat interface saw.
struct Calls {
    std::mutex mutex;
    std::vector<Seen> seen;
    std::atomic<int> count{0};
    void Add(const WSD_Message* m) {
        std::lock_guard<std::mutex> guard(mutex);
        seen.push_back(
            {Copy(m->EndpointReference), Copy(m->Types), Copy(m->Scopes), Copy(m->XAddrs), std::this_thread::get_id()});
        ++count;
    }
    void Reset() {
        std::lock_guard<std::mutex> guard(mutex);
        seen.clear();
        count = 0;
    }
    std::vector<Seen> Take() {
        std::lock_guard<std::mutex> guard(mutex);
        return seen;
    }
};
Calls gHello, gMatch, gBye, gResolved;
void OnHello(const WSD_Message* m) { gHello.Add(m); }
void OnMatch(const WSD_Message* m) { gMatch.Add(m); }
void OnBye(const WSD_Message* m) { gBye.Add(m); }
void OnResolved(const WSD_Message* m) { gResolved.Add(m); }

struct ContextDeleter {
    void operator()(WSD_Context* c) const { WSD_DestroyContext(c); }
};
using Context = std::unique_ptr<WSD_Context, ContextDeleter>;

class Flat : public ::testing::Test {
protected:
    void SetUp() override {
        gHello.Reset();
        gMatch.Reset();
        gBye.Reset();
        gResolved.Reset();
        context.reset(WSD_CreateContext());
        ASSERT_NE(context, nullptr);
        WSD_AttachHelloEventCallback(context.get(), &OnHello);
        WSD_AttachProbeMatchEventCallback(context.get(), &OnMatch);
    }
    // Probes once while a peer in the group captures it; the Probe's text.
    std::string CapturedProbe(const char* types, const char* scopes) {
        TempDir dir;
        std::string command = "/usr/bin/python3 " + PeerScript() + " capture 3702 1 3 " + dir.path().string();
        FILE* pipe = ::popen(command.c_str(), "r");
        char line[64] = {};
        if (!pipe || !std::fgets(line, sizeof line, pipe)) return "";
        EXPECT_EQ(WSD_Probe(context.get(), types, scopes), 1) << WSD_GetLastError(context.get());
        while (std::fgets(line, sizeof line, pipe)) {
        }
        ::pclose(pipe);
        return ReadFile(dir.path() / "0.xml");
    }
    Context context;
};

struct Sent {
    const char* name;
    std::string matches;  // ProbeMatch elements
    std::vector<Seen> expected;
};

TEST_F(Flat, HelloRaisesOneCallbackWithItsFourTexts) {
    SendDatagram(3702, Hello("urn:uuid:10000000-0000-4000-8000-000000000001", "urn:uuid:2222", "tns:ProjectLink",
                             "http://example.org/site", "http://127.0.0.1:8080"));
    ASSERT_TRUE(WaitFor([] { return gHello.count == 1; }));
    Seen s = gHello.Take()[0];
    EXPECT_EQ(s.endpoint, "urn:uuid:2222");
    EXPECT_EQ(s.types, "tns:ProjectLink");
    EXPECT_EQ(s.scopes, "http://example.org/site");
    EXPECT_EQ(s.xaddrs, "http://127.0.0.1:8080");
    EXPECT_NE(s.thread, std::this_thread::get_id());
}

TEST_F(Flat, BadDatagramsAreDroppedSilently) {
    std::string before = WSD_GetLastError(context.get());
    std::string hello = Hello("urn:uuid:10000000-0000-4000-8000-000000000002", "urn:uuid:3333", "tns:ProjectLink", nullptr,
                              "http://127.0.0.1:8080");
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"not XML", "\x01\x02 plain bytes, no markup"},
        {"truncated", hello.substr(0, hello.size() / 2)},
        {"no WS-Discovery message", Envelope("Other", "<a:MessageID>urn:uuid:1</a:MessageID>", "<x:Ping xmlns:x=\"urn:x\"/>")},
        {"no addressing header",
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
         "<d:Hello xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"/></s:Body></s:Envelope>"},
        {"over 64 KiB", Hello("urn:uuid:10000000-0000-4000-8000-000000000003", std::string(70000, 'x'), "t", nullptr, "h")},
        {"ResolveMatches without a match",
         Envelope("ResolveMatches", "<a:MessageID>urn:uuid:2</a:MessageID><a:RelatesTo>urn:uuid:3</a:RelatesTo>",
                  "<d:ResolveMatches/>")},
    };
    for (const auto& [name, datagram] : bad) {
        SendDatagram(3702, datagram);
        SendDatagram(3703, datagram);
    }
    // Datagrams of one port are served in order: once the good one is heard,
    // the bad ones before it were dropped.
    SendDatagram(3702, hello);
    ASSERT_TRUE(WaitFor([] { return gHello.count >= 1; }));
    EXPECT_EQ(gHello.count, 1);
    EXPECT_EQ(gHello.Take()[0].endpoint, "urn:uuid:3333");
    EXPECT_EQ(gMatch.count, 0);
    EXPECT_EQ(WSD_GetLastError(context.get()), before);
}

TEST_F(Flat, CapturedProbeIsWellFormedAndRepliesToTheLoopbackReplyPort) {
    WSD_REQUIRE_NAMESPACE();
    TempDir dir;
    std::string first = CapturedProbe("tns:ProjectLink", nullptr);
    std::string second = CapturedProbe("tns:ProjectLink", nullptr);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    std::string file = dir.Write("probe.xml", first);
    EXPECT_EQ(Shell("xmllint --noout " + file + " 2>&1; echo $?"), "0\n");
    EXPECT_NE(Element(first, "MessageID"), "");
    EXPECT_NE(Element(first, "MessageID"), Element(second, "MessageID"));
    EXPECT_EQ(ElementAfter(first, "ReplyTo", "Address"), "soap.udp://127.0.0.1:3703");
    EXPECT_EQ(Element(first, "Types"), "tns:ProjectLink");
    EXPECT_EQ(Element(first, "Scopes"), "");
}

TEST_F(Flat, ProbeMatchesAnsweringOurProbeGiveOneCallPerMatch) {
    WSD_REQUIRE_NAMESPACE();
    std::string probe = CapturedProbe("tns:ProjectLink", nullptr);
    std::string id = Element(probe, "MessageID");
    ASSERT_FALSE(id.empty());
    auto m = [](int i, const char* scopes) {
        return "<d:ProbeMatch>" +
               Match("urn:uuid:" + std::to_string(i), "tns:ProjectLink", scopes, "http://127.0.0.1:" + std::to_string(8080 + i)) +
               "</d:ProbeMatch>";
    };
    auto seen = [](int i, std::optional<std::string> scopes) {
        return Seen{
            "urn:uuid:" + std::to_string(i), "tns:ProjectLink", scopes, "http://127.0.0.1:" + std::to_string(8080 + i), {}};
    };
    const std::vector<Sent> cases = {
        {"three matches, in message order",
         m(1, "s:a") + m(2, "s:b") + m(3, "s:c"),
         {seen(1, "s:a"), seen(2, "s:b"), seen(3, "s:c")}},
        {"no match", "", {}},
        {"a match without Scopes", m(4, nullptr), {seen(4, std::nullopt)}},
    };
    for (const Sent& c : cases) {
        SCOPED_TRACE(c.name);
        gMatch.Reset();
        SendDatagram(3703, ProbeMatches("urn:uuid:00000000-dead-4000-8000-000000000000", m(9, "s:x")));  // not ours
        SendDatagram(3703, ProbeMatches(id, c.matches));
        SendDatagram(3703, ProbeMatches(id, m(99, "end")));  // a marker: all before it were served
        ASSERT_TRUE(WaitFor([&] { return gMatch.count == static_cast<int>(c.expected.size()) + 1; }));
        std::vector<Seen> got = gMatch.Take();
        ASSERT_EQ(got.size(), c.expected.size() + 1);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(got[i].endpoint, c.expected[i].endpoint);
            EXPECT_EQ(got[i].types, c.expected[i].types);
            EXPECT_EQ(got[i].scopes, c.expected[i].scopes);
            EXPECT_EQ(got[i].xaddrs, c.expected[i].xaddrs);
        }
        EXPECT_EQ(got.back().endpoint, "urn:uuid:99");
    }
    // The same answer on the group port is no answer to us.
    gMatch.Reset();
    SendDatagram(3702, ProbeMatches(id, m(5, "s:e")));
    SendDatagram(3703, ProbeMatches(id, m(99, "end")));
    ASSERT_TRUE(WaitFor([] { return gMatch.count == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(gMatch.Take()[0].endpoint, "urn:uuid:99");
    EXPECT_EQ(gMatch.count, 1);
}

// The host side of a target service for the tests: accepts (or not) with an
// http URI on port 8080 and no host text.
struct Host {
    // Written by the test and read on the listener thread, and the reverse.
    std::atomic<bool> accept{true}, cancelAfter{false}, typesNull{false}, scopesNull{false};
    std::string endpoint = "urn:uuid:11111111-1111-4111-8111-111111111111";
    std::atomic<int> probes{0};
    static void OnProbe(const void* self, cd::server::IProbeContext* request) {
        auto* host = static_cast<Host*>(const_cast<void*>(self));
        const auto* criteria = request->GetCriteria();
        host->typesNull = !criteria->Types;
        host->scopesNull = !criteria->Scopes;
        static const corvane::common::ServiceURI uri(corvane::common::protocol::HTTP, 8080);
        if (host->accept) request->Accept(host->endpoint.c_str(), &uri);
        ++host->probes;
    }
    // A second subscriber that accepts with other data, or cancels.
    static void Later(const void* self, cd::server::IProbeContext* request) {
        auto* host = *static_cast<Host* const*>(self);
        static const corvane::common::ServiceURI uri(corvane::common::protocol::HTTP, 8081);
        if (host->cancelAfter)
            request->Cancel("withdrawn");
        else
            request->Accept("urn:uuid:later", &uri);
    }
};

struct Target {
    Target() {
        std::unique_ptr<cd::IDiscoveryFactory> factory(CreateDiscoveryFactory());
        service.reset(factory->CreateServer());
    }
    std::unique_ptr<cd::server::IDiscoveryService> service;
};

TEST_F(Flat, ProbeForAProjectLinkFindsTheTargetOnce) {
    WSD_REQUIRE_NAMESPACE();
    // Started on every interface, and on the loopback one alone.
    for (const char* address : {static_cast<const char*>(nullptr), "127.0.0.1"}) {
        SCOPED_TRACE(address ? address : "(null)");
        gMatch.Reset();
        Target target;
        Host host;
        target.service->ProbeEvent()->Attach(&Host::OnProbe, &host);
        ASSERT_TRUE(target.service->Start(address)) << target.service->GetLastError();
        auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(WSD_Probe(context.get(), "tns:ProjectLink", nullptr), 1) << WSD_GetLastError(context.get());
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
        ASSERT_TRUE(WaitFor([] { return gMatch.count >= 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::vector<Seen> got = gMatch.Take();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].endpoint, host.endpoint);
        EXPECT_EQ(got[0].types, "tns:ProjectLink");
        EXPECT_EQ(got[0].scopes, std::nullopt);
        EXPECT_EQ(got[0].xaddrs, "http://127.0.0.1:8080");
        EXPECT_NE(got[0].thread, std::this_thread::get_id());
        EXPECT_TRUE(host.scopesNull);
        target.service->ProbeEvent()->Detach(&host);
    }
}

// An announced service of a host: an http service on port 8080 without a host text.
struct Announced : corvane::common::ITargetService {
    const corvane::common::ServiceDescriptor& GetDescriptor() const override { return descriptor; }
    const corvane::common::ServiceURI& GetURI() const override { return uri; }
    bool SetHostAddrs(const char*) override { return false; }
    int Serve(soap*) override { return SOAP_NO_METHOD; }
    corvane::common::ServiceDescriptor descriptor{"urn:uuid:33333333-3333-4333-8333-333333333333", "tns:ProjectLink",
                                                  "http://example.org/site"};
    corvane::common::ServiceURI uri{corvane::common::protocol::HTTP, 8080};
};

struct Resolver {
    static void OnResolve(const void*, cd::server::IResolveContext* request) {
        static const corvane::common::ServiceURI uri(corvane::common::protocol::HTTP, 8080);
        request->Accept("tns:ProjectLink", nullptr, &uri);
    }
};

TEST_F(Flat, TargetAnnouncementsAndResolvesReachTheContext) {
    WSD_REQUIRE_NAMESPACE();
    WSD_AttachByeEventCallback(context.get(), &OnBye);
    WSD_AttachResolveMatchEventCallback(context.get(), &OnResolved);
    Target target;
    Announced service;
    // Sent whether the target listens or not.
    ASSERT_TRUE(target.service->Hello(&service)) << target.service->GetLastError();
    ASSERT_TRUE(WaitFor([] { return gHello.count == 1; }));
    Seen hello = gHello.Take()[0];
    EXPECT_EQ(hello.endpoint, service.descriptor.name);
    EXPECT_EQ(hello.types, "tns:ProjectLink");
    EXPECT_EQ(hello.scopes, "http://example.org/site");
    EXPECT_EQ(hello.xaddrs, "http://127.0.0.1:8080");
    ASSERT_TRUE(target.service->Bye(&service));
    ASSERT_TRUE(WaitFor([] { return gBye.count == 1; }));
    EXPECT_EQ(gBye.Take()[0].endpoint, service.descriptor.name);

    target.service->ResolveEvent()->Attach(&Resolver::OnResolve, &service);
    ASSERT_TRUE(target.service->Start(nullptr));
    ASSERT_EQ(WSD_Resolve(context.get(), "urn:uuid:44444444-4444-4444-8444-444444444444"), 1);
    ASSERT_TRUE(WaitFor([] { return gResolved.count == 1; }));
    Seen resolved = gResolved.Take()[0];
    // The requested endpoint, not one of the host's, with the accepted data.
    EXPECT_EQ(resolved.endpoint, "urn:uuid:44444444-4444-4444-8444-444444444444");
    EXPECT_EQ(resolved.types, "tns:ProjectLink");
    EXPECT_EQ(resolved.xaddrs, "http://127.0.0.1:8080");
    target.service->ResolveEvent()->Detach(&service);
}

TEST(FlatInterface, ATakenReplyPortLeavesTheContextUsable) {
    WSD_REQUIRE_NAMESPACE();
    // Another program holds 3703 without sharing it.
    int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(3703);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    Context context(WSD_CreateContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(WSD_Probe(context.get(), "tns:ProjectLink", nullptr), 1);
    EXPECT_NE(std::string(WSD_GetLastError(context.get())).find("3703"), std::string::npos);
    ::close(holder);
}

TEST(Loading, TheFlatLibraryLoadsByPathWithItsNeighbours) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitized library cannot be loaded into the uninstrumented Python host";
#endif
    // A host copies the three libraries into its WSDL folder and loads the
    // wrapper by full path, with no library path set.
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "WSDL");
    const std::pair<const char*, const char*> libraries[] = {{MZ_LIBRARY_DIR, "libdiscoverywrap.so"},
                                                             {MZ_SERVICE_LIBRARY_DIR, "libdiscoverysvc.so"},
                                                             {MZ_SOAPCORE_LIBRARY_DIR, "libsoapcore.so"}};
    for (const auto& [folder, name] : libraries)
        std::filesystem::copy_file(std::filesystem::path(folder) / name, dir.path() / "WSDL" / name);
    std::string script =
        "import ctypes; lib = ctypes.CDLL('" + (dir.path() / "WSDL" / "libdiscoverywrap.so").string() +
        "', mode=ctypes.RTLD_GLOBAL); names = ['WSD_CreateContext', 'WSD_DestroyContext', "
        "'WSD_AttachHelloEventCallback', 'WSD_DetachHelloEventCallback', 'WSD_AttachByeEventCallback', "
        "'WSD_DetachByeEventCallback', 'WSD_AttachProbeMatchEventCallback', 'WSD_DetachProbeMatchEventCallback', "
        "'WSD_AttachResolveMatchEventCallback', 'WSD_DetachResolveMatchEventCallback', 'WSD_Probe', "
        "'WSD_Resolve', 'WSD_GetLastError']; print(sum(1 for n in names if getattr(lib, n, None)))";
    EXPECT_EQ(Shell("env -u LD_LIBRARY_PATH /usr/bin/python3 -c \"" + script + "\" 2>&1"), "13\n");
}

TEST_F(Flat, HelloFloodWhileTheContextIsDestroyed) {
    TempDir dir;
    std::string file = dir.Write("hello.xml", Hello("urn:uuid:10000000-0000-4000-8000-000000000004", "urn:uuid:4444",
                                                    "tns:ProjectLink", nullptr, "http://127.0.0.1:8080"));
    std::thread flood([&] { Peer("send 127.0.0.1 3702 " + file + " 3000"); });
    ASSERT_TRUE(WaitFor([] { return gHello.count >= 5; }));
    context.reset();  // destroyed with its callbacks still attached
    int after = gHello.count;
    flood.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(gHello.count, after);
}

// Probes sent to the target by hand; what comes back to the peer's sockets.
std::vector<std::pair<std::string, std::string>> Ask(const std::string& probe, const std::string& extra = "") {
    TempDir dir;
    std::string out = Peer("ask 3702 " + dir.Write("p.xml", probe) + " 0.7 " + extra);
    std::vector<std::pair<std::string, std::string>> replies;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string hex = line.substr(space + 1), bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        replies.emplace_back(line.substr(0, space), bytes);
    }
    return replies;
}

class TargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        target.service->ProbeEvent()->Attach(&Host::OnProbe, &host);
        ASSERT_TRUE(target.service->Start("127.0.0.1")) << target.service->GetLastError();
    }
    void TearDown() override { target.service->ProbeEvent()->Detach(&host); }
    Target target;
    Host host;
};

TEST_F(TargetTest, AnswersOnlyWhatTheHostAccepts) {
    const std::string id = "urn:uuid:20000000-0000-4000-8000-000000000001";
    Host* hostRef = &host;  // the second subscriber's own key
    const void* later = &hostRef;
    struct Case {
        const char* name;
        bool accept, second, cancel;
        std::size_t replies;
        const char* endpoint;
    } cases[] = {
        {"no acceptance", false, false, false, 0, nullptr},
        {"one acceptance", true, false, false, 1, "urn:uuid:11111111-1111-4111-8111-111111111111"},
        {"two acceptances: the last one's data", true, true, false, 1, "urn:uuid:later"},
        {"Cancel after Accept", true, true, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.accept = c.accept, host.cancelAfter = c.cancel;
        if (c.second) target.service->ProbeEvent()->Attach(&Host::Later, later);
        auto replies = Ask(Probe(id, "soap.udp://{SOURCE}", "<d:Types>tns:ProjectLink</d:Types><d:Scopes>s:site</d:Scopes>"));
        target.service->ProbeEvent()->Detach(later);
        ASSERT_EQ(replies.size(), c.replies);
        if (!c.replies) continue;
        const std::string& xml = replies[0].second;
        EXPECT_EQ(replies[0].first, "main");
        EXPECT_NE(xml.find("ProbeMatches"), std::string::npos);
        EXPECT_EQ(Element(xml, "RelatesTo"), id);
        EXPECT_EQ(Element(xml, "Address"), c.endpoint);
        // The Probe's own Types and Scopes, whatever the host accepted with.
        EXPECT_EQ(Element(xml, "Types"), "tns:ProjectLink");
        EXPECT_EQ(Element(xml, "Scopes"), "s:site");
        EXPECT_EQ(Element(xml, "XAddrs"), c.second ? "http://127.0.0.1:8081" : "http://127.0.0.1:8080");
        EXPECT_EQ(Element(xml, "MetadataVersion"), "1");
    }
}

TEST_F(TargetTest, RepliesGoToTheSenderOnly) {
    const std::string id = "urn:uuid:20000000-0000-4000-8000-000000000002";
    struct Case {
        const char* name;
        std::string replyTo;
        const char* receiver;
    } cases[] = {
        {"ReplyTo on the sender", "soap.udp://{SOURCE}", "main"},
        {"ReplyTo on another host", "soap.udp://127.0.0.2:39123", "main"},
        {"http ReplyTo", "http://127.0.0.2:39123/", "main"},
        {"no ReplyTo", "", "main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string probe = c.replyTo.empty() ? Envelope("Probe", "<a:MessageID>" + id + "</a:MessageID>", "<d:Probe/>")
                                              : Probe(id, c.replyTo, "");
        auto replies = Ask(probe, "127.0.0.2:39123");
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].first, c.receiver);
        // Absent criteria stay absent in the match.
        EXPECT_EQ(replies[0].second.find(":Types>"), std::string::npos);
        EXPECT_EQ(replies[0].second.find(":Scopes>"), std::string::npos);
    }
}

namespace {
int BoundUdp(const char* address) {
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
}
void SendTo(int s, const std::string& text, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ::sendto(s, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}
}  // namespace

// Under a storm of 50 probes a second from one sender, another sender's ten
// probes are all answered: answers wait their random delay off the
// listener, and the storm beyond its sender's rate is dropped and counted.
TEST_F(TargetTest, AProbeStormFromOneSenderLeavesOthersAnswered) {
    auto* service = dynamic_cast<cd::server::DiscoveryService*>(target.service.get());
    ASSERT_NE(service, nullptr);
    int storm = BoundUdp("127.0.0.1"), other = BoundUdp("127.0.0.2");
    std::atomic<bool> stop{false};
    std::thread stormer([&] {
        for (int i = 0; !stop && i < 1000; ++i) {
            char id[80];
            std::snprintf(id, sizeof id, "urn:uuid:30000000-0000-4000-8000-%012d", i);
            SendTo(storm, Probe(id, "", "<d:Types>tns:ProjectLink</d:Types>"), cd::DISCOVERY_PORT);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::set<std::string> asked, answered;
    auto collect = [&](int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        char buffer[65536];
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{other, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            ssize_t n = ::recv(other, buffer, sizeof buffer, 0);
            if (n > 0) answered.insert(Element(std::string(buffer, static_cast<std::size_t>(n)), "RelatesTo"));
        }
    };
    for (int i = 0; i < 10; ++i) {
        std::string id = "urn:uuid:40000000-0000-4000-8000-00000000000" + std::to_string(i);
        asked.insert(id);
        SendTo(other, Probe(id, "", "<d:Types>tns:ProjectLink</d:Types>"), cd::DISCOVERY_PORT);
        collect(200);
    }
    collect(1500);
    stop = true;
    stormer.join();
    ::close(storm);
    ::close(other);
    EXPECT_EQ(answered, asked);
    EXPECT_GT(service->DroppedRequests(), 50);
}

TEST(TargetStart, StatesFollowTheAddress) {
    Target target;
    auto* t = static_cast<cd::server::DiscoveryService*>(target.service.get());
    struct Step {
        const char* name;
        const char* address;  // nullptr: Start(null); "stop": Stop()
        bool result, running;
    } steps[] = {
        {"first start", "127.0.0.1", true, true},
        {"same address again", "127.0.0.1", true, true},
        {"null while running", nullptr, true, true},
        {"another address", "127.0.0.2", true, true},
        {"stop", "stop", true, false},
        {"stop again", "stop", true, false},
        {"start with null", nullptr, true, true},
        {"an address that is no local one", "192.0.2.1", false, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        bool result = s.address && std::string(s.address) == "stop" ? target.service->Stop() : target.service->Start(s.address);
        EXPECT_EQ(result, s.result);
        EXPECT_EQ(t->IsRunning(), s.running);
    }
    EXPECT_NE(std::string(target.service->GetLastError()), "");
}

TEST(Endpoints, FormatServiceEndpointByProtocolAndHost) {
    struct Case {
        int protocol;
        const char* host;
        int port;
        std::string expected;
    } cases[] = {
        {0, "10.1.2.3", 3703, "soap.udp://10.1.2.3:3703"},
        {1, "10.1.2.3", 443, "https://10.1.2.3:443"},
        {2, "10.1.2.3", 8080, "http://10.1.2.3:8080"},
        {3, "10.1.2.3", 8443, "https://10.1.2.3:8443"},
    };
    for (const Case& c : cases) {
        corvane::common::ServiceURI uri(static_cast<corvane::common::protocol::ProtType>(c.protocol), c.port);
        ASSERT_TRUE(uri.SetHostAddrs(c.host));
        std::string out = "stale";
        cd::FormatServiceEndpoint(uri, out);
        EXPECT_EQ(out, c.expected);
    }
    std::string multicast;
    cd::FormatMulticastEndpoint(multicast);
    EXPECT_EQ(multicast, "soap.udp://239.255.255.250:3702");
}

TEST(Endpoints, WithoutAHostTheOutgoingInterfaceIsUsed) {
    WSD_REQUIRE_NAMESPACE();
    // Inside the namespace only lo routes the group: its address, never a
    // host-name look-up's 127.0.1.1.
    const char* prefixes[] = {"soap.udp://", "https://", "http://", "https://"};
    for (int p = 0; p < 4; ++p) {
        corvane::common::ServiceURI uri(static_cast<corvane::common::protocol::ProtType>(p), 3703);
        std::string out;
        cd::FormatServiceEndpoint(uri, out);
        EXPECT_EQ(out, std::string(prefixes[p]) + "127.0.0.1:3703");
        cd::FormatServiceEndpoint(uri, out, "127.0.0.5");
        EXPECT_EQ(out, std::string(prefixes[p]) + "127.0.0.1:3703");
    }
    // No route at all: no address.
    corvane::common::ServiceURI uri(corvane::common::protocol::SOAP_UDP, 3703);
    std::string out;
    cd::FormatServiceEndpoint(uri, out, "192.0.2.1");
    EXPECT_EQ(out, "soap.udp://:3703");
}

TEST(Routes, ReplyGoesToASoapUdpReplyToOnTheSenderElseToTheSender) {
    soap request;
    std::memset(&request.peer, 0, sizeof request.peer);
    request.peer.in.sin_family = AF_INET;
    request.peer.in.sin_port = htons(40000);
    ::inet_pton(AF_INET, "127.0.0.1", &request.peer.in.sin_addr);
    struct Case {
        const char* replyTo;
        std::string expected;
    } cases[] = {
        {"soap.udp://127.0.0.1:3703", "soap.udp://127.0.0.1:3703"},
        {"soap.udp://127.0.0.1:3703/", "soap.udp://127.0.0.1:3703"},
        {"soap.udp://10.0.0.9:3703", "soap.udp://127.0.0.1:40000"},
        {"soap.udp://127.0.0.1", "soap.udp://127.0.0.1:40000"},
        {"soap.udp://127.0.0.1:0", "soap.udp://127.0.0.1:40000"},
        {"soap.udp://127.0.0.1:99999", "soap.udp://127.0.0.1:40000"},
        {"soap.udp://127.0.0.1:37x3", "soap.udp://127.0.0.1:40000"},
        {"http://127.0.0.1:3703", "soap.udp://127.0.0.1:40000"},
        {"http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous", "soap.udp://127.0.0.1:40000"},
        {nullptr, "soap.udp://127.0.0.1:40000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replyTo ? c.replyTo : "(null)");
        EXPECT_EQ(cd::server::RouteReply(c.replyTo, &request).endpoint, c.expected);
    }
    soap unknown;
    std::memset(&unknown.peer, 0, sizeof unknown.peer);
    EXPECT_EQ(cd::server::RouteReply("soap.udp://127.0.0.1:3703", &unknown).endpoint, "");
}

TEST(Collection, ReadsInOrderAndClonesUnread) {
    using cd::client::PRMatchMessage;
    library_helpers::Collection<PRMatchMessage> c;
    auto* it = c.GetIterator();
    c.First();
    EXPECT_TRUE(it->IsDone());  // empty
    const char* names[] = {"a", "b", "c"};
    for (unsigned i = 0; i < 3; ++i) c.Add(PRMatchMessage{names[i], nullptr, nullptr, nullptr, i});
    EXPECT_FALSE(c.IsEmpty());
    std::string order;
    for (it->First(); !it->IsDone(); it->Next()) order += it->Current()->EndpointReference;
    EXPECT_EQ(order, "abc");
    it->First();
    it->Next();
    std::unique_ptr<library_helpers::ICollectionHolder<PRMatchMessage>> clone(c.Clone());
    auto* cit = clone->GetIterator();
    EXPECT_TRUE(cit->IsDone());  // at the end until First
    cit->First();
    EXPECT_EQ(cit->Current()->EndpointReference, names[0]);
    EXPECT_NE(cit->Current(), it->Current());
    c.Clear();
    c.First();
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_TRUE(it->IsDone());
    // Deleting through the iterator face frees the whole clone.
    delete clone.release()->GetIterator();
}

TEST(FlatInterface, UnusableContextsFailQuietly) {
    WSD_Context empty;  // a context whose client could not be made
    for (WSD_Context* c : {static_cast<WSD_Context*>(nullptr), &empty}) {
        WSD_AttachHelloEventCallback(c, &OnHello);
        WSD_AttachByeEventCallback(c, &OnHello);
        WSD_AttachProbeMatchEventCallback(c, &OnMatch);
        WSD_AttachResolveMatchEventCallback(c, &OnMatch);
        EXPECT_EQ(WSD_Probe(c, "tns:ProjectLink", nullptr), 0);
        EXPECT_EQ(WSD_Resolve(c, "urn:uuid:1"), 0);
        EXPECT_EQ(WSD_GetLastError(c), nullptr);
        WSD_DetachHelloEventCallback(c);
        WSD_DetachByeEventCallback(c);
        WSD_DetachProbeMatchEventCallback(c);
        WSD_DetachResolveMatchEventCallback(c);
    }
    WSD_DestroyContext(nullptr);
}

TEST_F(Flat, AttachingAgainReplacesTheCallback) {
    static std::atomic<int> first{0};
    WSD_AttachHelloEventCallback(context.get(), [](const WSD_Message*) { ++first; });
    WSD_AttachHelloEventCallback(context.get(), &OnHello);  // replaces the first
    WSD_DetachByeEventCallback(context.get());              // never attached: nothing
    SendDatagram(3702, Hello("urn:uuid:10000000-0000-4000-8000-000000000005", "urn:uuid:5555", "t", nullptr, "x"));
    ASSERT_TRUE(WaitFor([] { return gHello.count == 1; }));
    WSD_AttachHelloEventCallback(context.get(), nullptr);  // a null callback is never called
    SendDatagram(3702, Hello("urn:uuid:10000000-0000-4000-8000-000000000006", "urn:uuid:6666", "t", nullptr, "x"));
    // A Bye behind it tells when the context has read that Hello.
    WSD_AttachByeEventCallback(context.get(), &OnBye);
    SendDatagram(3702,
                 Envelope("Bye",
                          "<a:MessageID>urn:uuid:10000000-0000-4000-8000-000000000066</a:MessageID>"
                          "<a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
                          "<d:AppSequence InstanceId=\"1\" MessageNumber=\"2\"/>",
                          "<d:Bye><a:EndpointReference><a:Address>urn:uuid:6666</a:Address></a:EndpointReference></d:Bye>"));
    ASSERT_TRUE(WaitFor([] { return gBye.count == 1; }));
    WSD_AttachHelloEventCallback(context.get(), &OnHello);
    SendDatagram(3702, Hello("urn:uuid:10000000-0000-4000-8000-000000000007", "urn:uuid:7777", "t", nullptr, "x"));
    ASSERT_TRUE(WaitFor([] { return gHello.count == 2; }));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(gHello.Take()[1].endpoint, "urn:uuid:7777");
}

}  // namespace
