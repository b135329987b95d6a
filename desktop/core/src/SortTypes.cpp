/*
 * Remembers a sort order per table as a ready list of bracketed field names. The whole set travels
 * as "table=order" lines through the Sort field of a recordset, and SetText rebuilds from those
 * lines what Text wrote.
 */
#include "core/SortTypes.h"

#include <jet/Database.h>

namespace qvx {

void TSortTypes::SetSort(const std::string& table, const Keys& keys) {
    std::string text;
    for (const auto& [field, descending] : keys) {
        if (field.empty() || field == "(none)") continue;
        // Name ascending and Date descending give "[Name], [Date] DESC".
        text += (text.empty() ? "[" : ", [") + field + "]" + (descending ? " DESC" : "");
    }
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (!dao::NamesEqual(it->first, table)) continue;
        // An empty order removes the table's entry. The return that follows matters, since erase
        // invalidates the iterator.
        if (text.empty())
            lines_.erase(it);
        else
            it->second = text;
        return;
    }
    if (!text.empty()) lines_.emplace_back(table, text);
}

std::string TSortTypes::GetSort(const std::string& table) const {
    for (const auto& [name, value] : lines_)
        if (dao::NamesEqual(name, table)) return value;
    return {};
}

std::string TSortTypes::Text() const {
    std::string text;
    for (const auto& [name, value] : lines_) text += name + "=" + value + "\r\n";
    return text;
}

void TSortTypes::SetText(const std::string& text) {
    lines_.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find_first_of("\r\n", i);
        if (j == std::string::npos) j = text.size();
        const std::string line = text.substr(i, j - i);
        const size_t eq = line.find('=');
        // The split is at the first '=', so the order may contain more of them. The empty piece
        // between "\r" and "\n" has none and is dropped.
        if (eq != std::string::npos && eq > 0) lines_.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        i = j + 1;
    }
}

void TSortTypes::LoadFromRecordset(TXNV_Recordset& row) { SetText(row.GetString("Sort")); }

void TSortTypes::SaveToRecordset(TXNV_Recordset& row) const { row.SetValue("Sort", Text()); }

}  // namespace qvx
