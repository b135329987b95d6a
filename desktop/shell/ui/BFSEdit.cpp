/*
 * A right-aligned number field that reports a change when an entry is finished, not at each
 * keystroke. SetValue shows a number and keeps its text in OldValue. Return, Enter or loss of
 * focus runs Commit, which parses text that differs from OldValue, or restores OldValue if it is
 * no number.
 */
#include "BFSEdit.h"

#include "core/Format.h"
#include "shell/RecordsetGridModel.h"

#include <QKeyEvent>
#include <QLocale>

#include <charconv>

namespace qvx {

TBFSEdit::TBFSEdit(QWidget* parent) : QLineEdit(parent) { setAlignment(Qt::AlignRight | Qt::AlignVCenter); }

void TBFSEdit::SetValue(double v) {
    value_ = v;
    const int decimals = DecimalsOfFormat(DisplayFormat);
    std::string text;
    if (decimals >= 0) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        text.assign(buf, r.ptr);
    } else {
        text = FloatToStrDot(v, -1);
    }
    setText(QString::fromStdString(text));
    OldValue = text;
}

void TBFSEdit::Commit() {
    const std::string t = text().toStdString();
    // Leaving the field after Return commits again; unchanged text stops here, so OnChangeValue is
    // not repeated.
    if (t == OldValue) return;
    if (!t.empty() && t != EmtyText) {
        double v = 0;
        bool ok = false;
        const QString trimmed = text().trimmed();
        v = QLocale().toDouble(trimmed, &ok);
        // The locale's form is tried first, so with a decimal comma both 2,5 and 2.5 are accepted.
        if (!ok) ok = TextToFloat(trimmed.toStdString(), '.', v);
        if (ok) {
            value_ = v;
            if (OnChangeValue) OnChangeValue(this);
            OldValue = trimmed.toStdString();
        } else {
            setText(QString::fromStdString(OldValue));
        }
        return;
    }
    setText(QString::fromStdString(EmtyText));
}

void TBFSEdit::keyPressEvent(QKeyEvent* e) {
    QLineEdit::keyPressEvent(e);
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) Commit();
}

void TBFSEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    Commit();
}

}  // namespace qvx
