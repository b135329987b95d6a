// The window messages that worker threads and windows post to the main
// window and to every form. The numbers are the program's own and are kept
// as they are: other programs and the field link post some of them.
#pragma once

#include <cstdint>

namespace qvx {

// Copy progress of the field-software link, lParam in percent.
inline constexpr uint32_t kMsgLinkProgress = 1124;
// A receiver file download: a block accepted (wParam the operation id,
// lParam the bytes written so far) and its end (lParam the result code).
inline constexpr uint32_t kMsgDownloadProgress = 20003;
inline constexpr uint32_t kMsgDownloadEnded = 20004;
// The same for an upload (lParam the position reached, then the result code).
inline constexpr uint32_t kMsgUploadProgress = 20006;
inline constexpr uint32_t kMsgUploadEnded = 20007;
// A register entry changed or a receiver dialled in or left (wParam its mount index).
inline constexpr uint32_t kMsgSourceTableChanged = 20008;
// An NMEA position was stored (wParam the NmeaMountPoint ID).
inline constexpr uint32_t kMsgNmeaPositionStored = 20011;
// A receiver that dialled in was identified (wParam its mount index).
inline constexpr uint32_t kMsgReceiverIdentified = 20012;
// The NTRIP data saver stored a record set (wParam its id).
inline constexpr uint32_t kMsgRecordsetSaved = 20201;
// The NTRIP data saver stored a reference point (wParam its id).
inline constexpr uint32_t kMsgReferencePointSaved = 20202;
// The NTRIP data saver stored a site (wParam its id).
inline constexpr uint32_t kMsgSiteSaved = 20203;
// A record set grew (wParam minus its id, lParam its epoch count).
inline constexpr uint32_t kMsgRecordsetUpdated = 20204;
// A record set may be new to the lists (wParam its id).
inline constexpr uint32_t kMsgRecordsetStored = 20205;
// A receiver's event was stored (wParam the EventID, lParam the mount index).
inline constexpr uint32_t kMsgReceiverEvent = 20206;
// Close the project (wParam non-zero: close the databases too).
inline constexpr uint32_t kMsgCloseProject = 20301;
// Field-device data or project objects changed.
inline constexpr uint32_t kMsgFieldDataChanged = 20302;
// The field-object layer was rebuilt.
inline constexpr uint32_t kMsgFieldObjectsRebuilt = 20305;
// The selection of objects on the map changed.
inline constexpr uint32_t kMsgMapSelectionChanged = 20306;
// The language, the unit or the display coordinate system changed.
inline constexpr uint32_t kMsgDisplaySettingsChanged = 20307;
// Solutions or network results changed.
inline constexpr uint32_t kMsgSolutionsChanged = 20310;
// Reload the objects of every object layer.
inline constexpr uint32_t kMsgReloadObjectLayers = 20311;
// The project changed: update the database-size indicator.
inline constexpr uint32_t kMsgProjectChanged = 20315;
// Reload the field points compared with the sites (their selection cleared).
inline constexpr uint32_t kMsgReloadFieldPoints = 20317;
// The map's readout coordinate system changed.
inline constexpr uint32_t kMsgReadoutCoordSysChanged = 20318;
// Open the pending processed project.
inline constexpr uint32_t kMsgOpenPendingProject = 20353;

}  // namespace qvx
