#include "receivers/QuarnCommands.h"
#include "utils/Text.h"

#include "gnss/models/Calendar.h"
#include "core/Format.h"
#include "core/LeapSecondsDatabase.h"
#include "core/TextRoutines.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qvx {

const RQuarnObject QuarnParameters[kQuarnParameterCount] = {
    {"/par/reset", 1, 0, 0, 0, "", 0, "Reset receiver"},
    {"/par/power", 2, 0, 0, 0, "", 0, "Power Off"},
    {"/par/sleep", 2, 0, 0, 257, "", 0, "Sleep Mode"},
    {"/par/lpm", 2, 0, 0, 0, "", 0, "Low Power Mode"},
    {"/par/rcv/sn", 0, 0, 2, 0, "", 0, "Receiver Serial Number"},
    {"/par/rcv/id", 0, 0, 2, 0, "", 0, "Receiver Electronic ID"},
    {"/par/rcv/model", 0, 0, 2, 0, "", 0, "Receiver Model"},
    {"/par/rcv/vendor", 0, 0, 2, 0, "", 0, "Receiver Vendor"},
    {"/par/rcv/uptime", 0, 0, 1, 0, "", 0, "Receiver Up-time"},
    {"/par/rcv/mem", 0, 0, 3, 0, "", 0, "Receiver RAM Size"},
    {"/par/rcv/cfgw", 0, 0, 4, 0, "", 0, "Receiver Configuration Word"},
    {"/par/rcv/ver/hw", 0, 0, 3, 0, "", 0, "Hardware Version"},
    {"/par/rcv/ver/boot", 0, 0, 3, 0, "", 0, "Boot-loader Version"},
    {"/par/rcv/ver/main", 0, 0, 2, 0, "", 0, "Firmware Version"},
    {"/par/rcv/ver/board", 0, 0, 3, 0, "", 0, "Board Version"},
    {"/par/rcv/ver/modem", 0, 0, 2, 0, "", 0, "Internal modem board version"},
    {"/par/lock/gps/sat", 2, 1, 0, 0, "", 0, "Enable Tracking of GPS Satellites by Their Numbers"},
    {"/par/lock/gps/sat/%s", 2, 0, 0, 0, "", 1, "Enable Tracking of GPS Satellite Number %s"},
    {"/par/lock/gpsext/sat", 2, 1, 0, 0, "", 0, "Enable Tracking of GPS Pseudolites by Their Numbers"},
    {"/par/lock/gpsext/sat/%s", 2, 0, 0, 0, "", 1, "Enable Tracking of GPS Pseudolite Number %s"},
    {"/par/lock/gal/sat", 2, 1, 0, 0, "", 0, "Enable Tracking of GALILEO Satellites by Their Numbers"},
    {"/par/lock/gal/sat/%s", 2, 0, 0, 0, "", 1, "Enable Tracking of GALILEO Satellite Number %s"},
    {"/par/lock/gal/giove", 2, 1, 0, 0, "", 0, "Types of GALILEO Satellites by Their Numbers"},
    {"/par/lock/gal/giove/%s", 2, 0, 0, 0, "", 1, "Type of GALILEO Satellite Number %s"},
    {"/par/lock/glo/fcn", 2, 1, 0, 0, "", 0, "Enable Tracking of GLONASS Satellites by FCN"},
    {"/par/lock/glo/fcn/%s", 2, 0, 0, 0, "", 1, "Enable Tracking of GLONASS Satellite by FCN %s"},
    {"/par/lock/sbas/sat", 2, 1, 0, 0, "", 0, "Enable Tracking of SBAS Satellites by Their Numbers"},
    {"/par/lock/sbas/sat%s", 2, 0, 0, 0, "", 1, "Enable Tracking of SBAS Satellite Number %s"},
    {"/par/lock/elm", 2, 0, 3, 0, "", 0, "Elevation Mask for Tracking"},
    {"/par/lock/pcode", 2, 0, 2, 0, "always,on,off", 0, "P-code Tracking"},
    {"/par/lock/l2c", 2, 0, 2, 0, "always,on,off", 0, "L2C Tracking"},
    {"/par/lock/l5", 2, 0, 2, 0, "always,on,off", 0, "L5 Tracking"},
    {"/par/lock/vmax", 2, 0, 3, 0, "", 0, "Maximum Velocity"},
    {"/par/lock/amax", 2, 0, 3, 0, "", 0, "Maximum Acceleration"},
    {"/par/lock/ant", 2, 1, 0, 0, "", 0, "Antenna Tracking Masks"},
    {"/par/lock/ant/%s", 2, 0, 0, 0, "", 1, "Antenna %s Tracking Mask"},
};

namespace {

std::string RemoveCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// Blanks and control characters off both ends.
std::string TrimControls(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return std::string(s.substr(a, b - a));
}

int ReadInt(std::string_view s) {
    int v = 0;
    const auto t = text::Trim(s);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc{} || r.ptr != t.data() + t.size())
        throw EConvertError("'" + std::string(s) + "' is not a valid integer value");
    return v;
}

}  // namespace

std::string QuarnParseReply(std::string_view line) {
    const std::string text = RemoveCrLf(line);
    if (text.rfind("RE", 0) != 0) {
        if (text.rfind("ER", 0) == 0) throw ExceptionQuarn::CreateFmt("Quarn command error: %s", text.substr(2));
        throw ExceptionQuarn::CreateFmt("Quarn bad reply %s", text);
    }
    const std::string_view digits = std::string_view(text).substr(2, 3);
    int n = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n, 16);
    if (digits.size() != 3 || r.ec != std::errc{} || r.ptr != digits.data() + digits.size())
        throw EConvertError("'" + std::string(digits) + "' is not a valid integer value");
    const int actual = static_cast<int>(text.size()) - 5;
    if (actual != n) throw ExceptionQuarn::CreateFmt("Quarn bad reply size: %d/%d %s", n, actual, text);
    return text.substr(5);
}

std::string QuarnParseReplies(std::string_view text, bool ignoreErrors) {
    std::string joined;
    for (const std::string& line : text::Split(text, "\r\n")) {
        if (line.empty()) continue;
        try {
            joined += QuarnParseReply(line);
        } catch (const ExceptionQuarn&) {
            if (!ignoreErrors) throw;
        } catch (const EConvertError&) {
            if (!ignoreErrors) throw;
        }
    }
    return TrimControls(joined);
}

double QuarnParseFileTime(std::string_view text) {
    if (text.size() < 19) throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
    const int year = ReadInt(text.substr(0, 4)), month = ReadInt(text.substr(5, 2)), day = ReadInt(text.substr(8, 2));
    const int hour = ReadInt(text.substr(11, 2)), minute = ReadInt(text.substr(14, 2)), second = ReadInt(text.substr(17, 2));
    if (month < 1 || month > 12 || day < 1 || day > gnss::models::DaysInMonth(year, month) || hour > 23 || minute > 59 ||
        second > 59 || hour < 0 || minute < 0 || second < 0)
        throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
    return static_cast<double>(gnss::models::DaysFromCivil(year, month, day)) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

void QuarnParseFileEntry(std::string_view entry, std::string_view receiverId, std::string_view mountPoint, RFileInfo& info) {
    const size_t at = entry.find("={");
    const std::string name = text::Trim(entry.substr(0, at));
    const std::string rest = at == std::string_view::npos ? std::string() : text::Trim(entry.substr(at + 2));
    const std::vector<std::string> fields = text::Split(rest, ",");
    info = RFileInfo{};
    info.ShortName = name;
    {
        const std::string s = text::Trim(fields.at(0));
        int64_t size = 0;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), size);
        if (s.empty() || r.ec != std::errc{} || r.ptr != s.data() + s.size())
            throw EConvertError("'" + s + "' is not a valid integer value");
        info.Size = size;
    }
    if (fields.size() < 2) throw EConvertError("'" + std::string(entry) + "' has no file time");
    info.FileTime = QuarnParseFileTime(text::Trim(fields[1]));
    info.ReceiverIdText = std::string(receiverId);
    info.ReservedText = std::string(mountPoint);
}

std::vector<RFileInfo> QuarnParseFileList(std::string_view reply, std::string_view receiverId, std::string_view mountPoint) {
    const std::string joined = QuarnParseReplies(reply, true);
    std::vector<RFileInfo> out;
    if (joined.size() < 8) return out;
    const size_t at = joined.find("={");
    std::string body = at == std::string::npos ? std::string() : joined.substr(at + 2);
    for (size_t p; (p = body.find("}}")) != std::string::npos;) body.erase(p, 2);
    const std::vector<std::string> entries = text::Split(body, "},");
    out.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) QuarnParseFileEntry(entries[i], receiverId, mountPoint, out[i]);
    return out;
}

std::string QuarnPrintCommand(int row) {
    if (row < 0 || row >= kQuarnParameterCount) throw ExceptionQuarn::CreateFmt("Quarn parameter %d is not known", row);
    return std::string("print,") + QuarnParameters[row].Path;
}

bool IsSafeReceiverFileName(std::string_view name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

namespace {
void RequireSafeName(std::string_view name) {
    if (!IsSafeReceiverFileName(name)) throw ExceptionQuarn::CreateFmt("Bad receiver file name: %s", name);
}
}  // namespace

std::string QuarnGetCommand(std::string_view fileName, int blockSize, int attempts, int64_t offset) {
    RequireSafeName(fileName);
    return FormatText("get,%s:{10,%d,,,%d},%d", fileName, blockSize, attempts, offset);
}

std::string QuarnPutCommand(std::string_view fileName, int blockSize, int64_t offset) {
    RequireSafeName(fileName);
    return FormatText("put,/log/%s:{10,%d},%d", fileName, blockSize, offset);
}

std::string QuarnRemoveCommand(std::string_view fileName) {
    RequireSafeName(fileName);
    return "remove,/log/" + std::string(fileName);
}

std::string QuarnStartGGACommand(double period) { return WideFormatDot("em,,nmea/GGA:%.2f", period); }

std::string NmeaChecksum(std::string_view body) {
    uint8_t c = 0;
    for (char ch : body) c ^= static_cast<uint8_t>(ch);
    static constexpr char kHex[] = "0123456789ABCDEF";
    return {kHex[c >> 4], kHex[c & 15]};
}

std::string NmeaSentence(std::string_view body) { return "$" + std::string(body) + "*" + NmeaChecksum(body); }

namespace {
// Whole degrees, whole minutes and 1e-7 minutes of an absolute angle; the
// minutes are rounded first, so 59.99999999' carries into the degrees.
void SplitAngle(double value, int& degrees, int& minutes, int64_t& fraction) {
    const double a = std::fabs(value);
    degrees = static_cast<int>(std::floor(a));
    int64_t units = std::llround((a - degrees) * 60.0 * 1e7);  // 1e-7 minute
    if (units >= 600000000) {
        units -= 600000000;
        ++degrees;
    }
    minutes = static_cast<int>(units / 10000000);
    fraction = units % 10000000;
}
}  // namespace

std::string NmeaMakeGGA(const NmeaUtcTime& utc, int quality, int satellites, double hdop, double geoidN, double height,
                        double lon, double lat) {
    int64_t hundredths = std::llround((utc.Hour * 3600.0 + utc.Minute * 60.0 + utc.Second) * 100.0);
    hundredths %= 8640000;
    const int hh = static_cast<int>(hundredths / 360000), mm = static_cast<int>(hundredths / 6000 % 60),
              ss = static_cast<int>(hundredths / 100 % 60), cc = static_cast<int>(hundredths % 100);
    int latD, latM, lonD, lonM;
    int64_t latF, lonF;
    SplitAngle(lat, latD, latM, latF);
    SplitAngle(lon, lonD, lonM, lonF);
    const std::string body =
        WideFormatDot("GPGGA,%2.2d%2.2d%2.2d.%2.2d,%2.2d%2.2d.%7.7d,%1.1s,%3.3d%2.2d.%7.7d,%1.1s,%1.1d,%d,%.2f,%1.4f,M,%1.4f,M,,",
                      hh, mm, ss, cc, latD, latM, latF, lat >= 0 ? "N" : "S", lonD, lonM, lonF, lon >= 0 ? "E" : "W", quality,
                      satellites, hdop, height - geoidN, geoidN);
    return NmeaSentence(body);
}

std::string NmeaMakeGGAAt(gnss::models::GpsTime time, int quality, int satellites, double hdop, double geoidN, double height,
                          double lon, double lat) {
    const gnss::models::GpsTime utc = time - int64_t{gnss::models::LeapSecondsAt(time)} * gnss::models::kTicksPerSecond;
    const int64_t tod = gnss::models::GpsTimeOfDay(utc);
    NmeaUtcTime t;
    t.Hour = static_cast<int>(tod / (3600 * gnss::models::kTicksPerSecond));
    t.Minute = static_cast<int>(tod / (60 * gnss::models::kTicksPerSecond) % 60);
    t.Second = static_cast<double>(tod % (60 * gnss::models::kTicksPerSecond)) / gnss::models::kTicksPerSecond;
    return NmeaMakeGGA(t, quality, satellites, hdop, geoidN, height, lon, lat);
}

}  // namespace qvx
