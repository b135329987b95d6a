// The NTRIP client's side of a caster connection, below the project and
// the desktop (sockets, the requests and the answers): for the casters
// window, the receiver dispatcher and mzrtk, which all build their requests
// here. NTRIP 1 (the desktop's clients: "GET /mount HTTP/1.1", the program's
// User-Agent, basic authorisation; the caster answers "ICY 200 OK") and
// NTRIP 2.0 (HTTP/1.1 with Host and Ntrip-Version: Ntrip/2.0, the rover's
// GGA in Ntrip-GGA; "HTTP/1.1 200 OK", the stream in chunked transfer
// encoding or plain). An answer is read as what it means: the stream, the
// caster's source table (its answer to a mount point it does not have), a
// refused login (401), a missing mount point (404) or another failure. The
// source table is capped at kSourceTableLimit bytes and a time-out. The
// password goes in the clear (basic authorisation), as NTRIP has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

class TcpSocket;

// Every NTRIP and receiver-link error; what() is the message shown.
class ExpNTRIPError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr size_t kSourceTableLimit = 1 << 20;
inline constexpr const char* kNtripUserAgent = "NTRIP Corvane GNSS Client/1.0.0";
inline constexpr const char* kNtripServerAgent = "NTRIP Corvane GNSS Server/1.0.0";

// One request for a mount point's stream or, with no mount point, for the
// caster's source table ("GET /", no login sent unless one is given).
struct NtripRequest {
    int Version = 1;         // 1 or 2
    std::string Host, Port;  // NTRIP 2's Host header
    std::string Mount, Login, Password;
    std::string Gga;  // NTRIP 2: the rover's position (a GGA sentence) in Ntrip-GGA; none when empty
};
// The request's text. Raises ExpNTRIPError "Error: Bad mount point name"
// for a name with a space or a control character (it would end the request
// line early), and the same for a GGA with a line end in it.
std::string NtripRequestText(const NtripRequest& r);
// A server's NTRIP 1 source request for a mount point ("SOURCE password
// /mount", the Source-Agent). Raises ExpNTRIPError "Error: mount point or
// password with blanks or line breaks" for either with a space or a control
// character (they would end the request line early).
std::string NtripSourceRequestText(const std::string& mount, const std::string& password);

// What a caster answered.
struct NtripAnswer {
    enum class Kind { Stream, SourceTable, Unauthorized, NotFound, Failed };
    Kind What = Kind::Failed;
    std::string Status;               // the first line, without its line end
    bool Chunked = false;             // the stream comes in chunked transfer encoding
    std::vector<std::string> Mounts;  // SourceTable: the mount points its STR lines name
};
// Reads the answer to a request on s: its status line and, for NTRIP 2, its
// header lines; a source table is read to its end. The stream's first bytes
// may be in s's leftover. Raises the socket's errors ("Read Timeout", ...).
NtripAnswer ReadNtripAnswer(TcpSocket& s, int timeoutMs = 10000);
// "mount point X not on the caster; its table lists A, B, ..." (the first 20).
std::string DescribeMissingMount(const std::string& mount, const NtripAnswer& a);

// The payload of a stream in HTTP/1.1 chunked transfer encoding, from bytes
// handed in pieces of any size. A chunk size that is no hexadecimal number
// or over 16 MiB is a fault (Failed); after the last chunk (size 0) the
// stream has ended.
class ChunkedDecoder {
public:
    // The payload bytes of `count` bytes appended to out.
    void Feed(const uint8_t* bytes, size_t count, std::string& out);
    bool Failed() const { return state_ == State::Failed; }
    bool Ended() const { return state_ == State::Ended; }

private:
    enum class State { Size, Extension, SizeLf, Data, DataCr, DataLf, Trailer, Ended, Failed };
    State state_ = State::Size;
    uint64_t left_ = 0;
    int digits_ = 0;
    size_t trailerLine_ = 0;
};

// Reads "SOURCETABLE 200 OK" ... "ENDSOURCETABLE" from a caster. Raises
// ExpNTRIPError "Error: <first line>", "Error: Bad answer" (more than five
// empty lines), "Error: Source table too large" or the socket's errors.
std::string FetchSourceTableText(const std::string& host, const std::string& port, int timeoutMs = 10000);

// Asks the caster on s for a mount point's stream (NTRIP 1, basic
// authorisation); raises ExpNTRIPError "Write Timeout", "Error: <status>"
// or the socket's errors. The stream's first bytes may be in s's leftover.
void RequestMountPoint(TcpSocket& s, const std::string& mount, const std::string& login, const std::string& password);

}  // namespace qvx
