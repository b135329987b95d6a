#include "ZelqLockLabel.h"

#include <QEvent>
#include <QMouseEvent>

namespace qvx {

QPoint LockPosition(TZelqLockPos Position, const QRect& c, const QSize& l, int m, const QPoint& Current) {
    const int w = l.width(), h = l.height();
    switch (Position) {
    case lpsLeftTop: return {c.left() - m - w, c.top()};
    case lpsLeftCenter: return {c.left() - m - w, c.top() + (c.height() - h) / 2};
    case lpsLeftBottom: return {c.left() - m - w, c.top() + c.height() - h};
    case lpsBottomLeft: return {c.left(), c.top() + c.height() + m};
    case lpsBottomCenter: return {c.left() + (c.width() - w) / 2, c.top() + c.height() + m};
    case lpsBottomRight: return {c.left() + c.width() - w, c.top() + c.height() + m};
    case lpsRightBottom: return {c.left() + c.width() + m, c.top() + c.height() - h};
    case lpsRightCenter: return {c.left() + c.width() + m, c.top() + (c.height() - h) / 2};
    case lpsRightTop: return {c.left() + c.width() + m, c.top()};
    case lpsTopRight: return {c.left() + c.width() - w, c.top() - h - m};
    case lpsTopCenter: return {c.left() + (c.width() - w) / 2, c.top() - h - m};
    case lpsTopLeft: return {c.left(), c.top() - h - m};
    default: return Current;
    }
}

std::string DecorateCaption(const std::string& Text, bool AddColon, TZelqLockPos Position) {
    std::string s;
    for (char c : Text)
        if (c != ':') s += c;
    if (!AddColon) return s;
    const int p = static_cast<int>(Position);
    return p >= 3 && p <= 8 ? ":" + s : s + ":";
}

TZelqLockLabel::TZelqLockLabel(QWidget* parent) : QLabel(parent) {
    NormalFont = font();
    FocusFont = font();
    FocusFont.setBold(true);
}

TZelqLockLabel::~TZelqLockLabel() {
    if (control_) control_->removeEventFilter(this);
}

void TZelqLockLabel::SetFocusControl(QWidget* Control) {
    if (Control == control_) return;
    if (control_) control_->removeEventFilter(this);
    control_ = nullptr;
    // Only a control of the label's own window is taken.
    if (Control && Control->window() == window()) {
        control_ = Control;
        control_->installEventFilter(this);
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
    UpdateCaption();
    Reposition();
}

void TZelqLockLabel::SetLocked(bool on) {
    if (on == Locked) return;
    Locked = on;
    Reposition();
}

void TZelqLockLabel::SetLockMargin(int m) {
    if (m <= 0 || m == LockMargin) return;
    LockMargin = m;
    Reposition();
}

void TZelqLockLabel::Reposition() {
    if (!control_ || !Locked || LockPos >= lpsCustom) return;
    adjustSize();
    move(LockPosition(LockPos, control_->geometry(), size(), LockMargin, pos()));
}

void TZelqLockLabel::UpdateCaption() {
    if (pending_.empty()) pending_ = plain_.empty() ? text().toStdString() : plain_;
    plain_ = pending_;
    setText(QString::fromStdString(DecorateCaption(pending_, AddColon, LockPos)));
    pending_.clear();
}

void TZelqLockLabel::SetFocused(bool focused) {
    focused_ = focused;
    if (!isVisible()) return;
    swapping_ = true;
    setFont(isEnabled() && focused ? FocusFont : NormalFont);
    swapping_ = false;
    adjustSize();
    Reposition();
}

bool TZelqLockLabel::eventFilter(QObject* watched, QEvent* e) {
    if (watched == control_) {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize: Reposition(); break;
        case QEvent::Show: setVisible(true); Reposition(); break;
        case QEvent::Hide: setVisible(false); break;
        case QEvent::EnabledChange: setEnabled(control_->isEnabled()); break;
        case QEvent::FocusIn: SetFocused(true); break;
        case QEvent::FocusOut: SetFocused(false); break;
        default: break;
        }
    }
    return QLabel::eventFilter(watched, e);
}

void TZelqLockLabel::mousePressEvent(QMouseEvent* e) {
    QLabel::mousePressEvent(e);
    if (FocusOnClick && isEnabled() && isVisible() && control_ && control_->isEnabled() && control_->isVisible())
        control_->setFocus(Qt::MouseFocusReason);
}

void TZelqLockLabel::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange && !swapping_) NormalFont = font();
}

}  // namespace qvx
