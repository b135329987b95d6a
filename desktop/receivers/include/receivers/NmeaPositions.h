// GGA positions of receivers kept in the project: sentences are collected
// from a connection's data (a sentence may arrive in pieces), checked, read
// (time on the GPS scale, latitude, longitude, heights, quality, satellites,
// HDOP), converted to WGS 84 ECEF and stored as NmeaData rows.
#pragma once

#include "gnss/TimeScales.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace qvx {

class TXNV_Database;

struct GgaPosition {
    int Hour = 0, Minute = 0;
    double Second = 0;
    double Lat = 0, Lon = 0;  // degrees
    int Quality = 0, Satellites = 0;
    double Hdop = 0, AltAboveGeoid = 0, GeoidHeight = 0;
};

// "$GPGGA..." whose third character from the end is '*'.
bool IsCompleteGGA(std::string_view line);
// False for a line that is no complete GGA sentence, has fewer than 15 or
// more than 17 fields, a field that cannot be read, or a "*hh" checksum
// that does not match the sentence.
bool ParseGGA(std::string_view line, GgaPosition& out);

// The positions of the receivers being read as NMEA, by mount index.
class TQVX_NmeaPositionStore {
public:
    // now: the current GPS time, whose day starts the time count.
    TQVX_NmeaPositionStore(TXNV_Database* project, gnss::models::GpsTime now);

    void AddReceiver(int mountIndex, int32_t nmeaId);
    void RemoveReceiver(int mountIndex);
    bool HasReceiver(int mountIndex) const { return receivers_.count(mountIndex) != 0; }
    int32_t NmeaIdOf(int mountIndex) const;

    // Data of a connection: complete lines are handled, an incomplete last
    // line waits for the next data. Data for an unknown index is ignored.
    void DataReceived(int mountIndex, std::string_view data);
    // Called with the NmeaMountPoint ID after each stored row.
    std::function<void(int32_t nmeaId)> OnStored;

    gnss::models::GpsTime DayStart() const { return dayStart_; }
    int RowsStored() const { return stored_; }

private:
    void HandleLine(int32_t nmeaId, std::string_view line);

    TXNV_Database* project_;
    gnss::models::GpsTime dayStart_, lastEpoch_;
    int leapSeconds_;
    std::map<int, std::pair<int32_t, std::string>> receivers_;  // id, text not yet handled
    int stored_ = 0;
};

}  // namespace qvx
