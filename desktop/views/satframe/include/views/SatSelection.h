// The satellite selection record of the satellite frames (systems, the
// satellite numbers that may be shown, one status byte a number) with its
// loads and the user's toggles, and the bars of the satellite time line:
// each satellite's tracking intervals coloured by status, touching
// intervals of one colour joined, the parts outside the processing window
// red, and a click snapped to the sampling interval.
#pragma once

#include "gnss/SatArray.h"
#include "gnss/SatelliteSlots.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qvx {

enum SatStatus : uint8_t { ssObserved = 0x02, ssUnhealthy = 0x04, ssUsed = 0x08, ssExcluded = 0x10, ssForbidden = 0x20 };

// Bit n = system index n: the program settings' defaults.
constexpr uint16_t kDefaultImportSystems = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 7) | (1u << 8);
constexpr uint16_t kDefaultSatCalcTypes = (1u << 1) | (1u << 2);

// Whether a satellite number is one the frame shows: 1-69, 71-158 (SBAS to S58), 159-191 (BeiDou C31-C63),
// 193-202 (QZSS), 211-254.
bool IsShownSatNumber(int number);

struct RSatSelection {
    uint16_t Systems = 0;
    gnss::models::SatSet Shown;
    std::array<uint8_t, 256> Status{};

    // Every number of the import systems, excluded when its system is not calculated.
    void LoadDefaults(uint16_t importSystems = kDefaultImportSystems, uint16_t satCalcTypes = kDefaultSatCalcTypes);
    // The satellites of an array (observed, with their flags), systems limited to the calculated ones.
    void LoadSatellites(const TQVX_SatArrayNew& sats, uint16_t satCalcTypes = kDefaultSatCalcTypes);
    // The systems that get a box: in the set and with shown numbers.
    std::vector<int> VisibleSystems() const;
    // A click on a satellite: excluded ones come back, others are excluded and lose "forbidden".
    uint8_t ToggleExcluded(int number);
    // "Forbidden" only for an observed satellite that is not excluded; false when refused.
    bool ToggleForbidden(int number);
    gnss::models::SatSet CheckedSats() const;
};

// The icon of a status byte: 0 not observed, 4 excluded, 3 not used, 2 unhealthy, 5 forbidden, else 1.
int SatStatusIcon(uint8_t status);

enum class BarColour : uint8_t { Green, Red, Blue, Orange, Silver };

struct RTimeLineBar {
    int Row = 0;  // -1 the "All" row, else the satellite's index in the array
    int64_t Begin = 0, End = 0;
    BarColour Colour = BarColour::Green;
    bool Labelled = false;
};

struct RTimeLineInput {
    int64_t DataBegin = 0, DataEnd = 0;      // the vector's data span
    int64_t WindowBegin = 0, WindowEnd = 0;  // the processing window
    int64_t Step = 0;                        // bars are drawn s/10 short of each end
    int ElevationThreshold = 0;
};

// The bars of every satellite of the array (and the "All" row), clipped to the window.
std::vector<RTimeLineBar> TimeLineBars(const TQVX_SatArrayNew& sats, const RTimeLineInput& input);

// A click at x seconds on row y: the GPS time snapped to the interval and the
// row; none for a row below -1 or beyond the satellites, or no interval.
struct RTimeLineClick {
    int64_t Time = 0;
    int Row = 0;
};
std::optional<RTimeLineClick> SnapTimeLineClick(double xSeconds, double y, int64_t interval, int satelliteCount);

}  // namespace qvx
