#include "core/FileIO.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/TextRoutines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qvx {

namespace {

std::string SystemMessage(int error) {
    if (error == 0) return "Out of resources";
    std::string m = std::generic_category().message(error);
    if (m.size() > 256) m.resize(256);
    return m.empty() ? "Out of resources" : m;
}

constexpr size_t kCopyBlock = 16384;
constexpr size_t kAppendBlock = 32768;

// The text as UTF-16LE through `emit(bytes, count)` in blocks of a local
// buffer. ASCII goes straight across; each run of other bytes is decoded
// on its own, which decodes as the whole text does since an ASCII byte
// never continues a sequence.
template <class Emit>
void EncodeUtf16(std::string_view text, Emit&& emit) {
    uint8_t block[4096];
    size_t used = 0;
    auto put = [&](char16_t u) {
        if (used + 2 > sizeof block) {
            emit(block, used);
            used = 0;
        }
        block[used++] = static_cast<uint8_t>(u & 0xFF);
        block[used++] = static_cast<uint8_t>(u >> 8);
    };
    size_t i = 0;
    while (i < text.size()) {
        // ASCII eight characters at a time, the usual text of a report
        while (i + 8 <= text.size() && used + 16 <= sizeof block) {
            uint64_t eight;
            std::memcpy(&eight, text.data() + i, 8);
            if (eight & 0x8080808080808080ULL) break;
            for (size_t k = 0; k < 8; ++k) {
                block[used + 2 * k] = static_cast<uint8_t>(text[i + k]);
                block[used + 2 * k + 1] = 0;
            }
            used += 16;
            i += 8;
        }
        if (i == text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            put(c);
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
        for (char16_t u : text::Utf8ToUtf16(text.substr(i, j - i))) put(u);
        i = j;
    }
    if (used) emit(block, used);
}

}  // namespace

// --- TQVX_FileIO ------------------------------------------------------------

TQVX_FileIO::TQVX_FileIO(TXNV_Database* database, int mode) : TQVX_DatabasedObject(database, nullptr) { Mode = mode; }

TQVX_FileIO::~TQVX_FileIO() {
    // A destructor must not throw; Close() reports failures when called by
    // the owner, which is how writers should be finished.
    if (fd_ >= 0) ::close(fd_);
}

void TQVX_FileIO::RaiseSystem(int error) const { throw ExceptionQVX(FormatText("%s %s", SystemMessage(error), fileName_)); }

void TQVX_FileIO::Open(const std::string& fileName) {
    Close();
    fileName_ = fileName;
}

void TQVX_FileIO::OpenWith(const std::string& fileName, int flags) {
    Close();
    fileName_ = fileName;
    if (fileName.empty()) return;
    const int fd = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        const std::string name = fileName_;
        fileName_.clear();
        throw ExceptionQVX(FormatText("%s %s", SystemMessage(err), name));
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        const std::string name = fileName_;
        fileName_.clear();
        throw ExceptionQVX(FormatText("%s %s", SystemMessage(EISDIR), name));
    }
    fd_ = fd;
}

void TQVX_FileIO::Close() {
    if (fd_ >= 0) {
        try {
            Flush();
        } catch (...) {
            ::close(fd_);
            fd_ = -1;
            fileName_.clear();
            throw;
        }
        const int rc = ::close(fd_);
        fd_ = -1;
        const std::string name = fileName_;
        fileName_.clear();
        if (rc != 0) throw ExceptionQVX(FormatText("%s %s", SystemMessage(errno), name));
    }
    fileName_.clear();
}

void TQVX_FileIO::Seek(int origin, int64_t offset) {
    Flush();
    if (fd_ < 0) return;
    const int whence = origin == 1 ? SEEK_CUR : (origin == 2 ? SEEK_END : SEEK_SET);
    const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (r >= 0) position_ = r;
}

namespace {
SaveFileDialog& Dialog() {
    static SaveFileDialog dialog;
    return dialog;
}
}  // namespace

void SetSaveFileDialog(SaveFileDialog dialog) { Dialog() = std::move(dialog); }

bool TQVX_FileIO::SelectAndOpen(const std::string& fileName, const std::string& filter, const std::string& defaultExt,
                                const std::string& title, const std::string& initialDir) {
    if (!Dialog()) return false;
    const auto chosen = Dialog()({fileName, filter, defaultExt, title, initialDir});
    if (!chosen || chosen->empty()) return false;
    Open(*chosen);
    return true;
}

void TQVX_FileIO::UseDotDecimalSeparator() { savedSeparator_ = SaveAndSetDotSep(); }
void TQVX_FileIO::RestoreDecimalSeparator() { SetDecimalSep(savedSeparator_); }

// --- TQVX_BinaryFileReader --------------------------------------------------

TQVX_BinaryFileReader::TQVX_BinaryFileReader(const std::string& fileName, TXNV_Database* database, int mode)
    : TQVX_FileIO(database, mode) {
    TQVX_BinaryFileReader::Open(fileName);
}

void TQVX_BinaryFileReader::Open(const std::string& fileName) {
    OpenWith(fileName, O_RDONLY);
    position_ = 0;
    size_ = 0;
    if (fd_ < 0) return;
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0 || ::lseek(fd_, 0, SEEK_SET) < 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        const std::string name = fileName_;
        fileName_.clear();
        throw ExceptionQVX(FormatText("%s %s", SystemMessage(err), name));
    }
    size_ = end;
}

size_t TQVX_BinaryFileReader::ReadBlock(void* buffer, size_t count) {
    if (fd_ < 0 || count == 0) return 0;
    ssize_t n;
    do {
        n = ::read(fd_, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw ExceptionQVX(FormatText("Error reading file %s", fileName_));
    position_ += n;
    return static_cast<size_t>(n);
}

void TQVX_BinaryFileReader::CopyToFile(const std::string& target) {
    TQVX_BinaryFileWriter writer(target, nullptr, 0);
    CopyTo(writer);
    writer.Close();
}

void TQVX_BinaryFileReader::CopyTo(TQVX_BinaryFileWriter& writer) {
    Name = WExtractFileName(writer.FileName());
    StartProgress(size_);
    std::vector<uint8_t> block(kCopyBlock);
    while (!TQVX_BinaryFileReader::Eof()) {
        const size_t n = ReadBlock(block.data(), block.size());
        if (n == 0) break;  // the file shrank under us
        writer.Write(block.data(), n);
        Progress(position_);
    }
}

// --- TQVX_BinaryFileWriter --------------------------------------------------

TQVX_BinaryFileWriter::TQVX_BinaryFileWriter(const std::string& fileName, TXNV_Database* database, int mode)
    : TQVX_FileIO(database, mode), buffer_(kFileBufferSize) {
    TQVX_BinaryFileWriter::Open(fileName);
}

TQVX_BinaryFileWriter::~TQVX_BinaryFileWriter() {
    if (fd_ >= 0) {
        try {
            Flush();
        } catch (...) {
            // Reported by Close(); a destructor cannot.
        }
    }
}

void TQVX_BinaryFileWriter::Open(const std::string& fileName) {
    used_ = 0;
    OpenWith(fileName, Mode != 0 ? (O_RDWR | O_CREAT) : (O_RDWR | O_CREAT | O_TRUNC));
    position_ = 0;
    size_ = 0;
    if (fd_ < 0 || Mode == 0) return;
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) RaiseSystem(errno);
    position_ = size_ = end;
}

void TQVX_BinaryFileWriter::Flush() {
    if (used_ == 0) return;
    const size_t n = used_;
    used_ = 0;
    WriteDirect(buffer_.data(), n);
}

void TQVX_BinaryFileWriter::Write(const void* buffer, size_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const size_t room = buffer_.size() - used_;
        const size_t n = std::min(room, count);
        std::memcpy(buffer_.data() + used_, p, n);
        used_ += n;
        p += n;
        count -= n;
        if (used_ == buffer_.size()) Flush();
    }
}

void TQVX_BinaryFileWriter::WriteDirect(const void* buffer, size_t count) {
    if (fd_ < 0) {
        if (count == 0) return;
        throw ExceptionQVX(FormatText("Error writing file %s", fileName_));
    }
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        const ssize_t n = ::write(fd_, p, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            throw ExceptionQVX(FormatText("Error writing file %s: %s", fileName_, SystemMessage(err)));
        }
        position_ += n;
        p += n;
        count -= static_cast<size_t>(n);
    }
}

void TQVX_BinaryFileWriter::WriteStr(std::string_view text) { Write(text.data(), text.size()); }

void TQVX_BinaryFileWriter::WriteStrW(std::string_view text) {
    EncodeUtf16(text, [this](const uint8_t* bytes, size_t count) { Write(bytes, count); });
}

void TQVX_BinaryFileWriter::AppendFile(const std::string& fileName) {
    TQVX_BinaryFileReader reader(fileName);
    Flush();
    StartProgress(reader.Size() / static_cast<int64_t>(kAppendBlock) + 1);
    std::vector<uint8_t> block(kAppendBlock);
    while (!reader.Eof()) {
        const size_t n = reader.ReadBlock(block.data(), block.size());
        if (n == 0) break;
        WriteDirect(block.data(), n);
        ProgressStep();
    }
    ReportProgress(100);
}

// --- TQVX_TextFileReader ----------------------------------------------------

TQVX_TextFileReader::TQVX_TextFileReader(const std::string& fileName, TXNV_Database* database, int mode)
    : TQVX_BinaryFileReader(std::string(), database, mode), buf_(kFileBufferSize) {
    TQVX_TextFileReader::Open(fileName);
}

void TQVX_TextFileReader::ResetBuffer() { pos_ = end_ = 0; }

void TQVX_TextFileReader::Open(const std::string& fileName) {
    eof_ = false;
    ResetBuffer();
    TQVX_BinaryFileReader::Open(fileName);
    if (size_ == 0) eof_ = true;
    lines_ = 0;
}

void TQVX_TextFileReader::Seek(int origin, int64_t offset) {
    TQVX_FileIO::Seek(origin, offset);
    eof_ = TQVX_BinaryFileReader::Eof();
    ResetBuffer();
    // Back at the start (a reader that looked at the first line to tell the
    // file's kind), the lines are counted from the first again.
    if (Position() == 0) lines_ = 0;
}

bool TQVX_TextFileReader::Refill() {
    ResetBuffer();
    if (fd_ < 0 || TQVX_BinaryFileReader::Eof()) {
        eof_ = true;
        return false;
    }
    const size_t n = ReadBlock(buf_.data(), buf_.size());
    if (n == 0) {
        eof_ = true;
        return false;
    }
    end_ = n;
    return true;
}

void TQVX_TextFileReader::ReadLine(std::string& line) {
    if (eof_) throw ExceptionQVX("Reading after EOF");
    line.clear();
    for (;;) {
        if (pos_ == end_ && !Refill()) break;
        const uint8_t* b = buf_.data() + pos_;
        const size_t avail = end_ - pos_;
        const void* lf = std::memchr(b, '\n', avail);
        const size_t take = lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - b) + 1 : avail;
        try {
            line.append(reinterpret_cast<const char*>(b), take);
        } catch (const std::exception&) {
            throw ExceptionQVX(FormatText("len = %d blen = %d pos = %d", static_cast<int64_t>(line.size() + take),
                                          static_cast<int64_t>(take), static_cast<int64_t>(pos_)));
        }
        pos_ += take;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            // The CR may have come at the end of the previous buffer.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            break;
        }
    }
    if (pos_ == end_ && !eof_) Refill();
    if (lines_ == 0) text::EraseUtf8Bom(line);
    lastLine_ = line;
    ++lines_;
}

bool TQVX_TextFileReader::NextByte(uint8_t& b) {
    if (pos_ == end_ && !Refill()) return false;
    b = buf_[pos_++];
    return true;
}

void TQVX_TextFileReader::ReadLineW(std::string& line) {
    if (eof_) throw ExceptionQVX("Reading after EOF");
    std::u16string units;
    for (;;) {
        uint8_t lo = 0, hi = 0;
        if (!NextByte(lo)) break;
        if (!NextByte(hi)) break;  // an odd last byte is no code unit
        const auto u = static_cast<char16_t>(bigEndian_ ? (lo << 8) | hi : lo | (hi << 8));
        if (u == u'\n') {
            if (!units.empty() && units.back() == u'\r') units.pop_back();
            break;
        }
        units.push_back(u);
    }
    if (pos_ == end_ && !eof_) Refill();
    line = text::Utf16ToUtf8(units);
    ++lines_;
}

char TQVX_TextFileReader::ReadDataLine(std::string& line) {
    for (;;) {
        ReadLine(line);
        if (line.empty()) return 0;
        if (line[0] != '!' && line[0] != '#') return line[0];
        if (eof_) {
            line.clear();
            return 0;
        }
    }
}

std::vector<std::string> TQVX_TextFileReader::SplitFields(std::string_view line) { return SplitToVariants(line, " ", true); }

std::vector<std::string> TQVX_TextFileReader::SplitFixedFields(std::string_view line, std::span<const int> offsets) {
    return SplitAtOffsets(line, offsets);
}

std::vector<std::string> TQVX_TextFileReader::ReadFields() { return SplitFields(ReadLine()); }

std::vector<std::string> TQVX_TextFileReader::ReadFixedFields(std::span<const int> offsets) {
    return SplitFixedFields(ReadLine(), offsets);
}

std::vector<std::string> TQVX_TextFileReader::ReadFieldsD() { return SplitFields(FortranToE(ReadLine())); }

std::vector<std::string> TQVX_TextFileReader::ReadFixedFieldsD(std::span<const int> offsets) {
    return SplitFixedFields(FortranToE(ReadLine()), offsets);
}

bool TQVX_TextFileReader::IsUnicode() {
    const int64_t saved = position_ - static_cast<int64_t>(end_ - pos_), lines = lines_;
    Seek(0, 0);
    uint8_t bom[2] = {0, 0};
    const size_t n = ReadBlock(bom, 2);
    const bool unicode = n == 2 && ((bom[0] == 0xFF && bom[1] == 0xFE) || (bom[0] == 0xFE && bom[1] == 0xFF));
    bigEndian_ = unicode && bom[0] == 0xFE;
    if (!unicode) {
        Seek(0, saved);
        lines_ = lines;
    } else {
        eof_ = TQVX_BinaryFileReader::Eof();
    }
    return unicode;
}

bool TQVX_TextFileReader::HasUTF8BOM() {
    const int64_t saved = position_ - static_cast<int64_t>(end_ - pos_), lines = lines_;
    Seek(0, 0);
    uint8_t bom[3] = {0, 0, 0};
    const size_t n = ReadBlock(bom, 3);
    Seek(0, saved);
    lines_ = lines;
    return n == 3 && bom[0] == 0xEF && bom[1] == 0xBB && bom[2] == 0xBF;
}

// --- TQVX_TextFileWriter ----------------------------------------------------

TQVX_TextFileWriter::TQVX_TextFileWriter(const std::string& fileName, TXNV_Database* database, int mode)
    : TQVX_BinaryFileWriter(fileName, database, mode) {}

void TQVX_TextFileWriter::WriteStr(std::string_view text) {
    TQVX_BinaryFileWriter::WriteStr(text);
    TQVX_BinaryFileWriter::WriteStr("\r\n");
}

void TQVX_TextFileWriter::WriteStrW(std::string_view text) {
    TQVX_BinaryFileWriter::WriteStrW(text);
    TQVX_BinaryFileWriter::WriteStrW("\r\n");
}

// --- free functions ---------------------------------------------------------

void CopyFileBuffered(const std::string& source, const std::string& target, progress::Report onProgress) {
    TQVX_BinaryFileReader reader(source);
    reader.OnProgress = std::move(onProgress);
    reader.CopyToFile(target);
}

int64_t GetFileSize64(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return st.st_size;
}

void SaveStringToFile(const std::string& fileName, std::string_view text, bool append) {
    TQVX_BinaryFileWriter writer(fileName, nullptr, append ? 1 : 0);
    writer.WriteStr(text);
    writer.Close();
}

// --- TFileStreamW -------------------------------------------------------------

TFileStreamW::TFileStreamW(const std::string& fileName, uint16_t mode) {
    int flags = 0;
    if (mode == 0xFFFF) {
        flags = O_RDWR | O_CREAT | O_TRUNC;
    } else {
        const int access = mode & 3;
        const int share = mode & 0xF0;
        if (access > 2 || share > 0x40) {
            throw ExceptionQVX(
                FormatText("Error creating file %s %s", std::filesystem::absolute(fileName).string(), SystemMessage(EINVAL)));
        }
        flags = access == 0 ? O_RDONLY : (access == 1 ? O_WRONLY : O_RDWR);
    }
    fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        const int err = errno;
        std::error_code ec;
        throw ExceptionQVX(
            FormatText("Error creating file %s %s", std::filesystem::absolute(fileName, ec).string(), SystemMessage(err)));
    }
}

TFileStreamW::~TFileStreamW() {
    if (fd_ >= 0) ::close(fd_);
}

size_t TFileStreamW::Read(void* buffer, size_t count) {
    ssize_t n;
    do {
        n = ::read(fd_, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) throw ExceptionQVX(FormatText("Error reading file: %s", SystemMessage(errno)));
    return static_cast<size_t>(n);
}

size_t TFileStreamW::Write(const void* buffer, size_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw ExceptionQVX(FormatText("Error writing file: %s", SystemMessage(n < 0 ? errno : ENOSPC)));
        done += static_cast<size_t>(n);
    }
    return done;
}

int64_t TFileStreamW::Seek(int64_t offset, int origin) {
    const int whence = origin == 1 ? SEEK_CUR : (origin == 2 ? SEEK_END : SEEK_SET);
    return ::lseek(fd_, static_cast<off_t>(offset), whence);
}

int64_t TFileStreamW::Size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
}

}  // namespace qvx
