// The control-point table of the localization and local-datum windows: an
// in-memory table of typed cells (empty, boolean, integer, real, text) in the
// 32 columns below, with an automatic PointID, a current row, sorting that
// toggles its direction, and change notices for the grid's model. A cell that
// is empty reads as 0, false or an empty text.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qvx {

enum TLocColumn : int {
    lcPointID = 0,
    lcEnable,
    lcType,
    lcName,
    lcEX,
    lcEY,
    lcEZ,
    lcEZO,
    lcSigmaX,
    lcSigmaY,
    lcSigmaZ,
    lcN,
    lcE,
    lcU,
    lcRefSigmaX,
    lcRefSigmaY,
    lcRefSigmaZ,
    lcSX,
    lcSY,
    lcSZ,
    lcV,
    lcPointer,
    lcVX,
    lcVY,
    lcVZ,
    lcX,
    lcY,
    lcZ,
    lcCoordSys,
    lcBlunderX,
    lcBlunderY,
    lcBlunderZ,
    kLocColumnCount
};

// The column's field name ("PointID", "Enable", ...); -1 for an unknown name
// (compared without regard to case).
std::string_view LocColumnName(int column);
int LocColumnOf(std::string_view fieldName);

using TLocCell = std::variant<std::monostate, bool, int, double, std::string>;

class TControlPointTable {
public:
    using Row = std::array<TLocCell, kLocColumnCount>;

    size_t RecordCount() const { return rows_.size(); }
    bool IsEmpty() const { return rows_.empty(); }
    // The current row; -1 on an empty table.
    int RecNo() const { return current_; }
    void SetRecNo(int row);

    // Appends a row with the next PointID and Enable true; it becomes current.
    int Append();
    void Delete(int row);
    void Clear();

    bool IsNull(int row, int column) const;
    double Double(int row, int column) const;
    int Int(int row, int column) const;
    bool Bool(int row, int column) const;
    std::string Text(int row, int column) const;
    const TLocCell& Cell(int row, int column) const { return rows_.at(static_cast<size_t>(row))[static_cast<size_t>(column)]; }
    const Row& RowAt(int row) const { return rows_.at(static_cast<size_t>(row)); }

    void Set(int row, int column, TLocCell value);
    void SetNull(int row, int column) { Set(row, column, std::monostate{}); }

    // The first row (from) whose column holds the text, compared exactly; -1 when none.
    int FindText(int column, std::string_view text, int from = 0) const;

    // The first other row after `row` (wrapping round) whose column reads as
    // the text; -1 when none.
    int FindOther(int row, int column, std::string_view text) const;
    // Copies the columns `from` holds into `into`, removes `from` and makes
    // the merged record current (a repeated point name that updates the first).
    void MergeRow(int from, int into, std::initializer_list<int> columns);

    // Sorts by the column (empty cells first): ascending on the first request
    // for a column, the direction toggling on repeated requests for it. The
    // current row stays on the same record.
    void SortBy(int column);

    // While disabled (nested), changes do not reach OnChanged; enabling the
    // last level sends one reset notice when anything changed.
    void DisableControls() { ++disabled_; }
    void EnableControls();
    bool ControlsDisabled() const { return disabled_ > 0; }

    // row -1: the whole table (rows added, removed or reordered).
    std::function<void(int row, int column)> OnChanged;

private:
    void Notify(int row, int column);
    std::vector<Row> rows_;
    int current_ = -1;
    int nextId_ = 1;
    int sortColumn_ = -1;
    bool sortDescending_ = false;
    int disabled_ = 0;
    bool pending_ = false;
};

// Keeps the current row and the controls' state through a walk over the
// table, also when an exception leaves it.
class TLocTableWalk {
public:
    explicit TLocTableWalk(TControlPointTable& table) : table_(table), row_(table.RecNo()) { table_.DisableControls(); }
    ~TLocTableWalk() {
        if (row_ >= 0 && static_cast<size_t>(row_) < table_.RecordCount()) table_.SetRecNo(row_);
        table_.EnableControls();
    }
    TLocTableWalk(const TLocTableWalk&) = delete;
    TLocTableWalk& operator=(const TLocTableWalk&) = delete;

private:
    TControlPointTable& table_;
    int row_;
};

}  // namespace qvx
