#include "rawfiles/FileKinds.h"

#include "gnss/files/CmrStream.h"
#include "gnss/files/FileKind.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/files/UbxStream.h"
#include "rawfiles/QrlFraming.h"

#include "utils/Unpack.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <vector>

namespace qvx {

namespace {

constexpr size_t kHead = 64 * 1024;

std::string ReadHead(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string head(limit, '\0');
    in.read(head.data(), static_cast<std::streamsize>(limit));
    head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return head;
}

// --- packed files ------------------------------------------------------------

// The first bytes of what a gzip, bzip2 or compress file unpacks to (the
// one decoder of each packing, stopped once the head is had).
std::string StreamHead(const std::string& path, unpack::Packing packing, size_t limit) {
    std::string out;
    std::string why;
    unpack::Decode(
        path, packing,
        [&](const char* data, size_t n) {
            out.append(data, std::min(n, limit - out.size()));
            return out.size() < limit;
        },
        why);
    return out;
}

// The first file of a zip archive; the number of files in it.
std::string UnzipHead(const std::string& path, size_t limit, int* files) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!z) return {};
    std::string out;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    int regular = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        if (!name || !*name || name[std::char_traits<char>::length(name) - 1] == '/') continue;
        ++regular;
        if (regular > 1) continue;
        if (zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0)) {
            out.resize(limit);
            const zip_int64_t got = zip_fread(f, out.data(), limit);
            out.resize(got > 0 ? static_cast<size_t>(got) : 0);
            zip_fclose(f);
        }
    }
    zip_discard(z);
    if (files) *files = regular;
    return out;
}

// --- binary streams ----------------------------------------------------------

// A frame whose check passes within the head: RTCM 3 (CRC-24Q), u-blox
// and CMR as their readers in gnss/files cut them; a stream may begin with
// text before it. A frame the head cuts short does not count.
template <class Accept>
bool HasFrame(const unsigned char* b, size_t n, size_t (*frameAt)(const uint8_t*, size_t, bool&), Accept&& accept) {
    for (size_t i = 0; i < n; ++i) {
        bool incomplete = false;
        const size_t length = frameAt(b + i, n - i, incomplete);
        if (length > 0 && accept(b + i, length)) return true;
    }
    return false;
}

// A frame with a message: an empty one gives the reader nothing.
bool HasRtcm3Frame(const unsigned char* b, size_t n) {
    return HasFrame(b, n, rtcm::FrameAt, [](const uint8_t*, size_t length) { return length > 6; });
}

bool HasUbxFrame(const unsigned char* b, size_t n) {
    return HasFrame(b, n, ubx::FrameAt, [](const uint8_t*, size_t) { return true; });
}

// Only the two frame types the reader decodes, and only with data: STX and
// a zero status byte alone are too common in other binary files.
bool HasCmrFrame(const unsigned char* b, size_t n) {
    return HasFrame(b, n, cmr::FrameAt,
                    [](const uint8_t* f, size_t length) { return (f[2] == 0x93 || f[2] == 0x94) && length > 6; });
}

// Two native-log messages one after the other (a known identifier, its
// frame checked as the log's reader checks it, CR LF behind it), or one
// that ends the head.
bool HasNativeLogMessages(const unsigned char* b, size_t n) {
    const auto message = [&](size_t at, size_t& next) {
        bool incomplete = false;
        const size_t length = at < n ? QrlFrameAt(b + at, n - at, incomplete) : 0;
        if (length == 0) return false;
        if (IdIndex(std::string_view(reinterpret_cast<const char*>(b + at), 2)) == kQrlUnknownId) return false;
        next = at + length + 2;
        return next <= n && b[next - 2] == '\r' && b[next - 1] == '\n';
    };
    for (size_t i = 0; i + 7 <= n && i < 4096; ++i) {
        size_t next = 0, after = 0;
        if (message(i, next) && (next == n || message(next, after))) return true;
    }
    return false;
}

}  // namespace

std::string UnpackedHead(const std::string& path, FilePacking packing, size_t limit) {
    switch (packing) {
        case FilePacking::Gzip:
        case FilePacking::Compress:
        case FilePacking::Bzip2:
            return StreamHead(path, packing, limit);
        case FilePacking::Zip:
            return UnzipHead(path, limit, nullptr);
        case FilePacking::None:
            break;
    }
    return ReadHead(path, limit);
}

GnssFileRecognition RecogniseContent(std::string_view head) {
    GnssFileRecognition r;
    const gnss::files::TextFileKind text = gnss::files::KindOfText(head);
    using gnss::files::TextKind;
    switch (text.Kind) {
        case TextKind::Empty:
            r.Kind = GnssFileKind::Empty;
            return r;
        case TextKind::CompactRinex:
            r.Kind = GnssFileKind::CompactObservation;
            break;
        case TextKind::RinexObservation:
            r.Kind = GnssFileKind::Observation;
            break;
        // the import reads navigation of the type letters N, G, H and L
        case TextKind::RinexNavigation:
            r.Kind = text.Type == 'E' || text.Type == 'e' ? GnssFileKind::Unknown : GnssFileKind::Navigation;
            break;
        case TextKind::RinexMeteo:
            r.Kind = GnssFileKind::Meteo;
            break;
        case TextKind::RinexClock:
            r.Kind = GnssFileKind::Clock;
            break;
        case TextKind::Sp3:
            r.Kind = GnssFileKind::PreciseOrbits;
            return r;
        case TextKind::RinexOther:
            break;
        case TextKind::Sinex:
            r.Kind = GnssFileKind::Sinex;
            r.RinexVersion = text.Version;
            return r;
        // the SINEX files of no coordinates, by what they hold
        case TextKind::Antex:
        case TextKind::Blq:
        case TextKind::Erp:
        case TextKind::BiasSinex:
        case TextKind::Dcb:
            if (ProcessingFileKindOf(head, r.Product)) r.Kind = GnssFileKind::ProcessingProduct;
            return r;
        case TextKind::SinexTroposphere:
            r.Why = "a troposphere SINEX file (zenith delays): no station coordinates to import";
            return r;
        default: {
            if (text.Kind == TextKind::Unknown && LooksLikeNgsAntinfo(head)) {
                r.Kind = GnssFileKind::ProcessingProduct;
                r.Product = ProcessingFileKind::NgsCalibrations;
                return r;
            }
            const auto* b = reinterpret_cast<const unsigned char*>(head.data());
            if (HasNativeLogMessages(b, head.size()))
                r.Kind = GnssFileKind::NativeLog;
            else if (HasUbxFrame(b, head.size()))
                r.Kind = GnssFileKind::Ubx;
            else if (HasRtcm3Frame(b, head.size()))
                r.Kind = GnssFileKind::Rtcm3;
            else if (HasCmrFrame(b, head.size()))
                r.Kind = GnssFileKind::Cmr;
            return r;
        }
    }
    r.RinexVersion = text.Version;
    if (r.Kind == GnssFileKind::Unknown)
        r.Why = std::string("a RINEX file of a kind this program does not read ('") + text.Type + "')";
    return r;
}

FilePacking PackingOfFile(const std::string& path) { return gnss::files::PackingOf(ReadHead(path, 8)); }

GnssFileRecognition RecogniseGnssFile(const std::string& path) {
    const FilePacking packing = PackingOfFile(path);
    int files = 1;
    const std::string head = packing == FilePacking::Zip ? UnzipHead(path, kHead, &files) : UnpackedHead(path, packing, kHead);
    GnssFileRecognition r = RecogniseContent(head);
    r.Packing = packing;
    if (packing == FilePacking::Zip) r.ArchiveFiles = files;
    if (packing != FilePacking::None && head.empty()) {
        r.Kind = GnssFileKind::Unknown;
        r.Why = packing == FilePacking::Zip && files == 0 ? "a zip archive without files" : "a packed file that does not unpack";
    } else if (packing == FilePacking::Zip && files > 1) {
        r.Kind = GnssFileKind::Unknown;
        r.Why = "a zip archive of " + std::to_string(files) + " files";
    }
    return r;
}

std::string DescribeGnssFile(const GnssFileRecognition& r) {
    std::string what;
    char version[16] = "";
    if (r.RinexVersion > 0) std::snprintf(version, sizeof version, "%.2f ", r.RinexVersion);
    switch (r.Kind) {
        case GnssFileKind::Unknown:
            return r.Why.empty() ? "not a file this program reads" : r.Why;
        case GnssFileKind::Empty:
            return "an empty file";
        case GnssFileKind::Observation:
            what = std::string("RINEX ") + version + "observation";
            break;
        case GnssFileKind::CompactObservation:
            what = std::string("compact RINEX ") + version + "observation";
            break;
        case GnssFileKind::Navigation:
            what = std::string("RINEX ") + version + "navigation";
            break;
        case GnssFileKind::Meteo:
            what = std::string("RINEX ") + version + "meteo";
            break;
        case GnssFileKind::Clock:
            what = std::string("RINEX ") + version + "clock";
            break;
        case GnssFileKind::PreciseOrbits:
            what = "SP3 precise orbits";
            break;
        case GnssFileKind::NativeLog:
            what = "receiver native log";
            break;
        case GnssFileKind::Rtcm3:
            what = "RTCM 3 stream";
            break;
        case GnssFileKind::Ubx:
            what = "u-blox log";
            break;
        case GnssFileKind::Cmr:
            what = "CMR stream";
            break;
        case GnssFileKind::Sinex:
            what = std::string("SINEX ") + version + "station coordinates";
            break;
        case GnssFileKind::ProcessingProduct:
            what = DescribeProcessingFile(r.Product);
            break;
    }
    static const char* const kPacking[] = {"", "gzip-packed ", "compress-packed ", "bzip2-packed ", "zipped "};
    return kPacking[static_cast<size_t>(r.Packing)] + what;
}

}  // namespace qvx
