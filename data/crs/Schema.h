// Table declarations of the coordinate-reference-system database
// (CoordinateSystemDB.db3, crs.db3 on field devices): the tables, columns and
// column kinds that the coordinate library and the CRS row classes read.
#pragma once

namespace crsdb {

// CREATE statements, in an order that satisfies the foreign keys.
extern const char* const kSchema;

}  // namespace crsdb
