/*
 * Gathers the selected map objects of the visible lists for menus, either as one flat list or
 * grouped by type, and builds the captions. Both collectors go through ForEachSelected, so they
 * share its type order and its skipping of hidden lists.
 */
#include "maps/SelectionMenus.h"

#include "core/ResStrings.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"

#include <algorithm>

namespace qvx {

// A missing list or one without a style counts as hidden.
bool ListShown(const TQVX_ObjectList* list) { return list && list->Style && list->Style->Visible; }

namespace {
// Each selected object of the shown lists in type order; false from the
// visitor ends that list.
template <class F>
void ForEachSelected(const TProjectLists& lists, F&& visit) {
    for (int type = 0; type < 12; ++type) {
        const TQVX_ObjectList* list = lists[static_cast<size_t>(type)];
        if (!ListShown(list)) continue;
        for (int i = 0; i < list->Count(); ++i)
            if (TQVX_Feature* f = list->Items(i); f->Selected && !visit(type, f)) break;
    }
}
}  // namespace

std::vector<TObjectMenuEntry> MultiObjectEntries(const TProjectLists& lists) {
    std::vector<TObjectMenuEntry> entries;
    // Entry 52 is the first to meet a count of 51 and ends its list. As at most 51 entries are
    // counted and each of the 12 lists can add one more, the result never exceeds 63.
    int count = 0;
    ForEachSelected(lists, [&](int type, TQVX_Feature* f) {
        entries.push_back({type, f});
        // The count is tested after each entry: past 50 the list stops, so
        // every later list adds at most its first object.
        if (count > 50) return false;
        ++count;
        return true;
    });
    return entries;
}

// Group 3 collects the selected recordsets and also those of every selected site, whether or not
// they are selected themselves. Sites are type 0 and so come first; a recordset already brought in
// by its site is then recognised by ID and not added twice.
std::array<std::vector<TQVX_Feature*>, 12> SelectedGroups(const TProjectLists& lists) {
    std::array<std::vector<TQVX_Feature*>, 12> groups;
    auto& recordsets = groups[3];
    ForEachSelected(lists, [&](int type, TQVX_Feature* f) {
        if (type == 3) {
            const bool known = std::any_of(recordsets.begin(), recordsets.end(), [&](TQVX_Feature* r) { return r->ID == f->ID; });
            if (!known) recordsets.push_back(f);
            return true;
        }
        groups[static_cast<size_t>(type)].push_back(f);
        if (type == 0)
            if (auto* site = dynamic_cast<TQVX_Site*>(f))
                for (TQVX_Recordset* r : site->Recordsets) recordsets.push_back(r);
        return true;
    });
    return groups;
}

std::string TypeCaption(int type, const TQVX_ObjectList* list) {
    // A -1 marks types whose caption is the list's own name, or empty when there is no list.
    static constexpr int kText[12] = {203, 514, 549, 297, 521, 205, 204, 533, -1, -1, -1, 395};
    if (type < 0 || type > 11) return {};
    if (kText[type] < 0) return list ? list->GetName() : std::string();
    return GetStr(kText[type]);
}

std::string GroupCaption(int type, const TQVX_ObjectList* list, size_t count) {
    return TypeCaption(type, list) + " (" + std::to_string(count) + ")";
}

}  // namespace qvx
