/*
 * Answers which device the program runs on from a settable override and a settable screen size,
 * and passes DPI-dependent values through unscaled.
 */
#include "microutil/DeviceChecks.h"

#include <atomic>

namespace {

// A negative value means no override and leaves the answer to detection; 0 forces false and a
// positive value forces true.
std::atomic<int> g_deviceOverride{-1};
std::atomic<int> g_screenWidth{0};
std::atomic<int> g_screenHeight{0};

// The registry key exists only on the field controller's own system; no Linux
// machine carries it.
bool DetectFieldControllerKey() { return false; }

}  // namespace

bool IsFieldControllerDevice() {
    const int o = g_deviceOverride.load();
    if (o >= 0) return o != 0;
    static const bool present = DetectFieldControllerKey();
    return present;
}

// Both sizes start at 0, so neither screen check holds until SetScreenSize is called.
bool IsArcher2Device() { return g_screenWidth == 480 && g_screenHeight == 800; }
bool IsAldoraKQVDevice() { return g_screenWidth == 800 && g_screenHeight == 480; }

int GetDPIDependValue(int value) { return value; }
int GetDPIDependValueX(int value) { return value; }
int GetDPIDependValueY(int value) { return value; }
bool IsDPIDepends() { return false; }

namespace microutil::testing {
void SetFieldControllerDevice(int present) { g_deviceOverride = present; }
void SetScreenSize(int width, int height) {
    g_screenWidth = width;
    g_screenHeight = height;
}
}  // namespace microutil::testing
