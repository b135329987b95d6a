// The station messages of RTCM 3, read and written: 1005 and 1006 (the
// antenna reference point, Earth-centred to 0.1 mm, with the antenna height
// in 1006), 1007, 1008 and 1033 (antenna and receiver descriptors). Plain
// structures, no database.
//
// Accuracy: the reference point to 0.1 mm, the antenna height to 0.1 mm
// (the messages' resolution).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qvx {

struct RtcmStationBlock {
    int MessageNumber = 0, StationId = 0, ItrfYear = 0;
    int Gps = 0, Glonass = 0, Galileo = 0, ReferenceStation = 0;
    double X = 0;
    int SingleOscillator = 0;
    double Y = 0, Z = 0;
    double AntennaHeight = 0;
};

struct RtcmDescriptorBlock {
    int MessageNumber = 0, StationId = 0;
    std::string AntennaDescriptor;
    int SetupId = 0;
    std::string AntennaSerial, ReceiverType, Firmware, ReceiverSerial;
};

// 1013 system parameters: the UTC date and time of the message (whole, as
// the modified Julian day and the second of the day), the leap seconds, and
// the messages the station sends with their intervals.
struct RtcmSystemParameters {
    int StationId = 0;
    int Mjd = 0;          // modified Julian day, UTC
    int SecondOfDay = 0;  // UTC
    int LeapSeconds = 0;
    struct Message {
        int Number = 0;
        bool Synchronous = false;
        double Interval = 0;  // seconds
    };
    std::vector<Message> Messages;
};

namespace rtcm {

bool DecodeSystemParameters(std::span<const uint8_t> payload, RtcmSystemParameters& out);
std::vector<uint8_t> EncodeSystemParameters(const RtcmSystemParameters& p);

// 1005 or 1006; false when cut short. A 1005 keeps the given block's
// antenna height (it sends none).
bool DecodeStation(std::span<const uint8_t> payload, RtcmStationBlock& out);
// 1007, 1008 or 1033; false when cut short. A 1007 keeps the given block's
// antenna serial number (it sends none).
bool DecodeDescriptor(std::span<const uint8_t> payload, RtcmDescriptorBlock& out);
// The payload of the block's message number (1005 or 1006; 1007, 1008 or 1033).
std::vector<uint8_t> EncodeStation(const RtcmStationBlock& block);
std::vector<uint8_t> EncodeDescriptor(const RtcmDescriptorBlock& block);

}  // namespace rtcm
}  // namespace qvx
