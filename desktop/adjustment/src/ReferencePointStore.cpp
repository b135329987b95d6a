/*
 * Keeps reference points and their groups in a database, and converts a point's sigmas and
 * velocity between earth-centred axes and local north, east and up. The conversions share one
 * rotation matrix taken from the point's position: going to local axes uses it as it is, going
 * back uses its transpose. The store functions bind their values into the SQL, and deletions that
 * touch both points and groups run in one transaction. Names entered for groups and points are
 * trimmed before they are checked.
 */
#include "adjustment/ReferencePointStore.h"
#include "utils/Text.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "gnss/models/Geodesy.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "processing/ProcessObjects.h"

#include <cmath>

namespace qvx {

namespace {

int CountOf(TXNV_Database& db, const std::string& sql, std::initializer_list<dao::Variant> params) {
    dao::Variant v;
    db.QueryValueBound(sql, params, 0, v);
    // A NULL result counts as zero.
    return v.IsNull() ? 0 : v.AsInt32();
}

using Matrix = std::array<std::array<double, 3>, 3>;

// Rows: the north, east and up unit vectors at the point.
Matrix Rotation(const TQVX_Fiducial& p) {
    // Depends on the earth-centred X, Y, Z, so these have to be set before any of the conversions
    // below is used.
    const gnss::models::GeodeticRadians g =
        gnss::models::EcefToGeodetic(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, p.X, p.Y, p.Z);
    const double sl = std::sin(double(g.lat)), cl = std::cos(double(g.lat));
    const double so = std::sin(double(g.lon)), co = std::cos(double(g.lon));
    // At latitude 0 and longitude 0 the rows are (0, 0, 1), (0, 1, 0) and (1, 0, 0): north is Z,
    // east is Y and up is X.
    return {{{-sl * co, -sl * so, cl}, {-so, co, 0}, {cl * co, cl * so, sl}}};
}

}  // namespace

std::array<double, 3> SigmasNEU(const TQVX_Fiducial& p) {
    const Matrix r = Rotation(p);
    // SX, SY and SZ are standard deviations and are squared here, while SXY, SXZ and SYZ are
    // covariances already and go in as they are.
    const Matrix c = {{{p.SX * p.SX, p.SXY, p.SXZ}, {p.SXY, p.SY * p.SY, p.SYZ}, {p.SXZ, p.SYZ, p.SZ * p.SZ}}};
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) {
        // Only the diagonal of R C R' is computed; correlations between north, east and up are not
        // returned. At latitude and longitude 0, sigmas of 3, 2, 1 in X, Y, Z come out as 1, 2, 3.
        double v = 0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) v += r[i][a] * c[a][b] * r[i][b];
        // Rounding can push a variance slightly below zero, where sqrt would give NaN.
        out[i] = std::sqrt(std::max(v, 0.0));
    }
    return out;
}

std::array<double, 3> VelocityNEU(const TQVX_Fiducial& p) {
    const Matrix r = Rotation(p);
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) out[i] = r[i][0] * p.V[0] + r[i][1] * p.V[1] + r[i][2] * p.V[2];
    return out;
}

// The reverse of SigmasNEU, with R' D R. The three inputs are taken as uncorrelated, yet the
// turned matrix generally has covariances, so all six stored values are replaced.
void SetSigmasFromNEU(TQVX_Fiducial& p, double north, double east, double up) {
    const Matrix r = Rotation(p);
    const double d[3] = {north * north, east * east, up * up};
    Matrix c{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int i = 0; i < 3; ++i) c[a][b] += r[i][a] * d[i] * r[i][b];
    // Each diagonal term is a sum of squares, so no clamping is needed.
    p.SX = std::sqrt(c[0][0]), p.SY = std::sqrt(c[1][1]), p.SZ = std::sqrt(c[2][2]);
    p.SXY = c[0][1], p.SXZ = c[0][2], p.SYZ = c[1][2];
}

void SetVelocityFromNEU(TQVX_Fiducial& p, double north, double east, double up) {
    const Matrix r = Rotation(p);
    const double neu[3] = {north, east, up};
    // The indices are swapped against VelocityNEU: the transpose of a rotation is its inverse.
    for (int a = 0; a < 3; ++a) p.V[a] = r[0][a] * neu[0] + r[1][a] * neu[1] + r[2][a] * neu[2];
}

// The LEFT JOIN keeps points without a group. As there is no MoveNext here, LoadFromRecordset has
// to advance the recordset.
FiducialList LoadStorePoints(TXNV_Database& db) {
    FiducialList points;
    auto rs = db.OpenRecordset(
        "SELECT ReferencePoint.*, ReferenceGroup.GroupName FROM ReferencePoint LEFT JOIN ReferenceGroup ON "
        "ReferencePoint.GroupID = ReferenceGroup.GroupID");
    while (!rs->Eof()) {
        auto p = std::make_unique<TQVX_Fiducial>(&db);
        p->LoadFromRecordset(*rs);
        points.push_back(std::move(p));
    }
    return points;
}

int32_t AddReferenceGroup(TXNV_Database& db, const std::string& name) {
    const std::string trimmed = text::Trim(name);
    if (trimmed.empty()) throw ExceptionQVX(GetStr(632));
    return TQVX_Fiducial::GetGroupID(&db, trimmed);
}

bool RenameReferenceGroup(TXNV_Database& db, int32_t groupId, const std::string& name) {
    const std::string trimmed = text::Trim(name);
    if (trimmed.empty()) return false;
    // The group's own row is excluded, so saving it under its present name succeeds.
    if (CountOf(db, "SELECT Count(*) FROM [ReferenceGroup] WHERE GroupName = ? AND GroupID <> ?", {trimmed, groupId}) > 0)
        return false;
    db.ExecuteBound("UPDATE [ReferenceGroup] SET GroupName = ? WHERE GroupID = ?", {trimmed, groupId});
    return true;
}

void DeleteReferenceGroup(TXNV_Database& db, int32_t groupId) {
    ScopedTransaction t(db);
    db.ExecuteBound("DELETE FROM [ReferencePoint] WHERE GroupID = ?", {groupId});
    db.ExecuteBound("DELETE FROM [ReferenceGroup] WHERE GroupID = ?", {groupId});
    t.Commit();
}

// Leaves the group in place even when this was its last point, unlike DeleteReferencePointRow.
void DeleteStorePoint(TXNV_Database& db, int32_t pointId) {
    db.ExecuteBound("DELETE FROM [ReferencePoint] WHERE PointID = ?", {pointId});
}

void DeleteReferencePointRow(TXNV_Database& db, int32_t pointId) {
    ScopedTransaction t(db);
    dao::Variant group;
    // The group has to be read before the row is gone. It stays NULL when there is nothing to look
    // up, and then no group is touched.
    db.QueryValueBound("SELECT GroupID FROM [ReferencePoint] WHERE PointID = ?", {pointId}, 0, group);
    db.ExecuteBound("DELETE FROM [ReferencePoint] WHERE PointID = ?", {pointId});
    // Counted after the deletion, so zero means that the deleted point was the last of its group.
    if (!group.IsNull() && CountOf(db, "SELECT Count(*) FROM [ReferencePoint] WHERE GroupID = ?", {group.AsInt32()}) == 0)
        db.ExecuteBound("DELETE FROM [ReferenceGroup] WHERE GroupID = ?", {group.AsInt32()});
    t.Commit();
}

void SetGroupType(TXNV_Database& db, int32_t groupId, int type) {
    db.ExecuteBound("UPDATE ReferencePoint SET ReferencePoint.Type = ? WHERE ReferencePoint.GroupID = ?", {type, groupId});
}

// Returns an empty text when the name can be used, otherwise the message to show. The same name is
// allowed in another group, and the point itself is not counted.
std::string CheckReferencePointName(TXNV_Database& db, const std::string& name, int32_t pointId, int32_t groupId) {
    const std::string trimmed = text::Trim(name);
    if (trimmed.empty()) return GetStr(539);
    if (CountOf(db, "SELECT Count(*) FROM [ReferencePoint] WHERE Name = ? AND PointID <> ? AND GroupID = ?",
                {trimmed, pointId, groupId}) > 0)
        return FormatText(GetStr(341), trimmed);
    return {};
}

// Returns null when the target list already has that name and group. The caller owns the copy, and
// the list itself is not extended. A detached copy is not written to the database.
std::unique_ptr<TQVX_Fiducial> CopyReferencePoint(TXNV_Database* db, const TQVX_Fiducial& source, const FiducialList& target,
                                                  bool detached) {
    for (const auto& p : target)
        if (p->Name == source.Name && p->GroupName == source.GroupName) return nullptr;
    auto copy = std::make_unique<TQVX_Fiducial>(db);
    copy->Assign(source);
    if (!detached && db) {
        ScopedTransaction t(*db);
        // Group ids differ from one database to another, so the id is looked up by name in this
        // one.
        copy->GroupID = TQVX_Fiducial::GetGroupID(db, copy->GroupName);
        // The source's PointID is no key in this store.
        copy->ID = -1;
        copy->Write();
        t.Commit();
    }
    return copy;
}

}  // namespace qvx
