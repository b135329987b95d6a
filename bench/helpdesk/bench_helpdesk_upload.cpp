// CreateMessage with one attachment to a loopback peer that discards the
// body, beside a plain loopback TCP copy of the same file in the same run,
// with the peak resident memory each transfer adds.
//   bench_helpdesk_upload [MiB...]   (default 16 256)
#include "Loopback.h"
#include "TransferBench.h"
#include "corvane/help_desk/HelpDeskService.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace corvane::help_desk;

namespace {

using mztest::MakeFile;

// Reads one HTTP request without keeping it (chunked or with a length), then
// answers with a CreateMessage reply.
void DiscardingPeer(int listener) {
    int s = ::accept(listener, nullptr, nullptr);
    // The peer runs as a thread of the measured process, so a body kept here would add to that
    // process's memory; 64 KiB is reused for every receive.
    std::vector<char> buffer(1 << 16);
    std::string head;
    std::string window;  // the tail seen so far, to find the last chunk
    bool chunked = false;
    // Negative means that no length is known yet. Together with chunked it tells whether the
    // header is still being collected.
    long long remaining = -1;
    while (true) {
        ssize_t got = ::recv(s, buffer.data(), buffer.size(), 0);
        // A closed connection (0) or an error (negative) ends the reading, and the reply is then
        // attempted all the same.
        if (got <= 0) break;
        std::string piece(buffer.data(), static_cast<std::size_t>(got));
        if (remaining < 0 && !chunked) {
            head += piece;
            std::size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            chunked = head.find("chunked") != std::string::npos;
            std::size_t at = head.find("Content-Length: ");
            // Body bytes that came along with the header; 4 is the length of the blank line's
            // "\r\n\r\n". With 300 bytes received and end at 196, 100 belong to the body, and a
            // Content-Length of 1000 leaves 900 to read.
            std::size_t body = head.size() - (end + 4);
            if (!chunked) {
                remaining = (at == std::string::npos ? 0 : std::stoll(head.substr(at + 16))) - static_cast<long long>(body);
                if (remaining <= 0) break;
                continue;
            }
            // Only the body part goes on to the chunk search below; the header stays out of the
            // window.
            piece = head.substr(end + 4);
        }
        if (chunked) {
            // Keeps the last 16 bytes across receives, so that an end marker split between two of
            // them is still found: 16 old bytes and 3 new ones drop the first 3.
            window = (window + piece).substr(window.size() + piece.size() > 16 ? window.size() + piece.size() - 16 : 0);
            if (window.size() >= 5 && window.compare(window.size() - 5, 5, "0\r\n\r\n") == 0) break;
        } else {
            remaining -= static_cast<long long>(piece.size());
            if (remaining <= 0) break;
        }
    }
    const std::string envelope =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:h=\"http://schemas.helpdesk.invalid/schemas/soap/HelpDeskService\"><SOAP-ENV:Body>"
        "<h:CreateMessageResponse><h:CreateMessageResponseBODY messageid=\"1\"/></h:CreateMessageResponse>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nContent-Length: " + std::to_string(envelope.size()) +
        "\r\nConnection: close\r\n\r\n" + envelope;
    ::send(s, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::shutdown(s, SHUT_RDWR);
    ::close(s);
}

// The listener is bound before the thread starts, so the client can connect even if the peer has
// not reached accept yet.
double Upload(const fs::path& file, std::size_t bytes, bool* ok) {
    int port = 0;
    int listener = mztest::BindLoopback(&port, true);
    std::thread peer([&] { DiscardingPeer(listener); });
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/cgi";
    HelpDeskService client(url.c_str());
    xHelpDeskServiceType__CreateMessageRequest request;
    xHelpDeskServiceType__FileAttachment attachment;
    // This is the path's text, not the file's contents, and it points into file, which must
    // outlive the call.
    attachment.data.ptr = file.c_str();
    // The field is a signed 32-bit number, so sizes up to 2047 MiB fit.
    attachment.data.size = static_cast<std::int32_t>(bytes);
    attachment.data.id = "{00000000-0000-0000-0000-000000000001}";
    attachment.data.type = "application/octet-stream";
    request.FileAttachments.push_back(attachment);
    xHelpDeskServiceType__CreateMessageResponseBODY response;
    auto start = Clock::now();
    *ok = client.CreateMessage(request, response);
    // Taken before the error output and the join, so the figure covers CreateMessage alone, with
    // its wait for the reply.
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!*ok) std::fprintf(stderr, "upload failed: %s\n", client.GetLastError());
    // The peer uses the listener, so it must finish before that is closed.
    peer.join();
    ::close(listener);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    // The process number keeps runs at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("bench-helpdesk-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    int status = 0;
    for (std::size_t mib : mztest::SizesFromArguments(argc, argv)) {
        const std::size_t bytes = mib << 20;
        fs::path file = folder / "attachment.bin";
        MakeFile(file, bytes);
        // The first callback is the plain copy used as the anchor, the second the upload, which
        // reports its success through ok.
        const mztest::TransferFigures f =
            mztest::MeasureTransfer([&] { return mztest::LoopbackCopy(file, {}, mztest::AnchorSend::ReadSend); },
                                    [&](bool* ok) { return Upload(file, bytes, ok); });
        // A failed size makes the exit status 1, but the remaining sizes are still measured.
        if (!f.ok) status = 1;
        mztest::PrintTransfer(mib, "CreateMessage", f);
    }
    fs::remove_all(folder);
    return status;
}
