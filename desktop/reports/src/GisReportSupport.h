// What the GIS reports of the field points share: the checked point
// conditions of the summary dialog, one field point's row of a query, its
// coordinate by its coordinate kind (read into an empty record), the
// covariance as the field import stores it, state names and the
// process-wide "." decimal separator for a writer's run.
#pragma once

#include "core/Format.h"
#include "fieldexchange/ExchangeWriter.h"
#include "reports/ReportManager.h"

#include <array>
#include <cstdint>
#include <string>

namespace qvx {

class TXNV_Database;
class TXNV_Recordset;

namespace gisreport {

// The id list of a group condition " WHERE (((AldoraPoint.PointID) in (1,2)))"
// or of the point filter "((AldoraPoint.PointID) in (1,2))"; raises for any
// other text, so that nothing but ids reaches the statement.
std::string IdsOfCondition(const std::string& condition, bool filter);

// The field-point query of the layouts: map, receiver, object and point
// columns of the points of the ids, one row a coordinate row of the point
// when perCoordinate is set.
std::string GisPointSql(TXNV_Database& project, const std::vector<int32_t>& ids, bool perCoordinate, const std::string& orderBy);

// The columns of one query row that the writers read.
struct TGisRow {
    int32_t MapID = 0, PointID = 0, PointType = 0, ObjectType = 0, PointLayer = 0, State = -1;
    int32_t ActiveC = 0, SiteID = 0, SiteBaseID = 0, RID = 0;
    std::string MapName, ObjectName, PointName, Comment, CommentData, RName, RCode, Operator;
    int64_t PointTime = 0, ObjectTime = 0;  // GPS time values
};
// The rows of a GisPointSql query, its columns looked up once; or of a
// query of one part of them, the map, receiver and object columns or the
// point's.
class TGisRowReader {
public:
    enum TParts { kObject = 1, kPoint = 2, kAll = kObject | kPoint };
    explicit TGisRowReader(TXNV_Recordset& rs, TParts parts = kAll);
    // The current row.
    TGisRow Read() const {
        TGisRow r;
        Read(r);
        return r;
    }
    // The parts of the current row, the other columns left as they are.
    void Read(TGisRow& into) const;

private:
    static constexpr int kColumns = 20;
    TXNV_Recordset& rs_;
    TParts parts_;
    int columns_[kColumns];
};

// Single points, and the points of lines and areas.
bool IsSinglePoint(int pointType);
inline bool IsVertexPoint(int pointType) { return pointType == 1 || pointType == 2; }

// The point's coordinate (with its base and error row) by its kind; a
// point whose kind gives no coordinate (or whose row is missing) comes back
// with Ok false and zeros: the reports show "None" for it.
struct TGisCoord : RAldoraKQVCoordandBaseFull {
    bool Ok = false;
};
TGisCoord ReadGisCoord(const TFieldPointCoordReader& reader, const TGisRow& row, bool withErrors);
// Every vertex of a line or area point; empty when the kind has none.
std::vector<RAldoraKQVCoordFull> ReadGisVertices(const TFieldPointCoordReader& reader, const TGisRow& row, bool withErrors);
// The rows of the field-point query for the points of the ids, one a
// coordinate and error row, read in one pass with the points' coordinate
// and error rows, which are given to the reader (its stations read after
// them); and the rows the standard layout lists, one a coordinate row of a
// point, in its order (object type, object, order in the object, point,
// coordinate).
struct TGisListedRows {
    std::vector<TGisRow> Rows;  // as read
    std::vector<size_t> Order;  // of Rows
};
TGisListedRows ListedRows(TXNV_Database& project, const std::vector<int32_t>& ids, TFieldPointCoordReader& reader);
// The numbers of an id list checked by IdsOfCondition.
std::vector<int32_t> IdNumbers(const std::string& ids);

// The coordinate time: CTime, else the point's time rounded to a whole value.
int64_t CoordinateTime(const RAldoraKQVCoordFull& c, const TGisRow& row);

// The position covariance of a coordinate as the field import stores it:
// E1..E6 hold xx, xy, xz, yy, yz, zz (square metres).
struct TCovariance {
    double xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
};
TCovariance CovarianceOf(const RAldoraKQVCoordFull& c);

// The three texts of a system's triple of an earth-centred point with a
// number format; "None" three times when a value is undefined.
std::array<std::string, 3> SystemTexts(const TQVX_YQVCoordSys& system, double x, double y, double z, const char* format);

// "Stand-alone", "Code-Diff", ... by state (the standard layout's names);
// the Lithuania and CSV layouts' names; empty for another state.
std::string StandardStateName(int state);
std::string NationalStateName(int state);

// √(a² + b²) and the like.
double Hypot3(double a, double b, double c);
// Whole number nearest to v, a half to the even neighbour.
int64_t RoundHalfEven(double v);

// The process separator is "." while a writer runs, also when it fails.
class DotSeparatorScope {
public:
    DotSeparatorScope() : old_(SaveAndSetDotSep()) {}
    ~DotSeparatorScope() { SetDecimalSep(old_); }
    DotSeparatorScope(const DotSeparatorScope&) = delete;
    DotSeparatorScope& operator=(const DotSeparatorScope&) = delete;

private:
    char old_;
};

}  // namespace gisreport
}  // namespace qvx
