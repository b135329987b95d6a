// The repaint fix for keyboard cues on themed Windows. The window system
// here repaints forms itself when the cues appear, so the component keeps
// its switch and does nothing else.
#pragma once

#include <QObject>

namespace qvx {

class TVistaAltFix : public QObject {
    Q_OBJECT
public:
    explicit TVistaAltFix(QObject* parent = nullptr) : QObject(parent) {}
    bool RepaintAll = true;
};

}  // namespace qvx
