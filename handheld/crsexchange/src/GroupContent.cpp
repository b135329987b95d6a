// Group and coordinate-system lines of a group in the regional group order,
// and the list of vertical systems.
#include "crsexchange/CSCommunicator.h"

#include "crsexchange/CSDataBase.h"

#include <algorithm>
#include <iterator>

namespace CoordinateSystemCommunication {
namespace {

// Groups shown first, in this order; the spelling of the last is the stored one.
constexpr const char16_t* kGroupOrder[] = {u"GRP_NORTH_AMERICA", u"GRP_EUROPE",       u"GRP_SOUTH_AMERICA",
                                           u"GRP_ASIA",          u"GRP_OCEANIA",      u"GRP_AFRICA",
                                           u"GRP_ANTARCTICA",    u"GRP_WORLD_WGS_84", u"GPR_PZ_90"};

// Gives the position in the fixed order, or 9, the length of the list, for other groups and for a
// key without ids; these therefore sort behind the listed ones.
size_t GroupRank(const CSTableLineKey& key) {
    if (key.ids.empty()) return std::size(kGroupOrder);
    for (size_t i = 0; i < std::size(kGroupOrder); ++i)
        if (key.ids[0] == kGroupOrder[i]) return i;
    return std::size(kGroupOrder);
}

}  // namespace

// Listed groups compare by rank, the others by id. A key without ids counts as an empty id and so
// leads the unlisted ones.
bool CSCommunicator::GroupsSortComparisonCriterion(CSTableLineKey a, CSTableLineKey b) {
    const size_t ra = GroupRank(a), rb = GroupRank(b);
    if (ra != rb) return ra < rb;
    // Two keys of the same listed group are equal. Answering true for both orders would break the
    // strict ordering std::sort relies on.
    if (ra < std::size(kGroupOrder)) return false;
    const std::u16string none;
    return (a.ids.empty() ? none : a.ids[0]) < (b.ids.empty() ? none : b.ids[0]);
}

// A parent that is no group line, or has no id, leaves both lists as they were. Otherwise both are
// replaced: groups sorted, systems in the order of their rows. The parent is checked but not used
// to filter, so the rows passed in must already be those of that group.
void CSCommunicator::GetGroupContent(std::vector<CSTableLineKey>& groups, std::vector<CSTableLineKey>& systems,
                                     const CSTableLineKey& parent, const std::vector<crsstore::CoordinateSystemsExt>& systemRows,
                                     const std::vector<crsstore::CoordinateSystemGroups>& groupRows) {
    if (parent.ids.empty() || parent.kind != 2) return;
    groups.clear();
    for (const auto& g : groupRows) groups.push_back(CSTableLineKey{2, {g.GroupID}});
    std::sort(groups.begin(), groups.end(),
              [](const CSTableLineKey& a, const CSTableLineKey& b) { return GroupsSortComparisonCriterion(a, b); });
    systems.clear();
    for (const auto& s : systemRows) systems.push_back(CSTableLineKey{1, {s.CoordinateSystemID, s.CoordinateSystemZN}});
}

// The list is cleared first and the result is true even when no row could be read, so callers
// judge by the list. No order is requested from the database.
bool CSCommunicator::GetVerticalCSs(std::vector<CSTableLineKey>& systems) {
    systems.clear();
    Database& db = *GetCSDataBase()->GetDB();
    crsstore::CoordinateSystemsExt first(&db);  // makes select_string
    Query q(db);
    q.get_result(crsstore::CoordinateSystemsExt::select_string + u" where CoordinateSystemType = 'VERTICAL'");
    while (q.fetch_row()) {
        const crsstore::CoordinateSystemsExt row(&db, &q, 0);
        systems.push_back(CSTableLineKey{1, {row.CoordinateSystemID, row.CoordinateSystemZN}});
    }
    q.free_result();
    return true;
}

}  // namespace CoordinateSystemCommunication
