/*
 * Turns a stream of free events into occupation rows, reads such rows back, and renders an
 * occupation as events or as a RINEX header block. AddEvent collects state in Current until an
 * event closes the occupation. WriteAndClear then trims it to the file span, has Write store it,
 * keeps a copy in Last and empties Current. FinishAt closes whatever is still open, so it belongs
 * after the last event. MakeStopOccupations takes another path: it cuts a recording into moving
 * and standing segments by epoch speed and passes them straight to Write inside one transaction.
 */
#include "project/Occupation.h"

#include "gnss/files/RinexWrite.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/TextRoutines.h"
#include "gnss/Antenna.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace qvx {

TOccupationAntenna OccupationAntennaOf(const TQVX_Antenna& a) {
    TOccupationAntenna o;
    o.Slant = a.Slant;
    o.ToARP = a.ToARP;
    o.Height = a.Height;
    o.SerialNumber = a.SerialNumber;
    // The antenna's ID becomes the type text of the occupation; MakeStopOccupations copies the
    // same fields by hand.
    o.AntennaType = a.ID;
    o.DeltaH = a.DeltaH;
    o.DeltaE = a.DeltaE;
    o.DeltaN = a.DeltaN;
    return o;
}

namespace {

// Shortens to at most n bytes without splitting a UTF-8 character. s[k] is the first byte to be
// dropped; while it is a continuation byte (10xxxxxx) the cut moves left. With n = 60 and a
// two-byte character at 59 and 60, k goes to 59 and the whole character is dropped.
std::string Cut(std::string s, size_t n) {
    if (s.size() <= n) return s;
    size_t k = n;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    s.resize(k);
    return s;
}

// Height and delta H of "h+dh" or "h;dh".
void ParseHeightPair(std::string_view text, char separator, TOccupationAntenna& a) {
    // Without a separator, find gives npos: the whole text is then the height and delta H becomes
    // 0.
    const size_t at = text.find(separator);
    bool slant = false;
    a.Height = ParseAntennaHeightText(text.substr(0, at), slant);
    a.DeltaH = at == std::string_view::npos ? 0 : ParseAntennaHeightText(text.substr(at + 1), slant);
    // A slant result from the parser is ignored here, since a height given as a pair always counts
    // as a vertical height to the ARP.
    a.Slant = false;
    a.ToARP = true;
}

}  // namespace

// Reads a number at the start of the text and ignores what follows it. Leading blanks, a sign and
// the hex prefixes $ and 0x are accepted, so " -0x1Fz" gives -31 and "12abc" gives 12. Text
// without digits gives 0.
int32_t LeadingInteger(std::string_view t) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    int base = 10;
    if (i < t.size() && t[i] == '$')
        base = 16, ++i;
    else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X'))
        base = 16, i += 2;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        const int c = std::tolower(static_cast<unsigned char>(t[i]));
        const int d = std::isdigit(c) ? c - '0' : (base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
        if (d < 0) break;
        v = v * base + d;
        // Stopping as soon as the value leaves the 32-bit range keeps the 64-bit accumulator from
        // overflowing on long digit strings.
        if (v > INT32_MAX) break;
    }
    return static_cast<int32_t>(negative ? -v : v);
}

TQVX_Occupation::TQVX_Occupation(TXNV_Database* database, TXNV_Database* paramDatabase) : TQVX_Object(database, paramDatabase) {
    // Virtual calls from a constructor do not reach further derived classes, so a subclass has to
    // run its own Init.
    TQVX_Occupation::Init();
}

void TQVX_Occupation::Init() {
    TQVX_Object::Init();
    TableName = "Occupations";
    Interval = 10000;
}

void TQVX_Occupation::PrepareForWrite() {
    // Any recordset still open for writing is closed first, so that the new one starts from this
    // template.
    EndWrite();
    if (!Database) throw ExceptionQVX("No database");
    // The condition is there to open the table without loading its occupations; Write only adds
    // rows through this recordset.
    SelectTemplate = "SELECT * FROM [%s] WHERE OccupationID = 0";
    TQVX_Object::PrepareForWrite();
}

// Resets all but Static and Antenna. The next occupation therefore inherits the antenna, but with
// Flags at 0 the antenna is not reported again until a new antenna event sets its flag.
void TQVX_Occupation::Clear() {
    Current.BegTime = Current.EndTime = 0;
    Current.Name.clear();
    Current.GUID = TGUID{};
    Current.VertexID = 0;
    Current.Comment.clear();
    Current.Flags = 0;
}

// Applies one event to Current. Events must come in time order, because the time of a later event
// serves as the end of the open occupation. Antenna, description, GUID and vertex events only fill
// in fields, so they may also arrive before the start and then count for the next occupation.
void TQVX_Occupation::AddEvent(const TQVX_FreeEvent& e) {
    const gnss::models::GpsTime t = e.Time;
    const std::string& p = e.Param;
    switch (e.Kind) {
        case 1:
            Current.Flags |= ofAntennaType;
            Current.Antenna.AntennaType = Cut(p, 60);
            break;
        case 2:
            Current.Flags |= ofAntennaHeight;
            if (p.find('+') == std::string::npos) {
                // The parser starts from the present slant state, and ToARP is then kept as its
                // opposite.
                bool slant = Current.Antenna.Slant;
                Current.Antenna.Height = ParseAntennaHeightText(p, slant);
                Current.Antenna.Slant = slant;
                Current.Antenna.ToARP = !slant;
            } else {
                ParseHeightPair(p, '+', Current.Antenna);
            }
            break;
        case 14:
            Current.Flags |= ofAntennaOffset;
            ParseHeightPair(p, ';', Current.Antenna);
            break;
        case 3:
            // A second dynamics event ends the open occupation at its own time and starts the next
            // one there, so the two share the boundary t.
            if (Current.Flags & ofDynamics) {
                Current.EndTime = t;
                WriteAndClear();
            }
            Current.BegTime = t;
            Current.Flags |= ofDynamics;
            // The comparison works as an exclusive or: with InvertStatic set, "STATIC" gives a
            // moving occupation and other text a static one.
            Current.Static = (text::Trim(p) == "STATIC") != InvertStatic;
            break;
        case 4:
            if (Current.Flags & ofSite) {
                Current.EndTime = t;
                WriteAndClear();
            }
            Current.Flags |= ofSite;
            Current.Name = Cut(p, 50);
            // A start already set by a dynamics event is kept: dynamics at 1000 followed by a site
            // at 1200 gives an occupation from 1000.
            if (Current.BegTime == 0) Current.BegTime = t;
            break;
        case 5:
            // Cancels the open site if the name matches; nothing is stored. Clear leaves the
            // antenna alone, so the values set since the previous occupation are put back from
            // Last.
            if ((Current.Flags & ofSite) && p == Current.Name) {
                Clear();
                Current.Antenna.AntennaType = Last.Antenna.AntennaType;
                Current.Antenna.Height = Last.Antenna.Height;
                Current.Antenna.DeltaH = Last.Antenna.DeltaH;
                Current.Antenna.Slant = Last.Antenna.Slant;
                Current.Antenna.ToARP = Last.Antenna.ToARP;
            }
            break;
        case 6:
            // The name in the closing event replaces the one given at the start. With neither
            // dynamics nor site open, the event has no effect.
            if (Current.Flags & (ofDynamics | ofSite)) {
                Current.Name = Cut(p, 50);
                Current.EndTime = t;
                WriteAndClear();
            }
            break;
        case 7:
            Current.Flags |= ofDescription;
            Current.Comment = Cut(p, 255);
            break;
        case 10: {
            TGUID g;
            // Braces are added when missing, since the GUID is accepted both with and without
            // them. Current changes only after the conversion succeeds.
            const std::string text = p.size() && p[0] == '{' ? p : "{" + p + "}";
            if (!StringToGUID(text, g)) throw ExceptionQVX("'" + p + "' is not a valid GUID value");
            Current.Flags |= ofGUID;
            Current.GUID = g;
            break;
        }
        case 11:
            Current.Flags |= ofVertex;
            Current.VertexID = LeadingInteger(p);
            break;
        default:
            break;
    }
}

void TQVX_Occupation::WriteAndClear() {
    // A start time and at least one flag are required; FinishAt checks the same condition
    // beforehand and returns quietly instead.
    if (Current.BegTime == 0 || Current.Flags == 0) throw ExceptionQVX("TQVX_Occupation.WriteAndClear: BegTime = 0");
    // An occupation of zero length is dropped and does not become Last.
    if (Current.BegTime == Current.EndTime) {
        Clear();
        return;
    }
    // An occupation that ended before the file began is not stored, yet it still becomes Last
    // below, so its antenna stays available to a later cancel event. One that straddles the file
    // start is cut to begin at FileBeg.
    if (Current.EndTime > FileBeg) {
        if (Current.BegTime < FileBeg) Current.BegTime = FileBeg;
        const double I = static_cast<double>(Interval);
        // Counts the epochs covered, with a started interval taken as whole. For Interval 10000
        // and a length of 25000 this is 2.5 + 0.5 = 3, so alignedEnd lies 30000 after the start.
        // Interval must not be 0.
        const double n = std::nearbyint((static_cast<double>(Current.EndTime - Current.BegTime) / I * 10000 + I / 2) / 10000);
        const gnss::models::GpsTime alignedEnd = Current.BegTime + static_cast<gnss::models::GpsTime>(n) * Interval;
        // The occupation counts as the whole file when it starts less than 10000 from FileBeg and
        // its aligned end reaches FileEnd. Each stored occupation overwrites the flag.
        NotWholeFile = !(std::llabs(Current.BegTime - FileBeg) < 10000 && alignedEnd >= FileEnd);
        Write();
        // Copied after Write so that First also carries a generated name; a BegTime of 0 means
        // that First is not set yet.
        if (First.BegTime == 0) First = Current;
    }
    Last = Current;
    Clear();
}

void TQVX_Occupation::FinishAt(gnss::models::GpsTime t) {
    if (Current.BegTime == 0 || Current.Flags == 0) return;
    Current.EndTime = t;
    WriteAndClear();
}

void TQVX_Occupation::Write() {
    // Only static occupations get a generated name, such as BaseName followed by "_001". The
    // counter rises only when a name is generated, so the numbers do not count all occupations.
    if (Current.Name.empty() && Current.Static) {
        ++Counter;
        char buf[16];
        std::snprintf(buf, sizeof buf, "_%3.3d", Counter);
        Current.Name = BaseName + buf;
    }
    // The recordset is opened on the first write and reused until EndWrite.
    if (!WriteRecordset()) PrepareForWrite();
    TXNV_Recordset& rs = *WriteRecordset();
    rs.AddNew();
    try {
        rs.SetValue("FileID", FileID);
        rs.SetValue("BegTime", dao::Currency{Current.BegTime});
        rs.SetValue("EndTime", dao::Currency{Current.EndTime});
        rs.SetValue("Name", Current.Name);
        rs.SetValue("AntennaType", Current.Antenna.AntennaType);
        rs.SetValue("AntennaHeight", Current.Antenna.Height);
        rs.SetValue("AntennaSlant", Current.Antenna.Slant);
        rs.SetValue("AntennaDeltaH", Current.Antenna.DeltaH);
        rs.SetValue("AntennaDeltaE", Current.Antenna.DeltaE);
        rs.SetValue("AntennaDeltaN", Current.Antenna.DeltaN);
        rs.SetValue("static", Current.Static);
        rs.SetValue("flags", Current.Flags);
        rs.SetGUID("_GUID", Current.GUID);
        rs.SetValue("VertexID", Current.VertexID);
        rs.SetValue("Comment", Current.Comment);
        // The new ID has to be read before Update, because DAO then returns to the record that was
        // current before AddNew.
        OccupationID = rs.GetInteger("OccupationID");
        rs.Update();
    } catch (const std::exception& e) {
        // The half-filled row is discarded, so the recordset is not left in the middle of an edit
        // when the error goes up to the caller.
        rs.CancelUpdate();
        throw ExceptionQVX("Can't store the occupation " + Current.Name + ": " + e.what());
    }
    // Events follow only once the row is stored, so a failed write leaves none behind.
    EmitEvents();
}

// Returns true when there is no further row and false after reading one, so a caller loops while
// the result is false.
bool TQVX_Occupation::Read() {
    TXNV_Recordset* rs = ReadRecordset();
    if (!rs || rs->Eof()) return true;
    OccupationID = rs->GetInteger("OccupationID");
    FileID = rs->GetInteger("FileID");
    Current.BegTime = rs->GetInt64("BegTime");
    Current.EndTime = rs->GetInt64("EndTime");
    Current.Name = rs->GetString("Name");
    Current.Antenna.AntennaType = rs->GetString("AntennaType");
    Current.Antenna.Height = rs->GetDouble("AntennaHeight");
    Current.Antenna.Slant = rs->GetBoolean("AntennaSlant");
    // ToARP has no column of its own and is derived from the slant flag.
    Current.Antenna.ToARP = !Current.Antenna.Slant;
    Current.Antenna.DeltaH = rs->GetDouble("AntennaDeltaH");
    Current.Antenna.DeltaE = rs->GetDouble("AntennaDeltaE");
    Current.Antenna.DeltaN = rs->GetDouble("AntennaDeltaN");
    if (!rs->GetValue("_GUID").IsNull()) rs->GetGUID("_GUID", Current.GUID);
    Current.VertexID = rs->GetInteger("VertexID");
    Current.Static = rs->GetBoolean("static");
    Current.Comment = rs->GetString("Comment");
    Current.Flags = rs->GetInteger("flags");
    rs->MoveNext();
    return false;
}

// Writes the occupation back as the events that AddEvent understands. The offsets put them just
// before the start in a fixed order: for BegTime 1000000, dynamics and site at 999500, antenna
// type at 999700 and height at 999800. The antenna events thus fall after the event that opens the
// occupation.
void TQVX_Occupation::EmitEvents() {
    if (!EventWriter) return;
    EventWriter->FileID = FileID;
    const auto put = [&](int kind, const std::string& p, gnss::models::GpsTime t) {
        EventWriter->SetFreeEvent(kind, p, t);
        EventWriter->Write();
    };
    if (Current.Flags & ofDynamics) put(3, Current.Static ? "STATIC" : "DYNAMIC", Current.BegTime - 500);
    if (Current.Flags & ofSite) {
        put(4, Current.Name, Current.BegTime - 500);
        if (Current.BegTime < Current.EndTime) put(6, Current.Name, Current.EndTime);
    }
    if (Current.Flags & ofAntennaType) put(1, Current.Antenna.AntennaType, Current.BegTime - 300);
    if (Current.Flags & ofAntennaHeight)
        put(2, FormatAntennaHeight(Current.Antenna.Slant, Current.Antenna.Height), Current.BegTime - 200);
}

std::string TQVX_Occupation::RinexHeaderBlock() const {
    // The lines are gathered first because the epoch line in front of them must state how many
    // follow.
    std::vector<std::string> lines;
    if (!Current.Static) lines.push_back(gnss::files::KinematicComment());
    if (!Current.Name.empty()) lines.push_back(gnss::files::MarkerNameLine(Current.Name));
    if (Current.Flags & ofAntennaType)
        lines.push_back(gnss::files::AntennaTypeLine(Current.Antenna.SerialNumber, Current.Antenna.AntennaType));
    if (Current.Flags & ofAntennaHeight)
        lines.push_back(gnss::files::AntennaDeltaLine(Current.Antenna.Height + Current.Antenna.DeltaH, Current.Antenna.DeltaE,
                                                      Current.Antenna.DeltaN));
    if (Current.Flags & ofDescription) lines.push_back(gnss::files::CommentLine("Description: " + Current.Comment));
    if (Current.Flags & ofGUID) lines.push_back(gnss::files::CommentLine("GUID: " + GUIDToString(Current.GUID)));
    if (Current.Flags & ofVertex) lines.push_back(gnss::files::CommentLine("VertexID: " + std::to_string(Current.VertexID)));
    if (Current.EndTime != 0) {
        const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(Current.EndTime);
        lines.push_back(gnss::files::ObsTimeLine(true, c.year, c.month, c.day, c.hour, c.minute, c.seconds, ""));
    }
    const gnss::models::GpsCalendarTime b = gnss::models::DecodeGpsTime(Current.BegTime);
    // RINEX event flag 3 announces a new site occupation and 2 the start of a moving antenna. Line
    // breaks go before each added line, so the block ends without one.
    std::string block = gnss::files::ObsEpochLine(2, b.year, b.month, b.day, b.hour, b.minute, b.seconds, Current.Static ? 3 : 2,
                                                  static_cast<int>(lines.size()));
    for (const auto& l : lines) block += "\r\n" + l;
    return block;
}

// --- occupations of a stop-and-go record set ---------------------------------------

void TQVX_Recordset::MakeStopOccupations() {
    if (PreviousRecType == 2 || PreviousRecType == 7) return;
    const TQVX_ProjectProperties* props = ProjectContext().Properties;
    // Without properties the speed limit is 0; no speed is below it, so the recording becomes one
    // moving segment.
    const double v = props ? props->MaxSpeedCreateStop : 0;
    const int m = props ? props->MaxEpochCreateStop : 0;
    auto rs = Database->OpenRecordsetBound(
        "SELECT Epochs.GPSTime, Sqr([Velocities].[X]^2+[Velocities].[Y]^2+[Velocities].[Z]^2) AS vel FROM Epochs INNER JOIN "
        "Velocities ON (Epochs.clcType = Velocities.clcType) AND (Epochs.EpochID = Velocities.EpochID) WHERE "
        "(((Epochs.RecID)=?)) ORDER BY Epochs.GPSTime;",
        {ID});
    // Segments first; the stored rows are replaced only when there are new ones.
    if (rs->Eof()) return;
    std::vector<TOccupationRecord> segments;
    // C is the running segment and P the moving one before it, held back until the slow run in C
    // proves long enough. n counts the slow epochs in C and k numbers the stops. With m = 3 and
    // slow epochs 3 to 5 among epochs 1 to 6, the result is 1-2 moving, 3-5 stop "1" and 6 moving.
    // With only 3 and 4 slow, everything stays one moving segment.
    TOccupationRecord C, P;
    C.BegTime = C.EndTime = rs->GetInt64("GPSTime");
    C.Static = rs->GetDouble("vel") < v;
    C.Flags = ofDynamics;
    C.Antenna.Slant = Antenna->Slant;
    C.Antenna.ToARP = Antenna->ToARP;
    C.Antenna.Height = Antenna->Height;
    C.Antenna.SerialNumber = Antenna->SerialNumber;
    C.Antenna.AntennaType = Antenna->ID;
    C.Antenna.DeltaH = Antenna->DeltaH, C.Antenna.DeltaE = Antenna->DeltaE, C.Antenna.DeltaN = Antenna->DeltaN;
    int k = 0, n = C.Static ? 1 : 0;
    for (rs->MoveNext(); !rs->Eof(); rs->MoveNext()) {
        const gnss::models::GpsTime t = rs->GetInt64("GPSTime");
        const bool slow = rs->GetDouble("vel") < v;
        if (slow == C.Static) {
            if (slow) ++n;
        } else if (slow) {
            P = C;
            P.Name.clear();
            C.BegTime = t;
            C.Static = true;
            n = 1;
        } else if (n >= m) {
            // The stop is confirmed, so the moving part before it can go out first, which keeps
            // the segments in time order.
            if (P.BegTime > 0) segments.push_back(P);
            C.Name = std::to_string(++k);
            segments.push_back(C);
            C.BegTime = t;
            C.Static = false;
            n = 0;
        } else {
            // a slow run too short for a stop belongs to the moving part; at
            // the very start there is none yet, so the span starts moving
            if (P.BegTime > 0)
                C = P;
            else
                C.Static = false;
            n = 0;
        }
        // Also extends a segment just restored from P, which is how a short slow run is absorbed
        // into it.
        C.EndTime = t;
    }
    // The last segment gets the same test as the others: a slow run that is too short is added to
    // the moving part before it. If there is no such part, nothing is produced and the stored rows
    // stay.
    if (!C.Static) {
        segments.push_back(C);
    } else if (n >= m) {
        if (P.BegTime > 0) segments.push_back(P);
        C.Name = std::to_string(++k);
        segments.push_back(C);
    } else if (P.BegTime > 0) {
        P.EndTime = C.EndTime;
        segments.push_back(P);
    }
    rs.reset();
    if (segments.empty()) return;
    // Deleting and inserting form one transaction, so a failure on any row brings back the old
    // stops and occupations.
    Database->BeginTrans();
    try {
        Database->ExecuteBound("DELETE FROM [Stops] WHERE StopRecID = ?", {ID});
        // every occupation that overlaps the span, enclosing ones included
        Database->ExecuteBound("DELETE FROM [Occupations] WHERE FileID = ? AND BegTime <= ? AND EndTime >= ?",
                               {FileID, dao::Currency{GPSTimeEnd}, dao::Currency{GPSTimeBeg}});
        TQVX_Occupation occ(Database, ParamDatabase);
        occ.FileID = FileID;
        occ.PrepareForWrite();
        for (const TOccupationRecord& s : segments) {
            occ.Current = s;
            // Write is called directly, without the trimming done in WriteAndClear, since the
            // segment limits come from epochs of this recording.
            occ.Write();
        }
        occ.EndWrite();
        Database->CommitTrans();
    } catch (...) {
        Database->Rollback();
        throw;
    }
}

}  // namespace qvx
