/*
 * Unpacks gzip, bzip2 and compress data from a file or from memory and hands the result to a sink
 * in blocks. PackingOf recognises the format from the first bytes; Decode and DecodeBytes wrap the
 * source in an Input, and DecodeInput passes it to the decoder for that format. Each decoder pulls
 * blocks from the Input and ends with Done, with Stopped when the sink returns false, or with
 * Damaged and a reason. The sink may have received data before Damaged is returned, so a caller
 * must treat that data as incomplete. UnpackFile builds on Decode with a sink that writes a new
 * file, enforces size limits and removes the file on failure.
 */
#include "utils/Unpack.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace unpack {
namespace fs = std::filesystem;

namespace {

// Size of a read from the source, and the largest block Output gives to a sink.
constexpr size_t kBlock = 256 * 1024;

// The packed file, or packed bytes in memory, read block by block.
class Input {
public:
    explicit Input(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    // Keeps a view only, so the bytes must outlive the Input.
    explicit Input(std::string_view bytes) : bytes_(bytes), inMemory_(true) {}
    ~Input() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    bool Opened() const { return inMemory_ || fd_ >= 0; }
    // The next block; empty at the end (or on a read error, then failed()).
    size_t Read(unsigned char* to, size_t n) {
        if (inMemory_) {
            n = std::min(n, bytes_.size());
            if (n > 0) std::memcpy(to, bytes_.data(), n);
            bytes_.remove_prefix(n);
            return n;
        }
        for (;;) {
            const ssize_t got = ::read(fd_, to, n);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) failed_ = true;
            return got > 0 ? static_cast<size_t>(got) : 0;
        }
    }
    bool Failed() const { return failed_; }

private:
    int fd_ = -1;
    std::string_view bytes_;
    bool inMemory_ = false;
    bool failed_ = false;
};

// Collects output into blocks for the sink.
class Output {
public:
    explicit Output(const Sink& sink) : sink_(sink) { block_.reserve(kBlock); }
    bool Put(const char* p, size_t n) {
        while (n > 0) {
            // Never 0, because a block that becomes full is flushed at once; the loop therefore
            // moves on in each round.
            const size_t room = kBlock - block_.size();
            const size_t k = std::min(room, n);
            block_.append(p, k);
            p += k;
            n -= k;
            if (block_.size() == kBlock && !Flush()) return false;
        }
        return true;
    }
    // Returns false when the sink wants no more; the block is emptied either way. An empty block
    // does not reach the sink.
    bool Flush() {
        if (block_.empty()) return true;
        const bool go = sink_(block_.data(), block_.size());
        block_.clear();
        return go;
    }

private:
    // A reference, so the sink must outlive this object.
    const Sink& sink_;
    std::string block_;
};

Outcome Damaged(std::string& why, const char* what) {
    why = what;
    return Outcome::Damaged;
}

// Unpacks all gzip members that follow one another as one output. inMember starts as true, so an
// empty input counts as data that end early, while after a complete member the end of input is
// Done.
Outcome Gunzip(Input& in, const Sink& sink, std::string& why) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer, and check the
    // trailer.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Damaged(why, "gzip data cannot be unpacked here");
    // Releases zlib's state on every return below; z is declared earlier and so still exists when
    // this runs.
    std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, inflateEnd);
    std::vector<unsigned char> buf(kBlock), out(kBlock);
    size_t have = 0;
    bool eof = false, inMember = true;
    for (;;) {
        if (z.avail_in == 0 && !eof) {
            have = in.Read(buf.data(), buf.size());
            // Checked before eof is set, or a read error would be reported as data that end early.
            if (in.Failed()) return Damaged(why, "the gzip file cannot be read");
            eof = have == 0;
            z.next_in = buf.data();
            z.avail_in = static_cast<uInt>(have);
        }
        if (!inMember) {
            // After a member: another one, or the end (trailing zeros or
            // other bytes are passed over, as gzip does).
            if (z.avail_in == 0 && eof) return Outcome::Done;
            if (z.avail_in == 0) continue;
            // The test on the first byte comes alone because only one byte is certain to be there.
            if (z.next_in[0] != 0x1F) return Outcome::Done;
            if (z.avail_in < 2 && !eof) {
                // the mark split across reads: keep its first byte in front of the next block
                const unsigned char first = z.next_in[0];
                // Reads behind a free first place in buf. The byte was saved beforehand, as it may
                // lie in the area this read overwrites.
                have = in.Read(buf.data() + 1, buf.size() - 1);
                buf[0] = first;
                eof = have == 0;
                z.next_in = buf.data();
                z.avail_in = static_cast<uInt>(have + 1);
            }
            if (z.avail_in < 2 || z.next_in[1] != 0x8B) return Outcome::Done;
            // Readies the same state for the next member and leaves the unread input in place, so
            // the header is read again by inflate.
            inflateReset(&z);
            inMember = true;
        }
        if (z.avail_in == 0 && eof) return Damaged(why, "the gzip data end early");
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible in this call, so it does not count
        // as damage here.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return Damaged(why, "damaged gzip data");
        const size_t got = out.size() - z.avail_out;
        // Output is handed on before the end of the member is acted upon, since the last call can
        // return data together with Z_STREAM_END.
        if (got > 0 && !sink(reinterpret_cast<const char*>(out.data()), got)) return Outcome::Stopped;
        if (rc == Z_STREAM_END) inMember = false;
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && eof) return Damaged(why, "the gzip data end early");
    }
}

// Follows the same pattern as Gunzip for bzip2 streams joined end to end, but has to set the
// library up anew for each stream.
Outcome Bunzip2(Input& in, const Sink& sink, std::string& why) {
    bz_stream s{};
    if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return Damaged(why, "bzip2 data cannot be unpacked here");
    // Ends the library's state on every return. The flag on is false while no state exists, so a
    // failed new start does not end it a second time.
    struct End {
        bz_stream* s;
        bool on = true;
        ~End() {
            if (on) BZ2_bzDecompressEnd(s);
        }
    } end{&s};
    std::vector<char> buf(kBlock), out(kBlock);
    bool eof = false, inStream = true;
    for (;;) {
        if (s.avail_in == 0 && !eof) {
            const size_t have = in.Read(reinterpret_cast<unsigned char*>(buf.data()), buf.size());
            if (in.Failed()) return Damaged(why, "the bzip2 file cannot be read");
            eof = have == 0;
            s.next_in = buf.data();
            s.avail_in = static_cast<unsigned>(have);
        }
        if (!inStream) {
            if (s.avail_in == 0 && eof) return Outcome::Done;
            if (s.avail_in == 0) continue;
            // Other bytes after a complete stream are passed over; a "B" is taken as the start of
            // another stream.
            if (s.next_in[0] != 'B') return Outcome::Done;
            // bzip2 has no reset call, so the state is ended and made again. next_in and avail_in
            // belong to s itself and still point to the unread input.
            BZ2_bzDecompressEnd(&s);
            end.on = false;
            if (BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return Damaged(why, "bzip2 data cannot be unpacked here");
            end.on = true;
            inStream = true;
            continue;
        }
        if (s.avail_in == 0 && eof) return Damaged(why, "the bzip2 data end early");
        s.next_out = out.data();
        s.avail_out = static_cast<unsigned>(out.size());
        const int rc = BZ2_bzDecompress(&s);
        if (rc != BZ_OK && rc != BZ_STREAM_END) return Damaged(why, "damaged bzip2 data");
        const size_t got = out.size() - s.avail_out;
        if (got > 0 && !sink(out.data(), got)) return Outcome::Stopped;
        // The stream's last output has gone to the sink by now; the next round looks for another
        // stream.
        if (rc == BZ_STREAM_END) inStream = false;
    }
}

// The LZW of compress(1): codes of 9 to maxbits bits, least significant bit
// first, written in groups of eight codes; a change of width or a clear
// code skips the rest of its group. The packed bytes are held in a window
// that slides over the file.
Outcome Uncompress(Input& in, const Sink& sink, std::string& why) {
    std::vector<unsigned char> window;
    uint64_t base = 0;  // the file offset of window[0]
    bool eof = false;
    // Makes the window hold the bytes up to offset end (exclusive) where the file has them.
    const auto hold = [&](uint64_t from, uint64_t end) {
        if (from > base + (4u << 20)) {
            const size_t drop = static_cast<size_t>(std::min<uint64_t>(from - base, window.size()));
            window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(drop));
            base += drop;
        }
        while (!eof && base + window.size() < end) {
            const size_t old = window.size();
            window.resize(old + kBlock);
            const size_t got = in.Read(window.data() + old, kBlock);
            window.resize(old + got);
            eof = got == 0;
        }
    };
    hold(0, 3);
    if (in.Failed()) return Damaged(why, "the compress file cannot be read");
    if (window.size() < 3 || window[0] != 0x1F || window[1] != 0x9D) return Damaged(why, "no compress data");
    // The third header byte holds the largest code width in its low five bits and, in its top bit,
    // whether code 256 clears the table.
    const int maxbits = window[2] & 0x1F;
    const bool block = (window[2] & 0x80) != 0;
    if (maxbits < 9 || maxbits > 16) return Damaged(why, "compress data of an unknown code width");
    const int maxmaxcode = 1 << maxbits;
    // Together these form the string table: an entry is the string of the code in prefix followed
    // by the byte in suffix. Codes below 256 stand for themselves.
    std::vector<uint16_t> prefix(static_cast<size_t>(maxmaxcode));
    std::vector<uint8_t> suffix(static_cast<size_t>(maxmaxcode));
    for (int i = 0; i < 256; ++i) suffix[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    Output out(sink);
    std::vector<char> stack;
    // the groups count from the first code, after the three bytes of the header
    uint64_t pos = 24, segment = 24;
    int width = 9;
    int maxcode = (1 << width) - 1;
    // With clearing in use, 256 is reserved for the clear code and the first entry is 257.
    int freeEntry = block ? 257 : 256;
    int oldcode = -1;
    char finchar = 0;
    // Rounds pos up to a whole group of eight codes counted from segment. Ten codes of 9 bits are
    // 90 bits and a group is 72, so pos moves to 144. It uses the current width, so it must run
    // before the width changes.
    const auto align = [&] {
        const uint64_t n = static_cast<uint64_t>(width) * 8;
        pos = segment + (pos - segment + n - 1) / n * n;
        segment = pos;
    };
    for (;;) {
        if (freeEntry > maxcode && width < maxbits) {
            align();
            ++width;
            // At full width the limit is one higher, a value freeEntry can reach but not pass, so
            // the table being full causes no further widening.
            maxcode = width == maxbits ? maxmaxcode : (1 << width) - 1;
        }
        // Asks for two bytes beyond the code, as the loop below gathers three bytes from the one
        // that holds its first bit.
        hold(pos / 8, (pos + static_cast<uint64_t>(width) + 7) / 8 + 2);
        if (in.Failed()) return Damaged(why, "the compress file cannot be read");
        // The format has no end mark; fewer bits left than one code mean the normal end.
        if (pos + static_cast<uint64_t>(width) > (base + window.size()) * 8) break;
        uint32_t word = 0;
        // Three bytes always suffice: up to 7 bits before the code and 16 of the code make 23.
        // Bytes past the end of the file count as zero.
        for (int k = 0; k < 3; ++k) {
            const uint64_t at = pos / 8 + static_cast<uint64_t>(k) - base;
            if (at < window.size()) word |= static_cast<uint32_t>(window[static_cast<size_t>(at)]) << (8 * k);
        }
        int code = static_cast<int>((word >> (pos % 8)) & ((1u << width) - 1));
        pos += static_cast<uint64_t>(width);
        // The first code has no predecessor, so it must be a plain byte and adds no entry to the
        // table.
        if (oldcode == -1) {
            if (code >= 256) return Damaged(why, "damaged compress data");
            finchar = static_cast<char>(code);
            oldcode = code;
            if (!out.Put(&finchar, 1)) return Outcome::Stopped;
            continue;
        }
        if (code == 256 && block) {
            // Set to 256, not 257, because the next code still adds an entry built on the old
            // predecessor. That entry lands on the clear code's own place, where it is never
            // looked up, and the useful ones start at 257 again.
            freeEntry = 256;
            align();
            width = 9;
            maxcode = (1 << width) - 1;
            continue;
        }
        const int incode = code;
        stack.clear();
        // A code may name the entry that is only now being made: its string is the previous one
        // plus that string's first byte. With "aaa" in block mode the codes are 97 and 257; 257
        // equals freeEntry, so "a" is pushed and 97 expanded, which gives "aa". Any higher code
        // cannot occur in sound data.
        if (code >= freeEntry) {
            if (code > freeEntry) return Damaged(why, "damaged compress data");
            stack.push_back(finchar);
            code = oldcode;
        }
        // Walks from the last byte to the first, which is why the stack is reversed afterwards. It
        // ends because an entry that can be reached refers to a lower code.
        while (code >= 256) {
            stack.push_back(static_cast<char>(suffix[static_cast<size_t>(code)]));
            code = prefix[static_cast<size_t>(code)];
        }
        finchar = static_cast<char>(suffix[static_cast<size_t>(code)]);
        stack.push_back(finchar);
        std::reverse(stack.begin(), stack.end());
        if (!out.Put(stack.data(), stack.size())) return Outcome::Stopped;
        // A full table stays as it is until a clear code arrives.
        if (freeEntry < maxmaxcode) {
            prefix[static_cast<size_t>(freeEntry)] = static_cast<uint16_t>(oldcode);
            suffix[static_cast<size_t>(freeEntry)] = static_cast<uint8_t>(finchar);
            ++freeEntry;
        }
        // Takes the code as read, since code itself has been walked down to a plain byte.
        oldcode = incode;
    }
    return out.Flush() ? Outcome::Done : Outcome::Stopped;
}

}  // namespace

// Each test checks the length first, so a short or empty start gives None. Zip is recognised here,
// though DecodeInput refuses it.
Packing PackingOf(std::string_view start) {
    const auto* b = reinterpret_cast<const unsigned char*>(start.data());
    const size_t n = start.size();
    if (n >= 2 && b[0] == 0x1F && b[1] == 0x8B) return Packing::Gzip;
    if (n >= 3 && b[0] == 0x1F && b[1] == 0x9D) return Packing::Compress;
    if (n >= 4 && b[0] == 'B' && b[1] == 'Z' && b[2] == 'h' && b[3] >= '1' && b[3] <= '9') return Packing::Bzip2;
    if (n >= 4 && b[0] == 'P' && b[1] == 'K' && b[2] == 3 && b[3] == 4) return Packing::Zip;
    return Packing::None;
}

const char* PackingName(Packing p) {
    switch (p) {
        case Packing::Gzip:
            return "gzip";
        case Packing::Compress:
            return "compress";
        case Packing::Bzip2:
            return "bzip2";
        case Packing::Zip:
            return "zip";
        case Packing::None:
            break;
    }
    return "";
}

namespace {

Outcome DecodeInput(Input& in, Packing packing, const Sink& sink, std::string& why) {
    switch (packing) {
        case Packing::Gzip:
            return Gunzip(in, sink, why);
        case Packing::Bzip2:
            return Bunzip2(in, sink, why);
        case Packing::Compress:
            return Uncompress(in, sink, why);
        case Packing::Zip:
        case Packing::None:
            break;
    }
    why = "not packed with gzip, bzip2 or compress";
    return Outcome::Damaged;
}

}  // namespace

Outcome Decode(const fs::path& path, Packing packing, const Sink& sink, std::string& why) {
    Input in(path);
    if (!in.Opened()) {
        // errno comes from the open in Input's constructor, so no other system call may be placed
        // between the two.
        why = std::string("cannot be read: ") + std::strerror(errno);
        return Outcome::Damaged;
    }
    return DecodeInput(in, packing, sink, why);
}

Outcome DecodeBytes(std::string_view packed, Packing packing, const Sink& sink, std::string& why) {
    Input in(packed);
    return DecodeInput(in, packing, sink, why);
}

// Returns an empty string on success and otherwise the reason, with the new file removed. On
// success the bytes taken from held stay taken; on failure they are given back. held may be null.
std::string UnpackFile(const fs::path& from, Packing packing, const fs::path& to, const microzip::Unzipper::Limits& limits,
                       Held* held) {
    std::error_code ec;
    const uint64_t packed = fs::file_size(from, ec);
    // A limit of 0 means none.
    uint64_t bound = limits.maxTotalBytes ? limits.maxTotalBytes : UINT64_MAX;
    std::string pastBound = "it unpacks to more than " + std::to_string(bound >> 20) + " MiB";
    // The division keeps packed * maxRatio from overflowing.
    if (limits.maxRatio && !ec && packed <= (UINT64_MAX >> 1) / limits.maxRatio) {
        // The ratio bound is at least 1 MiB, so small files may expand strongly: 10 KiB at a ratio
        // of 50 would allow 500 KiB and gets 1 MiB. The lower of the two bounds counts, and
        // pastBound is changed along with it.
        const uint64_t ratioBound = std::max<uint64_t>(packed * limits.maxRatio, 1u << 20);
        if (ratioBound < bound) {
            bound = ratioBound;
            pastBound = "it unpacks to more than " + std::to_string(limits.maxRatio) + " times its size";
        }
    }
    // O_EXCL refuses a path that already exists, so the removal on failure concerns a file made by
    // this call.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return "the unpacked file " + to.string() + " cannot be made: " + std::strerror(errno);
    uint64_t written = 0;
    std::string failure;
    const Sink sink = [&](const char* p, size_t n) {
        // Written as a subtraction because written + n could overflow; written never exceeds
        // bound, so the difference cannot wrap.
        if (n > bound - written) {
            failure = pastBound;
            return false;
        }
        if (held && !held->Take(n)) {
            failure = "unpacking it passes " + held->Of()->Text();
            return false;
        }
        // Counted after Take and before writing, so written equals what was taken from held even
        // when a write fails halfway.
        written += n;
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // A write that returns 0 sets no errno, so it is reported as a full disk.
                failure = std::string("the unpacked file cannot be written: ") + std::strerror(w < 0 ? errno : ENOSPC);
                return false;
            }
            p += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    };
    std::string why;
    const Outcome o = Decode(from, packing, sink, why);
    // The close stands first in the condition so that it runs whatever the outcome. Its error
    // counts only when all else went well, as it can reveal a write that failed late.
    if (::close(fd) != 0 && failure.empty() && o == Outcome::Done)
        failure = std::string("the unpacked file cannot be written: ") + std::strerror(errno);
    // For Stopped the sink has already set failure; for Damaged the reason comes from the decoder.
    if (o == Outcome::Damaged) failure = why;
    if (!failure.empty()) {
        fs::remove(to, ec);
        if (held) held->Give(written);
    }
    return failure;
}

}  // namespace unpack
