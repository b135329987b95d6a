// An MPR_* element with outside attribute texts: the first byte picks the
// element, the rest is split into attribute values; building, projecting
// and inverting must end without a fault in bounded time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "projections/ProjectionElements.h"

// Turns one input into a projection object and runs it over a fixed set of points. The first byte
// selects the element name, the other bytes become a list of texts, and a lookup callback hands
// those texts to makeProjectionElement by parameter position. When no object comes back the run
// ends there; otherwise forward and inverse are called on it and their results are ignored.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kElements[] = {"MPR_TRANSVERSE_MERCATOR",
                                            "MPR_TRANSVERSE_MERCATOR_MULTIZONE",
                                            "MPR_ALBERS_EQUAL_AREA",
                                            "MPR_OBLIQUE_STEREOGRAPHIC",
                                            "MPR_POLAR_STEREOGRAPHIC_VARIANT_A",
                                            "MPR_OBLIQUE_STEREOGRAPHIC_70",
                                            "MPR_STEREOGRAPHIC_LEBANON",
                                            "MPR_HOTINE_OBLIQUE_MERCATOR",
                                            "MPR_OBLIQUE_MERCATOR_2_POINTS",
                                            "MPR_SWISS_MAP_GRID",
                                            "MPR_LAMBERT_CONIC_CONFORMAL_2SP",
                                            "MPR_LAMBERT_CONIC_NEAR_CONFORMAL",
                                            "MPR_MERCATOR_1SP",
                                            "MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA",
                                            "MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL",
                                            "MPR_CASSINI_SOLDNER",
                                            "MPR_HYPERBOLIC_CASSINI_SOLDNER",
                                            "MPR_STD_SPC83",
                                            "MPR_STD_SPC27",
                                            "MPR_STEREOGRAPHIC_NETHERLANDS",
                                            "MPR_DOUBLE_STEREOGRAPHIC",
                                            "MPR_LAMBERT_CONIC_CONFORMAL_2SP_BELGIUM",
                                            "MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL_V2",
                                            "MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA_SPHERICAL"};
    if (size == 0) return 0;
    // The modulo keeps the index inside the table for any byte: with 24 names, byte 26 gives 26 %
    // 24 = 2, MPR_ALBERS_EQUAL_AREA.
    const char* element = kElements[data[0] % (sizeof kElements / sizeof kElements[0])];
    // Starting with one empty text keeps back() valid before any separator is seen. The bytes
    // 0.5;;7 become "0.5", "" and "7".
    std::vector<std::string> values(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == ';')
            values.emplace_back();
        else
            values.back().push_back(static_cast<char>(data[i]));
    }
    const auto names = SpacialReferencing::projectionParameterNames(element);
    auto object = SpacialReferencing::makeProjectionElement(element, [&](std::string_view name) -> std::optional<std::string> {
        // Texts pair with names by index up to the shorter list, so surplus texts are ignored. An
        // empty text still counts as given, while a name past the last text yields nullopt.
        for (std::size_t i = 0; i < names.size() && i < values.size(); ++i)
            if (names[i] == name) return values[i];
        return std::nullopt;
    });
    if (!object) return 0;
    const double inputs[] = {0.0, 0.7, -1.2, 3.0, 1e6, -4.5e6};
    for (double x : inputs)
        for (double y : inputs) {
            double a, b, c;
            object->forward(x, y, 0, &a, &b, &c);
            // The factor turns 0.7 into 700000 and 1e6 into 1e12, so inverse gets moderate and
            // extreme coordinates.
            object->inverse(x * 1e6, y * 1e6, 0, &a, &b, &c);
        }
    return 0;
}
