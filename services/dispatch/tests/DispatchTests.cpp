// The dispatcher on 127.0.0.1: ports, start and stop, errors, shared counters.
#include "ServiceTestHost.h"

#include <stdsoap2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace mztest;
using corvane::dispatch::ServicePtr;

namespace {

bool Listening(int port) {
    std::string out = Shell("ss -ltnH 'sport = :" + std::to_string(port) + "'");
    return out.find("LISTEN") != std::string::npos;
}

bool Connects(int port) {
    int s = ConnectLoopback(port);
    if (s >= 0) ::close(s);
    return s >= 0;
}

// A target service that takes every request and fails it with one code.
class FailingService : public corvane::common::ITargetService {
public:
    explicit FailingService(int port) : uri_(corvane::common::protocol::HTTP, port) {}
    const corvane::common::ServiceDescriptor& GetDescriptor() const override { return descriptor_; }
    const corvane::common::ServiceURI& GetURI() const override { return uri_; }
    bool SetHostAddrs(const char*) override { return true; }
    int Serve(soap* context) override { return context->error = SOAP_TAG_MISMATCH; }

private:
    corvane::common::ServiceDescriptor descriptor_{"Failing", "", nullptr};
    corvane::common::ServiceURI uri_;
};

struct Dispatcher {
    Dispatcher() : server(CreateDispatchServer(nullptr)), factory(CreateExchangeServerFactory()) {
        corvane::settings::SetTimeouts({1, 1, 1});
    }
    ~Dispatcher() {
        DestroyDispatchServer(server);
        DestroyExchangeServerFactory(factory);
    }
    ServicePtr Echo(int port) { return ServicePtr(factory->CreateEchoService(corvane::common::protocol::HTTP, port)); }
    std::string Error() const { return server->GetLastError(); }
    corvane::dispatch::IDispatchServer* server;
    corvane::server::IExchangeServerFactory* factory;
};

std::string EchoAt(int port, const std::string& text) {
    auto* clients = CreateExchangeClientFactory();
    std::unique_ptr<corvane::echo::client::IEchoService> client(
        clients->CreateEchoService(("http://127.0.0.1:" + std::to_string(port) + "/").c_str()));
    DestroyExchangeClientFactory(clients);
    std::string reply;
    return client->Echo(text, reply) ? reply : "failed: " + std::string(client->GetLastError());
}

}  // namespace

TEST(Dispatch, StartNeedsServices) {
    Dispatcher d;
    EXPECT_FALSE(d.server->Start("127.0.0.1"));
    EXPECT_EQ(d.Error(), "");  // no text for this case
    int port = FreePort();
    EXPECT_TRUE(d.server->AttachService(d.Echo(port)));
    EXPECT_FALSE(Listening(port));  // attached while stopped: not started
    ASSERT_TRUE(d.server->Start("127.0.0.1"));
    EXPECT_EQ(EchoAt(port, "hello"), "hello");
    int later = FreePort();
    EXPECT_TRUE(d.server->AttachService(d.Echo(later)));  // started at once
    EXPECT_EQ(EchoAt(later, "late"), "late");
    EXPECT_TRUE(d.server->Stop(false));
    EXPECT_FALSE(Connects(port));
    ASSERT_TRUE(d.server->Start("127.0.0.1"));  // the same servers again
    EXPECT_EQ(EchoAt(port, "again"), "again");
}

TEST(Dispatch, AttachAndDetachTexts) {
    Dispatcher d;
    int port = FreePort();
    ServicePtr echo = d.Echo(port);
    EXPECT_TRUE(d.server->AttachService(echo));
    EXPECT_FALSE(d.server->AttachService(echo));
    EXPECT_EQ(d.Error(), "Can't attach service");
    EXPECT_FALSE(d.server->DetachService(d.Echo(port)));
    EXPECT_EQ(d.Error(), "Can't detach service");
    EXPECT_TRUE(d.server->DetachService(echo));
    EXPECT_FALSE(d.server->DetachService(echo));
}

TEST(Dispatch, PartialStartIsUndone) {
    int ports[3] = {FreePort(), 0, 0};
    do ports[1] = FreePort();
    while (ports[1] == ports[0]);
    do ports[2] = FreePort();
    while (ports[2] == ports[0] || ports[2] == ports[1]);
    std::sort(std::begin(ports), std::end(ports));  // servers start in ascending port order
    // A Python socket holds the second port until its standard input closes.
    std::string holder =
        "/usr/bin/python3 -c \"import socket,sys; s=socket.socket(); "
        "s.bind(('127.0.0.1'," +
        std::to_string(ports[1]) + ")); s.listen(); sys.stdin.read()\"";
    FILE* python = ::popen(holder.c_str(), "w");
    ASSERT_NE(python, nullptr);
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !Listening(ports[1]) && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Listening(ports[1]));
    {
        Dispatcher d;
        for (int port : ports) ASSERT_TRUE(d.server->AttachService(d.Echo(port)));
        EXPECT_FALSE(d.server->Start("127.0.0.1"));
        EXPECT_EQ(d.Error(), "Can't start server");
        EXPECT_FALSE(Listening(ports[0]));  // the first server was stopped again
        EXPECT_FALSE(Listening(ports[2]));  // the third was never bound
    }
    ::pclose(python);
}

TEST(Dispatch, FailedRequestsRaiseTheErrorEvent) {
    Dispatcher d;
    int port = FreePort();
    ASSERT_TRUE(d.server->AttachService(ServicePtr(new FailingService(port))));
    struct Seen {
        std::atomic<int> count{0};
        int level = -1, code = -1;
        std::string text;
    } seen;
    auto handler = [](const void* context, const corvane::common::ErrorContext* error) {
        auto* s = static_cast<Seen*>(const_cast<void*>(context));
        s->level = error->level;
        s->code = error->code;
        s->text = error->text;
        ++s->count;
    };
    d.server->ErrorEvent().Attach(handler, &seen);
    ASSERT_TRUE(d.server->Start("127.0.0.1"));
    std::string reply = EchoAt(port, "x");
    EXPECT_EQ(reply.rfind("failed", 0), 0u) << reply;  // answered with a fault, not left waiting
    for (int i = 0; i < 100 && seen.count == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    d.server->Stop(false);
    ASSERT_EQ(seen.count, 1);
    EXPECT_EQ(seen.level, corvane::common::REQUEST_FAILURE);
    EXPECT_EQ(seen.code, SOAP_TAG_MISMATCH);  // the context's error, not its peer port
    EXPECT_EQ(seen.text, d.Error());
}

TEST(Dispatch, StopWaitsForRequestsInFlight) {
    Dispatcher d;
    int port = FreePort();
    ServicePtr echo = d.Echo(port);
    auto* echoService = static_cast<corvane::echo::server::IEchoService*>(echo.get());
    static std::atomic<bool> entered;
    entered = false;
    echoService->OnEcho().Attach(
        [](const void*, corvane::echo::server::IEchoRequest*) {
            entered = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        },
        &port);
    ASSERT_TRUE(d.server->AttachService(echo));
    ASSERT_TRUE(d.server->Start("127.0.0.1"));
    std::string reply;
    std::thread call([&] { reply = EchoAt(port, "slow"); });
    for (int i = 0; i < 200 && !entered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(entered);
    EXPECT_TRUE(d.server->Stop(true));
    call.join();
    EXPECT_EQ(reply, "slow");
}

TEST(Dispatch, SharedCounterReleases) {
    smart_space::shared_counter* counter = smart_space::shared_counter::create();
    counter->duplicate();
    counter->duplicate();
    EXPECT_EQ(counter->release(), 2);
    EXPECT_EQ(counter->release(), 1);
    EXPECT_EQ(counter->release(), 0);
    delete counter;

    // The last pointer frees the service inside the library that made it.
    Dispatcher d;
    ServicePtr first = d.Echo(FreePort());
    {
        ServicePtr second = first;
        ServicePtr third;
        third = second;
    }
    EXPECT_NE(first.get(), nullptr);
    first.reset();
    EXPECT_EQ(first.get(), nullptr);
}
