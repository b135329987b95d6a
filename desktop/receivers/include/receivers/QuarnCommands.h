// The text layer of the receivers' command language: reply lines and their
// errors, multi-line replies, the receiver's log-file listing, the table of
// receiver parameters, the command texts the program sends, and the NMEA
// GGA sentence given to casters that ask for the client's position. Pure
// text functions; nothing here touches a socket.
#pragma once

#include "core/Exceptions.h"
#include "gnss/TimeScales.h"
#include "rawfiles/StreamFileInfo.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// A failed or malformed command reply.
QVX_DECLARE_EXCEPTION(ExceptionQuarn, ExceptionWide);

struct RQuarnObject {
    const char* Path;
    uint8_t Code1, Code2, Code3;
    uint32_t Mode;
    const char* AllowedValues;
    uint32_t Templated;
    const char* Description;
};

inline constexpr int kQuarnParameterCount = 36;
extern const RQuarnObject QuarnParameters[kQuarnParameterCount];

// Command texts the receiver connections send.
inline constexpr std::string_view kQuarnListLogs = "print,/log:on";
inline constexpr std::string_view kQuarnStopOutput = "dm";
inline constexpr std::string_view kQuarnStopGGA = "dm,,nmea/GGA";
inline constexpr std::string_view kQuarnEvents = "em,,qrl/{EV}";
inline constexpr std::string_view kQuarnRtcm3 = "em,,rtcm3/{1004:1,1006:15,1008:15,1012:1,1019:1,1020:1,1033:15}";
inline constexpr std::string_view kQuarnProbe = "%%";

// The payload of one reply line "REnnn<payload>"; raises ExceptionQuarn
// for "ER" lines, other lines and a wrong length, EConvertError for a
// length that is not hexadecimal.
std::string QuarnParseReply(std::string_view line);
// The payloads of the CR LF separated lines joined in order and trimmed;
// with ignoreErrors, bad lines are skipped.
std::string QuarnParseReplies(std::string_view text, bool ignoreErrors);
// "YYYY-MM-DD hh:mm:ss" (any separators) as a date value.
double QuarnParseFileTime(std::string_view text);
// One entry "name={size,time"; the receiver's name goes to ShortName,
// the receiver id to ReceiverIdText and the mount point to ReservedText;
// FileName (the local path) stays empty.
void QuarnParseFileEntry(std::string_view entry, std::string_view receiverId, std::string_view mountPoint, RFileInfo& info);
std::vector<RFileInfo> QuarnParseFileList(std::string_view reply, std::string_view receiverId, std::string_view mountPoint);
// "print," and the path of a row of QuarnParameters.
std::string QuarnPrintCommand(int row);

// Receiver file names go into commands and, as base names, into local
// paths: only letters, digits, '_', '-' and '.' (not leading), 1..64 long.
bool IsSafeReceiverFileName(std::string_view name);
// "get,%s:{10,%d,,,%d},%d" and "put,/log/%s:{10,%d},%d"; a name that is
// not safe raises ExceptionQuarn.
std::string QuarnGetCommand(std::string_view fileName, int blockSize, int attempts, int64_t offset);
std::string QuarnPutCommand(std::string_view fileName, int blockSize, int64_t offset);
std::string QuarnRemoveCommand(std::string_view fileName);
// "em,,nmea/GGA:<period>" with two decimals.
std::string QuarnStartGGACommand(double period);

// Two upper-case hex digits: the exclusive or of all bytes of the body.
std::string NmeaChecksum(std::string_view body);
std::string NmeaSentence(std::string_view body);
struct NmeaUtcTime {
    int Hour = 0, Minute = 0;
    double Second = 0;  // with its fraction
};
std::string NmeaMakeGGA(const NmeaUtcTime& utc, int quality, int satellites, double hdop, double geoidN, double height,
                        double lon, double lat);
std::string NmeaMakeGGAAt(gnss::models::GpsTime time, int quality, int satellites, double hdop, double geoidN, double height,
                          double lon, double lat);

}  // namespace qvx
