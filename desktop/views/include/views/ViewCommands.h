// The database side of the views' commands that change the project
// database directly: the kinematic adjustment of a triangle undone, and the
// precise ephemerides deleted. Each runs in one transaction.
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>

namespace qvx {

// The triangle stays; its adjusted rows and the events processed from them
// (SolutionID -2) go, both or neither.
void DeleteTriangleAdjustment(TXNV_Database& project, int32_t triangleID);

// One precise ephemeris file's header and, through the relation, its rows.
void DeletePreciseNavFile(TXNV_Database& project, int32_t headerID);
// One RINEX clock file the project keeps.
void DeletePreciseClockFile(TXNV_Database& project, int32_t clockFileID);
// Every precise ephemeris file of the project.
void DeleteAllPreciseNav(TXNV_Database& project);

}  // namespace qvx
