// https endpoints against a loopback TLS peer whose certificates come from a
// certificate authority the test makes with openssl: only a peer with a
// certificate for the host, from a trusted authority, ever gets a request.
#include "SupportTestKit.h"

#include "corvane/Settings.h"
#include "corvane/registration/RegistrationService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace mztest;
using namespace corvane::registration;

namespace {

// The suite makes one authority and three certificates, then each test chooses what to trust
// through SetTls and calls the registration service over https. Call starts a Python peer with one
// of the certificates, waits for its port file, sends a single request and reads back what the
// peer noted as received and refused. The TLS settings are shared by the whole process, so they
// are set before each call and reset after each test.
const char kNs[] = "http://schemas.registration.invalid/schemas/soap/RegistrationService";
const char kPassword[] = "pa55-w0rd";

class TlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A peer that drops the handshake must not end the test process.
        std::signal(SIGPIPE, SIG_IGN);
        folder_ = new TempDir;
        const std::string d = folder_->path().string();
        // The -nodes option leaves the private keys unencrypted, so the peer can load them without
        // a passphrase.
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        // For the name "good" this writes good.ext, good.key, good.csr and finally good.pem. The
        // certificate is signed either by the test authority or with its own key. The openssl
        // steps are joined by &&, so a failed request leaves no certificate behind.
        auto leaf = [&](const std::string& name, const std::string& san, bool signedByCa) {
            WriteFile(folder_->path() / (name + ".ext"), "subjectAltName=" + san + "\n");
            std::string cmd = "cd " + d + " && openssl req" + ec + " -keyout " + name + ".key -subj /CN=" + name + " -out " +
                              name + ".csr 2>/dev/null && openssl x509 -req -in " + name + ".csr -days 2 " +
                              (signedByCa ? "-CA ca.pem -CAkey ca.key -CAcreateserial" : "-signkey " + name + ".key") +
                              " -extfile " + name + ".ext -out " + name + ".pem 2>/dev/null";
            Shell(cmd);
        };
        // The authority has to exist before the first leaf that it signs.
        Shell("cd " + d + " && openssl req -x509" + ec +
              " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Survey Test CA' "
              "2>/dev/null");
        // The other two certificates each differ from this one in a single respect: wronghost has
        // the right authority but another name, and selfsigned has the right address but no
        // authority. A refusal therefore points to one cause.
        leaf("good", "IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost", true);
        leaf("wronghost", "DNS:wrong.invalid", true);
        leaf("selfsigned", "IP:127.0.0.1,DNS:127.0.0.1", false);
        // The status is failed because a missing one would read as successful; Call uses it to see
        // that the answer was read from this reply.
        WriteFile(folder_->path() / "reply",
                  Http(Envelope(kNs,
                                "<t:setRegistrationResponse><t:setRegistrationResponseBODY RequestStatus=\"failed\"/>"
                                "</t:setRegistrationResponse>")));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Keeps one test's authority file from being trusted in the next.
    void TearDown() override { corvane::settings::SetTls({}); }

    // One setRegistration against a TLS peer presenting cert; true on success.
    bool Call(const std::string& cert, std::string& error, std::string& received, std::string& refused) {
        // A folder of its own for each call. With a shared one the wait below could find the port
        // file of an earlier peer and connect to an address nobody serves any more.
        fs::path run = folder_->path() / ("run-" + std::to_string(++runs_));
        fs::create_directories(run);
        const fs::path base = folder_->path();
        // Shell blocks until the Python process ends, hence the thread. It captures locals by
        // reference, which is sound because the join comes before they go out of scope.
        std::thread peer([&] {
            Shell("/usr/bin/python3 " + std::string(MZ_TLS_PEER) + " " + run.string() + " 1 " +
                  (base / (cert + ".pem")).string() + " " + (base / (cert + ".key")).string() + " " + (base / "reply").string());
        });
        // The peer writes its port once it listens; a loaded machine may take seconds to start python3.
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !fs::exists(run / "port") && std::chrono::steady_clock::now() < deadline;)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        const std::string url = "https://127.0.0.1:" + ReadFile(run / "port") + "/cgi";
        auto client = std::unique_ptr<IRegistrationService>(new RegistrationService(url.c_str()));
        xRegistrationServiceType__setRegistrationRequestBODY rq;
        rq.Credentials.login = "dealer12";
        rq.Credentials.password = kPassword;
        xRegistrationServiceType__setRegistrationResponseBODY rs;
        const bool ok = client->setRegistration(rq, rs);
        error = client->GetLastError();
        // The two files are read only after the peer has ended, when they are complete.
        peer.join();
        received = ReadFile(run / "requests");
        refused = ReadFile(run / "refused");
        if (ok) {
            EXPECT_EQ(rs.RequestStatus, Status_failed);
        }
        return ok;
    }

    static TempDir* folder_;
    // Never reset, so the folder numbers stay distinct across all the tests of the suite.
    static inline int runs_ = 0;
};

TempDir* TlsTest::folder_ = nullptr;

TEST_F(TlsTest, VerifiedPeerGetsTheRequest) {
    corvane::settings::SetTls({(folder_->path() / "ca.pem").string(), ""});
    std::string error, received, refused;
    ASSERT_TRUE(Call("good", error, received, refused)) << error << refused;
    // Also backs up the refusal test: since the password does show up here, an empty record there
    // means that nothing was sent.
    EXPECT_NE(received.find(kPassword), std::string::npos);
    EXPECT_NE(received.find("POST /cgi"), std::string::npos);
}

TEST_F(TlsTest, UnverifiedPeersAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        const char* cert;
        bool trustTestCa;
        const char* says;  // OpenSSL's and gSOAP's words for the refusal
    };
    // The last row uses the very certificate that succeeds in the test above; only the missing
    // trust in its authority makes it fail.
    const Case cases[] = {
        {"self-signed certificate", "selfsigned", true, "certificate verify failed"},
        {"certificate for another host", "wronghost", true, "host name mismatch"},
        {"authority unknown to the system store", "good", false, "certificate verify failed"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        corvane::settings::SetTls(test.trustTestCa ? corvane::settings::Tls{(folder_->path() / "ca.pem").string(), ""}
                                                   : corvane::settings::Tls{});
        std::string error, received, refused;
        EXPECT_FALSE(Call(test.cert, error, received, refused));
        // Compared with the empty string and not just searched for the password, so even a request
        // line or a header would fail the test.
        EXPECT_EQ(received, "");
        EXPECT_NE(error.find(test.says), std::string::npos) << error;
        EXPECT_EQ(error.find(kPassword), std::string::npos) << error;
    }
}

TEST_F(TlsTest, MissingCaFileIsAClearError) {
    corvane::settings::SetTls({(folder_->path() / "absent.pem").string(), ""});
    // The test starts no peer for this address. The word TLS in the error is what separates the
    // unusable authority file from an ordinary connection failure.
    auto client = std::unique_ptr<IRegistrationService>(new RegistrationService("https://127.0.0.1:9/cgi"));
    xRegistrationServiceType__setRegistrationRequestBODY rq;
    xRegistrationServiceType__setRegistrationResponseBODY rs;
    EXPECT_FALSE(client->setRegistration(rq, rs));
    EXPECT_NE(std::string(client->GetLastError()).find("TLS"), std::string::npos) << client->GetLastError();
}

}  // namespace
