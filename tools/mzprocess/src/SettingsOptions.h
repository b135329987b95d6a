// The processing settings of a solution (a ProcessSettings row with its
// static or RTK engine row) as the baseline engines' run, with a note for
// each setting the engines cannot honour saying what was used instead.
#pragma once

#include "BaselineEngines.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {
class TQVX_ProcessSettings;
class TQVX_ProjectProperties;
class TXNV_Database;
}  // namespace qvx

namespace mzp {

// kind: 0 static, 1 kinematic, 2 stop and go. The run's files, base mark
// and antennas are the vector's inputs' (OwnEngine::RunOf).
mzb::BaselineRun RunFromSettings(qvx::TQVX_ProcessSettings* settings, int kind, const qvx::TQVX_ProjectProperties& props,
                                 std::vector<std::string>& notes);

// Whether the settings ask for the project's precise orbits.
bool PreciseOrbitsAsked(qvx::TQVX_ProcessSettings* settings);

// The note of settings that ask for precise orbits, for rnx2rtkp (which is
// given broadcast orbits only); the own engine's runs replace it.
inline constexpr const char* kNoPreciseOrbitsNote = "precise ephemeris is not available; broadcast orbits used";

// Writes the project's precise orbits over [start, end] (GPS time ticks)
// with 5400 s on each side as an SP3-c file at path, positions and clocks
// (velocities left out); false with the reason when the project has none
// covering that span or the file cannot be written.
bool WritePreciseOrbits(qvx::TXNV_Database& db, qvx::TXNV_Database& param, int64_t start, int64_t end, const std::string& path,
                        std::string& why);

}  // namespace mzp
