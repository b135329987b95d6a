// Project and parameter rows the main window's tests add or change beside
// the program: source-table mount points, site systems and their stations,
// record sets, sites, stops, solutions, network rows and other tables'
// single rows that a test needs in a given state.
#pragma once

#include "core/ProgramDatabase.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mainrows {

// ---- parameter database

// A mount point of the source table (the register of casters and services).
inline void AddMountPoint(qvx::TXNV_Database& param, const std::string& mountpoint, const std::string& host,
                          const std::string& port, const std::string& login, const std::string& password) {
    param.ExecuteBound("INSERT INTO [SourceTable] (Mountpoint, Host, Port, Login, Password) VALUES (?, ?, ?, ?, ?)",
                       {mountpoint, host, port, login, password});
}

// The same, replacing a row of that mount point.
inline void ReplaceMountPoint(qvx::TXNV_Database& param, const std::string& mountpoint, const std::string& host,
                              const std::string& port, const std::string& login, const std::string& password) {
    param.ExecuteBound("DELETE FROM [SourceTable] WHERE Mountpoint = ?", {mountpoint});
    AddMountPoint(param, mountpoint, host, port, login, password);
}

// A visible site system (a network of stations whose files are fetched from
// host/root/dir/fname with the @ patterns), replacing one of that ID. A
// system without `root` leaves the column unset.
struct SiteSystem {
    int id = 0;
    std::string name, host;
    std::optional<std::string> root;
    std::string dir, fname;
};
inline void ReplaceSiteSystem(qvx::TXNV_Database& param, const SiteSystem& s) {
    param.ExecuteBound("DELETE FROM SiteSystem WHERE SysID = ?", {s.id});
    if (s.root)
        param.ExecuteBound(
            "INSERT INTO SiteSystem (SysID, SysName, host, root, dir, fname, [hidden]) VALUES (?, ?, ?, ?, ?, ?, FALSE)",
            {s.id, s.name, s.host, *s.root, s.dir, s.fname});
    else
        param.ExecuteBound("INSERT INTO SiteSystem (SysID, SysName, host, dir, fname, [hidden]) VALUES (?, ?, ?, ?, ?, FALSE)",
                           {s.id, s.name, s.host, s.dir, s.fname});
}

// The link of a site system's station information (a page per station).
inline void AddSiteInfo(qvx::TXNV_Database& param, int systemID, int id, const std::string& comment, const std::string& url) {
    param.ExecuteBound("INSERT INTO SiteInfo (SysID, ID, Comment, Zava) VALUES (?, ?, ?, ?)", {systemID, id, comment, url});
}

// A station of a site system with its coordinates at a reference epoch
// (year): earth-centred X, Y, Z in metres, latitude and longitude in
// degrees, ellipsoidal height in metres.
struct Station {
    std::string name;
    int referenceEpoch = 0;
    std::array<double, 3> xyz{};
    double lat = 0, lon = 0, height = 0;
};
inline void AddStation(qvx::TXNV_Database& param, int systemID, const Station& s) {
    param.ExecuteBound("INSERT INTO Sites (SysId, Site) VALUES (?, ?)", {systemID, s.name});
    dao::Variant id;
    param.QueryValueBound("SELECT Max(ID) FROM Sites", {}, 0, id);
    param.ExecuteBound("INSERT INTO SiteCrd (ID, RefEpoch, X, Y, Z, Lat, Lon, Height) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       {id.AsInt32(), s.referenceEpoch, s.xyz[0], s.xyz[1], s.xyz[2], s.lat, s.lon, s.height});
}

inline void AddLocalGeoid(qvx::TXNV_Database& param, const std::string& name) {
    param.ExecuteBound("INSERT INTO [LocalGeoidHeader] (GeoidName) VALUES (?)", {name});
}

// A visible antenna of the user's own.
inline void AddUserAntenna(qvx::TXNV_Database& param, const std::string& id) {
    param.ExecuteBound("INSERT INTO Antenna (ID, UserDefined, Visible) VALUES (?, True, True)", {id});
}

inline void DeleteLayerProperties(qvx::TXNV_Database& param) { param.Execute("DELETE FROM [LayerProps]"); }

// ---- project database

// The project's comment (its one Project row).
inline void SetProjectComment(qvx::TXNV_Database& project, const std::string& comment) {
    project.ExecuteBound("UPDATE [Project] SET Comment = ?", {comment});
}

// The schema version the file claims.
inline void SetSchemaVersion(qvx::TXNV_Database& db, int version) { db.ExecuteBound("UPDATE Version SET num = ?", {version}); }

inline void AddRecordset(qvx::TXNV_Database& project, int recID, int fileID, const std::string& name, int epochs) {
    project.ExecuteBound("INSERT INTO [Recordset] (RecID, FileID, Name, EpochCount) VALUES (?, ?, ?, ?)",
                         {recID, fileID, name, epochs});
}

inline void SetEpochCount(qvx::TXNV_Database& project, int recID, int epochs) {
    project.ExecuteBound("UPDATE [Recordset] SET EpochCount = ? WHERE RecID = ?", {epochs, recID});
}

// A record set of an imported file holding all of that file's epochs; its ID.
inline int32_t AddRecordsetOfFile(qvx::TXNV_Database& project, int32_t fileID, const std::string& name) {
    project.ExecuteBound("INSERT INTO [Recordset] (FileID, Name) VALUES (?, ?)", {fileID, name});
    dao::Variant rec;
    project.QueryValue("SELECT Max(RecID) FROM [Recordset]", {}, 0, rec);
    project.ExecuteBound("UPDATE [Epochs] SET RecID = ? WHERE FileID = ?", {rec.AsInt32(), fileID});
    return rec.AsInt32();
}

// A site snapped to nothing at earth-centred X, Y, Z in metres.
inline void AddSite(qvx::TXNV_Database& project, int siteID, const std::string& name, double x, double y, double z) {
    project.ExecuteBound("INSERT INTO Site (SiteID, SiteName, X, Y, Z, SnapID, SnapedObjType) VALUES (?, ?, ?, ?, ?, 0, 0)",
                         {siteID, name, x, y, z});
}

// A reference point of a group (made when missing) at earth-centred X, Y, Z
// in metres, as a drop on the project's reference-point page writes it.
inline void AddReferencePoint(qvx::TXNV_Database& project, const std::string& name, const std::string& group, double x, double y,
                              double z) {
    dao::Variant id;
    project.QueryValueBound("SELECT GroupID FROM ReferenceGroup WHERE GroupName = ?", {group}, 0, id);
    if (id.IsNull()) {
        project.ExecuteBound("INSERT INTO ReferenceGroup (GroupName) VALUES (?)", {group});
        project.QueryValue("SELECT Max(GroupID) FROM ReferenceGroup", {}, 0, id);
    }
    project.ExecuteBound("INSERT INTO ReferencePoint (Name, GroupID, X, Y, Z, EX, EY, EZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                         {name, id.AsInt32(), x, y, z, x, y, z});
}

// A stop of a stop-and-go record set at earth-centred X, Y, Z in metres,
// from `begin` to `end` in GPS ticks.
inline void AddStop(qvx::TXNV_Database& project, const std::string& name, int32_t recID, const std::array<double, 3>& xyz,
                    int64_t begin, int64_t end) {
    project.ExecuteBound("INSERT INTO Stops (StopName, StopRecID, X, Y, Z, GPSTimeBeg, GPSTimeEnd) VALUES (?, ?, ?, ?, ?, ?, ?)",
                         {name, recID, xyz[0], xyz[1], xyz[2], dao::Currency{begin}, dao::Currency{end}});
}

// A processed, visible and enabled fixed solution (type 0) of a vector:
// components in metres, sigmas of 2, 2 and 3 mm, correlations 0.1, RMS
// 4 mm, ratio 4; begin and end in GPS seconds.
inline void AddSolution(qvx::TXNV_Database& project, int32_t vectorID, const std::array<double, 3>& d, double begin, double end) {
    project.ExecuteBound(
        "INSERT INTO Solution (VectorID, dX, dY, dZ, SX, SY, SZ, CXY, CXZ, CYZ, RmsResID, ContrastRatio, "
        "EnableForAdjust, VectorType, Visible, GPSTimeBeg, GPSTimeEnd) VALUES (?, ?, ?, ?, 0.002, 0.002, 0.003, 0.1, "
        "0.1, 0.1, 0.004, 4, TRUE, 0, TRUE, ?, ?)",
        {vectorID, d[0], d[1], d[2], begin, end});
}

// A field coordinate system row (name, kind and datum definition text).
inline void AddFieldCoordSys(qvx::TXNV_Database& project, const std::string& name, const std::string& type,
                             const std::string& datum) {
    project.ExecuteBound("INSERT INTO [AldoraCoordSys] (Name, Type, Datum) VALUES (?, ?, ?)", {name, type, datum});
}

// One row each of the adjustment network: an edge from site 1 to site 2, a
// node, a loop of three edges.
inline void AddNetworkRows(qvx::TXNV_Database& project) {
    project.Execute("INSERT INTO [Net] (BegSiteID, EndSiteID) VALUES (1, 2)");
    project.Execute("INSERT INTO [Node] (NodeID, IsStop) VALUES (1, 0)");
    project.Execute("INSERT INTO [Loop] (EdgeCount) VALUES (3)");
}

// The project's reference points replaced by these (name, coordinate system
// and datum IDs).
struct ReferencePoint {
    std::string name;
    int coordSys = 0, datum = 0;
};
inline void ReplaceReferencePoints(qvx::TXNV_Database& project, const std::vector<ReferencePoint>& points) {
    project.Execute("DELETE FROM [ReferencePoint]");
    for (const ReferencePoint& p : points)
        project.ExecuteBound("INSERT INTO [ReferencePoint] (Name, CoordSysID, DatumID) VALUES (?, ?, ?)",
                             {p.name, p.coordSys, p.datum});
}

}  // namespace mainrows
