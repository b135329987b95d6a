// The shared options of every transfer against loopback peers: the body's
// bound whether or not its length is announced, redirections only when
// asked, the protocols allowed, TLS peers and names checked.

#include "net/Curl.h"

#include "mztest/ChildProcess.h"
#include "mztest/LoopbackHttpServer.h"
#include "mztest/LoopbackPorts.h"
#include "mztest/ScriptServer.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Starting limits for the tests, which then overwrite the fields they vary. maxBytes has to be
// above zero, as the net::Handle constructor throws for a bound of 0.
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
    // A fatal failure in SetUp keeps the test body from running, so no test asks Url() for the
    // address of a server that never started.
    void SetUp() override { ASSERT_TRUE(server_.ServeBroken(dir_.Path() / "port")) << "the loopback HTTP server did not start"; }
    std::string Url(const std::string& name) const { return server_.Url() + "/x/" + name; }

    // Declared before server_, so the folder is destroyed after the server that was given a path
    // in it.
    mztest::TempFolder dir_{"curl"};
    qvx::test::LoopbackHttpServer server_;
};

// A body past the bound ends the transfer, announced or not; one within it
// arrives whole.
TEST_F(CurlPeer, TheBodyIsBoundedAsItArrives) {
    // The bound is inclusive: the 150 bytes of filler.dat fail at 100 and pass at exactly 150.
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
        // libcurl copies string options, so the temporary from Url() may die at the end of this
        // statement.
        curl_easy_setopt(h.get(), CURLOPT_URL, Url(c.name).c_str());
        const CURLcode rc = h.Perform();
        EXPECT_EQ(h.TooLarge(rc), c.tooLarge) << c.name << " " << c.maxBytes;
        // Holds for refused transfers too: with a bound of 100, body may keep at most 100 of the
        // 150 bytes.
        EXPECT_LE(static_cast<int64_t>(body.size()), c.maxBytes) << c.name;
        if (!c.tooLarge) {
            EXPECT_EQ(rc, CURLE_OK) << h.Message(rc);
            EXPECT_EQ(body.size(), 150u);
            EXPECT_EQ(h.Received(), 150);
        }
    }
}

TEST_F(CurlPeer, RedirectionsAreFollowedOnlyWhenAsked) {
    // With 0 the 302 itself is the answer, with its own 7-byte body, and Perform still reports
    // CURLE_OK. With 1 the single hop is followed to the 150-byte file.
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
    // A file URL needs no peer, so only the protocol list, carried over from first by the move,
    // stands in its way.
    curl_easy_setopt(h.get(), CURLOPT_URL, "file:///etc/hostname");
    const CURLcode rc = h.Perform();
    EXPECT_EQ(rc, CURLE_UNSUPPORTED_PROTOCOL);
    EXPECT_FALSE(h.Message(rc).empty());
    net::Limits ftp = Http(1 << 20);
    ftp.protocols = "ftp";
    h.Reset(ftp);
    // This address is within the http list the handle began with, so its refusal shows that Reset
    // replaced the list instead of adding to it.
    curl_easy_setopt(h.get(), CURLOPT_URL, Url("filler.dat").c_str());
    EXPECT_EQ(h.Perform(), CURLE_UNSUPPORTED_PROTOCOL);
}

TEST(CurlLimits, ATransferWithoutProtocolsOrBoundIsRefused) {
    net::Limits l;
    l.maxBytes = 1;
    // The braces matter: net::Handle(l); as a statement would declare a new variable named l
    // instead of building a handle from these limits.
    EXPECT_THROW(net::Handle{l}, std::invalid_argument);
    l.protocols = "https";
    // Protocols are now set, so the zero bound is the only cause left for the second throw.
    l.maxBytes = 0;
    EXPECT_THROW(net::Handle{l}, std::invalid_argument);
}

// pyftpdlib on loopback: a file over the bound is refused whether the server
// announces its size or not, and a refused login's text holds no password.
class CurlFtp : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary stream closes at the end of this statement, so all 4000 bytes are on disk
        // before the server starts.
        std::ofstream(dir_.Path() / "day.obs", std::ios::binary) << std::string(4000, 'x');
        server_ = std::make_unique<mztest::ScriptServer>(
            std::string(MZ_SOURCE_DIR) + "/testsupport/ftp_server.py",
            std::vector<std::string>{dir_.Path().string(), "220 ready", "surveyor", "pw-Secret-42"});
        // Skipping in SetUp also skips the test body, so Get never builds a URL with port 0.
        if (server_->port == 0) GTEST_SKIP() << "pyftpdlib did not start (python3-pyftpdlib missing?)";
    }
    net::Limits Ftp(int64_t maxBytes) const {
        net::Limits l = Http(maxBytes);
        l.protocols = "ftp";
        return l;
    }
    // Logs in with the user name given to the server in SetUp. The handle is the caller's, so
    // TooLarge and Message can still be asked about the returned code.
    CURLcode Get(net::Handle& h, const std::string& password, std::string& body) const {
        const std::string url = "ftp://127.0.0.1:" + std::to_string(server_->port) + "/day.obs";
        curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(h.get(), CURLOPT_USERNAME, "surveyor");
        curl_easy_setopt(h.get(), CURLOPT_PASSWORD, password.c_str());
        h.BodyTo(body);
        return h.Perform();
    }

    mztest::TempFolder dir_{"curlftp"};
    // Created in SetUp once the file exists. Being declared after dir_, it is destroyed before the
    // folder is.
    std::unique_ptr<mztest::ScriptServer> server_;
};

TEST_F(CurlFtp, TheBodyIsBoundedWithOrWithoutItsAnnouncedSize) {
    for (const bool announced : {true, false}) {
        // One byte short of the 4000-byte file, then exactly its size: the first must be refused
        // and the second must arrive whole, with either way of learning the length.
        for (const int64_t bound : {int64_t{3999}, int64_t{4000}}) {
            net::Handle h(Ftp(bound));
            // Without SIZE the length is unknown until the data link closes.
            curl_easy_setopt(h.get(), CURLOPT_IGNORE_CONTENT_LENGTH, announced ? 0L : 1L);
            std::string body;
            const CURLcode rc = Get(h, "pw-Secret-42", body);
            EXPECT_EQ(h.TooLarge(rc), bound < 4000) << announced << " " << bound << " " << h.Message(rc);
            EXPECT_LE(static_cast<int64_t>(body.size()), bound);
            if (bound == 4000) EXPECT_EQ(rc, CURLE_OK) << h.Message(rc);
        }
    }
}

TEST_F(CurlFtp, ARefusedLoginNamesNoPassword) {
    net::Handle h(Ftp(1 << 20));
    std::string body;
    const CURLcode rc = Get(h, "pw-Wrong-77", body);
    EXPECT_EQ(rc, CURLE_LOGIN_DENIED);
    // The wrong password differs from the accepted one, so a match here could only come from what
    // this client sent.
    EXPECT_EQ(h.Message(rc).find("pw-Wrong-77"), std::string::npos) << h.Message(rc);
}

// A peer that takes the connection and never says a word: the stall bound
// ends the exchange, long before the connect time-out would.
TEST(CurlStall, ASilentPeerEndsAtTheStallBound) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    // Nothing ever calls accept. The kernel completes each handshake from the backlog, which has
    // room for both connections of the loop, so connecting succeeds and only the answer is
    // missing.
    ASSERT_EQ(::listen(listener, 4), 0);
    // The port was bound as 0, which lets the system choose a free one; it is read back here for
    // the URLs.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length), 0);
    const std::string port = std::to_string(ntohs(at.sin_port));
    // An FTP client waits for the server's greeting, an HTTP client for the reply to its request,
    // so the silence is met at two different points.
    for (const char* scheme : {"ftp", "http"}) {
        net::Limits l = Http(1 << 20);
        l.protocols = scheme;
        l.connectSeconds = 60;
        l.stallSeconds = 1;
        net::Handle h(l);
        const std::string url = std::string(scheme) + "://127.0.0.1:" + port + "/x";
        curl_easy_setopt(h.get(), CURLOPT_URL, url.c_str());
        const auto start = std::chrono::steady_clock::now();
        const CURLcode rc = h.Perform();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(rc, CURLE_OPERATION_TIMEDOUT) << scheme << " " << h.Message(rc);
        // Ten seconds leaves slack above the 1-second stall bound yet stays far below the 60
        // seconds allowed for connecting.
        EXPECT_LT(took, std::chrono::seconds(10)) << scheme;
    }
    ::close(listener);
}

// openssl's own TLS server with a certificate made for the test: refused
// unless trusted, and refused when trusted but made out to another name.
class CurlTls : public ::testing::Test {
protected:
    // Makes a self-signed certificate for commonName, starts the server with it and polls until
    // the port accepts. It replaces key_, cert_, port_ and server_, so a later Get speaks to the
    // newest peer and cert_ names its certificate.
    bool Serve(const std::string& commonName) {
        key_ = dir_.Path() / (commonName + ".key");
        cert_ = dir_.Path() / (commonName + ".pem");
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=" + commonName + " -days 1 -keyout '" +
                                 key_.string() + "' -out '" + cert_.string() + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return false;
        port_ = qvx::test::FreeLoopbackPort();
        server_ = mztest::ChildProcess({"/usr/bin/openssl", "s_server", "-quiet", "-www", "-accept", std::to_string(port_),
                                        "-cert", cert_.string(), "-key", key_.string()});
        for (const auto deadline = mztest::ChildProcess::Deadline(); std::chrono::steady_clock::now() < deadline;) {
            if (qvx::test::LoopbackAccepts(port_)) return true;
            // A server that has exited will never accept, so waiting for the deadline would be
            // pointless.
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
    // Declared last, so it is destroyed before the folder holding its key and certificate.
    mztest::ChildProcess server_;
};

TEST_F(CurlTls, PeersAreTrustedByTheirChainAndName) {
    if (!fs::exists("/usr/bin/openssl")) GTEST_SKIP() << "no /usr/bin/openssl to play the TLS peer";
    ASSERT_TRUE(Serve("127.0.0.1")) << "openssl s_server did not start";
    EXPECT_EQ(Get(""), CURLE_PEER_FAILED_VERIFICATION);
    // The certificate is self-signed, so it serves as its own authority when given as the CA file.
    EXPECT_EQ(Get(cert_.string()), CURLE_OK);
    server_.Stop();
    ASSERT_TRUE(Serve("elsewhere.invalid")) << "openssl s_server did not start";
    // cert_ is now the second certificate, so the chain is trusted and the name is the only ground
    // for refusal. The code is the same as for an untrusted chain.
    EXPECT_EQ(Get(cert_.string()), CURLE_PEER_FAILED_VERIFICATION);
}

}  // namespace
