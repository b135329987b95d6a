// The window messages that worker threads and windows post to the main
// window and to every form. The numbers are the program's own and are kept
// as they are: other programs and the field link post some of them.
#pragma once

#include <cstdint>

namespace qvx {

// Copy progress of the field-software link, lParam in percent.
inline constexpr uint32_t kMsgLinkProgress = 1124;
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
// Open the pending processed project.
inline constexpr uint32_t kMsgOpenPendingProject = 20353;

}  // namespace qvx
