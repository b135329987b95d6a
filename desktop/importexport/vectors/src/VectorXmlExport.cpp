/*
 * Builds an XML document of solved vectors: one project element, then one vector element for each
 * solution whose two ends can be found, holding a point element for its base and one for its
 * rover. ExportSolutionsToXMLVectors drives the run and sets '.' as the decimal separator before
 * the first element is filled. Positions pass through the caller's coordinate system, while dX, dY
 * and dZ come straight from the solution. The document is saved once, after the last vector, and
 * the texts about skipped solutions go back to the caller.
 */
#include "importexport/VectorXmlExport.h"

#include "importexport/VectorExportSupport.h"

#include "coordsys/YQVCoordSys.h"
#include "core/BaseObject.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "gnss/TimeScales.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <cmath>

namespace qvx {

namespace {

// The decimal separator is '.' for the whole export and returns after it.
class DotSeparatorScope {
public:
    // The destructor puts the saved separator back, so it returns also when an exception leaves
    // the export.
    DotSeparatorScope() {
        SaveDecimalSep(saved_);
        SetDecimalSep('.');
    }
    ~DotSeparatorScope() { RestoreDecimalSep(saved_); }

private:
    RDecSep saved_;
};

// Day, month and year in that order, parted by the user's date separator: 5 March 2024 with '/'
// gives "05/03/2024".
std::string LocalDateText(double now) {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(gnss::models::DateTimeToGpsTime(now));
    const char sep = CurrentFormatSettings().dateSeparator;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", c.day, sep, c.month, sep, c.year);
    return buf;
}

std::string LocalTimeOfDayText(double now) {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(gnss::models::DateTimeToGpsTime(now));
    const char sep = CurrentFormatSettings().timeSeparator;
    char buf[32];
    // Seconds are cut, not rounded, so 59.9 gives "59" and a "60" cannot come from rounding.
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", c.hour, sep, c.minute, sep, static_cast<int>(std::floor(c.seconds)));
    return buf;
}

}  // namespace

std::string SolutionTypeText(TQVX_Solution& solution) {
    TQVX_ProcessSettings* settings = solution.GetProcessSettings();
    // With Engine 1 the count of fixed ambiguities decides alone; ContrastRatio is not looked at.
    if (settings && settings->Engine == 1) return GetStr(solution.NumFixed > 0 ? 660 : 661);
    if (settings) {
        // The cast gives null for settings of another engine type, and those fall through to the
        // ratio test below.
        if (auto* s = dynamic_cast<TQVX_StaticSettings*>(settings->EngineSettings.get()); s && s->EngineMode == 8)
            return GetStr(690);
    }
    // This also serves a solution without settings. The limit itself counts as passed: 1.0 gives
    // text 660, 0.99 gives 661.
    return GetStr(solution.ContrastRatio >= 1.0f ? 660 : 661);
}

std::string DurationText(int64_t gpsTimeBeg, int64_t gpsTimeEnd) {
    // The times count ten-thousandths of a second. A span of 900000 is 90 seconds, 1.5 minutes,
    // and is written as "2"; in the default rounding mode halves go to the even number, so 2.5
    // minutes also gives "2".
    const double minutes = static_cast<double>(gpsTimeEnd - gpsTimeBeg) / 60.0 / 10000.0;
    return std::to_string(static_cast<long long>(std::nearbyint(minutes)));
}

void WriteProjectElement(TXMLProject project, TQVX_ProcessManager& manager, const TQVX_YQVCoordSys& coordSys) {
    const TQVX_ProjectProperties* props = manager.Properties();
    const double now = NowLocalDateTime();
    // A manager without properties still gives a project element, with both names empty.
    project.SetFileName(props ? props->ProjectFile : std::string());
    project.SetJobName(props ? props->ProjectName : std::string());
    project.SetDistanceUnitIndicator(DistanceUnitIndicatorText(ExportUnitCode()));
    project.SetDate(LocalDateText(now));
    project.SetTime(LocalTimeOfDayText(now));
    project.SetProjection(ProjectionNameOf(coordSys.Name));
    project.SetDatum(DatumNameOf(coordSys.Name));
    project.SetGeoid(coordSys.GeoidName());
}

void WritePointElement(TXMLPtnType point, TQVX_ProcessManager& manager, const TQVX_Site& site, TQVX_YQVCoordSys& coordSys) {
    double a = 0, b = 0, c = 0;
    bool own = false;
    // For these snap types the reference point's own coordinates are preferred to those computed
    // from the site's XYZ.
    if (site.SnapType == 1 || site.SnapType == 6 || site.SnapType == 7) {
        if (auto* f = static_cast<TQVX_Fiducial*>(manager.ReferencePoints().FindByID(site.SnapID))) {
            const TQVX_YQVCoordSys* fs = f->GetCoordSys();
            // EX, EY and EZ mean something only in the point's own system, so they are used just
            // when its definition equals the export system's, blanks aside. In any other case own
            // stays false and the site is converted.
            if (fs && TQVX_ProcessManager::SameTextIgnoringBlanks(fs->GetDefinition(), coordSys.GetDefinition())) {
                a = f->EX, b = f->EY, c = f->EZ;
                own = true;
            }
        }
    }
    if (!own) coordSys.FromXYZ(site.X, site.Y, site.Z, a, b, c);
    std::array<std::string, 3> texts{"None", "None", "None"};
    // One NaN among the three leaves "None" in all of them, so a point is never written with part
    // of its coordinates.
    if (!std::isnan(a) && !std::isnan(b) && !std::isnan(c)) texts = coordSys.FormatCoordinates(a, b, c, false, "0.0000");
    point.SetPointNumber(site.SiteName);
    // The first text is the latitude or northing, the second the longitude or easting, as the
    // system is geodetic or not.
    if (coordSys.IsGeodetic()) {
        point.SetLatitude(texts[0]);
        point.SetLongitude(texts[1]);
    } else {
        point.SetNorthing(texts[0]);
        point.SetEasting(texts[1]);
    }
    // The third value goes out as Height only when the system names a geoid; otherwise it is
    // marked as ellipsoidal.
    if (!coordSys.GeoidName().empty())
        point.SetHeight(texts[2]);
    else
        point.SetEllHeight(texts[2]);
    point.SetDistanceUnitIndicator(DistanceUnitIndicatorText(ExportUnitCode()));
    point.SetCode(site.Comment);
}

void WriteVectorElement(TXMLVector v, TQVX_ProcessManager& manager, TQVX_Solution& s, TQVX_YQVCoordSys& coordSys) {
    RSolutionEnds ends;
    std::string reason;
    // The export loop has made the same check before it adds the element, so this throw guards
    // calls from elsewhere.
    if (!SolutionEnds(s, ends, reason)) throw ExceptionQVX(SkippedSolutionText(s, reason));
    v.SetBasePoint(ends.Base->SiteName);
    v.SetRoverPoint(ends.Rover->SiteName);
    WritePointElement(v.GetBasePnt(), manager, *ends.Base, coordSys);
    WritePointElement(v.GetRoverPnt(), manager, *ends.Rover, coordSys);
    TQVX_ProcessSettings* settings = s.GetProcessSettings();
    v.SetType(settings && settings->Engine == 1 ? "RTK" : "PostProcess");
    v.SetSolutionType(SolutionTypeText(s));
    v.SetDX(s.dX);
    v.SetDY(s.dY);
    v.SetDZ(s.dZ);
    if (coordSys.IsPlane()) {
        double b[3], r[3];
        coordSys.FromXYZ(ends.Base->X, ends.Base->Y, ends.Base->Z, b[0], b[1], b[2]);
        coordSys.ToDisplayUnits(b[0], b[1], b[2], true);
        // The far end is the base plus the solved vector, not the rover site's stored position.
        // DN, DE and DU therefore describe the measured vector even where the site's coordinates
        // differ from it.
        coordSys.FromXYZ(ends.Base->X + s.dX, ends.Base->Y + s.dY, ends.Base->Z + s.dZ, r[0], r[1], r[2]);
        coordSys.ToDisplayUnits(r[0], r[1], r[2], true);
        v.SetDN(r[0] - b[0]);
        v.SetDE(r[1] - b[1]);
        v.SetDU(r[2] - b[2]);
    }
    // The length comes from the XYZ components, also for a plane system: 3, 4 and 12 give 13.
    v.SetDistance(std::sqrt(s.dX * s.dX + s.dY * s.dY + s.dZ * s.dZ));
    v.SetHorizontalPrecision(s.RmsResID);
    v.SetVerticalPrecision(s.RmsResID);
    v.SetSX(s.SX);
    v.SetSY(s.SY);
    v.SetSZ(s.SZ);
    v.SetCXY(s.CXY);
    v.SetCXZ(s.CXZ);
    v.SetCYZ(s.CYZ);
    v.SetStart(GpsTimeToStr(gnss::models::tsGPS, gnss::models::DateTimeToGpsTime(s.ProcessDateTime)));
    v.SetDuration(DurationText(s.Vector->GPSTimeBeg, s.Vector->GPSTimeEnd));
    // A recordset without an antenna gets an empty type and height 0.
    v.SetBaseAntennaType(ends.BaseRecordset->Antenna ? ends.BaseRecordset->Antenna->ID : std::string());
    v.SetBaseAntennaHeight(ends.BaseRecordset->Antenna ? ends.BaseRecordset->Antenna->VerticalHeight() : 0.0);
    v.SetRoverAntennaType(ends.RoverRecordset->Antenna ? ends.RoverRecordset->Antenna->ID : std::string());
    v.SetRoverAntennaHeight(ends.RoverRecordset->Antenna ? ends.RoverRecordset->Antenna->VerticalHeight() : 0.0);
    v.SetEpochsCount(s.EpochCount);
    const auto [gps, glo] = CountUsedGpsGlonassSats(s);
    v.SetGPSSatCount(gps);
    v.SetGLNSatCount(glo);
}

std::vector<std::string> ExportSolutionsToXMLVectors(TQVX_ProcessManager& manager, const std::vector<TQVX_Solution*>& solutions,
                                                     const std::string& fileName, TQVX_YQVCoordSys& coordSys) {
    // Both scopes stand before the document is filled and last until after the save.
    DotSeparatorScope dot;
    ExportUnitScope unit;
    std::vector<std::string> skipped;
    TXMLVectorDocument doc;
    TXMLData& root = doc.GetDataRoot();
    WriteProjectElement(root.GetProject(), manager, coordSys);
    for (TQVX_Solution* s : solutions) {
        RSolutionEnds ends;
        std::string reason;
        if (!s || !SolutionEnds(*s, ends, reason)) {
            // A null entry is dropped without a word; a solution whose ends are not found is
            // reported with its reason.
            if (s) skipped.push_back(SkippedSolutionText(*s, reason));
            continue;
        }
        WriteVectorElement(root.GetVector().Add(), manager, *s, coordSys);
    }
    doc.SaveToFile(fileName);
    return skipped;
}

}  // namespace qvx
