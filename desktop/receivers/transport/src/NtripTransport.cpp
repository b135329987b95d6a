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

bool HasControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < ' ' || c == 0x7F; });
}

// The HTTP status code of "HTTP/1.x NNN ...", 0 for another line.
int HttpStatus(std::string_view line) {
    if (line.substr(0, 5) != "HTTP/") return 0;
    const auto sp = line.find(' ');
    if (sp == std::string_view::npos || sp + 4 > line.size()) return 0;
    int code = 0;
    for (size_t i = sp + 1; i < sp + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

// A deadline's milliseconds left, raising at its end.
struct Deadline {
    explicit Deadline(int ms) : end(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
    int Left(const char* what) const {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (ms.count() <= 0) throw ExpNTRIPError(std::string("Error: ") + what + " timeout");
        return static_cast<int>(ms.count());
    }
    std::chrono::steady_clock::time_point end;
};

// The lines of a source table to ENDSOURCETABLE: at most five empty ones,
// kSourceTableLimit bytes.
std::string ReadTableLines(TcpSocket& s, const Deadline& d) {
    std::string text;
    int empty = 0;
    for (;;) {
        const std::string line = WithoutLineEnd(s.ReadLine(d.Left("Source table")));
        text += "\r\n" + line;
        if (text.size() > kSourceTableLimit) throw ExpNTRIPError("Error: Source table too large");
        if (line == "ENDSOURCETABLE") break;
        if (line.empty() && ++empty > 5) throw ExpNTRIPError("Error: Bad answer");
    }
    return text;
}

std::vector<std::string> StrMounts(std::string_view text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        if (line.substr(0, 4) == "STR;") {
            const auto semi = line.find(';', 4);
            std::string name(line.substr(4, semi == std::string_view::npos ? std::string_view::npos : semi - 4));
            if (!name.empty()) out.push_back(std::move(name));
        }
        at = end + 1;
    }
    return out;
}

}  // namespace

std::string NtripRequestText(const NtripRequest& r) {
    // the name goes into the request line: a space or line end would end it early
    if (r.Mount.find(' ') != std::string::npos || HasControl(r.Mount)) throw ExpNTRIPError("Error: Bad mount point name");
    const std::string auth = "Authorization: Basic " + Base64Encode(r.Login + ":" + r.Password) + "\r\n";
    std::string text = "GET /" + r.Mount + " HTTP/1.1\r\n";
    // The source table is open to everyone; a mount point's NTRIP 1 request
    // has always carried the authorisation, empty or not.
    const bool login = !r.Mount.empty() || !r.Login.empty() || !r.Password.empty();
    if (r.Version < 2) return text + "User-Agent: " + kNtripUserAgent + "\r\n" + (login ? auth : "") + "\r\n";
    if (HasControl(r.Host) || HasControl(r.Port) || HasControl(r.Gga)) throw ExpNTRIPError("Error: Bad request field");
    text += "Host: " + r.Host + (r.Port.empty() ? "" : ":" + r.Port) + "\r\n";
    text += "Ntrip-Version: Ntrip/2.0\r\n";
    text += std::string("User-Agent: ") + kNtripUserAgent + "\r\n";
    // An open mount point is asked without a login.
    if (!r.Login.empty() || !r.Password.empty()) text += auth;
    if (!r.Gga.empty()) text += "Ntrip-GGA: " + r.Gga + "\r\n";
    return text + "Connection: close\r\n\r\n";
}

std::string NtripSourceRequestText(const std::string& mount, const std::string& password) {
    for (const std::string* text : {&mount, &password})
        if (text->find(' ') != std::string::npos || HasControl(*text))
            throw ExpNTRIPError("Error: mount point or password with blanks or line breaks");
    const std::string path = mount.rfind('/', 0) == 0 ? mount : "/" + mount;
    return "SOURCE " + password + " " + path + "\r\nSource-Agent: " + kNtripServerAgent + "\r\n\r\n";
}

NtripAnswer ReadNtripAnswer(TcpSocket& s, int timeoutMs) {
    const Deadline d(timeoutMs);
    NtripAnswer a;
    a.Status = WithoutLineEnd(s.ReadLine(d.Left("Answer")));
    if (ContainsNoCase(a.Status, "ICY 200 OK")) {
        a.What = NtripAnswer::Kind::Stream;
        return a;
    }
    if (ContainsNoCase(a.Status, "SOURCETABLE 200 OK")) {
        // NTRIP 1: header lines, an empty line, the table.
        a.What = NtripAnswer::Kind::SourceTable;
        a.Mounts = StrMounts(ReadTableLines(s, d));
        return a;
    }
    const int code = HttpStatus(a.Status);
    if (code == 0) return a;
    // NTRIP 2 (or an HTTP answer of an NTRIP 1 caster): its header lines.
    std::string type;
    for (int lines = 0;; ++lines) {
        const std::string line = WithoutLineEnd(s.ReadLine(d.Left("Answer")));
        if (line.empty()) break;
        if (lines > 100) throw ExpNTRIPError("Error: Bad answer");
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = text::ToLowerAscii(line.substr(0, colon));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        if (name == "transfer-encoding" && ContainsNoCase(value, "chunked")) a.Chunked = true;
        if (name == "content-type") type = text::ToLowerAscii(value);
    }
    if (code == 401)
        a.What = NtripAnswer::Kind::Unauthorized;
    else if (code == 404)
        a.What = NtripAnswer::Kind::NotFound;
    else if (code == 200 && type.find("sourcetable") != std::string::npos) {
        a.What = NtripAnswer::Kind::SourceTable;
        // The table itself, chunked or plain, up to its ENDSOURCETABLE.
        std::string text = s.TakeLeftover(), payload;
        ChunkedDecoder chunks;
        auto have = [&] { return (a.Chunked ? payload : text).find("ENDSOURCETABLE") != std::string::npos; };
        if (a.Chunked) chunks.Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size(), payload);
        uint8_t buf[4096];
        while (!have() && !chunks.Ended() && !chunks.Failed()) {
            if ((a.Chunked ? payload : text).size() > kSourceTableLimit) throw ExpNTRIPError("Error: Source table too large");
            const int r = s.Readable(d.Left("Source table"));
            if (r < 0) break;
            if (r == 0) continue;
            const int n = s.Recv(buf, sizeof buf);
            if (n <= 0) break;
            if (a.Chunked)
                chunks.Feed(buf, static_cast<size_t>(n), payload);
            else
                text.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
        }
        a.Mounts = StrMounts(a.Chunked ? payload : text);
    } else if (code == 200) {
        a.What = NtripAnswer::Kind::Stream;
    }
    return a;
}

std::string DescribeMissingMount(const std::string& mount, const NtripAnswer& a) {
    std::string t = "mount point " + mount + " not on the caster";
    if (a.What != NtripAnswer::Kind::SourceTable) return t + " (" + a.Status + ")";
    if (a.Mounts.empty()) return t + "; its table lists none";
    t += "; its table lists ";
    for (size_t i = 0; i < a.Mounts.size() && i < 20; ++i) t += (i ? ", " : "") + a.Mounts[i];
    if (a.Mounts.size() > 20) t += " and " + std::to_string(a.Mounts.size() - 20) + " more";
    return t;
}

void ChunkedDecoder::Feed(const uint8_t* bytes, size_t count, std::string& out) {
    constexpr uint64_t kMaxChunk = 16u << 20;
    for (size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(bytes[i]);
        switch (state_) {
            case State::Size: {
                int v = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
                if (v >= 0) {
                    left_ = left_ * 16 + static_cast<uint64_t>(v);
                    if (++digits_ > 8 || left_ > kMaxChunk) state_ = State::Failed;
                } else if (digits_ > 0 && (c == ';' || c == ' ' || c == '\t')) {
                    state_ = State::Extension;
                } else if (digits_ > 0 && c == '\r') {
                    state_ = State::SizeLf;
                } else {
                    state_ = State::Failed;
                }
                break;
            }
            case State::Extension:
                if (c == '\r') state_ = State::SizeLf;
                break;
            case State::SizeLf:
                if (c != '\n') {
                    state_ = State::Failed;
                } else if (left_ == 0) {
                    state_ = State::Trailer, trailerLine_ = 0;
                } else {
                    state_ = State::Data;
                }
                break;
            case State::Data: {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, count - i));
                out.append(reinterpret_cast<const char*>(bytes + i), n);
                left_ -= n;
                i += n - 1;
                if (left_ == 0) state_ = State::DataCr;
                break;
            }
            case State::DataCr:
                state_ = c == '\r' ? State::DataLf : State::Failed;
                break;
            case State::DataLf:
                state_ = c == '\n' ? State::Size : State::Failed;
                digits_ = 0, left_ = 0;
                break;
            case State::Trailer:
                // Header lines after the last chunk, up to an empty one.
                if (c == '\n') {
                    if (trailerLine_ == 0) state_ = State::Ended;
                    trailerLine_ = 0;
                } else if (c != '\r') {
                    ++trailerLine_;
                }
                break;
            case State::Ended:
            case State::Failed:
                return;
        }
    }
}

void RequestMountPoint(TcpSocket& s, const std::string& mount, const std::string& login, const std::string& password) {
    NtripRequest r;
    r.Mount = mount, r.Login = login, r.Password = password;
    if (!s.SendText(NtripRequestText(r), 10000)) throw ExpNTRIPError("Write Timeout");
    const std::string status = WithoutLineEnd(s.ReadLine(10000));
    if (!ContainsNoCase(status, "ICY 200 OK")) throw ExpNTRIPError("Error: " + status);
}

std::string FetchSourceTableText(const std::string& host, const std::string& port, int timeoutMs) {
    TcpSocket s = TcpSocket::Connect(host, port, timeoutMs);
    if (!s.SendText(NtripRequestText(NtripRequest{}), timeoutMs)) throw ExpNTRIPError("Write Timeout");
    const Deadline d(timeoutMs);
    const std::string first = WithoutLineEnd(s.ReadLine(d.Left("Source table")));
    if (!ContainsNoCase(first, "SOURCETABLE 200 OK")) throw ExpNTRIPError("Error: " + first);
    return ReadTableLines(s, d);
}

}  // namespace qvx
