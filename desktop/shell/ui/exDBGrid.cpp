/*
 * Keeps the leading columns of a grid in place by laying a second table view, on the same model
 * and selection, over the grid's left edge. The grid is the master: SyncFixedColumns copies column
 * order, hidden state, widths and row heights from it to the overlay, and UpdateFixedGeometry
 * sizes the overlay to the fixed columns. Between full syncs, header and scroll bar signals carry
 * single changes across, with syncing_ set while a copy runs. Mouse presses on the overlay are
 * caught in eventFilter and replayed on the grid, so that its selection rules apply. Both title
 * rows paint through PaintTitle.
 */
#include "exDBGrid.h"

#include <QApplication>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace qvx {

TexFixedTitleRow::TexFixedTitleRow(TexDBGrid* grid) : QHeaderView(Qt::Horizontal), grid_(grid) {
    // A header view made by hand starts out not clickable. Without this, sectionClicked would not
    // be emitted and title clicks on fixed columns would be lost.
    setSectionsClickable(true);
    setHighlightSections(false);
    // The column order is copied from the grid's title row, so it can't be dragged here.
    setSectionsMovable(false);
}

void TexFixedTitleRow::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // PaintTitle leaves its own pen behind; saving and restoring keeps that from reaching the next
    // section.
    painter->save();
    grid_->PaintTitle(*painter, rect, logicalIndex);
    painter->restore();
}

// The overlay is a child of the grid itself and not of its viewport, so that it can cover the
// title row as well as the cells.
TexDBGrid::TexDBGrid(QWidget* parent)
    : TCustomVantorDBGrid(parent), fixed_(new QTableView(this)), fixedTitles_(new TexFixedTitleRow(this)) {
    // The main view scrolls by pixels sideways so that the fixed view can
    // cover its leading columns exactly; rows still scroll by records.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    fixed_->setHorizontalHeader(fixedTitles_);
    // The keyboard stays with the grid, whose keyPressEvent knows about the fixed columns.
    fixed_->setFocusPolicy(Qt::NoFocus);
    fixed_->setFrameShape(QFrame::NoFrame);
    fixed_->setSelectionMode(QAbstractItemView::NoSelection);
    fixed_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fixed_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixed_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both views need the same vertical mode because their scroll bars exchange raw values: these
    // count rows in one mode and pixels in the other.
    fixed_->setVerticalScrollMode(verticalScrollMode());
    fixed_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    fixed_->verticalHeader()->hide();
    fixed_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fixed_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    fixed_->setItemDelegate(itemDelegate());
    fixed_->setMouseTracking(true);
    fixed_->viewport()->installEventFilter(this);
    fixed_->hide();
    fixedTitles_->setFont(TitleRow()->font());
    fixedTitles_->setContextMenuPolicy(Qt::CustomContextMenu);
    viewport()->installEventFilter(this);
    TitleRow()->viewport()->installEventFilter(this);

    // Rows and scrolling move together in both directions.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, fixed_->verticalScrollBar(), &QScrollBar::setValue);
    // The two connections can't run in a circle, because a scroll bar emits valueChanged only when
    // its value really changes.
    connect(fixed_->verticalScrollBar(), &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int size) { fixed_->setRowHeight(row, size); });
    // Widths follow from either title row.
    connect(TitleRow(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Each title row passes its changes to the other; the test for an equal width ends the
        // exchange.
        if (fixed_->columnWidth(column) != size) fixed_->setColumnWidth(column, size);
        UpdateFixedGeometry();
    });
    connect(fixedTitles_, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // Hiding the scrolling columns here is no width change.
        if (syncing_ || fixed_->isColumnHidden(column)) return;
        if (columnWidth(column) != size) setColumnWidth(column, size);
        // A width set by code while no mouse button is held is not reported to the handler.
        if (OnColumnResized && (QApplication::mouseButtons() & Qt::LeftButton)) OnColumnResized(this, column);
    });
    // A move can change which columns are fixed. With two fixed columns in the order A B C D,
    // dragging D to the front gives D A B C: D and A are now fixed, and B scrolls.
    connect(TitleRow(), &QHeaderView::sectionMoved, this, [this] { SyncFixedColumns(); });
    connect(TitleRow(), &QHeaderView::geometriesChanged, this, [this] { UpdateFixedGeometry(); });
    // The titles of the fixed columns answer like the grid's own.
    connect(fixedTitles_, &QHeaderView::sectionClicked, this, [this](int column) {
        if (OnTitleClick) OnTitleClick(this, column);
    });
    connect(fixedTitles_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The index is -1 to the right of the last title, where there is nothing to sort.
        const int column = fixedTitles_->logicalIndexAt(pos);
        if (column >= 0) SortByColumn(column);
    });
    connect(fixedTitles_, &QHeaderView::sectionHandleDoubleClicked, this, [this](int column) {
        setColumnWidth(column, CalcColumnOptimalWidth(column, false));
        if (OnColumnResized) OnColumnResized(this, column);
    });
    ApplyTitleHeight();
    TitleRow()->setSectionsMovable(true);
}

// The base classes hide and delete the headers and the fixed view after this
// part of the grid is gone: what they signal then must not reach it.
TexDBGrid::~TexDBGrid() {
    // These connections have the grid as their context, so Qt itself would drop them only in the
    // QObject destructor, after the members used by the lambdas are gone.
    for (QObject* sender : {static_cast<QObject*>(TitleRow()), static_cast<QObject*>(verticalHeader()),
                            static_cast<QObject*>(fixedTitles_), static_cast<QObject*>(fixed_), static_cast<QObject*>(model())})
        if (sender) QObject::disconnect(sender, nullptr, this, nullptr);
}

void TexDBGrid::ApplyTitleHeight() {
    // One title line is 19 pixels high, two are 38. Both title rows need the same height, or the
    // fixed rows would stand out of line with the grid's.
    TitleRow()->setFixedHeight(19 * TitleLineCount());
    fixedTitles_->setFixedHeight(19 * TitleLineCount());
    UpdateFixedGeometry();
}

void TexDBGrid::SetSubHeader(bool on) {
    subHeader_ = on;
    ApplyTitleHeight();
    TitleRow()->viewport()->update();
    fixedTitles_->viewport()->update();
}

void TexDBGrid::SetAllowColumnMoved(bool on) {
    allowMoved_ = on;
    TitleRow()->setSectionsMovable(on);
}

void TexDBGrid::SetFixedCols(int n) {
    // The number is kept as asked and cut to the model's columns only in ShownFixedCount, so it
    // may be set before the model has any.
    fixedCols_ = std::max(0, n);
    SyncFixedColumns();
    if (OnSetColumnAttr) OnSetColumnAttr(this);
}

void TexDBGrid::setModel(QAbstractItemModel* m) {
    TCustomVantorDBGrid::setModel(m);
    fixed_->setModel(m);
    if (m) {
        // The overlay's setModel gave it a selection model of its own. Sharing the grid's has to
        // come after that call, since a view accepts only a selection model that works on its own
        // model.
        fixed_->setSelectionModel(selectionModel());
        // Unique connections keep a second call with the same model from syncing twice for each
        // signal.
        connect(m, &QAbstractItemModel::modelReset, this, &TexDBGrid::SyncFixedColumns, Qt::UniqueConnection);
        connect(m, &QAbstractItemModel::layoutChanged, this, &TexDBGrid::SyncFixedColumns, Qt::UniqueConnection);
        connect(m, &QAbstractItemModel::columnsInserted, this, &TexDBGrid::SyncFixedColumns, Qt::UniqueConnection);
        connect(m, &QAbstractItemModel::columnsRemoved, this, &TexDBGrid::SyncFixedColumns, Qt::UniqueConnection);
        connect(m, &QAbstractItemModel::rowsInserted, this, &TexDBGrid::SyncFixedColumns, Qt::UniqueConnection);
    }
    SyncFixedColumns();
}

int TexDBGrid::ShownFixedCount() const {
    const int columns = model() ? model()->columnCount() : 0;
    // With 3 columns and 3 asked for, 2 are fixed; with one column or none, the result is 0. At
    // least one column is thus left to scroll.
    return std::clamp(fixedCols_, 0, std::max(0, columns - 1));
}

int TexDBGrid::FixedWidth() const {
    int width = 0;
    for (int v = 0; v < ShownFixedCount(); ++v) {
        // Fixed columns are counted by their place on screen, not by model index. A hidden column
        // uses up a place but adds no width.
        const int c = TitleRow()->logicalIndex(v);
        if (!isColumnHidden(c)) width += columnWidth(c);
    }
    return width;
}

void TexDBGrid::SyncFixedColumns() {
    // Hiding and resizing below makes the overlay's title row signal sectionResized. The flag
    // keeps those signals from writing back to the grid and stops a nested sync.
    if (syncing_ || !fixed_) return;
    syncing_ = true;
    const int columns = model() ? model()->columnCount() : 0;
    const int shown = ShownFixedCount();
    QHeaderView* own = fixed_->horizontalHeader();
    // Same order, widths and row heights as the grid; only the leading
    // columns visible.
    for (int v = 0; v < columns && v < own->count(); ++v) {
        const int c = TitleRow()->logicalIndex(v);
        const int from = own->visualIndex(c);
        // Going from left to right, the places before v are already right, and the move shifts
        // only places from v on. For a grid order C A B and an overlay A B C, the first step
        // brings C to the front and the rest already match.
        if (from != v) own->moveSection(from, v);
        fixed_->setColumnHidden(c, v >= shown || isColumnHidden(c));
        fixed_->setColumnWidth(c, columnWidth(c));
    }
    const int rows = model() ? model()->rowCount() : 0;
    fixed_->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    // Setting the default size above resets the visible rows, so only rows of another height need
    // a call.
    for (int r = 0; r < rows; ++r)
        if (rowHeight(r) != verticalHeader()->defaultSectionSize()) fixed_->setRowHeight(r, rowHeight(r));
    fixed_->setVisible(shown > 0);
    syncing_ = false;
    UpdateFixedGeometry();
    fixed_->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void TexDBGrid::UpdateFixedGeometry() {
    if (!fixed_ || !fixedTitles_) return;
    const int left = frameWidth() + (verticalHeader()->isVisible() ? verticalHeader()->width() : 0);
    // Fixed columns wider than the viewport are cut at its right edge: 300 pixels of columns in a
    // viewport of 240 give an overlay of 240.
    const int width = std::min(FixedWidth(), viewport()->width());
    // The overlay starts right of the row header and spans the title row and the cells, so that
    // its own title row lies exactly on the grid's.
    fixed_->setGeometry(left, frameWidth(), width, viewport()->height() + TitleRow()->height());
    // A new height can change the overlay's scroll range and with it the value, so the grid's
    // value is set again.
    fixed_->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void TexDBGrid::updateGeometries() {
    // The base class places headers and viewport first; the overlay is measured from them.
    TCustomVantorDBGrid::updateGeometries();
    UpdateFixedGeometry();
}

void TexDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || ShownFixedCount() == 0) {
        TCustomVantorDBGrid::scrollTo(index, hint);
        return;
    }
    // The base class knows nothing of the overlay and may scroll sideways for a cell that is
    // already shown there.
    const int before = horizontalScrollBar()->value();
    TCustomVantorDBGrid::scrollTo(index, hint);
    if (TitleRow()->visualIndex(index.column()) < ShownFixedCount()) {
        // A fixed cell is always in view: only the rows scroll.
        horizontalScrollBar()->setValue(before);
        return;
    }
    // A scrolling cell is not left under the fixed columns.
    const int hidden = FixedWidth() - visualRect(index).left();
    // With 150 pixels of fixed columns and the cell's left edge at 110, 40 pixels are covered; the
    // bar goes back by 40 and the cell starts at 150. This relies on the sideways scrolling by
    // pixels set in the constructor.
    if (hidden > 0) horizontalScrollBar()->setValue(horizontalScrollBar()->value() - hidden);
}

bool TexDBGrid::eventFilter(QObject* watched, QEvent* e) {
    if (watched == fixed_->viewport()) {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                auto* me = static_cast<QMouseEvent*>(e);
                const int row = fixed_->rowAt(static_cast<int>(me->position().y()));
                // The overlay takes no focus, so the grid is given it by hand, also for a press
                // below the last row, where rowAt gives -1 and no record is changed.
                setFocus(Qt::MouseFocusReason);
                if (row >= 0) PressFixedRow(me, row);
                return true;
            }
            case QEvent::MouseButtonRelease:
            // Swallowed, so that the overlay starts no drag or hover handling of its own.
            case QEvent::MouseMove:
                return true;
            case QEvent::Wheel:
                // The grid scrolls, and its scroll bar takes the overlay along.
                wheelEvent(static_cast<QWheelEvent*>(e));
                return true;
            case QEvent::ToolTip: {
                // The whole text of a cut fixed cell, as the grid's own cells give it.
                auto* he = static_cast<QHelpEvent*>(e);
                const QModelIndex i = fixed_->indexAt(he->pos());
                if (!i.isValid() || !DataSet() || DataSet()->RecordCount() == 0) {
                    QToolTip::hideText();
                    return true;
                }
                const QString text = QString::fromStdString(CellText(i.row(), DataSet()->FieldOfColumn(i.column())));
                const QRect cell = fixed_->visualRect(i);
                const QFontMetrics fm(font());
                // Text counts as cut when it is wider than the cell less 5 pixels: in a cell of
                // 100, from a width of 96 on.
                if (!text.isEmpty() && (fm.horizontalAdvance(text) > cell.width() - 5 || cell.height() < fm.height()))
                    QToolTip::showText(he->globalPos(), text, fixed_->viewport(), cell, 5000);
                else
                    QToolTip::hideText();
                return true;
            }
            default:
                break;
        }
    } else if (e->type() == QEvent::Paint) {
        // Selection and the current row are painted from the grid's state:
        // the fixed cells repaint with the grid's.
        if (watched == viewport())
            fixed_->viewport()->update();
        else if (watched == TitleRow()->viewport())
            fixedTitles_->viewport()->update();
    }
    // Paint events are passed on, not consumed. The overlay's own paint takes the first branch and
    // requests no further repaint, so the two views don't keep waking each other.
    return TCustomVantorDBGrid::eventFilter(watched, e);
}

void TexDBGrid::GroupOf(int ACol, int& Start, int& Count) const {
    Start = ACol;
    Count = 1;
    // Start and Count already describe the single column, so a handler may leave them alone for a
    // column without a group.
    if (OnGetHeaderRect) OnGetHeaderRect(ACol, Start, Count);
    const int columns = model() ? model()->columnCount() : 0;
    // With 5 columns, a group from 3 with a count of 2 ends at 4 and is kept; a count of 3 would
    // reach 5, so the column stands alone.
    if (Start < 0 || Count < 1 || Start + Count - 1 >= columns) {
        Start = ACol;
        Count = 1;
    }
}

QRect TexDBGrid::CellRect(int Column, int Row) const {
    if (!model()) return {};
    // The rectangle is in viewport coordinates of the scrolling grid, also for a fixed column,
    // whose visible cell is in the overlay.
    return visualRect(model()->index(Row, Column));
}

void TexDBGrid::PaintTitle(QPainter& painter, const QRect& rect, int column) const {
    const QColor title = TitleRow()->TitleColor;
    QRect own = rect;
    auto text = [&](const QRect& r, const QString& t, Qt::Alignment a) {
        if (t.trimmed().isEmpty()) return;
        const QRect inner = r.adjusted(2, 1, -1, -1);
        painter.drawText(inner, a | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs,
                         painter.fontMetrics().elidedText(t, Qt::ElideRight, inner.width()));
    };
    auto edge = [&](const QRect& r) {
        painter.setPen(QColor(255, 255, 255));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        // Grey is drawn after white and so takes the two corners that both share.
        painter.setPen(QColor(128, 128, 128));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    };
    if (subHeader_) {
        int start = 0, count = 1;
        GroupOf(column, start, count);
        // The group spans its columns: this cell draws its share of it. Its
        // place is taken from the cell's own, so that the fixed columns'
        // title row draws it the same way as the scrolling one.
        const int left = rect.left() + TitleRow()->sectionPosition(start) - TitleRow()->sectionPosition(column);
        int width = 0;
        for (int c = start; c < start + count; ++c) width += TitleRow()->sectionSize(c);
        const QRect group(left, rect.top(), width, rect.height() / 2);
        painter.save();
        // Each column paints the whole group but is clipped to its own upper half, so that the
        // slices join into one centred caption.
        painter.setClipRect(QRect(rect.left(), rect.top(), rect.width(), rect.height() / 2));
        painter.fillRect(group, title);
        std::string t;
        // The handler is asked with the painted column, not the group's first. The slices fit
        // together only if it gives the same text for each column of a group.
        if (OnGetHeaderText) OnGetHeaderText(column, t);
        painter.setPen(Qt::black);
        text(group, QString::fromStdString(t), Qt::AlignHCenter);
        edge(group.adjusted(0, 0, -1, -1));
        painter.restore();
        // The lower line takes what the halving leaves: a height of 39 is split into 19 and 20.
        own = QRect(rect.left(), rect.top() + rect.height() / 2, rect.width(), rect.height() - rect.height() / 2);
    }
    painter.fillRect(own, title);
    painter.setPen(Qt::black);
    const QString caption = model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    text(own, caption, Qt::AlignHCenter);
    edge(own.adjusted(0, 0, -1, -1));
    if (OnDrawTitleRect) OnDrawTitleRect(const_cast<TexDBGrid*>(this), column, column, rect);
}

void TexDBGrid::keyPressEvent(QKeyEvent* e) {
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const int columns = model() ? model()->columnCount() : 0;
    if (fixedCols_ > 0 && DataSet() && DataSet()->RecordCount() > 0 && columns > 0) {
        // With 2 fixed of 5 columns this is 2; with 5 or more it is 4, the last column.
        const int firstFree = std::min(fixedCols_, columns - 1);
        const int cur = currentIndex().isValid() ? currentIndex().column() : 0;
        auto toFirstFree = [&] {
            // NoUpdate moves the current cell without touching the selection. A negative current
            // record falls back to row 0.
            selectionModel()->setCurrentIndex(model()->index(std::max(0, CurrentRecord()), firstFree),
                                              QItemSelectionModel::NoUpdate);
        };
        if (e->key() == Qt::Key_Home && !ctrl && columns > 1) {
            toFirstFree();
            return;
        }
        // Swallowed, so that the cursor does not step from the first free column into the fixed
        // ones.
        if (e->key() == Qt::Key_Left && !ctrl && cur == firstFree) return;
        if (e->key() == Qt::Key_Left && ctrl) {
            toFirstFree();
            return;
        }
    }
    TCustomVantorDBGrid::keyPressEvent(e);
}

void TexDBGrid::mousePressEvent(QMouseEvent* e) {
    const QModelIndex hit = indexAt(e->position().toPoint());
    if (fixedCols_ > 0 && hit.isValid() && TitleRow()->visualIndex(hit.column()) < ShownFixedCount()) {
        PressFixedRow(e, hit.row());
        return;
    }
    TCustomVantorDBGrid::mousePressEvent(e);
}

void TexDBGrid::PressFixedRow(QMouseEvent* e, int row) {
    // Without a current cell there is no column to keep, and the press is ignored.
    if (!DataSet() || DataSet()->RecordCount() == 0 || !currentIndex().isValid()) return;
    // Handled as a press on the current column at the row's height: the
    // record changes and the selection rules apply, the column stays.
    const int column = currentIndex().column();
    const int scrolled = horizontalScrollBar()->value();
    const QRect cell = visualRect(model()->index(row, column));
    int x = cell.center().x();
    // With 150 pixels of fixed columns, a viewport of 400 and the cell's centre at 90, the press
    // goes to 151; in a viewport of only 120 it goes to 119.
    if (x < FixedWidth() || x >= viewport()->width()) {
        // The current column is out of view: press the first scrolling cell
        // of the row and put the column back afterwards.
        x = std::min(FixedWidth() + 1, viewport()->width() - 1);
    }
    const QPoint local(x, cell.center().y());
    // Buttons and modifiers are copied, so that a press with Ctrl or Shift reaches the base class
    // as such.
    QMouseEvent moved(e->type(), QPointF(local), QPointF(viewport()->mapToGlobal(local)), e->button(), e->buttons(),
                      e->modifiers());
    // The base class is called by name: this class's own mousePressEvent could send the press back
    // here.
    TCustomVantorDBGrid::mousePressEvent(&moved);
    if (currentIndex().isValid() && currentIndex().column() != column)
        selectionModel()->setCurrentIndex(model()->index(currentIndex().row(), column), QItemSelectionModel::NoUpdate);
    // The press or the change of the current cell may have scrolled sideways; the old position is
    // put back.
    horizontalScrollBar()->setValue(scrolled);
    viewport()->update();
}

}  // namespace qvx
