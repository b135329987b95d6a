// Project rows the receiver windows' tests start from: NMEA layers with
// their settings and positions, sites snapped to them, receivers and the
// files already downloaded from them.
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <string>

namespace receiverrows {

// A dynamic layer (type 0) of an NMEA stream.
inline void AddNmeaLayer(qvx::TXNV_Database& project, int32_t layerID, const std::string& name) {
    project.ExecuteBound("INSERT INTO Layers (LayerID, LayerName, Type) VALUES (?, ?, 0)", {layerID, name});
}

// Layer 5's stream settings: receiver MNT, not snapped, alarm limits of
// 0.03 m north and 0.5 m east and up, and the program the alarm runs.
inline void AddAlarmSettingsOfLayer5(qvx::TXNV_Database& project) {
    project.Execute(
        "INSERT INTO NmeaProps (LayerID, ReceiverName, ActiveC, SnapID, AlarmN, AlarmE, AlarmU, "
        "FileNames) VALUES (5, 'MNT', 0, 0, 0.03, 0.5, 0.5, '/opt/alarm/run.sh')");
}

// A position of layer 5 at GPS second `t` with its earth-centred X, Y, Z
// in metres.
inline void AddLayer5Position(qvx::TXNV_Database& project, const std::string& name, double t, double x, double y, double z) {
    project.ExecuteBound("INSERT INTO Objects (LayerID, ObjectName, Time, State) VALUES (5, ?, ?, 1)", {name, t});
    dao::Variant id;
    project.QueryValueBound("SELECT Max(ObjectID) FROM Objects", {}, 0, id);
    project.ExecuteBound("INSERT INTO Coords (ObjectID, X, Y, Z) VALUES (?, ?, ?, ?)", {id.AsInt32(), x, y, z});
}

// A site standing where an object's coordinate row is; the site's ID.
inline int32_t AddSiteAtObject(qvx::TXNV_Database& project, const std::string& name, int32_t objectID) {
    project.ExecuteBound("INSERT INTO Site (SiteName) VALUES (?)", {name});
    dao::Variant site;
    project.QueryValueBound("SELECT Max(SiteID) FROM Site", {}, 0, site);
    project.ExecuteBound(
        "UPDATE Site SET X = (SELECT X FROM Coords WHERE ObjectID = ?), Y = (SELECT Y FROM Coords "
        "WHERE ObjectID = ?), Z = (SELECT Z FROM Coords WHERE ObjectID = ?) WHERE SiteID = ?",
        {objectID, objectID, objectID, site.AsInt32()});
    return site.AsInt32();
}

// Layer 5's positions shown relative to a site (display mode 10).
inline void SnapLayer5ToSite(qvx::TXNV_Database& project, int32_t siteID) {
    project.ExecuteBound("UPDATE NmeaProps SET ActiveC = 10, SnapID = ? WHERE LayerID = 5", {siteID});
}

inline void SetLayer5Receiver(qvx::TXNV_Database& project, const std::string& name) {
    project.ExecuteBound("UPDATE NmeaProps SET ReceiverName = ? WHERE LayerID = 5", {name});
}

// A receiver of that serial number; its ID.
inline int32_t AddReceiver(qvx::TXNV_Database& project, const std::string& number) {
    project.ExecuteBound("INSERT INTO Receiver (ReceiverNumber) VALUES (?)", {number});
    dao::Variant rid;
    project.QueryValueBound("SELECT Max(ReceiverID) FROM Receiver", {}, 0, rid);
    return rid.AsInt32();
}

// A file downloaded from a receiver, with the name, size and time the
// receiver listed it under.
inline void AddDownloadedFile(qvx::TXNV_Database& project, const std::string& fileName, int32_t receiverID,
                              const std::string& original, int size, const dao::Variant& time) {
    project.ExecuteBound(
        "INSERT INTO RinexFiles (FileName, ReceiverID, OriginalFileName, OriginalFileSize, OriginalFileTime) "
        "VALUES (?, ?, ?, ?, ?)",
        {fileName, receiverID, original, size, time});
}

}  // namespace receiverrows
