// What the reference-point windows do to a store (the project's or the
// library's tables ReferencePoint and ReferenceGroup): groups added, renamed,
// deleted and retyped, points deleted and copied between stores, names
// checked. Every name is bound, never spliced into SQL.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;
class TQVX_Fiducial;

using FiducialList = std::vector<std::unique_ptr<TQVX_Fiducial>>;

// Every point of the store with its GroupName (points without a group get an empty one).
FiducialList LoadStorePoints(TXNV_Database& db);

// Adds a group of the trimmed name (its GroupID); raises ExceptionQVX with
// "Invalid group name" for an empty one.
int32_t AddReferenceGroup(TXNV_Database& db, const std::string& name);
// False (nothing changed) when the trimmed name is empty or another group has it.
bool RenameReferenceGroup(TXNV_Database& db, int32_t groupId, const std::string& name);
// The group and its points.
void DeleteReferenceGroup(TXNV_Database& db, int32_t groupId);
// The point, and its group when it was the group's last point.
void DeleteReferencePointRow(TXNV_Database& db, int32_t pointId);
// Deletes one point of the store; its group stays, even when emptied.
void DeleteStorePoint(TXNV_Database& db, int32_t pointId);
void SetGroupType(TXNV_Database& db, int32_t groupId, int type);
// Empty when the trimmed name may be stored for that point in that group,
// else the message: "Invalid point name" or "Point '%s' already exists".
std::string CheckReferencePointName(TXNV_Database& db, const std::string& name, int32_t pointId, int32_t groupId);

// A copy of source for a store: null when the target list already holds a
// point of that name and GroupName. Not detached: its group is found or made
// in db and it is added as a new row (the store gives the PointID); detached
// copies keep the source's PointID and are not written.
std::unique_ptr<TQVX_Fiducial> CopyReferencePoint(TXNV_Database* db, const TQVX_Fiducial& source, const FiducialList& target,
                                                  bool detached);

// The point's sigmas and velocity turned to north, east and up at its
// latitude and longitude, and north, east and up sigmas turned back into its
// six X, Y, Z sigma and covariance values.
std::array<double, 3> SigmasNEU(const TQVX_Fiducial& point);
std::array<double, 3> VelocityNEU(const TQVX_Fiducial& point);
void SetSigmasFromNEU(TQVX_Fiducial& point, double north, double east, double up);
// North, east and up velocities back to X, Y, Z.
void SetVelocityFromNEU(TQVX_Fiducial& point, double north, double east, double up);

}  // namespace qvx
