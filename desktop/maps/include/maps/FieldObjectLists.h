// The list routines the field-object containers pass their operations on
// with, and the small services the field classes share: id texts, finders,
// the owner chain, the visibility cascade, sorting, attributes, the SELECT
// texts over the field tables and the row writers that copy field elements
// into dynamic layers.
#pragma once

#include "maps/FieldObjects.h"

#include <string>
#include <vector>

namespace qvx {

// Walkers: one operation of every item from the index on, in list order.
void UnionBounds(TExtent3D& e, const TQMV_IDList& list, size_t from = 0);
void UnionBoundsInCoordSys(TExtent3D& e, const TQMV_IDList& list, const TQVX_DisplayCoordSys* cs, size_t from = 0);
void DrawList(const QRect& clip, QImage& bmp, bool inverted, size_t from, const TQMV_IDList& list);
void DrawLabelsList(QImage& bmp, bool inverted, const TQMV_IDList& list);
void UpdateScreenPositionList(TQVX_MapWindow& map, const TQMV_IDList& list, size_t from = 0);
void FindNearestList(TSnapResult& snap, double& best, double lon, double lat, double tolerance, const TQMV_IDList& list);
void SaveToDatabaseList(TSaveContext& ctx, const TQMV_IDList& list);
void SetSelectedList(bool flag, const TQMV_IDList& list);
void CollectObjectsList(TQMV_IDList& objects, TQMV_IDList* containers, const TQMV_IDList& list);
void WriteElementsList(const TQMV_IDList& list);

// "1,2,3" of every item's GetIDList; empty for an empty list.
std::string GetIDListText(const TQMV_IDList& list);
std::string GetIDListText(const std::vector<TQMV_ID*>& list);
// The items' own ids joined by ",".
std::string IDsText(const std::vector<TQMV_ID*>& list);
TQMV_ID* FindByID(const TQMV_IDList& list, int32_t id);
TQMV_ID* FindObjectByGuid(const TQMV_IDList& list, const std::array<uint8_t, 16>& guid);
TQMV_ID* FindLayerByName(const TQMV_IDList& list, const std::string& name);
// The child list of a model entry; null for anything else.
const TQMV_IDList* ChildList(const TQMV_ID* entry);

// Recalculates the object and every owner up to and including the root.
void RecalculateUp(TQMV_ID* object);
// The first map, or plain layer, above the element (written first when it
// has no row); 0 (empty) when there is none.
int32_t EnclosingMapID(TQMV_ID* element);
int32_t EnclosingLayerID(TQMV_ID* element);
std::string EnclosingLayerName(TQMV_ID* element);
// Items whose visibility differs take the flag with everything below them.
void SetVisibleTree(bool flag, const TQMV_IDList& list);
// The owner is going: its elements drop it (and their node under it).
void DetachFromOwner(TQMV_ID* owner, const TQMV_IDList& list);
// Whether the plan parts of a 3-D extent and a rectangle meet (edges included).
bool ExtentsOverlap(const TExtent3D& e, const QRectF& r);

// -1, 0, 1 ascending by ID, and by composition order.
int CompareByID(const TQMV_ID* a, const TQMV_ID* b);
int CompareByOrder(const TQMV_ID* a, const TQMV_ID* b);

TAttributeValue FindAttributeValue(const ARFieldNameAndValue& a, const std::string& name);
void StoreAttributeValue(ARFieldNameAndValue& a, const std::string& name, const TAttributeValue& v);
// Sets the named columns of the current row; a name that is not a column raises.
void WriteAttributes(const ARFieldNameAndValue& a, TXNV_Recordset& rs);

// SELECT texts whose "%s" takes a piece of ids (SplitIDList).
std::string SelectPointsSQL(const std::vector<std::string>& columns);
std::string SelectObjectsSQL(const std::vector<std::string>& columns);
// One piece's statement: the %s of the text replaced by the piece, which
// must be digits and commas only.
std::string WithIDPiece(const std::string& sqlWithPercentS, const std::string& piece);

// Row writers of the copying into a dynamic layer.
void AppendElementObjectRow(TSaveContext& ctx, const TXNV_LayerProps* style, const std::array<uint8_t, 16>& guid, int kind);
void AppendCompositeObjectRow(TSaveContext& ctx, const std::array<uint8_t, 16>& guid, int kind);
void AppendPointCoordRow(TSaveContext& ctx, const TQMV_Coord& c);
void AppendVertexRows(TSaveContext& ctx, const std::vector<const TQMV_Coord*>& vertices);

// GUID bytes and their braced text.
std::string GuidBytesToText(const std::array<uint8_t, 16>& g);
std::array<uint8_t, 16> GuidFromRow(TXNV_Recordset& rs, const std::string& column);
bool IsNullGuidBytes(const std::array<uint8_t, 16>& g);

}  // namespace qvx
