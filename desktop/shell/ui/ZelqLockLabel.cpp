/*
 * Keeps a label beside the control it belongs to and in step with it. An event filter on that
 * control passes on its moves, visibility, enabled state, focus and new bindings. Changes of
 * caption or place run through UpdateCaption first and Reposition second, because the text decides
 * the label's size and the size its place.
 */
#include "ZelqLockLabel.h"

#include "shell/RecordsetGridModel.h"

#include <QEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPointer>

namespace qvx {

// For a control at (100, 50) of 80 x 20, a label of 40 x 16 and margin 4, lpsLeftCenter gives (56,
// 52) and lpsBottomRight gives (140, 74). The edges are computed as left + width, since
// QRect::right() is one less.
QPoint LockPosition(TZelqLockPos Position, const QRect& c, const QSize& l, int m, const QPoint& Current) {
    const int w = l.width(), h = l.height();
    switch (Position) {
        case lpsLeftTop:
            return {c.left() - m - w, c.top()};
        case lpsLeftCenter:
            return {c.left() - m - w, c.top() + (c.height() - h) / 2};
        case lpsLeftBottom:
            return {c.left() - m - w, c.top() + c.height() - h};
        case lpsBottomLeft:
            return {c.left(), c.top() + c.height() + m};
        case lpsBottomCenter:
            return {c.left() + (c.width() - w) / 2, c.top() + c.height() + m};
        case lpsBottomRight:
            return {c.left() + c.width() - w, c.top() + c.height() + m};
        case lpsRightBottom:
            return {c.left() + c.width() + m, c.top() + c.height() - h};
        case lpsRightCenter:
            return {c.left() + c.width() + m, c.top() + (c.height() - h) / 2};
        case lpsRightTop:
            return {c.left() + c.width() + m, c.top()};
        case lpsTopRight:
            return {c.left() + c.width() - w, c.top() - h - m};
        case lpsTopCenter:
            return {c.left() + (c.width() - w) / 2, c.top() - h - m};
        case lpsTopLeft:
            return {c.left(), c.top() - h - m};
        default:
            return Current;
    }
}

// Drops every colon of the text, inner ones too, before adding its own, so decorating twice adds
// no second one. "Name:" becomes ":Name" for position values 3 to 8 and "Name:" for the others.
std::string DecorateCaption(const std::string& Text, bool AddColon, TZelqLockPos Position) {
    std::string s;
    for (char c : Text)
        if (c != ':') s += c;
    if (!AddColon) return s;
    const int p = static_cast<int>(Position);
    return p >= 3 && p <= 8 ? ":" + s : s + ":";
}

namespace {

// A property of the object, declared or dynamic, found without regard to case.
QVariant PropertyNoCase(const QObject& o, const char* name) {
    const QByteArray wanted = QByteArray(name).toLower();
    const QMetaObject* meta = o.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (QByteArray(meta->property(i).name()).toLower() == wanted) return meta->property(i).read(&o);
    for (const QByteArray& n : o.dynamicPropertyNames())
        if (n.toLower() == wanted) return o.property(n.constData());
    return {};
}

}  // namespace

// Follows the control's DataField and DataSource to the model's field. An empty result means that
// there is no usable binding, and UpdateCaption then shows the label's own caption.
std::string BoundFieldCaption(const QObject& Control) {
    const QVariant field = PropertyNoCase(Control, "DataField");
    const QVariant source = PropertyNoCase(Control, "DataSource");
    if (!field.isValid() || !source.isValid()) return {};
    const std::string name = field.toString().toStdString();
    if (name.empty()) return {};
    // The source is held as a guarded pointer so that a deleted model reads
    // as none; a plain object pointer is taken as it is.
    QObject* object =
        source.canConvert<QPointer<QObject>>() ? source.value<QPointer<QObject>>().data() : source.value<QObject*>();
    auto* model = qobject_cast<TRecordsetGridModel*>(object);
    if (!model || !model->Active()) return {};
    const TGridField* f = model->FindField(name);
    if (!f) return {};
    return f->DisplayLabel.empty() ? f->FieldName : f->DisplayLabel;
}

TZelqLockLabel::TZelqLockLabel(QWidget* parent) : QLabel(parent) {
    NormalFont = font();
    FocusFont = font();
    FocusFont.setBold(true);
}

TZelqLockLabel::~TZelqLockLabel() {
    if (control_) control_->removeEventFilter(this);
}

// The old control loses the filter first, so its events no longer move this label. A control of
// another window leaves the label without one.
void TZelqLockLabel::SetFocusControl(QWidget* Control) {
    if (Control == control_) return;
    if (control_) control_->removeEventFilter(this);
    control_ = nullptr;
    // Only a control of the label's own window is taken.
    if (Control && Control->window() == window()) {
        control_ = Control;
        control_->installEventFilter(this);
        // geometry() and move() both count from the parent widget, so label and control need the
        // same parent for the computed place to fit.
        if (parentWidget() != Control->parentWidget()) setParent(Control->parentWidget());
    }
    UpdateCaption();
    Reposition();
}

void TZelqLockLabel::SetCaption(const std::string& Caption) {
    pending_ = Caption;
    UpdateCaption();
    Reposition();
}

void TZelqLockLabel::SetAddColon(bool on) {
    if (on == AddColon) return;
    AddColon = on;
    UpdateCaption();
    Reposition();
}

void TZelqLockLabel::SetLockPosition(TZelqLockPos p) {
    if (p == LockPos) return;
    LockPos = p;
    // The position also decides on which side the colon stands, so the text is made anew before
    // the move.
    UpdateCaption();
    Reposition();
}

void TZelqLockLabel::SetLocked(bool on) {
    if (on == Locked) return;
    Locked = on;
    Reposition();
}

void TZelqLockLabel::SetLockMargin(int m) {
    // Zero and negative margins are ignored and the former one stays.
    if (m <= 0 || m == LockMargin) return;
    LockMargin = m;
    Reposition();
}

void TZelqLockLabel::SetUseDisplayLabel(bool on) {
    if (on == UseDisplayLabel) return;
    UseDisplayLabel = on;
    UpdateCaption();
    Reposition();
}

void TZelqLockLabel::Reposition() {
    // Unlocked labels and positions from lpsCustom on stay where they are.
    if (!control_ || !Locked || LockPos >= lpsCustom) return;
    // The label must have the size of its present text before LockPosition uses it.
    adjustSize();
    move(LockPosition(LockPos, control_->geometry(), size(), LockMargin, pos()));
}

void TZelqLockLabel::UpdateCaption() {
    // An empty pending_ means that no new caption came: the last plain one is used again or, the
    // first time, the widget's own text. With the caption "Name" and a field labelled "Client" the
    // label reads "Client:", and "Name:" once the binding is gone.
    if (pending_.empty()) pending_ = plain_.empty() ? text().toStdString() : plain_;
    plain_ = pending_;
    // The own caption stays kept: it comes back when the binding goes.
    const std::string bound = UseDisplayLabel && control_ ? BoundFieldCaption(*control_) : std::string();
    setText(QString::fromStdString(DecorateCaption(bound.empty() ? pending_ : bound, AddColon, LockPos)));
    pending_.clear();
}

void TZelqLockLabel::SetFocused(bool focused) {
    focused_ = focused;
    if (!isVisible()) return;
    // setFont triggers changeEvent at once; the flag keeps the bold focus font from being stored
    // there as NormalFont.
    swapping_ = true;
    setFont(isEnabled() && focused ? FocusFont : NormalFont);
    swapping_ = false;
    adjustSize();
    Reposition();
}

// Only watches: the event goes on to the control through the base class. Move and Resize arrive
// after the change, so Reposition already reads the new geometry.
bool TZelqLockLabel::eventFilter(QObject* watched, QEvent* e) {
    if (watched == control_) {
        switch (e->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                Reposition();
                break;
            case QEvent::Show:
                setVisible(true);
                Reposition();
                break;
            case QEvent::Hide:
                setVisible(false);
                break;
            case QEvent::EnabledChange:
                setEnabled(control_->isEnabled());
                break;
            case QEvent::FocusIn:
                SetFocused(true);
                break;
            case QEvent::FocusOut:
                SetFocused(false);
                break;
            // A new binding of the control changes the caption.
            case QEvent::DynamicPropertyChange:
                UpdateCaption();
                Reposition();
                break;
            default:
                break;
        }
    }
    return QLabel::eventFilter(watched, e);
}

// Passes the focus on to the control, but only while both label and control are enabled and
// visible.
void TZelqLockLabel::mousePressEvent(QMouseEvent* e) {
    QLabel::mousePressEvent(e);
    if (FocusOnClick && isEnabled() && isVisible() && control_ && control_->isEnabled() && control_->isVisible())
        control_->setFocus(Qt::MouseFocusReason);
}

void TZelqLockLabel::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    // A font set from outside becomes the one the label returns to when the control loses focus.
    if (e->type() == QEvent::FontChange && !swapping_) NormalFont = font();
}

}  // namespace qvx
