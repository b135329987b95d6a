/*
 * Shows a message on one line and offers the whole of it in a tooltip and, on a click, in a
 * window. The full text stays in full_; Fit derives the label's text, tooltip and cursor from it
 * after each new message and each resize, and sets cut_, which decides whether a click opens the
 * window.
 */
#include "StatusMessage.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qvx {

TQVX_StatusMessage::TQVX_StatusMessage(QWidget* parent) : QLabel(parent) {
    setObjectName("lbStatusMessage");
    setTextFormat(Qt::PlainText);
    // as narrow as the line lets it be: the text is fitted to the width given
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TQVX_StatusMessage::SetMessage(const QString& text) {
    full_ = text;
    Fit();
    if (window_) {
        // A window already open follows the new message.
        if (auto* view = window_->findChild<QPlainTextEdit*>("meMessage")) view->setPlainText(full_);
    }
}

void TQVX_StatusMessage::Fit() {
    const qsizetype line = full_.indexOf('\n');
    const QString first = line < 0 ? full_ : full_.left(line);
    const QFontMetrics metrics(font());
    const int room = std::max(1, contentsRect().width());
    QString shown = metrics.elidedText(first, Qt::ElideRight, room);
    // Compared with the whole message, not its first line: "Ready" followed by a second line
    // counts as cut even where "Ready" fits, and then gets an ellipsis.
    cut_ = shown != full_;
    if (cut_ && shown == first) {
        // a first line that fits, of several: the rest is said to follow
        shown = metrics.elidedText(first + QString::fromUtf8(" \u2026"), Qt::ElideRight, room);
    }
    setText(shown);
    setToolTip(cut_ ? full_ + "\n\n(click to see the whole message)" : QString());
    setCursor(cut_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QDialog* TQVX_StatusMessage::ShowWhole() {
    if (!window_) {
        window_ = new QDialog(window());
        window_->setObjectName("StatusMessageWindow");
        window_->setWindowTitle("Message");
        window_->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(window_);
        auto* view = new QPlainTextEdit(window_);
        view->setObjectName("meMessage");
        view->setReadOnly(true);
        view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        layout->addWidget(view);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, window_);
        // The Close button has the reject role, so it sends rejected.
        connect(buttons, &QDialogButtonBox::rejected, window_, &QDialog::close);
        layout->addWidget(buttons);
        window_->resize(640, 280);
    }
    // Set on each call, for a new window and for one still open.
    window_->findChild<QPlainTextEdit*>("meMessage")->setPlainText(full_);
    window_->show();
    window_->raise();
    window_->activateWindow();
    return window_;
}

void TQVX_StatusMessage::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    Fit();
}

void TQVX_StatusMessage::mousePressEvent(QMouseEvent* e) {
    // With nothing cut off, the click is left to QLabel.
    if (cut_ && e->button() == Qt::LeftButton) {
        ShowWhole();
        return;
    }
    QLabel::mousePressEvent(e);
}

}  // namespace qvx
