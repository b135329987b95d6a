// The data grid of every table window: the records of a recordset model
// with a selection held as key values (click, Ctrl+click, Shift+click,
// arrows with and without Shift, Ctrl+Home/End ranges, the wheel), check
// boxes for Boolean fields, the program's row colours, sorting by a right
// click on a column title, a hint with the whole text of a cut cell, the
// optimal column width, and copying of the selected rows.
#pragma once

#include "shell/KeySelection.h"
#include "shell/RecordsetGridModel.h"

#include <QColor>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TCustomVantorDBGrid;

// The grid's title row: captions on a gradient from the title colour.
class TVantorGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TVantorGridHeader(TCustomVantorDBGrid* grid);
    QColor TitleColor{212, 208, 200};

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// The indicator column: the gradient, an arrow at the current record and a
// dot at each selected one.
class TVantorGridIndicator : public QHeaderView {
    Q_OBJECT
public:
    explicit TVantorGridIndicator(TCustomVantorDBGrid* grid);
    QColor FixedColor{212, 208, 200};

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

class TVantorGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TVantorGridDelegate(TCustomVantorDBGrid* grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TCustomVantorDBGrid* grid_;
};

class TCustomVantorDBGrid : public QTableView {
    Q_OBJECT
public:
    using TDBGridSortEvent = std::function<void(TCustomVantorDBGrid* Sender, const std::string& FieldName, bool AscDirection)>;
    using TNotifyEvent = std::function<void(TCustomVantorDBGrid* Sender)>;
    using TDBGridCellTextEvent = std::function<void(TCustomVantorDBGrid* Sender, const TGridField& Field, int Record,
                                                    TFieldAlignment& Alignment, std::string& Text)>;
    using TColumnEvent = std::function<void(TCustomVantorDBGrid* Sender, int Column)>;
    using TMouseEvent =
        std::function<void(TCustomVantorDBGrid* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;

    static const QColor SelectionColor;     // RGB(0, 0, 160)
    static const QColor CurrentRowColor;    // RGB(230, 230, 230)
    static const QColor AlternateRowColor;  // RGB(244, 247, 244)

    explicit TCustomVantorDBGrid(QWidget* parent = nullptr);
    ~TCustomVantorDBGrid() override;

    // The records shown (not owned); none shows an empty grid.
    void SetDataSet(TRecordsetGridModel* DataSet);
    TRecordsetGridModel* DataSet() const { return dataSet_; }

    std::string KeyFieldName;
    std::string KeyFieldNameExt;
    // The grid's options that change its behaviour here.
    bool MultiSelect = false;   // dgMultiSelect
    bool ConfirmDelete = true;  // dgConfirmDelete
    bool DefaultDrawing = true;
    bool GridReadOnly = false;

    TKeySelection SelectedIDs;
    void ClearSelectedIDs() { SelectedIDs.Clear(); }
    int SelectedIDCount() const { return SelectedIDs.Count(); }
    int32_t SelectedID(int Index) const { return SelectedIDs.ID(Index); }
    int32_t SelectedExtID(int Index) const { return SelectedIDs.ExtID(Index); }
    int SelectionAnchor() const { return anchor_; }
    // The platform grid's own list of selected rows (keys as text), which
    // only the delete command uses.
    const std::vector<std::string>& SelectedRows() const { return bookmarks_; }

    // The record under the cursor, -1 with no records.
    int CurrentRecord() const;
    void MoveToRecord(int Record);
    // The key value of a record (KeyFieldName read as a 32-bit integer).
    int32_t KeyOfRecord(int Record) const;
    bool RecordSelected(int Record) const;
    // The text a cell shows, after OnGetCellText.
    std::string CellText(int Record, int FieldIndex, TFieldAlignment* Alignment = nullptr) const;
    // The text a cell draws in its column's width: a text too wide keeps its
    // start and ends in an ellipsis (a number never loses leading digits;
    // the cell's hint and the optimal width show it whole).
    QString ShownCellText(int Record, int Column, TFieldAlignment* Alignment = nullptr) const;

    int CalcColumnOptimalWidth(int Column, bool Remember);
    // The width a column's title needs to be read whole (text, the
    // painter's inset and the border); 0 without a title.
    int TitleWidth(int Column) const;
    // Widens every shown column narrower than its title (after the titles change).
    void FitTitles();
    // The sort of a right click on the title of the column.
    void SortByColumn(int Column);
    // Ctrl+C: the selected rows as text, one line per record, each field
    // after a tab, lines ended by CR LF; also put on the clipboard.
    std::string CopySelectedRows();
    // Ctrl+Delete.
    void DeleteSelectedRecords();

    TDBGridSortEvent OnSort;
    TNotifyEvent OnContextMenu;
    TNotifyEvent OnTopLeftChanged;
    TNotifyEvent OnSelectionChanged;
    TMouseEvent OnMouseDown;
    TDBGridCellTextEvent OnGetCellText;
    TColumnEvent OnColumnResized;
    TColumnEvent OnCellClick;
    // A left click on a column title (not the one ending a column drag).
    TColumnEvent OnTitleClick;
    const std::string& LastSortedField() const { return lastSortedField_; }
    TVantorGridHeader* TitleRow() const { return header_; }
    // Paints one title cell; descendants draw group lines here.
    virtual void PaintTitle(QPainter& Painter, const QRect& Rect, int Column) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void ToggleSingle();
    void SetAnchor();
    void SelectRange(int from, int to);
    void AddRecord(int record);
    void SelectionChanged();
    void HeaderContextMenu(const QPoint& pos);
    void Reloaded();
    void ToggleBookmark(int record, bool onlyThis);

    TRecordsetGridModel* dataSet_ = nullptr;
    TVantorGridHeader* header_;
    int anchor_ = 0;
    int pendingWidth_ = -1;
    bool columnMoved_ = false;
    std::string lastSortedField_;
    std::vector<std::string> bookmarks_;
    QMetaObject::Connection titles_, resetTitles_;
    QMetaObject::Connection reloaded_;
};

// The grid as the windows place it.
using TTntDBGrid = TCustomVantorDBGrid;

// Paints the two check pictures (12 × 12: a sunken box, white inside, a
// black tick when checked) at their top-left corner.
void DrawCheckPicture(QPainter& painter, const QPoint& topLeft, bool checked);
// The title and indicator gradient: base at the bottom, each of red, green
// and blue × 1.1 (at most 255) at the top.
void FillTitleGradient(QPainter& painter, const QRect& rect, const QColor& base);

}  // namespace qvx
