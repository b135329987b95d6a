// The antenna columns of record sets (mode 0) or stops (mode 1) edited for
// many rows at once: one frame field written to every selected row, the
// record sets' types passed on to their stops, and, before and after the
// edit, the copy of the types that tells OK which vectors lose their
// solutions. Values are bound, never spliced into the statements.
#pragma once

#include "gnss/Antenna.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;
class TQVX_ProcessManager;

enum class AntennaTableMode { Recordsets = 0, Stops = 1 };

enum class AntennaColumn { Serial, Type, HeightKind, Height, DeltaH, DeltaE, DeltaN };

// The table and key column of a mode.
const char* AntennaTableName(AntennaTableMode mode);
const char* AntennaKeyField(AntennaTableMode mode);

// The antenna columns of the selected rows, in key order: the frame shows
// the first and blanks what another one differs in.
struct RAntennaRow {
    int32_t Key = 0;
    std::string Serial, TypeName;
    bool Slant = false, ToARP = false;
    double Height = 0, DeltaH = 0, DeltaE = 0, DeltaN = 0;
};
std::vector<RAntennaRow> ReadSelectionAntennas(TXNV_Database& project, AntennaTableMode mode, const std::vector<int32_t>& ids);

// One field into every selected row. Text for Serial and Type, the height
// kind (0 slant, 1 vertical to the reference point, 2 vertical to the
// measure point) for HeightKind, metres for the others. A type written to
// record sets reaches their stops too. False for an empty selection or a
// field a mode does not edit (the type of stops).
bool WriteAntennaColumn(TXNV_Database& project, AntennaTableMode mode, const std::vector<int32_t>& ids, AntennaColumn column,
                        const std::string& text, double value);

// The antenna types of all record sets kept in tmp_Recordset (a stale copy
// dropped first); the copy goes with DropAntennaTypeCopy.
void KeepAntennaTypes(TXNV_Database& project);
void DropAntennaTypeCopy(TXNV_Database& project);
// The record sets whose type differs from the kept copy.
std::vector<int32_t> RecordsetsWithChangedAntennaType(TXNV_Database& project);
// "Print": the table's rows (texts under their titles) as aligned text
// columns in <folder>/Antennas.txt; returns the file's path. Raises when the
// file cannot be written.
std::string WriteAntennaTableText(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows,
                                  const std::string& folder, const std::string& separator);

// The solutions of every vector of those record sets go (OK of the record-set table).
void DropSolutionsOfChangedAntennaTypes(TQVX_ProcessManager& manager);

}  // namespace qvx
