// Report manager: collects the items of each report kind and writes the report as text (UTF-16
// or an 8-bit code page), with an HTML page and a JSON copy beside it when asked.
#include "reports/ReportManager.h"
#include "utils/Text.h"

#include "calculator/DopReport.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Units.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#ifndef MZ_PROGRAM_VERSION
#define MZ_PROGRAM_VERSION "1.0.0"
#endif

namespace qvx {

namespace fs = std::filesystem;

namespace {

// One table shared by every manager, built on the first call. WriteKind reads it only in its
// default branch, so kinds 0 to 7, 10 and 16 go to their member writers whatever is stored here.
std::array<TReportKindWriter, TQVX_ReportManager::kKindCount>& KindWriters() {
    static std::array<TReportKindWriter, TQVX_ReportManager::kKindCount> writers;
    return writers;
}

// An empty string means that no code page was chosen; SystemCodePage and ReportCodePage then each
// fall back to their own default.
std::string& CodePageSetting() {
    static std::string page;
    return page;
}

// The last two digits, zero-padded: the year 2024 gives "24", the month 7 gives "07".
std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v % 100);
    return b;
}

// The HTML names of the kinds ("" for kinds without an HTML part).
const char* HtmlName(int kind) {
    switch (kind) {
        case 0:
            return "NavigationReport";
        case 1:
            return "NetworkReport";
        case 2:
            return "StaticReport";
        case 3:
            return "KinematicReport";
        case 4:
            return "StopsReport";
        case 5:
            return "TriangleReport";
        case 6:
            return "PositionReport";
        case 12:
        case 13:
        case 14:
        case 15:
            return "GisReport";
        case 16:
            return "KinematicMovingBaseReport";
        default:
            return "";
    }
}

// CR, LF and CR LF each end one line. Blank lines inside the text are kept, but a final line end
// adds no extra entry: "a\r\n\r\nb\r\n" gives "a", "", "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            // Steps over the LF of a CR LF pair, which would otherwise count as a second, blank
            // line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// The last line gets its CR too, so a blank line at the end survives a pass through SplitLines.
std::string JoinCR(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r";
    return s;
}

// The error_code overload does not throw: a path that is missing or can't be examined simply
// counts as no file.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

TReportTime LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The C library counts years from 1900 and months from 0, hence the two corrections.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// The hooks shared by all managers. Each one is optional, so test it before calling, as the code
// below does.
TReportServices& ReportServices() {
    static TReportServices services;
    return services;
}

// Hands back the writer that was in place, so a caller can restore it later. A kind outside the
// table, negative ones included, makes at() throw std::out_of_range before anything changes.
TReportKindWriter SetReportKindWriter(int kind, TReportKindWriter writer) {
    TReportKindWriter old = std::move(KindWriters().at(static_cast<size_t>(kind)));
    KindWriters().at(static_cast<size_t>(kind)) = std::move(writer);
    return old;
}

// Passing an empty name returns to the default code pages.
void SetReportCodePage(std::string iconvName) { CodePageSetting() = std::move(iconvName); }

// Windows-1252 (Western European) unless the user set a code page.
std::string SystemCodePage() { return CodePageSetting().empty() ? std::string("CP1252") : CodePageSetting(); }

// A code page set by the user wins over the style. Unlike SystemCodePage, the fallback here
// depends on the layout: of the styles saved in 8 bits, 4 gets CP1254 while 5 and 6 get CP1250.
std::string ReportCodePage(int style) {
    if (!CodePageSetting().empty()) return CodePageSetting();
    // The Turkish layout (4) is read in Windows-1254, the Czech and other Central European ones in Windows-1250.
    return style == 4 ? "CP1254" : "CP1250";
}

// Takes UTF-8 lines and returns the bytes of the whole file, with CR LF after each line, the last
// included. A code page name that iconv doesn't know throws before any line is converted.
std::string EncodeLines8Bit(const std::vector<std::string>& lines, const std::string& codePage) {
    iconv_t cd = iconv_open(codePage.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw ExceptionQVX("Unknown code page " + codePage);
    std::string out;
    for (const std::string& line : lines) {
        // Lead byte of UTF-8: 0xC0.. two bytes, 0xE0.. three, 0xF0.. four; anything else one.
        // Character by character, so that one the page lacks becomes "?".
        size_t i = 0;
        while (i < line.size()) {
            size_t len = 1;
            const unsigned char c = static_cast<unsigned char>(line[i]);
            if (c >= 0xF0)
                len = 4;
            else if (c >= 0xE0)
                len = 3;
            else if (c >= 0xC0)
                len = 2;
            // A sequence cut off by the end of the line is shortened to the bytes left: a lone
            // 0xE2 at the end gives 1, not 3. This keeps the copy inside the line, and iconv
            // rejects the incomplete character, so it comes out as "?".
            len = std::min(len, line.size() - i);
            char in[4], res[8];
            std::copy(line.begin() + static_cast<long>(i), line.begin() + static_cast<long>(i + len), in);
            char* ip = in;
            char* op = res;
            size_t il = len, ol = sizeof res;
            // iconv moves op past the bytes it wrote, so op - res below is the length of the
            // converted character.
            if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
                out += '?';
                // Resets the converter's shift state after a failed character.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            } else {
                out.append(res, static_cast<size_t>(op - res));
            }
            // Moves on by the whole character even after a failure, so a two-byte letter that the
            // page lacks yields one "?" and not two.
            i += len;
        }
        out += "\r\n";
    }
    iconv_close(cd);
    return out;
}

// Without a manager the current one is taken, once, at construction. It may still be null, which
// Properties allows for.
TQVX_ReportManager::TQVX_ReportManager(TXNV_Database* database, TQVX_ProcessManager* manager)
    : Database(database), manager_(manager ? manager : TQVX_ProcessManager::Current()) {}

TQVX_ReportManager::~TQVX_ReportManager() = default;

// Returns the live list for callers to fill before WriteReport. The list-only kinds 8, 9 and 11
// are valid here, although WriteReport writes nothing for them.
TReportItems& TQVX_ReportManager::Items(int kind) {
    if (kind < 0 || kind >= kKindCount) throw ExceptionQVX::CreateFmt("Invalid report kind %d", kind);
    return lists_[static_cast<size_t>(kind)];
}

void TQVX_ReportManager::ClearLists() {
    for (auto& l : lists_) l.clear();
}

TQVX_ProjectProperties* TQVX_ReportManager::Properties() const { return manager_ ? manager_->Properties() : nullptr; }

// Always yields a usable reference. The fallback object is static, so a change made through it
// would be seen by every manager that has no process parameters.
TQVX_Params& TQVX_ReportManager::Params() const {
    static TQVX_Params defaults(nullptr);
    TQVX_Params* p = ProcessParams();
    return p ? *p : defaults;
}

// Without a project nothing changes. Without the map hook the present coordinate system stays,
// while the coordinate kind and time mode are still updated; those two decide which header lines
// appear.
void TQVX_ReportManager::UpdateFromProject() {
    TQVX_ProjectProperties* p = Properties();
    if (!p) return;
    if (ReportServices().MapDisplayCoordSys) CoordSys = ReportServices().MapDisplayCoordSys();
    CoordKind = static_cast<uint8_t>(p->DisplayCoordKind());
    TimeMode = static_cast<uint8_t>(p->TimeMode);
}

// For project "North" in "/data/job" on 5 March 2024 at 09:07 the result is
// "/data/job/North_24.03.05_0907_", ready for the kind's name to be added. Without a project both
// folder and name are empty, leaving a relative "_24.03.05_0907_".
std::string TQVX_ReportManager::FileNamePrefix() const {
    const TReportTime t = Clock();
    std::string folder, name;
    if (TQVX_ProjectProperties* p = Properties()) {
        folder = p->ProjectFolder;
        name = p->ProjectName;
    }
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    // Report files are named <project>_YY.MM.DD_HHMM_<kind>.
    return folder + name + "_" + Two(t.Year) + "." + Two(t.Month) + "." + Two(t.Day) + "_" + Two(t.Hour) + Two(t.Minute) + "_";
}

// A free path is returned unchanged. If "out/a.txt" exists, "out/a_0.txt" is tried, then
// "out/a_1.txt", until one is free. Nothing is created here, so the name stays free only until
// someone writes the file.
std::string TQVX_ReportManager::UniqueFileName(const std::string& path) {
    if (!IsFile(path)) return path;
    const fs::path p(path);
    const std::string folder = p.has_parent_path() ? p.parent_path().string() + "/" : std::string();
    const std::string stem = p.stem().string(), ext = p.extension().string();
    for (int i = 0;; ++i) {
        const std::string candidate = folder + stem + "_" + std::to_string(i) + ext;
        if (!IsFile(candidate)) return candidate;
    }
}

void TQVX_ReportManager::AddXYZFieldDefs(TQVX_MemTable& table) {
    for (const char* n : {"X", "Y", "Z"}) table.AddField(n, TMemFieldType::Text, 50);
}

// ---- header --------------------------------------------------------------------

std::vector<std::string> TQVX_ReportManager::HeaderCaptionLines() {
    // Captions are matched with HeaderValueLines by position, so a line added or made conditional
    // here needs the same change there. The first seven entries, ending with the blank one, are
    // the fixed part that HeaderCaptions2 keeps.
    std::vector<std::string> c = {GetStr(333) + ": ", GetStr(376), GetStr(224) + ": ", GetStr(223) + ": ", GetStr(296) + ": ",
                                  GetStr(167),        ""};
    // Coordinate kinds 0, 1, 2 and 4 name a coordinate system and its datum; the others do not.
    if (CoordKind == 0 || CoordKind == 1 || CoordKind == 2 || CoordKind == 4) {
        c.push_back(GetStr(327) + ": ");
        c.push_back(GetStr(332) + ": ");
    }
    c.push_back(GetStr(328) + " ");
    c.push_back(GetStr(75) + " ");
    // Time mode 4 is local time: the zone is named too.
    if (TimeMode == 4) c.push_back(GetStr(511) + ": ");
    c.push_back("");
    return c;
}

namespace {

std::string ProcessedText(const TReportTime& t, const std::string& timeFormat) {
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d ", t.Year, t.Month, t.Day);
    // Only the presence of "AMPM" in the format matters; the date stays year-month-day and the
    // rest of the format is not used.
    const bool ampm = timeFormat.find("AMPM") != std::string::npos;
    char time[32];
    if (ampm) {
        // Hours 0 and 12 both show as 12: 00:05:09 becomes "12:05:09 AM" and 13:05:09 becomes
        // "01:05:09 PM".
        const int h = t.Hour % 12 == 0 ? 12 : t.Hour % 12;
        std::snprintf(time, sizeof time, "%02d:%02d:%02d %s", h, t.Minute, t.Second, t.Hour < 12 ? "AM" : "PM");
    } else {
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
    }
    return std::string(date) + time;
}

}  // namespace

std::vector<std::string> TQVX_ReportManager::HeaderValueLines() {
    TQVX_ProjectProperties* p = Properties();
    // Program name and version, coordinator, agency, project, processing time, then the coordinate system lines.
    std::vector<std::string> v = {"Morvex Zava",
                                  std::string(MZ_PROGRAM_VERSION) + ".0 Zava",
                                  p ? p->Coordinator : std::string(),
                                  p ? p->Agency : std::string(),
                                  p ? p->ProjectName : std::string(),
                                  ProcessedText(Clock(), Params().TimeFormat),
                                  ""};
    // Fetches the map's system only if none is set, and keeps it in the member for later calls.
    if (!CoordSys && ReportServices().MapDisplayCoordSys) CoordSys = ReportServices().MapDisplayCoordSys();
    std::vector<std::string> d;
    if (CoordSys) {
        std::string text;
        CoordSys->Describe(text);
        d = SplitLines(text);
    }
    // Exactly three entries, padded with empty ones or cut, so that d[0] to d[2] exist even with
    // no coordinate system or a short description.
    d.resize(3);
    // Must stay the same test as in HeaderCaptionLines. The first two description lines depend on
    // it; the third is written for every coordinate kind.
    const bool withSystem = CoordKind == 0 || CoordKind == 1 || CoordKind == 2 || CoordKind == 4;
    if (withSystem) {
        v.push_back(d[0]);
        v.push_back(d[1]);
    }
    v.push_back(d[2]);
    std::string mode;
    TimeModeName(TimeMode, mode);
    v.push_back(mode);
    if (TimeMode == 4) v.push_back(TQVX_Params::GetTimeZoneName());
    v.push_back("");
    return v;
}

std::string TQVX_ReportManager::HeaderCaptions() { return JoinCR(HeaderCaptionLines()); }
std::string TQVX_ReportManager::HeaderValues() { return JoinCR(HeaderValueLines()); }

// Two systems give two groups of three captions, marked "Reference " and "Network "; otherwise
// there is one unmarked group. Only whether system2 is null matters here.
std::string TQVX_ReportManager::HeaderCaptions2(const TQVX_YQVCoordSys*, const TQVX_YQVCoordSys* system2) {
    std::vector<std::string> c = HeaderCaptionLines();
    // Drops the coordinate and time lines of the ordinary header and keeps the seven fixed ones.
    // The time mode caption is not added again, only the zone.
    c.resize(7);
    if (system2) {
        for (const char* w : {"Reference ", "Network "}) {
            c.push_back(w + GetStr(327) + ": ");
            c.push_back(GetStr(332) + ": ");
            c.push_back(GetStr(328) + " ");
        }
    } else {
        c.push_back(GetStr(327) + ": ");
        c.push_back(GetStr(332) + ": ");
        c.push_back(GetStr(328) + " ");
    }
    if (TimeMode == 4) c.push_back(GetStr(511) + ": ");
    c.push_back("");
    return JoinCR(c);
}

// Counterpart of HeaderCaptions2: three description lines for each system given. A null system is
// skipped without blanks, so the lines match the captions only when the first system is not null.
std::string TQVX_ReportManager::HeaderValues2(const TQVX_YQVCoordSys* system, const TQVX_YQVCoordSys* system2) {
    std::vector<std::string> v = HeaderValueLines();
    v.resize(7);
    for (const TQVX_YQVCoordSys* s : {system, system2}) {
        if (!s) continue;
        std::string text;
        s->Describe(text);
        std::vector<std::string> d = SplitLines(text);
        d.resize(3);
        v.insert(v.end(), d.begin(), d.end());
    }
    if (TimeMode == 4) v.push_back(TQVX_Params::GetTimeZoneName());
    v.push_back("");
    return JoinCR(v);
}

namespace {

std::string Centre(const std::string& text, int width) {
    // The larger half of the free space on the left.
    return WPadCenter(text, width);
}

// National header layouts chosen by the report style setting (1..6); 0 is the program's own captioned header.
std::string NationalBlock(int style, bool utm32, const std::string& projectName, const std::string& processed, int unitLength) {
    // The block comes back as one string with its own line breaks, so WriteHeader adds a single
    // entry to the lines however many rows it holds.
    switch (style) {
        case 1:
            // Style 1: survey file header for UTM zone 32 or 33 with a unit local transformation.
            return std::string("#REFSYS=UTM:") + (utm32 ? "32" : "33") +
                   "\r\n#LOCAL=0,0.00000000000000,0.00000000000000,1.00000000000000,0.00000000000000,0.00000000000000,"
                   "1.00000000000000,0.00000000000000,32\r\n#EXTENDEDSRVFMT=1\r\n!BEGINSURVEY";
        case 2: {
            // Style 2: a framed block 103 characters wide.
            const std::string rule(103, '=');
            // Inner rows are 3 + 97 + 3 = 103 characters, the width of the rule; change the
            // numbers together.
            std::string s = rule + "\r\n";
            s += "===" + Centre("GNSS " + GetStr(726), 97) + "===\r\n";
            s += "===" + std::string(97, ' ') + "===\r\n";
            // The label is padded to 27 so that the colons line up. This text is 27 + 12 = 39 long
            // and leaves 58 blanks, 29 on the left; the next is 40 long and leaves 57, of which
            // the larger half, 29, is again on the left.
            s += "===" + Centre(WPadRight(GetStr(727), 27) + ": Aldora-KQV", 97) + "===\r\n";
            s += "===" + Centre(WPadRight(GetStr(728), 27) + ": Morvex Zava", 97) + "===\r\n";
            s += rule + "\r\n";
            return s;
        }
        case 3: {
            // Style 3: the job info block of the LKS94 (Lithuanian TM) coordinate export, Baltic heights.
            std::string unit;
            UnitLongName(unitLength, unit);
            return "[JOB INFO]\r\nJob name: " + projectName + "\r\nReport date time: " + processed +
                   "\r\nCoordinate system: LKS94 Lithuania TM\r\nHeight system: Baltic\r\n"
                   "CSID: CSP_LKS94$ZNA_LITHUANIA_TM|CSV_BALTIC$\r\n"
                   "Transformation: Ltu / Lithuania 1994 / Baltic / LKS94 to WGS 84 (1)\r\nUnits: " +
                   unit +
                   "\r\nDelimiter: ,\r\nFormat: Name,North,East,Hgt(ort),Description,Code,Attributes,SolutionType,HRMS,"
                   "VRMS,PDOP,AntennaHeightTrue,AntennaHeightUser,BaseID,BaseName,BaseDistance,Sats,Epochs,"
                   "OccupationTime,Refs,Date,Time";
        }
        case 4:
            // Styles 4, 5 and 6: semicolon-separated column titles (Turkish, English, Czech).
            return ";;;;;;;;;" + GetStr(766) + ";;\r\n" + GetStr(760) + ";" + GetStr(761) + ";" + GetStr(260) + ";" +
                   GetStr(762) + ";" + GetStr(604) + " (GPS/GLONASS);RMS (m);PDOP;" + GetStr(659) + ";" + GetStr(763) + ";" +
                   GetStr(764) + ";" + GetStr(765) + ";" + text::ToUpperAscii(GetStr(134)) + "(h) (m);";
        case 5:
            return "Point Name ;Point Time ;No. of epochs;Northing;Easting;Height, m ;Comment ;Solution ;Ant.Type "
                   ";Ant.Hgt ;Hgt.meas.mode ;Status;PDop ;Sat(GPS) ;Sat(GLO) ;HRMS ;VRMS;Vector Identifier  ;Vector "
                   "Length ;95% error;";
        case 6:
            return "Nazev;Datum;Cas;Epochy;X;Y;Z;Typ;Reseni;Ant.typ;Ant.vyska;Typ vysky;Status;PDop ;Sat(GPS) ;Sat(GLO) "
                   ";HRMS ;VRMS;Zakladna;Delka z.;";
        default:
            return {};
    }
}

}  // namespace

// Needs Json, and Html if wanted, to exist already. The style affects only the text lines: the
// HTML and JSON copies get the captions and values in every style, which is why both are built
// first.
void TQVX_ReportManager::WriteHeader(std::vector<std::string>& lines) {
    const std::vector<std::string> captions = HeaderCaptionLines();
    const std::vector<std::string> values = HeaderValueLines();
    const int style = Params().FReport;
    if (style <= 0 || style > 6) {
        for (size_t i = 0; i < captions.size(); ++i)
            // Captions padded to 30 characters, then the value.
            lines.push_back(WPadRight(captions[i], 30) + (i < values.size() ? values[i] : std::string()));
    } else {
        TQVX_ProjectProperties* p = Properties();
        lines.push_back(NationalBlock(style, Utm32, p ? p->ProjectName : std::string(),
                                      ProcessedText(Clock(), Params().TimeFormat), UnitLength()));
    }
    if (Params().FTReport == 1 && Html) Html->WriteReportHeader(captions, values);
    JsonAddTitle(Json.get(), captions, values);
}

// ---- WriteReport ---------------------------------------------------------------

// The HTML report's file in a folder of its own under `folder`, named by
// the project, the clock and the kind (a name in use gets _0, _1, ...); its name.
std::string TQVX_ReportManager::OpenHtmlReport(int kind, const std::string& folder) {
    // The clock is read once so that all parts of the name agree. The caller must pass a folder
    // that is empty or ends in a separator, since the name is appended directly.
    const TReportTime t = Clock();
    TQVX_ProjectProperties* p = Properties();
    std::string name = (p ? p->ProjectName : std::string()) + "_" + Two(t.Year) + "." + Two(t.Month) + "." + Two(t.Day) + "_" +
                       Two(t.Hour) + Two(t.Minute) + "_" + HtmlName(kind);
    // create_directories reports no error for a folder that already exists. The exception leaves
    // WriteReport as well, because this runs before its try block.
    auto force = [](const std::string& dir) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec || !fs::is_directory(dir)) throw ExceptionQVX("Couldn't create " + dir);
    };
    std::string reportFolder = folder + name + "/";
    // An HTML report gets a folder of its own; a name in use gets _0, _1, ...
    if (IsFile(reportFolder + name + ".html")) {
        for (int i = 0;; ++i) {
            const std::string n = name + "_" + std::to_string(i);
            if (!IsFile(folder + n + "/" + n + ".html")) {
                name = n;
                break;
            }
        }
        reportFolder = folder + name + "/";
    }
    force(reportFolder);
    // The page stays open in the member, where WriteHeader and WriteReport find it. The returned
    // name is needed again for the map image and for opening the page.
    Html = std::make_unique<THTMLFile>(reportFolder + name + ".html", true);
    return name;
}

// The report of a kind by its writer; `path` the text file's, "" where none was written.
void TQVX_ReportManager::WriteKind(int kind, std::vector<std::string>& lines, std::string& path) {
    // The kind is not checked here; WriteReport has done that.
    const TReportItems& items = lists_[static_cast<size_t>(kind)];
    switch (kind) {
        case 0:
            WriteNavigationReport(items, lines, path);
            break;
        case 1:
            // The network report takes the site list (8) beside its own items, and its path comes
            // before the lines, unlike the other writers.
            WriteNetworkReport(lists_[8], items, path, lines);
            break;
        case 2:
            WriteStaticReport(items, lines, path);
            break;
        case 3:
            WriteKinematicReport(items, lines, path);
            break;
        case 4:
            WriteStopsReport(items, lines, path);
            break;
        case 5:
            WriteAdjustedKinematicReport(items, lines, path);
            break;
        case 6:
            WritePositionReport(items, lines, path);
            break;
        case 7:
            WriteCFileReport(items, lines, path);
            break;
        case 10:
            WriteGGAReport(items, lines, path);
            break;
        case 16:
            WriteMovingBaseReport(items, lines, path);
            break;
        default: {
            // A registered writer comes first, so for kinds 12 to 15 it replaces the built-in GIS
            // report.
            const TReportKindWriter& writer = KindWriters()[static_cast<size_t>(kind)];
            if (writer)
                writer(*this, kind, lines, path);
            else if (kind >= 12 && kind <= 15)
                WriteGisReport(kind, lines, path);
            // Every kind has its writer above, or (8, 9, 11: lists other
            // reports read) returned before: reaching this is a fault.
            else
                throw ExceptionQVX::CreateFmt("Report kind %d has no writer", kind);
        }
    }
}

// The text report's lines: styles 4..6 in their 8-bit code page, every other as UTF-16.
void TQVX_ReportManager::SaveReportLines(const std::string& path, const std::vector<std::string>& lines) {
    const int style = Params().FReport;
    if (style >= 4 && style <= 6) {
        // Encoding comes before the file writer is created, so an unknown code page throws before
        // the file is touched.
        const std::string bytes = EncodeLines8Bit(lines, ReportCodePage(style));
        TQVX_BinaryFileWriter w(path);
        w.Write(bytes.data(), bytes.size());
        w.Close();
    } else {
        SaveUtf16Lines(path, lines);
    }
}

// Returns the path of the text file, also when an HTML page was made, or "" if there was nothing
// to write, the user cancelled or writing failed. An invalid kind, a folder that can't be created
// and a failing header throw instead.
std::string TQVX_ReportManager::WriteReport(int kind) {
    if (kind < 0 || kind >= kKindCount) throw ExceptionQVX::CreateFmt("Invalid report kind %d", kind);
    if (!CoordSys && ReportServices().MapDisplayCoordSys) CoordSys = ReportServices().MapDisplayCoordSys();
    // No kind is written without a coordinate system, not even the GIS reports.
    if (!CoordSys) return {};
    // Kinds 8, 9 and 11 are lists other reports read, not reports of their own.
    if (kind == 8 || kind == 9 || kind == 11) return {};
    const TReportItems& list = lists_[static_cast<size_t>(kind)];
    // GIS reports (12..15) read the project themselves; the network report also reads the site list (8).
    const bool any = (kind >= 12 && kind <= 15) || !list.empty() || (kind == 1 && !lists_[8].empty());
    if (!any) return {};

    const bool html = Params().FTReport == 1;
    const std::string folder = [&] {
        TQVX_ProjectProperties* p = Properties();
        std::string f = p ? p->ProjectFolder : std::string();
        if (!f.empty() && f.back() != '/' && f.back() != '\\') f += '/';
        return f;
    }();
    std::string name;
    // Frees the page and the JSON document on every way out, exceptions included, so that neither
    // is left for the next report. It is set up before either one is created.
    struct Cleanup {
        TQVX_ReportManager& m;
        ~Cleanup() {
            m.Html.reset();
            m.Json.reset();
        }
    } cleanup{*this};

    if (html) {
        name = OpenHtmlReport(kind, folder);
    }
    // Created before the header, which writes its title into this document.
    Json = std::make_unique<TJsonDocument>();
    std::vector<std::string> lines;
    if (WithHeader) {
        // A failure in the header closes the page and goes on to the caller, whereas failures in
        // the block below are shown to the user and end in "".
        try {
            WriteHeader(lines);
        } catch (...) {
            if (Html) Html->Close();
            throw;
        }
    }

    std::string path;
    try {
        WriteKind(kind, lines, path);
        // A writer that leaves the path empty has no text report: no text file or JSON copy is
        // saved and nothing is opened.
        if (path.empty()) return {};
        // In text mode an existing file is kept and the new one gets a number. In HTML mode the
        // path is used as the writer gave it.
        if (!html) path = UniqueFileName(path);
        SaveReportLines(path, lines);
        if (Html) {
            TQVX_ProjectProperties* p = Properties();
            // The image must go in before Finish. The reset after that leaves Html null, so if
            // saving the JSON copy fails, the handlers below don't close the page a second time.
            if (WithMapImage) Html->WriteMapImage(name, p ? p->ProjectName : std::string());
            Html->Finish();
            Html.reset();
        }
        // Uses the final path, after any renaming, so that the JSON copy goes with the text file
        // actually written.
        SaveJsonBeside("JSONReport", path, *Json);
        Json.reset();
    } catch (const ExcCancelledByUser&) {
        // Cancelling is not an error: the page is closed and no message appears.
        if (Html) Html->Close();
        return {};
    } catch (const std::exception& e) {
        if (Html) Html->Close();
        const std::string message = ExceptionWide::GetMessage(e);
        // The hook takes the place of the message box when one is set.
        if (ReportServices().ShowError)
            ReportServices().ShowError(message);
        else
            MessageBoxFmt("%s", {message}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return {};
    }

    // FTReport 0 opens the text file and 1 the HTML page; with other values the report is only
    // saved. A failure to open is shown, but the path is still returned because the files are
    // already written.
    const std::string opened = html ? folder + name + "/" + name + ".html" : path;
    if ((Params().FTReport == 0 || html) && !OpenReportFile(opened)) {
        const std::string message = "Can't open " + (html ? name : path);
        if (ReportServices().ShowError)
            ReportServices().ShowError(message);
        else
            MessageBoxFmt("%s", {message}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
    return path;
}

}  // namespace qvx
