// What a file keeps of its GLONASS receiver beside its epochs: the
// code-phase biases (RTCM 3 message 1230: L1 C/A, L1 P, L2 C/A and L2 P in
// metres) and each satellite's frequency channel as the observations gave
// it (MSM5 and MSM7, 1009 to 1012), so that the export writes "GLONASS
// COD/PHS/BIS" and the cycles of a satellite whose ephemeris the stream
// never sent. Kept as rows of the PhaseOffsets table, which no band 0 and
// no satellite 0 uses otherwise: the biases under satellite 0 and bands 1
// to 4, a channel under its satellite and band 0. A project without that
// table keeps none.
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/SatelliteSlots.h"

#include <array>
#include <cstdint>
#include <map>

namespace qvx {

// The codes of the biases, in the order of the array.
inline constexpr const char* kGlonassBiasCodes[4] = {"C1C", "C1P", "C2C", "C2P"};

// Replaces the file's biases; NaN entries are not stored.
void SaveGlonassBiases(TXNV_Database& database, int32_t fileId, const std::array<double, 4>& biases);
// NaN for a bias the file does not have.
std::array<double, 4> LoadGlonassBiases(TXNV_Database& database, int32_t fileId);

// Replaces the file's channels (satellite number → channel -7..6).
void SaveGlonassChannels(TXNV_Database& database, int32_t fileId, const std::map<gnss::models::SatNumber, int>& channels);
std::map<gnss::models::SatNumber, int> LoadGlonassChannels(TXNV_Database& database, int32_t fileId);

}  // namespace qvx
