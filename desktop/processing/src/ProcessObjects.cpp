#include "processing/ProcessObjects.h"


namespace qvx {

namespace {

bool HasColumn(TXNV_Recordset& rs, const char* name) { return rs.Recordset()->FieldIndex(name) >= 0; }

}  // namespace

TQVX_Fiducial::TQVX_Fiducial(TXNV_Database* database) : TQVX_Point(database) { Kind = okReferencePoint; }

void TQVX_Fiducial::LoadFromRecordset(TXNV_Recordset& rs) {
    ID = rs.GetInteger("PointID");
    Name = rs.GetString("Name");
    Comment = rs.GetString("Comment");
    X = rs.GetDouble("X");
    Y = rs.GetDouble("Y");
    Z = rs.GetDouble("Z");
    SX = rs.GetDouble("SX");
    SY = rs.GetDouble("SY");
    SZ = rs.GetDouble("SZ");
    GroupID = rs.GetInteger("GroupID");
    DatumID = rs.GetInteger("DatumID");
    CoordSysID = rs.GetInteger("CoordSysID");
    PointType = static_cast<uint8_t>(rs.GetInteger("Type"));
    if (HasColumn(rs, "GroupName")) GroupName = rs.GetString("GroupName");
    if (HasColumn(rs, "Present")) Present = rs.GetInteger("Present") != 0;
    rs.MoveNext();
}

void TQVX_Fiducial::SaveFields(TXNV_Recordset& rs) {
    rs.SetValue("Name", Name);
    rs.SetValue("Comment", Comment);
    rs.SetValue("X", X);
    rs.SetValue("Y", Y);
    rs.SetValue("Z", Z);
    rs.SetValue("SX", SX);
    rs.SetValue("SY", SY);
    rs.SetValue("SZ", SZ);
    rs.SetValue("GroupID", GroupID);
    rs.SetValue("DatumID", DatumID);
    rs.SetValue("CoordSysID", CoordSysID);
    rs.SetValue("Type", static_cast<int>(PointType));
}

TQVX_Edge::TQVX_Edge(TXNV_Database* database) : TQVX_Line(database) { Kind = okEdge; }

std::string TQVX_Edge::GetName() const { return std::to_string(BegSiteID) + " - " + std::to_string(EndSiteID); }

void TQVX_Edge::LoadFields(TXNV_Recordset& rs) {
    if (HasColumn(rs, "BegNodeID")) {
        NodesKnown = rs.GetInteger("BegNodeID") >= 1 && rs.GetInteger("EndNodeID") > 0;
        rs.GetXYZ("BegNode", Beg);
        rs.GetXYZ("EndNode", End);
    }
    ID = rs.GetInteger("EdgeID");
    BegSiteID = rs.GetInteger("BegSiteID");
    EndSiteID = rs.GetInteger("EndSiteID");
    SolutionID = rs.GetInteger("SolutionID");
    SubNetID = rs.GetInteger("SubNetID");
    State = static_cast<uint8_t>(rs.GetInteger("EdgeType"));
    Points.assign(2, TLinePoint{});
    SetVertex(0, Beg[0], Beg[1], Beg[2], 0);
    SetVertex(1, End[0], End[1], End[2], 0);
    rs.MoveNext();
}

void TQVX_Edge::SaveFields(TXNV_Recordset& rs) {
    rs.SetValue("BegSiteID", BegSiteID);
    rs.SetValue("EndSiteID", EndSiteID);
    rs.SetValue("SolutionID", SolutionID);
    rs.SetValue("SubNetID", SubNetID);
    rs.SetValue("EdgeType", static_cast<int>(State));
}

TQVX_Loop::TQVX_Loop(TXNV_Database* database) : TQVX_Line(database) { Kind = okLoop; }

std::string TQVX_Loop::GetName() const { return "Loop " + std::to_string(ID); }

void TQVX_Loop::LoadFields(TXNV_Recordset& rs) {
    Edges.clear();
    if (rs.Eof()) return;
    ID = rs.GetInteger("LoopID");
    while (!rs.Eof() && rs.GetInteger("LoopID") == ID) {
        Edge e;
        e.EdgeID = rs.GetInteger("EdgeID");
        e.SolutionID = rs.GetInteger("SolutionID");
        e.Sign = rs.GetBoolean("Sign") ? -1 : 1;
        Edges.push_back(e);
        rs.MoveNext();
    }
}

TQVX_Triangle::TQVX_Triangle(TXNV_Database* database, int32_t roverRecID, std::vector<std::string> baseIDs)
    : TQVX_Feature(database), RoverRecID(roverRecID), BaseIDs(std::move(baseIDs)) {
    Kind = okTriangle;
}

std::string TQVX_Triangle::GetName() const { return "Triangle " + std::to_string(RoverRecID); }

namespace {

std::string JoinIDs(const std::vector<std::string>& ids) {
    std::string s;
    for (const auto& id : ids) s += (s.empty() ? "" : ",") + id;
    return s;
}

}  // namespace

void TQVX_Triangle::LoadFields(TXNV_Recordset& rs) {
    ID = rs.GetInteger("TriangleID");
    RoverRecID = rs.GetInteger("RecID");
    BaseIDs.clear();
    const std::string text = rs.GetString("StaticRecordsets");
    size_t start = 0;
    while (start < text.size()) {
        const size_t comma = text.find(',', start);
        BaseIDs.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma == std::string::npos ? text.size() : comma + 1;
    }
    rs.MoveNext();
}

void TQVX_Triangle::SaveFields(TXNV_Recordset& rs) {
    rs.SetValue("RecID", RoverRecID);
    rs.SetValue("StaticRecordsets", JoinIDs(BaseIDs));
}

bool TQVX_Triangle::FindStored() {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [Triangle] WHERE RecID = ? AND StaticRecordsets = ?",
                                           {RoverRecID, JoinIDs(BaseIDs)});
    if (rs->Eof()) return false;
    ID = rs->GetInteger("TriangleID");
    return true;
}

}  // namespace qvx
