// The processing objects of the network side that the manager's lists hold
// besides sites, record sets and vectors: reference points (table
// ReferencePoint, ECEF metres), network edges (table Net, with their end
// nodes), independent loops (table Loop with LoopEdges) and the kinematic
// triangles of a rover processed from several bases (table Triangle).
#pragma once

#include "project/Line.h"
#include "project/Vector.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_YQVCoordSys;

// A reference point (control point) of the project or of the program's
// library in the parameter database: earth-centred WGS 84 X, Y, Z at its own
// epoch, the same point in its coordinate system (EX, EY, EZ), a-priori
// sigmas and covariances, a velocity, and the constraint it gives (Type 0
// plane and height, 1 plane, 2 height).
class TQVX_Fiducial : public TQVX_Point {
public:
    explicit TQVX_Fiducial(TXNV_Database* database);
    ~TQVX_Fiducial() override;
    std::string GetName() const override { return Name; }
    void LoadFields(TXNV_Recordset& rs) override { LoadFromRecordset(rs); }
    void SaveFields(TXNV_Recordset& rs) override { SaveToRecordset(rs); }
    // Reads the current row (with GroupName and Present when the query has them) and moves on.
    void LoadFromRecordset(TXNV_Recordset& rs);
    void SaveToRecordset(TXNV_Recordset& rs);
    // Every value of another point (its coordinate system is rebuilt from the text).
    void Assign(const TQVX_Fiducial& other);

    // The position at the project's reference epoch: moved by the velocity
    // from Epoch when both epochs are set; X, Y, Z stay the stored values.
    double GetX() const override;
    double GetY() const override;
    double GetZ() const override;
    QImage GetImage() const override;

    // The point's coordinate system, built on first use from CoordSysDatum
    // (WGS 84 geodetic when the point has none); null when no builder is installed.
    TQVX_YQVCoordSys* GetCoordSys();
    void SetCoordSysText(const std::string& text);
    const std::string& CoordSysText() const { return CoordSysDatum; }

    void CopyToGISLayer(TGISTarget& target) override;
    void ExportToShapeExporter(TQVX_ShapePointExporter& e) override;
    void ExportToDXF(TQVX_DxfExporter& e) override;
    void ExportToText(TQVX_GisTextExporter& e) override;

    // The GroupID of a group name, the group added when the database has
    // none of that name; -1 without a database.
    static int32_t GetGroupID(TXNV_Database* database, const std::string& groupName);
    // The menu image, picture and text of a type (other values as type 0).
    static int ImageIndexOfType(int type);
    static QImage ImageOfType(int type);
    static std::string TypeText(int type);
    // The project's reference epoch the getters use (0 without a project).
    static double ProjectReferenceEpoch();

    std::string Name, GroupName;
    int32_t GroupID = 0, DatumID = 0, CoordSysID = 0;
    double SX = 0, SY = 0, SZ = 0, SXY = 0, SXZ = 0, SYZ = 0;
    double EX = 0, EY = 0, EZ = 0;
    std::string GeoidName;
    double V[3] = {0, 0, 0};  // metres a year
    double Epoch = 0;         // decimal year of X, Y, Z; 0 or less: none
    uint8_t PointType = 0;
    bool Present = false;

private:
    std::string CoordSysDatum;
    std::shared_ptr<TQVX_YQVCoordSys> coordSys_;
};

// Builds a reference point's coordinate system from its CoordSys text (the
// point's name for the message shown when it has none); the coordinate-system
// layer installs it at start-up, tests install doubles.
using FiducialCoordSysBuilder =
    std::function<std::shared_ptr<TQVX_YQVCoordSys>(const std::string& pointName, const std::string& coordSysText)>;
void SetFiducialCoordSysBuilder(FiducialCoordSysBuilder builder);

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
    // The adjusted vector, its residuals, sigmas, correlations, redundancy and relative ellipse.
    double dX = 0, dY = 0, dZ = 0, RX = 0, RY = 0, RZ = 0;
    double SX = 0, SY = 0, SZ = 0, CXY = 0, CXZ = 0, CYZ = 0, Redundancy = 0;
    double EllipseA = 0, EllipseB = 0, EllipseAngle = 0, EllipseHeight = 0;
    double Beg[3] = {0, 0, 0}, End[3] = {0, 0, 0};
    int EdgeState() const override { return State; }
    // One two-point line from the begin to the end node; nothing while the nodes are unknown.
    void ExportMITAB(MapInfoLayer& layer, const TXNV_LayerProps& style) override;
    bool ExportShape(shape::ShapeWriter& shp, shape::TableWriter& dbf, int record) override;
};

class TQVX_Loop : public TQVX_Line {
public:
    explicit TQVX_Loop(TXNV_Database* database);
    std::string GetName() const override;
    int IsKinematic() const override { return 0; }
    // Consumes the consecutive rows of one LoopID (one edge each).
    void LoadFields(TXNV_Recordset& rs) override;
    void SaveFields(TXNV_Recordset& rs) override {}

    // An edge of the loop: its solution, and the network's edge of that
    // solution when the network is adjusted (EdgeID 0 before: the loops of a
    // loop test alone have none); the solution's sites and its vector's length.
    struct Edge {
        int32_t EdgeID = 0, SolutionID = 0;
        int Sign = 1;
        int32_t BegSiteID = 0, EndSiteID = 0;
        double Length = 0;
    };
    std::vector<Edge> Edges;
    // The closure (signed components), the loop's edge count and its verdict.
    double SX = 0, SY = 0, SZ = 0;
    int32_t EdgeCount = 0;
    bool IsBad = false;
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
