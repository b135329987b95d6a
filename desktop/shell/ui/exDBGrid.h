// The data grid with a two-line title (a group caption over several
// columns above the column captions), leading columns the Home and Left
// keys treat as fixed, and a switch that forbids moving columns. The
// local-datum and localization windows use it.
#pragma once

#include "CustomVantorDBGrid.h"

#include <functional>
#include <string>

namespace qvx {

class TexDBGrid : public TCustomVantorDBGrid {
    Q_OBJECT
public:
    using TOnGetHeaderText = std::function<void(int ACol, std::string& Text)>;
    using TOnGetHeaderRect = std::function<void(int ACol, int& IndexStart, int& Count)>;
    using TOnDrawTitleRect = std::function<void(TexDBGrid* Sender, int ACol, int Column, const QRect& Rect)>;

    explicit TexDBGrid(QWidget* parent = nullptr);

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

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void ApplyTitleHeight();
    bool subHeader_ = false;
    bool allowMoved_ = true;
    int fixedCols_ = 0;
};

}  // namespace qvx
