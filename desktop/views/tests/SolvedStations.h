// The two stations of 2005 day 92 with their vector processed: two
// solutions and a stop with single-point solutions, for the vector tree's
// filters and the snapping dialog.
#pragma once

#include "TwoStations.h"
#include "core/GeoRoutines.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"
#include "views/TreeNode.h"

#include <cmath>
#include <string>
#include <vector>

namespace viewstest {

using namespace qvx;

inline std::vector<std::string> Captions(const TQVX_TreeNode& n) {
    std::vector<std::string> v;
    for (auto& c : n.Children) v.push_back(c->Caption);
    return v;
}

// The vector of the two stations with two solutions (the second one named),
// a stop on its second record set and three single-point solutions of the
// stop: of solution 1, of solution 2 and of none; one more of another stop.
struct SolvedStations : managertest::TwoStations {
    SolvedStations() {
        props.ProjectName = "Day92";
        v = static_cast<TQVX_Vector*>(manager->Vectors().Items(0));
        base = v->Rec1->GetSite();
        rover = v->Rec2->GetSite();
        // Baseline from the sites' positions; the second is 3 m east and 5 m
        // up of the rover (local unit vectors at the rover's latitude and
        // longitude), so its distance at the end point's height is 3 m.
        const double dx = rover->X - base->X, dy = rover->Y - base->Y, dz = rover->Z - base->Z;
        double lat = 0, lon = 0, h = 0;
        XYZToBLH(rover->X, rover->Y, rover->Z, &kWGS84, lat, lon, h);
        const double b = lat * M_PI / 180, l = lon * M_PI / 180;
        east = {-std::sin(l), std::cos(l), 0};
        up = {std::cos(b) * std::cos(l), std::cos(b) * std::sin(l), std::sin(b)};
        const Vec3 off{3 * east[0] + 5 * up[0], 3 * east[1] + 5 * up[1], 3 * east[2] + 5 * up[2]};
        Exec("INSERT INTO Solution (VectorID, dX, dY, dZ, VectorType, Visible) VALUES (?, ?, ?, ?, 0, TRUE)",
             {v->ID, dx, dy, dz});
        s1 = Id("SELECT Max (SolutionID) FROM Solution");
        Exec("INSERT INTO Solution (VectorID, Name, dX, dY, dZ, VectorType, Visible) VALUES (?, 'Mine', ?, ?, ?, 0, TRUE)",
             {v->ID, dx + off[0], dy + off[1], dz + off[2]});
        s2 = Id("SELECT Max (SolutionID) FROM Solution");
        // The stop stands 4 m east of the rover site.
        Exec("INSERT INTO Stops (StopName, StopRecID, X, Y, Z) VALUES ('P1', ?, ?, ?, ?)",
             {v->Rec2->ID, rover->X + 4 * east[0], rover->Y + 4 * east[1], rover->Z + 4 * east[2]});
        stop = Id("SELECT Max (StopID) FROM Stops");
        Exec("INSERT INTO Stops (StopName, StopRecID, X, Y, Z) VALUES ('P2', ?, ?, ?, ?)",
             {v->Rec2->ID, rover->X, rover->Y, rover->Z});
        other = Id("SELECT Max (StopID) FROM Stops");
        auto sng = [&](int parent, int stopId, double east_m) {
            Exec(
                "INSERT INTO SNG_Solution (ParentSolutionID, VectorID, StopID, dX, dY, dZ, Visible) VALUES (?, ?, ?, ?, ?, ?, "
                "TRUE)",
                {parent, v->ID, stopId, dx + east_m * east[0], dy + east_m * east[1], dz + east_m * east[2]});
        };
        sng(s1, stop, 4);    // at the stop: 0.00 m
        sng(s2, stop, 1.5);  // 2.50 m short of it
        sng(0, stop, 0);     // no parent: 4.00 m
        sng(s1, other, 0);
        manager->LoadStops();
        manager->LoadSolutions();
        manager->LoadSngSolutions();
    }
    TQVX_Stop* Stop(int id) { return static_cast<TQVX_Stop*>(manager->Stops().FindByID(id)); }
    TQVX_Vector* v = nullptr;
    TQVX_Site *base = nullptr, *rover = nullptr;
    Vec3 east{}, up{};
    int s1 = 0, s2 = 0, stop = 0, other = 0;
};

}  // namespace viewstest
