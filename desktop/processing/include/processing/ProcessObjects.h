// The processing objects of the network side that the manager's lists hold
// besides sites, record sets and vectors: reference points (table
// ReferencePoint, ECEF metres), network edges (table Net, with their end
// nodes), independent loops (table Loop with LoopEdges) and the kinematic
// triangles of a rover processed from several bases (table Triangle).
#pragma once

#include "project/Line.h"
#include "project/Vector.h"

#include <string>
#include <vector>

namespace qvx {

class TQVX_Fiducial : public TQVX_Point {
public:
    explicit TQVX_Fiducial(TXNV_Database* database);
    std::string GetName() const override { return Name; }
    void LoadFields(TXNV_Recordset& rs) override { LoadFromRecordset(rs); }
    void SaveFields(TXNV_Recordset& rs) override;
    // Reads the current row (with GroupName and Present when the query has them) and moves on.
    void LoadFromRecordset(TXNV_Recordset& rs);

    std::string Name, GroupName;
    int32_t GroupID = 0, DatumID = 0, CoordSysID = 0;
    double SX = 0, SY = 0, SZ = 0;
    uint8_t PointType = 0;
    bool Present = false;
};

class TQVX_Edge : public TQVX_Line {
public:
    explicit TQVX_Edge(TXNV_Database* database);
    std::string GetName() const override;
    int IsKinematic() const override { return 0; }
    // Reads the row of the edge query (with the begin and end node columns) and moves on.
    void LoadFields(TXNV_Recordset& rs) override;
    void SaveFields(TXNV_Recordset& rs) override;

    int32_t SolutionID = 0, BegSiteID = 0, EndSiteID = 0, SubNetID = 0;
    uint8_t State = 0;
    bool NodesKnown = false;
    double Beg[3] = {0, 0, 0}, End[3] = {0, 0, 0};
    int EdgeState() const override { return State; }
};

class TQVX_Loop : public TQVX_Line {
public:
    explicit TQVX_Loop(TXNV_Database* database);
    std::string GetName() const override;
    int IsKinematic() const override { return 0; }
    // Consumes the consecutive rows of one LoopID (one edge each).
    void LoadFields(TXNV_Recordset& rs) override;
    void SaveFields(TXNV_Recordset& rs) override {}

    struct Edge {
        int32_t EdgeID = 0, SolutionID = 0;
        int Sign = 1;
    };
    std::vector<Edge> Edges;
};

class TQVX_Triangle : public TQVX_Feature {
public:
    TQVX_Triangle(TXNV_Database* database, int32_t roverRecID, std::vector<std::string> baseIDs);
    std::string GetName() const override;
    void LoadFields(TXNV_Recordset& rs) override;
    void SaveFields(TXNV_Recordset& rs) override;
    // Looks the stored row of this rover and bases up; false when there is none.
    bool FindStored();

    int32_t RoverRecID = 0;
    std::vector<std::string> BaseIDs;
};

}  // namespace qvx
