// Event messages that a receiver mixes into its data: "==", three hex digits
// L and L bytes (time of day in ms, little-endian 32-bit, the event kind,
// the event text and the native log's 8-bit checksum).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qvx {

struct RFreeEventQRL {
    uint32_t TimeOfDayMs = 0;
    uint8_t Kind = 0;
    std::string Text;
};

enum class EventSearch { None, Incomplete, Found };

// Looks for the first event message with a good checksum in data. Found:
// offset and length give its place. Incomplete: a candidate at offset
// needs more bytes (nothing behind it was searched). Candidates with bad
// length digits or a bad checksum are skipped and stay in the data.
EventSearch FindEventMessage(std::span<const uint8_t> data, size_t& offset, size_t& length, RFreeEventQRL& event);

// A whole event message, for tests and test receivers.
std::string MakeEventMessage(uint32_t timeOfDayMs, uint8_t kind, const std::string& text);

}  // namespace qvx
