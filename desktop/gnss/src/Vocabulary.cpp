/*
 * Holds fixed tables of names and small helpers for coordinate extents, locale names, label kinds,
 * text files and receiver names. The tables are given out as spans over constant arrays, so
 * nothing is copied and the views stay valid for the whole run. An extent starts empty with its
 * bounds inverted, and points then widen it. The functions share no state that changes.
 */
#include "gnss/Vocabulary.h"

#include "core/FileIO.h"

namespace qvx {

namespace {

using namespace std::string_view_literals;

// A name is found by its position, so a new entry in the middle would shift those after it. The
// first entry is a visible placeholder and the last one is an empty string.
constexpr std::string_view kCoordImport[] = {"-- empty --",
                                             "Point name",
                                             "Easting",
                                             "Northing",
                                             "Height",
                                             "Local easting",
                                             "Local northing",
                                             "Local height",
                                             "SE",
                                             "SN",
                                             "SU",
                                             "SE local",
                                             "SN local",
                                             "SU local",
                                             "Comment",
                                             "Lat'",
                                             "Lat\"",
                                             "Lon'",
                                             "Lon\"",
                                             "LatLocal'",
                                             "LatLocal\"",
                                             "LonLocal'",
                                             "LonLocal\"",
                                             "Line ID",
                                             "Recognize Text",
                                             "Attributes",
                                             "Scale",
                                             "Code",
                                             "Description",
                                             "Type",
                                             "Time",
                                             "Number code",
                                             "Page",
                                             "Audio",
                                             "Antenna Type",
                                             "Antenna Height Type",
                                             "Antenna Height",
                                             "Base Northing",
                                             "Base Easting",
                                             "Base Height",
                                             "Base Lat'",
                                             "Base Lat\"",
                                             "Base Lon'",
                                             "Base Lon\"",
                                             ""};
// Guards the length: with a comma missing, two neighbouring literals would silently join into one,
// and the later names would move up.
static_assert(std::size(kCoordImport) == 45);
// "Stand-alone" is at both 1 and 3, so the position cannot be recovered from the name.
constexpr std::string_view kSolutionKinds[] = {"All",       "Stand-alone", "Code-diff",   "Stand-alone", "RTK-Fix",
                                               "RTK-Float", "Estimated",   "ManualInput", "Simulator"};
// The empty strings hold places, so that "Survey" stays at 4 and "PostProc" at 10.
constexpr std::string_view kPointSources[] = {
    "Design", "", "", "", "Survey", "PostProcSurvey", "UserSurvey", "ReferenceSurvey", "User", "Reference", "PostProc"};
// The last two entries differ only in two trailing spaces; trimming would make them equal.
constexpr std::string_view kOrigins[] = {"", "Receiver", "Morvex", "Morvex  "};
constexpr std::string_view kSolutionTypes[] = {"", "Standalone", "CODE_DIFF", "PHASE_DIFF_FLOAT", "PHASE_DIFF_FIXED", "FIXED"};
constexpr std::string_view kRunTime[] = {"C", "A"};
constexpr std::string_view kFrequencyModes[] = {"L1 & L2", "L1 only", "L2 only", "Wide lane", "L1L2c",
                                                "L1 + L2", "L1 - L2", "Code",    "Auto",      "Float"};
constexpr std::string_view kObjectKinds[] = {"Site",   "Stop",     "Fiducial", "Recordset",   "Edge",        "Solution",
                                             "Vector", "Triangle", "Loop",     "EventHeader", "SNGSolution", "Position"};
constexpr std::string_view kReportKinds[] = {"Navigation",
                                             "Network",
                                             "Static",
                                             "Kinematic",
                                             "StopsReport",
                                             "AdjustedKinematic",
                                             "CFile",
                                             "Sites",
                                             "Nodes",
                                             "GGA",
                                             "Loops",
                                             "Positions",
                                             "GisVertex",
                                             "GisPoint",
                                             "GisPolyline",
                                             "GisPolygon",
                                             "KinematicMovingBase"};
constexpr std::string_view kRinexTypes[] = {"O", "N", "G", "M"};
constexpr std::string_view kModelKeywords[] = {"ZERO", "FREE", "FRES", "MODL", "MOD1"};

// Close to the largest double, so an ordinary coordinate lies below it and above its negative.
constexpr double kEmptyMin = 1.7e308;

// substr stops at the end of s, so a text shorter than the prefix simply compares unequal. An
// empty prefix matches everything, which ReceiverDisplayName meets when the board is empty.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

// This and the getters below return views of constants that are ready at compile time, so they can
// be used even while other static objects are being set up.
std::span<const std::string_view> CoordImportColumnNames() { return kCoordImport; }
std::span<const std::string_view> SolutionKindNames() { return kSolutionKinds; }
std::span<const std::string_view> PointSourceNames() { return kPointSources; }
std::span<const std::string_view> RecordSetOriginNames() { return kOrigins; }
std::span<const std::string_view> SolutionTypeCodeNames() { return kSolutionTypes; }
std::span<const std::string_view> RunTimeViewCodes() { return kRunTime; }
std::span<const std::string_view> FrequencyModeNames() { return kFrequencyModes; }
std::span<const std::string_view> ObjectKindNames() { return kObjectKinds; }
std::span<const std::string_view> ReportKindNames() { return kReportKinds; }
std::span<const std::string_view> RinexFileTypeLetters() { return kRinexTypes; }
std::span<const std::string_view> ModelKeywords() { return kModelKeywords; }

namespace {
// Shared by the 2D and 3D forms, with the loops fitting the length of the arrays. The minimum
// starts above the maximum, so the first point added replaces both.
template <class Extent>
void InitExtent(Extent& e) {
    e.valid = 0;
    e.second = 1;
    for (auto& v : e.min) v = kEmptyMin;
    for (auto& v : e.max) v = -kEmptyMin;
}
}  // namespace

void InitExtent3D(Extent3D& e) { InitExtent(e); }
void InitExtent2D(Extent2D& e) { InitExtent(e); }

// The extent must have been initialised or already hold real bounds; in one merely filled with
// zeros, 0 would count as a point.
void ExtendExtent3D(Extent3D& e, double a, double b, double c) {
    e.valid = 1;
    e.second = 1;
    const double v[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        // Two separate tests, not an else, because the first point has to set both bounds: 5 is
        // below 1.7e308 and above -1.7e308, so both become 5. A NaN fails both tests and leaves
        // the bounds of that axis alone.
        if (v[i] < e.min[i]) e.min[i] = v[i];
        if (v[i] > e.max[i]) e.max[i] = v[i];
    }
}

// Both minimums come first, then both maximums. They are stored as given, without being compared
// or swapped.
Extent2D MakeExtent2D(double minFirst, double minSecond, double maxFirst, double maxSecond) {
    Extent2D e{};
    e.valid = 1;
    e.second = 1;
    e.min[0] = minFirst;
    e.min[1] = minSecond;
    e.max[0] = maxFirst;
    e.max[1] = maxSecond;
    return e;
}

void CopyExtent2D(const Extent2D& from, Extent2D& to) { to = from; }

// An id that is not in the table leaves localeName as it was, so the caller can set a default
// beforehand. For example, 1031 gives "de-DE".
void LangIdToLocaleName(int langId, std::string& localeName) {
    static const std::pair<int, const char*> kLocales[] = {{1029, "cs-CZ"}, {1031, "de-DE"}, {1033, "en-US"}, {1038, "hu-HU"},
                                                           {1046, "pt-BR"}, {1048, "ro-RO"}, {1049, "ru-RU"}, {1055, "tr-TR"},
                                                           {2052, "zh-CN"}, {3082, "es-ES"}};
    for (const auto& [id, name] : kLocales)
        if (id == langId) localeName = name;
}

// The pairs follow no formula, so they are spelled out: 1 gives 5, 2 gives 4 and 9 stays 9. Kinds
// without a case, such as 3 or 0, give 3.
int LabelValueKindOf(int kind) {
    switch (kind) {
        case 1:
            return 5;
        case 2:
            return 4;
        case 5:
            return 8;
        case 6:
            return 7;
        case 9:
            return 9;
        case 11:
            return 6;
        default:
            return 3;
    }
}

// The file is opened and closed within the call, so no writer stays open between calls. No line
// break is added here; the caller puts it in the text.
void AppendTextToFile(const std::string& fileName, std::string_view text) {
    TQVX_BinaryFileWriter w(fileName, nullptr, 1);
    w.WriteStr(text);
    w.Close();
}

// Builds a fixed prefix followed by the model, with the board between them unless the model
// already begins with it. Board "AB_2" is cut to "AB": model "AB100" then stands alone after the
// prefix, while "X5" becomes "AB X5".
std::string ReceiverDisplayName(std::string_view modelIn, std::string_view boardIn) {
    std::string board(boardIn);
    std::string model(modelIn);
    // Cuts at the last underscore, so "QR_A1H_2" keeps its first one and becomes "QR_A1H". This
    // must come before the next test, which looks at the final letter.
    if (const auto us = board.rfind('_'); us != std::string::npos) board.erase(us);
    if ((StartsWith(board, "QR_") || StartsWith(board, "QRB_")) && !board.empty() && board.back() == 'H') {
        board.pop_back();
        // With the H gone, a model that begins with the shortened board is replaced by it: board
        // "QR_A1H" and model "QR_A1-X" both end up as "QR_A1".
        if (StartsWith(model, board)) model = board;
    }
    std::string result = StartsWith(model, board) ? "CORVANE " + model : "CORVANE " + board + " " + model;
    // The limit of 20 includes the prefix, which takes 8 with its space, so 12 characters are left
    // for board and model.
    if (result.size() > 20) result.resize(20);
    return result;
}

}  // namespace qvx
