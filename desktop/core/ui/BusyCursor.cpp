#include "BusyCursor.h"

#include "core/BaseObject.h"

#include <QCursor>
#include <QGuiApplication>

namespace qvx {

void InstallBusyCursorHooks() {
    SetCursorHooks({[] {
                        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
                        return 1;
                    },
                    [](int saved) {
                        if (saved) QGuiApplication::restoreOverrideCursor();
                    }});
}

}  // namespace qvx
