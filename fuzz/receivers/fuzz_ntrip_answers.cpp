// A caster's answer to a stream request is outside input: any bytes give an
// answer read to what it means or the transport's error, and a chunked
// stream's payload, never a read past them.
#include "receivers/NtripTransport.h"
#include "receivers/Socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qvx;
    // Within a socket's buffer, so that the writer never waits for the reader.
    size = std::min<size_t>(size, 32768);
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    if (size > 0 && ::write(fds[1], data, size) < 0) {
        ::close(fds[0]), ::close(fds[1]);
        return 0;
    }
    ::close(fds[1]);
    TcpSocket s(fds[0]);
    try {
        const NtripAnswer a = ReadNtripAnswer(s, 200);
        DescribeMissingMount("X", a);
        if (a.Chunked) {
            const std::string rest = s.TakeLeftover();
            ChunkedDecoder d;
            std::string out;
            for (size_t at = 0; at < rest.size(); at += 7)
                d.Feed(reinterpret_cast<const uint8_t*>(rest.data()) + at, std::min<size_t>(7, rest.size() - at), out);
        }
    } catch (const ExpNTRIPError&) {
    }
    return 0;
}
