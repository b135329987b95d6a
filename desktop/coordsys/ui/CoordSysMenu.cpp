/*
 * Adds checkable system items to a menu and reads the system back from an item. The system's
 * address is stored in a property of the action, which does not own it, so the system must outlive
 * its item.
 */
#include "CoordSysMenu.h"

#include "YQVCoordSysForm.h"

#include "coordsys/DefinitionText.h"
#include "coordsys/YQVCoordSys.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace qvx {

namespace {
constexpr const char* kSystemProperty = "coordSys";
}

QAction* AddCoordSysMenuItem(QMenu& menu, TQVX_YQVCoordSys* system, const TQVX_YQVCoordSys* current,
                             const std::function<void(TQVX_YQVCoordSys*)>& onClick) {
    if (!system) return nullptr;
    // The group is found by name among the menu's own children, so later calls for the same menu
    // join it.
    auto* group = menu.findChild<QActionGroup*>("CoordSysGroup", Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QActionGroup(&menu);
        group->setObjectName("CoordSysGroup");
        group->setExclusive(true);
    }
    QAction* a = menu.addAction(QString::fromStdString(system->DisplayName()));
    a->setCheckable(true);
    a->setChecked(system == current);
    a->setActionGroup(group);
    a->setProperty(kSystemProperty, QVariant::fromValue(reinterpret_cast<quintptr>(system)));
    // The checked item shows the second picture of its kind.
    const auto picture = [a, system] { a->setIcon(CoordSysImage(ImageOfKind(system->Kind, !a->isChecked()))); };
    // Run once by hand, since the check state was set before the signal is connected.
    picture();
    QObject::connect(a, &QAction::toggled, a, picture);
    // triggered follows a user's click, not setChecked, so building the menu does not call
    // onClick.
    if (onClick) QObject::connect(a, &QAction::triggered, a, [onClick, system] { onClick(system); });
    return a;
}

TQVX_YQVCoordSys* CoordSysOfMenuItem(const QAction* item) {
    if (!item) return nullptr;
    const QVariant v = item->property(kSystemProperty);
    return v.isValid() ? reinterpret_cast<TQVX_YQVCoordSys*>(v.value<quintptr>()) : nullptr;
}

}  // namespace qvx
