// The own baseline engine's readers of RINEX 2 and 3 observation and GPS,
// GLONASS, Galileo and BeiDou navigation files and of SP3 precise orbits;
// an input both read as observations runs the engine on all four systems
// (a short one also kinematic on the bands it holds),
// with the orbits it holds, and a read orbit is interpolated over its span.
#include "Baseline.h"
#include "Rinex2.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    mzb::ObsFile obs;
    mzb::NavFile nav;
    const bool o = mzb::ParseObs(text, obs, error);
    const bool n = mzb::ParseNav(text, nav, error);
    if (mzb::ParseSp3(text, nav, error)) {
        for (const auto& [sat, records] : nav.Precise) {
            if (records.empty()) continue;
            const double first = records.front().Time, last = records.back().Time;
            mzb::SatelliteState s;
            for (int k = 0; k <= 8; ++k) (void)mzb::SatelliteAtTransmission(nav, sat, first + (last - first) * k / 8, 2.2e7, s);
        }
    }
    if (o && obs.Epochs.size() <= 50) {
        mzb::NavFile none;
        mzb::BaselineOptions options;
        options.Systems = "GREC";
        (void)mzb::ProcessStatic(obs, obs, n || !nav.Precise.empty() ? nav : none, options);
        // a short one also kinematic, on the bands the file holds
        if (obs.Epochs.size() <= 20) {
            options.Frequencies = 0;
            (void)mzb::ProcessKinematic(obs, obs, n || !nav.Precise.empty() ? nav : none, options);
        }
    }
    return 0;
}
