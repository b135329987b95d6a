// The docked tables of the open project's vectors, sites and solutions.
// The vector and site tables keep their rows in an in-memory table whose
// column layout is stored in the parameter database (TableProps); the
// solution table reads the project database and formats its cells with the
// user's per-column formats and formulas.
#pragma once

#include "MLangForm.h"
#include "shell/FieldLayoutBlob.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QScrollArea;
class QMenu;
class QWheelEvent;

namespace qvx {

class TCustomVantorDBGrid;
class TQVX_Feature;
class TQVX_ProcessManager;
class TRecordsetGridModel;
class TXNV_Database;

// What the tables need of the trees around them.
struct RProjectTableLinks {
    std::function<void(const TQVX_Feature*)> SelectInVectorTree;
    std::function<void()> RefreshVectorTree;
    // A kinematic solution's epochs out: the trajectory table, GGA or RMC.
    enum TrackExport { kTrackExtended, kTrackGGA, kTrackRMC };
    std::function<void(TrackExport kind, int32_t solutionID)> ExportTrack;
    TXNV_Database* ParamDatabase = nullptr;  // the stored layouts; none: defaults only
};

// The days of a time span, " / " and the rest as HH:nn:ss.zzz; negative
// spans are shown by their size.
std::string TimeSpanText(int64_t ticks);

// The ORDER BY text of a title click of the vector or site table; empty for
// a column that keeps the current order.
std::string VectorOrderFor(const std::string& upperField, bool ascending);
std::string SiteOrderFor(const std::string& upperField, bool ascending);

// The vector and site tables: rows in memory, a grid sized to show them
// all inside a scroll box.
class TQVX_MemoryTableForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    ~TQVX_MemoryTableForm() override;
    // An empty clause repeats the last.
    void LoadRows(const std::string& order);
    void SortBy(const std::string& upperField, bool ascending);
    void SizeGrid();
    // The stored layout, or the defaults when there is none or it is damaged.
    void ReadLayout();
    bool WriteLayout();
    void DefaultFields();
    void ShowTableProperties();
    // The fields in their current order with their captions' UI text ids.
    std::vector<TFieldLayoutEntry> CurrentLayout() const;
    // Every field's caption from its UI text, in the current language.
    virtual void UpdateFieldCaptions();
    // The grid's popup menu: copying, the table properties and, for the
    // vector table, showing and hiding the selected vectors.
    virtual void FillGridMenu(QMenu& menu);

    QScrollArea* sbGrid;
    TCustomVantorDBGrid* dbgVector;
    std::unique_ptr<TRecordsetGridModel> mdVector;
    std::string LastOrder, LastSortField;
    bool Ascending = true;

protected:
    TQVX_MemoryTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, const char* layoutName, QWidget* parent);
    // Builds the widgets and reads the layout: call at the end of the derived constructor.
    void Build();
    virtual std::vector<TFieldLayoutEntry> DefaultLayout() const = 0;
    // The caption of a default field (its UI text, with a suffix where it has one).
    virtual std::string DefaultCaption(const TFieldLayoutEntry& field) const;
    virtual std::string SourceQuery() const = 0;
    virtual std::string OrderFor(const std::string& upperField, bool ascending) const = 0;
    // Counts the loads: a new number for each source FillRow reads.
    uint64_t LoadSerial() const { return loadSerial_; }
    // One row's values by field name, from the source query's current record.
    virtual void FillRow(class TXNV_Recordset& source, std::vector<std::pair<std::string, std::string>>& row) = 0;
    virtual void RowsLoaded() {}
    // Whether a stored layout still holds the fields the rows are filled
    // into; by default every field of the default layout.
    virtual bool LayoutAccepted(const std::vector<TFieldLayoutEntry>& stored) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    TQVX_ProcessManager& manager_;
    RProjectTableLinks links_;
    // The key field of the grid's selection; set before Build.
    std::string keyField_ = "ID";

private:
    void CreateTable(const std::vector<TFieldLayoutEntry>& fields, bool captionsFromDefaults);
    void ApplyLayout(const std::vector<TFieldLayoutEntry>& fields, bool captionsFromDefaults);

    std::string layoutName_;
    std::unique_ptr<TXNV_Database> memory_;
    std::vector<TFieldLayoutEntry> fields_;
    uint64_t loadSerial_ = 0;
};

class TQVX_VectorTableForm : public TQVX_MemoryTableForm {
    Q_OBJECT
public:
    TQVX_VectorTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, QWidget* parent = nullptr);
    // Marks the selected rows' vectors on the map and the first in the vector tree.
    void SyncSelection();
    // "Enable" / "Disable": the Visible flag of the selected rows' vectors.
    void SetVisibility(bool visible);
    void WndProc(const platform::WindowMessage& message) override;

protected:
    std::vector<TFieldLayoutEntry> DefaultLayout() const override;
    std::string SourceQuery() const override;
    std::string OrderFor(const std::string& upperField, bool ascending) const override;
    void FillRow(TXNV_Recordset& source, std::vector<std::pair<std::string, std::string>>& row) override;
    void RowsLoaded() override { SyncSelection(); }
};

class TQVX_SiteTableForm : public TQVX_MemoryTableForm {
    Q_OBJECT
public:
    TQVX_SiteTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, QWidget* parent = nullptr);
    // N, E and H of every row in the project's display system; empty without one.
    void FormatCoordinateColumns();
    // Marks the selected rows' sites on the map.
    void SyncSelection();
    void WndProc(const platform::WindowMessage& message) override;

protected:
    std::vector<TFieldLayoutEntry> DefaultLayout() const override;
    std::string DefaultCaption(const TFieldLayoutEntry& field) const override;
    std::string SourceQuery() const override;
    std::string OrderFor(const std::string& upperField, bool ascending) const override;
    void FillRow(TXNV_Recordset& source, std::vector<std::pair<std::string, std::string>>& row) override;
    void RowsLoaded() override { FormatCoordinateColumns(); }
};

class TQVX_SolutionTableForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_SolutionTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, QWidget* parent = nullptr);
    ~TQVX_SolutionTableForm() override;
    void Reload(bool clearSelection);
    void SyncSelection();
    // Every column's format, alignment, visibility, position and formula from the defaults.
    void ApplyDefaults();
    void SetCaptions();
    // The grid's text of one cell.
    std::string GetCellText(const std::string& field, int record, const std::string& shown) const;
    // "Formula": asks for the column's formula (the asker is replaceable for tests).
    void EditFormula(const std::string& field);
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> AskText;
    void ShowColumnMenu(const std::string& field);
    // A double click on "Visible" or "EnableForAdjust" of the current row.
    void ToggleFlag(const std::string& field);
    // The map's selected solutions become the grid's selection.
    void FollowMapSelection();
    // The chosen kinematic rows (vector solutions and receivers' own tracks), in grid order.
    std::vector<int32_t> ChosenTracks() const;
    void WndProc(const platform::WindowMessage& message) override;

    TCustomVantorDBGrid* ViewDBGrid;
    std::unique_ptr<TRecordsetGridModel> DataQuery;

private:
    TQVX_Feature* SolutionOf(int32_t solutionId) const;
    // The record set of a receiver positioned alone on that row, else null.
    TQVX_Feature* OwnTrackOf(int32_t solutionId) const;

    TQVX_ProcessManager& manager_;
    RProjectTableLinks links_;
    std::vector<int32_t> ownSelected_;  // record sets whose tracks this page selected
};

}  // namespace qvx
