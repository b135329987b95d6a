// The points the map benches write: point i is named "P<i>" and lies at
// 40 + (i % 1000) * 1e-4 degrees north, 10 + (i / 1000) * 1e-4 east, 100 m
// up, written as a named row (id, name) and an Earth-centred coordinate row
// (id, X, Y, Z) through two prepared statements.
#pragma once

#include "core/GeoRoutines.h"
#include "mztest/BareStatements.h"

#include <sqlite3.h>

#include <string>

namespace benchmaps {

inline void WriteSyntheticPoint(sqlite3_stmt* named, sqlite3_stmt* coord, int i) {
    const std::string name = "P" + std::to_string(i);
    sqlite3_bind_int(named, 1, i);
    sqlite3_bind_text(named, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    mztest::BareStatements::Run(named);
    double x, y, z;
    qvx::BLHToXYZ(40 + (i % 1000) * 1e-4, 10 + (i / 1000) * 1e-4, 100, nullptr, x, y, z);
    sqlite3_bind_int(coord, 1, i);
    sqlite3_bind_double(coord, 2, x);
    sqlite3_bind_double(coord, 3, y);
    sqlite3_bind_double(coord, 4, z);
    mztest::BareStatements::Run(coord);
}

}  // namespace benchmaps
