/*
 * Loads, saves, labels and exports positions and stops, and computes a stop's coordinates from the
 * measured epochs. Rows enter through LoadFields and leave through SaveFields, while the
 * CopyToGISLayer methods read the stored row again, so unsaved changes in memory do not reach the
 * export. For a stop, SnapType decides both which coordinates Coordinate reports and which error
 * figure StopAccuracy reports. UpdatePosition fills the stop's own X, Y, Z and NavRMS, which those
 * two use when the stop is not tied to a solution or a node.
 */
#include "project/Stop.h"

#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "project/ObjectList.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <cmath>

namespace qvx {

namespace {
struct StopTypeRow {
    int text;
    int picture;
};
// The index is the stop type, so the order of the rows matters. Row 5 has neither text nor
// picture: text 0 makes StopTypeName return an empty string, and picture -1 makes StopTypeImage
// fall back to picture 47.
constexpr StopTypeRow kStopTypes[8] = {{735, 67}, {740, 109}, {743, 47}, {744, 110}, {745, 109}, {0, -1}, {741, 109}, {742, 109}};

// Falls back to mode 0 while no project properties are set, so the time texts below can be built
// without a project.
int TimeMode() { return ProjectContext().Properties ? ProjectContext().Properties->TimeMode : 0; }
}  // namespace

std::string StopTypeName(int type) {
    // Only the low seven bits select the type. For example 0x82 becomes 2 and uses row 2; a
    // negative value also ends up in 0..127, so the upper bound is the only one left to test.
    type &= 0x7F;
    return type < 8 && kStopTypes[type].text ? GetStr(kStopTypes[type].text) : std::string();
}

int StopTypeImageIndex(int type) {
    type &= 0x7F;
    return type < 8 ? kStopTypes[type].picture : -1;
}

QImage StopTypeImage(int type) {
    const int i = StopTypeImageIndex(type);
    // A type without a picture still gets one here, whereas StopTypeImageIndex reports -1 for it.
    return MenuImage(i < 0 ? 47 : i);
}

// --- position ------------------------------------------------------------------------

void TQVX_Position::LoadFields(TXNV_Recordset& rs) {
    ID = rs.GetInteger("PositionID");
    PositionName = rs.GetString("PositionName");
    Comment = rs.GetString("Comment");
    X = rs.GetDouble("X"), Y = rs.GetDouble("Y"), Z = rs.GetDouble("Z");
    Node.SX = rs.GetDouble("SX"), Node.SY = rs.GetDouble("SY"), Node.SZ = rs.GetDouble("SZ");
    GPSTimeBeg = rs.GetInt64("GPSTimeBeg");
    GPSTimeEnd = rs.GetInt64("GPSTimeEnd");
    VertexID = rs.GetInteger("ExtVertexID");
    // A null _GUID leaves the GUID the object already has.
    if (!rs.GetValue("_GUID").IsNull()) rs.GetGUID("_GUID", GUID);
    ReceiverID = rs.GetInteger("ReceiverID");
    ReceiverAlias = rs.GetString("ReceiverAlias");
    // Moves on to the next row, so a caller can load a list by calling this repeatedly; nothing
    // more can be read from this row afterwards.
    rs.MoveNext();
}

// The row must already be in edit or add mode, and the caller commits it. PositionID is not
// written.
void TQVX_Position::SaveFields(TXNV_Recordset& rs) {
    rs.SetValue("PositionName", PositionName);
    rs.SetValue("Comment", Comment);
    rs.SetValue("X", X), rs.SetValue("Y", Y), rs.SetValue("Z", Z);
    rs.SetValue("SX", Node.SX), rs.SetValue("SY", Node.SY), rs.SetValue("SZ", Node.SZ);
    rs.SetValue("GPSTimeBeg", dao::Currency{GPSTimeBeg});
    rs.SetValue("GPSTimeEnd", dao::Currency{GPSTimeEnd});
    rs.SetValue("ExtVertexID", VertexID);
    rs.SetGUID("_GUID", GUID);
    rs.SetValue("ReceiverID", ReceiverID);
    rs.SetValue("ReceiverAlias", ReceiverAlias);
}

std::string TQVX_Position::GetName() const {
    // The two ends are formatted with different flags, so the second half can differ from what
    // GetText gives for kind 6.
    return TQVX_Scenario::FormatTime(TimeMode(), nullptr, true, GPSTimeBeg) + " - " +
           TQVX_Scenario::FormatTime(TimeMode(), nullptr, false, GPSTimeEnd);
}

std::string TQVX_Position::GetText(int kind) const {
    if (kind == 0) return PositionName;
    if (kind == 5) return TQVX_Scenario::FormatTime(TimeMode(), nullptr, true, GPSTimeBeg);
    if (kind == 6) return TQVX_Scenario::FormatTime(TimeMode(), nullptr, true, GPSTimeEnd);
    return TQVX_Point::GetText(kind);
}

void TQVX_Position::CopyToGISLayer(TGISTarget& target) {
    auto rs = Database->OpenRecordsetFmt("SELECT * FROM Position WHERE Position.PositionID=%d", ID);
    if (rs->Eof()) return;
    // The values used in the callback are copied out of the row first; the callback then depends
    // only on these locals.
    const gnss::models::GpsTime time = rs->GetInt64("GPSTimeBeg");
    const std::string comment = rs->GetString("Comment");
    const int32_t id = AddGISObject(target, rs->GetString("PositionName"), 0, NewTGUID(), [&](TXNV_Recordset& o) {
        o.SetValue("Time", dao::Currency{time});
        o.SetValue("Comment", comment);
    });
    AddGISCoord(target, id, rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"), 4);
}

// --- stop ----------------------------------------------------------------------------

TQVX_Stop::TQVX_Stop(TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_Point(database), Antenna(std::make_unique<TQVX_Antenna>(paramDatabase)), ParamDatabase(paramDatabase) {
    // The ID of -1 marks a stop that has not been loaded from a row yet.
    Kind = okStop;
    ID = -1;
}

void TQVX_Stop::LoadFields(TXNV_Recordset& rs) {
    ID = rs.GetInteger("StopID");
    StopRecID = rs.GetInteger("StopRecID");
    StopName = rs.GetString("StopName");
    StopRMS = rs.GetDouble("StopRMS");
    NavRMS = rs.GetDouble("NavRMS");
    GPSTimeBeg = rs.GetInt64("GPSTimeBeg");
    GPSTimeEnd = rs.GetInt64("GPSTimeEnd");
    if (!rs.GetValue("_GUID").IsNull()) rs.GetGUID("_GUID", GUID);
    VertexID = rs.GetInteger("ExtVertexID");
    // The base class reads its own columns from the same row, so this and the antenna columns must
    // be read before MoveNext.
    TQVX_Point::LoadFields(rs);
    ReadAntennaColumns(rs, *Antenna, ParamDatabase);
    rs.MoveNext();
}

void TQVX_Stop::SaveFields(TXNV_Recordset& rs) {
    rs.SetValue("StopRecID", StopRecID);
    rs.SetValue("StopName", StopName);
    rs.SetValue("StopRMS", StopRMS);
    rs.SetValue("NavRMS", NavRMS);
    rs.SetValue("GPSTimeBeg", dao::Currency{GPSTimeBeg});
    rs.SetValue("GPSTimeEnd", dao::Currency{GPSTimeEnd});
    rs.SetGUID("_GUID", GUID);
    rs.SetValue("ExtVertexID", VertexID);
    TQVX_Point::SaveFields(rs);
    WriteAntennaColumns(rs, *Antenna);
}

std::string TQVX_Stop::GetText(int kind) const {
    if (kind == 5) return FormatGroupedNumber(StopAccuracy(), 0, 3);
    if (kind == 6) {
        const TQVX_Recordset* r = ProjectContext().RecordsetByID(StopRecID);
        // A stop whose record set is not loaded shows an empty text.
        return r ? r->Name : std::string();
    }
    return TQVX_Point::GetText(kind);
}

// The axis is 0, 1 or 2 for X, Y or Z and is not checked.
double TQVX_Stop::Coordinate(int axis) const {
    const double own[3] = {X, Y, Z};
    switch (SnapType) {
        case 2:
            try {
                if (Solution && Solution->Vector && Solution->Vector->Rec1)
                    if (const TQVX_Site* s = Solution->Vector->Rec1->GetSite()) {
                        const double base[3] = {s->X, s->Y, s->Z}, d[3] = {Solution->dX, Solution->dY, Solution->dZ};
                        // The stop lies at the base site plus the solved baseline: a base X of
                        // 1000 and a dX of 25 give 1025. If a link in the chain is null, control
                        // drops to the stop's own coordinates.
                        return base[axis] + d[axis];
                    }
            } catch (const std::exception&) {
                // an unreadable solution leaves the stop where it was measured
            }
            return own[axis];
        case 3: {
            const double n[3] = {Node.NodeX, Node.NodeY, Node.NodeZ};
            return n[axis];
        }
        case 5:
            return 0;
        default:
            // stand-alone, plane or height snapped and manually placed stops keep their own coordinates
            return own[axis];
    }
}

void TQVX_Stop::CopyToGISLayer(TGISTarget& target) {
    auto rs = Database->OpenRecordsetFmt("SELECT * FROM Stops WHERE Stops.StopID=%d", ID);
    if (rs->Eof()) return;
    const int32_t id = AddGISObject(target, rs->GetString("StopName"), 0, NewTGUID());
    AddGISCoord(target, id, rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"), 4);
}

// Uses the same SnapType values as Coordinate, so the error figure belongs to the coordinates
// shown. Types not listed report 0.
double TQVX_Stop::StopAccuracy() const {
    switch (SnapType) {
        case 2:
            return StopRMS;
        case 3:
            return std::sqrt(Node.SX * Node.SX + Node.SY * Node.SY + Node.SZ * Node.SZ);
        case 0:
        case 1:
        case 6:
        case 7:
            return NavRMS;
        default:
            return 0;
    }
}

void TQVX_Stop::UpdatePosition() {
    StopRMS = 0;
    // the span and the mean are bound with their full precision
    const dao::Variant beg = dao::Currency{GPSTimeBeg}, end = dao::Currency{GPSTimeEnd};
    // Both queries share this condition, so the mean and the spread cover the same epochs. Zero or
    // null X filters out epochs without a position, and both ends of the span are included.
    const char* where = " FROM [Epochs] WHERE RecID = ? AND X <> 0 AND X IS NOT NULL AND GPSTime >= ? AND GPSTime <= ?";
    dao::Variant count;
    Database->QueryValueBound(std::string("SELECT Count (X) AS mX") + where, {StopRecID, beg, end}, 0, count);
    const int n = count.IsNull() ? 0 : count.AsInt32();
    // Without usable epochs the coordinates and NavRMS stay as they were; only StopRMS has been
    // cleared.
    if (n == 0) return;
    const std::string meanSql =
        std::string("SELECT Sum (X) / Count (X) AS mX, Sum (Y) / Count (Y) AS mY, Sum (Z) / Count (Z) AS mZ") + where;
    double mx, my, mz;
    try {
        auto rs = Database->OpenRecordsetBound(meanSql, {StopRecID, beg, end});
        mx = rs->GetDouble("mX"), my = rs->GetDouble("mY"), mz = rs->GetDouble("mZ");
    } catch (const std::exception& e) {
        ShowQueryError(meanSql, e);
        return;
    }
    double lat, lon, h;
    XYZToBLH(mx, my, mz, &kWGS84, lat, lon, h);
    // The mean belongs to the antenna, so the vertical height is taken off along the ellipsoid
    // normal to get down to the mark. At latitude 0 and longitude 0 the whole height comes off X;
    // at the north pole it comes off Z.
    const double phi = lat * M_PI / 180, lam = lon * M_PI / 180, ah = Antenna->VerticalHeight();
    X = mx - ah * std::cos(phi) * std::cos(lam);
    Y = my - ah * std::cos(phi) * std::sin(lam);
    Z = mz - ah * std::sin(phi);
    // The spread divides by the count less one, which would be zero for a single epoch.
    if (n < 2) {
        NavRMS = 0;
        return;
    }
    const std::string spreadSql = std::string(
                                      "SELECT SQR (Sum ((X - ?) * (X - ?)) / (Count (X) - 1)) AS mX, SQR (Sum ((Y - ?) * (Y - "
                                      "?)) / (Count (Y) - 1)) AS mY, "
                                      "SQR (Sum ((Z - ?) * (Z - ?)) / (Count (Z) - 1)) AS mZ") +
                                  where;
    std::unique_ptr<TXNV_Recordset> rs;
    try {
        // Values bind in the order of the question marks: the means in the select list come before
        // the record set and span in the condition. The raw means are used, not X, Y, Z, which are
        // already reduced by the antenna height.
        rs = Database->OpenRecordsetBound(spreadSql, {mx, mx, my, my, mz, mz, StopRecID, beg, end});
    } catch (const std::exception&) {
        return;
    }
    try {
        const double sx = rs->GetDouble("mX"), sy = rs->GetDouble("mY"), sz = rs->GetDouble("mZ");
        // Joins the three per-axis deviations into one 3-D figure: 2, 3 and 6 give 7.
        NavRMS = std::sqrt(sx * sx + sy * sy + sz * sz);
    } catch (const std::exception& e) {
        ShowQueryError(spreadSql, e);
    }
}

}  // namespace qvx
