#include "receivers/NtripTransport.h"

#include "receivers/Socket.h"
#include "utils/Text.h"

#include <algorithm>
#include <chrono>

namespace qvx {

namespace {

bool ContainsNoCase(std::string_view text, std::string_view part) {
    return text::ToLowerAscii(text).find(text::ToLowerAscii(part)) != std::string::npos;
}

std::string WithoutLineEnd(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

}  // namespace

void RequestMountPoint(TcpSocket& s, const std::string& mount, const std::string& login, const std::string& password) {
    // the name goes into the request line: a space or line end would end it early
    if (std::any_of(mount.begin(), mount.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; }))
        throw ExpNTRIPError("Error: Bad mount point name");
    const std::string request = "GET /" + mount + " HTTP/1.1\r\nUser-Agent: " + kNtripUserAgent +
                                "\r\nAuthorization: Basic " + Base64Encode(login + ":" + password) + "\r\n\r\n";
    if (!s.SendText(request, 10000)) throw ExpNTRIPError("Write Timeout");
    const std::string status = WithoutLineEnd(s.ReadLine(10000));
    if (!ContainsNoCase(status, "ICY 200 OK")) throw ExpNTRIPError("Error: " + status);
}

std::string FetchSourceTableText(const std::string& host, const std::string& port, int timeoutMs) {
    TcpSocket s = TcpSocket::Connect(host, port, timeoutMs);
    const std::string request = std::string("GET / HTTP/1.1\r\nUser-Agent: ") + kNtripUserAgent + "\r\n\r\n";
    if (!s.SendText(request, timeoutMs)) throw ExpNTRIPError("Write Timeout");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto left = [&] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (ms.count() <= 0) throw ExpNTRIPError("Error: Source table timeout");
        return static_cast<int>(ms.count());
    };
    const std::string first = WithoutLineEnd(s.ReadLine(left()));
    if (!ContainsNoCase(first, "SOURCETABLE 200 OK")) throw ExpNTRIPError("Error: " + first);
    std::string text;
    int empty = 0;
    for (;;) {
        const std::string line = WithoutLineEnd(s.ReadLine(left()));
        text += "\r\n" + line;
        if (text.size() > kSourceTableLimit) throw ExpNTRIPError("Error: Source table too large");
        if (line == "ENDSOURCETABLE") break;
        if (line.empty() && ++empty > 5) throw ExpNTRIPError("Error: Bad answer");
    }
    return text;
}

}  // namespace qvx
