// The busy (hourglass) cursor of running processes in a window application.
#pragma once

namespace qvx {

// Installs the override cursor of Qt as the cursor of TQVX_Process.
void InstallBusyCursorHooks();

}  // namespace qvx
