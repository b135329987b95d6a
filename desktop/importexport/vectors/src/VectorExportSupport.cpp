/*
 * Gives the vector exporters their common ground: unit choice, satellite counts, system name
 * parts, solution lookup, skip messages and file replacement. An exporter typically picks
 * solutions with CollectSolutions, checks them with SolutionEnds and hands finished bytes to
 * WriteFileReplacing. Two pieces of state are shared across the process: the replaceable satellite
 * counter and the length unit in the process parameters, which ExportUnitScope changes for a
 * while.
 */
#include "importexport/VectorExportSupport.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Params.h"
#include "core/TextRoutines.h"
#include "gnss/SatArray.h"
#include "gnss/SatelliteSlots.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "processing/ProcessManager.h"
#include "project/Vector.h"

#include "utils/DurableReplace.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#ifndef MZ_PROGRAM_VERSION
#define MZ_PROGRAM_VERSION "1.0.0"
#endif

namespace qvx {

namespace {

SatCountFunction& Counter() {
    // Being local to the function, the counter is constructed on first use, so it can be set even
    // while other static objects are still being initialised.
    static SatCountFunction counter;
    return counter;
}

// GPS and GLONASS satellites of the solution's list that the user kept,
// that are healthy and that the processing used.
std::pair<int, int> CountOwnList(TQVX_Solution& solution) {
    int gps = 0, glo = 0;
    TQVX_SatArrayNew& sats = solution.GetSatellites();
    for (int i = 0; i < sats.Count(); ++i) {
        const TQVX_SatNew& s = sats.Items(i);
        if (s.IsExcluded() || !s.IsUsed() || !s.IsHealthy()) continue;
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(s.Number));
        // Satellites of other systems match neither branch and are left out of both counts.
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Gps)
            ++gps;
        else if (gnss::SatSystemOf(system) == gnss::SatSystem::Glonass)
            ++glo;
    }
    return {gps, glo};
}

}  // namespace

void SetSatelliteCounter(SatCountFunction counter) { Counter() = std::move(counter); }

// An installed counter takes precedence; setting an empty function brings back the count from the
// solution's own list.
std::pair<int, int> CountUsedGpsGlonassSats(TQVX_Solution& solution) {
    if (Counter()) return Counter()(solution);
    return CountOwnList(solution);
}

// Exports know two length units only: code 8 is kept, and any other code or missing parameters
// give 7.
int ExportUnitCode() {
    const TQVX_Params* params = ProcessParams();
    return params && params->UnitLength == 8 ? 8 : 7;
}

std::string DistanceUnitIndicatorText(int code) { return code == 8 ? "USFeet" : "Meters"; }

// Narrows the shared length unit to an export unit for the lifetime of the object. The old code is
// saved before it is overwritten, and the destructor puts it back even when an exception leaves
// the scope.
ExportUnitScope::ExportUnitScope() {
    if (TQVX_Params* params = ProcessParams()) {
        saved_ = params->UnitLength;
        active_ = true;
        params->UnitLength = ExportUnitCode();
    }
}

ExportUnitScope::~ExportUnitScope() {
    if (!active_) return;
    // The parameters are fetched again instead of being remembered, so nothing is written if there
    // are none by now.
    if (TQVX_Params* params = ProcessParams()) params->UnitLength = saved_;
}

std::string DatumNameOf(const std::string& systemName) {
    const size_t slash = systemName.find('/');
    return text::Trim(slash == std::string::npos ? systemName : systemName.substr(0, slash));
}

std::string ProjectionNameOf(const std::string& systemName) {
    const size_t slash = systemName.find('/');
    if (slash == std::string::npos) return {};
    const size_t next = systemName.find('/', slash + 1);
    // Takes the text between the first and second slash: in "A/BC/D" these are at 1 and 4, so 4 -
    // 1 - 1 = 2 characters give "BC". Without a second slash the rest of the name is used.
    return text::Trim(systemName.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1));
}

// On true all four pointers in ends are set and callers may dereference them. On false reason says
// why, and ends may be partly filled.
bool SolutionEnds(TQVX_Solution& solution, RSolutionEnds& ends, std::string& reason) {
    ends = {};
    TQVX_Vector* v = solution.Vector;
    if (!v) {
        reason = "it has no vector";
        return false;
    }
    ends.BaseRecordset = v->Rec1;
    ends.RoverRecordset = v->Rec2;
    if (!ends.BaseRecordset || !ends.RoverRecordset) {
        reason = "a record set of its vector is missing";
        return false;
    }
    ends.Base = ends.BaseRecordset->GetSite();
    ends.Rover = ends.RoverRecordset->GetSite();
    if (!ends.Base || !ends.Rover) {
        // When both sites are missing the base record set is the one named.
        reason = "record set " + (ends.Base ? ends.RoverRecordset->Name : ends.BaseRecordset->Name) + " has no site";
        return false;
    }
    return true;
}

std::string SolutionDisplayName(const TQVX_Solution& solution) {
    int position = 1;
    // The solution is found by address, so a copy of it would keep the default position 1, as does
    // a solution without a vector. The third entry gets 3.
    if (solution.Vector)
        for (size_t i = 0; i < solution.Vector->Solutions.size(); ++i)
            if (solution.Vector->Solutions[i] == &solution) position = static_cast<int>(i) + 1;
    return solution.GetDisplayName(position);
}

std::string SkippedSolutionText(TQVX_Solution& solution, const std::string& reason) {
    std::string vector = solution.Vector ? solution.Vector->GetName() : std::string();
    std::string text = "Solution " + SolutionDisplayName(solution);
    if (!vector.empty()) text += " of " + vector;
    return text + ": " + reason + ", skipped";
}

std::vector<TQVX_Solution*> CollectSolutions(TQVX_ProcessManager& manager, TQVX_Solution* selected, int vectorType) {
    std::vector<TQVX_Solution*> out;
    // A selected solution of another type gives an empty list; there is no fallback to all
    // solutions.
    if (selected) {
        if (selected->VectorType == vectorType) out.push_back(selected);
        return out;
    }
    TQVX_ObjectList& list = manager.Solutions();
    for (int i = 0; i < list.Count(); ++i) {
        auto* s = static_cast<TQVX_Solution*>(list.Items(i));
        if (s->VectorType == vectorType) out.push_back(s);
    }
    return out;
}

void WriteFileReplacing(const std::string& path, const std::string& bytes) {
    try {
        durable::Replacement file(path);
        {
            // The inner block closes the stream before Commit. The flush comes before the state
            // check so that errors held back by buffering are seen, and the throw then leaves
            // without committing.
            std::ofstream out(file.Path(), std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.flush();
            if (!out) throw ExceptionQVX("Cannot write " + path);
        }
        file.Commit();
    } catch (const std::system_error& e) {
        // File system failures reach callers as ExceptionQVX too, with the path in the text.
        throw ExceptionQVX(std::string(e.what()) + " " + path);
    }
}

std::string ProgramFileVersion() { return std::string(MZ_PROGRAM_VERSION) + ".0"; }

}  // namespace qvx
