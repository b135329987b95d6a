/*
 * Turns coordinates into display text and converts them between internal, display and system
 * units. Internally a geodetic position is latitude and longitude in radians with a height in
 * metres, while other systems hold three lengths in metres. The object's methods branch on
 * IsGeodetic and IsECEF: angles become degrees, grid lengths go to the user's unit, and geocentric
 * values stay in metres. User settings are read afresh through Settings() on each call, so a
 * changed preference shows at the next formatting.
 */
#include "coordsys/CoordDisplay.h"
#include "utils/Text.h"

#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/YQVCoordSys.h"

#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/Units.h"

#include <cmath>
#include <numbers>

namespace qvx {

namespace {

constexpr double kRadToDeg = 180.0 / std::numbers::pi;
constexpr double kDegToRad = std::numbers::pi / 180.0;
// The UTF-8 bytes of the degree sign, written as escapes so that the result does not depend on the
// source file's encoding.
const char* const kDegreeSign = "\xC2\xB0";

// The initial values apply when no process parameters exist: metres, degrees-minutes-seconds and
// longitudes in the (-180, 180] range.
struct DisplaySettings {
    bool decimalDegrees = false;
    bool long360 = false;
    int unitLength = ucMeter;
    int ftReport = 0;
    bool russian = false;
};

DisplaySettings Settings() {
    DisplaySettings s;
    if (const TQVX_Params* p = ProcessParams()) {
        s.decimalDegrees = p->DecimalDegrees;
        s.long360 = p->Long360;
        s.unitLength = p->UnitLength;
        s.ftReport = p->FTReport;
        s.russian = p->LangID == kLangRussian;
    }
    return s;
}

// A longitude brought into [0, 360) or (-180, 180]; the program's
// NormalizeDegrees moves an angle one way only (it leaves -200 and 540 as
// they are), so whole turns come off here in both directions.
double Normalized(double degrees, bool long360) {
    // NaN and infinity pass through unchanged, as fmod could not reduce an infinity to an angle.
    if (!std::isfinite(degrees)) return degrees;
    double d = std::fmod(degrees, 360.0);  // exact, sign of the input
    if (long360) {
        if (d < 0) d += 360;
        // A tiny negative remainder such as -1e-20 plus 360 rounds to exactly 360, which lies
        // outside the range, so it is brought to 0.
        if (d >= 360) d -= 360;
    } else {
        // After fmod the value lies between -360 and 360, so a single turn is enough: -200 becomes
        // 160, 540 has already become 180 and stays, and -180 becomes 180.
        if (d > 180)
            d -= 360;
        else if (d <= -180)
            d += 360;
    }
    return d == 0 ? 0.0 : d;  // no "-0"
}

std::string Ui(int id) { return TQVX_ResStrings::Instance().GetStr(id); }

// A negative count gives an empty string; cast directly to size_t it would turn into a huge
// length.
std::string Zeros(int n) { return std::string(static_cast<size_t>(n > 0 ? n : 0), '0'); }

// Signed degree text: the minus is kept also when the whole degrees are 0.
std::string SignedWhole(double degrees, int whole) { return (degrees < 0 ? "-" : "") + std::to_string(std::abs(whole)); }

// Nine decimals, a leading "-" for a negative value.
std::string SignedNine(double value) { return FormatFloatPattern("0.000000000", value); }

}  // namespace

// Takes angles in degrees and lengths in metres. For angles only the length of the format text
// matters: the default "0.0000" has six characters, so 9 is passed on for decimal degrees and 4
// for degrees-minutes-seconds.
std::string FormatCoordValue(bool isAngle, int angleKind, std::string_view format, bool normalize, double value) {
    const std::string fmt = format.empty() ? std::string("0.0000") : std::string(format);
    const DisplaySettings s = Settings();
    if (!isAngle) return FormatFloatPattern(fmt, ConvertUnits(ucMeter, s.unitLength, value));
    if (normalize) value = Normalized(value, s.long360);
    if (s.decimalDegrees) return LatLonToDegTextKind(angleKind, static_cast<int>(fmt.size()) + 3, value);
    return LatLonToDMSTextKind(angleKind, static_cast<int>(fmt.size()) - 2, "", true, value);
}

// Unlike FormatCoordValue, a value that is no angle is printed as it stands, without conversion to
// the user's length unit.
std::string FormatAngleOrNumber(bool isAngle, int angleKind, std::string_view format, double value) {
    if (isAngle) return FormatCoordValue(true, angleKind, format, true, value);
    return FormatFloatPattern(format.empty() ? std::string_view("0.0000") : format, value);
}

// Splits an angle in degrees into separate texts. Mode 0 fills only d with decimal degrees, mode 1
// fills degrees and decimal minutes, any other mode fills all three. Unused parts come back empty.
// In mode 1, 12.5 gives "12" and "30.0000000".
void AngleParts(int mode, double degrees, std::string& d, std::string& m, std::string& s) {
    d.clear();
    m.clear();
    s.clear();
    if (mode == 0) {
        d = FormatFloatPattern("0.000000000", degrees);
        return;
    }
    if (mode == 1) {
        const double a = std::fabs(degrees);
        double whole = std::trunc(a);
        std::string minutes = FormatFloatPattern("0.0000000", (a - whole) * 60);
        // Minutes just below 60 can round up in the text. For 12.9999999999 degrees they would
        // print as 60.0000000, so the degrees go up to 13 and the minutes restart at 0.
        if (minutes.rfind("60.", 0) == 0) {
            whole += 1;
            minutes = FormatFloatPattern("0.0000000", 0.0);
        }
        d = SignedWhole(degrees, static_cast<int>(whole));
        m = minutes;
        return;
    }
    int dd, mm;
    double ss;
    DegToDMS(degrees, 5, dd, mm, ss);
    // The sign comes from the original angle, since a whole-degree count of 0 cannot carry it:
    // -0.5 degrees gives "-0".
    d = SignedWhole(degrees, dd);
    m = std::to_string(mm);
    s = FormatFloatPattern("0.00000", ss);
}

// --- the object's display -------------------------------------------------------

std::array<std::string, 3> TQVX_YQVCoordSys::FormatCoordinates(double a, double b, double c, bool captions,
                                                               std::string_view format) const {
    // One NaN among the three makes the whole position "None", even if the other two values are
    // usable.
    if (std::isnan(a) || std::isnan(b) || std::isnan(c)) return {"None", "None", "None"};
    const DisplaySettings s = Settings();
    const std::string fmt = format.empty() ? std::string("0.0000") : std::string(format);
    std::array<std::string, 3> t;
    // In this branch the format argument has no effect: the angles follow the degree settings and
    // the height has four decimals.
    if (IsGeodetic()) {
        const double lat = a * kRadToDeg;
        const double lon = Normalized(b * kRadToDeg, s.long360);
        const double h = ConvertUnits(ucMeter, s.unitLength, c);
        if (s.decimalDegrees) {
            t[0] = LatLonToDegText(true, 9, lat);
            t[1] = LatLonToDegText(false, 9, lon);
        } else {
            t[0] = LatLonToDMSText(true, 6, "", true, lat);
            t[1] = LatLonToDMSText(false, 6, "", true, lon);
        }
        if (captions) {
            t[0] = text::Trim(Ui(109), " ") + ": " + t[0];
            t[1] = text::Trim(Ui(110), " ") + ": " + t[1];
        }
        // Replaces both angle texts together with any caption added above, so this has to stay
        // after the caption step. The height below still gets its caption.
        if (s.ftReport == 1 && s.decimalDegrees) {
            // Reports in HTML carry plain numbers; the sign stays, as no hemisphere letter is left to show it.
            t[0] = SignedNine(lat);
            t[1] = SignedNine(lon);
        }
        t[2] = FormatFloatPattern("0.0000", h);
        if (captions) t[2] = text::Trim(Ui(108), " ") + ": " + t[2];
        return t;
    }
    if (!IsECEF()) {
        t[0] = FormatFloatPattern(fmt, ConvertUnits(ucMeter, s.unitLength, a));
        t[1] = FormatFloatPattern(fmt, ConvertUnits(ucMeter, s.unitLength, b));
        t[2] = FormatFloatPattern(fmt, ConvertUnits(ucMeter, s.unitLength, c));
        if (captions) {
            t[0] = Ui(267) + ": " + t[0];
            t[1] = Ui(265) + ": " + t[1];
            t[2] = Ui(108) + ": " + t[2];
        }
        return t;
    }
    // Geocentric values stay in metres whatever length unit the user has chosen; only the number
    // format is applied.
    t[0] = FormatFloatPattern(fmt, a);
    t[1] = FormatFloatPattern(fmt, b);
    t[2] = FormatFloatPattern(fmt, c);
    if (captions) {
        t[0] = "X: " + t[0];
        t[1] = "Y: " + t[1];
        t[2] = "Z: " + t[2];
    }
    return t;
}

namespace {
// Gives the position of the axis within a coordinate triple. The names must match exactly, and
// anything else gives -1.
int AxisIndex(std::string_view axis) {
    if (axis == "EX") return 0;
    if (axis == "EY") return 1;
    if (axis == "EZ") return 2;
    return -1;
}
}  // namespace

// Formats one value by placing it in its slot of an otherwise zero triple and picking the same
// slot from the result, so it follows the rules of FormatCoordinates. An unknown axis gives an
// empty string.
std::string TQVX_YQVCoordSys::FormatAxis(std::string_view axis, double value) const {
    const int i = AxisIndex(axis);
    if (i < 0) return {};
    double v[3] = {0, 0, 0};
    v[i] = value;
    return FormatCoordinates(v[0], v[1], v[2], false, "0.0000")[static_cast<size_t>(i)];
}

// Converts one typed value from display units to internal ones in place: in a geodetic system, 45
// for "EX" becomes about 0.785398 radians. With an unknown axis the value stays as it was.
void TQVX_YQVCoordSys::ParseAxis(std::string_view axis, double& value) const {
    const int i = AxisIndex(axis);
    if (i < 0) return;
    double v[3] = {0, 0, 0};
    v[i] = value;
    FromDisplayUnits(v[0], v[1], v[2], true);
    value = v[i];
}

// Slots 0 to 2 hold the complete texts, 3 to 5 the latitude split by its mode, and 6 to 8 the
// longitude split likewise. Outside geodetic systems the last six stay empty.
std::array<std::string, 9> TQVX_YQVCoordSys::FormatCoordinatesParts(int latitudeMode, int longitudeMode, std::string_view format,
                                                                    bool captions, double a, double b, double c) const {
    std::array<std::string, 9> r;
    const auto t = FormatCoordinates(a, b, c, captions, format);
    r[0] = t[0];
    r[1] = t[1];
    r[2] = t[2];
    // With a NaN in the position the "None" texts remain and the parts stay empty, rather than
    // being built from an undefined number.
    if (IsGeodetic() && !std::isnan(a) && !std::isnan(b) && !std::isnan(c)) {
        const DisplaySettings s = Settings();
        AngleParts(latitudeMode, a * kRadToDeg, r[3], r[4], r[5]);
        AngleParts(longitudeMode, Normalized(b * kRadToDeg, s.long360), r[6], r[7], r[8]);
        // The height is written again because FormatCoordinates ignores the caller's format for
        // geodetic systems.
        r[2] = FormatFloatPattern(format.empty() ? std::string_view("0.0000") : format, ConvertUnits(ucMeter, s.unitLength, c));
        if (captions) r[2] = text::Trim(Ui(108), " ") + ": " + r[2];
    }
    return r;
}

// Bare numbers without captions or degree signs. Angles are decimal degrees with nine places
// regardless of the user's degree setting.
std::array<std::string, 3> TQVX_YQVCoordSys::FormatValues(double a, double b, double c) const {
    const DisplaySettings s = Settings();
    if (IsGeodetic())
        return {SignedNine(a * kRadToDeg), SignedNine(Normalized(b * kRadToDeg, s.long360)),
                FormatFloatPattern("0.0000", ConvertUnits(ucMeter, s.unitLength, c))};
    if (IsECEF()) return {FormatFloatPattern("0.0000", a), FormatFloatPattern("0.0000", b), FormatFloatPattern("0.0000", c)};
    return {FormatFloatPattern("0.0000", ConvertUnits(ucMeter, s.unitLength, a)),
            FormatFloatPattern("0.0000", ConvertUnits(ucMeter, s.unitLength, b)),
            FormatFloatPattern("0.0000", ConvertUnits(ucMeter, s.unitLength, c))};
}

// Expects radians and metres and does not check the kind of system, so the caller has to pass
// geodetic values.
std::array<std::string, 3> TQVX_YQVCoordSys::FormatLatLonDMS(double latitude, double longitude, double height,
                                                             int decimals) const {
    const DisplaySettings s = Settings();
    auto dms = [&](double deg) {
        int d, m;
        double sec;
        DegToDMS(deg, decimals, d, m, sec);
        // Seconds get two whole digits plus the requested decimals: 3 gives the pattern "00.000",
        // while 0 or less leaves out the point. Minutes are padded to two digits below; degrees
        // are not.
        std::string pattern = "00";
        if (decimals > 0) pattern += "." + Zeros(decimals);
        std::string mm = std::to_string(m);
        if (mm.size() < 2) mm = "0" + mm;
        return SignedWhole(deg, d) + kDegreeSign + mm + "'" + FormatFloatPattern(pattern, sec) + "\"";
    };
    return {dms(latitude * kRadToDeg), dms(Normalized(longitude * kRadToDeg, s.long360)),
            FormatFloatPattern("0.000", ConvertUnits(ucMeter, s.unitLength, height))};
}

// Converts in place. With lengths false only the angles of a geodetic system change, and grid
// values are left alone. Geocentric values are never changed.
void TQVX_YQVCoordSys::ToDisplayUnits(double& a, double& b, double& c, bool lengths) const {
    const DisplaySettings s = Settings();
    if (IsGeodetic()) {
        a *= kRadToDeg;
        b = Normalized(b * kRadToDeg, s.long360);
        if (lengths) c = ConvertUnits(ucMeter, s.unitLength, c);
    } else if (!IsECEF() && lengths) {
        a = ConvertUnits(ucMeter, s.unitLength, a);
        b = ConvertUnits(ucMeter, s.unitLength, b);
        c = ConvertUnits(ucMeter, s.unitLength, c);
    }
}

// Differs from ToDisplayUnits in two ways: lengths go to the system's own LinearUnit instead of
// the user's unit, and the longitude is not wrapped.
void TQVX_YQVCoordSys::ToSystemUnits(double& a, double& b, double& c, bool lengths) const {
    if (IsGeodetic()) {
        a *= kRadToDeg;
        b *= kRadToDeg;
        if (lengths) c = ConvertUnits(ucMeter, LinearUnit, c);
    } else if (!IsECEF() && lengths) {
        a = ConvertUnits(ucMeter, LinearUnit, a);
        b = ConvertUnits(ucMeter, LinearUnit, b);
        c = ConvertUnits(ucMeter, LinearUnit, c);
    }
}

// Reverses ToDisplayUnits except for whole turns: a longitude of -10 degrees shown as 350 comes
// back as the radians of 350. The user's length unit must not change between the two calls.
void TQVX_YQVCoordSys::FromDisplayUnits(double& a, double& b, double& c, bool lengths) const {
    const DisplaySettings s = Settings();
    if (IsGeodetic()) {
        a *= kDegToRad;
        b *= kDegToRad;
        if (lengths) c = ConvertUnits(s.unitLength, ucMeter, c);
    } else if (!IsECEF() && lengths) {
        a = ConvertUnits(s.unitLength, ucMeter, a);
        b = ConvertUnits(s.unitLength, ucMeter, b);
        c = ConvertUnits(s.unitLength, ucMeter, c);
    }
}

// Counterpart of ToSystemUnits, with the same LinearUnit and the same meaning of lengths.
void TQVX_YQVCoordSys::FromSystemUnits(double& a, double& b, double& c, bool lengths) const {
    if (IsGeodetic()) {
        a *= kDegToRad;
        b *= kDegToRad;
        if (lengths) c = ConvertUnits(LinearUnit, ucMeter, c);
    } else if (!IsECEF() && lengths) {
        a = ConvertUnits(LinearUnit, ucMeter, a);
        b = ConvertUnits(LinearUnit, ucMeter, b);
        c = ConvertUnits(LinearUnit, ucMeter, c);
    }
}

// Appends three lines, each ended by a carriage return, for name, unit and vertical system. Text
// already in the string is kept.
void TQVX_YQVCoordSys::Describe(std::string& text) const {
    const DisplaySettings s = Settings();
    text += Name + "\r";
    std::string unit;
    if (IsECEF())
        UnitLongName(ucMeter, unit);
    else if (IsGeodetic())
        UnitLongName(ucDegree, unit);
    else {
        const int k = KindOfSystemId(TargetId);
        // For other kinds the unit stays empty, but its line is still written, so the number of
        // lines is constant.
        if (k == 2 || k == 3) UnitLongName(s.unitLength, unit);
    }
    text += unit + "\r";
    const auto d = DescribeDefinitionOnce(Definition);
    // An empty third element selects the fixed text 330. Otherwise the vertical line is assembled
    // from elements 7 to 9, with text 680 standing in for an empty name.
    if (!d[2].empty()) {
        const std::string vertical = d[7].empty() ? Ui(680) : d[7];
        text += vertical + " / " + d[8] + Ui(331) + " (" + d[9] + ")\r";
    } else {
        text += Ui(330) + "\r";
    }
}

}  // namespace qvx
