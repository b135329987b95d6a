// CMR and CMR+ correction streams as receivers record them into their logs,
// read as a stream without a database: for the desktop's import (files and
// the sources embedded in native logs).
//
// Method. A frame is STX (0x02), a status byte of 0, the type, the data
// length, the data, a checksum (the sum of status to data end, modulo 256)
// and ETX (0x03). CmrStreamReader cuts bytes handed in pieces of any size
// into checked frames, stepping one byte on over garbage and over a frame
// whose status, checksum or ETX fails. Messages read: CMR (type 0x93)
// observations of GPS (message type 0) and GLONASS (type 3), each message
// handed on with the raw fields of its satellites (code in 1/8 of the L1
// wavelength within a light millisecond, carrier as 1/256 cycles off the
// code, L2 as centimetres and 1/256 cycles off L1's code, signal-to-noise
// steps) and its time placed in a 240 s window by the reference time (the
// window holding the reference, or for the times of a window's first half
// the one holding the reference plus 120 s); and CMR+ (type 0x94) pages assembled into their records: the
// reference position with its antenna offsets (type 2) and the station
// name (type 3). Other CMR message types (1 the position, 2 the
// description) and other frame types are counted in Frames and passed over.
//
// Limits: data of at most 255 bytes (the length byte); a frame start with
// fewer than 7 bytes behind it waits for more (at the end it is stepped
// over); at most 31 satellites a message, a satellite cut short ends the
// message's list; CMR+ pages of at most 7 bytes, 256 pages a record set,
// pages out of order restart nothing and are passed over until their turn.
// The whole light milliseconds of the code are not in the stream: they are
// the caller's to resolve from an approximate range.
#pragma once

#include "gnss/models/GpsTime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvx::cmr {

// The checksum of a frame: the sum of bytes[1 .. count-1] modulo 256.
uint8_t Sum(const uint8_t* bytes, size_t count);
// The length of the checked frame at the start of bytes, 0 when none
// starts there; incomplete when one may but its bytes have not all come.
size_t FrameAt(const uint8_t* bytes, size_t count, bool& incomplete);

struct Satellite {
    int Prn = 0;
    bool PCode = false, PhaseValid = false, L2 = false;
    double Code = 0;     // 1/8 L1 wavelengths within the light millisecond
    double Carrier = 0;  // 1/256 L1 cycles, signed
    int Snr1 = 0;
    bool L2P = false, L2CodeValid = false, L2PhaseValid = false;
    double L2Diff = 0;     // cm, signed
    double L2Carrier = 0;  // 1/256 L2 cycles, signed
    int Snr2 = 0;
};

struct Observations {
    gnss::models::GpsTime Time = 0;
    int StationId = 0;
    int System = 1;  // system index: 1 GPS, 2 GLONASS
    std::vector<Satellite> Satellites;
};

struct ReferencePosition {
    double X = 0, Y = 0, Z = 0;  // m
    double AntennaHeight = 0, East = 0, North = 0;
};

class CmrStreamReader {
public:
    // referenceTime: GPS ticks near the stream (its 240 s windows are placed
    // by it); leapSeconds: GPS - UTC, for GLONASS times.
    CmrStreamReader(gnss::models::GpsTime referenceTime, int leapSeconds)
        : reference_(referenceTime), leapSeconds_(leapSeconds) {}

    void Feed(const uint8_t* bytes, size_t count);
    // The end of the stream: a frame start whose bytes never came is stepped over.
    void Finish();

    std::function<void(const Observations&)> OnObservations;
    std::function<void(const ReferencePosition&)> OnReferencePosition;
    std::function<void(const std::string& name)> OnStationName;
    // Every checked frame, before it is decoded: its type byte.
    std::function<void(int type)> OnFrame;

    // The station of the last CMR message (0 before any).
    int StationId() const { return stationId_; }
    int64_t Frames = 0;

private:
    void Scan(bool atEnd);
    void DecodeCmr(const uint8_t* data, int length);
    void DecodeCmrPlus(const uint8_t* data, int length);
    void ReadPlusRecords();

    gnss::models::GpsTime reference_;
    int leapSeconds_;
    std::vector<uint8_t> pending_;
    size_t at_ = 0;
    int stationId_ = 0;
    Observations observations_;
    // CMR+ page assembly.
    int plusPages_ = -1, plusReceived_ = 0, plusTotal_ = 0;
    std::array<uint8_t, 7 * 256> plus_{};
};

}  // namespace qvx::cmr
