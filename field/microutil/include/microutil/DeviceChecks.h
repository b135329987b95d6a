// Recognises the device the field software runs on. A Linux PC is none of
// the field devices; tests can say otherwise through the testing hooks.
#pragma once

// True on the maker's field controller (its registry carries "System\ZPK\Version");
// worked out once a process.
bool IsFieldControllerDevice();
// Screens of 480 x 800 and 800 x 480 pixels.
bool IsArcher2Device();
bool IsAldoraKQVDevice();

// No display scaling applies: values come back unchanged.
int GetDPIDependValue(int value);
int GetDPIDependValueX(int value);
int GetDPIDependValueY(int value);
bool IsDPIDepends();

namespace microutil::testing {
// -1 returns to the real answer.
void SetFieldControllerDevice(int present);
// Screen size the device tests see; 0 x 0 (no screen) by default.
void SetScreenSize(int width, int height);
}  // namespace microutil::testing
