#pragma once

class QEvent;
class QToolBar;

// A bar that floats is a tool window of the main frame with a caption of the window manager's:
// the caption names the bar and has a close box, and a double-click on it docks the bar again.
namespace FloatingBar {

// Gives a floating bar its caption and close box; a bar being dragged is left alone.
void Decorate(QToolBar* bar);

// True for what asks a floating bar to dock again: a double-click on its caption where the
// toolkit sees one, or the window manager maximising the bar (what a caption double-click does
// under X11 window managers).
bool IsDockRequest(const QToolBar* bar, const QEvent* event);

}  // namespace FloatingBar
