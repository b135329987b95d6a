// gzip members in and out of memory, for product files kept packed (RINEX
// clock files in a project) and the packed files the tools are given.
// Method: zlib with the gzip wrapper; unpacked by the foundation's one
// decoder (utils/Unpack.h), concatenated members read as one text and bytes
// after the last member passed over, as gzip does.
// Limits: what memory holds, or the caller's bound on the unpacked size; a
// member cut short or damaged is refused.
#pragma once

#include <string>
#include <string_view>

namespace gnss::files {

// The text of gzip data; false with a message (naming `name`) when the data
// are damaged, end early or unpack to more than maxBytes.
bool Gunzip(std::string_view packed, std::string& text, std::string& error, const std::string& name = "data",
            size_t maxBytes = std::string::npos);

// One gzip member holding `text`.
std::string Gzip(std::string_view text);

}  // namespace gnss::files
