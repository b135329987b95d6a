// The shared options of every transfer against loopback peers: the body's
// bound whether or not its length is announced, redirections only when
// asked, the protocols allowed, TLS peers and names checked.

#include "net/Curl.h"

#include "mztest/ChildProcess.h"
#include "mztest/LoopbackHttpServer.h"
#include "mztest/LoopbackPorts.h"
#include "mztest/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

net::Limits Http(int64_t maxBytes) {
    net::Limits l;
    l.protocols = "http,https";
    l.connectSeconds = 20;
    l.stallSeconds = 20;
    l.maxBytes = maxBytes;
    return l;
}

class CurlPeer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.ServeBroken(dir_.Path() / "port")) << "the loopback HTTP server did not start";
    }
    std::string Url(const std::string& name) const { return server_.Url() + "/x/" + name; }

    mztest::TempFolder dir_{"curl"};
    qvx::test::LoopbackHttpServer server_;
};

// A body past the bound ends the transfer, announced or not; one within it
// arrives whole.
TEST_F(CurlPeer, TheBodyIsBoundedAsItArrives) {
    struct Case {
        const char* name;
        int64_t maxBytes;
        bool tooLarge;
    } cases[] = {
        {"endless.grd", 1 << 20, true},          // no length, until the link closes
        {"endless-chunked.grd", 1 << 20, true},  // the same in chunks
        {"filler.dat", 100, true},               // 150 bytes announced
        {"filler.dat", 150, false},
    };
    for (const Case& c : cases) {
        net::Handle h(Http(c.maxBytes));
        ASSERT_TRUE(h);
        std::string body;
        h.BodyTo(body);
        curl_easy_setopt(h.get(), CURLOPT_URL, Url(c.name).c_str());
        const CURLcode rc = h.Perform();
        EXPECT_EQ(h.TooLarge(rc), c.tooLarge) << c.name << " " << c.maxBytes;
        EXPECT_LE(static_cast<int64_t>(body.size()), c.maxBytes) << c.name;
        if (!c.tooLarge) {
            EXPECT_EQ(rc, CURLE_OK) << h.Message(rc);
            EXPECT_EQ(body.size(), 150u);
            EXPECT_EQ(h.Received(), 150);
        }
    }
}

TEST_F(CurlPeer, RedirectionsAreFollowedOnlyWhenAsked) {
    for (long redirects : {0L, 1L}) {
        net::Limits l = Http(1 << 20);
        l.maxRedirects = redirects;
        net::Handle h(l);
        std::string body;
        h.BodyTo(body);
        curl_easy_setopt(h.get(), CURLOPT_URL, Url("same-filler.dat").c_str());
        ASSERT_EQ(h.Perform(), CURLE_OK);
        EXPECT_EQ(h.ResponseCode(), redirects ? 200 : 302);
        EXPECT_EQ(body.size(), redirects ? 150u : 7u);
    }
}

// A moved handle keeps its limits and its error text; a protocol not listed
// is refused, a reset handle takes new limits.
TEST_F(CurlPeer, ProtocolsOutsideTheListAreRefused) {
    net::Handle first(Http(1 << 20));
    net::Handle h = std::move(first);
    curl_easy_setopt(h.get(), CURLOPT_URL, "file:///etc/hostname");
    const CURLcode rc = h.Perform();
    EXPECT_EQ(rc, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_FALSE(h.Message(rc).empty());
    net::Limits ftp = Http(1 << 20);
    ftp.protocols = "ftp";
    h.Reset(ftp);
    curl_easy_setopt(h.get(), CURLOPT_URL, Url("filler.dat").c_str());
    EXPECT_EQ(h.Perform(), CURLE_UNSUPPORTED_PROTOCOL);
}

TEST(CurlLimits, ATransferWithoutProtocolsOrBoundIsRefused) {
    net::Limits l;
    l.maxBytes = 1;
    EXPECT_THROW(net::Handle{l}, std::invalid_argument);
    l.protocols = "https";
    l.maxBytes = 0;
    EXPECT_THROW(net::Handle{l}, std::invalid_argument);
}

// openssl's own TLS server with a certificate made for the test: refused
// unless trusted, and refused when trusted but made out to another name.
class CurlTls : public ::testing::Test {
protected:
    bool Serve(const std::string& commonName) {
        key_ = dir_.Path() / (commonName + ".key");
        cert_ = dir_.Path() / (commonName + ".pem");
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=" + commonName +
                                 " -days 1 -keyout '" + key_.string() + "' -out '" + cert_.string() + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return false;
        port_ = qvx::test::FreeLoopbackPort();
        server_ = mztest::ChildProcess({"/usr/bin/openssl", "s_server", "-quiet", "-www", "-accept",
                                        std::to_string(port_), "-cert", cert_.string(), "-key", key_.string()});
        for (const auto deadline = mztest::ChildProcess::Deadline(); std::chrono::steady_clock::now() < deadline;) {
            if (qvx::test::LoopbackAccepts(port_)) return true;
            if (server_.Ended()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    CURLcode Get(const std::string& caFile) {
        net::Limits l = Http(1 << 20);
        l.protocols = "https";
        l.caFile = caFile;
        net::Handle h(l);
        const std::string url = "https://127.0.0.1:" + std::to_string(port_) + "/";
        curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
        return h.Perform();
    }

    mztest::TempFolder dir_{"curltls"};
    fs::path key_, cert_;
    int port_ = 0;
    mztest::ChildProcess server_;
};

TEST_F(CurlTls, PeersAreTrustedByTheirChainAndName) {
    ASSERT_TRUE(Serve("127.0.0.1")) << "openssl s_server did not start";
    EXPECT_EQ(Get(""), CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(Get(cert_.string()), CURLE_OK);
    server_.Stop();
    ASSERT_TRUE(Serve("elsewhere.invalid")) << "openssl s_server did not start";
    EXPECT_EQ(Get(cert_.string()), CURLE_PEER_FAILED_VERIFICATION);
}

}  // namespace
