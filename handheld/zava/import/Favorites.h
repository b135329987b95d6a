// The shared database of favourite coordinate systems: one row a system
// in table CoordinateSystemsFavorites, which other components create; this
// store only adds rows. The slot is the caller's connection (null: closed).
#pragma once

#include "base/DBRes.h"
#include "records/VaultCoordSys.h"

#include <sqlite3.h>

#include <string>

namespace zava {

using q7kdatabase::DBRes;

// The file: <common data>/Corvane GNSS/GeoData/Favorites.db3 on the desktop.
std::string FavoritesDatabasePath();
// The handheld build keeps the file on the device ("\Mounted Volume\GeoData");
// the agent names its host path here (empty: the desktop place).
void SetFavoritesDatabasePath(const std::string& path);

// 2 when the slot is already open, 1 when the file cannot be opened, else 0.
DBRes OpenFavoritesDB(sqlite3*& slot);
void CloseFavoritesDB(sqlite3*& slot);
// 3 with an empty slot, 1 when the row is not written, else 0.
DBRes AddFavoriteCoordSystem(sqlite3* slot, const q7kdatabase::CoordSys& system);

}  // namespace zava
