// The epoch positions of a record set, or the epoch results of a kinematic
// solution, as an Ashtech C-file listing and as NMEA 0183 GGA and RMC
// sentences (no checksum). Positions on WGS 84; times in UTC, rounded to
// the last digit a field shows before they are split, so a carry reaches
// the date; numbers always with "." whatever the locale.
#include "reports/ReportManager.h"

#include "ReportSupport.h"

#include "coordsys/legacy/LegacyTables.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "jet/Recordset.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "gnss/TimeScales.h"
#include "localization/VectorGeometry.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>

namespace qvx {

namespace {

// Knots: the international nautical mile an hour.
constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;

enum class ExportKind { CFile, GGA, RMC };

// What an export reads of its object.
struct ExportSource {
    TQVX_Recordset* Rec = nullptr;
    TQVX_Solution* Sol = nullptr;
    std::string Name;    // the name for files
    Vec3 Base{0, 0, 0};  // the base site of a solution
};

std::optional<ExportSource> SourceOf(TQVX_Feature* object) {
    ExportSource s;
    s.Rec = dynamic_cast<TQVX_Recordset*>(object);
    s.Sol = s.Rec ? nullptr : dynamic_cast<TQVX_Solution*>(object);
    if (s.Rec) {
        s.Name = s.Rec->Name;
    } else if (s.Sol) {
        TQVX_Vector* v = s.Sol->Vector;
        // A receiver positioned alone: Earth-centred epochs from the origin.
        if (!v && s.Sol->RecID > 0) s.Name = s.Sol->ReceiverName;
        if (v && v->Rec2) s.Name = v->Rec2->Name;
        if (v && v->Rec1)
            if (TQVX_Site* site = v->Rec1->GetSite()) s.Base = {site->X, site->Y, site->Z};
    } else {
        return std::nullopt;
    }
    return s;
}

std::unique_ptr<TXNV_Recordset> OpenRows(TXNV_Database& db, const ExportSource& s, ExportKind kind) {
    if (s.Sol) return db.OpenRecordsetFmt("SELECT * FROM [RTK_Results] WHERE SolutionID = %d ORDER BY GPSTime", s.Sol->ID);
    if (kind == ExportKind::GGA)
        return db.OpenRecordsetFmt("SELECT * FROM [Epochs] WHERE RecID = %d ORDER BY GPSTime", s.Rec->ID);
    return db.OpenRecordsetFmt(
        "SELECT Epochs.*, Velocities.X AS VX, Velocities.Y AS VY, Velocities.Z AS VZ  FROM Epochs LEFT JOIN Velocities ON "
        "(Epochs.clcType = Velocities.clcType) AND (Epochs.EpochID = Velocities.EpochID) WHERE (((Epochs.RecID)=%d)) ORDER BY "
        "Epochs.GPSTime",
        s.Rec->ID);
}

// ---- locale-free number pieces ----

class Line {
public:
    Line& Text(std::string_view t) {
        s_.append(t);
        return *this;
    }
    Line& Char(char c) {
        s_.push_back(c);
        return *this;
    }
    // A whole number with leading zeros to at least width digits.
    Line& Int(int64_t v, int width = 0) {
        char b[24];
        const bool negative = v < 0;
        auto r = std::to_chars(b, b + sizeof b, negative ? -v : v);
        const int len = static_cast<int>(r.ptr - b);
        if (negative) s_.push_back('-');
        for (int i = len; i < width; ++i) s_.push_back('0');
        s_.append(b, static_cast<size_t>(len));
        return *this;
    }
    // Fixed notation with that many decimals, right-aligned in width.
    Line& Fixed(double v, int decimals, int width = 0) {
        char b[64];
        if (!std::isfinite(v)) v = 0;
        auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::fixed, decimals);
        const int len = static_cast<int>(r.ptr - b);
        for (int i = len; i < width; ++i) s_.push_back(' ');
        s_.append(b, static_cast<size_t>(len));
        return *this;
    }
    // A whole number right-aligned in width (printf "%3d").
    Line& IntRight(int64_t v, int width) {
        char b[24];
        auto r = std::to_chars(b, b + sizeof b, v);
        const int len = static_cast<int>(r.ptr - b);
        for (int i = len; i < width; ++i) s_.push_back(' ');
        s_.append(b, static_cast<size_t>(len));
        return *this;
    }
    const std::string& str() const { return s_; }
    void Clear() { s_.clear(); }

private:
    std::string s_;
};

// UTC calendar time of a GPS time value rounded to a unit of ticks; Sub is
// the count of units within the second.
struct UtcTime {
    gnss::models::GpsCalendarTime C{};
    int64_t Sub = 0;
};
UtcTime RoundedUtc(gnss::models::GpsTime t, int64_t unitTicks) {
    const gnss::models::GpsTime u = GpsTimeToUtc(t);
    const gnss::models::GpsTime half = unitTicks / 2;
    gnss::models::GpsTime r = u + half;
    r -= ((r % unitTicks) + unitTicks) % unitTicks;
    UtcTime out;
    out.C = gnss::models::DecodeGpsTime(r);
    out.Sub = (((r % gnss::models::kTicksPerSecond) + gnss::models::kTicksPerSecond) % gnss::models::kTicksPerSecond) / unitTicks;
    return out;
}

// Whole degrees, whole minutes and the minute fraction in `decimals` digits
// of an absolute angle, rounded as a whole before it is split.
struct DegMin {
    int64_t Deg = 0, Min = 0, Frac = 0;
};
DegMin SplitAngle(double absDeg, int decimals) {
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    const int64_t total = std::llround(absDeg * 60.0 * static_cast<double>(scale));
    DegMin d;
    d.Deg = total / (60 * scale);
    const int64_t rest = total % (60 * scale);
    d.Min = rest / scale;
    d.Frac = rest % scale;
    return d;
}

// "*hh": the XOR of the characters between '$' and '*', two upper-case hex digits.
std::string WithNmeaChecksum(const std::string& sentence) {
    unsigned sum = 0;
    for (size_t i = sentence.starts_with('$') ? 1 : 0; i < sentence.size(); ++i) sum ^= static_cast<unsigned char>(sentence[i]);
    static const char* const kHex = "0123456789ABCDEF";
    return sentence + "*" + kHex[(sum >> 4) & 15] + kHex[sum & 15];
}

// The first n characters of a UTF-8 text, right-aligned in n (printf "%n.ns").
std::string FirstChars(const std::string& text, size_t n) {
    size_t bytes = 0, chars = 0;
    while (bytes < text.size() && chars < n) {
        const unsigned char c = static_cast<unsigned char>(text[bytes]);
        bytes += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        ++chars;
    }
    bytes = std::min(bytes, text.size());
    return std::string(n - chars, ' ') + text.substr(0, bytes);
}

// One row as the exports see it.
struct ExportRow {
    gnss::models::GpsTime Time = 0;
    Vec3 Pos{0, 0, 0};
    int Sats = 0;
    double Pdop = 0, Dilution = 0, Rms = 0;
    int Fix = 0, Code = 0;
    bool HasVelocity = false;
    Vec3 Vel{0, 0, 0};
};

// The columns of the rows, looked up once by name.
class RowReader {
public:
    RowReader(TXNV_Recordset& rs, const ExportSource& s, bool withVelocity) : rs_(*rs.Recordset()), s_(s) {
        auto col = [&](const char* name) {
            const int i = rs_.FieldIndex(name);
            if (i < 0) throw ExceptionQVX(std::string("Item not found in this collection on field ") + name);
            return i;
        };
        time_ = col("GPSTime");
        if (s.Sol) {
            const char* names[] = {"dX", "dY", "dZ", "GPS", "GLO", "pdop", "pdop", "sXX", "sYY", "sZZ", "fix"};
            for (size_t i = 0; i < std::size(names); ++i) c_[i] = col(names[i]);
        } else {
            const char* names[] = {"X", "Y", "Z", "NumSat", "NumSat", "pdop", "hdop", "rms", "rms", "rms", "SolutionType"};
            for (size_t i = 0; i < std::size(names); ++i) c_[i] = col(names[i]);
        }
        if (withVelocity) v_ = {col("VX"), col("VY"), col("VZ")};
        withVelocity_ = withVelocity;
    }
    ExportRow Read() {
        bool null = false;
        auto d = [&](int i) { return rs_.GetDouble(c_[static_cast<size_t>(i)], null); };
        ExportRow r;
        r.Time = rs_.GetCurrencyTicks(time_, null);
        if (s_.Sol) {
            r.Pos = {s_.Base[0] + d(0), s_.Base[1] + d(1), s_.Base[2] + d(2)};
            r.Sats = static_cast<int>(d(3) + d(4));
            r.Pdop = r.Dilution = d(5);
            r.Rms = std::sqrt(d(7) + d(8) + d(9));
            r.Fix = static_cast<int>(d(10));
            r.Code = -1;
        } else {
            r.Pos = {d(0), d(1), d(2)};
            r.Sats = static_cast<int>(d(3));
            r.Pdop = d(5);
            r.Dilution = d(6);
            r.Rms = d(7);
            r.Code = static_cast<int>(d(10));
        }
        if (withVelocity_) {
            const double vx = rs_.GetDouble(v_[0], null);
            if (!null) {
                r.HasVelocity = true;
                r.Vel = {vx, rs_.GetDouble(v_[1], null), rs_.GetDouble(v_[2], null)};
            }
        }
        return r;
    }

private:
    dao::Recordset& rs_;
    const ExportSource& s_;
    int time_ = -1;
    std::array<int, 11> c_{};
    std::array<int, 3> v_{};
    bool withVelocity_ = false;
};

int64_t RowCount(TXNV_Database& db, const ExportSource& s) {
    dao::Variant n;
    if (s.Sol)
        db.QueryValueBound("SELECT Count(*) FROM [RTK_Results] WHERE SolutionID = ?", {s.Sol->ID}, 0, n);
    else
        db.QueryValueBound("SELECT Count(*) FROM [Epochs] WHERE RecID = ?", {s.Rec->ID}, 0, n);
    return n.IsNull() ? 0 : n.AsInt64();
}

// The transverse Mercator system the local velocities are taken in: the
// template's system 383 with its central meridian at the first row.
class VelocityFrame {
public:
    explicit VelocityFrame(TXNV_Database* param) {
        if (!param) return;
        TQVX_CoordSys legacy(param);
        legacy.Load(383);
        if (legacy.ID == 383) p_ = TMProjectionOf(legacy);
    }
    // East, north and up; zeros without a velocity.
    Vec3 Local(const ExportRow& r, double longitude) {
        if (!r.HasVelocity) return {0, 0, 0};
        if (!centred_) {
            centred_ = true;
            if (p_) p_->CentralMeridian = longitude;
        }
        double e = 0, n = 0, u = 0;
        if (p_) {
            VectorToCoordSys(*p_, {r.Pos[0], r.Pos[1], r.Pos[2]}, {r.Vel[0], r.Vel[1], r.Vel[2]}, e, n, u);
        } else {
            VectorToNEU(r.Pos[0], r.Pos[1], r.Pos[2], r.Vel[0], r.Vel[1], r.Vel[2], e, n, u);
        }
        return {e, n, u};
    }

private:
    std::optional<TLocTMProjection> p_;
    bool centred_ = false;
};

std::string ProposedName(ExportKind kind, const std::string& name) {
    switch (kind) {
        case ExportKind::CFile:
            return name.substr(0, std::min<size_t>(4, name.size())) + "_CFileReport";
        case ExportKind::GGA:
            return name + "_GGA";
        default:
            return name + "_RMC";
    }
}

}  // namespace

void TQVX_ReportManager::Export(int which, TQVX_Feature* object) {
    const auto kind = static_cast<ExportKind>(which);
    const std::optional<ExportSource> source = object ? SourceOf(object) : std::nullopt;
    if (!source || !Database) return;
    std::unique_ptr<TXNV_Recordset> rs = OpenRows(*Database, *source, kind);
    if (rs->Eof()) {
        // Each export says so (a static solution has no epochs to write).
        MessageBoxFmt("%s", {std::string("No data")}, MsgDlgType::Information, {MsgDlgBtn::OK});
        return;
    }
    TQVX_TextFileWriter writer;
    if (!writer.SelectAndOpen(ProposedName(kind, source->Name), "Text Files (*.txt)|*.txt", "txt", "Save", {})) return;
    writer.UseDotSeparator = true;

    std::optional<reportsupport::ProgressScope> progress;
    if (kind == ExportKind::CFile) {
        progress.emplace(manager_, true);
        writer.WriteLn(std::string(33, ' ') + "Ashtech C-file");
        writer.WriteLn(
            "SITE MM/DD/YY HH:MM:SS         SVs PDOP     LATITUDE     LONGITUDE         HI         RMS   FLAG   V_EAST  "
            "V_NORTH     V_UP");
    }
    TQVX_ProjectProperties* props = Properties();
    TQVX_Params* params = ProcessParams();
    const int32_t geodeticSystem = params ? params->CoordSysID : 0;
    VelocityFrame frame(manager_ ? manager_->ParamDatabase() : nullptr);
    const std::string site4 = FirstChars(source->Name, 4);
    // Counted apart: moving to the last row would run the whole query twice.
    const size_t count = static_cast<size_t>(std::max<int64_t>(RowCount(*Database, *source), 0));
    RowReader reader(*rs, *source, kind != ExportKind::GGA);
    int quality = 0;
    const char* status = "";
    const char* mode = "";
    Line line;
    for (size_t i = 0; !rs->Eof(); rs->MoveNext(), ++i) {
        const ExportRow row = reader.Read();
        double lat = 0, lon = 0, h = 0;
        XYZToBLH(row.Pos[0], row.Pos[1], row.Pos[2], nullptr, lat, lon, h);
        if (props) props->GeodeticToUserDatum(lon, lat, h);
        const char* ns = lat >= 0 ? "N" : "S";
        const char* ew = lon >= 0 ? "E" : "W";
        line.Clear();
        if (kind == ExportKind::CFile) {
            const UtcTime t = RoundedUtc(row.Time, 1);
            const Vec3 v = frame.Local(row, lon);
            line.Text(site4).Char(' ').Int(t.C.month, 2).Char('/').Int(t.C.day, 2).Char('/').Int(t.C.year % 100, 2).Char(' ');
            line.Int(t.C.hour, 2).Char(':').Int(t.C.minute, 2).Char(':').Int(static_cast<int64_t>(t.C.seconds), 2).Char('.');
            line.Int(t.Sub * 100, 6).Char(' ').IntRight(row.Sats, 3).Char(' ').Fixed(row.Pdop, 1, 5).Text("  ");
            line.Text(ns).Char(' ').Fixed(std::fabs(lat), 8, 11).Text("  ").Text(ew).Char(' ').Fixed(std::fabs(lon), 8, 12);
            line.Char(' ').Fixed(h, 4, 10).Char(' ').Fixed(row.Rms, 3, 10).Text("   ").Int(source->Sol ? row.Fix : 0);
            line.Char(' ').Fixed(v[0], 3, 9).Char(' ').Fixed(v[1], 3, 8).Char(' ').Fixed(v[2], 3, 8);
        } else {
            const UtcTime t = RoundedUtc(row.Time, 100);
            line.Text(kind == ExportKind::GGA ? "$GPGGA," : "$GPRMC,");
            line.Int(t.C.hour, 2).Int(t.C.minute, 2).Int(static_cast<int64_t>(t.C.seconds), 2).Char('.').Int(t.Sub, 2).Char(',');
            // Seven decimals of a minute (0.2 mm) in both sentences.
            const int decimals = 7;
            const DegMin la = SplitAngle(std::fabs(lat), decimals), lo = SplitAngle(std::fabs(lon), decimals);
            if (kind == ExportKind::GGA) {
                if (source->Sol) {
                    if (row.Fix == 0)
                        quality = 5;
                    else if (row.Fix == 1)
                        quality = 4;
                } else {
                    quality = row.Code;
                }
                double n = props ? props->GeoidHeight(geodeticSystem, lat, lon) : 0.0;
                if (!std::isfinite(n)) n = 0;
                line.Int(la.Deg, 2).Int(la.Min, 2).Char('.').Int(la.Frac, 7).Char(',').Text(ns).Char(',');
                line.Int(lo.Deg, 3).Int(lo.Min, 2).Char('.').Int(lo.Frac, 7).Char(',').Text(ew).Char(',');
                line.Int(quality).Char(',').Int(row.Sats).Char(',').Fixed(row.Dilution, 2).Char(',');
                line.Fixed(h - n, 4).Text(",M,").Fixed(n, 4).Text(",M,,");
            } else {
                // A receiver positioned alone (float PPP, no base): valid and
                // autonomous, never a void differential fix.
                const bool alone = source->Sol && !source->Sol->Vector && source->Sol->RecID > 0;
                const int code = alone ? 1 : source->Sol ? (row.Fix == 0 ? 3 : row.Fix == 1 ? 4 : -1) : row.Code;
                static const char* const statuses[] = {"V", "A", "A", "V", "A", "V"};
                static const char* const modes[] = {"N", "A", "D", "D", "D", "D"};
                if (code >= 0 && code <= 5) status = statuses[code], mode = modes[code];
                const Vec3 v = frame.Local(row, lon);
                // Speed over ground: the horizontal velocity.
                const double speed = std::hypot(v[0], v[1]) / kMetresPerSecondPerKnot;
                double course = 0;
                if (row.HasVelocity && (v[0] != 0 || v[1] != 0)) {
                    course = std::atan2(v[0], v[1]) * 57.29577951308232;
                    if (course < 0) course += 360;
                }
                line.Text(status).Char(',');
                line.Int(la.Deg, 2).Int(la.Min, 2).Char('.').Int(la.Frac, decimals).Char(',').Text(ns).Char(',');
                line.Int(lo.Deg, 3).Int(lo.Min, 2).Char('.').Int(lo.Frac, decimals).Char(',').Text(ew).Char(',');
                line.Fixed(speed, 1).Char(',').Fixed(course, 1).Char(',');
                // Date, magnetic variation and its E/W (both unknown: empty), mode.
                line.Int(t.C.day, 2).Int(t.C.month, 2).Int(t.C.year % 100, 2).Text(",,,").Text(mode);
            }
        }
        if (kind == ExportKind::CFile)
            writer.WriteLn(line.str());
        else
            writer.WriteLn(WithNmeaChecksum(line.str()));
        Progress(i, count);
    }
    writer.Close();
}

void TQVX_ReportManager::ExportCFile(TQVX_Feature* object) { Export(static_cast<int>(ExportKind::CFile), object); }
void TQVX_ReportManager::ExportGGA(TQVX_Feature* object) { Export(static_cast<int>(ExportKind::GGA), object); }
void TQVX_ReportManager::ExportRMC(TQVX_Feature* object) { Export(static_cast<int>(ExportKind::RMC), object); }

}  // namespace qvx
