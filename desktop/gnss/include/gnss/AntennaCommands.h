// The database side of the antenna window's commands on the parameter
// database's antenna list.
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <string>

namespace qvx {

// The antenna (by its AntennaID key) is shown in pick lists when it was
// hidden and hidden when it was shown.
void ToggleAntennaVisible(TXNV_Database& param, int32_t antennaKey);
// The antenna is shown in pick lists.
void ShowAntennaInLists(TXNV_Database& param, int32_t antennaKey);
enum class AntennaListChange { ShowAll, HideAll, Invert };
// Every antenna shown, every antenna hidden, or each turned over.
void ChangeAllAntennas(TXNV_Database& param, AntennaListChange change);
// The antenna of the model name leaves the list.
void DeleteAntenna(TXNV_Database& param, const std::string& model);

}  // namespace qvx
