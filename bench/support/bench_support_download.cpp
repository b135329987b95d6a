// DownloadUpdate of one DIME attachment from a loopback peer (checked by size
// and MD5, stored in the download folder), beside a plain loopback TCP copy
// of the same file into a file in the same run, with the peak resident
// memory each download adds; then the same copy hashing and syncing its file
// as the download does.
//   bench_support_download [MiB...]   (default 16 256)
#include "Loopback.h"
#include "TransferBench.h"
#include "corvane/update/UpdateService.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace corvane::update;

namespace {

using mztest::MakeFile;

// Reads the file in blocks of 1 MiB, so its size does not matter for memory, and returns the
// digest as 32 lower-case hex digits. The peer puts this text into the MD5 attribute of its reply.
std::string Md5Of(const fs::path& file) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_md5(), nullptr);
    int fd = ::open(file.c_str(), O_RDONLY);
    std::vector<char> block(1 << 20);
    ssize_t got;
    while ((got = ::read(fd, block.data(), block.size())) > 0) EVP_DigestUpdate(md, block.data(), static_cast<std::size_t>(got));
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(md, digest, &n);
    EVP_MD_CTX_free(md);
    std::string text;
    static const char hex[] = "0123456789abcdef";
    // The high four bits come first: byte 0xAF gives "af".
    for (unsigned int i = 0; i < n; ++i) text += {hex[digest[i] >> 4], hex[digest[i] & 15]};
    return text;
}

// The anchor doing the download's own work: the loopback copy whose receiver
// hashes each block as it writes it and syncs the file before it counts as
// stored (the download checks the MD5 and syncs before the rename).
double CheckedCopy(const fs::path& from, const fs::path& to) {
    int port = 0;
    int listener = mztest::BindLoopback(&port, true);
    // The time runs from before the receiver starts until it has been joined, so connecting,
    // hashing and syncing all count.
    auto start = Clock::now();
    std::thread receiver([&] {
        int s = ::accept(listener, nullptr, nullptr);
        int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestInit_ex(md, EVP_md5(), nullptr);
        std::vector<char> buffer(1 << 16);
        ssize_t got;
        // No length is sent ahead of the data: recv returns 0 once the sender has shut down its
        // writing side, and that ends the file.
        while ((got = ::recv(s, buffer.data(), buffer.size(), 0)) > 0) {
            if (::write(out, buffer.data(), static_cast<std::size_t>(got)) < 0) break;
            EVP_DigestUpdate(md, buffer.data(), static_cast<std::size_t>(got));
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        // The digest is not compared with anything; it is made for its cost.
        EVP_DigestFinal_ex(md, digest, &n);
        EVP_MD_CTX_free(md);
        ::fsync(out);
        ::close(out);
        ::close(s);
    });
    int s = mztest::ConnectLoopback(port);
    int in = ::open(from.c_str(), O_RDONLY);
    std::vector<char> block(1 << 20);
    ssize_t got;
    while ((got = ::read(in, block.data(), block.size())) > 0)
        if (::send(s, block.data(), static_cast<std::size_t>(got), MSG_NOSIGNAL) < 0) break;
    ::close(in);
    ::shutdown(s, SHUT_WR);
    // Waits for the last block, the digest and the sync. The shutdown before it is needed, as the
    // receiver would otherwise stay in recv and the join would not return.
    receiver.join();
    ::close(s);
    ::close(listener);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Builds a DIME record up to its data: 12 fixed bytes, then the id and the type, each padded to
// four bytes. The caller sends the data and its padding. For "update.bin" (10 bytes, 2 of padding)
// and "application/octet-stream" (24 bytes) that makes 48 bytes.
std::string Record(bool first, bool last, int tnf, const std::string& id, const std::string& type, std::size_t length) {
    std::string out;
    // Version 1 sits in the upper five bits, 4 marks the first record of the message and 2 the
    // last: the envelope's byte is 0x0C, the file's 0x0A.
    out += static_cast<char>((1 << 3) | (first ? 4 : 0) | (last ? 2 : 0));
    // The type format fills the upper four bits: 2 for a type given as a URI, 1 for a media type.
    out += static_cast<char>(tnf << 4);
    // Lengths go out high byte first, so 24 becomes 00 18.
    auto put16 = [&](std::size_t v) { out += {static_cast<char>(v >> 8), static_cast<char>(v & 255)}; };
    put16(0);
    put16(id.size());
    put16(type.size());
    // The data length has 32 bits, so it must stay below 4 GiB; 16 MiB becomes 01 00 00 00. It
    // leaves out the padding.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 255);
    // Padding can be counted from the whole string because the fixed part is 12 bytes, a multiple
    // of four. The outer remainder gives 0, not 4, for text that already fits.
    auto pad = [&] { out.append((4 - out.size() % 4) % 4, '\0'); };
    out += id;
    pad();
    out += type;
    pad();
    return out;
}

// Takes the request, then streams a DIME reply: the envelope, then the file.
void DimePeer(int listener, const fs::path& file, std::size_t bytes, const std::string& md5) {
    int s = ::accept(listener, nullptr, nullptr);
    std::vector<char> buffer(1 << 20);
    std::string head;
    // The end of the request is found by its closing tag, not by a length. Searching all of the
    // text received so far finds a tag split between two reads. A client with another envelope
    // prefix would keep this waiting until it closes the connection.
    while (head.find("</SOAP-ENV:Envelope>") == std::string::npos) {
        ssize_t got = ::recv(s, buffer.data(), 65536, 0);
        if (got <= 0) break;
        head.append(buffer.data(), static_cast<std::size_t>(got));
    }
    const std::string ns = "http://schemas.update.invalid/schemas/soap/UpdateService";
    // The attachment's name has to agree in three places: AttachmentUUID, the href and the id of
    // the second record.
    std::string envelope = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:t=\"" + ns +
                           "\"><SOAP-ENV:Body><t:DownloadUpdateResponse><t:DownloadUpdateResponseBODY><t:AuthStatus>successful"
                           "</t:AuthStatus><t:DownloadUpdateResponsePart UUID=\"u\"><t:Application UUID=\"u\"><t:ApplicationPart "
                           "Size=\"1\" UnpackedSize=\"1\"><t:ApplicationPartFile PublicFilePath=\"/u\" MD5=\"" +
                           md5 + "\" Size=\"" + std::to_string(bytes) +
                           "\" AttachmentUUID=\"update.bin\"/></t:ApplicationPart></t:Application>"
                           "<t:ApplicationStatus>newversion</t:ApplicationStatus></t:DownloadUpdateResponsePart>"
                           "</t:DownloadUpdateResponseBODY></t:DownloadUpdateResponse><t:DownloadUpdateResponseFile>"
                           "<t:file href=\"update.bin\"/></t:DownloadUpdateResponseFile></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // The reply carries no Content-Length, so closing the connection marks its end.
    std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/dime\r\nConnection: close\r\n\r\n";
    out += Record(true, false, 2, "", "http://www.w3.org/2003/05/soap-envelope", envelope.size());
    out += envelope;
    out.append((4 - envelope.size() % 4) % 4, '\0');
    out += Record(false, true, 1, "update.bin", "application/octet-stream", bytes);
    ::send(s, out.data(), out.size(), MSG_NOSIGNAL);
    int in = ::open(file.c_str(), O_RDONLY);
    ssize_t got;
    // The file is streamed in blocks because the peer runs in the client's own process, where a
    // file held whole would add to the peak memory.
    while ((got = ::read(in, buffer.data(), buffer.size())) > 0)
        if (::send(s, buffer.data(), static_cast<std::size_t>(got), MSG_NOSIGNAL) < 0) break;
    ::close(in);
    // Data is padded to four bytes as well; for whole MiB sizes this comes to nothing.
    const char pad[4] = {};
    ::send(s, pad, (4 - bytes % 4) % 4, MSG_NOSIGNAL);
    ::shutdown(s, SHUT_RDWR);
    ::close(s);
}

double Download(const fs::path& file, const fs::path& folder, std::size_t bytes, const std::string& md5, bool* ok) {
    int port = 0;
    int listener = mztest::BindLoopback(&port, true);
    // The thread uses this function's parameters and locals by reference, so it must be joined
    // before the function returns.
    std::thread peer([&] { DimePeer(listener, file, bytes, md5); });
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/cgi";
    UpdateService client(url.c_str());
    client.SetDownloadFolder(folder.c_str());
    xUpdateServiceType__DownloadUpdateRequestBODY request;
    request.DownloadUpdateRequestPart.resize(1);
    xUpdateServiceType__DownloadUpdateResponseBODY response;
    // Starting the peer and setting up the client are not timed; the call and the size check of
    // the stored file are.
    auto start = Clock::now();
    *ok = client.DownloadUpdate(request, response) && fs::file_size(folder / "update.bin") == bytes;
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!*ok) std::fprintf(stderr, "download failed: %s\n", client.GetLastError());
    peer.join();
    ::close(listener);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    // The process id keeps runs side by side out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("bench-support-" + std::to_string(::getpid()));
    fs::create_directories(folder / "downloads");
    int status = 0;
    for (std::size_t mib : mztest::SizesFromArguments(argc, argv)) {
        const std::size_t bytes = mib << 20;
        fs::path file = folder / "update.bin";
        MakeFile(file, bytes);
        const std::string md5 = Md5Of(file);
        const mztest::TransferFigures f = mztest::MeasureTransfer(
            [&] {
                // The time is taken before the file is removed, so deleting is not counted and the
                // next copy starts without an old file.
                const double s = mztest::LoopbackCopy(file, folder / "copy.bin", mztest::AnchorSend::ReadSend);
                fs::remove(folder / "copy.bin");
                return s;
            },
            [&](bool* ok) {
                const double s = Download(file, folder / "downloads", bytes, md5, ok);
                fs::remove(folder / "downloads" / "update.bin");
                return s;
            });
        // A failed download sets the exit code, but the remaining sizes are still measured.
        if (!f.ok) status = 1;
        mztest::PrintTransfer(mib, "DownloadUpdate", f);
        // Starts above any real time, so the first of the three rounds replaces it and the fastest
        // one is kept.
        double checked = 1e9;
        for (int round = 0; round < 3; ++round) {
            checked = std::min(checked, CheckedCopy(file, folder / "copy.bin"));
            fs::remove(folder / "copy.bin");
        }
        // The ratio divides the copy's time by the download's, so 0.80 means the download took
        // 1.25 times as long.
        std::printf("%4zu MiB  copy with MD5 and sync %8.1f MiB/s  ratio %.2f\n", mib, mib / checked, checked / f.transfer);
    }
    fs::remove_all(folder);
    return status;
}
