#include "shell/ColumnManagers.h"

namespace qvx {

namespace {

TQVX_ColumnManagers* current = nullptr;

}  // namespace

const std::vector<std::string>& TQVX_ColumnManagers::TableNames() {
    static const std::vector<std::string> names = {
        "Epochs", "SatHeader", "ObservSlot", "Events", "ProcessedEvents", "ReferencePoint", "Recordset", "Recordset2", "Solution",
        "RinexFiles", "Stops", "Triangle", "Net", "Position",
        // The report tables.
        "Navigation", "Network", "Static", "Kinematic", "StopsReport", "AdjustedKinematic", "CFile", "Sites", "Nodes", "GGA",
        "Loops", "Positions", "GisVertex", "GisPoint", "GisPolyline", "GisPolygon", "KinematicMovingBase"};
    return names;
}

TQVX_ColumnManagers::TQVX_ColumnManagers(TXNV_Database* paramDatabase) {
    for (const std::string& name : TableNames())
        managers_.emplace_back(name, std::make_unique<TXNV_FieldsVisibilityManager>(0, name, paramDatabase));
    current = this;
}

TQVX_ColumnManagers::~TQVX_ColumnManagers() {
    if (current == this) current = nullptr;
}

TXNV_FieldsVisibilityManager* TQVX_ColumnManagers::FindColumnManager(const std::string& tableName) const {
    for (const auto& [name, manager] : managers_)
        if (dao::NamesEqual(name, tableName)) return manager.get();
    return nullptr;
}

TQVX_ColumnManagers* ColumnManagers() { return current; }

}  // namespace qvx
