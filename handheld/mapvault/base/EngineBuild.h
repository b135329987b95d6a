// Which engine a build of these sources is. The desktop's engine works on
// the PC's registry and on the connected handheld's; the handheld's engine,
// linked into the agent that runs there, has only its own registry, declares
// the database versions of the handheld's field software and gives up on a
// locked database sooner, since the field software holds its maps open.
// Both read and write the same map and catalogue files: the version a
// handheld's engine declares is what the link matches against the
// handheld's own versions when it chooses the agent to install.
#pragma once

namespace q7kdatabase::engine {

#ifdef MAPVAULT_DEVICE_BUILD
inline constexpr bool kDeviceBuild = true;
inline constexpr int kLockWaitMs = 500;
#else
inline constexpr bool kDeviceBuild = false;
inline constexpr int kLockWaitMs = 5000;
#endif
// The map database version the handheld's engine declares.
inline constexpr const char* kDeviceMapDBVersion = "150702";

}  // namespace q7kdatabase::engine
