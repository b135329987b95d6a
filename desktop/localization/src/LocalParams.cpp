#include "localization/LocalParams.h"

#include "coordsys/AngleInput.h"
#include "coordsys/CoordDisplay.h"
#include "core/Params.h"
#include "coordsys/DefinitionText.h"
#include "core/Units.h"

#include <cmath>
#include <cstdio>

namespace qvx {

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

int UserUnit() {
    const TQVX_Params* p = ProcessParams();
    return p ? p->UnitLength : 7;
}

std::string Printf(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    std::string s = buf;
    // Written with '.', whatever the locale.
    for (char& c : s)
        if (c == ',') c = '.';
    return s;
}

}  // namespace

void OffsetsAboutOrigin(LocalizationRecord& r) {
    if (r[kLocNorthOrigin] == 0) r[kLocNorthOrigin] = 1e-7;
    const double n0 = r[kLocNorthOrigin], e0 = r[kLocEastOrigin];
    const double m = 1 + r[kLocScale], c = std::cos(r[kLocRotation]), s = std::sin(r[kLocRotation]);
    r[kLocNorthOffset] = n0 - m * (c * n0 - s * e0);
    r[kLocEastOffset] = e0 - m * (s * n0 + c * e0);
}

std::string LocalLengthText(double metres) { return Printf("%.4f", ConvertUnits(ucMeter, UserUnit(), metres)); }

std::string LocalAngleText(double radians) { return FormatCoordValue(true, 2, "0.0000", false, radians * kRadToDeg); }

std::string LocalScaleText(double scaleDifference, bool originMode) {
    return Printf("%.12f", originMode ? scaleDifference * 1e6 : scaleDifference + 1);
}

bool ReadLocalLength(std::string_view text, double& metres) {
    double v = 0;
    if (!TryStrToFloatAnySep(TrimControls(text), v)) return false;
    metres = ConvertUnits(UserUnit(), ucMeter, v);
    return true;
}

bool ReadLocalAngle(std::string_view text, double& radians) {
    double v = 0;
    if (!TryParseFloat(TrimControls(text), v)) return false;
    radians = v * kDegToRad;
    return true;
}

bool ReadLocalScale(std::string_view text, bool originMode, double& scaleDifference) {
    double v = 0;
    if (!TryStrToFloatAnySep(TrimControls(text), v)) return false;
    scaleDifference = originMode ? v * 1e-6 : v - 1;
    return true;
}

std::string WithLengthUnit(std::string_view caption) {
    std::string name;
    UnitLongName(UserUnit(), name);
    return std::string(caption.substr(0, caption.find(','))) + ", " + name;
}

std::string LocalDatumSenseText() {
    return "Local datum to WGS 84, coordinate frame rotation: X(WGS 84) = T + (1 + m) R X(local), "
           "R the axes turned by X, Y, Z inclination. The scale box shows m as 1 - 1/(1 + m). "
           "In a TOWGS84 listing (position vector) the offsets and the scale are the same and the three "
           "rotations change sign.";
}

}  // namespace qvx
