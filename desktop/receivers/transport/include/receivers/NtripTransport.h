// The NTRIP 1 client's side of a caster connection, below the project and
// the desktop (sockets, the request lines and the source table's text): for
// the casters window and for mzrtk. The caster's answers are checked
// ("ICY 200 OK", "SOURCETABLE 200 OK"); the source table is capped at
// kSourceTableLimit bytes and a time-out. The password goes in the clear
// (basic authorisation), as NTRIP 1 has it.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace qvx {

class TcpSocket;

// Every NTRIP and receiver-link error; what() is the message shown.
class ExpNTRIPError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr size_t kSourceTableLimit = 1 << 20;
inline constexpr const char* kNtripUserAgent = "NTRIP Corvane GNSS Client/1.0.0";

// Reads "SOURCETABLE 200 OK" ... "ENDSOURCETABLE" from a caster. Raises
// ExpNTRIPError "Error: <first line>", "Error: Bad answer" (more than five
// empty lines), "Error: Source table too large" or the socket's errors.
std::string FetchSourceTableText(const std::string& host, const std::string& port, int timeoutMs = 10000);

// Asks the caster on s for a mount point's stream (NTRIP 1, basic
// authorisation); raises ExpNTRIPError "Write Timeout", "Error: <status>"
// or the socket's errors. The stream's first bytes may be in s's leftover.
void RequestMountPoint(TcpSocket& s, const std::string& mount, const std::string& login, const std::string& password);

}  // namespace qvx
