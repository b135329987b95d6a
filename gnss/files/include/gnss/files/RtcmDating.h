// The date of a recorded RTCM 3 stream from what it carries: observation
// messages give only a time of week (GLONASS a time of day), so the week
// comes from the stream's ephemerides (Galileo's and BeiDou's weeks are
// whole for decades, GPS, QZSS and NavIC weeks repeat every 1024 weeks:
// there the file time only settles which era, the latest not after it),
// GLONASS ephemerides give the day within their four-year interval, and the
// first epoch is placed in the week nearest the first ephemeris' reference
// time. A stream without ephemerides is dated by its file time, its first
// epoch in the week before it. The result says which date was chosen and why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvx::rtcm {

struct StreamDating {
    int64_t FirstEpoch = 0;  // GPS ticks of the first observation epoch (0: none found)
    int64_t Reference = 0;   // the time to read the stream from: the first epoch, else the ephemeris or file time
    bool FromContent = false;
    std::string How;
};

// data: the first part of the stream (the caller bounds it); fileTime and
// the slack of a local file clock, both in GPS ticks; leapSeconds at the
// file time.
StreamDating DateStream(const uint8_t* data, size_t size, int64_t fileTime, int64_t slack, int leapSeconds);

// A recorded file dated so: its first 8 MiB read (a station's ephemerides
// come every few minutes), fileTime its time of writing in GPS ticks (a local
// clock up to 14 h off), the leap seconds at that time. A file that cannot be
// read dates by the file time alone.
StreamDating DateRecordedFile(const std::string& path, int64_t fileTime);
// The time a file was last written, in GPS ticks; 0 where it cannot be read.
int64_t FileWriteTime(const std::string& path);

}  // namespace qvx::rtcm
