// The solution report of processed baselines: when and how each was
// processed, satellites and observations used, the two ends with their
// receivers, antennas and coordinates, the vector with sigmas and
// covariance, the geodesic inverse between the ends (distance in metres,
// azimuths and zenith distances in degrees) and the statistics; kinematic
// solutions get the common part and their kinematic tables.
#include "reports/ReportManager.h"
#include "utils/Text.h"

#include "ReportSupport.h"

#include "calculator/DopReport.h"
#include "coordsys/YQVCoordSys.h"
#include "coordsys/legacy/GeodesicProblems.h"
#include "coordsys/legacy/LegacyTables.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "gnss/models/Geodesy.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Units.h"
#include "gnss/Antenna.h"
#include "gnss/FileHeader.h"
#include "gnss/TimeScales.h"
#include "gnss/SatArray.h"
#include "gnss/SatelliteSlots.h"
#include "project/Line.h"
#include "project/ProcessSettings.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"
#include "project/Vector.h"

#include <cmath>
#include <filesystem>

namespace qvx {

namespace {

// Captions are looked up by number on every call, so the wording of a row depends on the string
// table and not on this code.
std::string T(int id) { return GetStr(id); }
// Thirty characters is the caption column of the one-value rows and the covariance rows; the table
// of the two ends uses C25 instead, because two value columns have to follow there.
std::string C30(const std::string& caption) { return WPadRight(caption, 30); }
std::string C25(const std::string& caption) { return WPadRight(caption, 25); }
double Sq(double v) { return v * v; }

// A picture-formatted number padded to a width (the text is not cut).
std::string Right(std::string_view pattern, double value, int width) { return WPadLeft(FormatPicture(pattern, value), width); }
std::string Left(std::string_view pattern, double value, int width) { return WPadRight(FormatPicture(pattern, value), width); }

// Both satellite counters below share this test, so a satellite that is excluded, unused or
// unhealthy is missing from each of them alike.
bool Usable(const TQVX_SatNew& s) { return !s.IsExcluded() && s.IsUsed() && s.IsHealthy(); }

// Observation kind k is bit k - 1 of a solution's SetObs.
bool HasObs(uint32_t set, int kind) { return (set >> (kind - 1)) & 1u; }

std::string UnitName(int code) {
    std::string n;
    UnitNameRuEn(code, TQVX_ResStrings::Instance().LangID == kLangRussian, n);
    return n;
}

// The phase-centre variations of an antenna's L1 or L2 calibration differ from zero.
bool HasPcv(const TQVX_Antenna* a, int calibration) {
    // A missing antenna counts as having no variations, which lets SolutionEndsBlock pass a null
    // pointer and print "Off".
    if (!a) return false;
    for (int frequency : {1, 2}) {
        // The try sits inside the loop so that a missing L1 calibration still leaves L2 to be
        // examined.
        try {
            const TAntennaCalibration& c = a->Calibration(calibration, frequency);
            // At most the first 19 values, indexes 0 to 18, are examined; a shorter table is read
            // to its own end. A value of 0.0001 or less in size counts as zero.
            for (size_t i = 0; i < c.noazi.size() && i <= 18; ++i)
                if (std::fabs(c.noazi[i]) > 1e-4) return true;
        } catch (const std::exception&) {
            // no such calibration
        }
    }
    return false;
}

// Gives null for missing settings, for another engine and for engine settings of another type, so
// callers test only the result. The report reads a null as default values, for example a cutoff of
// 0.
const TQVX_StaticSettings* StaticOf(TQVX_ProcessSettings* p) {
    return p && p->Engine == 2 ? dynamic_cast<const TQVX_StaticSettings*>(p->EngineSettings.get()) : nullptr;
}
const TQVX_RTKSettings* RtkOf(TQVX_ProcessSettings* p) {
    return p && p->Engine == 1 ? dynamic_cast<const TQVX_RTKSettings*>(p->EngineSettings.get()) : nullptr;
}

}  // namespace

// Element 0 of the result is GPS and element 1 is GLONASS. Satellites of other systems within the
// number range are passed over without being counted.
std::array<int, 2> CountUsedSatsGpsGlonass(TQVX_Feature& object) {
    std::array<int, 2> counts{0, 0};
    TQVX_SatArrayNew& sats = object.GetSatellites();
    for (int i = 0; i < sats.Count(); ++i) {
        const TQVX_SatNew& s = sats.Items(i);
        // The number range is tested before the cast to SatNumber, so an out-of-range number does
        // not reach SplitSatNumber.
        if (s.Number < 1 || s.Number > 70 || !Usable(s)) continue;
        int system = 0, number = 0;
        gnss::models::SplitSatNumber(static_cast<gnss::models::SatNumber>(s.Number), system, number);
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Gps)
            ++counts[0];
        else if (gnss::SatSystemOf(system) == gnss::SatSystem::Glonass)
            ++counts[1];
    }
    return counts;
}

// The result is indexed by the system number that SplitSatNumber gives, 0 to 8.
// SatCountsBySystemText reads it from index 1, so whatever lands in element 0 does not appear in
// the report.
std::array<int, 9> CountUsedSatsBySystem(TQVX_Feature& object) {
    std::array<int, 9> counts{};
    TQVX_SatArrayNew& sats = object.GetSatellites();
    for (int i = 0; i < sats.Count(); ++i) {
        const TQVX_SatNew& s = sats.Items(i);
        if (s.Number < 1 || s.Number > 254 || !Usable(s)) continue;
        int system = 0, number = 0;
        gnss::models::SplitSatNumber(static_cast<gnss::models::SatNumber>(s.Number), system, number);
        // The range test protects the nine-element array; a system number outside it is dropped.
        if (system >= 0 && system <= 8) ++counts[static_cast<size_t>(system)];
    }
    return counts;
}

// Joins the systems in index order with slashes. Counts of 8 at index 1 and 5 at index 2 give the
// first name with "(8)", a slash, and the second name with "(5)". Systems with no satellites or no
// name are left out, and the text is empty when nothing remains.
std::string SatCountsBySystemText(const std::array<int, 9>& counts) {
    std::string s;
    for (int i = 1; i <= 8; ++i) {
        if (counts[static_cast<size_t>(i)] <= 0) continue;
        const std::string name = text::Trim(SystemIndexToName(i));
        if (name.empty()) continue;
        s += (s.empty() ? "" : "/") + name + "(" + std::to_string(counts[static_cast<size_t>(i)]) + ")";
    }
    return s;
}

// Takes the frequencies from the observation bits first and then lets the static engine's mode
// overrule them. A set of 0x410 has kinds 5 and 11 and reads "L1 + L2", but with EngineMode 2 or 8
// it becomes "L1" and with EngineMode 3 "L2".
std::string SolutionFrequencyText(TQVX_Solution& s) {
    const uint32_t o = s.SetObs;
    const bool l1 = HasObs(o, 1) || HasObs(o, 2) || HasObs(o, 5) || HasObs(o, 4);
    const bool l2 = HasObs(o, 11);
    std::string text = l1 && l2 ? "L1 + L2" : l1 ? "L1" : "L2";
    // StaticOf gives null for any engine but 2, so an RTK solution keeps the text found from its
    // bits.
    if (const TQVX_StaticSettings* st = StaticOf(s.GetProcessSettings())) {
        if (st->EngineMode == 2 || st->EngineMode == 8)
            text = "L1";
        else if (st->EngineMode == 3)
            text = "L2";
    }
    return text;
}

std::string UsedObservationsText(uint32_t set) {
    // The order of this table is the order of the printed names, whatever the bit order: 0x412 has
    // kinds 2, 5 and 11 and gives "CP, L1, L2". Kinds not listed here are left out of the text.
    static const std::pair<int, const char*> kinds[] = {{2, "CP"}, {5, "L1"}, {11, "L2"}, {1, "C1"}, {4, "P1"}, {10, "P2"}};
    std::string s;
    for (const auto& [k, name] : kinds)
        if (HasObs(set, k)) s += (s.empty() ? "" : ", ") + std::string(name);
    return s;
}

// With the IGSName parameter set, only the first four characters are kept, so "ABCD00XYZ" prints
// as "ABCD"; a shorter name stays whole.
std::string TQVX_ReportManager::ReportSiteName(const std::string& siteName) const {
    return Params().IGSName ? siteName.substr(0, std::min<size_t>(4, siteName.size())) : siteName;
}

// The two ends of a solution's vector: X, Y, Z and their coordinates in the
// display system, as the blocks after the ends' table take them.
struct TQVX_ReportManager::SolutionEnds {
    // The first end is b and the second is e, both Earth-centred in metres. SolutionEndsBlock
    // fills them, and SolutionInverseBlock converts them to latitude, longitude and height.
    double bx = 0, by = 0, bz = 0, ex = 0, ey = 0, ez = 0;
    // These stay NaN when there is no coordinate system, so a difference taken from them is NaN
    // too and does not pass for a real zero.
    double a1 = NAN, b1 = NAN, c1 = NAN, a2 = NAN, b2 = NAN, c2 = NAN;
    // Chooses the branch in SolutionVectorBlock: Earth-centred components in metres when true,
    // differences of the display coordinates in the length unit when false.
    bool geodetic = false;
    std::string u;  // the length unit's name
};

// The block every solution has: its times, settings, satellites and
// observations; false where a kinematic solution's report follows instead of the rest.
bool TQVX_ReportManager::SolutionCommonBlock(const std::string& name, TQVX_Solution& s, std::vector<std::string>& lines) {
    // Each link from the vector to its record sets and sites may be absent, so every pointer below
    // is derived with a null test and tested again where it is used.
    TQVX_Vector* v = s.Vector;
    TQVX_Recordset* r1 = v ? v->Rec1 : nullptr;
    TQVX_Recordset* r2 = v ? v->Rec2 : nullptr;
    TQVX_Site* site1 = r1 ? r1->GetSite() : nullptr;
    TQVX_Site* site2 = r2 ? r2->GetSite() : nullptr;
    TQVX_ProcessSettings* settings = s.GetProcessSettings();
    const int engine = settings ? settings->Engine : 0;
    const TQVX_StaticSettings* st = StaticOf(settings);
    const TQVX_RTKSettings* rtk = RtkOf(settings);
    // The one-based place of this solution among its vector's solutions, found by address; it
    // stays 0 if the vector does not list it.
    int position = 0;
    if (v)
        for (size_t i = 0; i < v->Solutions.size(); ++i)
            if (v->Solutions[i] == &s) position = static_cast<int>(i) + 1;

    std::vector<std::pair<std::string, std::string>> rows;  // HTML caption, value
    // Writes the text line at once but only collects the HTML row, because the HTML section is
    // written in one go further down. The two captions are separate since some differ, such as
    // those of the epoch counts.
    auto row = [&](const std::string& textCaption, const std::string& htmlCaption, const std::string& value) {
        lines.push_back(C30(textCaption) + value);
        rows.emplace_back(htmlCaption, value);
    };
    // With both sites known, the third solution of a vector is titled with the vector's name, a
    // slash, string 205 and 3. Otherwise the name handed in by the caller is used.
    const std::string solutionName = site1 && site2 && v ? v->GetName() + " / " + T(205) + " " + std::to_string(position) : name;
    // The vector's time span has priority; the solution's own span is used only without a vector.
    const gnss::models::GpsTime beg = v ? v->GPSTimeBeg : s.GPSTimeBeg, end = v ? v->GPSTimeEnd : s.GPSTimeEnd;
    lines.push_back(C30(T(178) + ": ") + solutionName);
    row(T(257) + ": ", T(257) + ": ",
        s.ProcessDateTime > 0 ? GpsTimeToStr(gnss::models::tsUTC, gnss::models::DateTimeToGpsTime(s.ProcessDateTime))
                              : std::string());
    row(T(250) + ": ", T(250) + ": ", TQVX_Scenario::FormatTime(TimeMode, nullptr, true, beg));
    row(T(249) + ": ", T(249) + ": ", TQVX_Scenario::FormatTime(TimeMode, nullptr, true, end));
    // The span is divided by 600000 and rounded to a whole number. In the default rounding mode
    // nearbyint takes halves to the even neighbour, so 900000 gives 2 and 1500000 gives 2 as well.
    row(T(298) + ": ", T(298) + ": ",
        std::to_string(static_cast<int64_t>(std::nearbyint(static_cast<double>(end - beg) / 600000.0))));
    row(T(380) + ": ", T(380) + ": ", FormatPicture("0.000", s.Interval));
    // Only engines 1 and 2 have the orbit and cutoff rows. String 528 needs a static solution with
    // UsePreciseNav; an RTK solution gets 529 whatever its settings.
    if (engine == 1 || engine == 2) {
        row(T(635) + ": ", T(635) + ": ", T(engine == 2 && st && st->UsePreciseNav ? 528 : 529));
        // The RTK elevation limit is rounded to whole degrees for printing, while the static one
        // goes out as stored.
        const std::string cutoff = engine == 1 ? std::to_string(static_cast<int>(std::nearbyint(rtk ? rtk->Params.Elev : 0)))
                                               : std::to_string(st ? st->MinElevation : 0);
        row(T(581) + ",°: ", T(581) + ",°: ", cutoff);
    }
    row(text::Trim(T(230)) + ": ", T(230), s.EngineModeName());
    row(T(673) + ": ", T(673) + ": ", SolutionFrequencyText(s));
    row("Used satellites: ", "Used satellites: ", SatCountsBySystemText(CountUsedSatsBySystem(s)));
    // The two engines judge the solution type differently: engine 1 by whether at least one
    // ambiguity was fixed, engine 2 by a ratio of at least 1. Static mode 8 has a name of its own
    // and is tested first, so its ratio plays no part. Any other engine leaves the value empty.
    std::string type;
    if (engine == 1)
        type = T(s.NumFixed < 1 ? 661 : 660);
    else if (engine == 2)
        type = st && st->EngineMode == 8 ? T(690) : s.ContrastRatio >= 1 ? T(660) : T(661);
    row(T(659) + ": ", T(659) + ": ", type);
    if (engine == 2) {
        row(T(560) + ": ", T(560) + ": ", FormatPicture("0", st ? st->Temperature : 0));
        row(T(559) + ": ", T(559) + ": ", FormatPicture("0", st ? st->Pressure : 0));
        row(T(561) + ": ", T(561) + ": ", FormatPicture("0", st ? st->Humidity : 0));
        // This spacer goes to the text report only; the HTML rows run on without a gap.
        lines.emplace_back();
    }
    row(T(656) + ": ", T(656) + ": ", UsedObservationsText(s.SetObs));
    // A nonzero VectorType marks the kinematic case here and again at the end of this method; both
    // tests have to agree, since these counts stand in for the statistics that
    // SolutionInverseBlock prints for the others.
    if (s.VectorType != 0) {
        row("Number epochs: ", "Number epochs", std::to_string(s.NumMeas));
        row("Used epochs: ", "Used epochs", std::to_string(s.NumUsed));
        row("Number float: ", "Number float", std::to_string(s.NumAmbig));
        row("Number fix: ", "Number fix", std::to_string(s.NumFixed));
    }
    lines.emplace_back();
    lines.emplace_back();
    // Html is set only while an HTML report is being written, so each block tests it before adding
    // its tables.
    if (Html) {
        Html->BeginSection(C30(T(178) + ": ") + solutionName);
        for (const auto& [c, value] : rows) Html->WriteRow2(c, value);
        Html->EndSection();
    }

    // A kinematic solution is handed on as a list of one. The moving-base tables need both record
    // sets to be present with RecType 1; a missing record set leads to the ordinary kinematic
    // report.
    if (s.VectorType != 0) {
        std::string ignored;
        const TReportItems one{&s};
        if (r1 && r2 && r1->RecType == 1 && r2->RecType == 1)
            WriteMovingBaseReport(one, lines, ignored);
        else
            WriteKinematicReport(one, lines, ignored);
        // False makes SolutionBlocks stop here, so the ends, vector, covariance and inverse blocks
        // are not written for this solution.
        return false;
    }
    return true;
}

// The table of the two ends: points, sessions, receivers, antennas and coordinates.
void TQVX_ReportManager::SolutionEndsBlock(TQVX_Solution& s, SolutionEnds& o, std::vector<std::string>& lines) {
    TQVX_Vector* v = s.Vector;
    TQVX_Recordset* r1 = v ? v->Rec1 : nullptr;
    TQVX_Recordset* r2 = v ? v->Rec2 : nullptr;
    TQVX_Site* site1 = r1 ? r1->GetSite() : nullptr;
    TQVX_Site* site2 = r2 ? r2->GetSite() : nullptr;
    const std::string dashes(80, '-');
    lines.push_back(dashes);
    // The 25 spaces and the width of 36 match C25 and the padding of the rows below; change them
    // together or the headings move off their columns.
    lines.push_back(std::string(25, ' ') + WPadRight(T(115), 36) + T(136));
    lines.push_back(dashes);
    // One row of the table, kept so that text and HTML are made from the same values. padEnd pads
    // the second value to 36 as well, which affects trailing spaces in the text report only.
    struct EndRow {
        std::string caption, a, b;
        bool padEnd;
    };
    std::vector<EndRow> ends;
    // Returns a copy, and an empty receiver when the record set or its file header is missing, so
    // the rows below can read the fields without further tests.
    auto receiver = [](TQVX_Recordset* r) { return r && r->FileHeader ? r->FileHeader->Receiver : TQVX_Receiver{}; };
    const TQVX_Receiver rc1 = receiver(r1), rc2 = receiver(r2);
    // Drops the last character of string 373 before adding the colon. The test for an empty string
    // keeps size() - 1 from wrapping round.
    const std::string pointCaption = T(373).substr(0, T(373).empty() ? 0 : T(373).size() - 1) + ": ";
    // Site names are used only if both sites are known; otherwise both columns fall back to the
    // record set names, so a table does not mix the two kinds.
    ends.push_back({pointCaption, site1 && site2 ? ReportSiteName(site1->SiteName) : (r1 ? r1->Name : ""),
                    site1 && site2 ? ReportSiteName(site2->SiteName) : (r2 ? r2->Name : ""), false});
    ends.push_back({T(665) + ": ", r1 ? SessionName(*r1) : "", r2 ? SessionName(*r2) : "", true});
    ends.push_back({T(657) + ": ", rc1.ReceiverType, rc2.ReceiverType, true});
    ends.push_back({T(658) + ": ", rc1.SerialNumber, rc2.SerialNumber, true});
    ends.push_back({T(675) + ": ", rc1.ReceiverNumber, rc2.ReceiverNumber, true});
    ends.push_back({T(381) + ": ", r1 && r1->Antenna ? r1->Antenna->ID : "", r2 && r2->Antenna ? r2->Antenna->ID : "", false});
    ends.push_back({T(262) + ": ", r1 && r1->Antenna ? r1->Antenna->SerialNumber : "",
                    r2 && r2->Antenna ? r2->Antenna->SerialNumber : "", false});
    ends.push_back({T(668) + ", m: ", r1 && r1->Antenna ? r1->Antenna->VerticalHeightText() : "",
                    r2 && r2->Antenna ? r2->Antenna->VerticalHeightText() : "", true});
    const int calibration = Params().CalibrType;
    ends.push_back({T(215) + ": ", HasPcv(r1 ? r1->Antenna.get() : nullptr, calibration) ? "On" : "Off",
                    HasPcv(r2 ? r2->Antenna.get() : nullptr, calibration) ? "On" : "Off", true});

    // The second end is the first end plus the solution's vector, not the stored position of the
    // second site. The printed coordinates therefore agree with the vector of this very solution,
    // even where the site has been given other coordinates.
    const double bx = site1 ? site1->X : s.BaseX, by = site1 ? site1->Y : s.BaseY, bz = site1 ? site1->Z : s.BaseZ;
    const double ex = bx + s.dX, ey = by + s.dY, ez = bz + s.dZ;
    o.bx = bx, o.by = by, o.bz = bz, o.ex = ex, o.ey = ey, o.ez = ez;
    // References into o: the conversion below writes straight into the structure that the later
    // blocks receive.
    double& a1 = o.a1;
    double& b1 = o.b1;
    double& c1 = o.c1;
    double& a2 = o.a2;
    double& b2 = o.b2;
    double& c2 = o.c2;
    // "None" is what the coordinate rows show when there is no coordinate system or the conversion
    // fails.
    std::array<std::string, 3> t1{"None", "None", "None"}, t2 = t1;
    const bool geodetic = o.geodetic = CoordSys && CoordSys->IsGeodetic();
    if (CoordSys) {
        try {
            CoordSys->FromXYZ(bx, by, bz, a1, b1, c1);
            CoordSys->FromXYZ(ex, ey, ez, a2, b2, c2);
        } catch (const std::exception&) {
            // Spoiling one component of each end is enough: the test below then fails and both
            // columns keep "None". It also covers a failure at the second end after the first had
            // already been converted.
            a1 = a2 = NAN;
        }
        // All six values must be finite before any is formatted, so the two columns are either
        // both filled or both "None".
        if (std::isfinite(a1) && std::isfinite(b1) && std::isfinite(c1) && std::isfinite(a2) && std::isfinite(b2) &&
            std::isfinite(c2)) {
            t1 = CoordSys->FormatCoordinates(a1, b1, c1, false, "0.0000");
            t2 = CoordSys->FormatCoordinates(a2, b2, c2, false, "0.0000");
        }
    }
    const std::string u = o.u = UnitName(UnitLength());
    // The geodetic rows show element 1 before element 0 and give the height in metres, whereas the
    // other systems keep the element order and use the chosen length unit.
    if (geodetic) {
        ends.push_back({text::Trim(T(110)) + ": ", t1[1], t2[1], false});
        ends.push_back({text::Trim(T(109)) + ": ", t1[0], t2[0], false});
        ends.push_back({T(134) + ", m: ", t1[2], t2[2], false});
    } else {
        ends.push_back({T(267) + ", " + u + ": ", t1[0], t2[0], false});
        ends.push_back({T(265) + ", " + u + ": ", t1[1], t2[1], false});
        ends.push_back({T(134) + ", " + u + ": ", t1[2], t2[2], false});
    }
    // The Earth-centred coordinates are printed for every display system and stay in metres. They
    // do not depend on the conversion above, so they appear even where it failed.
    ends.push_back({"X, m: ", Left("0.0000", bx, 36), FormatPicture("0.0000", ex), false});
    ends.push_back({"Y, m: ", Left("0.0000", by, 36), FormatPicture("0.0000", ey), false});
    ends.push_back({"Z, m: ", Left("0.0000", bz, 36), FormatPicture("0.0000", ez), false});
    for (const EndRow& e : ends) lines.push_back(C25(e.caption) + WPadRight(e.a, 36) + (e.padEnd ? WPadRight(e.b, 36) : e.b));
    lines.push_back(dashes);
    lines.emplace_back();
    if (Html) {
        Html->BeginBorderTable();
        Html->WriteRow3(" ", T(115), T(136));
        for (const EndRow& e : ends) Html->WriteRow3(e.caption, e.a, e.b);
        Html->EndSection();
    }
}

// The vector in the display system's components and its sigmas.
void TQVX_ReportManager::SolutionVectorBlock(TQVX_Solution& s, const SolutionEnds& o, std::vector<std::string>& lines) {
    const double a1 = o.a1, b1 = o.b1, c1 = o.c1, a2 = o.a2, b2 = o.b2, c2 = o.c2;
    const bool geodetic = o.geodetic;
    const std::string& u = o.u;
    std::vector<std::pair<std::string, std::string>> vrows;
    // The straight-line length between the ends. Components of 3, 4 and 12 m give 13 m.
    const double chord = std::sqrt(Sq(s.dX) + Sq(s.dY) + Sq(s.dZ));
    auto f11 = [](double value) { return Right("0.0000", value, 11); };
    // Differences of latitude and longitude are angles and not lengths, so a geodetic system shows
    // the Earth-centred components instead, in metres and without Converted.
    if (geodetic) {
        vrows.emplace_back("DX, m: ", f11(s.dX));
        vrows.emplace_back("DY, m: ", f11(s.dY));
        vrows.emplace_back("DZ, m: ", f11(s.dZ));
        vrows.emplace_back(T(403) + ", m: ", f11(chord));
    } else {
        const std::string uu = ", " + u + ": ";
        // A plane system gives northing, easting and height; an Earth-centred one X, Y, Z.
        const bool plane = CoordSys && CoordSys->IsPlane();
        // Second end minus first, taken in the display system and then converted to the length
        // unit named in the caption. If the ends could not be converted, the NaN in the first
        // component carries through to this row.
        vrows.emplace_back((plane ? "DN" : "DX") + uu, f11(Converted(a2 - a1)));
        vrows.emplace_back((plane ? "DE" : "DY") + uu, f11(Converted(b2 - b1)));
        vrows.emplace_back((plane ? "DH" : "DZ") + uu, f11(Converted(c2 - c1)));
        vrows.emplace_back(T(403) + uu, f11(Converted(chord)));
    }
    for (const auto& [c, value] : vrows) lines.push_back(C30(c) + value);
    lines.emplace_back();
    auto e11 = [](double value) { return Right("0.000E+", value, 11); };
    // The sigmas belong to the Earth-centred components and stay in metres whatever unit the
    // vector rows use. SL is the root of the summed squares, so 0.003, 0.004 and 0.012 give 0.013;
    // the correlations do not enter it.
    std::vector<std::pair<std::string, std::string>> srows = {{"SX, m: ", e11(s.SX)},
                                                              {"SY, m: ", e11(s.SY)},
                                                              {"SZ, m: ", e11(s.SZ)},
                                                              {"SL, m: ", e11(std::sqrt(Sq(s.SX) + Sq(s.SY) + Sq(s.SZ)))}};
    for (const auto& [c, value] : srows) lines.push_back(C30(c) + value);
    lines.emplace_back();
    if (Html) {
        Html->BeginBorderTable();
        for (const auto& [c, value] : vrows) Html->WriteRow2(c, value);
        for (const auto& [c, value] : srows) Html->WriteRow2(c, value);
        Html->EndSection();
    }
}

// The covariance matrix of X, Y, Z.
void TQVX_ReportManager::SolutionCovarianceBlock(TQVX_Solution& s, std::vector<std::string>& lines) {
    auto e10 = [](double value) { return Right("0.000E+", value, 10); };
    // The solution keeps correlation coefficients, so each covariance is the coefficient times
    // both sigmas: 0.5 with sigmas 0.002 and 0.004 gives 0.000004. The diagonal holds the squared
    // sigmas.
    const double sx = s.SX, sy = s.SY, sz = s.SZ;
    lines.push_back(C30(T(124)) + WPadCenter("X", 10) + WPadCenter("Y", 10) + WPadCenter("Z", 10));
    // Only the lower triangle is printed, as the matrix is symmetric. The text report leaves the
    // upper cells blank and the HTML table puts a dash in them.
    lines.push_back(C30("X") + e10(sx * sx));
    lines.push_back(C30("Y") + e10(s.CXY * sx * sy) + e10(sy * sy));
    lines.push_back(C30("Z") + e10(s.CXZ * sx * sz) + e10(s.CYZ * sy * sz) + e10(sz * sz));
    lines.emplace_back();
    if (Html) {
        Html->BeginBorderTable();
        Html->WriteRow4(T(124), "X", "Y", "Z");
        Html->WriteRow4("X, m: ", e10(sx * sx), "-", "-");
        Html->WriteRow4("Y, m: ", e10(s.CXY * sx * sy), e10(sy * sy), "-");
        Html->WriteRow4("Z, m: ", e10(s.CXZ * sx * sz), e10(s.CYZ * sy * sz), e10(sz * sz));
        Html->EndSection();
    }
}

// The inverse on the ellipsoid of the program's geodetic system, and the
// statistics; no measurements leave the discarded share open.
void TQVX_ReportManager::SolutionInverseBlock(TQVX_Solution& s, const SolutionEnds& o, std::vector<std::string>& lines) {
    const double bx = o.bx, by = o.by, bz = o.bz, ex = o.ex, ey = o.ey, ez = o.ez;
    const double chord = std::sqrt(Sq(s.dX) + Sq(s.dY) + Sq(s.dZ));
    double lat1, lon1, h1, lat2, lon2, h2;
    XYZToBLH(bx, by, bz, nullptr, lat1, lon1, h1);
    XYZToBLH(ex, ey, ez, nullptr, lat2, lon2, h2);
    TQVX_CoordSys ellipsoid(manager_ ? manager_->ParamDatabase() : nullptr);
    if (ProcessParams() && ellipsoid.Database()) ellipsoid.Load(ProcessParams()->CoordSysID);
    // Falls back to the WGS 84 ellipsoid when there is no database, nothing was loaded or the
    // loaded values are not positive, so that the inverse has a usable ellipsoid in each of these
    // cases.
    if (ellipsoid.ID == 0 || ellipsoid.Datum().Ellipsoid.A <= 0 || ellipsoid.Datum().Ellipsoid.InvF <= 0) {
        ellipsoid.Datum().Ellipsoid.A = gnss::models::kWgs84SemiMajorAxis;
        ellipsoid.Datum().Ellipsoid.InvF = gnss::models::kWgs84InverseFlattening;
    }
    TQVX_Inverse inverse;
    // The chord is put in before the two calls, and the rows below read Distance after both. Keep
    // this order, since all three steps work on the same object.
    inverse.Distance = chord;
    inverse.ComputeVerticalAngles(ellipsoid, lat1, lon1, h1, lat2, lon2, h2);
    inverse.Solve(ellipsoid, lat1, lon1, h1, lat2, lon2, h2);
    auto g15 = [](double value) { return Right("0.0000", value, 15); };
    std::vector<std::pair<std::string, std::string>> irows;
    irows.emplace_back(T(663) + ", m: ", g15(inverse.Distance));
    const bool decimal = Params().DecimalDegrees;
    // With an elevation of 2° at one end and -2° at the other, the rows show 88° and 92°. The
    // number in each pair is the string of its caption.
    const std::pair<int, double> angles[] = {{666, inverse.Azimuth},
                                             {667, inverse.BackAzimuth},
                                             // the zenith distances the rows name: 90° less the elevations
                                             {676, 90 - inverse.VerticalAngle12},
                                             {677, 90 - inverse.VerticalAngle21}};
    // DecimalDegrees changes caption and value together: the degree sign goes into the caption for
    // decimal values, while the other form is text in degrees, minutes and seconds. Both are
    // padded to 15 characters to line up with the distance.
    for (const auto& [id, value] : angles)
        irows.emplace_back(T(id) + (decimal ? ",°: " : ": "),
                           decimal ? g15(value) : WPadLeft(LatLonToDMSText(false, 4, "", false, value), 15));
    irows.emplace_back(T(664) + ", m: ", g15(h2 - h1));
    for (const auto& [c, value] : irows) lines.push_back(C30(c) + value);
    lines.emplace_back();

    // The bracket opened here is closed in the first row of the statistics. With 190 of 200
    // measurements used the share is 10 * 100 / 200, so 5 percent; the test for zero avoids a
    // division by zero.
    const std::string share =
        s.NumMeas > 0 ? FormatPicture("(0%", (s.NumMeas - s.NumUsed) * 100.0 / s.NumMeas) : std::string("(-%");
    std::vector<std::pair<std::string, std::string>> strows = {
        {T(151) + ":",
         std::to_string(s.NumUsed) + " " + T(404) + " " + std::to_string(s.NumMeas) + " " + share + " " + T(669) + ")"},
        {text::Trim(T(638)) + ":", Right("0.0000", s.RmsResID, 10)},
        {T(256) + ":", Right("0.00", s.ContrastRatio, 10)},  // the ratio test's value, no percentage
        {T(679) + ":", Right("0.000E+", s.Contrast, 10)}};
    for (const auto& [c, value] : strows) lines.push_back(C30(c) + value);
    lines.emplace_back();
    if (Html) {
        Html->BeginBorderTable();
        for (const auto& [c, value] : irows) Html->WriteRow2(c, value);
        Html->EndSection();
        Html->BeginBorderTable();
        for (const auto& [c, value] : strows) Html->WriteRow2(c, value);
        Html->EndSection();
    }
}

// SolutionEndsBlock must come before the vector and inverse blocks, because it fills the ends they
// read.
void TQVX_ReportManager::SolutionBlocks(const std::string& name, TQVX_Solution& s, std::vector<std::string>& lines) {
    if (!SolutionCommonBlock(name, s, lines)) return;
    SolutionEnds ends;
    SolutionEndsBlock(s, ends, lines);
    SolutionVectorBlock(s, ends, lines);
    SolutionCovarianceBlock(s, lines);
    SolutionInverseBlock(s, ends, lines);
}

std::string TQVX_ReportManager::SolutionReports(const std::vector<std::pair<std::string, TQVX_Solution*>>& solutions,
                                                bool appendSeparators, const std::string& fileName) {
    // A missing coordinate system is taken from the map display and kept in the member, so later
    // reports of this manager use it as well.
    if (!CoordSys && ReportServices().MapDisplayCoordSys) CoordSys = ReportServices().MapDisplayCoordSys();
    if (!CoordSys || solutions.empty()) return {};
    const bool html = Params().FTReport == 1;
    // A caller's file name is used as given, without the prefix or a choice of extension, yet it
    // still passes through UniqueFileName; the path returned can therefore differ from the name
    // asked for.
    std::string path = fileName.empty() ? FileNamePrefix() + (html ? "SolutionReport.html" : "SolutionReport.txt") : fileName;
    path = UniqueFileName(path);
    // Both scope objects live until the function returns, so they cover the writing of all blocks
    // and the closing call at the end.
    reportsupport::TimeModeScope timeMode(manager_, TimeMode);
    reportsupport::HtmlScope htmlScope(*this);
    // Creating Html is what switches the blocks to HTML output. The text lines are gathered in
    // either case and handed to CloseAndOpen.
    if (html) Html = std::make_unique<THTMLFile>(path, false);
    std::vector<std::string> lines = {"GNSS Solution Report", ""};
    WriteHeader(lines);
    for (const auto& [name, solution] : solutions) {
        // A null solution is skipped along with its separators; the remaining ones are still
        // reported.
        if (!solution) continue;
        SolutionBlocks(name, *solution, lines);
        if (appendSeparators) {
            lines.push_back(std::string(80, '-'));
            lines.push_back(std::string(80, '-'));
            lines.push_back("   ");
        }
    }
    return CloseAndOpen(path, lines);
}

// Kinds 7 and 10 are exports and not reports: the solution is added to the list of its kind, one
// export method runs and the returned path is empty. A missing coordinate system ends the call
// before that, so it stops the exports too.
std::string TQVX_ReportManager::SolutionReport(const std::string& name, TQVX_Solution* solution, int kind) {
    if (!solution) return {};
    if (!CoordSys && ReportServices().MapDisplayCoordSys) CoordSys = ReportServices().MapDisplayCoordSys();
    if (!CoordSys) return {};
    if (kind == 7 || kind == 10) {
        Items(kind).push_back(solution);
        if (kind == 7)
            ExportCFile(solution);
        else
            ExportGGA(solution);
        return {};
    }
    // The empty file name makes SolutionReports build the default one from the prefix and the
    // format.
    return SolutionReports({{name, solution}}, false, {});
}

}  // namespace qvx
