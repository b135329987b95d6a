/*
 * Loads and stores processing settings as database rows, and turns GPS times into text and date
 * numbers for a chosen time mode. LoadFields and SaveFields work on whatever recordset they are
 * given, so the Project row uses them as well as the Scenario table, and Has guards the columns
 * that may be absent. TTimeFormat parses a format once into parts and can then format many times,
 * reusing the leading date text while the day stays the same. Times count ticks of 0.1 ms, and
 * scale conversions here start from or end in scale 1.
 */
#include "project/Scenario.h"

#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/ProgramRecordset.h"
#include "core/VariantConversions.h"
#include "gnss/models/Calendar.h"
#include "project/Feature.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qvx {

namespace {
bool Has(TXNV_Recordset& rs, const char* name) { return rs.Recordset()->FieldIndex(name) >= 0; }
}  // namespace

TQVX_Scenario::TQVX_Scenario(TXNV_Database* database) : Database(database), Sats(std::make_unique<TQVX_SatArrayNew>()) {}

uint32_t TQVX_Scenario::ReportMask() const { return static_cast<uint32_t>(Reports.to_ulong()); }

// The mask keeps 17 switches, bits 0 to 16; higher bits are dropped.
void TQVX_Scenario::SetReportMask(uint32_t mask) { Reports = std::bitset<kReportSwitches>(mask & 0x1FFFF); }

void TQVX_Scenario::LoadFields(TXNV_Recordset& rs) {
    Coordinator = rs.GetString("Coordinator");
    Agency = rs.GetString("Agency");
    MaxEpochGap = rs.GetInteger("MaxEpochGap");
    MinRecordsetSize = rs.GetInteger("MinRecordsetSize");
    MaxRMS = rs.GetDouble("MaxRMS");
    CutOffAngle = rs.GetInteger("CutOffAngle");
    MaxSiteRMS = rs.GetDouble("MaxSiteRMS");
    OFileTolerance = rs.GetDouble("OFileTolerance");
    SnapToRinexHeader = rs.GetBoolean("SnapToRinexHeader");
    ProcessAfterImport = rs.GetBoolean("ProcessAfterImport");
    AdjustAfterImport = rs.GetBoolean("AdjustAfterImport");
    SaveResiduals = rs.GetBoolean("SaveResiduals");
    InterpolateBase = rs.GetBoolean("InterpolateBase");
    // Read as a number and compared with 0, so any nonzero value counts as set. A missing column
    // gives false.
    Quendal = Has(rs, "Quendal") && rs.GetDouble("Quendal") != 0;
    MergeFiles = rs.GetBoolean("MergeFiles");
    // Checked against the Datum table through ParamDatabase, which must be set by now; otherwise
    // the stored datum ends up as 0.
    SetUserDatum(rs.GetInteger("UserDatumID"));
    MaxVectorLength = rs.GetDouble("MaxVectorLength");
    MinVectorLength = rs.GetDouble("MinVectorLength");
    MovingBase = rs.GetBoolean("MovingBase");
    ExStationsRadius = rs.GetDouble("ExStationsRadius");
    // The cast to uint16_t undoes the sign of the 16-bit column, and bit 16 comes from ReportMode.
    // A stored -32767 becomes 0x8001, and with an odd ReportMode the mask is 0x18001.
    uint32_t mask = static_cast<uint16_t>(rs.GetInteger("Reports"));
    if (Has(rs, "ReportMode") && (rs.GetInteger("ReportMode") & 1)) mask |= 1u << 16;
    SetReportMask(mask);
    RoundGPSTime = rs.GetBoolean("RoundGPSTime");
    Sats->LoadFromField(rs);
    // A row without a satellite list gets the default set, so the scenario does not end up with an
    // empty one.
    if (Sats->Count() < 1) SetDefaultSatellites();
    PrintScale = rs.GetInteger("PrintScale");
    TimeMode = rs.GetInteger("TimeMode");
    // For these three settings a missing column leaves the member at its present value, unlike
    // Quendal and QuaterLambda, which turn false.
    if (Has(rs, "MapCoordSys")) MapCoordSys = rs.GetString("MapCoordSys");
    if (Has(rs, "MaxSpeedCreateStop")) MaxSpeedCreateStop = rs.GetDouble("MaxSpeedCreateStop");
    if (Has(rs, "MaxEpochCreateStop")) MaxEpochCreateStop = rs.GetInteger("MaxEpochCreateStop");
    QuaterLambda = Has(rs, "QuaterLambda") && rs.GetBoolean("QuaterLambda");
}

// Only sets fields: the caller must have called AddNew or Edit before and must call Update after,
// as Save and SaveProject do.
void TQVX_Scenario::SaveFields(TXNV_Recordset& rs) const {
    rs.SetValue("Coordinator", Coordinator);
    rs.SetValue("Agency", Agency);
    rs.SetValue("MaxEpochGap", MaxEpochGap);
    rs.SetValue("MinRecordsetSize", MinRecordsetSize);
    rs.SetValue("MaxRMS", MaxRMS);
    rs.SetValue("CutOffAngle", CutOffAngle);
    rs.SetValue("MaxSiteRMS", MaxSiteRMS);
    rs.SetValue("OFileTolerance", OFileTolerance);
    rs.SetValue("SnapToRinexHeader", SnapToRinexHeader);
    rs.SetValue("ProcessAfterImport", ProcessAfterImport);
    rs.SetValue("AdjustAfterImport", AdjustAfterImport);
    rs.SetValue("SaveResiduals", SaveResiduals);
    rs.SetValue("InterpolateBase", InterpolateBase);
    if (Has(rs, "Quendal")) rs.SetValue("Quendal", Quendal);
    rs.SetValue("MergeFiles", MergeFiles);
    rs.SetValue("UserDatumID", UserDatumID);
    rs.SetValue("MaxVectorLength", MaxVectorLength);
    rs.SetValue("MinVectorLength", MinVectorLength);
    rs.SetValue("MovingBase", MovingBase);
    rs.SetValue("ExStationsRadius", ExStationsRadius);
    const uint32_t mask = ReportMask();
    // the 16-bit column holds the low 16 switches as its bit pattern
    rs.SetValue("Reports", static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>(mask & 0xFFFF))));
    // Switch 16 does not fit in Reports and goes here. In a table without this column it is not
    // stored and reads back as off.
    if (Has(rs, "ReportMode")) rs.SetValue("ReportMode", static_cast<int>((mask >> 16) & 1));
    rs.SetValue("RoundGPSTime", RoundGPSTime);
    Sats->SaveToField(rs);
    rs.SetValue("PrintScale", PrintScale);
    rs.SetValue("TimeMode", TimeMode);
    if (Has(rs, "MapCoordSys")) rs.SetValue("MapCoordSys", MapCoordSys);
    if (Has(rs, "MaxSpeedCreateStop")) rs.SetValue("MaxSpeedCreateStop", MaxSpeedCreateStop);
    if (Has(rs, "MaxEpochCreateStop")) rs.SetValue("MaxEpochCreateStop", MaxEpochCreateStop);
}

void TQVX_Scenario::Load(int32_t id) {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [Scenario] WHERE ScenarioID = ?", {id});
    // An unknown ID leaves the object unchanged and gives the caller no signal.
    if (rs->Eof()) return;
    ScenarioID = id;
    Name = rs->GetString("Name");
    LoadFields(*rs);
}

void TQVX_Scenario::Save() {
    // The row is found by name, not by ScenarioID. Saving under a name that already exists
    // therefore overwrites that row and takes over its ID, while a new name adds a row.
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [Scenario] WHERE Name = ?", {Name});
    if (rs->Eof()) {
        rs->AddNew();
        // Read between AddNew and Update, which relies on the key being assigned as soon as the
        // row is added.
        ScenarioID = rs->GetInteger("ScenarioID");
    } else {
        rs->Edit();
        ScenarioID = rs->GetInteger("ScenarioID");
    }
    rs->SetValue("Name", Name);
    SaveFields(*rs);
    rs->Update();
}

void TQVX_Scenario::Delete() { Database->ExecuteBound("DELETE FROM [Scenario] WHERE ScenarioID = ?", {ScenarioID}); }

bool TQVX_Scenario::SetUserDatum(int32_t id) {
    // Cleared first, so every failure leaves 0, meaning no user datum. Only an ID found in the
    // Datum table is kept and returns true.
    UserDatumID = 0;
    if (id <= 0 || !ParamDatabase) return false;
    dao::Variant v;
    ParamDatabase->QueryValueBound("SELECT DatumID FROM [Datum] WHERE DatumID = ?", {id}, 0, v);
    if (v.IsNull()) return false;
    UserDatumID = id;
    return true;
}

void TQVX_Scenario::SetDefaultSatellites() {
    Sats->Clear();
    // Numbers 1 to 61 without 37 give 60 satellites, all healthy and used. The list is cleared
    // first, so a repeated call adds no duplicates.
    for (int n = 1; n <= 61; ++n) {
        if (n == 37) continue;
        auto s = std::make_unique<TQVX_SatNew>();
        s->Number = n;
        s->SetHealthy(true);
        s->SetUsed(true);
        Sats->Add(std::move(s));
    }
}

bool TQVX_Scenario::VectorLengthAccepted(double length) const {
    // A limit of 0 or less is switched off, and both limits are exclusive. With a maximum of 20
    // and a minimum of 0, a length of 19.9 passes and 20 does not.
    const bool maxOk = !(MaxVectorLength > 0) || length < MaxVectorLength;
    const bool minOk = !(MinVectorLength > 0) || length > MinVectorLength;
    return maxOk && minOk;
}

namespace {

// Modes 3 and 4 have time scales of their own; any other mode uses scale 1, so the conversion goes
// from 1 to 1.
int ScaleOfMode(int mode) { return mode == 3 ? 9 : (mode == 4 ? 10 : 1); }

// ASCII letters folded to lower case; the formats' letters are ASCII.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

// The token must be given in lower case, since only the text is folded. A text ending before the
// token does is no match, so callers need not check the remaining length.
bool StartsWithNoCase(std::string_view s, size_t at, const char* token) {
    for (size_t k = 0; token[k]; ++k)
        if (at + k >= s.size() || LowerAscii(s[at + k]) != token[k]) return false;
    return true;
}

}  // namespace

// The parts of a date-time format of the program's settings: d, dd, m, mm,
// yy, yyyy, h, hh, n, nn, s, ss, z, zzz, am/pm, a/p and ampm in any case;
// m and mm after an hour are minutes; quoted text and every other character
// stand as they are. An AM/PM marker turns the hours to 12.
TTimeFormat::TTimeFormat(int mode, const char* format, bool withPrefix) : mode_(mode), withPrefix_(withPrefix) {
    // Modes 0 and 1 print plain numbers and need no parts; unknown modes yield an empty text
    // later.
    if (mode < 2 || mode > 4) return;
    std::string own;
    std::string_view f = format ? format : "";
    // With no format given, the program's time format is used, or "HH:nn:ss" if that is missing
    // too, and withPrefix puts the date in front. The view then points into the local string,
    // which is fine because the parts copy their text.
    if (f.empty()) {
        const TQVX_Params* params = ProcessParams();
        own = params && !params->TimeFormat.empty() ? params->TimeFormat : "HH:nn:ss";
        if (withPrefix) own = std::string(TQVX_Scenario::kDateFormat) + " " + own;
        f = own;
    }
    // only an "a" can start a 12-hour marker: the other characters are not compared
    const auto marker = [&](size_t i) { return (static_cast<unsigned char>(f[i]) | 0x20) == 'a'; };
    for (size_t i = 0; i < f.size(); ++i)
        if (marker(i) && (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") || StartsWithNoCase(f, i, "ampm")))
            twelve_ = true;
    // Neighbouring literals are merged into one part, and all literal text lies in texts_. A part
    // stores only its end offset, so its text starts where the previous text part ended.
    const auto text = [&](std::string_view t) {
        if (parts_.empty() || parts_.back().Kind != Part::Text) parts_.push_back({Part::Text, 0});
        texts_.append(t);
        parts_.back().End = texts_.size();
    };
    bool afterHour = false;
    for (size_t i = 0; i < f.size();) {
        const char ch = LowerAscii(f[i]);
        // Counts equal letters regardless of case, so "HH" and "Hh" are both a run of two.
        size_t run = 1;
        while (i + run < f.size() && LowerAscii(f[i + run]) == ch) ++run;
        if (f[i] == '"' || f[i] == '\'') {
            const size_t close = f.find(f[i], i + 1);
            // An unclosed quote takes the rest of the format as text. Quotes are handled before
            // the letters, so a "d" inside them is not a day.
            text(f.substr(i + 1, (close == std::string_view::npos ? f.size() : close) - i - 1));
            i = close == std::string_view::npos ? f.size() : close + 1;
            continue;
        }
        if (marker(i) && (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "ampm"))) {
            parts_.push_back({Part::AmPm, 0});
            i += StartsWithNoCase(f, i, "ampm") ? 4 : 5;
            continue;
        }
        if (marker(i) && StartsWithNoCase(f, i, "a/p")) {
            parts_.push_back({Part::AP, 0});
            i += 3;
            continue;
        }
        const auto width = [&](size_t two) { return run >= two ? two : 1; };
        switch (ch) {
            case 'y':
                // Three or more letters give the full year and fewer give two digits, so 2024
                // prints as "2024" or "24".
                parts_.push_back(run >= 3 ? Part{Part::Year, 4} : Part{Part::Year2, 2});
                break;
            case 'd':
                parts_.push_back({Part::Day, width(2)});
                break;
            case 'm':
                parts_.push_back({afterHour ? Part::Minute : Part::Month, width(2)});
                break;
            case 'h':
                parts_.push_back({Part::Hour, width(2)});
                break;
            case 'n':
                parts_.push_back({Part::Minute, width(2)});
                break;
            case 's':
                parts_.push_back({Part::Second, width(2)});
                break;
            case 'z':
                // With three or more letters 7 ms prints as "007", with fewer as "7".
                parts_.push_back({Part::Millisecond, run >= 3 ? 3u : 1u});
                break;
            default:
                text(std::string(run, f[i]));
        }
        // Separators leave the flag alone, other letters clear it. In "hh:mm" the "mm" is minutes,
        // while in "hh:nn dd.mm" it is the month.
        if (ch == 'h')
            afterHour = true;
        else if (ch >= 'a' && ch <= 'z')
            afterHour = false;
        i += run;
    }
    const auto dated = [](const Part& p) {
        return p.Kind == Part::Text || p.Kind == Part::Year || p.Kind == Part::Year2 || p.Kind == Part::Month ||
               p.Kind == Part::Day;
    };
    // Collects the leading parts that depend on the day alone, literals included. "yyyy-mm-dd
    // hh:nn" has six of them, up to the space, and dayTexts_ is 3, the offset in texts_ where the
    // remaining literals begin.
    while (dayParts_ < parts_.size() && dated(parts_[dayParts_])) {
        if (parts_[dayParts_].Kind == Part::Text) dayTexts_ = parts_[dayParts_].End;
        ++dayParts_;
    }
    // A date part after a time part lies outside the kept text, so the calendar must then be
    // decoded on every call.
    for (size_t k = dayParts_; k < parts_.size(); ++k)
        if (parts_[k].Kind != Part::Text && dated(parts_[k])) datesLater_ = true;
}

// The date and time of a value in its own time scale, seconds and
// milliseconds cut (not rounded).
std::string TTimeFormat::operator()(gnss::models::GpsTime t) {
    switch (mode_) {
        case 0:
            // 10000 ticks make a second, so 15000 is one and a half seconds. Modes 0 and 1 print
            // the value without changing its scale.
            return FormatGroupedNumber(static_cast<double>(t) / 10000, 3, 3);
        case 1: {
            const int64_t week = gnss::models::GpsTimeToWeek(t);
            const std::string sec = FormatFloatPattern("0.000", static_cast<double>(gnss::models::GpsTimeOfWeek(t)) / 10000);
            return withPrefix_ ? std::to_string(week) + " / " + sec : sec;
        }
        case 2:
            break;
        case 3:
            t = ConvertTimeScale(1, 9, t);
            break;
        case 4:
            t = ConvertTimeScale(1, 10, t);
            break;
        default:
            return {};
    }
    // Floor division rounds down for negative times as well. A time of -1 tick belongs to day -1
    // and has 863999999 ticks of that day, which prints as 23:59:59.999.
    const int64_t day = gnss::models::FloorDiv(t, gnss::models::kTicksPerDay);
    const bool sameDay = dayKept_ && day == day_;
    // Decoding is skipped when the date text can be reused; the empty calendar value is not read
    // in that case.
    const gnss::models::GpsCalendarTime c =
        sameDay && !datesLater_ ? gnss::models::GpsCalendarTime{} : gnss::models::DecodeGpsTime(t);
    const int64_t tod = t - day * gnss::models::kTicksPerDay;  // of the calendar day, before the epoch too
    const int hour = static_cast<int>(tod / 36000000), minute = static_cast<int>(tod / 600000 % 60);
    // Division cuts rather than rounds: 9999 ticks past a second are 999 ms, so 59 seconds cannot
    // turn into 60.
    const int second = static_cast<int>(tod / 10000 % 60), milliseconds = static_cast<int>(tod % 10000 / 10);
    // written in place (a part is at most 11 digits and a sign, or its
    // text), then kept at its length: a report keeps many
    char local[256];
    std::string room;
    // Upper bound of the output: all literal text plus 12 characters for each part. The writers
    // below do no bounds checks, so a new kind of part must stay within 12.
    const size_t most = texts_.size() + 12 * parts_.size();
    if (most > sizeof local) room.resize(most);
    char* const start = most > sizeof local ? room.data() : local;
    char* w = start;
    const auto number = [&w](int v, size_t width) {
        char d[16];
        const size_t n = static_cast<size_t>(std::to_chars(d, d + sizeof d, v).ptr - d);
        for (size_t k = n; k < width; ++k) *w++ = '0';
        std::memcpy(w, d, n);
        w += n;
    };
    const auto text = [&w](const char* t, size_t n) {
        std::memcpy(w, t, n);
        w += n;
    };
    // parts [from, to), their texts from textAt on
    const auto parts = [&](size_t from, size_t to, size_t textAt) {
        for (size_t k = from; k < to; ++k) {
            const Part& p = parts_[k];
            switch (p.Kind) {
                case Part::Text:
                    text(texts_.data() + textAt, p.End - textAt);
                    textAt = p.End;
                    break;
                case Part::Year:
                    number(c.year, 4);
                    break;
                case Part::Year2:
                    number(c.year % 100, 2);
                    break;
                case Part::Month:
                    number(c.month, p.Width);
                    break;
                case Part::Day:
                    number(c.day, p.Width);
                    break;
                case Part::Hour:
                    // On the 12-hour clock hours 0 and 12 both print as 12, and 13 prints as 1.
                    number(twelve_ ? (hour % 12 == 0 ? 12 : hour % 12) : hour, p.Width);
                    break;
                case Part::Minute:
                    number(minute, p.Width);
                    break;
                case Part::Second:
                    number(second, p.Width);
                    break;
                case Part::Millisecond:
                    number(milliseconds, p.Width);
                    break;
                case Part::AmPm:
                    text(hour < 12 ? "AM" : "PM", 2);
                    break;
                case Part::AP:
                    text(hour < 12 ? "A" : "P", 1);
                    break;
            }
        }
    };
    // the leading date parts as they were for the last time of this day
    if (!sameDay) {
        // The day is recorded only after its text has been written, and it is the day after scale
        // conversion, so it matches the printed date.
        parts(0, dayParts_, 0);
        dayText_.assign(start, w);
        day_ = day;
        dayKept_ = true;
    } else {
        text(dayText_.data(), dayText_.size());
    }
    // Literals resume at dayTexts_, because those before it belong to the leading parts already
    // written.
    parts(dayParts_, parts_.size(), dayTexts_);
    return std::string(start, w);
}

std::string TQVX_Scenario::FormatTime(int mode, const char* format, bool withPrefix, gnss::models::GpsTime t) {
    // Parses the format on each call and reuses nothing; for many times, keep a TTimeFormat object
    // instead.
    return TTimeFormat(mode, format, withPrefix)(t);
}

std::string TQVX_Scenario::FormatDate(int mode, const char*, gnss::models::GpsTime t) {
    if (mode < 0 || mode > 4) return {};
    // Mode 4 uses scale 10 and every other accepted mode scale 9. For mode 2 this differs from
    // FormatTime, which does not convert, so the two can show different dates close to midnight.
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(ConvertTimeScale(1, mode == 4 ? 10 : 9, t));
    char b[24];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", static_cast<int>(c.year), static_cast<int>(c.month), static_cast<int>(c.day));
    return b;
}

// FromDateTime is the counterpart: use the same mode for both, or the result is off by the
// difference between the scales.
double TQVX_Scenario::ToDateTime(int mode, gnss::models::GpsTime t) {
    return gnss::models::GpsTimeToDateTime(ConvertTimeScale(1, ScaleOfMode(mode), t));
}

gnss::models::GpsTime TQVX_Scenario::FromDateTime(int mode, double dateTime) {
    return ConvertTimeScale(ScaleOfMode(mode), 1, gnss::models::DateTimeToGpsTime(dateTime));
}

}  // namespace qvx
