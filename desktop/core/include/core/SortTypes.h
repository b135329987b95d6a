// The sort keys the user chose per table window, kept as name=value lines
// ("Epochs=[GPSTime], [RecID] DESC") in the settings row of the parameter
// database.
#pragma once

#include "core/ProgramRecordset.h"

#include <string>
#include <utility>
#include <vector>

namespace qvx {

class TSortTypes {
public:
    using Keys = std::vector<std::pair<std::string, bool>>;  // field name, descending

    // Stores the sort text of keys under the table; keys named "(none)" or
    // empty are left out, and no key at all removes the table's line.
    void SetSort(const std::string& table, const Keys& keys);
    // The table's sort text, empty when none.
    std::string GetSort(const std::string& table) const;

    // The whole list as text, lines separated by CR LF.
    std::string Text() const;
    void SetText(const std::string& text);

    void LoadFromRecordset(TXNV_Recordset& settingsRow);
    void SaveToRecordset(TXNV_Recordset& settingsRow) const;

private:
    std::vector<std::pair<std::string, std::string>> lines_;
};

}  // namespace qvx
