// What the map trees store for an edited node, on a project copied from the
// template: each write reaches its own row only, texts stay bound, and a
// reordering is all or nothing.
#include "maps/MapTreeEdits.h"

#include "MapsTestHelpers.h"

#include <gtest/gtest.h>

using namespace qvx;

namespace {

class MapTreeEdits : public ProjectFileTest {
protected:
    void Exec(const std::string& sql) { db_->Execute(sql); }
};

// Quotes and SQL in a name are stored as text.
const std::string kOdd = "N'1\"; DROP TABLE Layers; --";

TEST_F(MapTreeEdits, RenamesAndRayValuesReachTheirRowOnly) {
    Exec("INSERT INTO Layers (LayerID, LayerName, Type) VALUES (51, 'a', 0)");
    Exec("INSERT INTO Layers (LayerID, LayerName, Type) VALUES (52, 'b', 0)");
    Exec("INSERT INTO Objects (ObjectID, ObjectName) VALUES (61, 'fan a')");
    Exec("INSERT INTO Objects (ObjectID, ObjectName) VALUES (62, 'fan b')");
    Exec("INSERT INTO DrawFan (FanID, ObjectID, Name, Angle, Distance) VALUES (71, 61, 'r1', 10, 5)");
    Exec("INSERT INTO DrawFan (FanID, ObjectID, Name, Angle, Distance) VALUES (72, 61, 'r2', 20, 6)");

    RenameDynamicLayerRow(*db_, 51, kOdd);
    RenameFanRow(*db_, 62, kOdd);
    StoreRayName(*db_, 72, kOdd);
    StoreRayAngle(*db_, 72, 123.5);
    StoreRayDistance(*db_, 72, 45.25);

    EXPECT_EQ(Sqlite("SELECT LayerName FROM Layers WHERE LayerID IN (51, 52) ORDER BY LayerID"), kOdd + "\nb\n");
    EXPECT_EQ(Sqlite("SELECT ObjectName FROM Objects WHERE ObjectID IN (61, 62) ORDER BY ObjectID"), "fan a\n" + kOdd + "\n");
    EXPECT_EQ(Sqlite("SELECT Name || '|' || Angle || '|' || Distance FROM DrawFan ORDER BY FanID"),
              "r1|10.0|5.0\n" + kOdd + "|123.5|45.25\n");
}

TEST_F(MapTreeEdits, CompositionOrderIsAllOrNothing) {
    Exec("INSERT INTO AldoraMap (MapID, MapName) VALUES (91, 'map')");
    Exec("INSERT INTO AldoraObject (ObjectID, MapID, ObjectName) VALUES (81, 91, 'line')");
    Exec("INSERT INTO AldoraObject (ObjectID, MapID, ObjectName) VALUES (82, 91, 'other')");
    for (int p : {1, 2, 3}) Exec("INSERT INTO AldoraPoint (PointID, PointName) VALUES (" + std::to_string(p) + ", 'p')");
    for (int p : {1, 2, 3})
        Exec("INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (81, " + std::to_string(p) + ", " + std::to_string(p) +
             ")");
    // The same point in another object keeps its own order.
    Exec("INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (82, 3, 1)");

    StoreCompositionOrder(*db_, 81, {{3, 1}, {1, 2}, {2, 3}});
    const std::string order =
        "SELECT group_concat(ObjectID || ':' || PointID || '=' || OrderP) FROM "
        "(SELECT * FROM AldoraComp ORDER BY ObjectID, PointID)";
    EXPECT_EQ(Sqlite(order), "81:1=2,81:2=3,81:3=1,82:3=1\n");

    // The last row refuses its new order: the rows before it go back too.
    Sqlite("CREATE TRIGGER refuse BEFORE UPDATE ON AldoraComp WHEN NEW.PointID = 1 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(StoreCompositionOrder(*db_, 81, {{2, 1}, {3, 2}, {1, 3}}));
    EXPECT_EQ(Sqlite(order), "81:1=2,81:2=3,81:3=1,82:3=1\n");
}

}  // namespace
