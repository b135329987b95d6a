// What the map's two selection menus hold: one entry per selected project
// object (at most 52 of the first list that fills it, one of each later
// list), or one group per object type with the type's selected objects
// (a selected site brings its record sets into the Recordset group).
#pragma once

#include "project/ObjectList.h"

#include <array>
#include <string>
#include <vector>

namespace qvx {

using TProjectLists = std::array<TQVX_ObjectList*, 12>;

struct TObjectMenuEntry {
    int Type = 0;
    TQVX_Feature* Object = nullptr;
};

// Lists that are missing or whose style is hidden are skipped.
bool ListShown(const TQVX_ObjectList* list);
std::vector<TObjectMenuEntry> MultiObjectEntries(const TProjectLists& lists);
std::array<std::vector<TQVX_Feature*>, 12> SelectedGroups(const TProjectLists& lists);
// "Site", "Stop", ... (UI texts) or the list's own name for types 8 to 10.
std::string TypeCaption(int type, const TQVX_ObjectList* list);
// The group menu's caption: "Site (1)".
std::string GroupCaption(int type, const TQVX_ObjectList* list, size_t count);

}  // namespace qvx
