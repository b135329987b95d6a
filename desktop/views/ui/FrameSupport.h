// Forms of the program are dialogs; embedded in another window as a frame,
// such a form would close itself on Escape and leave a hole in that window.
#pragma once

class QWidget;

namespace qvx {

// Escape pressed inside the frame goes to the window holding it.
void LeaveEscapeToWindow(QWidget* frame);

}  // namespace qvx
