// The support-service factory: four clients for any endpoints, clients that
// outlive their factory, and failed creations that leave their text. A
// failing allocation is provoked by replacing operator new in this program.
#include "SupportTestKit.h"

#include "corvane/SupportServiceFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace {
// The tests create support clients through the factory, with endpoints that are real, empty or
// null, then destroy the factory while a client is still in use, and finally make one creation run
// out of memory. For that last case the program's own operator new checks a single flag: setting
// it makes the next allocation throw, and that allocation clears it again. Since the flag is
// shared by the whole program, it must be set immediately before the call meant to fail.
std::atomic<bool> gFailNextAllocation{false};
}  // namespace

// Every form is replaced, so that each block is freed by its own kind.
void* operator new(std::size_t size) {
    // Reading and clearing happen in one atomic step, so one request fails and the code handling
    // that failure can allocate again.
    if (gFailNextAllocation.exchange(false)) throw std::bad_alloc();
    // malloc(0) may return null, which would pass for exhausted memory, so a request for 0 bytes
    // asks for 1.
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// This form reports failure by null, so the exception is turned into nullptr here; it also uses up
// a pending flag.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

using namespace corvane;

// Lets unique_ptr release the factory through the destroy function, also when an ASSERT leaves the
// test early.
struct FactoryDeleter {
    void operator()(ISupportServiceFactory* factory) const { DestroySupportServiceFactory(factory); }
};

TEST(SupportFactory, MakesEveryClientForAnyEndpoint) {
    std::unique_ptr<ISupportServiceFactory, FactoryDeleter> factory(CreateSupportServiceFactory());
    ASSERT_TRUE(factory);
    // The four client types meet in their common base, so one loop can check them; the empty and
    // the null endpoint must still yield a client.
    std::unique_ptr<errors::IErrorStorage> clients[] = {
        std::unique_ptr<errors::IErrorStorage>(factory->CreateFirmwareService("http://127.0.0.1:9/")),
        std::unique_ptr<errors::IErrorStorage>(factory->CreateUpdateService("")),
        std::unique_ptr<errors::IErrorStorage>(factory->CreateRegistrationService("http://127.0.0.1:9/")),
        std::unique_ptr<errors::IErrorStorage>(factory->CreateHelpDeskService(nullptr)),
    };
    for (const auto& client : clients) {
        ASSERT_TRUE(client);
        EXPECT_STREQ(client->GetLastError(), "");
    }
    EXPECT_STREQ(factory->GetLastError(), "");
    // Destroying a null factory must simply return.
    DestroySupportServiceFactory(nullptr);
}

TEST(SupportFactory, ClientOutlivesItsFactory) {
    mztest::HelpDeskPeer peer(
        mztest::Http("<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
                     "xmlns:t=\"http://schemas.firmware.invalid/schemas/soap/FirmwareService\"><SOAP-ENV:Body><t:URLResponse>"
                     "<t:URLResponseBODY><t:URL>http://fw/2</t:URL></t:URLResponseBODY></t:URLResponse></SOAP-ENV:Body>"
                     "</SOAP-ENV:Envelope>"));
    ISupportServiceFactory* factory = CreateSupportServiceFactory();
    std::unique_ptr<firmware::IFirmwareService> client(factory->CreateFirmwareService(peer.Url().c_str()));
    delete factory;  // the same as DestroySupportServiceFactory
    firmware::xFirmwareServiceType__URLRequestBODY rq;
    firmware::xFirmwareServiceType__URLResponseBODY rs;
    // The call runs after the factory is gone, so it fails if the client still leans on it.
    ASSERT_TRUE(client->URL(rq, rs)) << client->GetLastError();
    EXPECT_EQ(rs.URL, "http://fw/2");
}

TEST(SupportFactory, FailedCreationKeepsItsTextThroughLaterSuccess) {
    std::unique_ptr<ISupportServiceFactory, FactoryDeleter> factory(CreateSupportServiceFactory());
    gFailNextAllocation = true;
    EXPECT_EQ(factory->CreateRegistrationService("http://127.0.0.1:9/"), nullptr);
    // Copied into a string, so the last comparison does not depend on a pointer obtained before
    // the second creation.
    const std::string failure = factory->GetLastError();
    EXPECT_EQ(failure, std::bad_alloc().what());
    std::unique_ptr<help_desk::IHelpDeskService> later(factory->CreateHelpDeskService("http://127.0.0.1:9/"));
    EXPECT_TRUE(later);
    EXPECT_EQ(factory->GetLastError(), failure);
}

}  // namespace
