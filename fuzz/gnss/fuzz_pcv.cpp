// Calibration texts and grid dimensions of any content: parsing refuses or
// gives exactly the announced values, and interpolation never reads
// outside the grid.
#include "gnss/Antenna.h"

#include <cmath>
#include <cstdlib>
#include <vector>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    qvx::TQVX_Antenna a;
    a.CalibrType = 1;
    qvx::TAntennaCalibration& c = a.Calibration(1, 0);
    c.nzen = data[0] % 24;
    c.nazi = data[1] % 8;
    c.zen1 = data[2] % 30;
    c.dzen = data[3] % 10;
    c.zen2 = c.zen1 + c.dzen * (c.nzen > 0 ? c.nzen - 1 : 0);
    c.azi1 = data[4] % 90;
    c.dazi = data[5] % 120;
    const double az = data[6] * 3.0 - 200, el = data[7] * 0.8 - 20;
    const std::string_view text(reinterpret_cast<const char*>(data + 8), size - 8);
    const size_t split = text.find('\n');
    const std::string_view noazi = text.substr(0, split), grid = split == text.npos ? "" : text.substr(split + 1);
    std::vector<double> values;
    if (!qvx::ParseCalibrationValues(noazi, static_cast<size_t>(c.nzen), values)) return 0;
    if (values.size() != static_cast<size_t>(c.nzen)) std::abort();
    c.noazi = values;
    if (c.nazi > 0 && qvx::ParseCalibrationValues(grid, static_cast<size_t>(c.nazi * c.nzen), values)) {
        if (values.size() != static_cast<size_t>(c.nazi * c.nzen)) std::abort();
        c.pcv.assign(static_cast<size_t>(c.nazi), {});
        for (size_t i = 0; i < static_cast<size_t>(c.nazi); ++i)
            c.pcv[i].assign(values.begin() + static_cast<long>(i * c.nzen), values.begin() + static_cast<long>((i + 1) * c.nzen));
    }
    if (!a.SelectFrequency(1, 2)) return 0;
    try {
        (void)a.InterpolatePcv(az * M_PI / 180, el * M_PI / 180);
    } catch (const std::out_of_range&) {
        // an incomplete grid is refused, never read past
    }
    return 0;
}
