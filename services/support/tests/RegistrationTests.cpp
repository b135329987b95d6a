// Registration client against loopback peers replaying envelopes written
// from the contract's tables, and against a server generated from the same
// contract header that echoes what it was sent.
#include "SupportTestKit.h"

#include "corvane/Settings.h"
#include "corvane/registration/RegistrationService.h"

#include "cppRegistrationServiceNSRegistrationServiceService.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <thread>

using namespace mztest;
using namespace corvane::registration;
namespace ns = cppRegistrationServiceNS;

namespace {

// Most tests here hold a client against a peer that replays prepared replies: Reply and its
// helpers build the HTTP text, Client opens the service on the peer's address, and the test then
// looks at the filled response record or at the request the peer captured. XmlChecks judges
// captured requests with XPath or the schema. Two tests need no peer, one serialising a generated
// type straight into a string and one searching the WSDL. The last test runs EchoRegistry on its
// own thread, so both directions of the generated binding meet the client.
const char kNs[] = "http://schemas.registration.invalid/schemas/soap/RegistrationService";
const char kLogin[] = "dealer12";
const char kPassword[] = "pa55-w0rd";

// Envelope binds the prefix t to kNs, which is why the reply bodies below write their elements as
// t:name. With soap11 set only the envelope namespace changes; the Content-Type stays that of SOAP
// 1.2.
std::string Reply(const std::string& body, bool soap11 = false) { return Http(Envelope(kNs, body, soap11)); }

// An empty url is handed on as it is, which EmptyEndpointIsNotReplacedByTheDefault depends on.
std::unique_ptr<IRegistrationService> Client(const std::string& url) {
    return std::unique_ptr<IRegistrationService>(new RegistrationService(url.c_str()));
}

// Both values are distinctive words, so the failure test can search an error text for them and be
// sure that a hit is a leaked credential.
xRegistrationServiceType__credentials Credentials() {
    xRegistrationServiceType__credentials c;
    c.login = kLogin;
    c.password = kPassword;
    return c;
}

// The attributes are pasted directly behind the element name, so a non-empty string has to begin
// with a space, as in " CredentialsStatus=\"1\"". An empty payload gives a body element without a
// record in it.
std::string RegistrationReply(const std::string& payload, const std::string& attributes = "") {
    return Reply("<t:getRegistrationResponse><t:getRegistrationResponseBODY" + attributes + ">" + payload +
                 "</t:getRegistrationResponseBODY></t:getRegistrationResponse>");
}

// The submitter is a whole element, or "" to leave it out, and lands between Location and Date.
// The extra text goes last, so a Serial passed there is the second one in the record. The date is
// deliberately no calendar day: reading it back unchanged shows that dates are treated as plain
// text. Nothing is escaped here, so arguments must already be valid XML.
std::string Payload(const std::string& location, const std::string& submitter, const std::string& extra = "") {
    return "<t:Payload><t:Serial>Q7K001</t:Serial><t:HardwareID>hw</t:HardwareID><t:SystemID/><t:Revision>2"
           "</t:Revision><t:Comment></t:Comment><t:Location>" +
           location + "</t:Location>" + submitter +
           "<t:Date>2026-13-40</t:Date><t:DBID>42</t:DBID><t:ProductUUID>p</t:ProductUUID><t:ProductName>Rover"
           "</t:ProductName>" +
           extra + "</t:Payload>";
}

class RegistrationTest : public ::testing::Test {
protected:
    // Has to stay declared above xml: members are initialised in declaration order, and xml takes
    // its folder from temp.
    TempDir temp;
    XmlChecks xml{temp.path()};
};

TEST_F(RegistrationTest, RequestsSendCredentialsRecordAndSubmitter) {
    HelpDeskPeer peer(Reply("<t:setRegistrationResponse><t:setRegistrationResponseBODY/></t:setRegistrationResponse>"));
    auto client = Client(peer.Url());
    xRegistrationServiceType__setRegistrationRequestBODY rq;
    rq.Credentials = Credentials();
    rq.Payload.Location = 12;  // outside the table: sent as its number
    rq.Payload.Comment = "first";
    xRegistrationServiceType__setRegistrationResponseBODY rs;
    // Starts as failed so that the successful status expected below can only come from the call
    // having written it.
    rs.CredentialsStatus = Status_failed;
    ASSERT_TRUE(client->setRegistration(rq, rs)) << client->GetLastError();
    // A reply without status attributes reads both as "successful".
    EXPECT_EQ(rs.CredentialsStatus, Status_successful);
    EXPECT_EQ(rs.RequestStatus, Status_successful);
    const std::string body = peer.Body();
    const std::string payload = BodyPath("setRegistrationRequest/setRegistrationRequestBODY/Payload");
    // XmlChecks puts each expression between double quotes on a shell command line, so the
    // expressions may use single quotes only. The positions follow the record's order: Serial,
    // HardwareID, SystemID, Revision, Comment and Location are children 1 to 6, which makes the
    // submitter child 7. An empty string() would also hold for a missing SystemID; the count of 11
    // is what rules that out. The submitter's three children are expected although the test set
    // none of them.
    for (const std::string& check : std::vector<std::string>{
             "local-name(" + BodyPath("setRegistrationRequest/setRegistrationRequestBODY") + "/*[1])='Credentials'",
             "string(" + BodyPath("setRegistrationRequest/setRegistrationRequestBODY/Credentials/password") + ")='" + kPassword +
                 "'",
             "count(" + payload + "/*)=11",
             "string(" + payload + "/*[local-name()='Location'])='12'",
             // Empty texts are empty elements; the submitter stands between Location and Date.
             "string(" + payload + "/*[local-name()='SystemID'])=''",
             "local-name(" + payload + "/*[7])='SubmitedBy'",
             "count(" + payload + "/*[7]/*)=3",
             "count(//@*[local-name()='nil'])=0",
         })
        EXPECT_TRUE(xml.XPath(body, check)) << check << "\n" << body;
    // Searched for in all the headers, so the check holds whether the action travels in SOAPAction
    // or as a parameter of Content-Type.
    EXPECT_NE(peer.Headers().find("RegistrationService?action=setRegistration"), std::string::npos);

    // With its codes inside the tables the request meets the schema.
    HelpDeskPeer second(Reply("<t:setRegistrationResponse><t:setRegistrationResponseBODY/></t:setRegistrationResponse>"));
    // The request record is reused, so credentials and comment stay as they were; the 12 must go
    // because the schema lists the allowed locations.
    rq.Payload.Location = location_RMA;
    rq.Payload.Date = "2026-12-27";
    ASSERT_TRUE(Client(second.Url())->setRegistration(rq, rs));
    // Validate cuts the first child out of the Body and drops the pattern restrictions from the
    // schema first, so the verdict covers names, order and listed values but not the patterns.
    const std::string verdict =
        xml.Validate(second.Body(), kNs, std::string(MZ_REGISTRATION_GENERATED_DIR) + "/xRegistrationServiceNS2.xsd");
    // On failure xmllint says "fails to validate", which does not contain "validates", so the
    // plain search tells the two apart.
    EXPECT_NE(verdict.find("validates"), std::string::npos) << verdict;
}

TEST_F(RegistrationTest, TestReportTravelsEscaped) {
    HelpDeskPeer peer(
        Reply("<t:setTestReportResponse><t:setTestReportResponseBODY CredentialsStatus=\"failed\" "
              "RequestStatus=\"failed\"/></t:setTestReportResponse>"));
    auto client = Client(peer.Url());
    xRegistrationServiceType__setTestReportRequestBODY rq;
    rq.Credentials = Credentials();
    rq.TestReport.JSON = "{\"snr\": \"<&>\"}";
    rq.TestReport.HardwareID = "abcdefghijklmnopqrstuvwxyz";  // lower case meets the registration pattern
    xRegistrationServiceType__setTestReportResponseBODY rs;
    // The call succeeds although the reply carries two failed statuses: the return value speaks
    // for the exchange, the statuses for what the service answered, and callers have to look at
    // both.
    ASSERT_TRUE(client->setTestReport(rq, rs)) << client->GetLastError();
    EXPECT_EQ(rs.CredentialsStatus, Status_failed);
    EXPECT_EQ(rs.RequestStatus, Status_failed);
    const std::string body = peer.Body();
    // The three characters between the JSON quotes, <&>, have to arrive as entities, or the peer
    // would see broken markup.
    EXPECT_NE(body.find("&lt;&amp;&gt;"), std::string::npos) << body;
    const std::string report = BodyPath("setTestReportRequest/setTestReportRequestBODY/TestReport");
    EXPECT_TRUE(xml.XPath(body, "local-name(" + report + "/*[5])='JSON'"));
    EXPECT_TRUE(xml.XPath(body, "string(" + report + "/*[4])='abcdefghijklmnopqrstuvwxyz'"));
}

// Each row is the text of one Location element. Symbols must match whole and in their letter case:
// "DDP" is only the start of "DDP Moscow", and "rma" differs from "RMA" in case, so both replies
// are refused. Digits are taken as the code itself, so "9" equals RMA, and 17 is kept as 17 though
// no symbol in the table carries it.
TEST_F(RegistrationTest, LocationsReadByTheirWholeSymbol) {
    struct Case {
        const char* text;
        bool ok;
        int location;
    };
    // Symbols and codes of the location enumeration of the contract.
    const Case cases[] = {{"Unknown", true, 0},     {"DDP Moscow", true, 4}, {"US to Moscow", true, 8},
                          {"Moscow Loan", true, 6}, {"RMA", true, 9},        {"9", true, 9},
                          {"17", true, 17},         {"DDP", false, 0},       {"rma", false, 0}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        HelpDeskPeer peer(RegistrationReply(Payload(test.text, "")));
        auto client = Client(peer.Url());
        xRegistrationServiceType__getRegistrationRequestBODY rq;
        // Made anew for each row, so a refused reply shows the starting 0. "Unknown" also reads as
        // 0, which leaves the return value as the only difference between the two.
        xRegistrationServiceType__getRegistrationResponseBODY rs;
        EXPECT_EQ(client->getRegistration(rq, rs), test.ok) << client->GetLastError();
        EXPECT_EQ(rs.Payload.Location, test.location);
    }
}

TEST_F(RegistrationTest, RepliesReadByTheContractRules) {
    HelpDeskPeer peer(std::vector<std::string>{
        // A nil submitter, a second Serial and the statuses as a word and a number.
        RegistrationReply(Payload("Europe", "<t:SubmitedBy xsi:nil=\"true\"/>", "<t:Serial>SECOND</t:Serial>"),
                          " CredentialsStatus=\"1\" RequestStatus=\"failed\""),
        // Without its record: the caller's is kept.
        RegistrationReply(""),
        // Children in another order, in a SOAP 1.1 envelope.
        Reply("<t:getRegistrationResponse><t:getRegistrationResponseBODY><t:Payload><t:ProductName>Base</t:ProductName>"
              "<t:SubmitedBy><t:company>Acme</t:company></t:SubmitedBy><t:Serial>B2</t:Serial></t:Payload>"
              "</t:getRegistrationResponseBODY></t:getRegistrationResponse>",
              true),
    });
    auto client = Client(peer.Url());
    xRegistrationServiceType__getRegistrationRequestBODY rq;
    // The same record goes into all three calls on purpose: what is left over from the previous
    // call shows which parts a reply replaces and which it leaves alone.
    xRegistrationServiceType__getRegistrationResponseBODY rs;
    rs.Payload.SubmitedBy.firstname = "Ann";
    rs.Payload.Comment = "caller's";
    ASSERT_TRUE(client->getRegistration(rq, rs)) << client->GetLastError();
    // The first of two Serial elements wins over SECOND. The nil submitter leaves the caller's
    // "Ann" in place, while the empty Comment element does overwrite the caller's text. The status
    // "1" reads the same as the word "failed".
    EXPECT_EQ(rs.Payload.Serial, "Q7K001");
    EXPECT_EQ(rs.Payload.SubmitedBy.firstname, "Ann");
    EXPECT_EQ(rs.Payload.Comment, "");
    EXPECT_EQ(rs.Payload.Date, "2026-13-40");
    EXPECT_EQ(rs.Payload.Location, location_Europe);
    EXPECT_EQ(rs.CredentialsStatus, Status_failed);
    EXPECT_EQ(rs.RequestStatus, Status_failed);

    // This reply has no record, so the Serial of the first call survives. The statuses are not
    // kept in the same way: the missing attribute turns failed back into successful.
    ASSERT_TRUE(client->getRegistration(rq, rs)) << client->GetLastError();
    EXPECT_EQ(rs.Payload.Serial, "Q7K001");
    EXPECT_EQ(rs.CredentialsStatus, Status_successful);

    // A record that is present replaces the old one whole, not field by field: DBID was "42" and
    // becomes empty because the reply lacks it. The same holds inside the submitter, where "Ann"
    // is cleared as soon as a submitter that isn't nil arrives with only a company.
    ASSERT_TRUE(client->getRegistration(rq, rs)) << client->GetLastError();
    EXPECT_EQ(rs.Payload.Serial, "B2");
    EXPECT_EQ(rs.Payload.ProductName, "Base");
    EXPECT_EQ(rs.Payload.DBID, "");
    EXPECT_EQ(rs.Payload.SubmitedBy.company, "Acme");
    EXPECT_EQ(rs.Payload.SubmitedBy.firstname, "");
}

TEST_F(RegistrationTest, FailuresGiveReadableTexts) {
    using Mode = HelpDeskPeer::Mode;
    struct Case {
        const char* name;
        std::string reply;
        Mode mode;
        std::string error;  // "" when any text will do
    };
    // The first row's fault reason is "bad login dealer12"; the expected text shows the login
    // masked as *** and "[no detail]" appended because the fault carries no detail element. The
    // over-long serial has 17 characters, one more than its type allows.
    std::vector<Case> cases = {
        {"fault with reason only", Fault(kNs, std::string("bad login ") + kLogin), Mode::Reply, "bad login ***[no detail]"},
        {"response without its body", Reply("<t:getTestReportResponse/>"), Mode::Reply, corvane::errors::SOAP_NOT_VALID_RESPONSE},
        {"nil body",
         Reply("<t:getTestReportResponse><t:getTestReportResponseBODY xsi:nil=\"true\"/>"
               "</t:getTestReportResponse>"),
         Mode::Reply, corvane::errors::SOAP_NOT_VALID_RESPONSE},
        {"status in another letter case",
         Reply("<t:getTestReportResponse><t:getTestReportResponseBODY "
               "RequestStatus=\"Successful\"/></t:getTestReportResponse>"),
         Mode::Reply, ""},
        // The serial type holds at most 16 characters.
        {"serial longer than its type",
         Reply("<t:getTestReportResponse><t:getTestReportResponseBODY><t:TestReport>"
               "<t:Serial>12345678901234567</t:Serial></t:TestReport>"
               "</t:getTestReportResponseBODY></t:getTestReportResponse>"),
         Mode::Reply, ""},
        {"malformed envelope",
         Http("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\">"
              "<SOAP-ENV:Body><t:getTestReportResponse>"),
         Mode::Reply, ""},
        {"dropped connection", "", Mode::Drop, ""},
        {"silent peer", "", Mode::Silent, ""},
    };
    // Lives outside the loop, so the short limits hold for all the rows and the saved ones return
    // when the test ends. Without them the silent peer would hold the test for the ordinary
    // time-outs.
    ShortTimeouts timeouts;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HelpDeskPeer peer(test.reply, test.mode);
        auto client = Client(peer.Url());
        xRegistrationServiceType__getTestReportRequestBODY rq;
        rq.Credentials = Credentials();
        xRegistrationServiceType__getTestReportResponseBODY rs;
        // Marker values that no reply in the table contains. If either has changed after the call,
        // a failed exchange has written into the caller's record.
        rs.TestReport.JSON = "untouched";
        rs.RequestStatus = 7;
        EXPECT_FALSE(client->getTestReport(rq, rs));
        std::string error = client->GetLastError();
        ExpectFailureText(error, test.error);
        // Checked for every row, not just for the fault that quotes the login, since any failure
        // text may end up in front of a user or in a log.
        EXPECT_EQ(error.find(kLogin), std::string::npos) << error;
        EXPECT_EQ(error.find(kPassword), std::string::npos) << error;
        EXPECT_EQ(rs.TestReport.JSON, "untouched");
        EXPECT_EQ(rs.RequestStatus, 7);
    }
}

TEST_F(RegistrationTest, EmptyEndpointIsNotReplacedByTheDefault) {
    auto client = Client("");
    xRegistrationServiceType__setCalibrationRequestBODY rq;
    xRegistrationServiceType__setCalibrationResponseBODY rs;
    EXPECT_FALSE(client->setCalibration(rq, rs));
    EXPECT_STREQ(client->GetLastError(), "No service URL is set");
    // A usable default does exist, so the failure above comes from the client respecting the empty
    // address and not from the lack of another one.
    EXPECT_EQ(DefaultEndpoint(GetProviderSettings()), "http://www.registration.invalid/cgi-bin/registration/cgi");
}

// The binding writes a null credentials pointer as a nil element.
TEST_F(RegistrationTest, NullCredentialsAreWrittenNil) {
    soap* context = soap_new1(SOAP_XML_DEFAULTNS);
    // The table gSOAP reads prefixes from. The row of null pointers ends it, so new namespaces
    // belong above that row.
    const Namespace names[] = {{"SOAP-ENV", "http://www.w3.org/2003/05/soap-envelope", nullptr, nullptr},
                               {"SOAP-ENC", "http://www.w3.org/2003/05/soap-encoding", nullptr, nullptr},
                               {"xsi", "http://www.w3.org/2001/XMLSchema-instance", nullptr, nullptr},
                               {"xsd", "http://www.w3.org/2001/XMLSchema", nullptr, nullptr},
                               {"xRegistrationServiceNS2", kNs, nullptr, nullptr},
                               {nullptr, nullptr, nullptr, nullptr}};
    soap_set_namespaces(context, names);
    std::ostringstream out;
    // Sends the output into the string stream in place of a socket, so no peer is needed.
    context->os = &out;
    ns::xRegistrationServiceNS2__setRegistrationRequestBODY body;
    // Must come before Payload is set, because it resets the members and would clear the pointer
    // again. Credentials stays null from here on, and so does the submitter inside the new
    // payload.
    body.soap_default(context);
    body.Payload = ns::soap_new_xRegistrationServiceNS2__payload(context);
    body.soap_serialize(context);
    ASSERT_EQ(soap_begin_send(context), SOAP_OK);
    ASSERT_EQ(body.soap_put(context, "xRegistrationServiceNS2:setRegistrationRequestBODY", nullptr), SOAP_OK);
    ASSERT_EQ(soap_end_send(context), SOAP_OK);
    // Detaches the stream so the context no longer points at a local variable during the clean-up.
    context->os = nullptr;
    const std::string xml = out.str();
    EXPECT_NE(xml.find("Credentials xsi:nil=\"true\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("SubmitedBy xsi:nil=\"true\"/>"), std::string::npos) << xml;
    // Both names are known to be present from the checks above, so comparing positions tests the
    // element order alone.
    EXPECT_LT(xml.find("Credentials"), xml.find("Payload"));
    // The order matters: first the managed C++ objects, among them the payload made above, then
    // the remaining data, and the context that tracks them last.
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
}

TEST_F(RegistrationTest, WsdlCarriesTheSixActions) {
    const std::string wsdl = ReadFile(std::string(MZ_REGISTRATION_GENERATED_DIR) + "/RegistrationService.wsdl");
    // The searched text includes the closing quote of the attribute, so an action that merely
    // begins with the expected name doesn't count.
    for (const char* op :
         {"getRegistration", "setRegistration", "getCalibration", "setCalibration", "getTestReport", "setTestReport"})
        EXPECT_NE(wsdl.find(std::string("/RegistrationService?action=") + op + "\""), std::string::npos) << op;
}

TEST_F(RegistrationTest, RecordsStartAtZeroAndCopyDeeply) {
    xRegistrationServiceType__getCalibrationResponseBODY calibration;
    xRegistrationServiceType__getRegistrationResponseBODY registration;
    xRegistrationServiceType__setTestReportResponseBODY report;
    // The codes are plain integers, so one of them starting at anything but zero shows in the sum.
    // LocationsReadByTheirWholeSymbol relies on this starting value for its refused rows.
    EXPECT_EQ(calibration.Calibration.Type + calibration.CredentialsStatus + calibration.RequestStatus +
                  registration.Payload.Location + report.CredentialsStatus + report.RequestStatus,
              0);
    registration.Payload.SubmitedBy.lastname = "Lee";
    // Changing the copy's submitter must leave the original at "Lee", which would fail if the two
    // records shared one submitter.
    xRegistrationServiceType__getRegistrationResponseBODY copy(registration);
    copy.Payload.SubmitedBy.lastname = "Kim";
    EXPECT_EQ(registration.Payload.SubmitedBy.lastname, "Lee");
}

// ---------------------------------------------------------------- generated server

class EchoRegistry : public ns::RegistrationServiceService {
public:
    // In seconds. If the client never connects, accept gives up, Serve returns and the join in the
    // test can finish.
    EchoRegistry() { soap->accept_timeout = 10; }
    // Takes one connection per expected request and stops early when accept fails or times out.
    // Nothing is released between requests: kept points into the previous request's data, so a
    // destroy() in this loop would leave getCalibration with a dangling pointer.
    void Serve(int requests) {
        for (int i = 0; i < requests; ++i) {
            if (!soap_valid_socket(accept())) return;
            serve();
        }
    }
    // Keeps the incoming record by pointer, without copying it. The answer says failed on purpose:
    // a missing status reads as successful at the client, so only failed proves that the attribute
    // really crossed.
    int setCalibration(ns::_xRegistrationServiceNS2__setCalibrationRequest* in,
                       ns::_xRegistrationServiceNS2__setCalibrationResponse& out) override {
        auto* body = in ? in->setCalibrationRequestBODY : nullptr;
        if (!body || !body->Calibration) return soap_senderfault("no calibration", nullptr);
        kept = body->Calibration;
        out.setCalibrationResponseBODY = ns::soap_new_xRegistrationServiceNS2__setCalibrationResponseBODY(soap);
        out.setCalibrationResponseBODY->RequestStatus = ns::xRegistrationServiceNS2__RequestStatus__failed;
        return SOAP_OK;
    }
    // Returns the kept record whatever the request asks for; before the first setCalibration the
    // pointer is null.
    int getCalibration(ns::_xRegistrationServiceNS2__getCalibrationRequest*,
                       ns::_xRegistrationServiceNS2__getCalibrationResponse& out) override {
        out.getCalibrationResponseBODY = ns::soap_new_xRegistrationServiceNS2__getCalibrationResponseBODY(soap);
        out.getCalibrationResponseBODY->Calibration = kept;
        return SOAP_OK;
    }
    // The generated base leaves its operations pure virtual, so the ones this test doesn't use
    // still need a body before the class can be created. They answer with a fault, so a
    // misdirected call shows up as a failed one.
    int getRegistration(ns::_xRegistrationServiceNS2__getRegistrationRequest*,
                        ns::_xRegistrationServiceNS2__getRegistrationResponse&) override {
        return Unused();
    }
    int setRegistration(ns::_xRegistrationServiceNS2__setRegistrationRequest*,
                        ns::_xRegistrationServiceNS2__setRegistrationResponse&) override {
        return Unused();
    }
    int getTestReport(ns::_xRegistrationServiceNS2__getTestReportRequest*,
                      ns::_xRegistrationServiceNS2__getTestReportResponse&) override {
        return Unused();
    }
    int setTestReport(ns::_xRegistrationServiceNS2__setTestReportRequest*,
                      ns::_xRegistrationServiceNS2__setTestReportResponse&) override {
        return Unused();
    }
    // Also required by the generated base. One object serves on one thread here, and Serve never
    // asks for a copy.
    ns::RegistrationServiceService* copy() override { return nullptr; }

    // Not owned by this class: the record belongs to the service's soap context and lives until
    // destroy().
    ns::xRegistrationServiceNS2__calibration* kept = nullptr;

private:
    int Unused() { return soap_receiverfault("not served here", nullptr); }
};

TEST(RegistrationServer, CalibrationJsonRoundTripsUnchanged) {
    EchoRegistry registry;
    // Port 0 lets the system choose a free one. Binding happens before the thread starts, so a
    // client that connects before the first accept waits in the queue and isn't refused.
    ASSERT_TRUE(soap_valid_socket(registry.bind("127.0.0.1", 0, 2)));
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(registry.soap->master, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/cgi";
    // The count has to match the number of client calls below. With a larger one the join would
    // wait for the accept time-out.
    std::thread server([&] { registry.Serve(2); });

    auto client = Client(url);
    xRegistrationServiceType__setCalibrationRequestBODY put;
    put.Credentials = Credentials();
    put.Calibration.Serial = "Q7K001";
    put.Calibration.Type = 7;  // outside the table: read back as 7
    put.Calibration.JSON = "{\"pcv\": [1, 2], \"note\": \"<&\\\"> \\u00fc\"}";
    xRegistrationServiceType__setCalibrationResponseBODY stored;
    // EXPECT and not ASSERT while the server thread runs: an early return would destroy a joinable
    // std::thread, which ends the whole process.
    EXPECT_TRUE(client->setCalibration(put, stored)) << client->GetLastError();
    EXPECT_EQ(stored.RequestStatus, Status_failed);

    xRegistrationServiceType__getCalibrationRequestBODY get;
    xRegistrationServiceType__getCalibrationResponseBODY got;
    EXPECT_TRUE(client->getCalibration(get, got)) << client->GetLastError();
    // Joined before destroy() below, since the server thread reads the kept record that destroy()
    // frees.
    server.join();
    EXPECT_EQ(got.Calibration.JSON, put.Calibration.JSON);
    EXPECT_EQ(got.Calibration.Serial, "Q7K001");
    EXPECT_EQ(got.Calibration.Type, 7);
    registry.destroy();
}

}  // namespace
