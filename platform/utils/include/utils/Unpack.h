// Unpacking of the single-stream packings in this process: gzip (members
// one after another read as one text), bzip2 (streams likewise) and the
// LZW of compress (.Z), over zlib, libbz2 and a decoder of our own. Bytes
// come out block by block to a sink, so a caller holds no more than a block;
// a file unpacked to disk is counted as it is written against the bounds of
// a file from outside and the job's budget, and stops at them.
#pragma once

#include "utils/UnpackBudget.h"
#include "utils/Unzipper.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace unpack {

enum class Packing : uint8_t { None, Gzip, Compress, Bzip2, Zip };

// The packing told by a file's first bytes (four serve).
Packing PackingOf(std::string_view head);
// "gzip", "compress", "bzip2", "zip", "" for none.
const char* PackingName(Packing p);

// Receives each unpacked block; returns false to stop there (no error).
using Sink = std::function<bool(const char* data, size_t n)>;

enum class Outcome { Done, Stopped, Damaged };

// Unpacks the stream packings from the file at path into sink. Damaged
// (why says how: "damaged gzip data", "the compress data end early") when
// the data cannot be unpacked to their end; Stopped when the sink said so.
// Zip is none of these (see Unzipper): Damaged.
Outcome Decode(const std::filesystem::path& path, Packing packing, const Sink& sink, std::string& why);
// As Decode, from packed bytes in memory (a product a project keeps packed).
Outcome DecodeBytes(std::string_view packed, Packing packing, const Sink& sink, std::string& why);

// Unpacks the file at from (gzip, bzip2 or compress) into a new file to
// (created exclusively, mode 0600), counting every byte written against
// limits (maxTotalBytes, and maxRatio times the packed size beyond 1 MiB)
// and against held's budget. "" when it was unpacked whole; else the reason
// (what was written is removed again): "unpacks to more than 1000 times its
// size", "unpacking it passes the job's unpacking budget of 2048 MiB",
// "damaged gzip data".
std::string UnpackFile(const std::filesystem::path& from, Packing packing, const std::filesystem::path& to,
                       const microzip::Unzipper::Limits& limits, Held* held);

}  // namespace unpack
