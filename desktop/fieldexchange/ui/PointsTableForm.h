// The "Points" page: each field point beside the project site of the same
// GUID, with both positions, their difference (north, east and up under a
// plane system) and its length; rows and map selection kept in step.
#pragma once

#include "OtherFunctionUi.h"
#include "YQVTableForm.h"

#include <functional>
#include <map>
#include <string>

class QMenu;

namespace qvx {

class TQVX_PointsTableForm : public TQVX_MemoryTableForm {
    Q_OBJECT
public:
    TQVX_PointsTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, RYQVTableLinks yqv, QWidget* parent = nullptr);
    // Stores the window's layout with the columns' formats and formulas.
    ~TQVX_PointsTableForm() override;

    // The grid's selected field points become the map's selection.
    void SelectionChanged();
    void FollowMapSelection();
    // Site and point columns captioned by the map system's axes.
    void UpdateAxisCaptions();
    void WndProc(const platform::WindowMessage& message) override;
    // Captions from the UI texts, the length unit after the length columns.
    void UpdateFieldCaptions() override;

    // "Copy selected" and "Default table view properties".
    void FillGridMenu(QMenu& menu) override;
    // Ctrl+C to the grid, which copies the selected rows.
    void CopySelected();
    // The window's default size, column widths and field properties, stored.
    void ApplyDefaultLayout();
    // The stored layout (formats and formulas too); the default one when
    // none of this window's version is stored or it does not load.
    void RestoreLayout();
    // The default of each column; false for a field of no column.
    static bool FieldDefaults(const std::string& field, RParamsField& out);
    static constexpr int kLayoutVersion = 1;

    // The menu of a column title: the hidden fields, the alignments and, for
    // the numeric columns, the display formats and the formula.
    void BuildColumnMenu(QMenu& menu, const std::string& field);
    void ShowColumnMenu(const std::string& field);
    // The display format ("0.000" and the like) of a numeric column.
    void SetDisplayFormat(const std::string& field, const std::string& format);
    // Asks for the column's formula (V the value) and shows the values through it.
    void EditFormula(const std::string& field);
    // The formula and display format of a numeric column (empty for others).
    std::string FormulaOf(const std::string& field) const;
    std::string DisplayFormatOf(const std::string& field) const;
    // Asks for a text (caption, prompt, in/out value); false when cancelled.
    std::function<bool(const std::string&, const std::string&, std::string&)> AskText;

    // The row's site and field point of the current lists (none when gone).
    class TQVX_Feature* SiteOfRow(int record) const;
    class TQMV_ID* PointOfRow(int record) const;

protected:
    std::vector<TFieldLayoutEntry> DefaultLayout() const override;
    std::string DefaultCaption(const TFieldLayoutEntry& field) const override;
    std::string SourceQuery() const override;
    std::string OrderFor(const std::string& upperField, bool ascending) const override;
    void FillRow(TXNV_Recordset& source, std::vector<std::pair<std::string, std::string>>& row) override;
    void RowsLoaded() override;
    void showEvent(QShowEvent* event) override;

private:
    struct RColumnFormat {
        std::string Format, Formula;
    };
    // The value as the column shows it: through its formula, in its format.
    std::string ShownValue(const std::string& field, double value) const;
    void ApplyColumnFormats();
    // The formats and formulas the fields came to hold (a loaded layout).
    void TakeColumnFormats();

    RYQVTableLinks yqv_;
    bool following_ = false;
    bool layoutRestored_ = false;
    std::map<std::string, RColumnFormat> formats_;
};

}  // namespace qvx
