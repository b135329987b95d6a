/*
 * Keeps control points as rows of variant cells with a current row, and offers typed reads,
 * searches, merging and sorting over them. Edits go through Notify, which either calls OnChanged
 * at once or, while controls are disabled, remembers that something changed. Row indexes shift on
 * deletion and sorting, so code that must find a row again goes by its lcPointID value. An empty
 * table has current row -1.
 */
#include "localization/ControlPointTable.h"

#include "coordsys/DefinitionText.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace qvx {

namespace {

// Indexed by column number, so the order must match the column constants.
constexpr std::array<std::string_view, kLocColumnCount> kNames = {
    "PointID", "Enable", "Type", "Name",      "EX",        "EY",        "EZ",       "EZO",      "SigmaX",   "SigmaY",  "SigmaZ",
    "N",       "E",      "U",    "RefSigmaX", "RefSigmaY", "RefSigmaZ", "SX",       "SY",       "SZ",       "V",       "Pointer",
    "VX",      "VY",     "VZ",   "X",         "Y",         "Z",         "CoordSys", "BlunderX", "BlunderY", "BlunderZ"};

// Empty cells and texts both read as 0, so a caller that must tell them from a real zero asks
// IsNull first.
double AsDouble(const TLocCell& c) {
    if (const auto* d = std::get_if<double>(&c)) return *d;
    if (const auto* i = std::get_if<int>(&c)) return *i;
    if (const auto* b = std::get_if<bool>(&c)) return *b ? 1 : 0;
    return 0;
}

// Empty cells first, then numbers, then texts.
int CompareCells(const TLocCell& a, const TLocCell& b) {
    const bool an = std::holds_alternative<std::monostate>(a), bn = std::holds_alternative<std::monostate>(b);
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    const auto* as = std::get_if<std::string>(&a);
    const auto* bs = std::get_if<std::string>(&b);
    if (as && bs) {
        // Names compare without regard to ASCII case, as the grid shows them.
        const int r =
            std::lexicographical_compare(as->begin(), as->end(), bs->begin(), bs->end(),
                                         [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); })
                ? -1
                : (SameTextNoCase(*as, *bs) ? 0 : 1);
        return r;
    }
    // Reached with at most one text: numbers sort before texts, and booleans compare as 1 and 0.
    if (as || bs) return as ? 1 : -1;
    const double x = AsDouble(a), y = AsDouble(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

std::string_view LocColumnName(int column) {
    return column >= 0 && column < kLocColumnCount ? kNames[static_cast<size_t>(column)] : std::string_view{};
}

int LocColumnOf(std::string_view fieldName) {
    for (int i = 0; i < kLocColumnCount; ++i)
        if (SameTextNoCase(kNames[static_cast<size_t>(i)], fieldName)) return i;
    return -1;
}

void TControlPointTable::SetRecNo(int row) {
    if (rows_.empty()) {
        current_ = -1;
        return;
    }
    // With 3 rows, 7 becomes 2 and -5 becomes 0.
    current_ = std::clamp(row, 0, static_cast<int>(rows_.size()) - 1);
}

int TControlPointTable::Append() {
    Row r;
    // The counter only moves forward here, and neither Delete nor Clear resets it, so the id of a
    // removed row is not handed out again.
    r[lcPointID] = nextId_++;
    r[lcEnable] = true;
    rows_.push_back(std::move(r));
    current_ = static_cast<int>(rows_.size()) - 1;
    Notify(-1, -1);
    return current_;
}

void TControlPointTable::Delete(int row) {
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
    rows_.erase(rows_.begin() + row);
    // Keeps the cursor on its row: with current 4, deleting row 2 gives 3. Deleting the current
    // row leaves the index on the row that followed, or on the new last row.
    if (rows_.empty())
        current_ = -1;
    else if (current_ >= static_cast<int>(rows_.size()) || current_ > row)
        current_ = std::max(0, current_ - 1);
    Notify(-1, -1);
}

void TControlPointTable::Clear() {
    rows_.clear();
    current_ = -1;
    Notify(-1, -1);
}

bool TControlPointTable::IsNull(int row, int column) const {
    const TLocCell& c = Cell(row, column);
    if (std::holds_alternative<std::monostate>(c)) return true;
    // An empty text counts as null, but 0 and false do not, so MergeRow copies those.
    if (const auto* s = std::get_if<std::string>(&c)) return s->empty();
    return false;
}

double TControlPointTable::Double(int row, int column) const { return AsDouble(Cell(row, column)); }
// Truncates toward zero: 2.9 reads as 2.
int TControlPointTable::Int(int row, int column) const { return static_cast<int>(AsDouble(Cell(row, column))); }
bool TControlPointTable::Bool(int row, int column) const { return AsDouble(Cell(row, column)) != 0; }

std::string TControlPointTable::Text(int row, int column) const {
    const TLocCell& c = Cell(row, column);
    if (const auto* s = std::get_if<std::string>(&c)) return *s;
    if (std::holds_alternative<std::monostate>(c)) return {};
    if (const auto* b = std::get_if<bool>(&c)) return *b ? "True" : "False";
    if (const auto* i = std::get_if<int>(&c)) return std::to_string(*i);
    return Number15(std::get<double>(c));
}

void TControlPointTable::Set(int row, int column, TLocCell value) {
    // A row out of range throws std::out_of_range before anything changes or is notified.
    rows_.at(static_cast<size_t>(row))[static_cast<size_t>(column)] = std::move(value);
    Notify(row, column);
}

int TControlPointTable::FindText(int column, std::string_view text, int from) const {
    // Only text cells match, with exact case; a number cell is passed over even if it would
    // display the same.
    for (size_t i = static_cast<size_t>(std::max(0, from)); i < rows_.size(); ++i)
        if (const auto* s = std::get_if<std::string>(&rows_[i][static_cast<size_t>(column)]); s && *s == text)
            return static_cast<int>(i);
    return -1;
}

int TControlPointTable::FindOther(int row, int column, std::string_view text) const {
    const int n = static_cast<int>(rows_.size());
    // Starts after the given row and wraps round without testing it: with 4 rows and row 2, the
    // order is 3, 0, 1. Comparing through Text lets number cells match too.
    for (int k = 1; k < n; ++k) {
        const int r = (row + k) % n;
        if (Text(r, column) == text) return r;
    }
    return -1;
}

void TControlPointTable::MergeRow(int from, int into, std::initializer_list<int> columns) {
    for (int c : columns)
        if (!IsNull(from, c)) Set(into, c, Cell(from, c));
    // The id is taken before the deletion, which moves the target down by one when it lies below
    // the removed row.
    const int id = Int(into, lcPointID);
    Delete(from);
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
        if (Int(r, lcPointID) == id) SetRecNo(r);
}

void TControlPointTable::SortBy(int column) {
    if (column < 0 || column >= kLocColumnCount) return;
    // Sorting by the same column again reverses the order; another column starts ascending.
    sortDescending_ = column == sortColumn_ ? !sortDescending_ : false;
    sortColumn_ = column;
    const int currentId = current_ >= 0 ? Int(current_, lcPointID) : 0;
    std::stable_sort(rows_.begin(), rows_.end(), [&](const Row& a, const Row& b) {
        const int c = CompareCells(a[static_cast<size_t>(column)], b[static_cast<size_t>(column)]);
        // Equal cells give false in both directions, so stable_sort keeps their previous order
        // even when descending.
        return sortDescending_ ? c > 0 : c < 0;
    });
    for (size_t i = 0; i < rows_.size(); ++i)
        if (static_cast<int>(AsDouble(rows_[i][lcPointID])) == currentId) current_ = static_cast<int>(i);
    Notify(-1, -1);
}

void TControlPointTable::EnableControls() {
    // Calls nest, and only the last one reports: any number of edits in between arrives as a
    // single OnChanged(-1, -1). A surplus call does nothing.
    if (disabled_ > 0 && --disabled_ == 0 && pending_) {
        // Cleared before the callback, so that edits made inside it under a new disable are
        // recorded afresh.
        pending_ = false;
        if (OnChanged) OnChanged(-1, -1);
    }
}

void TControlPointTable::Notify(int row, int column) {
    if (disabled_ > 0) {
        pending_ = true;
        return;
    }
    if (OnChanged) OnChanged(row, column);
}

}  // namespace qvx
