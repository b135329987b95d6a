#include "exDBGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace qvx {

TexDBGrid::TexDBGrid(QWidget* parent) : TCustomVantorDBGrid(parent) {
    ApplyTitleHeight();
    TitleRow()->setSectionsMovable(true);
}

void TexDBGrid::ApplyTitleHeight() { TitleRow()->setFixedHeight(19 * TitleLineCount()); }

void TexDBGrid::SetSubHeader(bool on) {
    subHeader_ = on;
    ApplyTitleHeight();
    TitleRow()->viewport()->update();
}

void TexDBGrid::SetAllowColumnMoved(bool on) {
    allowMoved_ = on;
    TitleRow()->setSectionsMovable(on);
}

void TexDBGrid::SetFixedCols(int n) {
    fixedCols_ = std::max(0, n);
    if (OnSetColumnAttr) OnSetColumnAttr(this);
}

void TexDBGrid::GroupOf(int ACol, int& Start, int& Count) const {
    Start = ACol;
    Count = 1;
    if (OnGetHeaderRect) OnGetHeaderRect(ACol, Start, Count);
    const int columns = model() ? model()->columnCount() : 0;
    if (Start < 0 || Count < 1 || Start + Count - 1 >= columns) {
        Start = ACol;
        Count = 1;
    }
}

QRect TexDBGrid::CellRect(int Column, int Row) const {
    if (!model()) return {};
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
        painter.setPen(QColor(128, 128, 128));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    };
    if (subHeader_) {
        int start = 0, count = 1;
        GroupOf(column, start, count);
        // The group spans its columns: this cell draws its share of it.
        int left = TitleRow()->sectionViewportPosition(start);
        int width = 0;
        for (int c = start; c < start + count; ++c) width += TitleRow()->sectionSize(c);
        const QRect group(left, rect.top(), width, rect.height() / 2);
        painter.save();
        painter.setClipRect(QRect(rect.left(), rect.top(), rect.width(), rect.height() / 2));
        painter.fillRect(group, title);
        std::string t;
        if (OnGetHeaderText) OnGetHeaderText(column, t);
        painter.setPen(Qt::black);
        text(group, QString::fromStdString(t), Qt::AlignHCenter);
        edge(group.adjusted(0, 0, -1, -1));
        painter.restore();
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
        const int firstFree = std::min(fixedCols_, columns - 1);
        const int cur = currentIndex().isValid() ? currentIndex().column() : 0;
        auto toFirstFree = [&] {
            selectionModel()->setCurrentIndex(model()->index(std::max(0, CurrentRecord()), firstFree),
                                              QItemSelectionModel::NoUpdate);
        };
        if (e->key() == Qt::Key_Home && !ctrl && columns > 1) {
            toFirstFree();
            return;
        }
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
    if (fixedCols_ > 0 && hit.isValid() && hit.column() < fixedCols_ && currentIndex().isValid() &&
        DataSet() && DataSet()->RecordCount() > 0) {
        // A press on a fixed column changes the record, not the column.
        const QRect cur = visualRect(model()->index(hit.row(), currentIndex().column()));
        QMouseEvent moved(e->type(), QPointF(cur.center().x(), e->position().y()), e->globalPosition(), e->button(),
                          e->buttons(), e->modifiers());
        TCustomVantorDBGrid::mousePressEvent(&moved);
        return;
    }
    TCustomVantorDBGrid::mousePressEvent(e);
}

}  // namespace qvx
