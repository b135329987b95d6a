// The service templates: event registries, guarded calls, fault texts of the
// proxy holder, folder texts and heap vectors.
#include "ServiceTestHost.h"
#include "corvane/HeapAllocator.h"
#include "corvane/ServeFrame.h"
#include "corvane/ServiceCallGuard.h"

#include <stdexcept>
#include <vector>

using namespace mztest;

namespace {

std::vector<int>* gOrder = nullptr;
void Record(const void* context, int* argument) {
    gOrder->push_back(*static_cast<const int*>(context));
    ++*argument;
}
void Other(const void*, int* argument) { *argument += 100; }

}  // namespace

TEST(Events, OrderDuplicatesAndDetach) {
    corvane::events::TMarshalEvent<int*> event;
    int keys[3] = {1, 2, 3};
    std::vector<int> order;
    gOrder = &order;
    // Registered out of address order; called in ascending order of the context.
    event.Attach(&Record, &keys[2]);
    event.Attach(&Record, &keys[0]);
    event.Attach(&Other, &keys[0]);  // same context: dropped, the first stays
    event.Attach(&Record, &keys[1]);
    int calls = 0;
    event.Notify(&calls);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    event.Detach(&keys[1]);
    event.Detach(&calls);  // never attached: nothing happens
    order.clear();
    event.Notify(&calls);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST(GuardedCall, ExceptionsBecomeTexts) {
    corvane::errors::ErrorStorage store;
    struct Case {
        std::function<bool()> body;
        bool result;
        const char* text;
    } cases[] = {
        {[] { return true; }, true, ""},
        {[]() -> bool { throw std::runtime_error("disk full"); }, false, "disk full"},
        {[]() -> bool { throw 42; }, false, corvane::errors::UNKNOWN_ERROR},
        {[] { return true; }, true, corvane::errors::UNKNOWN_ERROR},  // a success keeps the last text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corvane::helpers::GuardedCall(store, c.body), c.result);
        EXPECT_STREQ(store.GetLastError(), c.text);
    }
}

TEST(ErrorStorage, ReadersKeepAValidTextWhileWritersReplaceIt) {
    corvane::errors::ErrorStorage store;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) store.SetLastError(i % 2 ? "short" : std::string(200, 'L').c_str(), false);
    });
    for (int i = 0; i < 20000; ++i) {
        std::string text = store.GetLastError();
        ASSERT_TRUE(text.empty() || text == "short" || text == std::string(200, 'L'));
    }
    stop = true;
    writer.join();
}

TEST(ProxyHolder, FaultTexts) {
    corvane::settings::SetTimeouts({1, 1, 1});
    // A peer that answers with faults as written; texts are reason then detail.
    struct Case {
        std::string fault;
        const char* text;
    } cases[] = {
        {"<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>Busy</faultstring></SOAP-ENV:Fault>",
         "Busy[no detail]"},
        {"<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>Busy</faultstring>"
         "<detail>try later</detail></SOAP-ENV:Fault>",
         "Busytry later"},
        {"<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode></SOAP-ENV:Fault>", "[no reason][no detail]"},
    };
    auto* factory = CreateExchangeClientFactory();
    for (const auto& c : cases) {
        std::string reply = HttpSoapReply(c.fault);
        reply.replace(reply.find("200 OK"), 6, "500 Internal Server Error");
        OneShotPeer peer(reply);
        std::unique_ptr<corvane::echo::client::IEchoService> client(factory->CreateEchoService(peer.Url().c_str()));
        std::string out;
        EXPECT_FALSE(client->Echo("x", out));
        EXPECT_STREQ(client->GetLastError(), c.text);
    }
    DestroyExchangeClientFactory(factory);
}

TEST(ServeFrame, FolderTexts) {
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    } cases[] = {
        {"a/b", true, "a/b/"}, {"a\\b\\", true, "a/b/"}, {"/tmp/", true, "/tmp/"}, {"", false, "kept"}, {nullptr, false, "kept"}};
    for (const auto& c : cases) {
        std::string out = "kept";
        EXPECT_EQ(corvane::helpers::NormalizeFolder(c.in, out), c.ok);
        EXPECT_EQ(out, c.out);
    }
}

TEST(HeapAllocator, VectorsAndLimits) {
    std::vector<std::string, util::heap_allocator<std::string>> texts;
    for (int i = 0; i < 1000; ++i) texts.emplace_back(std::to_string(i));
    EXPECT_EQ(texts[999], "999");
    util::heap_allocator<double> doubles;
    EXPECT_THROW(doubles.allocate(doubles.max_size() + 1), std::bad_alloc);
}
