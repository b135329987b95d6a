// Free events (name=value texts that receivers log, table FreeEvents) and
// the camera event files of aerial surveys: ASCOT event files (fixed
// columns with drift, pitch and roll in degrees) and XA files (name, day of
// the GPS week, time of day to 1e-7 s), read into EventsHeader and Events
// of an imported receiver file, and XA files written back. Antenna height
// texts ("1.500S", "1.500V") also live here.
#pragma once

#include "core/BaseObject.h"
#include "core/FileIO.h"
#include "gnss/TimeScales.h"

#include <string>
#include <string_view>

namespace qvx {

// Upper-cases the text; a "V" clears the slant flag, an "S" sets it; the
// rest is read with '.' as separator (EConvertError when it is no number).
double ParseAntennaHeightText(std::string_view text, bool& slant);
std::string FormatAntennaHeight(bool slant, double height);

// The names of the known free-event kinds 1..15; "" for others.
std::string FreeEventKindName(int kind);

class TQVX_FreeEvent : public TQVX_Object {
public:
    TQVX_FreeEvent(TXNV_Database* database, TXNV_Database* paramDatabase);
    void Init() override;
    void ParseText(std::string_view text);
    void SetFreeEvent(int kind, std::string_view parameter, gnss::models::GpsTime t);
    std::string FormatFreeEvent() const;
    bool Read() override { return ReadNext(); }
    virtual bool ReadNext();
    void Write() override;

    int EventID = 0;
    int FileID = 0;
    gnss::models::GpsTime Time = 0;
    uint8_t Kind = 0;
    std::string EventName;  // at most 20 characters
    std::string Param;      // at most 255 characters
};

// Seconds of the day from "HH:MM:SS[.fffffff]"; false when the text is not
// such a time.
bool ParseXATimeOfDay(std::string_view text, double& seconds);

struct CameraEventLine {
    std::string name;
    int day = 0;  // XA: day of the GPS week
    double timeOfDay = 0;
    double pitch = 0, roll = 0, drift = 0;
};
// One event line of each layout; false for a line that is none.
bool ParseXALine(std::string_view line, CameraEventLine& out);
bool ParseAscotLine(std::string_view line, CameraEventLine& out);

class TQVX_XA_Events_writer : public TQVX_TextFileWriter {
public:
    TQVX_XA_Events_writer(const std::string& fileName, TXNV_Database* projectDatabase);
    void WriteXAEvents();
    int FileID = 0;
};

}  // namespace qvx
