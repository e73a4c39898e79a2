#include "FloatingBar.h"

#include <QEvent>
#include <QToolBar>

namespace {

// The maximise function stays on so that a double-click on the caption reaches the bar.
constexpr Qt::WindowFlags kFloatingFlags = Qt::Tool | Qt::CustomizeWindowHint |
                                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                           Qt::WindowMaximizeButtonHint;

}  // namespace

void FloatingBar::Decorate(QToolBar* bar) {
  const Qt::WindowFlags flags = bar->windowFlags();
  // The toolkit floats a bar frameless, and while a drag moves it, past the window manager too.
  if (!bar->isWindow() || flags.testFlag(Qt::X11BypassWindowManagerHint) ||
      !flags.testFlag(Qt::FramelessWindowHint))
    return;
  const QRect geometry = bar->geometry();
  bar->setWindowFlags(kFloatingFlags);
  bar->setGeometry(geometry);
}

bool FloatingBar::IsDockRequest(const QToolBar* bar, const QEvent* event) {
  if (!bar->isWindow()) return false;
  switch (event->type()) {
    case QEvent::NonClientAreaMouseButtonDblClick:
      return true;
    case QEvent::WindowStateChange:
      return bar->windowState().testFlag(Qt::WindowMaximized);
    default:
      return false;
  }
}
