// Project and parameter rows the map windows' tests start from: layer rows,
// a dynamic layer of points, a field object of points, interface texts.
#pragma once

#include "core/ProgramDatabase.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace maprows {

inline void AddLayer(qvx::TXNV_Database& project, int32_t layerID, const std::string& name, int type) {
    project.ExecuteBound("INSERT INTO Layers (LayerID, LayerName, Type) VALUES (?, ?, ?)", {layerID, name, type});
}

// A dynamic layer (type 0, first in order) of named points at earth-centred
// X, Y, Z in metres, each an active (4) object of one coordinate row; the
// layer's ID.
inline int32_t AddPointLayer(qvx::TXNV_Database& project, const std::string& name,
                             const std::vector<std::pair<std::string, std::array<double, 3>>>& points) {
    project.ExecuteBound("INSERT INTO Layers (LayerName, Type, Num) VALUES (?, 0, 0)", {name});
    dao::Variant v;
    project.QueryValue("SELECT MAX(LayerID) FROM Layers", {}, 0, v);
    const int32_t layerID = v.AsInt32();
    for (const auto& [point, xyz] : points) {
        project.ExecuteBound(
            "INSERT INTO Objects (LayerID, ObjectType, ObjectName, ActiveC, LayerStyle) VALUES (?, 0, ?, 4, False)",
            {layerID, point});
        project.QueryValue("SELECT MAX(ObjectID) FROM Objects", {}, 0, v);
        project.ExecuteBound("INSERT INTO Coords (ObjectID, X, Y, Z, CoordType) VALUES (?, ?, ?, ?, 4)",
                             {v.AsInt32(), xyz[0], xyz[1], xyz[2]});
    }
    return layerID;
}

// Field map 1 "M" with layer 5 "L" (type 2) holding object 1 made of field
// points 1, 2, ... "F" at earth-centred X, Y, Z in metres.
inline void AddFieldObjectOfPoints(qvx::TXNV_Database& project, const std::vector<std::array<double, 3>>& points) {
    project.Execute("INSERT INTO AldoraMap (MapID, MapName, MapType) VALUES (1, 'M', -1)");
    AddLayer(project, 5, "L", 2);
    project.Execute("INSERT INTO AldoraObject (ObjectID, MapID, Type, LayerID, ParentID) VALUES (1, 1, 0, 5, 0)");
    int id = 0;
    for (const auto& xyz : points) {
        ++id;
        project.ExecuteBound(
            "INSERT INTO AldoraPoint (PointID, PointName, PointType, ActiveC, StyleID, Recognize) VALUES (?, 'F', 0, 4, 0, -1)",
            {id});
        project.ExecuteBound("INSERT INTO AldoraCoord (PointID, X, Y, Z, CoordType) VALUES (?, ?, ?, ?, 4)",
                             {id, xyz[0], xyz[1], xyz[2]});
        project.ExecuteBound("INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (1, ?, 0)", {id});
    }
}

// Interface text `id` of the parameter database and its translation into a
// language (a Windows language ID, 1049 Russian).
inline void SetText(qvx::TXNV_Database& param, int id, const std::string& text) {
    param.ExecuteBound("UPDATE ResStrings SET IDSTR = ?, TextStr = ? WHERE id = ?", {id, text, id});
}
inline void AddTranslation(qvx::TXNV_Database& param, int language, int id, const std::string& text) {
    param.ExecuteBound("INSERT INTO ResStringsLang (LangId, id, TextStr) VALUES (?, ?, ?)", {language, id, text});
}

}  // namespace maprows
