/*
 * Moves reference points, network edges, loops and triangles between table rows and objects, and
 * gives them their names, pictures and export shapes. The loaders read from the current row and
 * step past what they took, so a caller can fill one object after another from one recordset. Many
 * columns are optional and probed first, which lets the same code serve different queries and
 * stores. Reference points keep their stored coordinates and shift them to the project's epoch
 * only when asked. Edges and loops hold ids and look up vectors and sites in the current process
 * manager, so their names depend on what is loaded.
 */
#include "processing/ProcessObjects.h"

#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "project/Vector.h"
#include "project/ProjectProperties.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qvx {

namespace {

// A column missing from the query has a negative index. Members guarded by this test keep their
// former value, so an object that is loaded again can hold older values in them.
bool HasColumn(TXNV_Recordset& rs, const char* name) { return rs.Recordset()->FieldIndex(name) >= 0; }

}  // namespace

namespace {

// The builder lives inside the function, so it is constructed at first use and is ready even if it
// is set during the start-up of another module. It is empty until then.
FiducialCoordSysBuilder& CoordSysBuilder() {
    static FiducialCoordSysBuilder builder;
    return builder;
}

}  // namespace

// Affects systems built from now on; a point that already has its coordinate system keeps it until
// its text changes.
void SetFiducialCoordSysBuilder(FiducialCoordSysBuilder builder) { CoordSysBuilder() = std::move(builder); }

TQVX_Fiducial::TQVX_Fiducial(TXNV_Database* database) : TQVX_Point(database) { Kind = okReferencePoint; }

TQVX_Fiducial::~TQVX_Fiducial() = default;

// Expects a current row and moves to the next one at the end. Columns read without a test must be
// in the query, while the others depend on the store or on the join.
void TQVX_Fiducial::LoadFromRecordset(TXNV_Recordset& rs) {
    ID = rs.GetInteger("PointID");
    Name = rs.GetString("Name");
    GroupID = rs.GetInteger("GroupID");
    if (HasColumn(rs, "GroupName")) GroupName = rs.GetString("GroupName");
    if (HasColumn(rs, "Comment")) Comment = rs.GetString("Comment");
    X = rs.GetDouble("X");
    Y = rs.GetDouble("Y");
    Z = rs.GetDouble("Z");
    SX = rs.GetDouble("SX");
    SY = rs.GetDouble("SY");
    SZ = rs.GetDouble("SZ");
    // One column stands for its group here: where SXY exists, SXZ and SYZ are expected too. The
    // same holds for EX and for vX further down.
    if (HasColumn(rs, "SXY")) {
        SXY = rs.GetDouble("SXY");
        SXZ = rs.GetDouble("SXZ");
        SYZ = rs.GetDouble("SYZ");
    }
    DatumID = rs.GetInteger("DatumID");
    CoordSysID = rs.GetInteger("CoordSysID");
    if (HasColumn(rs, "GeoidName")) GeoidName = rs.GetString("GeoidName");
    PointType = static_cast<uint8_t>(rs.GetInteger("Type"));
    if (HasColumn(rs, "EX")) {
        EX = rs.GetDouble("EX");
        EY = rs.GetDouble("EY");
        EZ = rs.GetDouble("EZ");
    }
    // Goes through the setter and not straight to the member, so that a coordinate system built
    // from another text is dropped.
    if (HasColumn(rs, "CoordSysDatum")) SetCoordSysText(rs.GetString("CoordSysDatum"));
    // The velocity: a 24-byte V value where a store has one, else the three
    // columns of the stored tables; a V of any other length leaves it as it was.
    if (HasColumn(rs, "V")) {
        TArrayOfByte bytes;
        rs.GetBytes("V", bytes);
        if (bytes.size() == sizeof V) std::memcpy(V, bytes.data(), sizeof V);
    } else if (HasColumn(rs, "vX")) {
        V[0] = rs.GetDouble("vX");
        V[1] = rs.GetDouble("vY");
        V[2] = rs.GetDouble("vZ");
    }
    if (HasColumn(rs, "Epoch")) Epoch = rs.GetDouble("Epoch");
    if (HasColumn(rs, "Present")) Present = rs.GetInteger("Present") != 0;
    rs.MoveNext();
}

// Only fills the fields: the caller begins the row with AddNew or Edit and finishes it with
// Update. The PointID is not written, so a new row keeps the key it was given.
void TQVX_Fiducial::SaveToRecordset(TXNV_Recordset& rs) {
    rs.SetValue("GroupID", GroupID);
    rs.SetValue("Name", Name);
    rs.SetValue("X", X);
    rs.SetValue("Y", Y);
    rs.SetValue("Z", Z);
    rs.SetValue("SX", SX);
    rs.SetValue("SY", SY);
    rs.SetValue("SZ", SZ);
    // CoordSysDatum serves as the mark of the full table. Where it exists, the covariances and EX,
    // EY and EZ are written without tests of their own.
    const bool full = HasColumn(rs, "CoordSysDatum");
    if (full) {
        rs.SetValue("SXY", SXY);
        rs.SetValue("SXZ", SXZ);
        rs.SetValue("SYZ", SYZ);
    }
    rs.SetValue("CoordSysID", CoordSysID);
    rs.SetValue("DatumID", DatumID);
    if (HasColumn(rs, "GeoidName")) rs.SetValue("GeoidName", GeoidName);
    rs.SetValue("Type", static_cast<int>(PointType));
    if (full) {
        rs.SetValue("EX", EX);
        rs.SetValue("EY", EY);
        rs.SetValue("EZ", EZ);
    }
    // The velocity goes into each form the table has. If both are there they agree, and loading
    // prefers V.
    if (HasColumn(rs, "V")) rs.SetBlob("V", V, sizeof V);
    if (HasColumn(rs, "vX")) {
        rs.SetValue("vX", V[0]);
        rs.SetValue("vY", V[1]);
        rs.SetValue("vZ", V[2]);
    }
    if (HasColumn(rs, "Epoch")) rs.SetValue("Epoch", Epoch);
    if (full) rs.SetValue("CoordSysDatum", CoordSysDatum);
    if (HasColumn(rs, "Comment")) rs.SetValue("Comment", Comment);
}

// Copies the ids as well, so the target then stands for the same row as the source. Present is not
// copied.
void TQVX_Fiducial::Assign(const TQVX_Fiducial& o) {
    Name = o.Name;
    GroupName = o.GroupName;
    CoordSysID = o.CoordSysID;
    DatumID = o.DatumID;
    SX = o.SX, SY = o.SY, SZ = o.SZ, SXY = o.SXY, SXZ = o.SXZ, SYZ = o.SYZ;
    ID = o.ID;
    GroupID = o.GroupID;
    X = o.X, Y = o.Y, Z = o.Z;
    GeoidName = o.GeoidName;
    PointType = o.PointType;
    EX = o.EX, EY = o.EY, EZ = o.EZ;
    std::memcpy(V, o.V, sizeof V);
    Epoch = o.Epoch;
    Comment = o.Comment;
    // Drops a built coordinate system when the text differs, so that it is built anew on the next
    // request; with equal text the built one is kept.
    SetCoordSysText(o.CoordSysDatum);
}

// Gives 0 when no project is open, which AtEpoch takes as "no shift".
double TQVX_Fiducial::ProjectReferenceEpoch() {
    const TQVX_ProjectContext& c = ProjectContext();
    return c.ProjectOpen && c.Properties ? c.Properties->ReferenceEpoch : 0.0;
}

namespace {

// Moves a coordinate along its velocity from the point's epoch to the project's. With value 1000,
// velocity 0.5, epoch 10 and reference 12 the result is 1000 + 2 * 0.5 = 1001. The velocity has to
// be per unit of the epoch. If either epoch is zero or negative the value comes back unchanged.
double AtEpoch(double value, double velocity, double epoch) {
    const double reference = TQVX_Fiducial::ProjectReferenceEpoch();
    if (epoch <= 0 || reference <= 0) return value;
    return value + (reference - epoch) * velocity;
}

}  // namespace

// Computed at each call and not stored, so a new reference epoch of the project takes effect
// without loading the points again.
double TQVX_Fiducial::GetX() const { return AtEpoch(X, V[0], Epoch); }
double TQVX_Fiducial::GetY() const { return AtEpoch(Y, V[1], Epoch); }
double TQVX_Fiducial::GetZ() const { return AtEpoch(Z, V[2], Epoch); }

QImage TQVX_Fiducial::GetImage() const { return ImageOfType(PointType); }

// Built at the first request and then kept. Without a builder the result is null and the next call
// tries again. The pointer belongs to the point and must not be used after the text has changed.
TQVX_YQVCoordSys* TQVX_Fiducial::GetCoordSys() {
    if (!coordSys_ && CoordSysBuilder()) coordSys_ = CoordSysBuilder()(Name, CoordSysDatum);
    return coordSys_.get();
}

void TQVX_Fiducial::SetCoordSysText(const std::string& text) {
    // Setting the same text again keeps the system already built, which spares building it a
    // second time.
    if (text == CoordSysDatum && coordSys_) return;
    CoordSysDatum = text;
    coordSys_.reset();
}

// Reads the row from the table again, so the layer gets the stored coordinates, neither shifted to
// the project's epoch nor changed by unsaved edits. A point without a row adds nothing.
void TQVX_Fiducial::CopyToGISLayer(TGISTarget& target) {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM ReferencePoint WHERE ReferencePoint.PointID = ?", {ID});
    if (rs->Eof()) return;
    const int32_t id = AddGISObject(target, rs->GetString("Name"), 0, NewTGUID());
    AddGISCoord(target, id, rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"), 4);
}

void TQVX_Fiducial::ExportToShapeExporter(TQVX_ShapePointExporter& e) { ExportPointToShape(e, *this, ID, Name); }
void TQVX_Fiducial::ExportToDXF(TQVX_DxfExporter& e) { ExportPointToDXF(e, *this, ID, LayerName(), Name); }
void TQVX_Fiducial::ExportToText(TQVX_GisTextExporter& e) { ExportPointToText(e, *this, ID, Name); }

// Returns the id of the group with this name and creates the group if there is none, so a call can
// write to the database. Without a database the result is -1.
int32_t TQVX_Fiducial::GetGroupID(TXNV_Database* database, const std::string& groupName) {
    if (!database) return -1;
    // The name is bound: group names come from files of other installations.
    dao::Variant id;
    database->QueryValueBound("SELECT GroupID FROM [ReferenceGroup] WHERE GroupName = ?", {groupName}, 0, id);
    if (!id.IsNull()) return id.AsInt32();
    auto rs = database->OpenRecordset("SELECT * FROM [ReferenceGroup] WHERE GroupID = -1");
    rs->AddNew();
    // Read between AddNew and Update: this relies on the new row having its key as soon as it is
    // begun.
    const int32_t groupId = rs->GetInteger("GroupID");
    rs->SetValue("GroupName", groupName);
    rs->Update();
    return groupId;
}

// Types 1 and 2 have their own pictures and any other value shares the third, so type 0 gives 9.
// TypeText divides the types in the same way, and the two should be changed together.
int TQVX_Fiducial::ImageIndexOfType(int type) { return type == 1 ? 108 : (type == 2 ? 107 : 9); }

QImage TQVX_Fiducial::ImageOfType(int type) { return MenuImage(ImageIndexOfType(type)); }

std::string TQVX_Fiducial::TypeText(int type) { return GetStr(type == 1 ? 748 : (type == 2 ? 738 : 747)); }

TQVX_Edge::TQVX_Edge(TXNV_Database* database) : TQVX_Line(database) { Kind = okEdge; }

// The name of the vector of the edge's solution; empty when the solution is not loaded.
std::string TQVX_Edge::GetName() const {
    const TQVX_ProcessManager* m = TQVX_ProcessManager::Current();
    if (!m) return {};
    // The cast of a null pointer is null, so a solution that is not loaded needs no test of its
    // own.
    const auto* s = dynamic_cast<const TQVX_Solution*>(m->Solutions().FindByID(SolutionID));
    return s && s->Vector ? s->Vector->GetName() : std::string();
}

void TQVX_Edge::LoadFields(TXNV_Recordset& rs) {
    // Only some queries join the nodes. Without them NodesKnown and the two end points keep what
    // they had.
    if (HasColumn(rs, "BegNodeID")) {
        // Both ends must have a positive id: BegNodeID 5 with EndNodeID 0 gives false, and the two
        // exports then leave the edge out.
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
    // The two arrays are paired by position, so a new value has to be entered in both at the same
    // place. The loop runs over the names, and a name without its partner would read past the end
    // of values.
    double* const values[] = {&dX,  &dY,  &dZ,  &RX,         &RY,       &RZ,       &SX,           &SY,           &SZ,
                              &CXY, &CXZ, &CYZ, &Redundancy, &EllipseA, &EllipseB, &EllipseAngle, &EllipseHeight};
    const char* const names[] = {"dX",  "dY",  "dZ",  "RX",         "RY",       "RZ",       "SX",           "SY",           "SZ",
                                 "CXY", "CXZ", "CYZ", "Redundancy", "EllipseA", "EllipseB", "EllipseAngle", "EllipseHeight"};
    for (size_t i = 0; i < std::size(names); ++i)
        if (HasColumn(rs, names[i])) *values[i] = rs.GetDouble(names[i]);
    // Replaces the former line, so loading twice does not add vertices. It is always two points,
    // also when the nodes are not known.
    Points.assign(2, TLinePoint{});
    SetVertex(0, Beg[0], Beg[1], Beg[2], 0);
    SetVertex(1, End[0], End[1], End[2], 0);
    rs.MoveNext();
}

void TQVX_Edge::ExportMITAB(MapInfoLayer& layer, const TXNV_LayerProps&) {
    if (NodesKnown) ExportSegmentMITAB(layer, {Beg[0], Beg[1], Beg[2]}, {End[0], End[1], End[2]});
}

// Returns false for an edge without known nodes, so the caller can tell that no shape was written.
bool TQVX_Edge::ExportShape(shape::ShapeWriter& shp, shape::TableWriter&, int) {
    return NodesKnown && ExportSegmentShape(shp, {Beg[0], Beg[1], Beg[2]}, {End[0], End[1], End[2]});
}

// Stores the links and the state only. The adjustment results read by LoadFields and the EdgeID
// are not written here.
void TQVX_Edge::SaveFields(TXNV_Recordset& rs) {
    rs.SetValue("BegSiteID", BegSiteID);
    rs.SetValue("EndSiteID", EndSiteID);
    rs.SetValue("SolutionID", SolutionID);
    rs.SetValue("SubNetID", SubNetID);
    rs.SetValue("EdgeType", static_cast<int>(State));
}

TQVX_Loop::TQVX_Loop(TXNV_Database* database) : TQVX_Line(database) { Kind = okLoop; }

// The names of the sites its edges join, each once, in the order the edges meet them.
std::string TQVX_Loop::GetName() const {
    const TQVX_ProcessManager* m = TQVX_ProcessManager::Current();
    if (!m) return {};
    std::vector<int32_t> sites;
    for (const Edge& e : Edges) {
        // A loaded edge has precedence for the site ids; otherwise the ids read with the loop are
        // used.
        const auto* edge = dynamic_cast<const TQVX_Edge*>(m->Edges().FindByID(e.EdgeID));
        // Edges 1-2, 2-3 and 3-1 give the sites 1, 2 and 3, since the search drops the repeats.
        // Ids of zero or less are passed over.
        for (int32_t id : {edge ? edge->BegSiteID : e.BegSiteID, edge ? edge->EndSiteID : e.EndSiteID})
            if (id > 0 && std::find(sites.begin(), sites.end(), id) == sites.end()) sites.push_back(id);
    }
    std::string name;
    for (int32_t id : sites) {
        const TQVX_Feature* site = m->Sites().FindByID(id);
        // A site that is not loaded adds an empty name, but its separator is still written after
        // an earlier name.
        name += (name.empty() ? "" : " - ") + (site ? site->GetName() : std::string());
    }
    return name;
}

// One loop spans several rows, one for each edge, so the rows must be grouped by LoopID. With the
// ids 7, 7, 7, 8 it takes three edges and stops on the row of loop 8, ready for the next object.
// At the end of the recordset only the edge list is emptied.
void TQVX_Loop::LoadFields(TXNV_Recordset& rs) {
    Edges.clear();
    if (rs.Eof()) return;
    ID = rs.GetInteger("LoopID");
    // These values belong to the whole loop and are taken from its first row only.
    if (HasColumn(rs, "SX")) {
        SX = rs.GetDouble("SX");
        SY = rs.GetDouble("SY");
        SZ = rs.GetDouble("SZ");
        EdgeCount = rs.GetInteger("EdgeCount");
        IsBad = rs.GetBoolean("IsBad");
    }
    while (!rs.Eof() && rs.GetInteger("LoopID") == ID) {
        Edge e;
        e.EdgeID = rs.GetInteger("EdgeID");
        e.SolutionID = rs.GetInteger("SolutionID");
        e.Sign = rs.GetBoolean("Sign") ? -1 : 1;
        if (HasColumn(rs, "BegSiteID")) {
            e.BegSiteID = rs.GetInteger("BegSiteID");
            e.EndSiteID = rs.GetInteger("EndSiteID");
            const double dx = rs.GetDouble("SolDX"), dy = rs.GetDouble("SolDY"), dz = rs.GetDouble("SolDZ");
            // The straight length of the solution's vector: components 3, 4 and 12 give 13.
            e.Length = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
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

// The ids are joined by commas without blanks, in the order given. FindStored compares this text
// as a whole, so a change of the form would make stored triangles impossible to find.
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
    // Splits the text at the commas: "12,15" gives "12" and then, from position 3, "15". An empty
    // text gives no ids, and a comma at the very end adds none.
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

// Looks for a row with the same rover and the same list of bases, and takes over its id if there
// is one. The order counts: "12,15" does not find a row stored as "15,12". When nothing is found
// the ID stays as it was.
bool TQVX_Triangle::FindStored() {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM [Triangle] WHERE RecID = ? AND StaticRecordsets = ?",
                                           {RoverRecID, JoinIDs(BaseIDs)});
    if (rs->Eof()) return false;
    ID = rs->GetInteger("TriangleID");
    return true;
}

}  // namespace qvx
