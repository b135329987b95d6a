// Firmware client against loopback peers replaying envelopes and DIME
// messages written from the contract's tables.
#include "SupportTestKit.h"

#include "corvane/Settings.h"
#include "corvane/firmware/FirmwareService.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mztest;
using namespace corvane::firmware;

namespace {

// Each test gives a loopback peer its canned replies, sends a request through a firmware client
// and then compares the response record, the client's error text, the download folder and the
// request the peer received. Small builders assemble the replies from the inside out: file
// element, response body, envelope, HTTP message and, for attachments, a DIME message. A peer
// answers one connection per reply, so the number of calls in a test has to match its list of
// replies. Asking a peer for its headers or body waits for its thread to end, so that comes after
// the calls.
const char kNs[] = "http://schemas.firmware.invalid/schemas/soap/FirmwareService";
const char kLogin[] = "surveyor7";
const char kPassword[] = "s3cr3t-pw";

std::string Reply(const std::string& body) { return Http(Envelope(kNs, body)); }

std::unique_ptr<IFirmwareService> Client(const std::string& url) {
    return std::unique_ptr<IFirmwareService>(new FirmwareService(url.c_str()));
}

// Serves both the URL and the Download request, whose bodies share these field names. BoardName is
// left unset on purpose of the checks, which expect it on the wire as an empty element.
template <typename Body>
Body Request() {
    Body rq;
    rq.Credentials.login = kLogin;
    rq.Credentials.password = kPassword;
    rq.Payload.Serial = "Q7K001";
    rq.Payload.HardwareID = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    rq.Payload.Version = "3_1_b7";
    rq.Payload.Branch = 5;  // outside the table: sent as its number
    rq.Payload.VersionType = VersionType_Latest;
    return rq;
}

// The attributes are appended straight after the element name, so a non-empty text must begin with
// a space, as in " RequestStatus=\"failed\"".
std::string UrlReply(const std::string& inner, const std::string& attributes = "") {
    return Reply("<t:URLResponse><t:URLResponseBODY" + attributes + ">" + inner + "</t:URLResponseBODY></t:URLResponse>");
}

// Size and MD5 are what the reply announces, not what is attached, so a test can make them
// disagree with the attachment.
std::string FileElement(const std::string& name, std::size_t size, const std::string& md5) {
    return "<t:File Name=\"" + name + "\" MD5=\"" + md5 + "\" Size=\"" + std::to_string(size) +
           "\" MimeType=\"application/octet-stream\" URL=\"http://f\" VersionType=\"Latest\" ReleaseNotes=\"notes\"/>";
}

// The href must equal the id of the DIME record that carries the file, since that is the link
// between envelope and attachment.
std::string DownloadEnvelope(const std::string& file, const std::string& id) {
    return Envelope(kNs, "<t:DownloadResponseFile><t:file href=\"" + id +
                             "\"/></t:DownloadResponseFile>"
                             "<t:DownloadResponse><t:DownloadResponseBODY RequestStatus=\"successful\">" +
                             file + "</t:DownloadResponseBODY></t:DownloadResponse>");
}

class FirmwareTest : public ::testing::Test {
protected:
    // The folder lies one level below the temporary one, so a file that escapes through "../"
    // lands where a test can still look for it.
    void SetUp() override { fs::create_directories(downloads); }
    // Collects the names before returning, so a caller may delete files while looping over them.
    // Directory order is unspecified; the tests here expect at most one name.
    std::vector<std::string> Downloaded() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(downloads)) names.push_back(entry.path().filename().string());
        return names;
    }
    // Has to stay the first member: the two below are initialised from its path, and members are
    // initialised in order of declaration.
    TempDir temp;
    fs::path downloads = temp.path() / "downloads";
    XmlChecks xml{temp.path()};
};

TEST_F(FirmwareTest, RequestCarriesCredentialsAndPayload) {
    HelpDeskPeer peer(UrlReply("<t:URL>http://fw/1</t:URL>"));
    auto client = Client(peer.Url());
    auto rq = Request<xFirmwareServiceType__URLRequestBODY>();
    xFirmwareServiceType__URLResponseBODY rs;
    ASSERT_TRUE(client->URL(rq, rs)) << client->GetLastError();
    EXPECT_EQ(rs.URL, "http://fw/1");
    // Waits for the peer's thread to end, so it comes after the call has returned.
    const std::string body = peer.Body();
    const std::string payload = BodyPath("URLRequest/URLRequestBODY/Payload");
    for (const std::string& check : std::vector<std::string>{
             "local-name(" + BodyPath("URLRequest/URLRequestBODY") + "/*[1])='Credentials'",
             "string(" + BodyPath("URLRequest/URLRequestBODY/Credentials/login") + ")='" + kLogin + "'",
             "string(" + payload + "/*[local-name()='Branch'])='5'",
             "string(" + payload + "/*[local-name()='VersionType'])='Latest'",
             // Empty texts are empty elements, never nil.
             "string(" + payload + "/*[local-name()='BoardName'])=''",
             "count(" + payload + "/*[local-name()='BoardName']/@*)=0",
             "count(" + payload + "/*)=8",
             "count(//@*[local-name()='type' and namespace-uri()='http://www.w3.org/2001/XMLSchema-instance'])=0",
         })
        EXPECT_TRUE(xml.XPath(body, check)) << check << "\n" << body;
    EXPECT_NE(peer.Headers().find("FirmwareService?action=URL"), std::string::npos);

    // With its codes inside the tables the request meets the schema.
    HelpDeskPeer second(UrlReply(""));
    // Branch 5 from Request() is outside the table and was sent as "5"; a code from the table is
    // needed before the schema can accept the request.
    rq.Payload.Branch = Branch_Release;
    ASSERT_TRUE(Client(second.Url())->URL(rq, rs));
    // A second peer is needed for this body because the first had one reply and has finished.
    const std::string verdict =
        xml.Validate(second.Body(), kNs, std::string(MZ_FIRMWARE_GENERATED_DIR) + "/xFirmwareServiceNS2.xsd");
    EXPECT_NE(verdict.find("validates"), std::string::npos) << verdict;
}

TEST_F(FirmwareTest, UrlRepliesReadByTheContractRules) {
    // Holds a reply and the state expected in the record afterwards; for a failed call that is the
    // state it had before.
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
        int credentials, request, errorId;
        const char* description;
    };
    // The response starts with ErrorID 9 and Description "before" each time.
    std::vector<Case> cases = {
        {"error word",
         UrlReply("<t:ErrorReport><t:ErrorID>FILE-NOT-FOUND</t:ErrorID><t:Description>gone"
                  "</t:Description></t:ErrorReport>",
                  " RequestStatus=\"failed\""),
         true, 0, 1, 1, "gone"},
        {"error number",
         UrlReply("<t:ErrorReport><t:ErrorID>7</t:ErrorID></t:ErrorReport>", " CredentialsStatus=\"failed\" RequestStatus=\"1\""),
         true, 1, 1, 7, ""},
        {"no error report keeps the caller's", UrlReply("<t:URL>u</t:URL>"), true, 0, 0, 9, "before"},
        {"error word out of the table", UrlReply("<t:ErrorReport><t:ErrorID>LOST</t:ErrorID></t:ErrorReport>"), false, 0, 0, 9,
         "before"},
        {"status in another letter case", UrlReply("", " RequestStatus=\"Failed\""), false, 0, 0, 9, "before"},
        {"response without its body", Reply("<t:URLResponse/>"), false, 0, 0, 9, "before"},
        {"another element", Reply("<t:DownloadResponse/>"), false, 0, 0, 9, "before"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HelpDeskPeer peer(test.reply);
        auto client = Client(peer.Url());
        xFirmwareServiceType__URLResponseBODY rs;
        rs.ErrorReport.ErrorID = 9;
        rs.ErrorReport.Description = "before";
        // Successful cases start from 5, so a missing attribute is seen to be reset to 0. Failing
        // cases start from 0, the value they must still hold afterwards.
        rs.CredentialsStatus = test.ok ? 5 : 0;
        EXPECT_EQ(client->URL(Request<xFirmwareServiceType__URLRequestBODY>(), rs), test.ok) << client->GetLastError();
        EXPECT_EQ(rs.CredentialsStatus, test.credentials);
        EXPECT_EQ(rs.RequestStatus, test.request);
        // A report in the reply replaces the old one as a whole: ErrorID 7 without a Description
        // turns "before" into "". With no report, 9 and "before" stay.
        EXPECT_EQ(rs.ErrorReport.ErrorID, test.errorId);
        EXPECT_EQ(rs.ErrorReport.Description, test.description);
        // The client is new in each case, so an empty text is expected; a client that had failed
        // earlier would still hold its old text.
        if (test.ok) {
            EXPECT_STREQ(client->GetLastError(), "");
        }
    }
}

TEST_F(FirmwareTest, DownloadRepliesReadByTheContractRules) {
    HelpDeskPeer peer(std::vector<std::string>{
        // ErrorReport before Payload, no attachment: all three parts read.
        Reply("<t:DownloadResponse><t:DownloadResponseBODY CredentialsStatus=\"failed\"><t:ErrorReport>"
              "<t:ErrorID>INCOMPLETE-REQUEST</t:ErrorID><t:Description>serial?</t:Description></t:ErrorReport>"
              "<t:Payload><t:Serial>Q7K001</t:Serial><t:Branch>Beta</t:Branch></t:Payload>" +
              FileElement("fw.bin", 0, "") + "</t:DownloadResponseBODY></t:DownloadResponse>"),
        // The file list alone: no BODY.
        Reply("<t:DownloadResponseFile><t:file>AAAA</t:file></t:DownloadResponseFile>"),
        Reply("<t:DownloadResponse/>"),
        // A Size with letters makes the reply unreadable.
        Reply("<t:DownloadResponse><t:DownloadResponseBODY><t:File Size=\"1x\"/></t:DownloadResponseBODY>"
              "</t:DownloadResponse>"),
    });
    auto client = Client(peer.Url());
    // The folder is set although no reply carries an attachment, so that the final check on an
    // empty folder means something.
    client->SetDownloadFolder(downloads.c_str());
    auto rq = Request<xFirmwareServiceType__DownloadRequestBODY>();
    xFirmwareServiceType__DownloadResponseBODY rs;
    // Takes the first of the four replies; the loop below takes the other three in order. Adding
    // or removing a call shifts which reply each one gets.
    ASSERT_TRUE(client->Download(rq, rs)) << client->GetLastError();
    EXPECT_EQ(rs.CredentialsStatus, Status_failed);
    EXPECT_EQ(rs.ErrorReport.ErrorID, ErrorID_INCOMPLETE_REQUEST);
    EXPECT_EQ(rs.Payload.Serial, "Q7K001");
    EXPECT_EQ(rs.Payload.Branch, Branch_Beta);
    EXPECT_EQ(rs.File.Name, "fw.bin");
    EXPECT_EQ(rs.File.VersionType, VersionType_Latest);
    EXPECT_EQ(rs.File.ReleaseNotes, "notes");

    // Starting point for the failing calls: each works on its own copy, and the name "kept" shows
    // that a failure leaves the record alone.
    xFirmwareServiceType__DownloadResponseBODY untouched;
    untouched.File.Name = "kept";
    // One expected text per remaining reply. The empty one belongs to the unreadable Size, where
    // the call must fail but the wording is left open.
    for (const char* expected : {corvane::errors::SOAP_NOT_VALID_RESPONSE, corvane::errors::SOAP_NOT_VALID_RESPONSE, ""}) {
        xFirmwareServiceType__DownloadResponseBODY response = untouched;
        EXPECT_FALSE(client->Download(rq, response));
        if (*expected) {
            EXPECT_STREQ(client->GetLastError(), expected);
        }
        EXPECT_EQ(response.File.Name, "kept");
    }
    EXPECT_TRUE(Downloaded().empty());
}

TEST_F(FirmwareTest, AttachmentTakesTheDescribedNameOnlyWhenItMatches) {
    const std::string image = RandomBytes(200000, 5);
    // Each case varies what the reply announces, while the attached bytes stay the same.
    struct Case {
        const char* name;
        std::string file;
        bool ok;
        const char* stored;  // the file left in the folder, "" for none
    };
    std::vector<Case> cases = {
        {"matching", FileElement("Q7K_3_2.bin", image.size(), Md5(image)), true, "Q7K_3_2.bin"},
        {"md5 in capitals",
         FileElement("up.bin", image.size(),
                     [&] {
                         // The digest is compared without regard to letter case. The cast to
                         // unsigned char is needed because toupper is undefined for negative char
                         // values.
                         std::string m = Md5(image);
                         for (char& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                         return m;
                     }()),
         true, "up.bin"},
        {"without a name: the attachment id", FileElement("", image.size(), Md5(image)), true, "fw-attachment"},
        {"shorter than announced", FileElement("x.bin", image.size() + 1, Md5(image)), false, ""},
        {"md5 differs", FileElement("x.bin", image.size(), Md5("x")), false, ""},
        {"name leaving the folder", FileElement("../x.bin", image.size(), Md5(image)), false, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // All cases share the fixture's folder, so what an earlier case stored must go before the
        // next one is judged.
        for (const auto& name : Downloaded()) fs::remove(downloads / name);
        HelpDeskPeer peer(
            Http(Dime(DownloadEnvelope(test.file, "fw-attachment"), {{"fw-attachment", image}}), "200 OK", "application/dime"));
        auto client = Client(peer.Url());
        client->SetDownloadFolder(downloads.c_str());
        xFirmwareServiceType__DownloadResponseBODY rs;
        EXPECT_EQ(client->Download(Request<xFirmwareServiceType__DownloadRequestBODY>(), rs), test.ok) << client->GetLastError();
        if (test.ok) {
            // Comparing the whole list also proves that no second file, such as a partial one, is
            // left beside the stored one.
            EXPECT_EQ(Downloaded(), std::vector<std::string>{test.stored});
            EXPECT_EQ(ReadFile(downloads / test.stored), image);
        } else {
            EXPECT_TRUE(Downloaded().empty());
            // From the downloads folder "../x.bin" means x.bin in the temporary folder, so that is
            // where an escaped file would show up.
            EXPECT_FALSE(fs::exists(temp.path() / "x.bin"));
            // The reply did announce a name, but a rejected attachment fails the whole call and
            // the record stays as it was.
            EXPECT_EQ(rs.File.Name, "");
        }
    }
}

// URL reads no attachment into the folder: it registers no writer.
TEST_F(FirmwareTest, UrlWritesNoFile) {
    HelpDeskPeer peer(Http(Dime(Envelope(kNs,
                                         "<t:URLResponse><t:URLResponseBODY><t:URL>u</t:URL></t:URLResponseBODY>"
                                         "</t:URLResponse>"),
                                {{"stray", "bytes"}}),
                           "200 OK", "application/dime"));
    auto client = Client(peer.Url());
    // With a folder set, the missing file cannot be put down to having nowhere to write.
    client->SetDownloadFolder(downloads.c_str());
    xFirmwareServiceType__URLResponseBODY rs;
    EXPECT_TRUE(client->URL(Request<xFirmwareServiceType__URLRequestBODY>(), rs)) << client->GetLastError();
    EXPECT_EQ(rs.URL, "u");
    EXPECT_TRUE(Downloaded().empty());
}

// The peer's fault repeats both the login and the password, as a careless server might. Each must
// come out as ***, while the rest of the reason stays readable and "[no detail]" marks the absent
// detail.
TEST_F(FirmwareTest, CredentialsNeverReachTheErrorText) {
    HelpDeskPeer peer(std::vector<std::string>{Fault(kNs, std::string("login ") + kLogin + " with " + kPassword + " refused"),
                                               UrlReply("<t:URL>u</t:URL>")});
    auto client = Client(peer.Url());
    xFirmwareServiceType__URLResponseBODY rs;
    EXPECT_FALSE(client->URL(Request<xFirmwareServiceType__URLRequestBODY>(), rs));
    // A copy, so that the comparison after the second call is with the text as it was now.
    const std::string failure = client->GetLastError();
    EXPECT_EQ(failure, "login *** with *** refused[no detail]");
    // A later success keeps the failure's text.
    EXPECT_TRUE(client->URL(Request<xFirmwareServiceType__URLRequestBODY>(), rs));
    EXPECT_EQ(client->GetLastError(), failure);
}

// An empty URL must fail with its own message; falling back to the default address would send the
// credentials to a host the caller never named.
TEST_F(FirmwareTest, EmptyEndpointIsNotReplacedByTheDefault) {
    auto client = Client("");
    xFirmwareServiceType__URLResponseBODY rs;
    EXPECT_FALSE(client->URL(Request<xFirmwareServiceType__URLRequestBODY>(), rs));
    EXPECT_STREQ(client->GetLastError(), "No service URL is set");
}

// The closing quote is part of the searched text, so that a longer action name beginning with
// "URL" does not count.
TEST_F(FirmwareTest, WsdlCarriesBothActions) {
    const std::string wsdl = ReadFile(std::string(MZ_FIRMWARE_GENERATED_DIR) + "/FirmwareService.wsdl");
    for (const char* op : {"URL", "Download"})
        EXPECT_NE(wsdl.find(std::string("/FirmwareService?action=") + op + "\""), std::string::npos) << op;
}

// No reply touches this record, so the zeros come from its own initialisation, on which callers
// rely when a call fails.
TEST_F(FirmwareTest, RecordsStartAtZero) {
    xFirmwareServiceType__DownloadResponseBODY body;
    EXPECT_EQ(body.CredentialsStatus + body.RequestStatus + body.ErrorReport.ErrorID + body.Payload.Branch +
                  body.Payload.VersionType + body.File.VersionType,
              0);
    EXPECT_EQ(body.File.Size, 0u);
}

}  // namespace
