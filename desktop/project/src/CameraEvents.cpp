/*
 * Stores cameras, aircraft, camera events and their per-file headers in database tables, and
 * imports two text layouts of event files into them. An aircraft owns its camera and is read from
 * the parameter database, while events and headers live in the project database. Import drives a
 * reader: ReadHeader settles the day, ReadEvents turns each readable line into a row through
 * AddEvent, and the header row comes last because its end time depends on the last event. The
 * ASCOT reader supplies its own versions of the two reading steps. Event times are kept both as
 * integer GPS ticks and as seconds from GPSTimeBeg.
 */
#include "project/CameraEvents.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "gnss/EventFiles.h"
#include "project/ProjectProperties.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace qvx {

namespace {

// An empty field does not count as a number, so after a true result the caller may index the first
// character. The cast is needed because isdigit is undefined for negative values, which bytes
// above 127 have where char is signed.
bool Digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Max over an empty table gives null, which is returned as 0, so the id arithmetic in the Save
// methods also works for the first record.
int32_t MaxID(TXNV_Database& db, const char* sql) {
    dao::Variant v;
    db.QueryValueBound(sql, {}, 0, v);
    return v.IsNull() ? 0 : v.AsInt32();
}

// Fifteen significant digits print a typed decimal as it was entered: 0.1 stays 0.1 and 150 stays
// 150, with no trailing zeros.
std::string General(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

}  // namespace

// --- camera and aircraft ------------------------------------------------------------

void TQVX_Camera::Load(int32_t id) {
    // The marker rows below are appended, so a second Load on the same object would pile them up
    // if the list were not emptied first.
    ClearMarkers();
    // The LEFT JOIN yields one row per marker with the camera columns repeated. A camera without
    // markers still yields one row, with null marker columns; an inner join would make it look
    // missing.
    auto rs = Database->OpenRecordsetBound(
        "SELECT C.CameraID AS CameraID, C.CameraType AS CameraType, C.FocalDistance AS FocalDistance, C.DistanceToFilm "
        "AS DistanceToFilm, C.Scale AS Scale, C.DelayInterval AS DelayInterval, CM.ScreenX AS ScreenX, CM.ScreenY AS "
        "ScreenY, CM.RasterX AS RasterX, CM.RasterY AS RasterY FROM [Camera] C LEFT JOIN [CameraMarkers] CM ON "
        "C.CameraID = CM.CameraID WHERE C.CameraID = ?",
        {id});
    // An unknown id leaves an empty camera with CameraID 0. Save then finds no row for it and
    // inserts a new one, provided that no stored row has id 0.
    if (rs->Eof()) {
        CameraID = 0;
        CameraType.clear();
        FocalDistance = DistanceToFilm = Scale = DelayInterval = 0;
        return;
    }
    CameraID = id;
    CameraType = rs->GetString("CameraType");
    FocalDistance = rs->GetDouble("FocalDistance");
    DistanceToFilm = rs->GetDouble("DistanceToFilm");
    Scale = rs->GetDouble("Scale");
    DelayInterval = rs->GetDouble("DelayInterval");
    // A null ScreenX is how the join reports a camera without markers. The camera columns are
    // already read at this point, so only the marker loop is skipped.
    if (rs->GetValue("ScreenX").IsNull()) return;
    for (; !rs->Eof(); rs->MoveNext())
        AddMarker(rs->GetInteger("ScreenX"), rs->GetInteger("ScreenY"), rs->GetDouble("RasterX"), rs->GetDouble("RasterY"));
}

void TQVX_Camera::AddMarker(int32_t screenX, int32_t screenY, double rasterX, double rasterY) {
    auto m = std::make_unique<TQVX_MarkerPoint>(0, true);
    m->Column = screenX;
    m->Row = screenY;
    m->RasterX = rasterX;
    m->RasterY = rasterY;
    Markers.push_back(std::move(m));
}

// Zero stands for a scale that is not known yet and is computed on demand. A nonzero Scale, loaded
// or computed, is returned as it is, so markers added later do not change it until ComputeScale is
// called.
double TQVX_Camera::GetScale() {
    if (Scale == 0) ComputeScale();
    return Scale;
}

// Averages raster distance per unit of screen distance over the closed ring of markers, each
// paired with its predecessor and the first with the last. Two markers 100 screen units and 250
// raster units apart form the same pair twice: (2.5 + 2.5) / 2 = 2.5. With fewer than two markers
// it returns 0 and leaves Scale untouched.
double TQVX_Camera::ComputeScale() {
    if (Markers.size() < 2) return 0;
    double sum = 0;
    for (size_t i = 0; i < Markers.size(); ++i) {
        const TQVX_MarkerPoint& a = *Markers[i];
        const TQVX_MarkerPoint& b = *Markers[i == 0 ? Markers.size() - 1 : i - 1];
        const double screen = std::hypot(a.Column - b.Column, a.Row - b.Row);
        if (screen > 0) sum += std::hypot(a.RasterX - b.RasterX, a.RasterY - b.RasterY) / screen;
    }
    Scale = sum / static_cast<double>(Markers.size());
    return Scale;
}

// Updates the row with this CameraID or inserts one under a new id. The scale goes through
// GetScale, so a camera whose Scale is still 0 gets it computed from its markers at this point.
void TQVX_Camera::Save() {
    const int32_t maxID = MaxID(*Database, "SELECT Max (CameraID) AS MaxCameraID FROM [Camera]");
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [Camera] WHERE CameraID = ?", {CameraID});
    if (rs->Eof()) {
        rs->AddNew();
        // The id is assigned here and not by the database: an empty table gives 0 + 2 = 2, and a
        // highest id of 8 gives 10. It is kept in the object because the marker rows and the
        // aircraft refer to it.
        CameraID = maxID + 2;
        rs->SetValue("CameraID", CameraID);
    } else {
        rs->Edit();
    }
    rs->SetValue("CameraType", CameraType);
    rs->SetValue("FocalDistance", FocalDistance);
    rs->SetValue("DistanceToFilm", DistanceToFilm);
    rs->SetValue("Scale", GetScale());
    rs->SetValue("DelayInterval", DelayInterval);
    rs->Update();
    // The marker rows are replaced as a whole, so markers removed from the list disappear from the
    // table too. This must follow the id assignment above, or a new camera's markers would be
    // stored under its old id.
    Database->ExecuteBound("DELETE FROM [CameraMarkers] WHERE CameraID = ?", {CameraID});
    for (const auto& m : Markers)
        Database->ExecuteBound(
            "INSERT INTO [CameraMarkers] (CameraID, ScreenX, ScreenY, RasterX, RasterY) VALUES (?, ?, ?, ?, ?)",
            {CameraID, m->Column, m->Row, m->RasterX, m->RasterY});
}

void TQVX_Airplane::Load(int32_t id) {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [Airplane] WHERE AirplaneID = ?", {id});
    if (rs->Eof()) {
        AirplaneID = 0;
        AirplaneName.clear();
        XOffset = YOffset = ZOffset = 0;
        // Asking the camera for id 0 normally takes its own not-found path, so the previous
        // aircraft's camera data does not linger.
        Camera->Load(0);
        return;
    }
    AirplaneID = id;
    AirplaneName = rs->GetString("AirplaneName");
    XOffset = rs->GetDouble("XOffset");
    YOffset = rs->GetDouble("YOffset");
    ZOffset = rs->GetDouble("ZOffset");
    GyroMount = rs->GetBoolean("GyroMount");
    Camera->Load(rs->GetInteger("CameraID"));
}

// The camera is saved first because a new one receives its id in that call, and the aircraft row
// stores that id as CameraID.
void TQVX_Airplane::Save() {
    Camera->Save();
    const int32_t maxID = MaxID(*Database, "SELECT Max (AirplaneID) AS MaxAirplaneID FROM [Airplane]");
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [Airplane] WHERE AirplaneID = ?", {AirplaneID});
    if (rs->Eof()) {
        rs->AddNew();
        AirplaneID = maxID + 2;
        rs->SetValue("AirplaneID", AirplaneID);
    } else {
        rs->Edit();
    }
    rs->SetValue("AirplaneName", AirplaneName);
    rs->SetValue("XOffset", XOffset);
    rs->SetValue("YOffset", YOffset);
    rs->SetValue("ZOffset", ZOffset);
    rs->SetValue("CameraID", Camera->CameraID);
    rs->Update();
}

// Appends one line per value to the text it is given: the label is padded to 30 characters so that
// the values line up, and each line ends in a lone carriage return.
void TQVX_Airplane::AppendDescription(std::string& text) const {
    const auto line = [&](int id, const std::string& value) {
        text += WPadRight(text::Trim(GetStr(id)) + ": ", 30) + value + "\r";
    };
    line(261, AirplaneName);
    line(279, General(XOffset));
    line(280, General(YOffset));
    line(281, General(ZOffset));
    line(277, Camera->CameraType);
    line(278, General(Camera->FocalDistance));
    line(611, General(Camera->DistanceToFilm));
    line(610, General(Camera->DelayInterval));
}

// --- events ---------------------------------------------------------------------------

TQVX_Event::TQVX_Event(TXNV_Database* database) : TQVX_Point(database) { Kind = okEventFile; }

// Reads one event from the current row and then advances the recordset. Loops built on this method
// must not call MoveNext themselves, or they would skip every second event.
void TQVX_Event::LoadFields(TXNV_Recordset& rs) {
    EventID = ID = rs.GetInteger("EventID");
    FileID = rs.GetInteger("FileID");
    EventTime = rs.GetDouble("EventTime");
    GPSTime = rs.GetInt64("GPSTime");
    EventName = rs.GetString("EventName");
    Drift = rs.GetDouble("Drift");
    Pitch = rs.GetDouble("Pitch");
    Roll = rs.GetDouble("Roll");
    // The coordinates are optional because the Events rows written here do not carry them; a query
    // that lacks the columns gives 0.
    const auto has = [&](const char* n) { return rs.Recordset()->FieldIndex(n) >= 0; };
    X = has("X") ? rs.GetDouble("X") : 0;
    Y = has("Y") ? rs.GetDouble("Y") : 0;
    Z = has("Z") ? rs.GetDouble("Z") : 0;
    rs.MoveNext();
}

// EventID is left out on purpose: Write and Insert take it from the newly added row, and on an
// edit it must not change.
void TQVX_Event::SaveFields(TXNV_Recordset& rs) {
    rs.SetValue("FileID", FileID);
    rs.SetValue("EventTime", EventTime);
    rs.SetValue("GPSTime", dao::Currency{GPSTime});
    rs.SetValue("EventName", EventName);
    rs.SetValue("Drift", Drift);
    rs.SetValue("Pitch", Pitch);
    rs.SetValue("Roll", Roll);
}

void TQVX_Event::Write() {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [Events] WHERE EventID = ?", {EventID});
    if (rs->Eof()) {
        rs->AddNew();
        // The new row already carries its EventID after AddNew, so it is read before Update, while
        // the recordset is still on that row.
        EventID = ID = rs->GetInteger("EventID");
    } else {
        rs->Edit();
    }
    SaveFields(*rs);
    rs->Update();
}

void TQVX_Event::Insert(TXNV_Recordset& rs) {
    rs.AddNew();
    EventID = ID = rs.GetInteger("EventID");
    SaveFields(rs);
    rs.Update();
}

// Text for one column of an event list; kinds other than 1 to 4 give the event name. Without open
// project properties the time mode falls back to 0, and only modes 3 and 4 pass an explicit
// pattern with milliseconds.
std::string TQVX_Event::GetColumnText(int kind) const {
    const int mode = ProjectContext().Properties ? ProjectContext().Properties->TimeMode : 0;
    switch (kind) {
        case 1:
            return TQVX_Point::GetText(0);
        case 2:
            return TQVX_Scenario::FormatTime(mode, mode == 3 || mode == 4 ? "HH:nn:ss.zzz" : nullptr, false, GPSTime);
        case 3:
            return text::Trim(FormatFloatPattern("0.0000", RMS));
        case 4:
            return Fixed ? "Fixed" : "Float";
        default:
            return EventName;
    }
}

// Adds the event as a point named after its solution. Only the first processed row is used, and an
// event that was never processed adds nothing.
void TQVX_Event::CopyToGISLayer(TGISTarget& target) {
    auto rs = Database->OpenRecordsetFmt("SELECT * FROM ProcessedEvents WHERE ProcessedEvents.EventID=%d", EventID);
    if (rs->Eof()) return;
    const int32_t id = AddGISObject(target, std::to_string(rs->GetInteger("SolutionID")), 0, NewTGUID());
    AddGISCoord(target, id, rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"), 4);
}

// --- event header -----------------------------------------------------------------------

TQVX_EventsHeader::TQVX_EventsHeader(TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_Feature(database), Airplane(std::make_unique<TQVX_Airplane>(paramDatabase)) {
    Kind = okEventFile;
}

// Reads a header from the current row and leaves the recordset behind what it consumed: one row
// without events, or the whole run of rows with this FileID. With events, each row must hold
// header and event columns together, and the rows of a file must be adjacent, as reading stops at
// the first different FileID.
void TQVX_EventsHeader::LoadFromRecordset(TXNV_Recordset& rs, bool withEvents) {
    FileID = ID = rs.GetInteger("FileID");
    GPSTimeBeg = rs.GetInt64("GPSTimeBeg");
    GPSTimeEnd = rs.GetInt64("GPSTimeEnd");
    FileName = rs.GetString("FileName");
    // With a parameter database the lever arm and camera values come from the aircraft record, not
    // from this row. If that aircraft is not found, its emptied values arrive here as zeros.
    if (Airplane->Database) {
        Airplane->Load(rs.GetInteger("AirplaneID"));
        Xoffset = Airplane->XOffset, Yoffset = Airplane->YOffset, Zoffset = Airplane->ZOffset;
        DelayInterval = Airplane->Camera->DelayInterval;
        FocalDistance = Airplane->Camera->FocalDistance;
        DistanceToFilm = Airplane->Camera->DistanceToFilm;
    }
    GyroMount = rs.GetBoolean("GyroMount");
    RastersPath = rs.GetString("RastersPath");
    if (!withEvents) {
        rs.MoveNext();
        return;
    }
    Events.clear();
    while (!rs.Eof() && rs.GetInteger("FileID") == FileID) {
        auto e = std::make_unique<TQVX_Event>(Database);
        e->LoadFields(rs);
        // The tick time is rebuilt from the header's start and replaces the value LoadFields read.
        // At 10000 ticks per second an EventTime of 12.3456 adds 123456 ticks.
        e->GPSTime = GPSTimeBeg + std::llround(e->EventTime * 10000);
        Events.push_back(std::move(e));
    }
}

void TQVX_EventsHeader::Reload() {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [EventsHeader] WHERE FileID = ?", {FileID});
    if (!rs->Eof()) LoadFromRecordset(*rs, false);
}

// Offsets and camera values are stored as copies next to AirplaneID, so the row stays usable
// without the parameter database. An edit that must keep its key passes withFileID as false.
void TQVX_EventsHeader::WriteColumns(TXNV_Recordset& rs, bool withFileID) {
    if (withFileID) rs.SetValue("FileID", FileID);
    rs.SetValue("GPSTimeBeg", dao::Currency{GPSTimeBeg});
    rs.SetValue("GPSTimeEnd", dao::Currency{GPSTimeEnd});
    rs.SetValue("FileName", FileName);
    rs.SetValue("Xoffset", Xoffset);
    rs.SetValue("Yoffset", Yoffset);
    rs.SetValue("Zoffset", Zoffset);
    rs.SetValue("DelayInterval", DelayInterval);
    rs.SetValue("FocalDistance", FocalDistance);
    rs.SetValue("DistanceToFilm", DistanceToFilm);
    rs.SetValue("GyroMount", GyroMount);
    rs.SetValue("RastersPath", RastersPath);
    rs.SetValue("AirplaneID", Airplane->AirplaneID);
}

void TQVX_EventsHeader::SaveFields(TXNV_Recordset& rs) { WriteColumns(rs, true); }

// FileID is chosen by the caller and not by the database, so it is written on insert as well and
// ID simply follows it.
void TQVX_EventsHeader::Write() {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [EventsHeader] WHERE FileID = ?", {FileID});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    WriteColumns(*rs, true);
    rs->Update();
    ID = FileID;
}

void TQVX_EventsHeader::Insert(TXNV_Recordset& rs) {
    rs.AddNew();
    WriteColumns(rs, true);
    rs.Update();
    ID = FileID;
}

void TQVX_EventsHeader::UpdateRow() {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [EventsHeader] WHERE FileID = ?", {FileID});
    if (rs->Eof()) {
        // The empty recordset is closed before Write opens its own on the same table.
        rs.reset();
        Write();
        return;
    }
    rs->Edit();
    WriteColumns(*rs, false);
    rs->Update();
}

// --- camera event file readers -------------------------------------------------------------

TQVX_XA_Events_reader::TQVX_XA_Events_reader(const std::string& fileName, TXNV_Database* paramDatabase,
                                             TXNV_Database* projectDatabase)
    : TQVX_TextFileReader(fileName, projectDatabase) {
    ParamDatabase = paramDatabase;
}

// Replaces the file's header and events with what the file holds. The header is checked before
// anything is deleted, so an invalid file throws with the rows untouched by this method.
void TQVX_XA_Events_reader::Import() {
    if (!ReadHeader()) throw ExceptionQVX("Invalid file format");
    Database->ExecuteBound("DELETE FROM [EventsHeader] WHERE FileID = ?", {FileID});
    Database->ExecuteBound("DELETE FROM [Events] WHERE FileID = ?", {FileID});
    any_ = false;
    // One recordset and one event object serve all lines; AddEvent refills the object and inserts
    // it. The deletes above run before the recordset is opened.
    events_ = Database->OpenRecordset("SELECT * FROM [Events];");
    event_ = std::make_unique<TQVX_Event>(Database);
    ReadEvents();
    events_.reset();
    const double lastSeconds = any_ ? std::floor(lastEventSeconds_) : 0.0;
    TQVX_EventsHeader header(Database, ParamDatabase);
    header.FileID = FileID;
    header.GPSTimeBeg = TimeBase;
    // The end lies 100 seconds past the whole second of the last event. A last event at 500.7
    // seconds gives an end 600 seconds after TimeBase; without events the span is just those 100
    // seconds.
    header.GPSTimeEnd = TimeBase + static_cast<gnss::models::GpsTime>(lastSeconds + 100) * gnss::models::kTicksPerSecond;
    header.FileName = FileName();
    header.Write();
}

// Blank lines are dropped silently. Other unreadable lines are both logged and collected, and the
// import goes on.
void TQVX_XA_Events_reader::SkipLine(const std::string& line) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) return;
    SkippedLines.push_back(line);
    Log("Unreadable line skipped: " + line);
}

void TQVX_XA_Events_reader::AddEvent(gnss::models::GpsTime t, double eventTime, const std::string& name, double drift,
                                     double pitch, double roll) {
    TQVX_Event& e = *event_;
    e.FileID = FileID;
    e.EventTime = eventTime;
    e.GPSTime = t;
    e.EventName = name;
    e.Drift = drift, e.Pitch = pitch, e.Roll = roll;
    e.Insert(*events_);
    lastEventTime_ = t;
    lastEventSeconds_ = eventTime;
    any_ = true;
}

// Takes the week from the receiver file's start time and the day and time from the first non-blank
// line, which must have three fields: the second a single digit for the day, the third a time of
// day. The file therefore needs its RinexFiles row first, and the first day may not precede that
// file's start day.
bool TQVX_XA_Events_reader::ReadHeader() {
    dao::Variant beg;
    Database->QueryValueBound("SELECT GPSTimeBeg FROM RinexFiles WHERE FileID = ?", {FileID}, 0, beg);
    if (beg.IsNull()) return false;
    const gnss::models::GpsTime fileStart = beg.AsCurrency().ticks;
    weekStart_ = gnss::models::GpsTimeWeekStart(fileStart);
    const int d0 = static_cast<int>((fileStart - weekStart_) / gnss::models::kTicksPerDay);
    Seek(0, 0);
    std::string line;
    while (!Eof()) {
        ReadLine(line);
        if (!text::Trim(line).empty()) break;
    }
    const auto f = TQVX_TextFileReader::SplitFields(line);
    double tod = 0;
    // The order matters: the length test comes before the two character lookups, and Digits
    // rejects an empty day before its first character is used below.
    if (f.size() != 3 || f[2].size() < 6 || f[2][2] != ':' || f[2][5] != ':' || !Digits(f[1]) || f[1].size() > 1 ||
        !ParseXATimeOfDay(f[2], tod))
        return false;
    firstDay_ = f[1][0] - '0';
    if (firstDay_ < d0 || firstDay_ > 6) return false;
    DayBase = weekStart_ + firstDay_ * gnss::models::kTicksPerDay;
    // The time base is 100 seconds before the whole second of the first event. An event at
    // 10:00:05.25 gives 09:58:25, and its EventTime becomes 100.25.
    TimeBase = DayBase + static_cast<gnss::models::GpsTime>(std::floor(tod)) * gnss::models::kTicksPerSecond -
               100 * gnss::models::kTicksPerSecond;
    // The first line is itself an event, so reading starts again from the top.
    Seek(0, 0);
    return true;
}

void TQVX_XA_Events_reader::ReadEvents() {
    std::string line;
    CameraEventLine ev;
    while (!Eof()) {
        ReadLine(line);
        if (!ParseXALine(line, ev)) {
            SkipLine(line);
            continue;
        }
        // Each line carries its day of the week, so events after midnight
        // keep their date; a day before the first one is in the next week.
        gnss::models::GpsTime dayBase = weekStart_ + ev.day * gnss::models::kTicksPerDay;
        if (ev.day < firstDay_) dayBase += gnss::models::kTicksPerWeek;
        const gnss::models::GpsTime t = dayBase + std::llround(ev.timeOfDay * gnss::models::kTicksPerSecond);
        // The seconds are built from the unrounded time of day, while the tick value above is
        // rounded to 0.0001 second.
        const double eventTime = static_cast<double>(dayBase - TimeBase) / gnss::models::kTicksPerSecond + ev.timeOfDay;
        AddEvent(t, eventTime, ev.name, 0, 0, 0);
    }
}

// Looks for a line that starts with "Date:" and has the day at column 7, the month at 10 and the
// year at 13, counted from 0, hence the minimum of 17 characters. There is no rewind on success,
// so ReadEvents goes on with the line after the date.
bool TQVX_ASCOT_Events_reader::ReadHeader() {
    Seek(0, 0);
    std::string line;
    while (!Eof()) {
        ReadLine(line);
        if (line.rfind("Date:", 0) != 0 || line.size() < 17) continue;
        const std::string dd = line.substr(7, 2), mo = line.substr(10, 2), yyyy = line.substr(13, 4);
        if (!Digits(dd) || !Digits(mo) || !Digits(yyyy)) return false;
        try {
            DayBase = EncodeGpsTime(std::stoi(yyyy), std::stoi(mo), std::stoi(dd), 0, 0, 0);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }
    return false;
}

void TQVX_ASCOT_Events_reader::ReadEvents() {
    std::string line;
    CameraEventLine ev;
    bool first = true;
    gnss::models::GpsTime dayBase = DayBase;
    double previousTod = -1;
    while (!Eof()) {
        ReadLine(line);
        if (!ParseAscotLine(line, ev)) {
            SkipLine(line);
            continue;
        }
        // The layout has no date change: a time far below the previous one
        // is on the next day.
        if (previousTod >= 0 && ev.timeOfDay < previousTod - 43200) dayBase += gnss::models::kTicksPerDay;
        previousTod = ev.timeOfDay;
        const gnss::models::GpsTime t = dayBase + std::llround(ev.timeOfDay * gnss::models::kTicksPerSecond);
        if (first) {
            // The time base can only be set here, as this layout's header gives a date without a
            // time. It is the first event's whole second less 100 seconds, as in the other layout.
            TimeBase = (t / gnss::models::kTicksPerSecond) * gnss::models::kTicksPerSecond - 100 * gnss::models::kTicksPerSecond;
            first = false;
        }
        AddEvent(t, static_cast<double>(t - TimeBase) / gnss::models::kTicksPerSecond, ev.name, ev.drift, ev.pitch, ev.roll);
    }
}

}  // namespace qvx
