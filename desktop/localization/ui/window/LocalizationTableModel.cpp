/*
 * Serves the session's point table to a Qt view and paints its cells. Model and delegate refer to
 * the same session and keep no rows of their own, so what they show is read live. An edit starts
 * in the delegate's line editor, passes through its setModelData to the model's setData, and ends
 * in the session, which accepts or refuses the text. The model then resets its views, and the
 * delegate signals a refusal. Painting reads the session directly instead of calling data(), so a
 * change to how a cell reads has to be made in both places.
 */
#include "LocalizationTableModel.h"

#include "CustomVantorDBGrid.h"
#include "localization/GridHelpers.h"

#include <QLineEdit>
#include <QPainter>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Every value other than 1 and 2 reads as "PH", the same split the delegate uses when it draws the
// mark.
const char* TypeText(int type) { return type == 1 ? "P" : (type == 2 ? "H" : "PH"); }

}  // namespace

TLocalizationTableModel::TLocalizationTableModel(TQVX_LocalizationSession& session, QObject* parent)
    : QAbstractTableModel(parent), session_(session) {}

// A valid parent means a cell, and cells of a flat table have no children, hence 0.
int TLocalizationTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(session_.Table.RecordCount());
}

int TLocalizationTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kLocColumnCount; }

// Columns that take typed text; flags() turns this into the editable flag. lcEnable is absent
// because it is toggled through its check state.
bool TLocalizationTableModel::Editable(int column) const {
    switch (column) {
        case lcName:
        case lcEX:
        case lcEY:
        case lcEZ:
        case lcN:
        case lcE:
        case lcU:
        case lcRefSigmaX:
        case lcRefSigmaY:
        case lcRefSigmaZ:
            return true;
        default:
            return false;
    }
}

QString TLocalizationTableModel::EditText(int row, int column) const {
    if (row < 0 || row >= rowCount()) return {};
    return Q(session_.CellText(row, column));
}

QVariant TLocalizationTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int r = index.row(), c = index.column();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (c == lcType) return TypeText(session_.Table.Int(r, lcType));
        // No text here, so the check state below is the cell's whole content.
        if (c == lcEnable) return {};
        return Q(session_.CellText(r, c));
    }
    if (role == Qt::CheckStateRole && c == lcEnable) return session_.Table.Bool(r, c) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::ForegroundRole && !session_.Table.Bool(r, lcEnable)) return QColor(Qt::gray);
    return {};
}

QVariant TLocalizationTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const TQVX_YQVCoordSys& shown = session_.ShownSystem();
    // Keeps the caption from its first comma on: a caption like "X, m" leaves ", m", and the
    // header becomes "Northing, m".
    const std::string unit = GetAxisCaption(nullptr, 2).substr(GetAxisCaption(nullptr, 2).find(','));
    switch (section) {
        case lcEnable:
            return "Enable";
        case lcType:
            return "Type ";
        case lcName:
            return " Name";
        case lcEX:
            return Q(GetAxisCaption(&shown, 2));
        case lcEY:
            return Q(GetAxisCaption(&shown, 3));
        case lcEZ:
            return Q(GetAxisCaption(&shown, 4));
        case lcN:
        case lcSX:
            return Q("Northing" + unit);
        case lcE:
        case lcSY:
            return Q("Easting" + unit);
        case lcU:
        case lcSZ:
            return Q(" Height" + unit);
        case lcRefSigmaX:
            return "Sigma N";
        case lcRefSigmaY:
            return "Sigma E";
        case lcRefSigmaZ:
            return "Sigma U";
        case lcV:
            return "V";
        default:
            return Q(std::string(LocColumnName(section)));
    }
}

Qt::ItemFlags TLocalizationTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == lcEnable) f |= Qt::ItemIsUserCheckable;
    if (Editable(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool TLocalizationTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    // The session's setters take no row and write to the current record, so the record has to be
    // moved first.
    session_.Table.SetRecNo(index.row());
    if (index.column() == lcEnable && role == Qt::CheckStateRole) {
        session_.SetFieldValue(lcEnable, value.toInt() == Qt::Checked);
        Refresh();
        return true;
    }
    if (role != Qt::EditRole) return false;
    const bool ok = session_.SetFieldText(LocColumnName(index.column()), value.toString().toStdString());
    // Refreshes after a refusal too, so the views return to the stored value.
    Refresh();
    return ok;
}

// A full reset serves both changed cells and a changed row count, at the price of the views'
// selection and current index.
void TLocalizationTableModel::Refresh() {
    beginResetModel();
    endResetModel();
}

// The alignment flag is held by reference: a switch made by the owner shows at the next paint, and
// the flag must outlive the delegate.
TLocalizationCellDelegate::TLocalizationCellDelegate(TQVX_LocalizationSession& session, const bool& alignment, QObject* parent)
    : QStyledItemDelegate(parent), session_(session), alignment_(alignment) {}

void TLocalizationCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int r = index.row(), c = index.column();
    // The table may already have lost this row while the view still asks for it.
    if (r >= static_cast<int>(session_.Table.RecordCount())) return;
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const bool current = view && view->currentIndex().row() == r;
    const uint32_t window = option.palette.color(QPalette::Base).rgb() & 0xFFFFFF;
    // Banding counts rows from 1, so indexes 1, 3, 5 are tinted. The current row overrides the
    // banding, and a selection overrides both.
    uint32_t bg = current ? 0xE6E6E6 : ((r + 1) % 2 == 0 ? 0xF4F7F4 : window);
    if (option.state & QStyle::State_Selected) bg = 0x0000A0;
    QColor fg = (option.state & QStyle::State_Selected) ? QColor(Qt::white) : QColor(Qt::black);
    // Set after the selection colour, so a disabled row stays silver even when selected.
    if (!session_.Table.Bool(r, lcEnable)) fg = QColor(192, 192, 192);  // silver
    // Residuals carry their blunder state in the alignment way.
    if (alignment_ && c >= lcSX && c <= lcSZ && !session_.Table.IsNull(r, lcBlunderX + (c - lcSX))) {
        // The offset from lcSX picks the matching state column: lcSY reads lcBlunderX + 1. Both
        // groups of three columns must therefore keep the same order and stay consecutive.
        const int state = session_.Table.Int(r, lcBlunderX + (c - lcSX));
        bg = CellStateTint(bg, window, state);
        if (state == 0) fg = Qt::white;
    }
    painter->save();
    painter->fillRect(option.rect, QColor::fromRgb(bg));
    if (c == lcEnable) {
        DrawCheckPicture(*painter, option.rect.center() - QPoint(5, 5), session_.Table.Bool(r, lcEnable));
    } else if (c == lcType) {
        // The type's mark, centred: a square for plane, a bar for height, both for plane and height.
        const int type = session_.Table.Int(r, lcType);
        const QRect box = option.rect.adjusted(3, 3, -3, -3);
        const int s = std::min(box.width(), box.height());
        const QRect sq(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
        painter->setPen(QColor(0, 0, 128));
        // With s = 12 the square covers the lower left 8 by 8 pixels, and the bar is 3 wide and 12
        // high starting 8 pixels in, so the two marks stand side by side.
        if (type != 2) painter->fillRect(sq.adjusted(0, s / 3, -s / 3, 0), QColor(90, 140, 220));
        if (type != 1) painter->fillRect(QRect(sq.right() - s / 4, sq.top(), s / 4, s), QColor(200, 120, 40));
    } else {
        std::string text = session_.CellText(r, c);
        if ((c == lcEX || c == lcEY || c == lcEZ) && text.empty()) text = "";
        painter->setPen(fg);
        // Keeps long text out of the neighbouring cell; the restore at the end removes the clip
        // again.
        painter->setClipRect(option.rect);
        const Qt::Alignment align = (c == lcEX || c == lcEY || c == lcEZ || c == lcName) ? Qt::AlignLeft : Qt::AlignRight;
        painter->drawText(option.rect.adjusted(2, 0, -3, 0), align | Qt::AlignVCenter | Qt::TextSingleLine,
                          QString::fromStdString(text));
    }
    painter->restore();
}

QWidget* TLocalizationCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    return e;
}

void TLocalizationCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* e = static_cast<QLineEdit*>(editor);
    // An editor marked "refused" keeps the text it holds; loading the stored value would wipe out
    // the entry the user has to correct.
    if (e->property("refused").isValid()) return;
    e->setText(QString::fromStdString(session_.CellText(index.row(), index.column())));
    e->selectAll();
}

void TLocalizationCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* e = static_cast<QLineEdit*>(editor);
    const QString before = QString::fromStdString(session_.CellText(index.row(), index.column()));
    // Leaving a cell unchanged writes nothing, so the formatted text is not parsed back over the
    // stored value and the views are not reset.
    if (e->text() == before) return;
    if (!model->setData(index, e->text(), Qt::EditRole)) emit Refused(index, e->text());
}

}  // namespace qvx
