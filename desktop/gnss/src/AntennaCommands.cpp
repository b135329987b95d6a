/*
 * Changes the Visible flag of rows in the Antenna table, for one antenna or for the whole list,
 * and deletes antennas, each command being a single SQL statement.
 */
#include "gnss/AntennaCommands.h"

namespace qvx {

void ToggleAntennaVisible(TXNV_Database& param, int32_t antennaKey) {
    param.ExecuteBound("UPDATE [Antenna] SET Visible = NOT Visible WHERE AntennaID = ?", {antennaKey});
}

void ShowAntennaInLists(TXNV_Database& param, int32_t antennaKey) {
    param.ExecuteBound("UPDATE [Antenna] SET Visible = TRUE WHERE AntennaID = ?", {antennaKey});
}

void ChangeAllAntennas(TXNV_Database& param, AntennaListChange change) {
    switch (change) {
        case AntennaListChange::ShowAll:
            param.Execute("UPDATE [Antenna] SET Visible = TRUE");
            break;
        case AntennaListChange::HideAll:
            param.Execute("UPDATE [Antenna] SET Visible = FALSE");
            break;
        case AntennaListChange::Invert:
            param.Execute("UPDATE [Antenna] SET Visible = NOT Visible");
            break;
    }
}

// Matches the text column ID, unlike the two single-antenna commands above, which take the numeric
// AntennaID. A model that is not in the table deletes nothing.
void DeleteAntenna(TXNV_Database& param, const std::string& model) {
    param.ExecuteBound("DELETE FROM [Antenna] WHERE ID = ?", {model});
}

}  // namespace qvx
