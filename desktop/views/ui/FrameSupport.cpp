/*
 * Hands an Escape key press inside an embedded frame to the dialog that holds it, through an event
 * filter owned by the frame. The press is consumed here; ShortcutOverride is passed on, and a
 * frame that is its own window is not rejected.
 */
#include "FrameSupport.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

namespace qvx {

namespace {

class EscapeToWindow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if ((e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) &&
            static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            auto* frame = static_cast<QWidget*>(watched);
            if (e->type() == QEvent::KeyPress)
                if (auto* window = qobject_cast<QDialog*>(frame->window()); window && window != frame) window->reject();
            return e->type() == QEvent::KeyPress;
        }
        return false;
    }
};

}  // namespace

void LeaveEscapeToWindow(QWidget* frame) {
    if (frame) frame->installEventFilter(new EscapeToWindow(frame));
}

}  // namespace qvx
