// Fan processing: a fan whose rays end at known points resects its own
// position (least squares on its plane position and orientation); a fan
// layer whose fans stand at known positions intersects the targets their
// rays name (rays of different fans with the same name, letter case aside,
// meet at one point). Results become points of a new dynamic layer. The
// computation runs in a local oblique stereographic plane about the mean of
// the points involved; distances in metres, angles in degrees.
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <string>

namespace qvx {

class TQMV_DrawLayers;
class TQMV_Fan;

// The accuracies and tolerance of a fan layer, table DrawFanSettings.
class TQVX_FanSettings {
public:
    TQVX_FanSettings(TXNV_Database* database, int32_t elementID);
    void Load();
    void Save();

    int32_t SettingsID = 0;
    int32_t ElementID = 0;
    double AccAngle = 0.1;     // degrees
    double AccDistance = 0.1;  // metres
    double Tolerance = 0.1;    // metres

private:
    TXNV_Database* db_ = nullptr;
};

// Runs the whole computation in its constructor: with a fan, single-fan
// processing of that fan; without, network processing of the layer. Every
// stop shows its message and writes nothing.
class TQVX_ProcessFans {
public:
    TQVX_ProcessFans(TQMV_DrawLayers& layer, TQMV_Fan* fan);

    // What the run ended with (also shown as the last message).
    bool Solved = false;
    double Rms = 0;
    std::string LastMessage;
};

}  // namespace qvx
