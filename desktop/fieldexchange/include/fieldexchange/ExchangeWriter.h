// The project exchange document of field objects (the typed form, version
// "1.2") filled from the project and parameter databases: styles, coordinate
// systems, classifier codes, receivers, maps and layers as folders, and one
// placemark a field point, polyline or polygon with its survey parameters;
// and the readers of a field point's coordinate by its coordinate kind.
//
// Texts from the databases are escaped by the document; the HTML of the
// descriptions escapes every value, so a name holding markup stays text.
// Velocity N, E, U are the local components of the stored velocity, and the
// covariance terms go by name (xx..zz from E1..E6, the time terms from
// eXT..eTT), as the exchange import reads them back.
#pragma once

#include "fieldexchange/ExchangeDocument.h"

#include <array>
#include <map>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qvx {

class TQVX_ProcessManager;
class TQVX_YQVCoordSys;
class TXNV_Database;
class TXNV_LayerProps;
class TXNV_Recordset;

// What a writer needs besides the document.
struct TYQVWriterContext {
    TQVX_ProcessManager* Manager = nullptr;
    TXNV_Database* Project = nullptr;
    TXNV_Database* Parameters = nullptr;  // classifier; may be null
    std::string ProjectFolder;            // style pictures, with a trailing separator
    bool Long360 = false;                 // negative longitudes plus 360
    const TQVX_YQVCoordSys* MapCoordSys = nullptr;
};

// One coordinate with its error statistics.
struct RAldoraKQVCoordFull {
    double X = 0, Y = 0, Z = 0;
    std::array<double, 6> E{};
    double AntH = 0, HDop = 0, VDop = 0, TDop = 0, PDop = 0, HRMS = 0, VRMS = 0;
    int32_t CoordID = 0, ErrorID = 0, EType = 0, GPS = 0, GLO = 0, Epochs = 0;
    std::string AntID;
    bool AntS = false;
    int64_t CTime = 0;
};

// The point's coordinate of a kind (4 to 10) as WGS 84 X, Y, Z: kind 4 the
// point's kind-4 row, with withBase plus the base coordinate of SiteBaseID;
// 5 site + row, 6 base coordinate relatedID + row, 7 reference point + row,
// 8 the kind-8 row, 9 the reference point, 10 the site. Raises when the
// point has no such row.
RAldoraKQVCoordFull ReadPointCoord(TXNV_Database& project, int32_t pointID, int32_t relatedID, bool withBase, int kind,
                                   bool withErrors);

// The same with its base: for kinds 4 to 7 with withBase also the base's
// id, name ("YQVBase" for kinds 4 and 6), position and the stored vector.
struct RAldoraKQVCoordandBaseFull : RAldoraKQVCoordFull {
    double bsX = 0, bsY = 0, bsZ = 0, dX = 0, dY = 0, dZ = 0;
    int32_t BID = 0;
    std::string BaseName;
};
RAldoraKQVCoordandBaseFull ReadPointCoordWithBase(TXNV_Database& project, int32_t pointID, int32_t relatedID, bool withBase,
                                                  int kind, bool withErrors);
// Every coordinate row of the point (a trajectory's epochs) in stored order,
// summed with the base, site or reference point for kinds 4 (with base) to
// 7; with errors from each row's error row (zeros and empty texts without one).
std::vector<RAldoraKQVCoordFull> ReadPointCoords(TXNV_Database& project, int32_t pointID, int32_t relatedID, bool withBase,
                                                 int kind, bool withErrors);

// The WHERE clause (with its leading blank) that keeps the rows whose column
// holds one of the point ids: an IN list, the NOT IN list of the project's
// other points when that is shorter, or empty when the ids name every point.
std::string PointIdCondition(TXNV_Database& project, const std::vector<int32_t>& pointIDs, const std::string& column);

// The readers above for many points at once: the points' rows, coordinate
// rows, error rows and the sites, reference points and base coordinates they
// refer to are read in a few queries when it is made, and each call gives
// the same record (or raises the same error) as the per-point reader. A
// point it was not made for, or a relatedID other than the point's stored
// SiteID, is read by the per-point reader.
class TFieldPointCoordReader {
public:
    TFieldPointCoordReader(TXNV_Database& project, const std::vector<int32_t>& pointIDs);

    // A reader filled from the caller's own query instead, so that a report
    // reads its points once: the query gives the points' PointID, SiteID
    // and SiteBaseID and the columns of RowColumns of their coordinate rows
    // joined with their error rows (LEFT JOIN), a point's rows in the order
    // of CoordID and ErrorID. A point may come more than once (one object
    // after another); its rows are kept once. Every row is given to AddRow,
    // then ReadStations reads what the points refer to, before the first read.
    explicit TFieldPointCoordReader(TXNV_Database& project) : project_(project) {}
    // The select list of those columns, from a coordinate table named
    // coord and an error table named error.
    static std::string RowColumns(const std::string& coord, const std::string& error);
    // The columns of such a query, looked up once; without sites, a query
    // of coordinate rows alone (the points known before).
    struct TRowColumns {
        TRowColumns(TXNV_Recordset& rs, bool sites);
        int Point, Site, SiteBase, CoordID, CoordType, ErrorID, EType, GPS, GLO, Epochs, AntID, AntS;
        int Coord[4];   // X, Y, Z, CTime
        int Error[13];  // E1..E6, HDop, VDop, TDop, PDop, HRMS, VRMS, AntH
    };
    // The ids of a row; no error id for a coordinate without error rows.
    struct TRowIDs {
        int32_t PointID = 0, CoordID = 0;
        std::optional<int32_t> ErrorID;
    };
    TRowIDs AddRow(TXNV_Recordset& rs, const TRowColumns& columns);
    void ReadStations();

    RAldoraKQVCoordandBaseFull ReadPointCoordWithBase(int32_t pointID, int32_t relatedID, bool withBase, int kind,
                                                      bool withErrors) const;
    std::vector<RAldoraKQVCoordFull> ReadPointCoords(int32_t pointID, int32_t relatedID, bool withBase, int kind,
                                                     bool withErrors) const;

private:
    struct TErrorRow {
        double E[6]{}, AntH = 0, HDop = 0, VDop = 0, TDop = 0, PDop = 0, HRMS = 0, VRMS = 0;
        int32_t ErrorID = 0, EType = 0, GPS = 0, GLO = 0, Epochs = 0;
        std::string AntID;
        bool AntS = false;
    };
    struct TCoordRow {
        int32_t CoordID = 0, CoordType = 0;
        double X = 0, Y = 0, Z = 0;
        int64_t CTime = 0;
        std::vector<TErrorRow> Errors;  // by ErrorID
    };
    struct TPointRow {
        int32_t SiteID = 0, SiteBaseID = 0;
        std::vector<TCoordRow> Coords;  // by CoordID
    };
    struct TStation {
        double X = 0, Y = 0, Z = 0;
        std::string Name;
    };

    TRowIDs AddCoordRow(TPointRow& point, TXNV_Recordset& rs, const TRowColumns& columns);
    const TPointRow* Point(int32_t pointID, int32_t relatedID) const;
    const TStation& Station(const std::map<int32_t, TStation>& rows, int32_t id) const;
    void AddErrors(RAldoraKQVCoordFull& r, const TErrorRow& e) const;

    TXNV_Database& project_;
    std::unordered_map<int32_t, TPointRow> points_;
    std::map<int32_t, TStation> sites_, referencePoints_, bases_;
};

// The text block of a point's base: seven fixed lines without a base
// (siteBaseID 0); else the base row of the kind (5 the site, 7 the reference
// point, 4 the base coordinate of SiteBaseID, other kinds the base
// coordinate relatedID).
void AddPointReportText(TXNV_Database& project, std::vector<std::string>& lines, int32_t pointID, int32_t relatedID, int64_t time,
                        int activeC, int32_t siteBaseID);

// Texts of the document.
std::string SolutionTypeText(int state);
std::string AntennaHeightTypeText(bool antS);
std::string ActiveCoordText(int activeC);
std::string CoordTypeText(int coordType);
std::string ParamsToHtmlTable(const std::string& attributesText);
std::string PointInfoHtml(const std::string& comment, const std::string& recognizeText, const std::string& numberCode,
                          const std::string& attributesText, const std::string& code);
std::string CoordRowsToHtml(const std::vector<std::string>& rows);
void AddAttributesFromText(yqvdoc::TXMLPlacemark placemark, const std::string& attributesText);

// The placemark's Params and description from the AldoraPoint row.
void WritePlacemarkParams(const TYQVWriterContext& c, yqvdoc::TXMLPlacemark placemark, int32_t pointID, bool withTable);
// The reference point's placemark in the "ReferencePoints" folder (once); its braced GUID, empty when unknown.
std::string AddReferencePointPlacemark(const TYQVWriterContext& c, yqvdoc::TXMLIYQVDocument doc, int32_t referencePointID);

// The document's parts.
bool WriteDocumentStyles(const TYQVWriterContext& c, yqvdoc::TXMLIYQVDocument doc, const std::vector<std::string>& idLists);
void WriteCoordSysElement(yqvdoc::TXMLCoordSys element, const std::string& braced, const std::string& name,
                          const std::string& definition, const std::string& kind);
void WriteDocumentCoordSystems(const TYQVWriterContext& c, yqvdoc::TXMLIYQVDocument doc, bool fromTable);
void WriteDocumentClassifier(const TYQVWriterContext& c, yqvdoc::TXMLIYQVDocument doc, const std::vector<std::string>& idLists);
void WriteReceiverInfo(const TYQVWriterContext& c, yqvdoc::TXMLFolder folder, int32_t rid);
void AddPointPlacemark(const TYQVWriterContext& c, yqvdoc::TXMLFolder folder, const std::string& type, const std::string& guid,
                       const std::string& name, int32_t styleID, int32_t pointID, const std::array<double, 3>& lonLatH);
void AddPolyPlacemark(const TYQVWriterContext& c, yqvdoc::TXMLFolder folder, const std::string& type, const std::string& guid,
                      bool isLine, const std::vector<std::array<double, 3>>& lonLatH, int32_t itemID, int32_t styleID,
                      const std::string& name);
// The symbol fitted into 32 x 32 pixels as name + ".png" in the project
// folder; its path and width (empty and 0 for an empty symbol).
std::pair<std::string, int> SaveStylePng(const TYQVWriterContext& c, const TXNV_LayerProps& style, const std::string& name);

// The field points (AldoraPoint ids of points, polylines and polygons) as a
// .yqv file: receivers, maps and layers as folders, in the order of the
// writer. Raises ExceptionQVX (a datum that is no XML, a file that cannot be
// written); no file is left then.
void ExportFieldPointsYQV(const TYQVWriterContext& c, const std::vector<int32_t>& pointIDs, const std::string& path);

}  // namespace qvx
