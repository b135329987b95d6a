// RIFF WAVE reading for the speech recogniser: PCM 8/16/24/32-bit or 32-bit
// float, any channel count and rate, mixed to mono and resampled to 16 kHz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvx::wav {

// False (with a reason) for anything that is no WAVE file of those kinds.
bool DecodeMono16k(const uint8_t* data, size_t size, std::vector<int16_t>& out, std::string& error);
bool ReadMono16k(const std::string& path, std::vector<int16_t>& out, std::string& error);

}  // namespace qvx::wav
