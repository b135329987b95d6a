// MIME attachments received by our writer, a buffer at a time, against
// gSOAP's own byte-by-byte reading of the same bytes arriving in the same
// pieces. The first byte chooses the form of the rest:
//   even: an attachment body, repeated (second byte) so that it spans
//         several receive buffers, inside a well-formed request;
//   odd:  a whole HTTP message as it stands.
// The next bytes give the sizes the bytes arrive in.
#include "MimeFeed.h"
#include "mztest/TestFolder.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Folder {
    Folder() { path = mztest::MakeTempFolder("fuzzmime-").string(); }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

const std::string kBoundary = "==fuzz-boundary==";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    if (size < 4) return 0;
    const bool whole = data[0] & 1;
    const std::size_t repeat = 1 + data[1] % 64;
    mztest::MimeFeed feed;
    feed.pieces = {std::size_t(data[2]) * 7 + 1, std::size_t(data[3]) * 301 + 1};
    std::string rest(reinterpret_cast<const char*>(data) + 4, size - 4);
    std::string body;
    if (whole) {
        feed.message = rest;
    } else {
        for (std::size_t i = 0; i < repeat; ++i) body += rest;
        feed.message = mztest::MimeRequest(kBoundary, {{"{0A1B2C3D-0000-4000-8000-00000000ABCD}", body}});
    }
    mztest::MimeResult plain = mztest::ReceiveWithGsoap(feed);
    mztest::MimeResult ours = mztest::ReceiveWithWriter(feed, folder.path);
    if (!std::filesystem::is_empty(folder.path)) std::abort();  // a staged file left behind
    if (ours.error != SOAP_OK) {
        // Our writer refuses what gSOAP's plain reading accepts only for its
        // own rules (content ids, sizes); a well-formed request must pass.
        if (!whole && body.find("\r\n--" + kBoundary) == std::string::npos) std::abort();
        return 0;
    }
    if (plain.error != SOAP_OK) std::abort();
    // Every part we kept is one gSOAP read, byte for byte.
    for (const auto& [id, content] : ours.parts) {
        bool same = false;
        for (const auto& [plainId, plainContent] : plain.parts) same = same || plainContent == content;
        if (!same) std::abort();
    }
    if (!whole && body.find("\r\n--" + kBoundary) == std::string::npos &&
        (ours.parts.size() != 1 || ours.parts.begin()->second != body))
        std::abort();
    return 0;
}
