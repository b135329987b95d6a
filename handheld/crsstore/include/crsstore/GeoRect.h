// A latitude and longitude box in radians (south, north, west, east), as the
// CRS database stores areas of use; all zero when default-constructed.
#pragma once

struct __attribute__((visibility("default"))) GeoRect {
    double south = 0.0;
    double north = 0.0;
    double west = 0.0;
    double east = 0.0;

    // South -pi/2, north pi/2, west -pi, east pi.
    static GeoRect World();
    // An east below the west crosses the 180 degree meridian and gains 2 pi;
    // a box without positive width or height then becomes the whole world.
    void Normalize();
};
