// Project rows the field-exchange windows' tests add or change before a
// window reads them: sites beside field points and the points' media.
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <string>

namespace fieldrows {

// A site at X, Y, Z (metres, ECEF) sharing the GUID of a field point. The
// coordinates go in as the text std::to_string gives them (six decimals).
inline void AddSiteSharingPointGuid(qvx::TXNV_Database& project, const std::string& name, double x, double y, double z,
                                    int32_t pointID) {
    project.ExecuteBound("INSERT INTO Site (SiteName, X, Y, Z, [_GUID]) SELECT ?, " + std::to_string(x) + ", " +
                             std::to_string(y) + ", " + std::to_string(z) + ", [_GUID] FROM AldoraPoint WHERE PointID = ?",
                         {name, pointID});
}

// The fan test's site, 10.5, 20.25 and 30.125 m off the fan's position.
inline void AddFanSite(qvx::TXNV_Database& project) {
    project.Execute("INSERT INTO Site (SiteName, X, Y, Z) VALUES ('FanSite', 4200010.5, 900020.25, 4700030.125)");
}

inline void RenameSite(qvx::TXNV_Database& project, const std::string& from, const std::string& to) {
    project.ExecuteBound("UPDATE Site SET SiteName = ? WHERE SiteName = ?", {to, from});
}

// A voice note note.wav of a point, kept in the given folder (with its
// trailing slash).
inline void AddVoiceNote(qvx::TXNV_Database& project, int32_t pointID, const std::string& folder) {
    project.ExecuteBound("INSERT INTO AldoraResources (PointID, Type, Path, Name) VALUES (?, 10, ?, 'note.wav')",
                         {dao::Variant(pointID), dao::Variant(folder)});
}

}  // namespace fieldrows
