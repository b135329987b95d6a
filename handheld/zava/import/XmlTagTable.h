// Element names and "type" values of the project exchange document mapped
// to numeric tags; tags below 33 are the engine's object types. Names are
// compared exactly (case matters).
#pragma once

namespace zava {

namespace tag {
constexpr int Unknown = 0;
constexpr int Point = 1, Layer = 2, CoordSys = 3, ParcelPolyline = 5, ParcelPolygon = 6, Style = 12, Curve = 22,
              CompositeTrajectory = 23, CompositePolyline = 27, CompositePointSet = 29, CoordinateSystems = 34, Folder = 35,
              Map = 36, Placemark = 37, Receiver = 38, Polygon = 39, Polyline = 40, Classifier = 41, SymbolStyle = 42, ID = 43,
              Code = 44, Description = 45, Attributes = 46, Png = 48, Number = 49, Name = 50;
}  // namespace tag

// The tag of a name; tag::Unknown for a null or unlisted name.
int XmlTag(const char* name);

}  // namespace zava
