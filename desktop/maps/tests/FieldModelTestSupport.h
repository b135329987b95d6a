// The field-data fixture of the field-object model tests and benchmark: two
// receivers and the Work maps, five layers, an alignment, parcels and 1000
// points, written row by row into the project's field tables.
#pragma once

#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "maps/FieldObjectLists.h"

#include <string>
#include <vector>

namespace fieldfixture {

// Earth-centred X, Y, Z of a latitude and longitude (WGS 84, height 100 m).
inline std::array<double, 3> Xyz(double lat, double lon) {
    double x = 0, y = 0, z = 0;
    qvx::BLHToXYZ(lat, lon, 100.0, nullptr, x, y, z);
    return {x, y, z};
}

// Latitude and longitude of fixture point i (1 .. 1000): a grid of 40 by 25
// in the degree square of 50 N, 10 E.
inline std::pair<double, double> LatLon(int i) { return {50.0 + ((i - 1) / 40) * 0.04, 10.0 + ((i - 1) % 40) * 0.025}; }

inline void Point(qvx::TXNV_Database& db, int id, const std::string& name, int type = 0, int activeC = 4) {
    db.ExecuteBound(
        "INSERT INTO AldoraPoint (PointID, PointName, PointType, ActiveC, SiteBaseID, StyleID, Comment, Time) "
        "VALUES (?, ?, ?, ?, 0, 0, '', 1000)",
        {id, name, type, activeC});
}

inline void Coord(qvx::TXNV_Database& db, int pointID, int type, const std::array<double, 3>& c) {
    db.ExecuteBound("INSERT INTO AldoraCoord (PointID, X, Y, Z, CoordType) VALUES (?, ?, ?, ?, ?)",
                    {pointID, c[0], c[1], c[2], type});
}

inline void Object(qvx::TXNV_Database& db, int id, int mapID, int type, int layerID, const std::string& name, int parent = 0) {
    db.ExecuteBound("INSERT INTO AldoraObject (ObjectID, MapID, Type, LayerID, ObjectName, ParentID) VALUES (?, ?, ?, ?, ?, ?)",
                    {id, mapID, type, layerID, name, parent});
}

inline void Comp(qvx::TXNV_Database& db, int objectID, int pointID, int order) {
    db.ExecuteBound("INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (?, ?, ?)", {objectID, pointID, order});
}

// Receivers 1 ("R8", serial "SN1") and 2 (no name); maps 1 (receiver 1,
// layers 10 "Roads" and 11 "Trees"), 2 (receiver 2, layers 12 without name
// and 13 "Fences") and 3 (Work, layer 14 "Desk"). Points 1..1000: layer 10
// holds 1..300, 11 301..500, 12 501..700, 13 701..900, 14 901..1000.
// Polylines 1001 and 1002 (layer 11), polygon 1003 (layer 13). Alignment 7
// (type 28, no name) in layer 10 of points 1..5; parcel 20 (type 5, points
// 501..504) in layer 12;
// parcel 21 (type 6, points 701..704) in layer 13; curve 22 (type 22,
// points 301, 342, 303) and curve 23 (type 22, points 304, 305) in layer 11.
inline void Build(qvx::TXNV_Database& db) {
    db.BeginTrans();
    db.Execute("INSERT INTO AldoraReceiverInfo (RID, RName, Comment) VALUES (1, 'R8', 'SN1')");
    db.Execute("INSERT INTO AldoraReceiverInfo (RID, RName, Comment) VALUES (2, '', 'SN2')");
    db.Execute("INSERT INTO AldoraMap (MapID, MapName, MapType) VALUES (1, 'Map A', 1)");
    db.Execute("INSERT INTO AldoraMap (MapID, MapName, MapType) VALUES (2, 'Map B', 2)");
    db.Execute("INSERT INTO AldoraMap (MapID, MapName, MapType) VALUES (3, 'Desk map', -1)");
    for (auto [id, name] :
         std::vector<std::pair<int, std::string>>{{10, "Roads"}, {11, "Trees"}, {12, ""}, {13, "Fences"}, {14, "Desk"}})
        db.ExecuteBound("INSERT INTO Layers (LayerID, LayerName, Type) VALUES (?, ?, 2)", {id, name});
    const struct {
        int object, map, layer, first, last;
    } layers[] = {
        {100, 1, 10, 1, 300}, {101, 1, 11, 301, 500}, {102, 2, 12, 501, 700}, {103, 2, 13, 701, 900}, {104, 3, 14, 901, 1000}};
    for (const auto& l : layers) {
        Object(db, l.object, l.map, 0, l.layer, "");
        for (int i = l.first; i <= l.last; ++i) {
            Point(db, i, "P" + std::to_string(i));
            auto [lat, lon] = LatLon(i);
            Coord(db, i, 4, Xyz(lat, lon));
            Comp(db, l.object, i, 0);
        }
    }
    // Lines and an area.
    Object(db, 110, 1, 1, 11, "");
    Object(db, 111, 2, 2, 13, "");
    for (int id : {1001, 1002, 1003}) {
        Point(db, id, "L" + std::to_string(id), id == 1003 ? 2 : 1);
        for (int v = 0; v < 3; ++v) Coord(db, id, v, Xyz(50.3 + 0.01 * v, 10.2 + 0.02 * v + 0.1 * (id - 1001)));
        Comp(db, id == 1003 ? 111 : 110, id, 0);
    }
    Object(db, 7, 1, 28, 10, "");
    for (int i = 1; i <= 5; ++i) Comp(db, 7, i, i);
    Object(db, 20, 2, 5, 12, "Parcel");
    for (int i = 0; i < 4; ++i) Comp(db, 20, 501 + i, 4 - i);
    Object(db, 21, 2, 6, 13, "Area");
    for (int i = 0; i < 4; ++i) Comp(db, 21, 701 + i, i);
    Object(db, 22, 1, 22, 11, "Curve");
    for (int i = 0; i < 3; ++i) Comp(db, 22, i == 1 ? 342 : 301 + i, i);
    Object(db, 23, 1, 22, 11, "Short curve");
    for (int i = 0; i < 2; ++i) Comp(db, 23, 304 + i, i);
    db.CommitTrans();
}

}  // namespace fieldfixture
