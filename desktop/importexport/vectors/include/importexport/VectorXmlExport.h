// Static baselines of the open project written as a vector document: the
// project, its unit and coordinate system, then for each solution its
// components, precisions, observation figures, antennas and both end points
// in the export system. Lengths go out in the user's unit when it is the
// metre or the US survey foot and in metres otherwise, labelled to match.
#pragma once

#include "importexport/VectorXmlDocument.h"

#include <string>
#include <vector>

namespace qvx {

class TQVX_ProcessManager;
class TQVX_Site;
class TQVX_Solution;
class TQVX_YQVCoordSys;

void WriteProjectElement(TXMLProject project, TQVX_ProcessManager& manager, const TQVX_YQVCoordSys& coordSys);
void WritePointElement(TXMLPtnType point, TQVX_ProcessManager& manager, const TQVX_Site& site, TQVX_YQVCoordSys& coordSys);
// The solution's ends must exist (SolutionEnds).
void WriteVectorElement(TXMLVector vector, TQVX_ProcessManager& manager, TQVX_Solution& solution, TQVX_YQVCoordSys& coordSys);
// "Fixed", "Float" or "Code" by the engine, its mode and the ambiguity figures.
std::string SolutionTypeText(TQVX_Solution& solution);
// The vector's time span in whole minutes, halves to the even neighbour.
std::string DurationText(int64_t gpsTimeBeg, int64_t gpsTimeEnd);

// Writes the document to fileName (replacing an older file only once the
// new one is complete). A solution without both record sets and sites is
// left out; the returned texts name each one left out.
std::vector<std::string> ExportSolutionsToXMLVectors(TQVX_ProcessManager& manager, const std::vector<TQVX_Solution*>& solutions,
                                                     const std::string& fileName, TQVX_YQVCoordSys& coordSys);

}  // namespace qvx
