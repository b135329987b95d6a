/*
 * Clears the stored results of a network adjustment from the project database inside one
 * transaction, and builds the status text of an edge table. The deletion first detaches stops and
 * empties the result tables, then gives sites back their earlier snap state, and last rewrites the
 * coordinates of sites snapped to reference points.
 */
#include "adjustment/NetworkCommands.h"

#include "adjustment/Loops.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "core/Transaction.h"

#include <cmath>
#include <vector>

namespace qvx {

void ReleaseStopsFromNodes(TXNV_Database& db) {
    db.Execute("UPDATE [Stops] SET SnapedObjType = 0, SnapID = 0 WHERE SnapedObjType = 3");
}

void EnableAllSolutionsForAdjust(TXNV_Database& db) {
    db.Execute("UPDATE [Solution] SET EnableForAdjust = TRUE WHERE VectorType = 0");
}

void DeleteNetworkResults(TXNV_Database& db) {
    ScopedTransaction tx(db);
    ReleaseStopsFromNodes(db);
    db.Execute("DELETE FROM [Node] WHERE IsStop = True");
    db.Execute("DELETE FROM [Net]");
    db.Execute("DELETE FROM [Loop]");
    db.Execute("DELETE FROM [LoopEdges]");
    db.Execute("DELETE FROM [Node]");
    db.Execute("UPDATE [Site] SET EllipseA = 0, EllipseB = 0, EllipseAngle = 0, EllipseHeight = 0");
    // Restoring comes before the query below, so a site whose old type is 1, 6 or 7 also gets its
    // point's position back.
    db.Execute("UPDATE [Site] SET SnapedObjType = OldSnapedObjType, SnapID = OldSnapID WHERE SnapedObjType = 3");
    // A site snapped to a reference point stands at the point again, not
    // where the adjustment moved it: the next adjustment holds it there.
    std::vector<std::pair<int32_t, int32_t>> snapped;  // site, point
    {
        auto rs = db.OpenRecordset("SELECT SiteID, SnapID FROM [Site] WHERE SnapedObjType IN (1, 6, 7)");
        for (; !rs->Eof(); rs->MoveNext()) snapped.push_back({rs->GetInteger("SiteID"), rs->GetInteger("SnapID")});
    }
    for (auto [site, point] : snapped) {
        adj::Vec3 p{};
        // A point with no position found, or with a non-finite coordinate, leaves its site's
        // coordinates unchanged.
        if (ReferencePosition(db, point, p) && std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
            db.ExecuteBound("UPDATE [Site] SET X = ?, Y = ?, Z = ? WHERE SiteID = ?", {p[0], p[1], p[2], site});
    }
    tx.Commit();
}

namespace {

std::string Grouped(int n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    if (n < 1000 && n > -1000) return std::to_string(n);
    std::string out;
    // Length of the leading group: 1234567 has seven digits, so lead is 1 and spaces fall before
    // indexes 1 and 4, giving 1 234 567.
    const int lead = static_cast<int>(digits.size()) % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (static_cast<int>(i) - lead) % 3 == 0) out += ' ';
        out += digits[i];
    }
    return (n < 0 ? "-" : "") + out;
}

}  // namespace

std::string EdgeTableStatus(int current, int count, int selected) {
    std::string s = count > 0 ? GetStr(368) + " " + Grouped(current) + " " + GetStr(531) + " " + Grouped(count) : GetStr(157);
    return s + " (" + Grouped(selected) + ")";
}

}  // namespace qvx
