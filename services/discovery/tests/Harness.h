// Test harness of the discovery tests: a private network namespace with only
// loopback (multicast routed to lo), the Python peer, and waiting helpers.
#pragma once

#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace wsdtest {

// True when the process runs in its own network namespace, where multicast
// stays on loopback.
inline bool InNamespace() {
    const char* flag = std::getenv("MZ_WSD_NETNS");
    return flag && std::string(flag) == "1";
}

#define WSD_REQUIRE_NAMESPACE() \
    if (!wsdtest::InNamespace()) GTEST_SKIP() << "network namespaces are not allowed here; multicast would leave the machine"

inline std::string PeerScript() { return std::string(MZ_SOURCE_DIR) + "/services/discovery/tests/wsd_peer.py"; }

inline std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::string Peer(const std::string& arguments) {
    return Shell("/usr/bin/python3 " + PeerScript() + " " + arguments + " 2>&1");
}

// Waits up to three seconds for the condition.
inline bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 300; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class TempDir : public mztest::TempFolder {
public:
    TempDir() : TempFolder("wsdtest-") {}
    const std::filesystem::path& path() const { return Path(); }
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sends the text as one datagram to 127.0.0.1:port.
inline void SendDatagram(int port, const std::string& text, int count = 1) {
    TempDir dir;
    Peer("send 127.0.0.1 " + std::to_string(port) + " " + dir.Write("d.xml", text) + " " + std::to_string(count));
}

// WS-Discovery 2005/04 envelopes as a peer writes them (SOAP 1.2, WS-Addressing 2004/08).
inline std::string Envelope(const std::string& action, const std::string& header, const std::string& body) {
    return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" xmlns:tns=\"urn:MorvexZava\"><s:Header>"
           "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/" +
           action + "</a:Action>" + header + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

inline std::string Match(const std::string& endpoint, const std::string& types, const char* scopes, const std::string& xaddrs) {
    return "<a:EndpointReference><a:Address>" + endpoint + "</a:Address></a:EndpointReference><d:Types>" + types + "</d:Types>" +
           (scopes ? "<d:Scopes>" + std::string(scopes) + "</d:Scopes>" : "") + "<d:XAddrs>" + xaddrs +
           "</d:XAddrs><d:MetadataVersion>7</d:MetadataVersion>";
}

inline std::string Hello(const std::string& id, const std::string& endpoint, const std::string& types, const char* scopes,
                         const std::string& xaddrs) {
    return Envelope("Hello",
                    "<a:MessageID>" + id +
                        "</a:MessageID><a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
                        "<d:AppSequence InstanceId=\"1\" MessageNumber=\"1\"/>",
                    "<d:Hello>" + Match(endpoint, types, scopes, xaddrs) + "</d:Hello>");
}

inline std::string ProbeMatches(const std::string& relatesTo, const std::string& matches) {
    return Envelope("ProbeMatches",
                    "<a:MessageID>urn:uuid:5f0c0000-0000-4000-8000-" + std::to_string(std::rand() % 1000000) +
                        "</a:MessageID><a:RelatesTo>" + relatesTo +
                        "</a:RelatesTo><a:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:To>"
                        "<d:AppSequence InstanceId=\"1\" MessageNumber=\"2\"/>",
                    "<d:ProbeMatches>" + matches + "</d:ProbeMatches>");
}

inline std::string Probe(const std::string& id, const std::string& replyTo, const std::string& criteria) {
    return Envelope("Probe",
                    "<a:MessageID>" + id + "</a:MessageID><a:ReplyTo><a:Address>" + replyTo +
                        "</a:Address></a:ReplyTo><a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>",
                    "<d:Probe>" + criteria + "</d:Probe>");
}

// The text of the first element with the local name, or "".
inline std::string FindElement(const std::string& xml, const std::string& name) {
    for (std::size_t at = 0; (at = xml.find(name + ">", at)) != std::string::npos; ++at) {
        if (at == 0 || (xml[at - 1] != ':' && xml[at - 1] != '<')) continue;
        std::size_t open = xml.rfind('<', at);
        if (open == std::string::npos || xml[open + 1] == '/') continue;
        std::size_t start = at + name.size() + 1;
        return xml.substr(start, xml.find('<', start) - start);
    }
    return "";
}

// The same after the first occurrence of the marker ("" without it).
inline std::string ElementAfter(const std::string& xml, const std::string& marker, const std::string& name) {
    std::size_t at = xml.find(marker);
    return at == std::string::npos ? "" : FindElement(xml.substr(at), name);
}

// An element of the body; the addressing ones of the header.
inline std::string Element(const std::string& message, const std::string& name) {
    if (name == "MessageID" || name == "RelatesTo") return FindElement(message, name);
    return ElementAfter(message, "Body", name);
}

}  // namespace wsdtest
