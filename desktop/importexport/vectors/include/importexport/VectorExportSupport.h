// What the vector exports share: the satellite counts of a solution (the
// reports install theirs; the default counts the solution's own list), the
// unit the exports write lengths in, the datum and projection parts of a
// coordinate system's name, the writer of a finished text that keeps an
// older file when writing fails, and the checks that a solution has both
// record sets and their sites.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qvx {

class TQVX_Site;
class TQVX_Solution;
class TQVX_Recordset;
class TQVX_YQVCoordSys;

// (GPS count, GLONASS count) of the used, healthy, not excluded satellites.
using SatCountFunction = std::function<std::pair<int, int>(TQVX_Solution& solution)>;
void SetSatelliteCounter(SatCountFunction counter);
std::pair<int, int> CountUsedGpsGlonassSats(TQVX_Solution& solution);

// 8 (US survey foot) when the user's length unit is 8, else 7 (metre).
int ExportUnitCode();
std::string DistanceUnitIndicatorText(int code);

// While one lives, the program's length unit is the export's: the user's
// when it is the metre or the US survey foot, else the metre, so that values
// and their "Meters" label agree. The user's unit returns at its end.
class ExportUnitScope {
public:
    ExportUnitScope();
    ~ExportUnitScope();
    ExportUnitScope(const ExportUnitScope&) = delete;
    ExportUnitScope& operator=(const ExportUnitScope&) = delete;

private:
    int32_t saved_ = 7;
    bool active_ = false;
};

// "A / B / C": datum A, projection B; without "/" the whole name is the datum.
std::string DatumNameOf(const std::string& systemName);
std::string ProjectionNameOf(const std::string& systemName);

// The base and rover of a solution: the sites of its vector's first and
// second record sets. False, with the reason, when one is missing.
struct RSolutionEnds {
    TQVX_Recordset* BaseRecordset = nullptr;
    TQVX_Recordset* RoverRecordset = nullptr;
    TQVX_Site* Base = nullptr;
    TQVX_Site* Rover = nullptr;
};
bool SolutionEnds(TQVX_Solution& solution, RSolutionEnds& ends, std::string& reason);
// The solution's own name, or "Solution" and its place among its vector's solutions.
std::string SolutionDisplayName(const TQVX_Solution& solution);
// "Solution <name> of <vector>: <reason>, skipped".
std::string SkippedSolutionText(TQVX_Solution& solution, const std::string& reason);

class TQVX_ProcessManager;
// The solutions an export command works on: the selected one when it has
// that vector type, else (nothing selected) every solution of the project
// of that type, in list order.
std::vector<TQVX_Solution*> CollectSolutions(TQVX_ProcessManager& manager, TQVX_Solution* selected, int vectorType);

// Writes bytes to a temporary file beside path and renames it over path
// once complete; a failure raises ExceptionQVX and leaves any older file.
void WriteFileReplacing(const std::string& path, const std::string& bytes);

// The program's file version, as its about box shows it.
std::string ProgramFileVersion();

}  // namespace qvx
