// Compressed and compact RINEX (and the unpacking of any packed receiver
// file): gzip, compress, bzip2 and zip are unpacked, and compact RINEX is
// restored, in this process (gnss/files' decoder, the one the engine and
// crx2rnx use), each into a private temporary folder (mode 0700, a name no
// one can take first) that is removed in every case. What either writes is
// counted as written against the bounds of a file from outside and the
// job's unpacking budget; an archive's unsafe entries refuse it.
#include "rawfiles/RinexReader.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "gnss/files/CompactRinex.h"
#include "platform/ShellFolders.h"
#include "utils/TempFolder.h"
#include "utils/Unpack.h"
#include "utils/Unzipper.h"
#include "rawfiles/FileKinds.h"
#include "rawfiles/Sp3Reader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <streambuf>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// Regular files in the folder (with its subfolders: an archive's one file
// may stand in a folder of its own), by name; links are not followed.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::error_code ec;
        if (entry.symlink_status(ec).type() == fs::file_type::regular) out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void ImportFile(TQVX_RinexReader& reader, const fs::path& file) {
    reader.Open(file.string());
    try {
        reader.Import();
    } catch (...) {
        reader.Close();
        throw;
    }
    reader.Close();
}

// An unpacked file as its content says: compact RINEX, SP3 or RINEX.
void ReadUnpacked(TQVX_RinexReader& reader, const fs::path& file) {
    const GnssFileKind kind = RecogniseGnssFile(file.string()).Kind;
    if (kind == GnssFileKind::CompactObservation) {
        ReadHatanaka(reader, file.string());
    } else if (kind == GnssFileKind::PreciseOrbits) {
        TQVX_Sp3Reader sp3(file.string(), reader.Database);
        sp3.ParamDatabase = reader.ParamDatabase;
        sp3.Init();
        sp3.Import();
        reader.Account() = RinexImportAccount{};
        reader.Account().Kind = RinexContent::PreciseOrbits;
    } else {
        ImportFile(reader, file);
    }
}

// The bound of a restored compact file, as of any file from outside:
// 1000 times its size (at least 1 MiB), 1 GiB at most.
struct Bound {
    uint64_t bytes = 0;
    std::string past;
};

Bound BoundOf(const std::string& compact) {
    const microzip::Unzipper::Limits& limits = microzip::Unzipper::kOutsideArchive;
    Bound b{limits.maxTotalBytes, "it restores to more than " + std::to_string(limits.maxTotalBytes >> 20) + " MiB"};
    std::error_code ec;
    const uint64_t size = fs::file_size(compact, ec);
    if (!ec && size <= b.bytes / limits.maxRatio) {
        const uint64_t ratio = std::max<uint64_t>(size * limits.maxRatio, uint64_t{1} << 20);
        if (ratio < b.bytes) b = {ratio, "it restores to more than " + std::to_string(limits.maxRatio) + " times its size"};
    }
    return b;
}

// Why a restored file is not written on: its bound, the budget or the disk.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A new file (created exclusively, mode 0600) that counts every byte before
// it is written against a bound and the job's budget, and refuses past them.
class RestoredFile : public std::streambuf {
public:
    RestoredFile(const fs::path& path, Bound bound, unpack::Held* held) : bound_(std::move(bound)), held_(held) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0)
            throw ExceptionQVX::CreateFmt("the restored file %s cannot be made: %s", path.string(), std::strerror(errno));
        buffer_.resize(1 << 16);
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }
    ~RestoredFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    RestoredFile(const RestoredFile&) = delete;
    RestoredFile& operator=(const RestoredFile&) = delete;

    void Close() {
        Drain();
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) throw Refusal(std::string("the restored file cannot be written: ") + std::strerror(errno));
    }

protected:
    int_type overflow(int_type c) override {
        Drain();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        Drain();
        return 0;
    }

private:
    void Drain() {
        const char* p = pbase();
        size_t n = static_cast<size_t>(pptr() - pbase());
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        if (n == 0) return;
        if (n > bound_.bytes - written_) throw Refusal(bound_.past);
        if (held_ && !held_->Take(n)) throw Refusal("restoring it passes " + held_->Of()->Text());
        written_ += n;
        while (n > 0) {
            const ssize_t w = ::write(fd_, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0)
                throw Refusal(std::string("the restored file cannot be written: ") + std::strerror(w < 0 ? errno : ENOSPC));
            p += w;
            n -= static_cast<size_t>(w);
        }
    }

    Bound bound_;
    unpack::Held* held_;
    int fd_ = -1;
    uint64_t written_ = 0;
    std::vector<char> buffer_;
};

}  // namespace

void ReadHatanaka(TQVX_RinexReader& reader, const std::string& fileName) {
    if (reader.HeaderFileName.empty()) reader.HeaderFileName = fileName;
    // a refusal names the file given (a packed one, not its unpacked copy)
    const std::string shown = fs::path(reader.HeaderFileName).filename().string();
    const std::string name = fs::path(fileName).filename().string();
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw ExceptionQVX::CreateFmt("%s cannot be read", shown);
    // What the restored file takes counts against the job's budget while it
    // is on disk (the temporary folder goes before the budget gets it back).
    unpack::Held held(reader.UnpackBudget);
    utils::TempFolder temp(platform::UserTempDir(), "rnx-");
    // the restored file is named as the compact one stands for ("x.19d" ->
    // "x.19o"); a file compact by its content but not by its name gets ".rnx"
    const std::string restored = gnss::files::RestoredRinexName(name);
    const fs::path plain = temp.Path() / (restored.empty() ? name + ".rnx" : restored);
    {
        RestoredFile out(plain, BoundOf(fileName), &held);
        std::ostream os(&out);
        // a refusal of the bounds or of the disk ends the restoring at once
        os.exceptions(std::ios::badbit);
        try {
            gnss::files::RestoreCompactRinex(in, os);
            os.flush();
            out.Close();
        } catch (const gnss::files::CompactRinexError& e) {
            throw ExceptionQVX::CreateFmt("%s: refused: damaged compact RINEX: %s", shown, std::string(e.what()));
        } catch (const Refusal& e) {
            throw ExceptionQVX::CreateFmt("%s: refused: %s", shown, std::string(e.what()));
        }
    }
    ImportFile(reader, plain);
}

fs::path UnpackFile(const std::string& fileName, const fs::path& folder, unpack::Held* held) {
    // the packing is told by the file's first bytes, whatever its name says
    const FilePacking packing = RecogniseGnssFile(fileName).Packing;
    const std::string shown = fs::path(fileName).filename().string();
    if (packing == FilePacking::None) throw ExceptionQVX::CreateFmt("%s is not packed with gzip, compress, bzip2 or zip", shown);
    if (packing == FilePacking::Zip) {
        // as every archive from outside: an entry that would leave the
        // folder, a link or an archive past the bounds is refused
        microzip::Unzipper::Report report;
        microzip::Unzipper::Limits limits = microzip::Unzipper::kOutsideArchive;
        limits.held = held;
        if (microzip::Unzipper::Unzip(fileName, (folder / "x").string(), 1, limits, &report) != 0)
            throw ExceptionQVX::CreateFmt("%s: refused: %s", shown, report.Refused);
        const auto files = FilesIn(folder / "x");
        if (files.empty()) throw ExceptionQVX::CreateFmt("Nothing unpacked from %s", shown);
        return files.front();
    }
    // gzip, compress and bzip2 unpacked in this process, counted as written:
    // the unpacked file takes the packed one's name without its suffix
    std::string name = shown;
    const std::string lower = text::ToLowerAscii(name);
    for (const char* packed : {".gz", ".z", ".bz2"}) {
        const std::string p = packed;
        if (lower.size() > p.size() && lower.compare(lower.size() - p.size(), p.size(), p) == 0) {
            name.resize(name.size() - p.size());
            break;
        }
    }
    if (name.empty() || name == "." || name == "..") name = "unpacked";
    const fs::path unpacked = folder / name;
    if (const std::string why = unpack::UnpackFile(fileName, packing, unpacked, microzip::Unzipper::kOutsideArchive, held);
        !why.empty())
        throw ExceptionQVX::CreateFmt("%s: refused: %s", shown, why);
    return unpacked;
}

void ReadCompressedFile(TQVX_RinexReader& reader, const std::string& fileName) {
    if (reader.HeaderFileName.empty()) reader.HeaderFileName = fileName;
    // What this file unpacks to counts against the job's budget while it is
    // on disk (the temporary folder goes before the budget gets it back).
    unpack::Held held(reader.UnpackBudget);
    utils::TempFolder temp(platform::UserTempDir(), "rnx-");
    ReadUnpacked(reader, UnpackFile(fileName, temp.Path(), &held));
}

void ImportRinexFile(TQVX_RinexReader& reader, const std::string& fileName) {
    const GnssFileRecognition r = RecogniseGnssFile(fileName);
    if (r.Packing != FilePacking::None) {
        ReadCompressedFile(reader, fileName);
    } else {
        ReadUnpacked(reader, fileName);
    }
}

}  // namespace qvx
