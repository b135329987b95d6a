// Menu items that choose a coordinate system: one radio item a system,
// captioned by its name with the picture of its kind, checked for the
// current one. Callers pass the click handler and read the system back from
// the item.
#pragma once

#include <functional>

class QAction;
class QMenu;

namespace qvx {

class TQVX_YQVCoordSys;

// Nothing without a system. The items of one menu form one exclusive group.
QAction* AddCoordSysMenuItem(QMenu& menu, TQVX_YQVCoordSys* system, const TQVX_YQVCoordSys* current,
                             const std::function<void(TQVX_YQVCoordSys*)>& onClick);
// The system an item was made for (null for another item).
TQVX_YQVCoordSys* CoordSysOfMenuItem(const QAction* item);

}  // namespace qvx
