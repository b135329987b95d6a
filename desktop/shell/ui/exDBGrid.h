// The data grid with a two-line title (a group caption over several
// columns above the column captions), leading columns that stay in place
// while the rest scrolls sideways, and a switch that forbids moving
// columns. The local-datum and localization windows use it.
#pragma once

#include "CustomVantorDBGrid.h"

#include <functional>
#include <string>

namespace qvx {

class TexDBGrid;

// The title row of the fixed columns: the grid paints its cells.
class TexFixedTitleRow : public QHeaderView {
    Q_OBJECT
public:
    explicit TexFixedTitleRow(TexDBGrid* grid);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    TexDBGrid* grid_;
};

class TexDBGrid : public TCustomVantorDBGrid {
    Q_OBJECT
public:
    using TOnGetHeaderText = std::function<void(int ACol, std::string& Text)>;
    using TOnGetHeaderRect = std::function<void(int ACol, int& IndexStart, int& Count)>;
    using TOnDrawTitleRect = std::function<void(TexDBGrid* Sender, int ACol, int Column, const QRect& Rect)>;

    explicit TexDBGrid(QWidget* parent = nullptr);
    ~TexDBGrid() override;

    bool SubHeader() const { return subHeader_; }
    void SetSubHeader(bool on);
    int TitleLineCount() const { return subHeader_ ? 2 : 1; }
    bool AllowColumnMoved() const { return allowMoved_; }
    void SetAllowColumnMoved(bool on);
    int FixedCols() const { return fixedCols_; }
    void SetFixedCols(int n);

    // First column and count of the group of column ACol (its own column
    // when the group would run past the last one).
    void GroupOf(int ACol, int& Start, int& Count) const;
    QRect CellRect(int Column, int Row) const;

    TOnGetHeaderText OnGetHeaderText;
    TOnGetHeaderRect OnGetHeaderRect;
    TOnDrawTitleRect OnDrawTitleRect;
    TNotifyEvent OnSetColumnAttr;

    void PaintTitle(QPainter& Painter, const QRect& Rect, int Column) const override;

    // The view laid over the grid's left edge that shows the fixed columns
    // (hidden without fixed columns); it shares the grid's model and
    // selection and follows its rows, widths and scrolling.
    QTableView* FixedView() const { return fixed_; }
    void setModel(QAbstractItemModel* model) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void updateGeometries() override;

private:
    void ApplyTitleHeight();
    // Leading columns shown fixed: at most all but the last one.
    int ShownFixedCount() const;
    int FixedWidth() const;
    void SyncFixedColumns();
    void UpdateFixedGeometry();
    // A press on a fixed cell: the record of the row changes, the column not.
    void PressFixedRow(QMouseEvent* e, int row);
    QTableView* fixed_;
    TexFixedTitleRow* fixedTitles_;
    bool syncing_ = false;
    bool subHeader_ = false;
    bool allowMoved_ = true;
    int fixedCols_ = 0;
};

}  // namespace qvx
