/*
 * Builds the whole-world box and brings boxes read from the database into a usable form.
 */
#include "crsstore/GeoRect.h"

#include <numbers>

GeoRect GeoRect::World() { return GeoRect{-std::numbers::pi / 2, std::numbers::pi / 2, -std::numbers::pi, std::numbers::pi}; }

void GeoRect::Normalize() {
    // West 3.0 and east -3.0 give east 3.283, a width of 0.283.
    if (east - west < 0) east += 2 * std::numbers::pi;
    if (east - west <= 0 || north - south <= 0) *this = World();
}
