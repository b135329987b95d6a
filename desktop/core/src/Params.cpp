/*
 * Moves the program's settings between a TQVX_Params object, the first row of ProgramSettings and
 * a few registry values. Load fills the object and Save writes it back, so an object should be
 * loaded before it is saved, or its initial values replace the stored ones. The import and
 * processing masks are not members: they are process-wide values that Load sets and Save reads
 * through the same free functions. The current TQVX_Params pointer is shared in the same way.
 * Lists of recent paths are stored as text with one path per line.
 */
#include "core/Params.h"

#include "core/Exceptions.h"
#include "core/RegistryValues.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <langinfo.h>

namespace qvx {

namespace {

// A static inside a function is set up on first use, so the mask is valid even if another file's
// static initialiser asks for it. The returned reference lets getter and setter share one
// variable.
uint16_t& ImportMask() {
    static uint16_t m = kBuiltInImportMask;
    return m;
}
uint16_t& ProcessingMask() {
    static uint16_t m = kBuiltInProcessingMask;
    return m;
}
// Null until SetProcessParams is called. The pointer is only stored, never deleted here, so the
// object must outlive its use through ProcessParams.
TQVX_Params*& Current() {
    static TQVX_Params* p = nullptr;
    return p;
}

// Breaks at CR and at LF alike. In "a\r\nb" the piece between the two characters is empty and is
// dropped, so the result is "a" and "b". Blank lines vanish too.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find_first_of("\r\n", i);
        if (j == std::string::npos) j = text.size();
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

// A saved path that cannot be a file name (broken text, control
// characters, not absolute) is a damaged entry: it is left out.
bool PlausiblePath(const std::string& path) {
    // The empty test must come first, since front() on an empty string is undefined.
    if (path.empty() || path.front() != '/') return false;
    for (size_t i = 0; i < path.size();) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 || c == 0x7f) return false;
        // The lead byte gives the length of a UTF-8 sequence: 0x41 gives 1, 0xC3 gives 2, 0xE2
        // gives 3 and 0xF0 gives 4. A stray continuation byte such as 0x80 gives 0 and the path is
        // refused.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        // Must stand before the loop below, which would otherwise read past the end of a truncated
        // sequence.
        if (n == 0 || i + n > path.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(path[i + k]) >> 6) != 0x2) return false;
        i += n;
    }
    return true;
}

// Keeps the stored order and the first of two equal paths.
std::vector<std::string> PathLines(const std::string& text) {
    std::vector<std::string> out;
    for (std::string& line : SplitLines(text))
        if (PlausiblePath(line) && std::find(out.begin(), out.end(), line) == out.end()) out.push_back(std::move(line));
    return out;
}

// Each line ends in CRLF, the last one too. SplitLines ignores that ending, so a saved list reads
// back unchanged.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\r\n";
    return s;
}

// A column that may be missing from an older file: its default then stands.
template <class T, class Fn>
void Guarded(T& value, T fallback, Fn&& read) {
    // T is deduced from both value and fallback, so their types must match exactly: a double needs
    // 0.0, not 0.
    try {
        value = read();
    } catch (const std::exception&) {
        value = fallback;
    }
}

// A missing entry reads as 0, so the "== 1" tests in Load give false for it.
int32_t RegistryInt(std::string_view section, std::string_view name) {
    const int32_t v = RegReadInt(section, name);
    return v == 2147483647 ? 0 : v;  // the store's value for a missing integer
}

bool LocaleUsesAmPm() {
    // Copied because the buffer belongs to the C library. The result follows the locale set by
    // setlocale; in the "C" locale it is a 24-hour format.
    std::string f = nl_langinfo(T_FMT);
    std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return f.find("%P") != std::string::npos || f.find("%R") != std::string::npos || f.find("AMPM") != std::string::npos;
}

const char* const kSpeech = "Params\\RecognizeSpeech";

}  // namespace

uint16_t ImportSystemsMask() { return ImportMask(); }
uint16_t ProcessingSystemsMask() { return ProcessingMask(); }
void SetImportSystemsMask(uint16_t mask) { ImportMask() = mask; }
void SetProcessingSystemsMask(uint16_t mask) { ProcessingMask() = mask; }

TQVX_Params* ProcessParams() { return Current(); }
void SetProcessParams(TQVX_Params* params) { Current() = params; }

// A null database is accepted here and refused only by Load and Save. The time formats are chosen
// once, so a later change of locale does not affect this object.
TQVX_Params::TQVX_Params(TXNV_Database* paramDatabase) : db_(paramDatabase) {
    const bool ampm = LocaleUsesAmPm();
    TimeFormat = ampm ? "hh:nn:ss AMPM" : "HH:nn:ss";
    TimeFormatMs = ampm ? "hh:nn:ss.zzz AMPM" : "HH:nn:ss.zzz";
}

std::string TQVX_Params::GetTimeZoneName() {
    // tzset fills tzname and has to run first. The daylight name is preferred all year round: a
    // zone with CET and CEST gives "CEST".
    tzset();
    const char* daylight = tzname[1];
    return daylight && *daylight ? daylight : (tzname[0] ? tzname[0] : "");
}

void TQVX_Params::Load() {
    MapCoordSys.SetOrigin(55, 36);
    if (!db_) throw ExceptionQVX("No parameter database");
    auto rs = db_->OpenRecordset("SELECT * FROM [ProgramSettings]");
    // Without a row the members keep their values, and the registry part below still runs. Reads
    // not wrapped in Guarded let an exception end Load.
    if (!rs->Eof()) {
        ParamVersion = rs->GetInteger("ParamVersion");
        LangID = rs->GetInteger("LangID");
        CompactOnExit = rs->GetBoolean("CompactOnExit");
        OpenLastProject = rs->GetBoolean("OpenLastProject");
        ApplyLastProjectCS = rs->GetBoolean("ApplyLastProjectCS");
        DecimalDegrees = rs->GetBoolean("DecimalDegrees");
        ScaleBar = rs->GetBoolean("ScaleBar");
        RaiseErrOnUnknownTag = rs->GetBoolean("RaiseErrOnUnknownTag");
        InterruptOnError = rs->GetBoolean("InterruptOnError");
        ErrorMessageLogging = rs->GetBoolean("ErrorMessageLogging");
        CalculateCoordinates = rs->GetBoolean("CalculateCoordinates");
        RecentProjects = PathLines(rs->GetString("RecentProjects"));
        RecentGeosets = PathLines(rs->GetString("RecentGeosets"));
        CoordSysID = rs->GetInteger("CoordSysID");
        DefaultProjPath = rs->GetString("DefaultProjPath");
        Long360 = rs->GetBoolean("Long360");
        UseButtonPanel = rs->GetBoolean("UseButtonPanel");
        EllipseScale = rs->GetDouble("EllipseScale");
        ReportSeparator = rs->GetString("ReportSeparator");
        Guarded(FTReport, 0, [&] { return rs->GetInteger("FTReport"); });
        // A new user's row leaves the unit empty: metres, as the map's scale bar.
        Guarded(UnitLength, 7, [&] { return rs->GetValue("UnitLength").IsNull() ? 7 : rs->GetInteger("UnitLength"); });
        Guarded(FReport, 0, [&] { return rs->GetInteger("FReport"); });
        Guarded(CalibrType, 1, [&] { return rs->GetInteger("CalibrType"); });
        Guarded(Snap, true, [&] { return rs->GetBoolean("Snap"); });
        // Two cases lead to 5: the column is missing, or it is there but empty. A stored 0 stays
        // 0.
        Guarded(SnapRange, 5, [&] { return rs->GetValue("SnapRange").IsNull() ? 5 : rs->GetInteger("SnapRange"); });
        Guarded(IGSName, false, [&] { return rs->GetBoolean("IGSName"); });
        Guarded(AdjustKinematicUseFixed, true, [&] { return rs->GetBoolean("AdjustKinematicUseFixed"); });
        Guarded(MPServerProcess, std::string(), [&] { return rs->GetString("MPServerProcess"); });
        FavoriteScenarioID = rs->GetInteger("FavoriteScenarioID");
        Guarded(RealTimeSX, 0.0, [&] { return rs->GetDouble("RealTimeSX"); });
        Guarded(RealTimeSY, 0.0, [&] { return rs->GetDouble("RealTimeSY"); });
        Guarded(RealTimeSZ, 0.0, [&] { return rs->GetDouble("RealTimeSZ"); });
        Guarded(RealTimeInterval, 1, [&] { return rs->GetInteger("RealTimeInterval"); });
        if (RealTimeInterval == 0) RealTimeInterval = 1;
        int32_t systems = 0;
        Guarded(systems, 0, [&] { return rs->GetInteger("ImportSystems"); });
        // Zero, or a missing column, means no choice was stored, so the current mask stays. Only
        // the low 16 bits are used.
        if (systems != 0) SetImportSystemsMask(static_cast<uint16_t>(systems));
        systems = 0;
        Guarded(systems, 0, [&] { return rs->GetInteger("SatCalcTypes"); });
        if (systems != 0) SetProcessingSystemsMask(static_cast<uint16_t>(systems));
        // A failure to read the sort settings must not cost the settings already loaded.
        try {
            SortTypes.LoadFromRecordset(*rs);
        } catch (const std::exception&) {
        }
    }
    GSPLangID = RegistryInt(kSpeech, "GSPLangID");
    GAPIKey = RegReadStr(kSpeech, "GAPIKey");
    GSDebug = RegistryInt(kSpeech, "GSDebug");
    // Only a value of exactly 1 turns these two on. Save does not write them, so they are changed
    // in the registry alone.
    ExportLocalShown = RegistryInt("TestParams", "ExportLocal") == 1;
    UseReportDesignerShown = RegistryInt("TestParams", "UseReportDesigner") == 1;
}

void TQVX_Params::Save() {
    if (!db_) throw ExceptionQVX("No parameter database");
    auto rs = db_->OpenRecordset("SELECT * FROM [ProgramSettings]");
    // An empty table gets a first row with ID 0; otherwise the first row, the same one that Load
    // reads, is edited.
    if (rs->Eof()) {
        rs->AddNew();
        rs->SetValue("ID", 0);
    } else {
        rs->Edit();
    }
    auto set = [&](const char* name, const dao::Variant& v) { rs->SetValue(name, v); };
    set("ParamVersion", ParamVersion);
    set("LangID", LangID);
    set("CompactOnExit", CompactOnExit);
    set("DecimalDegrees", DecimalDegrees);
    set("ScaleBar", ScaleBar);
    set("OpenLastProject", OpenLastProject);
    set("ApplyLastProjectCS", ApplyLastProjectCS);
    set("RaiseErrOnUnknownTag", RaiseErrOnUnknownTag);
    set("InterruptOnError", InterruptOnError);
    set("ErrorMessageLogging", ErrorMessageLogging);
    set("CalculateCoordinates", CalculateCoordinates);
    set("RecentProjects", JoinLines(RecentProjects));
    set("RecentGeosets", JoinLines(RecentGeosets));
    set("CoordSysID", CoordSysID);
    set("DefaultProjPath", DefaultProjPath);
    set("Long360", Long360);
    set("UseButtonPanel", UseButtonPanel);
    set("EllipseScale", EllipseScale);
    set("ReportSeparator", ReportSeparator);
    set("FTReport", FTReport);
    set("FReport", FReport);
    set("UnitLength", UnitLength);
    set("Snap", Snap);
    set("SnapRange", SnapRange);
    set("IGSName", IGSName);
    set("FavoriteScenarioID", FavoriteScenarioID);
    // Columns that an older file may not have yet are written only where present.
    auto setIfPresent = [&](const char* name, const dao::Variant& v) {
        if (rs->Recordset()->FieldIndex(name) >= 0) rs->SetValue(name, v);
    };
    // In a file without these columns the values are not kept, and the next Load falls back to 0.0
    // and an interval of 1.
    setIfPresent("RealTimeSX", RealTimeSX);
    setIfPresent("RealTimeSY", RealTimeSY);
    setIfPresent("RealTimeSZ", RealTimeSZ);
    setIfPresent("RealTimeInterval", RealTimeInterval);
    set("CalibrType", CalibrType);
    set("MPServerProcess", MPServerProcess);
    set("ImportSystems", static_cast<int>(ImportSystemsMask()));
    set("SatCalcTypes", static_cast<int>(ProcessingSystemsMask()));
    SortTypes.SaveToRecordset(*rs);
    // Stores the record opened by AddNew or Edit, so each column must be set before it. If it
    // throws, the registry values below are not written.
    rs->Update();
    RegWriteInt(kSpeech, "GSPLangID", GSPLangID);
    RegWriteStr(kSpeech, "GAPIKey", GAPIKey);
    RegWriteInt(kSpeech, "GSDebug", GSDebug);
}

}  // namespace qvx
