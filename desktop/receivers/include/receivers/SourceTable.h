// Stream sources: the record that describes a caster's mount point or an
// entry of the program's own register (receivers and mount points), its code
// tables, and the parser of a caster's source table (one record an STR line).
#pragma once

#include "core/Exceptions.h"
#include "receivers/NtripTransport.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// The receiver is doing something else.
class ExpRcvrBusy : public ExpNTRIPError {
public:
    using ExpNTRIPError::ExpNTRIPError;
};

struct RNTRIPSourceData {
    int32_t Index = 0;
    std::string Mountpoint, Source;
    uint8_t Format = 0;
    std::string Details;
    uint8_t Carrier = 0, NavSys = 0;
    std::string Network, Country;
    double Lat = 0, Lon = 0;
    bool NeedNmea = false, SingleReceiver = false;
    std::string Receiver, Compression;
    uint8_t Auth = 0;
    bool Fee = false;
    int32_t Bitrate = 0;
    std::string Misc;
    // The format and navigation-system fields as the caster wrote them
    // (empty for entries of the register), shown where no code names them.
    std::string FormatText, NavSystems;
    std::string Host, Port, Login, Password, ReceiverID;
    uint8_t ConnectionType = 0;
};
using ASourceTable = std::vector<RNTRIPSourceData>;

// Codes are stored: later versions are appended, never inserted.
inline constexpr std::array<std::string_view, 12> kSourceFormats = {"UNKNOWN",  "RAW",      "RTCM 2",   "RTCM 2.1",
                                                                    "RTCM 2.2", "RTCM 2.3", "RTCM 3",   "RTCM 3.0",
                                                                    "RTCM 3.1", "RTCM 3.2", "RTCM 3.3", "RTCM 3.4"};
inline constexpr std::array<std::string_view, 3> kNavSysNames = {"UNKNOWN", "GPS", "GPS+GLO"};
inline constexpr std::array<std::string_view, 3> kCarrierNames = {"None", "L1", "L1&L2"};
inline constexpr std::array<std::string_view, 4> kAuthNames = {"", "N", "B", "D"};
inline constexpr std::array<std::string_view, 7> kConnectionTypes = {"Morvex",      "Receiver",     "NTRIP",          "NTRIP VRS",
                                                                     "NTRIP point", "Auto process", "WSDL connection"};

// The name of a format code ("UNKNOWN" for codes out of the table).
std::string_view SourceFormatName(int format);
// What the mount-point table shows: the code's name, else the caster's own
// text, else "UNKNOWN"; the same for the navigation systems.
std::string SourceFormatText(const RNTRIPSourceData& entry);
std::string NavSystemsText(const RNTRIPSourceData& entry);

// The satellite systems a navigation-system field names, as casters write
// it today: names or their abbreviations joined by '+' (also ',', '/' or
// blanks), in any case ("GPS+GLO+GAL+BDS", "GPS+GLONASS+Galileo+BeiDou",
// "GPS+GLO+GAL+BDS+QZS+SBAS").
enum : uint16_t { kSysGps = 1, kSysGlonass = 2, kSysGalileo = 4, kSysBeiDou = 8, kSysQzss = 16, kSysSbas = 32, kSysNavIC = 64 };
uint16_t NavSystemsOf(std::string_view field);
// The stored code of a field: 2 with GPS and GLONASS, 1 with GPS, else 0
// (the stream parser decodes GPS and GLONASS).
uint8_t NavSysCode(std::string_view field);

// One record a line whose first field is "STR", in line order. A number
// field that cannot be read raises EConvertError and ends the parse; a line
// with fewer than 19 fields leaves the fields it lacks at their defaults.
ASourceTable ParseSourceTable(std::string_view text);
// The record of a mount point (names compared trimmed, in any case), or null.
const RNTRIPSourceData* FindMountpoint(const ASourceTable& table, std::string_view name);
RNTRIPSourceData ParseSTRLine(const std::vector<std::string>& fields);

}  // namespace qvx
