// The column sets of the report table kinds and the rows of their items.
#include "reports/ReportManager.h"
#include "utils/Text.h"

#include "ReportSupport.h"

#include "calculator/MissionPlan.h"
#include "coordsys/CoordDisplay.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Units.h"
#include "gnss/Antenna.h"
#include "localization/VectorGeometry.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "processing/SolutionReader.h"
#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"
#include "project/Stop.h"
#include "project/Vector.h"
#include "shell/FieldsVisibilityManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

namespace qvx {

namespace {

using FT = TMemFieldType;

std::string T(int id) { return GetStr(id); }
std::string Tt(int id) { return text::Trim(GetStr(id)); }

// A text field gets room for 255 characters, other types pass size 0. Locked and Tag are set
// together, and a locked field keeps its caption and format when ApplySavedColumns lays the user's
// settings over the table.
TMemField& Add(TQVX_MemTable& t, const char* name, FT type, const std::string& caption = {}, const std::string& format = {},
               bool locked = false) {
    TMemField& f = t.AddField(name, type, type == FT::Text ? 255 : 0);
    f.DisplayLabel = caption;
    f.DisplayFormat = format;
    f.Locked = locked;
    f.Tag = locked ? 1 : 0;
    return f;
}

// Coordinates are stored as text because Display has already formatted them, possibly as angles,
// and a failed conversion puts the word "None" in the same column.
TMemField& AddT50(TQVX_MemTable& t, const char* name, const std::string& caption = {}, bool locked = false) {
    TMemField& f = t.AddField(name, FT::Text, 50);
    f.DisplayLabel = caption;
    f.Locked = locked;
    f.Tag = locked ? 1 : 0;
    return f;
}

// A name the table does not have is passed over silently, so the caption setters can run on tables
// that lack some of the columns; a misspelt name therefore goes unnoticed. Locking the field keeps
// a saved caption from replacing a label that carries the current unit or time mode. With right
// set to false the alignment stays as it was.
void Caption(TQVX_MemTable& t, const char* name, const std::string& caption, bool right) {
    if (TMemField* f = t.FindField(name)) {
        f->DisplayLabel = caption;
        f->Locked = true;
        f->Tag = 1;
        if (right) f->Alignment = TMemAlign::Right;
    }
}

// Indexed by table kind, so the order must follow the cases of DefineTableColumns. The strings are
// also the TableName values the saved layouts are looked up by: renaming one detaches the layouts
// stored under the old name.
const char* const kSettingsKeys[16] = {"Navigation", "Network",  "Static",      "Kinematic", "StopsReport", "AdjustedKinematic",
                                       "CFile",      "Sites",    "Nodes",       "GGA",       "Loops",       "Positions",
                                       "GisVertex",  "GisPoint", "GisPolyline", "GisPolygon"};

// Gives null for a feature of another class and for a null feature. The row fillers rely on this
// to pass over foreign items in a mixed list.
template <class Obj>
Obj* As(TQVX_Feature* f) {
    return dynamic_cast<Obj*>(f);
}

// Null when any link from solution to vector to first record set is missing. Callers then count
// from a base at 0, 0, 0 or leave the base name empty.
TQVX_Site* BaseSiteOf(const TQVX_Solution* s) {
    if (!s || !s->Vector || !s->Vector->Rec1) return nullptr;
    return s->Vector->Rec1->GetSite();
}

double Sq(double v) { return v * v; }

// The network edges' table: the vector, its residuals, sigmas, correlations and tests.
void EdgeColumns(TQVX_MemTable& t, const std::string& M, bool xyzMode) {
    // The field names are the same in both frames and just the captions change: the Y fields carry
    // north, the X fields east and the Z fields up. Rows must be written by that pairing, not by
    // the letter order.
    const char* a = xyzMode ? "Y" : "N";
    const char* b = xyzMode ? "X" : "E";
    const char* c = xyzMode ? "Z" : "U";
    Add(t, "No", FT::Integer);
    Add(t, "Edge", FT::Text, T(521), {}, true);
    Add(t, "Status", FT::Text, {}, {}, true);
    // The caption is more than a label: FillEdgeRows compares it with "dN" to choose the frame of
    // the values. Changing the word here without changing it there would put earth-centred numbers
    // under local captions.
    Add(t, "dY", FT::Float, xyzMode ? "dY" : "dN", "0.0000", true);
    Add(t, "dX", FT::Float, xyzMode ? "dX" : "dE", "0.0000", true);
    Add(t, "dZ", FT::Float, xyzMode ? "dZ" : "dU", "0.0000", true);
    Add(t, "Length", FT::Float, T(207) + ", " + M, "0.0000", true);
    Add(t, "rY", FT::Float, T(247) + " " + a + ", " + M, "0.0000", true);
    Add(t, "rX", FT::Float, T(247) + " " + b + ", " + M, "0.0000", true);
    Add(t, "rZ", FT::Float, T(247) + " " + c + ", " + M, "0.0000", true);
    Add(t, "sY", FT::Float, T(227) + " " + a + ", " + M, "0.0000", true);
    Add(t, "sX", FT::Float, T(227) + " " + b + ", " + M, "0.0000", true);
    Add(t, "sZ", FT::Float, T(227) + " " + c + ", " + M, "0.0000", true);
    // The pairs follow the field pairing, X as east and Y as north, so cXY becomes EN, cXZ EU and
    // cYZ NU.
    Add(t, "cXY", FT::Float, T(722) + (xyzMode ? " XY" : " EN"), "0.00", true);
    Add(t, "cXZ", FT::Float, T(722) + (xyzMode ? " XZ" : " EU"), "0.00", true);
    Add(t, "cYZ", FT::Float, T(722) + (xyzMode ? " YZ" : " NU"), "0.00", true);
    Add(t, "Redundancy", FT::Float, T(723), "0.0000", true);
    Add(t, "Sigma", FT::Float, T(227), "0.000E+", true);
    Add(t, "RelErr", FT::Float, T(682), "0.000E+", true);
    Add(t, "Ratio", FT::Float, T(256), "0.00", true);
}

// The kinematic positions' table.
void KinematicColumns(TQVX_MemTable& t, const std::string& D, bool neu) {
    Add(t, "No", FT::Integer);
    Add(t, "Rover", FT::Text, T(336));
    Add(t, "GPSTime", FT::Text);
    Add(t, "SVs", FT::Integer);
    for (const char* n : {"X", "Y", "Z"}) AddT50(t, n, {}, true).Alignment = TMemAlign::Right;
    // sX holds the east sigma and sY the north one in the local frame, which matches how
    // FillKinematicRows stores SE and SN.
    Add(t, "sX", FT::Float, neu ? "sE" : "sX", "0.0000", true);
    Add(t, "sY", FT::Float, neu ? "sN" : "sY", "0.0000", true);
    Add(t, "sZ", FT::Float, neu ? "sU" : "sZ", "0.0000", true);
    Add(t, "RMS", FT::Float, Tt(227) + ", " + D, "0.0000", true);
    Add(t, "Fixed", FT::Boolean);
    // The two escaped bytes are the UTF-8 degree sign. Heading and pitch are text since their rows
    // arrive already formatted as angles.
    Add(t, "Heading", FT::Text, "COG,\xC2\xB0");
    Add(t, "Pitch", FT::Text, Tt(283) + ",\xC2\xB0");
}

// The stops' table: base, stop, times, both ends' coordinates and heights.
void StopColumns(TQVX_MemTable& t, const std::string& D) {
    Add(t, "No", FT::Integer);
    Add(t, "Base", FT::Text, Tt(240));
    Add(t, "Stop", FT::Text, Tt(514));
    Add(t, "Recordset", FT::Text, T(297));
    Add(t, "GPSTimeBeg", FT::Text, T(250));
    Add(t, "GPSTimeEnd", FT::Text, T(249));
    for (const char* n : {"BaseX", "BaseY", "BaseZ"}) AddT50(t, n, {}, true).Alignment = TMemAlign::Right;
    for (const char* n : {"X", "Y", "Z"}) AddT50(t, n, {}, true).Alignment = TMemAlign::Right;
    Add(t, "OrthoHeight", FT::Float, T(680) + ", " + D, "0.0000", true);
    Add(t, "GeoidHeight", FT::Float, T(641) + ", " + D, "0.0000", true);
    Add(t, "RMS", FT::Float, Tt(227) + ", " + D, "0.0000", true);
    Add(t, "Status", FT::Text, T(522));
    Add(t, "Comment", FT::Text, T(264));
    Add(t, "Antenna", FT::Text, T(258));
}

// The receivers' positions.
void ReceiverColumns(TQVX_MemTable& t, const std::string& D) {
    Add(t, "Receiver", FT::Text, T(290), {}, true);
    for (const char* n : {"X", "Y", "Z"}) AddT50(t, n);
    Add(t, "OrthoHeight", FT::Float, T(680) + ", " + D, "0.0000", true);
    Add(t, "GeoidHeight", FT::Float, T(641) + ", " + D, "0.0000", true);
    for (const char* n : {"sX", "sY", "sZ"}) Add(t, n, FT::Float, {}, "0.00000");
    Add(t, "GPSTimeBeg", FT::Text, T(250));
    Add(t, "GPSTimeEnd", FT::Text, T(249));
    Add(t, "Comment", FT::Text, T(264), {}, true);
}

// The C-file export's columns.
void CFileColumns(TQVX_MemTable& t) {
    Add(t, "SITE", FT::Text);
    Add(t, "Time", FT::Text, "MM/DD/YY HH:MM:SS");
    Add(t, "SVs", FT::Integer);
    Add(t, "PDOP", FT::Float, {}, "0.0");
    Add(t, "LATITUDE", FT::Text);
    Add(t, "LONGITUDE", FT::Text);
    Add(t, "HI", FT::Float, {}, "0.0000");
    Add(t, "RMS", FT::Float, {}, "0.0000");
    Add(t, "FLAG", FT::Integer);
    for (const char* n : {"V_EAST", "V_NORTH", "V_UP"}) Add(t, n, FT::Float, {}, "0.0000");
}

// The sites' (kind 8) or fiducials' (9) table.
void SiteColumns(TQVX_MemTable& t, bool k8, const std::string& M, const std::string& D, bool display0) {
    // display0 picks the earth-centred captions in metres; otherwise the sigmas are named east,
    // north and up in the unit D. FillSiteRows makes the same choice for the values, so both have
    // to change together.
    Add(t, "Site", FT::Text, k8 ? T(203) : T(586), {}, true);
    for (const char* n : {"X", "Y", "Z"}) AddT50(t, n, {}, true).Alignment = TMemAlign::Right;
    Add(t, "OrthoHeight", FT::Float, T(680) + ", " + D, "0.0000", true);
    Add(t, "GeoidHeight", FT::Float, T(641) + ", " + D, "0.0000", true);
    // Status and rms exist for kind 8 alone. That is why FillSiteRows asks FindField for "rms"
    // before setting it, and why it writes no status for adjusted rows.
    if (k8) {
        Add(t, "Status", FT::Text, T(522), {}, true);
        Add(t, "rms", FT::Float, T(227) + ", " + (display0 ? M : D), "0.00000", true);
    }
    Add(t, "sX", FT::Float, display0 ? T(227) + " X, " + M : T(227) + " E, " + D, "0.00000", true);
    Add(t, "sY", FT::Float, display0 ? T(227) + " Y, " + M : T(227) + " N, " + D, "0.00000", true);
    Add(t, "sZ", FT::Float, display0 ? T(227) + " Z, " + M : T(227) + " U, " + D, "0.00000", true);
    Add(t, "cXY", FT::Float, T(722) + (display0 ? " XY" : " EN"), "0.00", true);
    Add(t, "cXZ", FT::Float, T(722) + (display0 ? " XZ" : " EU"), "0.00", true);
    Add(t, "cYZ", FT::Float, T(722) + (display0 ? " YZ" : " NU"), "0.00", true);
    Add(t, "Comment", FT::Text, T(264), {}, true);
}

// The GGA export's fields.
void GgaColumns(TQVX_MemTable& t) {
    // The columns stand in the order the fields have within a GGA sentence, including the two "M"
    // unit fields after the heights. A column inserted between them would shift those that follow.
    for (const char* n : {"GPGGA"}) Add(t, n, FT::Text);
    Add(t, "Time", FT::Text, "hhmmss.zz");
    Add(t, "LATITUDE", FT::Text);
    Add(t, "NS", FT::Text);
    Add(t, "LONGITUDE", FT::Text);
    Add(t, "EW", FT::Text);
    Add(t, "GPSQuality", FT::Integer);
    Add(t, "GPSNumber", FT::Integer);
    Add(t, "HDOP", FT::Float, {}, "00.0");
    for (const char* n : {"Height", "HeightM", "GeoidHeight", "GeoidHeightM"}) Add(t, n, FT::Text);
    Add(t, "Age", FT::Integer, {}, "000");
    Add(t, "StationID", FT::Integer, {}, "0000");
}

// The GIS points' table.
void PointColumns(TQVX_MemTable& t, bool display0) {
    for (const char* n : {"Point Name", "Point Time", "No"}) Add(t, n, FT::Text);
    for (const char* n : {"X", "Y", "Z"}) AddT50(t, n);
    for (const char* n : {"Comment", "CommentData", "Solution", "Ant.Type", "Ant.Hgt", "Hgt.meas.mode", "HDop", "VDop", "TDop",
                          "PDop", "Sat(GPS)", "Sat(GLO)"})
        Add(t, n, FT::Text);
    Add(t, "Epochs", FT::Text, T(202));
    for (const char* n : {"HRMS", "VRMS", "BaseName"}) Add(t, n, FT::Text);
    // Outside the earth-centred display sX stands for north and sY for east in this table, while
    // the site and kinematic tables give sX to east. Rows for it have to be filled with that in
    // mind.
    Add(t, "sX", FT::Float, display0 ? "sX" : "sN", "0.0000", true);
    Add(t, "sY", FT::Float, display0 ? "sY" : "sE", "0.0000", true);
    Add(t, "sZ", FT::Float, display0 ? "sZ" : "sU", "0.0000", true);
}

}  // namespace

// Turns a local offset into earth-centred axes, the angles being in degrees. It is the reverse of
// the rotation in ToENU, but the arguments come as north, east, up. At latitude 0 and longitude 0
// an offset of n, e, u becomes (u, e, n): up lies along X, east along Y and north along Z.
Vec3 AntennaOffsetXYZ(double latitude, double longitude, double n, double e, double u) {
    const double la = latitude * M_PI / 180, lo = longitude * M_PI / 180;
    return {-std::sin(la) * std::cos(lo) * n - std::sin(lo) * e + std::cos(la) * std::cos(lo) * u,
            -std::sin(la) * std::sin(lo) * n + std::cos(lo) * e + std::cos(la) * std::sin(lo) * u,
            std::cos(la) * n + std::sin(la) * u};
}

// ---- units and texts ---------------------------------------------------------------

int TQVX_ReportManager::UnitLength() const {
    // Captions and converted values both take their unit from here, so they agree even when no
    // parameters are loaded and code 7 is used.
    TQVX_Params* p = ProcessParams();
    return p ? p->UnitLength : 7;
}

std::string TQVX_ReportManager::LengthUnitName(int code) const {
    std::string name;
    UnitNameRuEn(code, TQVX_ResStrings::Instance().LangID == kLangRussian, name);
    return name;
}

std::string TQVX_ReportManager::Separator() const {
    TQVX_Params* p = ProcessParams();
    return p ? p->ReportSeparator : std::string(" ");
}

// Expects metres. A value that is already in the length unit would be scaled a second time.
double TQVX_ReportManager::Converted(double metres) const { return ConvertUnits(ucMeter, UnitLength(), metres); }

namespace {

// The date and time format with milliseconds of the date-time modes.
std::string MsTimeFormat() {
    // An empty or missing format of the user falls back to a 24-hour one with milliseconds, where
    // "nn" stands for minutes.
    TQVX_Params* p = ProcessParams();
    return std::string(TQVX_Scenario::kDateFormat) + " " + (p && !p->TimeFormatMs.empty() ? p->TimeFormatMs : "HH:nn:ss.zzz");
}

}  // namespace

// Modes 2 to 4 show a date and time, and just these take the millisecond format; in other modes
// withMs has no effect and FormatTime chooses its own form. The temporary format string lives
// until the call has returned. Epoch rows ask for milliseconds, while the begin and end times of
// stops, vectors and positions do not.
std::string TQVX_ReportManager::TimeText(int64_t gpsTime, bool withMs) const {
    if (withMs && TimeMode >= 2 && TimeMode <= 4)
        return TQVX_Scenario::FormatTime(TimeMode, MsTimeFormat().c_str(), false, gpsTime);
    return TQVX_Scenario::FormatTime(TimeMode, nullptr, false, gpsTime);
}

void TQVX_ReportManager::Progress(size_t n, size_t count) {
    // A zero count leaves here, before the division further down.
    if (!manager_ || count == 0) return;
    // At most ten times a second: the progress window pumps the event loop.
    const int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // The last row is let through however recent the previous step was, so the bar reaches its
    // end. With 1000 rows and a step 40 ms ago, row 500 is dropped but row 1000 sends 1.0. The
    // steady clock keeps a change of the system time from stalling the steps.
    if (n < count && now - lastProgress_ < 100) return;
    lastProgress_ = now;
    manager_->StepProgress(static_cast<double>(n) / static_cast<double>(count));
}

// Takes earth-centred metres. Without a coordinate system, on an exception or on a result that is
// not finite, the three texts stay "None" and Ok stays false. Callers that compute with First,
// Second and Third have to test Ok first; those that merely print the texts need no test.
TQVX_ReportManager::DisplayText TQVX_ReportManager::Display(double x, double y, double z) const {
    DisplayText d;
    d.X = d.Y = d.Z = "None";
    if (!CoordSys) return d;
    double a = NAN, b = NAN, c = NAN;
    try {
        CoordSys->FromXYZ(x, y, z, a, b, c);
    } catch (const std::exception&) {
        return d;
    }
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return d;
    std::array<std::string, 3> t = CoordSys->FormatCoordinates(a, b, c, false, "0.0000");
    // The system's first value goes to the Y column and its second to the X column.
    // SetCoordinateCaptions is laid out for the same swap: in an earth-centred system column X is
    // captioned "Y" and column Y "X". Undoing it in one place alone would label each value with
    // the other's name.
    d.Y = std::move(t[0]);
    d.X = std::move(t[1]);
    d.Z = std::move(t[2]);
    // These are the numbers as FromXYZ gave them, in the system's own order and without the swap
    // made for the texts. FillVectorRows takes differences of them and FillStopRows converts Third
    // to display units itself.
    d.First = a;
    d.Second = b;
    d.Third = c;
    d.Ok = true;
    return d;
}

// ---- column sets -----------------------------------------------------------------------

uint8_t TQVX_ReportManager::CaptionKind() const {
    // The values come from CoordSys: its kind names the columns, whatever
    // kind the project displays (1 geodetic, 0 Earth-centred, 2 and 4 plane).
    if (!CoordSys) return CoordKind;
    if (CoordSys->IsGeodetic()) return 1;
    if (CoordSys->IsECEF()) return 0;
    // A plane system under a CoordKind other than 4 counts as 2. For example a project displaying
    // kind 1 while CoordSys is plane gets 2, and so captions with a length unit rather than those
    // of angles.
    return CoordKind == 4 ? 4 : 2;
}

// Labels, locks and right-aligns the three coordinate columns, so it has to run after they are
// added and before ApplySavedColumns. In the geodetic case X and Y carry no length unit because
// they hold angles; the height still does.
void TQVX_ReportManager::SetCoordinateCaptions(TQVX_MemTable& t) {
    const std::string L = LengthUnitName(UnitLength());
    switch (CaptionKind()) {
        case 1:
            Caption(t, "X", Tt(110), true);
            Caption(t, "Y", Tt(109), true);
            Caption(t, "Z", Tt(108) + ", " + L, true);
            break;
        case 2:
        case 4:
            Caption(t, "X", Tt(265) + ", " + L, true);
            Caption(t, "Y", Tt(267) + ", " + L, true);
            Caption(t, "Z", Tt(108) + ", " + L, true);
            break;
        default:
            Caption(t, "X", "Y, " + L, true);
            Caption(t, "Y", "X, " + L, true);
            Caption(t, "Z", "Z, " + L, true);
    }
}

// The base columns go through the same Display as the stop's own, so the swap of X and Y is
// repeated here. The earth-centred captions are fixed words and leave out the prefix P.
void TQVX_ReportManager::SetBaseCoordinateCaptions(TQVX_MemTable& t) {
    const std::string L = LengthUnitName(UnitLength());
    const std::string P = T(240) + " ";
    switch (CaptionKind()) {
        case 1:
            Caption(t, "BaseX", P + Tt(110), true);
            Caption(t, "BaseY", P + Tt(109), true);
            Caption(t, "BaseZ", P + Tt(108) + ", " + L, true);
            break;
        case 2:
        case 4:
            Caption(t, "BaseX", P + Tt(265) + ", " + L, true);
            Caption(t, "BaseY", P + Tt(267) + ", " + L, true);
            Caption(t, "BaseZ", P + Tt(108) + ", " + L, true);
            break;
        default:
            Caption(t, "BaseX", "BaseY, " + L, true);
            Caption(t, "BaseY", "BaseX, " + L, true);
            Caption(t, "BaseZ", "BaseZ, " + L, true);
    }
}

// These field names have a blank, "Base X", as DefineMovingBaseColumns creates them, unlike
// "BaseX" of the stops' table. Since Caption ignores unknown names, using the wrong spelling would
// simply leave the columns without captions.
void TQVX_ReportManager::SetMovingBaseCaptions(TQVX_MemTable& t) {
    const std::string L = LengthUnitName(UnitLength());
    switch (CoordKind) {
        case 1:
            Caption(t, "Base X", "Base " + Tt(110), true);
            Caption(t, "Base Y", "Base " + Tt(109), true);
            Caption(t, "Base Z", "Base " + Tt(108) + ", " + L, true);
            break;
        case 2:
        case 4:
            Caption(t, "Base X", Tt(265) + ", " + L, true);
            Caption(t, "Base Y", Tt(267) + ", " + L, true);
            Caption(t, "Base Z", Tt(108) + ", " + L, true);
            break;
        default:
            Caption(t, "Base X", "Base Y, " + L, true);
            Caption(t, "Base Y", "Base X, " + L, true);
            Caption(t, "Base Z", "Base Z, " + L, true);
    }
}

namespace {

// Saved column settings of a key (operator 0) applied to the table:
// visibility, unlocked captions and formats, widths, then the order.
void ApplySavedColumns(TXNV_Database* paramDb, const std::string& key, TQVX_MemTable& t) {
    // Stays empty when there is no database, no stored row, a block that does not parse or an
    // exception. These cases all end in the same fallback below, where the program's own layout is
    // shown in full.
    std::vector<TRecFieldsParameters> entries;
    if (paramDb) {
        try {
            auto rs =
                paramDb->OpenRecordsetBound("SELECT DBGridProps FROM TableProps WHERE OperatorID = 0 AND TableName = ?", {key});
            if (!rs->Eof()) {
                TArrayOfByte bytes;
                rs->GetBytes("DBGridProps", bytes);
                if (auto parsed = ReadGridProps(bytes)) entries = std::move(*parsed);
            }
        } catch (const std::exception&) {
            entries.clear();  // damaged or missing settings: the program's layout
        }
    }
    if (entries.empty()) {
        for (int i = 0; i < t.FieldCount(); ++i) t.Field(i).Visible = true;
        return;
    }
    // Columns without a saved entry, such as ones added to the program after the layout was
    // stored, are not touched and keep the properties they were created with.
    for (const TRecFieldsParameters& e : entries) {
        TMemField* f = nullptr;
        for (int i = 0; i < t.FieldCount() && !f; ++i)
            if (text::ToLowerAscii(t.Field(i).Name) == text::ToLowerAscii(e.FieldName)) f = &t.Field(i);
        // A saved entry whose column no longer exists is ignored instead of failing the whole
        // layout.
        if (!f) continue;
        f->Visible = e.Visible;
        f->DisplayWidth = e.Width;
        // Locked captions carry units, axis names or the time mode, which may have changed since
        // the layout was saved. Visibility and width are taken over for locked columns as well.
        if (!f->Locked) {
            if (!e.Caption.empty()) f->DisplayLabel = e.Caption;
            // The format is applied to numeric fields alone, and an empty saved format or caption
            // means that the program's own one stays.
            if (f->IsNumeric() && !e.Format.empty()) f->DisplayFormat = e.Format;
        }
    }
    std::vector<TRecFieldsParameters> ordered = entries;
    // The stable sort keeps entries with the same Order in the sequence they were stored in, so
    // the layout does not vary between runs.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.Order < b.Order; });
    int pos = 0;
    for (const TRecFieldsParameters& e : ordered) {
        for (int i = 0; i < t.FieldCount(); ++i)
            if (text::ToLowerAscii(t.Field(i).Name) == text::ToLowerAscii(e.FieldName)) {
                // The position grows just for entries that match a column, so stale entries leave
                // no holes: with a vanished column first, then RMS and No, RMS gets 0 and No gets
                // 1. The loop is left right after the move, because the move changes the order it
                // is walking through.
                t.SetFieldIndex(t.Field(i).Name, pos++);
                break;
            }
    }
}

}  // namespace

// Builds the columns first, then the captions that depend on units and coordinate system, and last
// the saved layout. The fillers look fields up by the names given here, so a renamed field must be
// renamed in its filler too. The table is expected to have no columns of its own yet, since fields
// are added and none removed.
void TQVX_ReportManager::DefineTableColumns(int kind, TQVX_MemTable& t, bool applySaved, bool xyzMode) {
    // The kind indexes kSettingsKeys at the end, so values beyond its 16 entries have to stop
    // here. The table is then left unchanged.
    if (kind < 0 || kind > 15) return;
    const std::string M = LengthUnitName(ucMeter);
    const std::string L = LengthUnitName(UnitLength());
    // With a geodetic system, D names metres for the lengths beside the angular coordinates;
    // otherwise it names the length unit of the parameters.
    const std::string D = CoordSys && CoordSys->IsGeodetic() ? M : L;
    std::string timeName;
    TimeModeName(TimeMode, timeName);
    const bool display0 = CoordKind == 0;
    auto xyz = [&] {
        for (const char* n : {"X", "Y", "Z"}) AddT50(t, n, {}, true).Alignment = TMemAlign::Right;
    };
    switch (kind) {
        case 0:
            Add(t, "No", FT::Integer);
            Add(t, "GPSTime", FT::Text);
            // Stored as single floats: printed through formats (as the C-file
            // table does), not as the widened doubles (0.73006552457809448).
            Add(t, "RMS", FT::Float, Tt(227) + ", " + D, "0.0000", true);
            Add(t, "PDOP", FT::Float, {}, "0.0");
            Add(t, "TOffset", FT::Float, {}, "0.0000");
            Add(t, "NumSat", FT::Integer);
            xyz();
            break;
        case 1:
            EdgeColumns(t, M, xyzMode);
            break;
        case 2: {
            Add(t, "BaseName", FT::Text, T(240), {}, true);
            xyz();
            Add(t, "TimeBeg", FT::Text);
            Add(t, "TimeEnd", FT::Text);
            Add(t, "UnkName", FT::Text, T(336), {}, true);
            // Has to run at this point, with X, Y and Z present but before X2, Y2 and Z2 are made,
            // because the rover columns copy the labels it sets. For that reason kind 2 is absent
            // from the list of kinds captioned after the switch.
            SetCoordinateCaptions(t);
            for (const char* n : {"X", "Y", "Z"}) {
                const std::string n2 = std::string(n) + "2";
                AddT50(t, n2.c_str(), t.FieldByName(n).DisplayLabel, true);
            }
            Add(t, "UWE", FT::Float, {}, "0.0000");
            Add(t, "Ratio", FT::Float, {}, "0.00");
            // A plane system's differences are of northing, easting and height
            // (the rows' order of the system's values), else of X, Y, Z.
            const bool plane = CoordSys && !CoordSys->IsGlobal();
            Add(t, "dX", FT::Float, (plane ? "dN, " : "dX, ") + D, "0.0000", true);
            Add(t, "dY", FT::Float, (plane ? "dE, " : "dY, ") + D, "0.0000", true);
            Add(t, "dZ", FT::Float, (plane ? "dH, " : "dZ, ") + D, "0.0000", true);
            Add(t, "Length", FT::Float, T(207) + ", " + D, "0.0000", true);
            Add(t, "RelErr", FT::Float, {}, "0.000E+", true);
            AddT50(t, "Ephems", T(635), true);
            break;
        }
        case 3:
            KinematicColumns(t, D, CaptionKind() == 2 || CaptionKind() == 4);
            break;
        case 4:
            StopColumns(t, D);
            break;
        case 5:
            Add(t, "No", FT::Integer);
            Add(t, "GPSTime", FT::Text);
            xyz();
            Add(t, "Residual", FT::Float, {}, "0.0000");
            Add(t, "Sigma", FT::Float, {}, "0.0000");
            Add(t, "Fixed", FT::Boolean);
            break;
        case 6:
            ReceiverColumns(t, D);
            break;
        case 7:
            CFileColumns(t);
            break;
        case 8:
        case 9:
            // The comparison tells SiteColumns which of the two tables to build: sites get Status
            // and rms, kind 9 goes without them.
            SiteColumns(t, kind == 8, M, D, display0);
            break;
        case 10:
            GgaColumns(t);
            break;
        case 11:
            Add(t, "Loop", FT::Text);
            for (const char* n : {"Length", "Tolerance (horz)", "Tolerance (vert)", "dN", "dE", "dU", "dN/T", "dE/T", "dU/T"})
                Add(t, n, FT::Float, n, "0.0000", true);
            break;
        case 12:
            Add(t, "No", FT::Text);
            for (const char* n : {"X", "Y", "Z"}) AddT50(t, n);
            Add(t, "Vertex Time", FT::Text);
            break;
        case 13:
            PointColumns(t, display0);
            break;
        case 14:
        case 15: {
            // The two kinds differ just in the names of their first two columns; the rest is
            // shared.
            const bool line = kind == 14;
            Add(t, line ? "Polyline Name" : "Polygon Name", FT::Text);
            Add(t, line ? "Polyline Time" : "Polygon Time", FT::Text);
            Add(t, "No", FT::Text);
            for (const char* n : {"X", "Y", "Z"}) AddT50(t, n);
            Add(t, "Comment", FT::Text);
            Add(t, "CommentData", FT::Text);
            break;
        }
    }
    if (kind == 0 || kind == 3 || kind == 4 || kind == 5 || kind == 8 || kind == 9) SetCoordinateCaptions(t);
    if (kind == 4) SetBaseCoordinateCaptions(t);
    if (kind >= 12 && kind <= 15) {
        // The display system's captions of the GIS columns.
        SetCoordinateCaptions(t);
    }
    // The label follows the time mode chosen for the report. Caption locks it, so a saved caption
    // naming another time scale cannot stay above the new values.
    if (kind == 0 || kind == 3 || kind == 5) Caption(t, "GPSTime", timeName, false);
    // Comes last because it needs the complete set of columns to order them, and needs the locks
    // to know which captions it may not replace. Callers that want the plain program layout pass
    // applySaved as false.
    if (applySaved) ApplySavedColumns(manager_ ? manager_->ParamDatabase() : nullptr, kSettingsKeys[kind], t);
}

// Builds the columns of the moving-base table, which has no entry among the settings keys, so no
// saved layout is applied here. Both caption setters come after the fields exist, since they skip
// missing ones. Y is placed before X for both ends, which puts the system's first value first.
void TQVX_ReportManager::DefineMovingBaseColumns(TQVX_MemTable& t) {
    const std::string M = LengthUnitName(ucMeter);
    const std::string L = LengthUnitName(UnitLength());
    const std::string D = CoordSys && CoordSys->IsGeodetic() ? M : L;
    const bool display0 = CoordKind == 0;
    Add(t, "No", FT::Integer);
    Add(t, "GPSTime", FT::Text);
    Add(t, "SVs", FT::Integer);
    for (const char* n : {"Base Y", "Base X", "Base Z"}) AddT50(t, n, {}, true).Alignment = TMemAlign::Right;
    AddT50(t, "BaseType", "Base type");
    for (const char* n : {"Y", "X", "Z"}) AddT50(t, n, {}, true).Alignment = TMemAlign::Right;
    Add(t, "sX", FT::Float, display0 ? "sX" : "sE", "0.0000", true);
    Add(t, "sY", FT::Float, display0 ? "sY" : "sN", "0.0000", true);
    Add(t, "sZ", FT::Float, display0 ? "sZ" : "sU", "0.0000", true);
    Add(t, "RMS", FT::Float, Tt(227) + ", " + D, "0.0000", true);
    Add(t, "Fixed", FT::Boolean);
    Add(t, "Heading", FT::Text, "Heading,\xC2\xB0");
    Add(t, "Pitch", FT::Text, Tt(283) + ",\xC2\xB0");
    SetCoordinateCaptions(t);
    SetMovingBaseCaptions(t);
    std::string timeName;
    TimeModeName(TimeMode, timeName);
    Caption(t, "GPSTime", timeName, false);
}

// ---- rows ---------------------------------------------------------------------------------

namespace {

// Latitude and longitude in degrees, as the rotations that use them convert from degrees
// themselves; h is the ellipsoidal height in metres.
struct LatLon {
    double lat = 0, lon = 0, h = 0;
};
LatLon Geodetic(double x, double y, double z) {
    LatLon r;
    XYZToBLH(x, y, z, nullptr, r.lat, r.lon, r.h);
    return r;
}

// East, north, up of an earth-centred vector at a latitude and longitude (degrees).
Vec3 ToENU(const Vec3& d, double latDeg, double lonDeg) {
    // The result is ordered east, north, up, whereas XYZToNEU gives north first. At latitude 0 and
    // longitude 90 the vector (-1, 0, 0) comes out as (1, 0, 0), one metre east.
    const double la = latDeg * M_PI / 180, lo = lonDeg * M_PI / 180;
    const double sl = std::sin(la), cl = std::cos(la), so = std::sin(lo), co = std::cos(lo);
    return {-so * d[0] + co * d[1], -sl * co * d[0] - sl * so * d[1] + cl * d[2], cl * co * d[0] + cl * so * d[1] + sl * d[2]};
}

// Whole degrees and minutes "ddmm.mmmmm" (latitude) or "dddmm.mmmmm"
// (longitude), the minutes rounded before the carry into the degrees.
std::string NmeaAngle(double absDeg, int degreeDigits, int decimals) {
    // The angle must not be negative: the hemisphere is written to a field of its own, and
    // flooring a negative value would split it wrongly. A longitude of 7.5 gives 7 degrees and 30
    // minutes, hence "00730.0000000" with three degree digits and seven decimals.
    int deg = static_cast<int>(std::floor(absDeg));
    double minutes = (absDeg - deg) * 60;
    std::string m = FormatPicture(std::string("00.") + std::string(static_cast<size_t>(decimals), '0'), minutes);
    // Rounding can lift the minutes to 60, which the notation does not allow. For 55.9999999999
    // degrees the minutes are 59.999999994, printed as "60.0000000" with seven decimals; the
    // degrees go up to 56 and the minutes are printed again as zero.
    if (m.rfind("60", 0) == 0) {
        ++deg;
        m = FormatPicture(std::string("00.") + std::string(static_cast<size_t>(decimals), '0'), 0);
    }
    std::string d = std::to_string(deg);
    while (static_cast<int>(d.size()) < degreeDigits) d.insert(d.begin(), '0');
    return d + m;
}

// A C-file row of a track's epoch (`utc` days since 1899-12-30): the
// time as MM/DD/YY HHMMSS.SSS, the position in degrees and the flag.
void SetCFileRow(TQVX_MemTable& table, const std::string& site, double utc, int sats, double pdop, const LatLon& g, double rms,
                 int flag) {
    // Everything is derived from this one rounded integer, so the date and the clock time cannot
    // disagree: a time that rounds up to midnight moves the date along with it.
    const int64_t ms = static_cast<int64_t>(std::llround(utc * 86400000.0));
    // The remainder is taken twice so that it lies between 0 and 86399999 for times before day
    // zero too, where a single C++ remainder would be negative and the division into days would be
    // off.
    const int64_t dayMs = ((ms % 86400000) + 86400000) % 86400000;
    const int64_t days = (ms - dayMs) / 86400000;
    // Days since 1899-12-30 to a civil date.
    const std::time_t unixSec = static_cast<std::time_t>((days - 25569) * 86400);
    std::tm tm{};
    gmtime_r(&unixSec, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100,
                  static_cast<int>(dayMs / 3600000), static_cast<int>(dayMs / 60000 % 60));
    table.Set("SITE", site);
    // The seconds come from whole milliseconds below 60000, at most 59.999, so three decimals
    // cannot round them up to 60.
    table.Set("Time", std::string(buf) + FormatPicture("00.000", static_cast<double>(dayMs % 60000) / 1000.0));
    table.Set("SVs", static_cast<int64_t>(sats));
    table.Set("PDOP", pdop);
    // The sign is moved into the leading letter and the number is printed without it; zero counts
    // as north, and as east in the next line.
    table.Set("LATITUDE", std::string(g.lat < 0 ? "S " : "N ") + FormatPicture("0.00000000", std::fabs(g.lat)));
    table.Set("LONGITUDE", std::string(g.lon < 0 ? "W " : "E ") + FormatPicture("0.00000000", std::fabs(g.lon)));
    table.Set("HI", g.h);
    table.Set("RMS", rms);
    table.Set("FLAG", static_cast<int64_t>(flag));
}

// A GGA sentence's fields of a track's epoch: the time in centiseconds of
// the day, the position in NMEA's degrees and minutes, the quality and the
// heights above the geoid, the separation `n` as precise as the altitude.
void SetGgaRow(TQVX_MemTable& table, double utc, const LatLon& g, int quality, int sats, double hdop, double n) {
    // A day has 8640000 centiseconds, the precision of the printed time. Rounding before the split
    // means that a time less than half a centisecond before midnight becomes 000000.00 instead of
    // seconds of 60.00. No date goes into the sentence, so the day is dropped.
    const int64_t cs = static_cast<int64_t>(std::llround(utc * 8640000.0));
    const int64_t dayCs = ((cs % 8640000) + 8640000) % 8640000;
    char hhmm[16];
    // An hour has 360000 centiseconds and a minute 6000. A dayCs of 4525012 gives 12 hours, 34
    // minutes and a rest of 1012, so together with the next field the time reads 123410.12.
    std::snprintf(hhmm, sizeof hhmm, "%02d%02d", static_cast<int>(dayCs / 360000), static_cast<int>(dayCs / 6000 % 60));
    table.Set("GPGGA", "$GPGGA");
    table.Set("Time", std::string(hhmm) + FormatPicture("00.00", static_cast<double>(dayCs % 6000) / 100.0));
    table.Set("LATITUDE", NmeaAngle(std::fabs(g.lat), 2, 7));
    table.Set("NS", g.lat < 0 ? "S" : "N");
    table.Set("LONGITUDE", NmeaAngle(std::fabs(g.lon), 3, 7));
    table.Set("EW", g.lon < 0 ? "W" : "E");
    table.Set("GPSQuality", static_cast<int64_t>(quality));
    table.Set("GPSNumber", static_cast<int64_t>(sats));
    table.Set("HDOP", hdop);
    // The quality sets the decimals: whole metres for 0, millimetres for 4 and decimetres
    // otherwise. With h 200.3 and n 15.5 at quality 5 the fields are 184.8 and 15.5.
    const char* hf = quality == 0 ? "0" : quality == 4 ? "0.000" : "0.0";
    table.Set("Height", FormatPicture(hf, g.h - n));
    table.Set("HeightM", "M");
    // The separation as precise as the altitude, so that their sum
    // gives the ellipsoidal height back.
    table.Set("GeoidHeight", FormatPicture(hf, n));
    table.Set("GeoidHeightM", "M");
    table.Set("Age", static_cast<int64_t>(0));
    table.Set("StationID", static_cast<int64_t>(0));
}

}  // namespace

// Fills the moving-base table through TQVX_SolutionReader instead of the fillers below. Without
// items it takes the manager's own list of the kind; the index is not clamped here, so kind must
// be one that lists_ has.
void TQVX_ReportManager::FillMovingBaseRows(int kind, TQVX_MemTable& table, const TReportItems* items) {
    table.EmptyTable();
    const TReportItems& list = items ? *items : lists_[static_cast<size_t>(kind)];
    RSolutionCoordSys cs;
    // Without a coordinate system the reader is told to treat the output as earth-centred, and
    // Convert stays empty in that case.
    cs.EarthCentred = !CoordSys || CoordSys->IsECEF();
    cs.LinearUnit = UnitLength();
    if (CoordSys) {
        TQVX_YQVCoordSys* sys = CoordSys;
        cs.Convert = [sys](const double(&xyz)[3], double(&out)[3]) {
            sys->FromXYZ(xyz[0], xyz[1], xyz[2], out[0], out[1], out[2]);
            // Reports failure before the display conversion, so the reader learns of a point the
            // system cannot represent instead of receiving numbers that are not finite.
            if (!std::isfinite(out[0]) || !std::isfinite(out[1]) || !std::isfinite(out[2])) return false;
            sys->ToDisplayUnits(out[0], out[1], out[2], true);
            return true;
        };
    }
    for (TQVX_Feature* f : list) {
        auto* s = As<TQVX_Solution>(f);
        // Solutions with VectorType 0 are passed over, the same test by which FillKinematicRows
        // finds a moving solution.
        if (!s || s->VectorType == 0 || !Database) continue;
        TQVX_SolutionReader reader(*Database, s->ID);
        reader.FillTable(table, cs, TimeMode);
    }
    table.First();
}

// Here value is the position of the record set in the list. False means an index out of range or
// an item that is not a record set; a missing database throws. The counted callback, if given,
// gets the number of epochs once, before the first row. The columns must be those of kind 0. The
// vector handed to row is reused and each of its nine slots is written again per epoch, so the
// callback may move the values out.
bool TQVX_ReportManager::EachRecordsetEpoch(int value, const TReportItems& list, const TQVX_MemTable& columns,
                                            const std::function<void(std::vector<dao::Variant>&)>& row,
                                            const std::function<void(size_t)>& counted) {
    if (!Database) throw ExceptionQVX("No project database");
    TXNV_Database& db = *Database;
    if (value < 0 || static_cast<size_t>(value) >= list.size()) return false;
    auto* r = As<TQVX_Recordset>(list[static_cast<size_t>(value)]);
    if (!r) return false;
    const LatLon mean = Geodetic(r->X, r->Y, r->Z);
    const AntennaOffsets o = r->Antenna ? r->Antenna->GetOffsets() : AntennaOffsets{};
    // The antenna offset is turned into earth-centred axes once, at the record set's own position,
    // and then subtracted from each epoch, so that the rows show the point below the antenna
    // rather than the antenna. A record set without an antenna uses an empty set of offsets.
    const Vec3 off = AntennaOffsetXYZ(mean.lat, mean.lon, o.North, o.East, o.Up);
    const double ox = off[0], oy = off[1], oz = off[2];
    // The columns the rows show, not the epoch's twenty.
    auto rs = db.OpenRecordsetFmt(
        "SELECT GPSTime, X, Y, Z, RMS, PDOP, TOffset, NumSat FROM [Epochs] WHERE RecID = %d AND Enabled = TRUE ORDER BY "
        "GPSTime",
        r->ID);
    // counted apart: counting the query's own rows would sort them all once more
    auto epochs = db.OpenRecordsetFmt("SELECT Count(*) AS N FROM [Epochs] WHERE RecID = %d AND Enabled = TRUE", r->ID);
    // A negative count would turn into a huge size_t, hence the lower limit of zero.
    const size_t count = static_cast<size_t>(std::max(epochs->GetIntegerByIndex(0), 0));
    if (counted) counted(count);
    // Names are resolved once before the loop, since a record set can have very many epochs. The
    // first group indexes the query's fields, the second the table's slots; the two orders are
    // unrelated and must not be mixed.
    const int time = rs->FieldIndex("GPSTime"), x = rs->FieldIndex("X"), y = rs->FieldIndex("Y"), z = rs->FieldIndex("Z"),
              rms = rs->FieldIndex("RMS"), pdop = rs->FieldIndex("PDOP"), offset = rs->FieldIndex("TOffset"),
              sats = rs->FieldIndex("NumSat");
    const size_t no = columns.SlotOf("No"), tTime = columns.SlotOf("GPSTime"), tX = columns.SlotOf("X"), tY = columns.SlotOf("Y"),
                 tZ = columns.SlotOf("Z"), tRms = columns.SlotOf("RMS"), tPdop = columns.SlotOf("PDOP"),
                 tOffset = columns.SlotOf("TOffset"), tSats = columns.SlotOf("NumSat");
    // TimeText's format, read once for all the rows.
    const bool dateTime = TimeMode >= 2 && TimeMode <= 4;
    TTimeFormat timeText(TimeMode, dateTime ? MsTimeFormat().c_str() : nullptr, false);
    std::vector<dao::Variant> values(static_cast<size_t>(columns.FieldCount()));
    // Numbers the enabled epochs from 1 without gaps, as the query leaves out the disabled ones.
    for (size_t n = 1; !rs->Eof(); rs->MoveNext(), ++n) {
        values[no] = static_cast<int64_t>(n);
        values[tTime] = timeText(rs->GetInt64ByIndex(time));
        DisplayText d = Display(rs->GetDoubleByIndex(x) - ox, rs->GetDoubleByIndex(y) - oy, rs->GetDoubleByIndex(z) - oz);
        values[tX] = std::move(d.X);
        values[tY] = std::move(d.Y);
        values[tZ] = std::move(d.Z);
        values[tRms] = Converted(rs->GetDoubleByIndex(rms));
        values[tPdop] = rs->GetDoubleByIndex(pdop);
        values[tOffset] = rs->GetDoubleByIndex(offset);
        values[tSats] = static_cast<int64_t>(rs->GetIntegerByIndex(sats));
        row(values);
        Progress(n, count);
    }
    return true;
}

// The table serves both as the description of the columns and as the target, so the slots of the
// values match its fields one to one.
bool TQVX_ReportManager::FillRecordsetEpochRows(int value, const TReportItems& list, TQVX_MemTable& table) {
    return EachRecordsetEpoch(value, list, table, [&](std::vector<dao::Variant>& values) {
        table.Append();
        for (size_t slot = 0; slot < values.size(); ++slot) table.SetSlot(slot, std::move(values[slot]));
    });
}

// The rows of the edges with their solutions; false when there is nothing to show.
bool TQVX_ReportManager::FillEdgeRows(const TReportItems& list, TQVX_MemTable& table) {
    for (size_t i = 0; i < list.size(); ++i) {
        auto* e = As<TQVX_Edge>(list[i]);
        if (!e || !manager_) continue;
        auto* s = dynamic_cast<TQVX_Solution*>(manager_->Solutions().FindByID(e->SolutionID));
        if (!s) continue;  // the numbering keeps the gap
        table.Append();
        // The number is the position in the list, not a count of the rows, so an edge can be found
        // again by it: if the second of three edges has no solution, the rows read 1 and 3.
        table.Set("No", static_cast<int64_t>(i + 1));
        TQVX_Site* b = BaseSiteOf(s);
        TQVX_Site* rv = s->Vector && s->Vector->Rec2 ? s->Vector->Rec2->GetSite() : nullptr;
        table.Set("Edge", (b ? b->GetName() : std::string()) + " - " + (rv ? rv->GetName() : std::string()));
        static const char* const states[] = {"Excluded", "Bridge", "Single Ended", "Blunder", "Good", "DownWeighted"};
        // The test keeps the index within the six names; a higher state leaves the Status column
        // unset.
        if (e->State <= 5) table.Set("Status", states[e->State]);
        // Tested in north, east and up (the columns say so): the vector, its
        // residuals and its covariance are all given at its base site in
        // that frame, the covariance rotated with the vector.
        const TMemField* dY = table.FindField("dY");
        // The frame is read from the caption set by EdgeColumns, so the table itself decides and
        // no extra parameter is needed. The base site is required too, because its position
        // defines north, east and up.
        if (dY && dY->Caption() == "dN" && b) {
            const Vec3 at{b->X, b->Y, b->Z};
            const Vec3 neu = XYZToNEU({e->dX, e->dY, e->dZ}, at);
            table.Set("dY", neu[0]), table.Set("dX", neu[1]), table.Set("dZ", neu[2]);
            const Vec3 r = XYZToNEU({e->RX, e->RY, e->RZ}, at);
            table.Set("rY", r[0]), table.Set("rX", r[1]), table.Set("rZ", r[2]);
            const LatLon g = Geodetic(b->X, b->Y, b->Z);
            // The correlations must go into the rotation with the sigmas: turning the axes mixes
            // the components, and even uncorrelated X, Y and Z generally give correlated local
            // ones.
            const TLocPrecision l = SigmasXYZToNEU({{e->SX, e->SY, e->SZ}, {e->CXY, e->CXZ, e->CYZ}}, g.lat, g.lon);
            table.Set("sX", l.Sigma[0]), table.Set("sY", l.Sigma[1]), table.Set("sZ", l.Sigma[2]);
            table.Set("cXY", l.Correlation[0]), table.Set("cXZ", l.Correlation[1]), table.Set("cYZ", l.Correlation[2]);
        } else {
            table.Set("dX", e->dX), table.Set("dY", e->dY), table.Set("dZ", e->dZ);
            table.Set("rX", e->RX), table.Set("rY", e->RY), table.Set("rZ", e->RZ);
            table.Set("sX", e->SX), table.Set("sY", e->SY), table.Set("sZ", e->SZ);
            table.Set("cXY", e->CXY), table.Set("cXZ", e->CXZ), table.Set("cYZ", e->CYZ);
        }
        table.Set("Redundancy", e->Redundancy);
        // Computed from the earth-centred components in both frames, as a rotation does not change
        // a length: 3, 4 and 12 give 13 either way.
        const double length = std::sqrt(Sq(e->dX) + Sq(e->dY) + Sq(e->dZ));
        table.Set("Length", length);
        // Sigma is taken from the solution before the adjustment values come in, while RelErr
        // below uses the sigmas stored with the edge.
        table.Set("Sigma", std::sqrt(Sq(s->SX) + Sq(s->SY) + Sq(s->SZ)));
        // A total sigma of 0.005 m over 1000 m gives 5E-6. An edge of zero length gets 0 instead
        // of a division by zero.
        table.Set("RelErr", length > 0 ? std::sqrt(Sq(e->SX) + Sq(e->SY) + Sq(e->SZ)) / length : 0.0);
        table.Set("Ratio", static_cast<double>(s->ContrastRatio));
    }
    return true;
}

// The rows of the vectors, each from its base site; false when there is nothing to show.
bool TQVX_ReportManager::FillVectorRows(const TReportItems& list, TQVX_MemTable& table) {
    for (TQVX_Feature* f : list) {
        auto* s = As<TQVX_Solution>(f);
        if (!s) continue;
        TQVX_Site* site = BaseSiteOf(s);
        const double bx = site ? site->X : 0, by = site ? site->Y : 0, bz = site ? site->Z : 0;
        // Both ends are converted separately from earth-centred coordinates, the rover as base
        // plus vector, so the columns show positions in the chosen system rather than a
        // transformed difference.
        const DisplayText b = Display(bx, by, bz), r = Display(bx + s->dX, by + s->dY, bz + s->dZ);
        table.Append();
        table.Set("BaseName", s->Vector && s->Vector->Rec1 ? s->Vector->Rec1->Name : std::string());
        table.Set("UnkName", s->Vector && s->Vector->Rec2 ? s->Vector->Rec2->Name : std::string());
        table.Set("X", b.X), table.Set("Y", b.Y), table.Set("Z", b.Z);
        table.Set("X2", r.X), table.Set("Y2", r.Y), table.Set("Z2", r.Z);
        table.Set("TimeBeg", TimeText(s->GPSTimeBeg, false));
        table.Set("TimeEnd", TimeText(s->GPSTimeEnd, false));
        table.Set("UWE", static_cast<double>(s->RmsResID));
        table.Set("Ratio", static_cast<double>(s->ContrastRatio));
        if (!CoordSys || CoordSys->IsGlobal()) {
            table.Set("dX", s->dX), table.Set("dY", s->dY), table.Set("dZ", s->dZ);
            table.Set("Length", Converted(std::sqrt(Sq(s->dX) + Sq(s->dY) + Sq(s->dZ))));
        } else if (b.Ok && r.Ok) {
            const double d1 = r.First - b.First, d2 = r.Second - b.Second, d3 = r.Third - b.Third;
            table.Set("dX", d1), table.Set("dY", d2), table.Set("dZ", d3);
            table.Set("Length", Converted(std::sqrt(d1 * d1 + d2 * d2 + d3 * d3)));
        }
        // The relative error uses the earth-centred vector whatever the display, so it does not
        // change with the projection or the unit.
        const double len = std::sqrt(Sq(s->dX) + Sq(s->dY) + Sq(s->dZ));
        table.Set("RelErr", len > 0 ? std::sqrt(Sq(s->SX) + Sq(s->SY) + Sq(s->SZ)) / len : 0.0);
        bool precise = false;
        if (TQVX_ProcessSettings* ps = s->GetProcessSettings())
            if (auto* st = dynamic_cast<TQVX_StaticSettings*>(ps->EngineSettings.get()))
                precise = ps->Engine == 2 && st->UsePreciseNav;
        table.Set("Ephems", T(precise ? 528 : 529));
    }
    return true;
}

// The rows of the kinematic results of the first moving solution; false when there is nothing to show.
bool TQVX_ReportManager::FillKinematicRows(const TReportItems& list, TQVX_MemTable& table) {
    // Dereferenced without a test: FillTableRows has thrown before this point if there is no
    // database. The triangle, track and loop fillers depend on the same check.
    TXNV_Database& db = *Database;
    TQVX_Solution* s = nullptr;
    // The first solution with a VectorType other than 0 supplies the whole table; later ones in
    // the list are not shown.
    for (TQVX_Feature* f : list)
        if (auto* c = As<TQVX_Solution>(f); c && c->VectorType != 0) {
            s = c;
            break;
        }
    if (!s) return false;
    TQVX_Site* site = BaseSiteOf(s);
    const double bx = site ? site->X : 0, by = site ? site->Y : 0, bz = site ? site->Z : 0;
    const std::string rover = s->Vector && s->Vector->Rec2 ? s->Vector->Rec2->Name : std::string();
    auto rs = db.OpenRecordsetFmt("SELECT * FROM RTK_Results WHERE SolutionID = %d AND Enabled = TRUE ORDER BY GPSTime", s->ID);
    const size_t count = static_cast<size_t>(std::max(rs->RecordCount(), 0));
    for (size_t n = 1; !rs->Eof(); rs->MoveNext(), ++n) {
        const double dx = rs->GetDouble("dX"), dy = rs->GetDouble("dY"), dz = rs->GetDouble("dZ");
        // These are variances, so their sum goes under one root for the RMS: 0.0001, 0.0001 and
        // 0.0002 add up to 0.0004 and give 0.02 m.
        const double sxx = rs->GetDouble("sXX"), syy = rs->GetDouble("sYY"), szz = rs->GetDouble("sZZ");
        const double px = bx + dx, py = by + dy, pz = bz + dz;
        const DisplayText d = Display(px, py, pz);
        table.Append();
        table.Set("No", static_cast<int64_t>(n));
        table.Set("Rover", rover);
        table.Set("GPSTime", TimeText(rs->GetInt64("GPSTime"), true));
        table.Set("SVs", static_cast<int64_t>(rs->GetInteger("GPS") + rs->GetInteger("GLO")));
        table.Set("X", d.X), table.Set("Y", d.Y), table.Set("Z", d.Z);
        table.Set("RMS", Converted(std::sqrt(sxx + syy + szz)));
        table.Set("Fixed", rs->GetInteger("fix") == 1);
        if (CoordKind != 0) {
            const LatLon g = Geodetic(px, py, pz);
            // The covariance is rotated at the position of the epoch itself, not at the base,
            // because the local directions change along the track.
            const RLocalSigmas l =
                CovarianceXYZToNEU(g.lat, g.lon, sxx, syy, szz, rs->GetDouble("sXY"), rs->GetDouble("sXZ"), rs->GetDouble("sYZ"));
            table.Set("sX", Converted(l.SE)), table.Set("sY", Converted(l.SN)), table.Set("sZ", Converted(l.SU));
        } else {
            table.Set("sX", std::sqrt(sxx)), table.Set("sY", std::sqrt(syy)), table.Set("sZ", std::sqrt(szz));
        }
        // Both angles describe the vector from the base to the rover at this epoch, not the
        // movement between neighbouring epochs.
        table.Set("Heading", FormatCoordValue(true, 0, "0.0000", false, VectorAzimuth(bx, by, bz, dx, dy, dz)));
        table.Set("Pitch", FormatCoordValue(true, 0, "0.0000", true, VectorZenithAngle(bx, by, bz, dx, dy, dz)));
        Progress(n, count);
    }
    return true;
}

// The rows of the stops; false when there is nothing to show.
bool TQVX_ReportManager::FillStopRows(const TReportItems& list, TQVX_MemTable& table) {
    for (TQVX_Feature* f : list) {
        auto* st = As<TQVX_Stop>(f);
        if (!st) continue;
        table.Append();
        // Counts the rows made so far, so items that are no stops leave no gap, unlike the
        // numbering of the edges.
        table.Set("No", static_cast<int64_t>(table.RowCount()));
        table.Set("Stop", st->StopName);
        if (manager_)
            if (auto* r = dynamic_cast<TQVX_Recordset*>(manager_->Recordsets().FindByID(st->StopRecID)))
                table.Set("Recordset", r->Name);
        // Only a stop with SnapType 2 and a complete chain to its base site gets base columns; for
        // others they remain empty.
        if (st->SnapType == 2 && st->Solution && st->Solution->Vector && st->Solution->Vector->Rec1)
            if (TQVX_Site* bs = st->Solution->Vector->Rec1->GetSite()) {
                table.Set("Base", bs->GetName());
                const DisplayText b = Display(bs->X, bs->Y, bs->Z);
                table.Set("BaseX", b.X), table.Set("BaseY", b.Y), table.Set("BaseZ", b.Z);
            }
        table.Set("GPSTimeBeg", TimeText(st->GPSTimeBeg, false));
        table.Set("GPSTimeEnd", TimeText(st->GPSTimeEnd, false));
        const DisplayText d = Display(st->GetX(), st->GetY(), st->GetZ());
        table.Set("X", d.X), table.Set("Y", d.Y), table.Set("Z", d.Z);
        // Ok also proves that there is a coordinate system, since Display fails without one, and
        // this is what permits the call on CoordSys inside.
        if (CoordKind != 0 && d.Ok) {
            double h = d.Third;
            // ToDisplayUnits converts three values in place. Just the height is wanted, so the
            // other two arguments are throwaway copies.
            double dummy1 = h, dummy2 = h;
            CoordSys->ToDisplayUnits(dummy1, dummy2, h, true);
            table.Set("OrthoHeight", h);
            // The geoid height: the ellipsoidal height minus the display height.
            const LatLon g = Geodetic(st->GetX(), st->GetY(), st->GetZ());
            // Both heights have to be in the length unit before the subtraction. With metres as
            // the unit, an ellipsoidal height of 200.0 and a display height of 184.5 give 15.5.
            table.Set("GeoidHeight", Converted(g.h) - h);
        }
        table.Set("RMS", Converted(st->StopAccuracy()));
        std::string status;
        switch (st->SnapType) {
            case 2:
                status = T(241);
                break;
            case 3:
                status = T(210);
                break;
            case 4:
                status = T(563);
                break;
            case 5:
                status = T(633);
                break;
            case 0:
            case 1:
            case 6:
            case 7:
                status = T(360);
                break;
            default:
                break;
        }
        table.Set("Status", status);
        table.Set("Comment", st->Comment);
        if (st->Antenna) table.Set("Antenna", st->Antenna->HeightDescription());
    }
    // Neither height is filled in an earth-centred display, so the columns are hidden. This
    // happens after the saved layout was applied and therefore wins over it.
    if (CoordKind == 0) {
        table.FieldByName("OrthoHeight").Visible = false;
        table.FieldByName("GeoidHeight").Visible = false;
    }
    return true;
}

// The rows of the adjusted RTK results of a triangle; false when there is nothing to show.
bool TQVX_ReportManager::FillTriangleRows(const TReportItems& list, TQVX_MemTable& table) {
    TXNV_Database& db = *Database;
    // The first item alone is used; another type there or an empty list ends with false.
    auto* tri = list.empty() ? nullptr : As<TQVX_Triangle>(list[0]);
    if (!tri) return false;
    auto rs = db.OpenRecordsetFmt("SELECT * FROM RTK_Adjust WHERE TriangleID = %d AND Enabled = TRUE", tri->ID);
    for (size_t n = 1; !rs->Eof(); rs->MoveNext(), ++n) {
        const DisplayText d = Display(rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"));
        table.Append();
        table.Set("No", static_cast<int64_t>(n));
        table.Set("GPSTime", TimeText(rs->GetInt64("GPSTime"), true));
        table.Set("X", d.X), table.Set("Y", d.Y), table.Set("Z", d.Z);
        table.Set("Residual", Converted(rs->GetDouble("Residual")));
        table.Set("Sigma", Converted(rs->GetDouble("Sigma")));
        table.Set("Fixed", rs->GetBoolean("Fixed"));
        // Lets the user interface handle its events after each row, as no progress is reported in
        // this loop. Handlers may thus run while the table is partly filled.
        if (manager_) manager_->Host().ProcessMessages();
    }
    return true;
}

// The rows of the positions; false when there is nothing to show.
bool TQVX_ReportManager::FillPositionRows(const TReportItems& list, TQVX_MemTable& table) {
    for (TQVX_Feature* f : list) {
        auto* p = As<TQVX_Position>(f);
        if (!p) continue;
        const DisplayText d = Display(p->X, p->Y, p->Z);
        table.Append();
        table.Set("Receiver", p->PositionName);
        table.Set("X", d.X), table.Set("Y", d.Y), table.Set("Z", d.Z);
        table.Set("Comment", p->Comment);
        table.Set("GPSTimeBeg", TimeText(p->GPSTimeBeg, false));
        table.Set("GPSTimeEnd", TimeText(p->GPSTimeEnd, false));
        table.Set("sX", Converted(p->Node.SX));
        table.Set("sY", Converted(p->Node.SY));
        table.Set("sZ", Converted(p->Node.SZ));
    }
    // This filler writes no heights, so the two columns are hidden whatever the saved layout says.
    table.FieldByName("OrthoHeight").Visible = false;
    table.FieldByName("GeoidHeight").Visible = false;
    return true;
}

// The rows of the epochs of a record set or the results of a solution; kind 10 with the mission plan; false when there is nothing
// to show.
bool TQVX_ReportManager::FillTrackRows(int kind, const TReportItems& list, TQVX_MemTable& table) {
    TXNV_Database& db = *Database;
    // The list must not be empty; FillTableRows returns beforehand for an empty list of these
    // kinds. The first item decides between the epochs of a record set and the results of a
    // solution.
    TQVX_Feature* item = list.front();
    auto* rec = As<TQVX_Recordset>(item);
    auto* sol = As<TQVX_Solution>(item);
    if (!rec && !sol) return false;
    double bx = 0, by = 0, bz = 0;
    std::string site;
    std::unique_ptr<TXNV_Recordset> rs;
    if (rec) {
        // The station field takes at most the first four characters of the name; shorter names are
        // used whole.
        site = rec->Name.substr(0, 4);
        rs = db.OpenRecordsetFmt("SELECT * FROM [Epochs] WHERE RecID = %d ORDER BY GPSTime", rec->ID);
    } else {
        if (TQVX_Site* s = BaseSiteOf(sol)) bx = s->X, by = s->Y, bz = s->Z;
        site = sol->Vector && sol->Vector->Rec2 ? sol->Vector->Rec2->Name.substr(0, 4) : std::string();
        rs = db.OpenRecordsetFmt("SELECT * FROM [RTK_Results] WHERE SolutionID = %d ORDER BY GPSTime", sol->ID);
    }
    std::unique_ptr<TQVX_MissionPoints> plan;
    TQVX_ProjectProperties* props = Properties();
    if (kind == 10) {
        // The satellite geometry is prepared just for the GGA rows, which need an HDOP; the other
        // export reads its PDOP from the database. Without project properties the cut-off angle is
        // 10.
        plan = std::make_unique<TQVX_MissionPoints>(&db, true);
        try {
            if (!plan->SetFromObject(*item, props ? props->CutOffAngle : 10)) plan.reset();
        } catch (const std::exception&) {
            plan.reset();  // no orbits: HDOP 50.0
        }
    }
    const size_t count = static_cast<size_t>(std::max(rs->RecordCount(), 0));
    Vec3 prev{};
    int64_t prevTime = 0;
    // Kept outside the loop on purpose of its effect: an epoch of a solution whose fix is neither
    // 0 nor 1 repeats the quality of the epoch before. For a record set it is never changed and
    // stays 0.
    int quality = 0;
    for (size_t i = 0; !rs->Eof(); rs->MoveNext(), ++i) {
        Vec3 pos;
        int sats = 0;
        double rms = 0;
        int fix = 0;
        if (rec) {
            pos = {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
            sats = rs->GetInteger("NumSat");
            rms = rs->GetDouble("RMS");
        } else {
            pos = {bx + rs->GetDouble("dX"), by + rs->GetDouble("dY"), bz + rs->GetDouble("dZ")};
            sats = rs->GetInteger("GPS") + rs->GetInteger("GLO");
            rms = std::sqrt(rs->GetDouble("sXX") + rs->GetDouble("sYY") + rs->GetDouble("sZZ"));
            fix = rs->GetInteger("fix");
        }
        LatLon g = Geodetic(pos[0], pos[1], pos[2]);
        // The longitude comes first in this call, the latitude second. The shifted values are used
        // for everything that follows in the row, including the directions of the velocity and the
        // lookup of the geoid.
        if (props) props->GeodeticToUserDatum(g.lon, g.lat, g.h);
        const int64_t t = rs->GetInt64("GPSTime");
        // Rounded first, so that the carry reaches the date as well.
        const double utc = GPSTimeToUTC(t);
        table.Append();
        if (kind == 7) {
            SetCFileRow(table, site, utc, sats, rec ? rs->GetDouble("PDOP") : rs->GetDouble("pdop"), g, rms, rec ? 0 : fix);
            // The first epoch has no predecessor and gets no velocity. Two epochs with equal times
            // are skipped too, as dt would be zero.
            if (i > 0 && t != prevTime) {
                const Vec3 enu = ToENU({pos[0] - prev[0], pos[1] - prev[1], pos[2] - prev[2]}, g.lat, g.lon);
                // The time difference is divided by 10000: 5000 ticks give a dt of 0.5, so a move
                // of 1 m to the east is written as 2.0.
                const double dt = static_cast<double>(t - prevTime) / 10000.0;
                table.Set("V_EAST", enu[0] / dt);
                table.Set("V_NORTH", enu[1] / dt);
                table.Set("V_UP", enu[2] / dt);
            }
        } else {
            if (sol) {
                // NMEA 0183: 4 fixed RTK, 5 float RTK.
                if (fix == 1)
                    quality = 4;
                else if (fix == 0)
                    quality = 5;
            }
            double hdop = 50.0;
            DopValues dop{};
            // The value is capped at 50.0, which also stands for an unknown one: a computed 73 and
            // a failed computation both print 50.0.
            if (plan && plan->ComputeDopAt(g.lon, g.lat, g.h, t, dop) && std::isfinite(dop[2])) hdop = std::min(dop[2], 50.0);
            // With no properties or no finite geoid height the separation stays 0, and the
            // altitude written is then the ellipsoidal height.
            double n = 0;
            if (props) {
                const double v = props->GeoidHeight(ProcessParams() ? ProcessParams()->CoordSysID : 0, g.lat, g.lon);
                if (std::isfinite(v)) n = v;
            }
            SetGgaRow(table, utc, g, quality, sats, hdop, n);
        }
        // The earth-centred position is remembered, not the datum-shifted one, so the differences
        // for the velocity are taken in one frame throughout.
        prev = pos;
        prevTime = t;
        Progress(i + 1, count);
    }
    return true;
}

// The rows of the sites; kind 9 those of the subnetwork value; false when there is nothing to show.
bool TQVX_ReportManager::FillSiteRows(int value, int kind, const TReportItems& list, TQVX_MemTable& table) {
    // Writes one row. With adjusted set, the position and sigmas come from the site's network node
    // and no status is written; otherwise from the site or its reference point. The text is the
    // name of the site that the solution chain starts from and is shown in the status of SnapType
    // 2.
    auto addSite = [&](TQVX_Site* s, const std::string& text, bool adjusted) {
        table.Append();
        table.Set("Site", s->GetName());
        TQVX_Fiducial* fid = nullptr;
        // SnapType 1, 6 and 7 tie a site to a reference point by SnapID. For the other types fid
        // stays null and the site's own values are used.
        if (!adjusted && (s->SnapType == 1 || s->SnapType == 6 || s->SnapType == 7) && manager_)
            fid = dynamic_cast<TQVX_Fiducial*>(manager_->ReferencePoints().FindByID(s->SnapID));
        DisplayText d;
        TQVX_YQVCoordSys* fcs = fid ? fid->GetCoordSys() : nullptr;
        // When the reference point is defined in the very system being displayed, its own EX, EY
        // and EZ are printed directly. Going through earth-centred coordinates and back could
        // alter the last digits. The definitions are compared without surrounding blanks.
        if (fid && fcs && CoordSys && text::Trim(fcs->GetDefinition()) == text::Trim(CoordSys->GetDefinition())) {
            const auto t3 = CoordSys->FormatCoordinates(fid->EX, fid->EY, fid->EZ, false, "0.0000");
            d.Y = t3[0], d.X = t3[1], d.Z = t3[2];
        } else if (adjusted) {
            d = Display(s->Node.NodeX, s->Node.NodeY, s->Node.NodeZ);
        } else {
            d = Display(s->X, s->Y, s->Z);
        }
        table.Set("X", d.X), table.Set("Y", d.Y), table.Set("Z", d.Z);
        if (!adjusted) {
            // Indexed by SnapType, hence the test for at most 7. Types 1, 6 and 7 share one word
            // and are told apart by the English suffix added below.
            static const int words[] = {360, 549, 241, 210, 563, 633, 549, 549};
            if (s->SnapType <= 7) {
                std::string st = T(words[s->SnapType]);
                if (s->SnapType == 1) st += "(Plane and Height)";
                if (s->SnapType == 6) st += "(Plane)";
                if (s->SnapType == 7) st += "(Height)";
                if (s->SnapType == 2) st += " " + text;
                table.Set("Status", st);
            }
        }
        // The sigmas as the captions name them: X, Y, Z in an earth-centred
        // display (metres), else east, north and up at the site, in the
        // captions' unit (metres in a geodetic display, the length unit in a
        // plane one).
        const bool xyz = CoordKind == 0;
        const auto inD = [this](double metres) { return CoordSys && CoordSys->IsGeodetic() ? metres : Converted(metres); };
        // Expects the sigmas ordered east, north, up, as the captions of sX, sY and sZ name them.
        // Without correlations the rms and the three correlation columns are left unset, which is
        // the case for reference points.
        const auto setLocal = [&](const TLocPrecision& l, bool correlations) {
            table.Set("sX", inD(l.Sigma[0])), table.Set("sY", inD(l.Sigma[1])), table.Set("sZ", inD(l.Sigma[2]));
            if (!correlations) return;
            if (table.FindField("rms")) table.Set("rms", inD(std::sqrt(Sq(l.Sigma[0]) + Sq(l.Sigma[1]) + Sq(l.Sigma[2]))));
            table.Set("cXY", l.Correlation[0]), table.Set("cXZ", l.Correlation[1]), table.Set("cYZ", l.Correlation[2]);
        };
        // Node values are used for adjusted rows and for SnapType 3. The other types show sigmas
        // just when a reference point was found, and otherwise leave these columns empty.
        if (!adjusted && s->SnapType != 3) {
            if (fid) {
                if (xyz) {
                    table.Set("sX", fid->SX), table.Set("sY", fid->SY), table.Set("sZ", fid->SZ);
                } else {
                    const LatLon g = Geodetic(fid->X, fid->Y, fid->Z);
                    setLocal(reportsupport::ReferencePointSigmasNEU(*fid, g.lat, g.lon), false);
                }
            }
        } else if (s->HasNode) {
            const TQVX_Node& n = s->Node;
            if (xyz) {
                if (table.FindField("rms")) table.Set("rms", std::sqrt(Sq(n.SX) + Sq(n.SY) + Sq(n.SZ)));
                table.Set("sX", n.SX), table.Set("sY", n.SY), table.Set("sZ", n.SZ);
                table.Set("cXY", n.CXY), table.Set("cXZ", n.CXZ), table.Set("cYZ", n.CYZ);
            } else {
                const LatLon g = Geodetic(s->X, s->Y, s->Z);
                setLocal(SigmasXYZToNEU({{n.SX, n.SY, n.SZ}, {n.CXY, n.CXZ, n.CYZ}}, g.lat, g.lon), true);
            }
        }
        table.Set("Comment", s->Comment);
    };
    // Keeps each site to one row for kind 8, because a site can appear both as a list item and as
    // the root of others.
    std::set<TQVX_Site*> added;
    for (TQVX_Feature* f : list) {
        auto* s = As<TQVX_Site>(f);
        if (!s) continue;
        if (kind == 9) {
            // For kind 9, value is the number of the subnetwork, and sites without a node do not
            // belong to one.
            if (s->HasNode && s->Node.SubNetID == value) addSite(s, {}, true);
            continue;
        }
        if (added.count(s)) continue;
        if (s->SnapType == 1 || s->SnapType == 6 || s->SnapType == 7) {
            addSite(s, {}, false);
            added.insert(s);
            continue;
        }
        TQVX_Site* root = manager_ ? manager_->RootSiteOfSolutionChain(s) : nullptr;
        // The root is placed ahead of the site that depends on it, even when it comes later in the
        // list or is not in it. A list of A and then R, where A hangs on R, gives the rows R and
        // A, and R is skipped when its own turn comes.
        if (root && root != s && !added.count(root)) {
            addSite(root, {}, false);
            added.insert(root);
        }
        addSite(s, root && root != s ? root->GetName() : std::string(), false);
        added.insert(s);
    }
    table.FieldByName("OrthoHeight").Visible = false;
    table.FieldByName("GeoidHeight").Visible = false;
    return true;
}

// The rows of the loops against the project's tolerances; false when there is nothing to show.
bool TQVX_ReportManager::FillLoopRows(const TReportItems& list, TQVX_MemTable& table) {
    TXNV_Database& db = *Database;
    double he = 0, ha = 0, ve = 0, va = 0;
    // The row with ProjID 1 is preferred and 0 is the fallback. If neither exists all four
    // tolerances stay zero, and so do the ratios below.
    for (int id : {1, 0}) {
        auto rs = db.OpenRecordsetFmt("SELECT * FROM Project WHERE ProjID = %d", id);
        if (rs->Eof()) continue;
        he = rs->GetDouble("LoopHE"), ha = rs->GetDouble("LoopHA"), ve = rs->GetDouble("LoopVE"), va = rs->GetDouble("LoopVA");
        break;
    }
    for (TQVX_Feature* f : list) {
        auto* loop = As<TQVX_Loop>(f);
        if (!loop) continue;
        double length = 0;
        for (const auto& e : loop->Edges) {
            const auto* edge = manager_ ? dynamic_cast<TQVX_Edge*>(manager_->Edges().FindByID(e.EdgeID)) : nullptr;
            // An edge that can no longer be found contributes the length stored in the loop, so
            // the tolerance still covers the whole loop.
            length += edge ? std::sqrt(Sq(edge->dX) + Sq(edge->dY) + Sq(edge->dZ)) : e.Length;
        }
        const double n = static_cast<double>(loop->Edges.size());
        // The fixed part grows with the root of the number of edges, the other part is in
        // millionths of the length. Four edges, an he of 0.005, an ha of 1 and 10000 m give 0.01 +
        // 0.01 = 0.02.
        const double th = std::sqrt(n) * he + ha * 1e-6 * length, tv = std::sqrt(n) * ve + va * 1e-6 * length;
        table.Append();
        table.Set("Loop", loop->GetName());
        table.Set("Length", length);
        table.Set("Tolerance (horz)", th);
        table.Set("Tolerance (vert)", tv);
        table.Set("dE", loop->SX), table.Set("dN", loop->SY), table.Set("dU", loop->SZ);
        // The ratios keep the sign of the misclosure; an absolute value above 1 means the
        // tolerance is exceeded. With a tolerance of 0.02 a dE of 0.01 gives 0.5. A zero tolerance
        // yields 0 instead of a division by zero.
        table.Set("dE/T", th != 0 ? loop->SX / th : 0.0);
        table.Set("dN/T", th != 0 ? loop->SY / th : 0.0);
        table.Set("dU/T", tv != 0 ? loop->SZ / tv : 0.0);
    }
    return true;
}

// Expects a table whose columns DefineTableColumns made for the same kind. The meaning of value
// depends on the kind: an index into the list for 0, a subnetwork number for 9, unused for the
// others. The rows of an earlier call are removed first.
void TQVX_ReportManager::FillTableRows(int value, int kind, const TReportItems* items, TQVX_MemTable& table) {
    table.EmptyTable();
    // The clamp keeps the index inside lists_ for any kind; a kind without a case then falls to
    // the default branch and adds no rows.
    const TReportItems& list = items ? *items : lists_[static_cast<size_t>(std::clamp(kind, 0, kKindCount - 1))];
    // Kinds up to 11 need items, so an empty list simply leaves an empty table and does not throw,
    // even without a database. This return also protects the call of front in FillTrackRows.
    if (kind <= 11 && list.empty()) return;
    if (!Database) throw ExceptionQVX("No project database");
    bool filled = true;
    switch (kind) {
        case 0:
            filled = FillRecordsetEpochRows(value, list, table);
            break;
        case 1:
            filled = FillEdgeRows(list, table);
            break;
        case 2:
            filled = FillVectorRows(list, table);
            break;
        case 3:
            filled = FillKinematicRows(list, table);
            break;
        case 4:
            filled = FillStopRows(list, table);
            break;
        case 5:
            filled = FillTriangleRows(list, table);
            break;
        case 6:
            filled = FillPositionRows(list, table);
            break;
        case 7:
        case 10:
            filled = FillTrackRows(kind, list, table);
            break;
        case 8:
        case 9:
            filled = FillSiteRows(value, kind, list, table);
            break;
        case 11:
            filled = FillLoopRows(list, table);
            break;
        default:
            break;
    }
    // Puts the table back on its first row for the reader, as appending has left it on the last
    // one. A filler that returned false leaves the position alone.
    if (filled) table.First();
}

}  // namespace qvx
