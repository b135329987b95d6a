/*
 * Turns static solutions into Star*Net input: a vector file and, when wanted, a station file
 * beside it. BuildStarnetJob gathers points and vectors in the chosen coordinate system;
 * WriteStarnetFiles then makes the station names fit and writes the texts. Vectors refer to points
 * by their index in job.Points, so names may change after building but the points must keep their
 * order.
 */
#include "importexport/StarnetFiles.h"

#include "utils/Transliteration.h"

#include "importexport/VectorExportSupport.h"

#include "coordsys/YQVCoordSys.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/Units.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>

namespace qvx {

namespace {

constexpr const char* kCrLf = "\r\n";

std::string PadLeft(const std::string& text, int width) {
    return static_cast<int>(text.size()) >= width ? text : std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

// With a limit of 100, a two-byte letter at bytes 99 and 100 is dropped whole and 99 bytes remain.
std::string Utf8Cut(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t n = bytes;
    // Never split a UTF-8 sequence.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

void Displayed(TQVX_YQVCoordSys& system, double x, double y, double z, double (&out)[3]) {
    system.FromXYZ(x, y, z, out[0], out[1], out[2]);
    system.ToDisplayUnits(out[0], out[1], out[2], true);
}

}  // namespace

// Rounds to the given count of significant digits and drops trailing zeros: 1234.5 stays as it is,
// 0.00012 stays fixed, 0.000015 becomes 1.5E-5. Zero is answered first, so that -0 loses its sign.
std::string StarnetGeneralNumber(double value, int digits) {
    if (value == 0 || !std::isfinite(value)) return value == 0 ? "0" : std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
    digits = std::max(1, digits);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, value);
    std::string_view s(buf);
    const bool negative = s.front() == '-';
    if (negative) s.remove_prefix(1);
    const size_t e = s.find('e');
    std::string mant;
    for (char c : s.substr(0, e))
        if (c != '.') mant += c;
    // The exponent is taken from the rounded text, so 9999999.9 at 7 digits becomes 1E7 and is not
    // treated as a seven-digit integer.
    const int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
    while (mant.size() > 1 && mant.back() == '0') mant.pop_back();
    std::string out = negative ? "-" : "";
    // Fixed while the rounded value is at least 0.0001 and its integer part fits the digits.
    if (exponent >= -4 && exponent < digits) {
        if (exponent < 0) {
            out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + mant;
        } else if (static_cast<int>(mant.size()) <= exponent + 1) {
            out += mant + std::string(static_cast<size_t>(exponent + 1) - mant.size(), '0');
        } else {
            out += mant.substr(0, static_cast<size_t>(exponent + 1)) + "." + mant.substr(static_cast<size_t>(exponent + 1));
        }
    } else {
        out += mant.substr(0, 1);
        if (mant.size() > 1) out += "." + mant.substr(1);
        out += "E" + std::to_string(exponent);
    }
    return out;
}

std::string FormatStarnetNumber(int width, double value) { return PadLeft(StarnetGeneralNumber(value, width - 2), width); }

// The value is in degrees: 50.5125 gives 50, then 30.75 minutes, then 45 seconds, written
// 50-30-45. The whole degrees of -0.5 are 0 and would lose the sign, so it is put in front
// separately: -0-30-0.
std::string FormatStarnetDms(int width, double value) {
    const double d = std::trunc(value);
    const double rest = std::fabs(value - d) * 60.0;
    const double m = std::floor(rest);
    const double s = (rest - m) * 60.0;
    std::string text = (value < 0 && d == 0 ? "-" : "") + std::to_string(static_cast<long long>(d)) + "-" +
                       std::to_string(static_cast<long long>(m)) + "-" + StarnetGeneralNumber(s, 7);
    return PadLeft(text, width);
}

std::string FormatStarnetCoordinate(bool geodetic, double value) {
    return geodetic ? FormatStarnetDms(16, value) : FormatStarnetNumber(13, value);
}

// Refills the job from scratch. pointSystem, when given, serves the station coordinates only; the
// vectors stay in vectorSystem. Null, hidden or vectorless solutions and those of another vector
// type are passed over without an entry in job.Skipped.
void BuildStarnetJob(const std::vector<TQVX_Solution*>& solutions, TQVX_YQVCoordSys& vectorSystem, TRSTARNETVetctorJob& job,
                     TQVX_YQVCoordSys* pointSystem) {
    job = {};
    const bool geodetic = vectorSystem.IsGeodetic();
    job.Header = "# Morvex Zava Version " + ProgramFileVersion() + kCrLf +
                 "# Chosen Coordinate System = " + (geodetic ? "BLH" : "XYZ") + " " + vectorSystem.Name + kCrLf;
    std::vector<TQVX_Site*> sites;
    // Stations are matched by name, not by pointer, so two sites of one name share a point. The
    // index returned is also the index in job.Points, because the last loop adds one point for
    // each entry here, written or not.
    auto indexOf = [&](TQVX_Site* site) {
        for (size_t i = 0; i < sites.size(); ++i)
            if (sites[i]->SiteName == site->SiteName) return static_cast<int>(i);
        sites.push_back(site);
        return static_cast<int>(sites.size()) - 1;
    };
    // A geodetic system's vectors are Earth-centred differences on its own
    // ellipsoid, never differences of degrees nor WGS 84's in its place: a
    // system whose ellipsoid cannot be known is refused before anything is built.
    std::optional<SystemEllipsoid> ellipsoid;
    if (geodetic) {
        ellipsoid = FindSystemEllipsoid(vectorSystem);
        if (!ellipsoid)
            throw ExceptionCoordSys("The ellipsoid of the coordinate system \"" + vectorSystem.Name +
                                    "\" is not known: its Star*Net vectors cannot be computed. Choose its Earth-centred "
                                    "system or a system of the coordinate database.");
    }
    const TQVX_Params* params = ProcessParams();
    const int unit = params ? params->UnitLength : 7;
    for (TQVX_Solution* s : solutions) {
        if (!s || !s->Visible || !s->Vector || s->VectorType != 0) continue;
        RSolutionEnds ends;
        std::string reason;
        if (!SolutionEnds(*s, ends, reason)) {
            job.Skipped.push_back(SkippedSolutionText(*s, reason));
            continue;
        }
        TSTARNETVector v;
        v.Enabled = s->EnableForAdjust;
        double base[3], rover[3];
        const TQVX_Site& b = *ends.Base;
        Displayed(vectorSystem, b.X, b.Y, b.Z, base);
        // The rover end is the base plus the solution's components, not the rover site's stored
        // position, so that the file carries the solution's own baseline.
        Displayed(vectorSystem, b.X + s->dX, b.Y + s->dY, b.Z + s->dZ, rover);
        if (ellipsoid) {
            // Both ends on the system's ellipsoid, longitudes from Greenwich; their
            // heights go from the display unit to metres first.
            const double a = ellipsoid->SemiMajorAxis, f = ellipsoid->Flattening;
            // The second value is the semi-minor axis: 6378137 with a flattening of
            // 1/298.257223563 gives 6356752.314.
            const EllipsoidAxes axes{a, a - a * f};
            const double meridian = ellipsoid->PrimeMeridian * 180.0 / std::numbers::pi;
            double xb, yb, zb, xr, yr, zr;
            // Longitudes of the system count from its own prime meridian; without the shift, an
            // offset of 2.3 degrees would turn the vector by that angle about the Z axis.
            BLHToXYZ(base[0], base[1] + meridian, ConvertUnits(unit, 7, base[2]), &axes, xb, yb, zb);
            BLHToXYZ(rover[0], rover[1] + meridian, ConvertUnits(unit, 7, rover[2]), &axes, xr, yr, zr);
            v.dX = xr - xb, v.dY = yr - yb, v.dZ = zr - zb;
        } else {
            v.dX = rover[0] - base[0], v.dY = rover[1] - base[1], v.dZ = rover[2] - base[2];
        }
        // An end the system cannot give (outside a grid's area, a chain without a
        // conversion) leaves the vector out, said, never written as NAN.
        if (!std::isfinite(v.dX) || !std::isfinite(v.dY) || !std::isfinite(v.dZ)) {
            job.Skipped.push_back(SkippedSolutionText(*s, "its ends have no coordinates in " + vectorSystem.Name));
            continue;
        }
        // The ends enter the station list after the last check, so a vector left out above adds no
        // station.
        v.From = indexOf(ends.Base);
        v.To = indexOf(ends.Rover);
        v.SX = s->SX, v.SY = s->SY, v.SZ = s->SZ;
        v.CXY = s->CXY, v.CXZ = s->CXZ, v.CYZ = s->CYZ;
        job.Vectors.push_back(v);
    }
    TQVX_YQVCoordSys& points = pointSystem ? *pointSystem : vectorSystem;
    for (TQVX_Site* site : sites) {
        TSTARNETPoint p;
        p.Name = site->SiteName;  // cleaned and cut to 9 characters on writing
        p.Written = site->SnapType == 1;
        if (p.Written) {
            Displayed(points, site->X, site->Y, site->Z, p.C);
            p.Geodetic = points.IsGeodetic();
            p.Sigma[0] = site->FiducialSX, p.Sigma[1] = site->FiducialSY, p.Sigma[2] = site->FiducialSZ;
            p.Description = Utf8Cut(site->Comment, 100);
        }
        job.Points.push_back(p);
    }
}

namespace {

// Station names are ASCII letters and digits: a character at a time (not a
// byte), romanised (utils' Transliteration.h: Latin letters with diacritics
// as their base letter, Cyrillic and Greek by their usual romanisation, so
// that two such names stay apart), others '_'.
std::string StarnetName(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        bool valid = i + n <= utf8.size() && (n > 1 || c < 0x80);
        for (size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(utf8[i + k]) >> 6) == 2;
        const std::string letters = valid ? text::AsciiTransliteration(std::string_view(utf8).substr(i, n)) : std::string();
        i += valid ? n : 1;
        if (letters.empty()) out += '_';
        for (char l : letters) out += std::isalnum(static_cast<unsigned char>(l)) ? l : '_';
    }
    return out;
}

}  // namespace

// Leaves the names pairwise distinct and at most nine characters long. On a clash a counter
// replaces the last characters: STATION0001 and STATION0002 are both cut to STATION00, and the
// second becomes STATION01. Vectors hold indexes and need no change.
void CleanStarnetNames(TRSTARNETVetctorJob& job) {
    for (size_t i = 0; i < job.Points.size(); ++i) {
        std::string& name = job.Points[i].Name;
        name = StarnetName(name);
        if (name.size() > 9) name.resize(9);
        auto clashes = [&] {
            for (size_t j = 0; j < job.Points.size(); ++j)
                if (j != i && job.Points[j].Name == name) return true;
            return false;
        };
        for (int counter = 1; clashes(); ++counter) {
            const std::string digits = std::to_string(counter);
            name = name.substr(0, name.size() > digits.size() ? name.size() - digits.size() : 0) + digits;
            if (name.size() > 9) name = name.substr(name.size() - 9);
        }
    }
}

std::string StarnetStationsText(const TRSTARNETVetctorJob& job) {
    std::string out;
    for (const TSTARNETPoint& p : job.Points) {
        if (!p.Written) continue;
        // Star*Net reads the three exclamation marks as coordinates held fixed, and the quote
        // opens the description. The height is a length even in a geodetic system, so it does not
        // go through the degree format.
        out += "PH " + p.Name + " " + FormatStarnetCoordinate(p.Geodetic, p.C[0]) + " " +
               FormatStarnetCoordinate(p.Geodetic, p.C[1]) + " " + FormatStarnetNumber(13, p.C[2]) + " ! ! ! '" + p.Description +
               kCrLf;
    }
    return out;
}

// Expects cleaned names: they hold no hyphen, so the one between them divides the pair plainly,
// and 9 + 1 + 9 characters fit the cut at 19. Without vectors the text is empty, header included.
std::string StarnetVectorsText(const TRSTARNETVetctorJob& job) {
    if (job.Vectors.empty()) return {};
    std::string out = job.Header + ".GPS WEIGHT STDERRCORR" + kCrLf + kCrLf;
    for (size_t k = 0; k < job.Vectors.size(); ++k) {
        const TSTARNETVector& v = job.Vectors[k];
        // A vector disabled for adjustment stays in the file with its lines commented out. It
        // still uses up a V number, so the numbers match the places in job.Vectors, from 0.
        const std::string p = v.Enabled ? "" : "#";
        const std::string from = job.Points.at(static_cast<size_t>(v.From)).Name.substr(0, 9);
        const std::string names = (from + "-" + job.Points.at(static_cast<size_t>(v.To)).Name).substr(0, 19);
        out += p + "G0 'V" + std::to_string(k) + kCrLf;
        out += p + "G1 " + names + " " + FormatStarnetNumber(13, v.dX) + " " + FormatStarnetNumber(13, v.dY) + " " +
               FormatStarnetNumber(13, v.dZ) + kCrLf;
        out += p + "G2 " + FormatStarnetNumber(16, v.SX) + " " + FormatStarnetNumber(16, v.SY) + " " +
               FormatStarnetNumber(16, v.SZ) + kCrLf;
        out += p + "G3 " + FormatStarnetNumber(16, v.CXY) + " " + FormatStarnetNumber(16, v.CXZ) + " " +
               FormatStarnetNumber(16, v.CYZ) + kCrLf;
        out += kCrLf;
    }
    return out;
}

// Cleaning comes first because both texts must use the same names; it changes the caller's job.
// The stations are written before the vectors, so a failure there leaves the vector file
// untouched.
void WriteStarnetFiles(TRSTARNETVetctorJob& job, const std::string& fileName, bool withStations) {
    CleanStarnetNames(job);
    if (withStations)
        WriteFileReplacing(std::filesystem::path(fileName).replace_extension(".dat").string(), StarnetStationsText(job));
    WriteFileReplacing(fileName, StarnetVectorsText(job));
}

}  // namespace qvx
