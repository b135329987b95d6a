// The rows of the field-point table: every point of the field tables that
// belongs to an object of a map and has a coordinate row, one row for each
// object it belongs to (and for each coordinate row with Show vertex), with
// the coordinate and base chosen by the point's coordinate kind, its media
// reduced to one file and a count, and the receiver information of its map.
#pragma once

#include "shell/FieldLayoutBlob.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

class TXNV_Database;

// The four filters of the table, each empty or a list of ids separated by " ,".
struct RFieldPointFilters {
    std::string Receivers, Maps, Layers, Points;
};

// The 37 fields of the table in their default order, captions and visibility.
std::vector<TFieldLayoutEntry> FieldPointDefaultFields();
// A stored layout serves when it names every default field but CodeNum and
// Code (and nothing of another type); the caller falls back on the defaults.
bool FieldPointLayoutAccepted(const std::vector<TFieldLayoutEntry>& stored);

// The displayed X expression (and Y, Z) by the effective coordinate kind.
std::string FieldPointCoordExpr(char axis);
std::string FieldPointBaseExpr(char axis);
std::string FieldPointSnapNameExpr();
std::string FieldPointSnapBaseNameExpr();

// The whole query of LoadRows with its WHERE clause; order is the ORDER BY
// clause with its leading blank, or empty. Filter ids are read as integers:
// anything else in a filter list is dropped.
std::string FieldPointQuery(bool showVertex, const RFieldPointFilters& filters, const std::string& order);
// The ORDER BY clause (with " DESC" when descending) of an upper-case field
// name; empty for a field that keeps the current order.
std::string FieldPointOrderFor(const std::string& upperField, bool ascending);
// The id list of a filter, only the integers of the texts, joined with " ,".
std::string JoinFilterIds(const std::vector<std::string>& ids);

// The points comparison: one row for each field point with a coordinate row
// and each site of the same GUID: PointID, PointName, SiteID, SiteName,
// SiteX..SiteZ and the point's position by its coordinate kind PointX..PointZ
// (its first coordinate row the lowest CoordID).
std::string FieldPointSiteCompareQuery();

// The text of AldoraPoint.State; empty for an unknown value.
std::string FieldPointStateText(int32_t state);
// Tabs become " - ", then CR LF " | ".
std::string FieldPointCommentLine(std::string text);

// Recognize of the point in the project, -1 or 0.
void SetFieldPointRecognize(TXNV_Database& project, int32_t pointID, bool recognize);
// RecognizeText of the points emptied.
void ClearFieldPointRecognizedText(TXNV_Database& project, const std::vector<int32_t>& pointIDs);
// The recorded folder of every resource (raw data, pictures, voice notes)
// of the points; the folder is a bound value, written as it stands.
void SetFieldMediaFolder(TXNV_Database& project, const std::vector<int32_t>& pointIDs, const std::string& folder);
// The PointIDs of the field points with the same coordinate kind and
// reference (SiteID) as the point; empty when the point is missing.
std::vector<int32_t> FieldPointsOfSameBase(TXNV_Database& project, int32_t pointID);
// The per-point information query: one row for each coordinate row and object.
std::string FieldPointInfoQuery(int32_t pointID);

}  // namespace qvx
