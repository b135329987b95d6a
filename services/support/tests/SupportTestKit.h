// Pieces of the support clients' tests: hand-written SOAP envelopes in plain
// HTTP or DIME replies, MD5 texts, and checks of captured requests with
// xmllint (XPath, and the body against the schema soapcpp2 wrote).
#pragma once

#include "HelpDeskPeer.h"
#include "ServiceTestHost.h"
#include "corvane/Settings.h"

#include <openssl/evp.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace mztest {

inline std::string Envelope(const std::string& schemaNs, const std::string& body, bool soap11 = false) {
    std::string env = soap11 ? "http://schemas.xmlsoap.org/soap/envelope/" : "http://www.w3.org/2003/05/soap-envelope";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + env +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:t=\"" + schemaNs + "\"><SOAP-ENV:Body>" + body +
           "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

inline std::string Http(const std::string& payload, const char* status = "200 OK",
                        const char* type = "application/soap+xml; charset=utf-8") {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(payload.size()) + "\r\nConnection: close\r\n\r\n" + payload;
}

// A SOAP 1.2 fault with the given reason text.
inline std::string Fault(const std::string& schemaNs, const std::string& reason) {
    return Http(Envelope(schemaNs,
                         "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver</SOAP-ENV:Value>"
                         "</SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">" +
                             reason + "</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>"),
                "500 Internal Server Error");
}

// A DIME message (draft-nielsen-dime-02): the envelope first (type an
// absolute URI), then each attachment (id, media type, bytes).
inline std::string Dime(const std::string& envelope, const std::vector<std::pair<std::string, std::string>>& files,
                        const char* mediaType = "application/octet-stream") {
    auto pad = [](std::string& out) { out.append((4 - out.size() % 4) % 4, '\0'); };
    std::string out;
    auto record = [&](bool first, bool last, int tnf, const std::string& id, const std::string& type, const std::string& data) {
        out += static_cast<char>((1 << 3) | (first ? 4 : 0) | (last ? 2 : 0));
        out += static_cast<char>(tnf << 4);
        auto put16 = [&](std::size_t v) {
            out += static_cast<char>(v >> 8);
            out += static_cast<char>(v & 255);
        };
        put16(0);
        put16(id.size());
        put16(type.size());
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((data.size() >> shift) & 255);
        out += id;
        pad(out);
        out += type;
        pad(out);
        out += data;
        pad(out);
    };
    record(true, files.empty(), 2, "", "http://www.w3.org/2003/05/soap-envelope", envelope);
    for (std::size_t i = 0; i < files.size(); ++i)
        record(false, i + 1 == files.size(), 1, files[i].first, mediaType, files[i].second);
    return out;
}

inline std::string Md5(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < n; ++i) text += {hex[digest[i] >> 4], hex[digest[i] & 15]};
    return text;
}

// "/Envelope/Body/<element>" spelt for namespace-free XPath.
inline std::string BodyPath(const std::string& steps) {
    std::string path = "/*[local-name()='Envelope']/*[local-name()='Body']";
    std::size_t at = 0;
    while (at <= steps.size()) {
        std::size_t end = steps.find('/', at);
        if (end == std::string::npos) end = steps.size();
        path += "/*[local-name()='" + steps.substr(at, end - at) + "']";
        at = end + 1;
    }
    return path;
}

// Time-outs short enough for silent peers, the settings restored afterwards.
class ShortTimeouts {
public:
    ShortTimeouts() : saved_(corvane::settings::GetTimeouts()) { corvane::settings::SetTimeouts({2, 2, 1}); }
    ~ShortTimeouts() { corvane::settings::SetTimeouts(saved_); }
    ShortTimeouts(const ShortTimeouts&) = delete;
    ShortTimeouts& operator=(const ShortTimeouts&) = delete;

private:
    corvane::settings::Timeouts saved_;
};

// A failure's text against the expected one; "" expects any non-empty text.
inline void ExpectFailureText(const std::string& error, const std::string& expected) {
    if (expected.empty()) {
        EXPECT_FALSE(error.empty());
    } else {
        EXPECT_EQ(error, expected);
    }
}

class XmlChecks {
public:
    explicit XmlChecks(const fs::path& folder) : folder_(folder) {}

    // True when xmllint evaluates the XPath expression on the XML to true.
    bool XPath(const std::string& xml, const std::string& expression) const {
        fs::path file = folder_ / "message.xml";
        WriteFile(file, xml);
        std::string out = Shell("xmllint --xpath \"" + expression + "\" " + file.string() + " 2>&1");
        return out.rfind("true", 0) == 0;
    }

    // xmllint's verdict on the request's Body element against the schema
    // soapcpp2 wrote ("... validates" when it holds).
    std::string Validate(const std::string& envelope, const std::string& schemaNs, const std::string& xsd) const {
        fs::path file = folder_ / "envelope.xml", body = folder_ / "body.xml";
        WriteFile(file, envelope);
        WriteFile(folder_ / "body.py",
                  "import sys, xml.etree.ElementTree as E\n"
                  "E.register_namespace('t', '" +
                      schemaNs +
                      "')\n"
                      "r = E.parse(sys.argv[1]).getroot()\n"
                      "b = [c for c in r if c.tag.endswith('}Body')][0][0]\n"
                      "open(sys.argv[2], 'wb').write(E.tostring(b))\n");
        Shell("/usr/bin/python3 " + (folder_ / "body.py").string() + " " + file.string() + " " + body.string());
        // Restricted texts cross unchanged whatever their declared patterns;
        // xsd:GuidType is a contract's own plain text type.
        std::string schema = std::regex_replace(ReadFile(xsd), std::regex("<pattern value=\"[^\"]*\"/>"), "");
        schema = std::regex_replace(schema, std::regex("\"xsd:GuidType\""), "\"xsd:string\"");
        // A reference takes nillable from the global element, not beside the ref.
        schema = std::regex_replace(schema, std::regex("(<element ref=\"[^\"]*\"[^>]*) nillable=\"true\""), "$1");
        WriteFile(folder_ / "contract.xsd", schema);
        return Shell("xmllint --noout --nonet --schema " + (folder_ / "contract.xsd").string() + " " + body.string() + " 2>&1");
    }

private:
    fs::path folder_;
};

}  // namespace mztest
