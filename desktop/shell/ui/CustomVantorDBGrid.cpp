/*
 * Shows a record set as a table and keeps three row states apart: the current record (the view's
 * current index), the selected keys in SelectedIDs, and the bookmarks that deletion works on.
 * Mouse, key and wheel handlers first move the current record with MoveToRecord, then change the
 * keys, then repaint and notify. Qt's own selection is switched off; the indicator and the cell
 * delegate ask the grid which rows are current or selected. Shift ranges run from anchor_, a row
 * number that has to be set again after plain moves and reloads. Texts for painting, tooltips,
 * widths and copying all come from CellText.
 */
#include "CustomVantorDBGrid.h"

#include "Clipboard.h"
#include "core/Exceptions.h"
#include "core/MessageDialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace qvx {

const QColor TCustomVantorDBGrid::SelectionColor(0, 0, 160);
const QColor TCustomVantorDBGrid::CurrentRowColor(230, 230, 230);
const QColor TCustomVantorDBGrid::AlternateRowColor(244, 247, 244);

namespace {

// A Delphi colour value: red in the lowest byte.
QColor FromTColor(int64_t v) {
    // The top byte is dropped: 0x00FF8000 gives red 0, green 128 and blue 255.
    const auto u = static_cast<uint32_t>(v);
    return QColor(static_cast<int>(u & 0xFF), static_cast<int>((u >> 8) & 0xFF), static_cast<int>((u >> 16) & 0xFF));
}

// The hourglass while the grid reads many records.
struct HourGlass {
    // Tied to a scope, so the cursor also comes back when the work ends by an exception or an
    // early return. Override cursors stack, so nested use restores the outer one.
    HourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourGlass() { QApplication::restoreOverrideCursor(); }
};

bool IsColorField(const TGridField& f) { return dao::NamesEqual(f.FieldName, "Color"); }

Qt::Alignment QtAlignment(TFieldAlignment a) {
    switch (a) {
        case TFieldAlignment::Right:
            return Qt::AlignRight | Qt::AlignTop;
        case TFieldAlignment::Center:
            return Qt::AlignHCenter | Qt::AlignTop;
        default:
            return Qt::AlignLeft | Qt::AlignTop;
    }
}

}  // namespace

// Fades from a tenth brighter at the top to the base colour at the bottom. The brighter parts are
// capped at 255: 212 becomes 233, while 240 would be 264 and becomes 255.
void FillTitleGradient(QPainter& painter, const QRect& rect, const QColor& base) {
    auto up = [](int c) { return std::min(255, static_cast<int>(std::lround(c * 1.1))); };
    const QColor top(up(base.red()), up(base.green()), up(base.blue()));
    // One band per pixel row, up to 256. At least one band is kept for an empty height, and the
    // single band skips the division by bands - 1 below.
    const int bands = std::clamp(rect.height(), 1, 256);
    for (int i = 0; i < bands; ++i) {
        const double t = bands == 1 ? 0 : static_cast<double>(i) / (bands - 1);
        const QColor c(static_cast<int>(std::lround(top.red() + (base.red() - top.red()) * t)),
                       static_cast<int>(std::lround(top.green() + (base.green() - top.green()) * t)),
                       static_cast<int>(std::lround(top.blue() + (base.blue() - top.blue()) * t)));
        // Both edges come from the same formula, so the end of one band is the start of the next
        // and rounding leaves no gaps. With 300 pixels and 256 bands some bands are 2 pixels high
        // and the others 1.
        const int y0 = rect.top() + rect.height() * i / bands;
        const int y1 = rect.top() + rect.height() * (i + 1) / bands;
        painter.fillRect(QRect(rect.left(), y0, rect.width(), std::max(1, y1 - y0)), c);
    }
}

void DrawCheckPicture(QPainter& painter, const QPoint& topLeft, bool checked) {
    painter.save();
    // QRect corners are inclusive, so the lines below run over pixels 0 to 11 of the 12 and stay
    // inside the box.
    const QRect box(topLeft, QSize(12, 12));
    painter.fillRect(box, Qt::white);
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(box.topLeft(), box.topRight());
    painter.drawLine(box.topLeft(), box.bottomLeft());
    painter.setPen(Qt::black);
    painter.drawLine(box.topLeft() + QPoint(1, 1), box.topRight() + QPoint(-1, 1));
    painter.drawLine(box.topLeft() + QPoint(1, 1), box.bottomLeft() + QPoint(1, -1));
    painter.setPen(QColor(212, 208, 200));
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomRight());
    if (checked) {
        painter.setPen(QPen(Qt::black, 2));
        // Two strokes make the tick, down from (3,6) to (5,8) and up to (9,3), relative to the box
        // corner.
        painter.drawLine(topLeft + QPoint(3, 6), topLeft + QPoint(5, 8));
        painter.drawLine(topLeft + QPoint(5, 8), topLeft + QPoint(9, 3));
    }
    painter.restore();
}

// --- title row ----------------------------------------------------------------

TVantorGridHeader::TVantorGridHeader(TCustomVantorDBGrid* grid) : QHeaderView(Qt::Horizontal, grid) {
    setSectionsClickable(true);
    setHighlightSections(false);
}

void TVantorGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    // The cast relies on the grid being the parent, as it is when the grid's constructor creates
    // this header; another parent would break it.
    static_cast<const TCustomVantorDBGrid*>(parentWidget())->PaintTitle(*painter, rect, logicalIndex);
    painter->restore();
}

void TCustomVantorDBGrid::PaintTitle(QPainter& painter, const QRect& rect, int column) const {
    FillTitleGradient(painter, rect, header_->TitleColor);
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.setPen(Qt::black);
    const QString text = model() ? model()->headerData(column, Qt::Horizontal).toString() : QString();
    // The 2-pixel inset is counted in TitleWidth; change both together or titles get cut.
    painter.drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextSingleLine, text);
}

TVantorGridIndicator::TVantorGridIndicator(TCustomVantorDBGrid* grid) : QHeaderView(Qt::Vertical, grid) {
    setSectionsClickable(false);
    setHighlightSections(false);
}

void TVantorGridIndicator::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const auto* grid = static_cast<const TCustomVantorDBGrid*>(parentWidget());
    painter->save();
    FillTitleGradient(*painter, rect, FixedColor);
    painter->setPen(QColor(128, 128, 128));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    const QPoint c = rect.center();
    // The arrow wins when a record is both current and selected, so the dot marks the other
    // selected rows. Rows are taken as record numbers without mapping.
    if (logicalIndex == grid->CurrentRecord()) {
        const QPoint arrow[3] = {c + QPoint(-2, -4), c + QPoint(2, 0), c + QPoint(-2, 4)};
        painter->drawPolygon(arrow, 3);
    } else if (grid->RecordSelected(logicalIndex)) {
        painter->drawEllipse(c, 2, 2);
    }
    painter->restore();
}

// --- cells ------------------------------------------------------------------------

TVantorGridDelegate::TVantorGridDelegate(TCustomVantorDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

// Paints the whole cell without calling the base class, so Qt's own selection, hover and focus
// looks do not appear. A missing or closed data set and a column without a field paint nothing.
void TVantorGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    TRecordsetGridModel* ds = grid_->DataSet();
    if (!ds || !ds->Active()) return;
    const int record = index.row();
    const int fi = ds->FieldOfColumn(index.column());
    if (fi < 0) return;
    const TGridField& field = ds->Fields()[static_cast<size_t>(fi)];
    TFieldAlignment alignment = field.Alignment;
    // The alignment goes in by pointer because OnGetCellText may change it along with the text.
    const QString text = grid_->ShownCellText(record, index.column(), &alignment);
    const bool selected = grid_->RecordSelected(record);
    const bool color = IsColorField(field);
    const QColor gridColor = grid_->palette().color(QPalette::Base);

    QColor fg = Qt::black;
    QColor bg = gridColor;
    // Selection beats the current row, and the current row beats the alternate colour. In a colour
    // column the text takes the ground's colour in both branches, so the number stays unseen; a
    // null value counts as 0 and paints black.
    if (selected) {
        bg = TCustomVantorDBGrid::SelectionColor;
        fg = color ? TCustomVantorDBGrid::SelectionColor : QColor(Qt::white);
    } else {
        if (record == grid_->CurrentRecord()) bg = TCustomVantorDBGrid::CurrentRowColor;
        // Record numbers count from 1: even numbers are the odd rows.
        if (bg == gridColor && (record + 1) % 2 == 0) bg = TCustomVantorDBGrid::AlternateRowColor;
        if (color) {
            const dao::Variant v = ds->Value(record, fi);
            bg = fg = FromTColor(v.IsNull() ? 0 : v.AsInt64());
        }
    }
    // Colour columns are left out, or their hidden number would show up in the disabled text
    // colour.
    if (!grid_->isEnabled() && !color) fg = grid_->palette().color(QPalette::Disabled, QPalette::Text);
    // With DefaultDrawing off nothing is painted here, though OnGetCellText has already run
    // through ShownCellText.
    if (!grid_->DefaultDrawing) return;

    painter->save();
    painter->fillRect(option.rect, bg);
    if (field.IsBoolean() && ds->RecordCount() > 0) {
        const dao::Variant v = ds->Value(record, fi);
        const bool checked = !v.IsNull() && v.AsBool();
        // Centres the 12-pixel box: in a cell 20 wide the centre is pixel 9, so the box covers 4
        // to 15 and leaves 4 on each side.
        DrawCheckPicture(*painter, option.rect.center() - QPoint(5, 5), checked);
    } else {
        painter->setPen(fg);
        painter->setClipRect(option.rect);
        // Insets of 2 and 3 pixels make up the 5 that ShownCellText subtracts before it shortens
        // the text.
        const QRect r = option.rect.adjusted(2, 2, -3, 0);
        painter->drawText(r, QtAlignment(alignment) | Qt::TextSingleLine, text);
    }
    painter->restore();
}

// --- grid -------------------------------------------------------------------------

TCustomVantorDBGrid::TCustomVantorDBGrid(QWidget* parent) : QTableView(parent), header_(new TVantorGridHeader(this)) {
    setHorizontalHeader(header_);
    // Our own optimal width answers a double click on a column border.
    disconnect(header_, SIGNAL(sectionHandleDoubleClicked(int)), this, SLOT(resizeColumnToContents(int)));
    // Rows are selected by key in SelectedIDs instead, so the selection stays with its records
    // when a sort changes their row numbers.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new TVantorGridDelegate(this));
    setMouseTracking(true);
    setVerticalHeader(new TVantorGridIndicator(this));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setFixedWidth(12);
    // A right click on a title arrives as this request and sorts the column; no menu opens.
    header_->setContextMenuPolicy(Qt::CustomContextMenu);
    header_->setSectionsMovable(true);
    connect(header_, &QWidget::customContextMenuRequested, this, &TCustomVantorDBGrid::HeaderContextMenu);
    connect(header_, &QHeaderView::sectionHandleDoubleClicked, this, [this](int column) {
        const int w = CalcColumnOptimalWidth(column, true);
        setColumnWidth(column, w);
        // The width has just been applied, so the value that CalcColumnOptimalWidth remembered is
        // cleared again.
        pendingWidth_ = -1;
        if (OnColumnResized) OnColumnResized(this, column);
    });
    connect(header_, &QHeaderView::sectionMoved, this, [this] { columnMoved_ = true; });
    connect(header_, &QHeaderView::sectionClicked, this, [this](int column) {
        // The mouse-up that ends a column drag is no title click.
        if (columnMoved_) {
            columnMoved_ = false;
            return;
        }
        if (OnTitleClick) OnTitleClick(this, column);
    });
    // Dragging the scroll box moves the current record with it.
    connect(verticalScrollBar(), &QScrollBar::sliderMoved, this, [this](int position) {
        if (!dataSet_ || dataSet_->RecordCount() == 0) return;
        // The slider position serves as the record index. Positions 0 and 1 both give the first
        // record, and a position past the end gives the last one.
        if (position <= 1)
            MoveToRecord(0);
        else if (position < dataSet_->RecordCount())
            MoveToRecord(position);
        else
            MoveToRecord(dataSet_->RecordCount() - 1);
    });
    connect(header_, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // A held left button tells a user's drag from a width set by code; OnColumnResized is told
        // here about drags alone.
        const bool dragged = QApplication::mouseButtons() & Qt::LeftButton;
        if (dragged && OnColumnResized) OnColumnResized(this, column);
        // A width given by a layout (stored, fixed or from the rows) never cuts
        // the title; the user's own drag may. Widened once the resize has
        // reached every listener (a fixed-column copy follows the old size first).
        if (!dragged && size > 0 && size < TitleWidth(column))
            QTimer::singleShot(0, this, [this, column] {
                // Measured again when the timer fires, as the width, the caption or the visibility
                // may have changed meanwhile. The new width sends sectionResized once more, but it
                // is no longer below the title width, so the chain ends there.
                const int now = header_->sectionSize(column), title = TitleWidth(column);
                if (now > 0 && now < title && !header_->isSectionHidden(column)) setColumnWidth(column, title);
            });
    });
}

TCustomVantorDBGrid::~TCustomVantorDBGrid() = default;

// Null is accepted and leaves the grid without rows. The anchor and the bookmarks are cleared
// because they refer to the former rows; SelectedIDs is not touched here.
void TCustomVantorDBGrid::SetDataSet(TRecordsetGridModel* DataSet) {
    if (reloaded_) disconnect(reloaded_);
    if (titles_) disconnect(titles_);
    if (resetTitles_) disconnect(resetTitles_);
    dataSet_ = DataSet;
    // Comes before MoveToRecord, which works through the selection model that setModel creates.
    setModel(DataSet);
    anchor_ = 0;
    bookmarks_.clear();
    if (DataSet) {
        // Key names that are already set win over those of the data set.
        if (KeyFieldName.empty()) KeyFieldName = DataSet->KeyFieldName();
        if (KeyFieldNameExt.empty()) KeyFieldNameExt = DataSet->KeyFieldNameExt();
        reloaded_ = connect(DataSet, &TRecordsetGridModel::Reloaded, this, &TCustomVantorDBGrid::Reloaded);
        // Captions change after the widths are given (units, languages): the titles stay whole.
        titles_ = connect(DataSet, &QAbstractItemModel::headerDataChanged, this,
                          [this] { QTimer::singleShot(0, this, [this] { FitTitles(); }); });
        resetTitles_ = connect(DataSet, &QAbstractItemModel::modelReset, this,
                               [this] { QTimer::singleShot(0, this, [this] { FitTitles(); }); });
        connect(DataSet, &QAbstractItemModel::modelReset, this, [this] {
            // A model reset makes the current index invalid, so the first record becomes current
            // again.
            if (dataSet_ && dataSet_->RecordCount() > 0 && !currentIndex().isValid()) MoveToRecord(0);
        });
        if (DataSet->RecordCount() > 0) MoveToRecord(0);
    }
}

// The anchor is a row number and may point to a different record after a reload.
void TCustomVantorDBGrid::Reloaded() { anchor_ = 0; }

// Gives -1 when there are no records, and 0 when there are records but no current index yet, so
// callers must test for a negative result before they use it.
int TCustomVantorDBGrid::CurrentRecord() const {
    if (!dataSet_ || dataSet_->RecordCount() == 0) return -1;
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : 0;
}

void TCustomVantorDBGrid::MoveToRecord(int Record) {
    if (!dataSet_ || dataSet_->RecordCount() == 0) return;
    // Clamped here, so callers may pass one step past either end: -1 goes to the first record.
    Record = std::clamp(Record, 0, dataSet_->RecordCount() - 1);
    // Keeps the current column, held within the data set's columns, so a move changes the row
    // alone.
    const int column = std::max(0, currentIndex().isValid() ? currentIndex().column() : 0);
    const QModelIndex i = dataSet_->index(Record, std::min(column, std::max(0, dataSet_->columnCount() - 1)));
    // NoUpdate moves the current index without touching any selection.
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
    scrollTo(i);
    viewport()->update();
    // The row indicator has its own viewport, and its arrow would stay on the old row without
    // this.
    verticalHeader()->viewport()->update();
}

// Reads the data set's own key with KeyAt and a different key field as an ordinary value. A row
// outside the data gives -1 and a null key gives 0.
int32_t TCustomVantorDBGrid::KeyOfRecord(int Record) const {
    if (!dataSet_ || Record < 0 || Record >= dataSet_->RecordCount()) return -1;
    if (dao::NamesEqual(KeyFieldName, dataSet_->KeyFieldName())) return dataSet_->KeyAt(Record);
    const dao::Variant v = dataSet_->Value(Record, dataSet_->FieldIndex(KeyFieldName));
    return v.IsNull() ? 0 : v.AsInt32();
}

// Without MultiSelect no row counts as selected here, whatever SelectedIDs holds.
bool TCustomVantorDBGrid::RecordSelected(int Record) const {
    return MultiSelect && !KeyFieldName.empty() && dataSet_ && dataSet_->RecordCount() > 0 &&
           SelectedIDs.Contains(KeyOfRecord(Record));
}

std::string TCustomVantorDBGrid::CellText(int Record, int FieldIndex, TFieldAlignment* Alignment) const {
    if (!dataSet_ || FieldIndex < 0 || FieldIndex >= dataSet_->FieldCount()) return {};
    const TGridField& field = dataSet_->Fields()[static_cast<size_t>(FieldIndex)];
    std::string text = dataSet_->DisplayText(Record, FieldIndex);
    TFieldAlignment a = field.Alignment;
    // The callback takes a grid that is not const, while painting calls this from const code,
    // hence the cast. It runs after the data set's text and alignment are known and may replace
    // both.
    if (OnGetCellText && dataSet_->RecordCount() > 0)
        OnGetCellText(const_cast<TCustomVantorDBGrid*>(this), field, Record, a, text);
    if (Alignment) *Alignment = a;
    return text;
}

QString TCustomVantorDBGrid::ShownCellText(int Record, int Column, TFieldAlignment* Alignment) const {
    if (!dataSet_) return {};
    const QString text = QString::fromStdString(CellText(Record, dataSet_->FieldOfColumn(Column), Alignment));
    // The delegate's text rectangle: 2 pixels inset on the left, 3 on the right.
    const int room = std::max(0, columnWidth(Column) - 5);
    const QFontMetrics fm(font());
    if (fm.horizontalAdvance(text) <= room) return text;
    return fm.elidedText(text, Qt::ElideRight, room);
}

// Stores the key with the record's second value, or with -1 when no second key field is set or the
// data set has none. Needs a data set and a valid row.
void TCustomVantorDBGrid::AddRecord(int record) {
    const bool withExt = !KeyFieldNameExt.empty() && dataSet_->HasExt();
    SelectedIDs.Add(KeyOfRecord(record), withExt ? dataSet_->ExtAt(record) : -1, withExt);
}

// Leaves at most the current record selected: it becomes the sole selected one, or nothing is
// selected if it already was. Its state is read before Clear wipes it, and the current record must
// have been moved beforehand.
void TCustomVantorDBGrid::ToggleSingle() {
    const int cur = CurrentRecord();
    if (cur < 0 || KeyFieldName.empty()) return;
    const bool was = SelectedIDs.Contains(KeyOfRecord(cur));
    SelectedIDs.Clear();
    if (!was) AddRecord(cur);
}

void TCustomVantorDBGrid::SetAnchor() { anchor_ = std::max(0, CurrentRecord()); }

// Takes the ends in either order, so 7 to 3 adds rows 3 to 7. It adds to what is selected; callers
// that want just the range clear first. The data set must be set.
void TCustomVantorDBGrid::SelectRange(int from, int to) {
    if (from > to) std::swap(from, to);
    from = std::max(0, from);
    to = std::min(to, dataSet_->RecordCount() - 1);
    for (int r = from; r <= to; ++r) AddRecord(r);
}

// Requests the repaint of cells and indicator, then tells the listener. Call it after SelectedIDs
// has its final content.
void TCustomVantorDBGrid::SelectionChanged() {
    viewport()->update();
    verticalHeader()->viewport()->update();
    if (OnSelectionChanged) OnSelectionChanged(this);
}

// Bookmarks hold keys as text, because row numbers shift when records are deleted. With onlyThis
// the record replaces the whole list; otherwise it is added, or taken out if already there.
void TCustomVantorDBGrid::ToggleBookmark(int record, bool onlyThis) {
    if (KeyFieldName.empty()) return;
    const std::string key = std::to_string(KeyOfRecord(record));
    auto it = std::find(bookmarks_.begin(), bookmarks_.end(), key);
    if (onlyThis) {
        bookmarks_.assign(1, key);
    } else if (it != bookmarks_.end()) {
        bookmarks_.erase(it);
    } else {
        bookmarks_.push_back(key);
    }
}

void TCustomVantorDBGrid::mousePressEvent(QMouseEvent* e) {
    QToolTip::hideText();
    if (!dataSet_ || dataSet_->RecordCount() == 0) return;
    if (e->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(e);
        return;
    }
    const QModelIndex hit = indexAt(e->position().toPoint());
    if (!hit.isValid()) {
        QTableView::mousePressEvent(e);
        return;
    }
    if (e->modifiers() & Qt::AltModifier) {
        // Alt+click: the clicked column takes its optimal width, no cell click.
        setColumnWidth(hit.column(), CalcColumnOptimalWidth(hit.column(), false));
        if (OnColumnResized) OnColumnResized(this, hit.column());
        return;
    }
    QTableView::mousePressEvent(e);
    MoveToRecord(hit.row());
    const Qt::KeyboardModifiers mods = e->modifiers();
    // A click without Ctrl leaves this one bookmark, while Ctrl adds or removes it.
    // DeleteSelectedRecords works from this list.
    if (MultiSelect) ToggleBookmark(hit.row(), !(mods & Qt::ControlModifier));
    const auto report = [&] {
        if (OnMouseDown)
            OnMouseDown(this, e->button(), mods, static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
    };
    // Nothing can be selected without a key, so OnMouseDown alone is told.
    if (KeyFieldName.empty()) {
        report();
        return;
    }
    const int32_t key = KeyOfRecord(hit.row());
    // Read before the Clear below, or a plain click could not tell that the row had been selected.
    const bool was = SelectedIDs.Contains(key);
    if (!(mods & Qt::ControlModifier)) SelectedIDs.Clear();
    if (mods & Qt::ShiftModifier) {
        // The anchor stays where it is, so the next Shift+click spans from the same row again.
        SelectRange(anchor_, hit.row());
    } else {
        // With rows 2 and 5 selected, Ctrl+click on 5 leaves 2, a plain click on 5 leaves none as
        // Clear has already removed it, and a plain click on 3 leaves 3 alone.
        if (was && SelectedIDs.Contains(key))
            SelectedIDs.Remove(key);
        else if (!was)
            AddRecord(hit.row());
        SetAnchor();
    }
    viewport()->update();
    // Listeners hear OnMouseDown, OnCellClick and OnSelectionChanged in this order, with
    // SelectedIDs already updated.
    report();
    if (OnCellClick) OnCellClick(this, hit.column());
    SelectionChanged();
}

void TCustomVantorDBGrid::mouseMoveEvent(QMouseEvent* e) { QTableView::mouseMoveEvent(e); }

void TCustomVantorDBGrid::keyPressEvent(QKeyEvent* e) {
    QToolTip::hideText();
    if (!dataSet_ || dataSet_->RecordCount() == 0) {
        QTableView::keyPressEvent(e);
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const int key = e->key();
    // Taken before anything moves; the steps below compare the old record with the new one.
    const int cur = CurrentRecord();
    const int last = dataSet_->RecordCount() - 1;

    if (ctrl && key == Qt::Key_C) {
        CopySelectedRows();
        return;
    }
    if (ctrl && key == Qt::Key_Delete) {
        DeleteSelectedRecords();
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !ctrl) {
        const bool up = key == Qt::Key_Up;
        const int target = std::clamp(cur + (up ? -1 : 1), 0, last);
        // Arrow moves drop the bookmarks, so a following Ctrl+Delete takes the current record.
        bookmarks_.clear();
        if (shift && !KeyFieldName.empty()) {
            // Moving away from the anchor grows the range, and moving back shrinks it by the row
            // being left. With anchor 3, rows 3 to 5 selected and 5 current, Up removes 5 and
            // makes 4 current. At either end the target equals the current row, so nothing is
            // removed.
            const int32_t k = KeyOfRecord(cur);
            if (!SelectedIDs.Contains(k))
                AddRecord(cur);
            else if (target != cur && ((up && anchor_ < cur) || (!up && anchor_ > cur)))
                SelectedIDs.Remove(k);
            MoveToRecord(target);
            if (!SelectedIDs.Contains(KeyOfRecord(target))) AddRecord(target);
            SelectionChanged();
        } else {
            MoveToRecord(target);
            // Works on the record just moved to, so it has to follow MoveToRecord.
            ToggleSingle();
            SelectionChanged();
            SetAnchor();
        }
        return;
    }
    const bool toFirst = ctrl && (key == Qt::Key_Up || key == Qt::Key_PageUp || key == Qt::Key_Home);
    const bool toLast = ctrl && (key == Qt::Key_Down || key == Qt::Key_PageDown || key == Qt::Key_End);
    if (toFirst || toLast) {
        MoveToRecord(toFirst ? 0 : last);
        if (shift && !KeyFieldName.empty()) {
            const int before = SelectedIDs.Count();
            SelectedIDs.Clear();
            // The run from the anchor to the reached end replaces the old selection: with anchor
            // 4, Ctrl+Shift+Home selects rows 0 to 4.
            SelectRange(anchor_, CurrentRecord());
            viewport()->update();
            if (before > 0 && OnSelectionChanged) OnSelectionChanged(this);
        } else {
            // Without Shift the selection stays as it was and just the anchor follows.
            SetAnchor();
        }
        return;
    }
    QTableView::keyPressEvent(e);
    // Qt has moved the current index by now, so the anchor is taken from the new record. Home and
    // End count if the record changed, since they can also move within the row.
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
        ((key == Qt::Key_Home || key == Qt::Key_End) && CurrentRecord() != cur))
        SetAnchor();
}

void TCustomVantorDBGrid::wheelEvent(QWheelEvent* e) {
    QToolTip::hideText();
    if (!dataSet_ || !dataSet_->Active() || dataSet_->RecordCount() == 0) return;
    if (!rect().contains(mapFromGlobal(e->globalPosition().toPoint()))) return;
    const int delta = e->angleDelta().y();
    if (delta == 0) return;
    // One record per wheel event, however large the turn: 240 moves as far as 120. A negative
    // delta goes to the next record.
    MoveToRecord(CurrentRecord() + (delta < 0 ? 1 : -1));
    ToggleSingle();
    SetAnchor();
    SelectionChanged();
    e->accept();
}

bool TCustomVantorDBGrid::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::ToolTip && dataSet_ && dataSet_->RecordCount() > 0) {
        auto* he = static_cast<QHelpEvent*>(e);
        const QModelIndex i = indexAt(he->pos());
        if (!i.isValid()) {
            QToolTip::hideText();
            return true;
        }
        // Uses the full text, not the shortened one the cell shows.
        const QString text = QString::fromStdString(CellText(i.row(), dataSet_->FieldOfColumn(i.column())));
        const QRect cell = visualRect(i);
        const QFontMetrics fm(font());
        if (!text.isEmpty() && (fm.horizontalAdvance(text) > cell.width() - 5 || cell.height() < fm.height()))
            QToolTip::showText(he->globalPos(), text, viewport(), cell, 5000);
        else
            QToolTip::hideText();
        // Handled in either case, so the view does not go on to show a tooltip of its own.
        return true;
    }
    return QTableView::viewportEvent(e);
}

// Tells the listener after the view has scrolled, for horizontal and vertical moves alike.
void TCustomVantorDBGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (OnTopLeftChanged) OnTopLeftChanged(this);
}

// Widens columns that cut their titles and narrows none; hidden columns and those of width 0 are
// left alone.
void TCustomVantorDBGrid::FitTitles() {
    if (!model()) return;
    for (int c = 0; c < model()->columnCount(); ++c) {
        const int now = header_->sectionSize(c);
        if (now > 0 && !header_->isSectionHidden(c) && now < TitleWidth(c)) setColumnWidth(c, TitleWidth(c));
    }
}

int TCustomVantorDBGrid::TitleWidth(int Column) const {
    if (!model()) return 0;
    const QString text = model()->headerData(Column, Qt::Horizontal).toString();
    if (text.isEmpty()) return 0;
    // PaintTitle's 2-pixel inset on each side, the border line and a little air.
    return QFontMetrics(header_->font()).horizontalAdvance(text) + 4 + 1 + 6;
}

int TCustomVantorDBGrid::CalcColumnOptimalWidth(int Column, bool Remember) {
    if (!dataSet_) return 0;
    const QFontMetrics titleFm(header_->font());
    int widest = titleFm.horizontalAdvance(dataSet_->headerData(Column, Qt::Horizontal).toString());
    const int fi = dataSet_->FieldOfColumn(Column);
    if (fi >= 0 && dataSet_->RecordCount() > 0) {
        HourGlass busy;
        const QFontMetrics fm(font());
        // Just the rows now in view are measured, so a large table stays quick but a longer text
        // further down does not count. rowAt gives -1 below the last row; the last record is then
        // the end.
        int first = rowAt(0);
        int lastRow = rowAt(viewport()->height() - 1);
        if (first < 0) first = 0;
        if (lastRow < 0) lastRow = dataSet_->RecordCount() - 1;
        lastRow = std::min(lastRow, dataSet_->RecordCount() - 1);
        for (int r = first; r <= lastRow; ++r) {
            if (dataSet_->Value(r, fi).IsNull()) continue;
            widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(CellText(r, fi))));
        }
    }
    // The widest text plus 15 pixels of margin: 80 gives 95. Remember keeps the result in
    // pendingWidth_; setting the column width is left to the caller.
    const int width = widest + 15;
    if (Remember) pendingWidth_ = width;
    return width;
}

void TCustomVantorDBGrid::HeaderContextMenu(const QPoint& pos) {
    const int column = header_->logicalIndexAt(pos);
    if (column < 0) return;
    SortByColumn(column);
}

void TCustomVantorDBGrid::SortByColumn(int Column) {
    if (!dataSet_ || !dataSet_->Active()) return;
    const int fi = dataSet_->FieldOfColumn(Column);
    if (fi < 0) return;
    const TGridField& field = dataSet_->Fields()[static_cast<size_t>(fi)];
    if (field.Calculated) return;
    const std::string name = field.FieldName;
    std::string upper = dataSet_->SortedBy();
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string upperName = name;
    for (auto& c : upperName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Ascending unless the column is already sorted that way: "[Name] ASC" turns to DESC, while
    // "[Name] DESC", another field or no sort gives ASC. Both sides are in upper case, so letter
    // case does not matter.
    const bool asc = upper.empty() || upper.find(upperName) == std::string::npos || upper.find(" DESC") != std::string::npos;
    HourGlass busy;
    const int cur = CurrentRecord();
    // The key is noted before the sort, because the row number will mean another record
    // afterwards.
    const int32_t key = KeyFieldName.empty() || cur < 0 ? -1 : KeyOfRecord(cur);
    const std::string previousField = lastSortedField_;
    try {
        dataSet_->SetSortedBy("[" + name + "] " + (asc ? "ASC" : "DESC"));
        lastSortedField_ = name;
    } catch (const std::exception& ex) {
        // A refused sort is shown to the user and the last good field name is kept.
        MessageBoxFmt("%s", {ExceptionWide::GetMessage(ex)}, MsgDlgType::Error, {MsgDlgBtn::OK});
        lastSortedField_ = previousField;
    }
    // Returns to the same record in its new place, or to the first one when there is no key or the
    // key is no longer found.
    const int record = key == -1 ? -1 : dataSet_->RecordOfKey(key);
    MoveToRecord(record < 0 ? 0 : record);
    if (OnSort) OnSort(this, lastSortedField_, asc);
}

std::string TCustomVantorDBGrid::CopySelectedRows() {
    if (!dataSet_ || !dataSet_->Active()) return {};
    if (KeyFieldName.empty()) throw ExceptionQVXFieldNotFound("Field '' not found");
    std::string out;
    // Counting the finds lets the loop stop after the last selected record instead of reading the
    // whole table.
    const int wanted = SelectedIDs.Count();
    int found = 0;
    for (int r = 0; r < dataSet_->RecordCount() && found < wanted; ++r) {
        if (!SelectedIDs.Contains(KeyOfRecord(r))) continue;
        for (int f = 0; f < dataSet_->FieldCount(); ++f) {
            if (!dataSet_->Fields()[static_cast<size_t>(f)].Visible) continue;
            // Each visible field has a tab in front, so a row reads "\tOslo\t12\r\n". Rows follow
            // the grid's order and fields the data set's, not the order of selecting or of dragged
            // columns.
            out += '\t';
            out += CellText(r, f);
        }
        out += "\r\n";
        ++found;
    }
    // With nothing selected the clipboard keeps its content.
    if (!out.empty()) ClipboardSetTextW(out);
    return out;
}

void TCustomVantorDBGrid::DeleteSelectedRecords() {
    if (GridReadOnly || !dataSet_ || dataSet_->RecordCount() == 0 || !dataSet_->IsTable()) return;
    // The question follows the bookmarks, not SelectedIDs: none or one asks about a single record.
    // With ConfirmDelete off no question is asked.
    const char* prompt = bookmarks_.size() < 2 ? "Delete record?" : "Delete all selected records?";
    if (ConfirmDelete &&
        MessageBoxFmt("%s", {std::string(prompt)}, MsgDlgType::Confirmation, {MsgDlgBtn::OK, MsgDlgBtn::Cancel}) != mrOk)
        return;
    // After an arrow move no bookmark is left, so the current record is the one to delete.
    if (bookmarks_.empty()) {
        dataSet_->DeleteRecord(CurrentRecord());
    } else {
        while (!bookmarks_.empty()) {
            const int32_t key = std::stoi(bookmarks_.back());
            // Looked up anew for each key, because every deletion shifts the rows behind it. A
            // record that is already gone is skipped, but its key still leaves SelectedIDs and the
            // list, which ends the loop.
            const int record = dataSet_->RecordOfKey(key);
            if (record >= 0) dataSet_->DeleteRecord(record);
            SelectedIDs.Remove(key);
            bookmarks_.pop_back();
        }
    }
    viewport()->update();
}

}  // namespace qvx
