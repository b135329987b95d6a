// Messages on the wire checked by an independent parser: every body element
// that our server answers and our client sends is validated by xmllint
// against the schemas soapcpp2 writes from the contract headers.
#include "ServiceTestHost.h"

using namespace mztest;
namespace ss = corvane::shared_storage;

namespace {

// W3C XOP 1.0: the Include element and its href.
const char kXopSchema[] =
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"http://www.w3.org/2004/08/xop/include\""
    " elementFormDefault=\"qualified\"><xs:element name=\"Include\" type=\"tns:Include\" "
    "xmlns:tns=\"http://www.w3.org/2004/08/xop/include\"/><xs:complexType name=\"Include\"><xs:sequence>"
    "<xs:any namespace=\"##other\" minOccurs=\"0\" maxOccurs=\"unbounded\"/></xs:sequence>"
    "<xs:attribute name=\"href\" type=\"xs:anyURI\" use=\"required\"/></xs:complexType></xs:schema>";

// Prepares schemas that xmllint can use without a network and cuts the Body content out of a
// message for validation against them.
class SchemaTest : public ExchangeHost {
protected:
    // Works on a copy of the store schema. The import is pointed at a local file, and each
    // type="xop:Include", 18 characters long, becomes base64Binary. That loop ends because the
    // replacement does not contain the text it searches for.
    void SetUp() override {
        ExchangeHost::SetUp();
        WriteFile(temp.path() / "xop.xsd", kXopSchema);
        std::string store = ReadFile(MZ_SHARED_STORAGE_XSD);
        // Validate runs xmllint with --nonet, so an import left at this address could not be
        // loaded.
        std::string remote = "schemaLocation=\"https://www.w3.org/2004/08/xop/include\"";
        std::size_t at = store.find(remote);
        // If the schema no longer holds this exact text, the setup stops here; replace at npos
        // would throw instead.
        ASSERT_NE(at, std::string::npos);
        store.replace(at, remote.size(), "schemaLocation=\"" + (temp.path() / "xop.xsd").string() + "\"");
        // FileData carries base64 content that MTOM moves out into an attachment.
        for (std::size_t p; (p = store.find("type=\"xop:Include\"")) != std::string::npos;)
            store.replace(p, 18, "type=\"xsd:base64Binary\"");
        WriteFile(temp.path() / "store.xsd", store);
    }

    // The first child of the SOAP Body of a message (HTTP or MIME wrapped),
    // validated on its own; returns xmllint's verdict line.
    std::string Validate(const std::string& message, const fs::path& schema) {
        // Starting at the XML declaration skips HTTP headers and MIME part headers alike.
        std::size_t begin = message.find("<?xml");
        // The opening tag has namespace attributes after its name, so the first "Envelope>"
        // belongs to the closing tag, whatever its prefix.
        std::size_t end = message.find("Envelope>", begin);
        if (begin == std::string::npos || end == std::string::npos) return "no envelope in: " + message;
        fs::path envelope = temp.path() / "envelope.xml", body = temp.path() / "body.xml";
        // The 9 is the length of "Envelope>", so the closing tag is kept whole.
        WriteFile(envelope, message.substr(begin, end + 9 - begin));
        // The XOP infoset: an xop:Include stands for base64 content (any will do here).
        WriteFile(temp.path() / "body.py",
                  "import sys, xml.etree.ElementTree as E\n"
                  "E.register_namespace('xSharedStorageNS', 'urn:SharedStorage')\n"
                  "E.register_namespace('xMorvexZavaNS', 'urn:MorvexZava')\n"
                  "r = E.parse(sys.argv[1]).getroot()\n"
                  "b = [c for c in r if c.tag.endswith('}Body')][0][0]\n"
                  "for e in b.iter():\n"
                  "    for i in [c for c in e if c.tag == '{http://www.w3.org/2004/08/xop/include}Include']:\n"
                  "        e.remove(i); e.text = 'AA=='\n"
                  "open(sys.argv[2], 'wb').write(E.tostring(b))\n");
        // The script copies attribute values as plain text, so a value such as
        // xSharedStorageNS:xFileItemExtType in xsi:type still resolves only because the script
        // registers that same prefix for the namespace.
        Shell("/usr/bin/python3 " + (temp.path() / "body.py").string() + " " + envelope.string() + " " + body.string());
        // The verdict goes to standard error, hence the redirect. Callers search for "validates",
        // which does not occur in the failure line "fails to validate".
        return Shell("xmllint --noout --nonet --schema " + schema.string() + " " + body.string() + " 2>&1");
    }

    // Binds the prefixes s and m that the request bodies use. The result has no XML declaration,
    // so it is meant for Post and not for Validate, which looks for one.
    std::string Envelope(const std::string& body) {
        return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "xmlns:s=\"urn:SharedStorage\" xmlns:m=\"urn:MorvexZava\"><SOAP-ENV:Body>" +
               body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    }
};

// Answers with a file and a folder, both with a size above 32 bits, so the schema check also
// covers a large size and a set folder flag.
void TwoEntries(const void*, ss::server::IFileListRequest* request) {
    ss::xSharedStorageType__xFileItemExtType item;
    item.FileName = "a.obs";
    item.FilePath = "a.obs";
    item.FileSize = 4294967296ull;
    request->GetFileItems()->push_back(item);
    // The same item is pushed again with just the flag changed, so the second entry keeps the
    // name, path and size of the first.
    item.IsFolder = true;
    request->GetFileItems()->push_back(item);
}

}  // namespace

TEST_F(SchemaTest, ServerAnswersMatchTheContract) {
    // The delete case needs an existing file to report success.
    WriteFile(root / "f.txt", "f");
    fs::path storeXsd = temp.path() / "store.xsd";
    struct Case {
        const char* what;
        std::string request;
        const char* mustContain;  // from the contract tables
    } cases[] = {
        {"empty listing", Envelope("<s:xFileListRequest><s:FilePath/><s:FileMask/></s:xFileListRequest>"),
         "<xSharedStorageNS:FileList xsi:nil=\"true\"/>"},
        {"status", Envelope("<s:xDeleteFileRequest>f.txt</s:xDeleteFileRequest>"), "Delete file  complete"},
        {"exists", Envelope("<s:xIsFileExistsRequest>x</s:xIsFileExistsRequest>"), "<xSharedStorageNS:Code>0<"},
    };
    for (const auto& c : cases) {
        std::string reply = Post(c.request, "text/xml");
        // The schema alone would accept other values, so a fixed piece of the reply is checked as
        // well. The two spaces in "Delete file  complete" belong to the text.
        EXPECT_NE(reply.find(c.mustContain), std::string::npos) << c.what << ": " << reply;
        std::string verdict = Validate(reply, storeXsd);
        EXPECT_NE(verdict.find("validates"), std::string::npos) << c.what << ": " << verdict;
    }
    int key = 0;
    // Attached only after the loop, since the nil list of the first case depends on there being no
    // handler. The same request is then sent again.
    storeService->OnFileList().Attach(&TwoEntries, &key);
    std::string reply = Post(cases[0].request, "text/xml");
    EXPECT_NE(reply.find("xsi:type=\"xSharedStorageNS:xFileItemExtType\""), std::string::npos) << reply;
    std::string verdict = Validate(reply, storeXsd);
    EXPECT_NE(verdict.find("validates"), std::string::npos) << verdict;

    reply = Post(Envelope("<m:xReceiverInfoRequest/>"), "text/xml");
    // This schema is passed as it stands; only the store schema needs the changes made in SetUp.
    verdict = Validate(reply, MZ_MORVEX_ZAVA_XSD);
    EXPECT_NE(verdict.find("validates"), std::string::npos) << verdict;
}

TEST_F(SchemaTest, ClientRequestsMatchTheContract) {
    WriteFile(temp.path() / "up.bin", "payload");
    fs::path storeXsd = temp.path() / "store.xsd";
    // The same status answers all the calls, the listing included. Their results are ignored,
    // because only the bytes they send are under test.
    std::string ok = HttpSoapReply("<s:xStatus><s:Code>0</s:Code><s:Message/></s:xStatus>");
    struct Case {
        const char* what;
        // The table's lambdas take auto*, which becomes this interface pointer when they are
        // stored here.
        std::function<void(ss::client::ISharedStorageService*)> call;
        const char* action;  // SOAPAction of the contract table
    } cases[] = {
        {"upload", [&](auto* c) { c->UploadFile((temp.path() / "up.bin").c_str(), "r.bin", nullptr); },
         "\"sharedstorage?action=UploadFile\""},
        {"copy", [](auto* c) { c->CopyFile("a", "b"); }, "\"sharedstorage?action=CopyFile\""},
        {"delete", [](auto* c) { c->DeleteFile("a"); }, "\"sharedstorage?action=DeleteFile\""},
        {"list",
         [](auto* c) {
             ss::FileItemVector items;
             c->FileList(nullptr, "*.obs", &items);
         },
         "\"sharedstorage?action=FileList\""},
    };
    for (const auto& c : cases) {
        // A new peer for each case keeps Request() limited to the message of that case.
        OneShotPeer peer(ok);
        std::unique_ptr<ss::client::ISharedStorageService> client(clientFactory->CreateSharedStorageService(peer.Url().c_str()));
        c.call(client.get());
        std::string request = peer.Request();
        // The quotation marks are part of the expected header value.
        EXPECT_NE(request.find("SOAPAction: " + std::string(c.action)), std::string::npos) << c.what << request;
        // The uploaded bytes travel outside the envelope, so Validate puts a short base64 text
        // where the Include element stood before it checks the schema.
        std::string verdict = Validate(request, storeXsd);
        EXPECT_NE(verdict.find("validates"), std::string::npos) << c.what << ": " << verdict;
    }
}
