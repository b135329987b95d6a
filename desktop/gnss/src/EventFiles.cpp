/*
 * Converts GNSS event data between text, structs and database rows. Free events are name=parameter
 * pairs that TQVX_FreeEvent parses, formats, and reads from or appends to the FreeEvents table,
 * with a fixed kind table linking each name to its stored number. Camera event lines in two
 * layouts are parsed into CameraEventLine, and the writer turns stored camera events back into
 * lines of the first layout. The parsers report bad input through their return value, except the
 * antenna height parser, which throws.
 */
#include "gnss/EventFiles.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace qvx {

namespace {

// The index is the kind number that Write stores in the ev column, so reordering entries would
// change the meaning of rows already saved. Entry 0 stands for an unrecognised name.
constexpr const char* kKinds[16] = {"",     "_ANT", "_ANH", "_DYM", "_SIT", "_CAN", "_SAV", "_DSC",
                                    "_ENT", "_EVT", "_GUI", "_VTN", "_XA",  "_XB",  "_ANO", "_RMS"};

std::string Cut(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

// Empty text counts as not numeric, so a missing field is rejected. The cast matters because
// std::isdigit is undefined for negative char values.
bool Digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool ReadNumber(std::string_view text, double& v) { return TextToFloat(text::Trim(text, text::kCSpace), '.', v); }

}  // namespace

// With neither letter present, slant keeps the caller's value, so it must be set beforehand. If
// both occur, S wins because it is tested last. "1.234s" becomes "1.234 " after upper-casing and
// blanking, giving 1.234 with slant true.
double ParseAntennaHeightText(std::string_view text, bool& slant) {
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (const size_t v = s.find('V'); v != std::string::npos) {
        slant = false;
        s[v] = ' ';
    }
    if (const size_t p = s.find('S'); p != std::string::npos) {
        slant = true;
        s[p] = ' ';
    }
    double h = 0;
    if (!ReadNumber(s, h)) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return h;
}

std::string FormatAntennaHeight(bool slant, double height) { return FormatText("%.3f%s", height, slant ? "S" : "V"); }

std::string FreeEventKindName(int kind) { return kind >= 1 && kind <= 15 ? kKinds[kind] : ""; }

// --- free events ------------------------------------------------------------

TQVX_FreeEvent::TQVX_FreeEvent(TXNV_Database* database, TXNV_Database* paramDatabase) : TQVX_Object(database, paramDatabase) {
    // The qualified call makes explicit that an override of Init in a derived class is not run
    // during construction.
    TQVX_FreeEvent::Init();
}

void TQVX_FreeEvent::Init() {
    TQVX_Object::Init();
    TableName = "FreeEvents";
}

// Splits at the first '=', so the parameter may itself contain '='. Text without one is kept whole
// as the parameter under the name _HHH. "_ANH=1.5" gives kind 2 and parameter "1.5"; a name
// outside the table keeps its text but gets kind 0.
void TQVX_FreeEvent::ParseText(std::string_view text) {
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        EventName = "_HHH";
        Param = Cut(text, 255);
    } else {
        EventName = Cut(text.substr(0, eq), 20);
        Param = Cut(text.substr(eq + 1), 255);
    }
    Kind = 0;
    for (int k = 1; k <= 15; ++k)
        if (EventName == kKinds[k]) {
            Kind = static_cast<uint8_t>(k);
            break;
        }
}

void TQVX_FreeEvent::SetFreeEvent(int kind, std::string_view parameter, gnss::models::GpsTime t) {
    Kind = static_cast<uint8_t>(kind);
    Param = Cut(parameter, 255);
    Time = t;
    EventName = FreeEventKindName(kind);
}

std::string TQVX_FreeEvent::FormatFreeEvent() const { return EventName + "=" + Param; }

// Returns true at the end, not on success. The recordset is advanced after each read, so it
// already stands on the following row when this returns false.
bool TQVX_FreeEvent::ReadNext() {
    TXNV_Recordset* rs = ReadRecordset();
    if (!rs || rs->Eof()) {
        // The largest possible time makes an exhausted reader compare no earlier than any event
        // still pending elsewhere.
        Time = std::numeric_limits<int64_t>::max();
        return true;
    }
    EventID = rs->GetInteger("EventID");
    FileID = rs->GetInteger("FileID");
    Time = rs->GetInt64("GPSTime");
    Kind = static_cast<uint8_t>(rs->GetInteger("ev"));
    EventName = Cut(rs->GetString("evstr"), 20);
    Param = Cut(rs->GetString("param"), 255);
    rs->MoveNext();
    return false;
}

void TQVX_FreeEvent::Write() {
    // The query is only a way to open the table for AddNew; its rows are not read.
    auto rs = Database->OpenRecordset("SELECT * FROM FreeEvents WHERE EventID = 0");
    rs->AddNew();
    try {
        rs->SetValue("FileID", FileID);
        rs->SetValue("GPSTime", dao::Currency{Time});
        rs->SetValue("ev", int{Kind});
        rs->SetValue("evstr", EventName);
        rs->SetValue("param", Param);
        // The key is fetched between AddNew and Update, while the new row is still the one being
        // edited.
        EventID = rs->GetInteger("EventID");
        rs->Update();
    } catch (const std::exception&) {
        rs->CancelUpdate();
    }
}

// --- camera event readers -----------------------------------------------------

bool ParseXATimeOfDay(std::string_view text, double& seconds) {
    if (text.size() < 8 || text[2] != ':' || text[5] != ':') return false;
    const std::string_view hh = text.substr(0, 2), mm = text.substr(3, 2), ss = text.substr(6, 2);
    if (!Digits(hh) || !Digits(mm) || !Digits(ss)) return false;
    double fraction = 0;
    if (text.size() > 8) {
        const std::string_view f = text.substr(8, 10);
        if (f[0] != '.' || (f.size() > 1 && !Digits(f.substr(1)))) return false;
        if (f.size() > 1) ReadNumber("0" + std::string(f), fraction);
    }
    // The digit checks above guarantee that std::stoi cannot throw here. Second 60 is accepted to
    // allow for a leap second.
    const int h = std::stoi(std::string(hh)), m = std::stoi(std::string(mm)), s = std::stoi(std::string(ss));
    if (h > 23 || m > 59 || s > 60) return false;
    seconds = 3600.0 * h + 60.0 * m + s + fraction;
    return true;
}

// Fields are name, a one-digit day from 0 to 6, and time of day. Nothing in out changes unless the
// whole line is accepted, since the time parser writes only on success.
bool ParseXALine(std::string_view line, CameraEventLine& out) {
    const auto f = TQVX_TextFileReader::SplitFields(line);
    if (f.size() < 3 || f[1].size() != 1 || !Digits(f[1]) || f[1][0] > '6') return false;
    if (!ParseXATimeOfDay(f[2], out.timeOfDay)) return false;
    out.name = text::Trim(f[0], text::kCSpace);
    out.day = f[1][0] - '0';
    out.pitch = out.roll = out.drift = 0;
    return true;
}

// Fixed columns: 45 characters are the minimum because pitch occupies 37 to 44, while roll and
// drift are optional. The layout has no day, so out.day keeps the caller's value. A rejected line
// may already have altered the angles.
bool ParseAscotLine(std::string_view line, CameraEventLine& out) {
    if (line.size() < 45) return false;
    double hh, mm, ss;
    if (!ReadNumber(line.substr(6, 2), hh) || !ReadNumber(line.substr(9, 2), mm) || !ReadNumber(line.substr(12, 7), ss) ||
        !ReadNumber(line.substr(37, 8), out.pitch))
        return false;
    // Testing for the valid range and negating it also rejects NaN, which fails every comparison.
    if (!(hh >= 0 && hh < 24 && mm >= 0 && mm < 60 && ss >= 0 && ss < 61)) return false;
    out.roll = out.drift = 0;
    if (line.size() > 45 && !ReadNumber(line.substr(45, 8), out.roll)) return false;
    if (line.size() > 53 && !ReadNumber(line.substr(53, 9), out.drift)) return false;
    out.name = text::Trim(line.substr(19, 13), text::kCSpace);
    // Rounds to 0.0001 s, removing floating-point noise from the sum: 10:20:30.1234 gives
    // 37230.1234.
    out.timeOfDay = std::round(((hh * 60 + mm) * 60 + ss) * 10000) / 10000;
    return true;
}

// --- the XA writer ----------------------------------------------------------------

TQVX_XA_Events_writer::TQVX_XA_Events_writer(const std::string& fileName, TXNV_Database* projectDatabase)
    : TQVX_TextFileWriter(fileName, projectDatabase) {}

void TQVX_XA_Events_writer::WriteXAEvents() {
    auto rs = Database->OpenRecordsetBound(
        "SELECT EventsHeader.GPSTimeBeg AS GPSTimeBeg, E.EventTime AS EventTime, E.EventName AS EventName FROM Events "
        "AS E INNER JOIN EventsHeader ON E.FileID = EventsHeader.FileID WHERE E.FileID = ? ORDER BY E.EventID",
        {FileID});
    if (rs->Eof()) return;
    // EventTime is an offset in seconds from this start time, which is read once and applied to
    // all rows of the file.
    const gnss::models::GpsTime base = rs->GetInt64("GPSTimeBeg");
    for (; !rs->Eof(); rs->MoveNext()) {
        const double eventTime = rs->GetDouble("EventTime");
        const dao::Variant nameV = rs->GetValue("EventName");
        const std::string name = nameV.IsNull() ? "NONAME" : rs->GetString("EventName");
        const gnss::models::GpsTime t = base + std::llround(eventTime * gnss::models::kTicksPerSecond);
        // Whole days since the start of the GPS week, so the first day is 0, matching the range
        // ParseXALine accepts.
        const int day = static_cast<int>((t - gnss::models::GpsTimeWeekStart(t)) / gnss::models::kTicksPerDay);
        const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
        const double whole = std::floor(eventTime);
        // truncated to 1e-7 s; the margin absorbs the rounding of the double
        const int fraction = std::min(9999999, static_cast<int>(std::floor((eventTime - whole) * 1e7 + 1e-3)));
        const int seconds = static_cast<int>(std::floor(c.seconds));
        WriteStr(FormatText("%s %1.1d %2.2d:%2.2d:%2.2d.%7.7d", name, day, int{c.hour}, int{c.minute}, seconds, fraction));
    }
}

}  // namespace qvx
