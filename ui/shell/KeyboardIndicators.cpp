#include "KeyboardIndicators.h"

#include <QGuiApplication>

#ifdef LEDRA_HAVE_X11
// Xlib defines macros (Bool, None, Status) that clash with Qt: include it after Qt, and last.
#include <X11/XKBlib.h>
#endif

namespace {

#ifdef LEDRA_HAVE_X11
Display* X11Display() {
  const auto* x11 =
      qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

// Bit of a named indicator in the indicator state, 0 when the keyboard has no such indicator.
unsigned IndicatorMask(Display* display, const char* name) {
  int index = -1;
  const Atom atom = XInternAtom(display, name, /*only_if_exists=*/1);
  if (atom == 0 || !XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr) ||
      index < 0)
    return 0;
  return 1u << index;
}

struct Masks {
  unsigned caps = 0;
  unsigned num = 0;
  unsigned scroll = 0;
};

const Masks& IndicatorMasks(Display* display) {
  static const Masks masks = {IndicatorMask(display, "Caps Lock"),
                              IndicatorMask(display, "Num Lock"),
                              IndicatorMask(display, "Scroll Lock")};
  return masks;
}
#endif

}  // namespace

bool CKeyboardIndicators::IsAvailable() {
#ifdef LEDRA_HAVE_X11
  return X11Display() != nullptr;
#else
  return false;
#endif
}

CKeyboardIndicators::State CKeyboardIndicators::Read() {
  State state;
#ifdef LEDRA_HAVE_X11
  Display* display = X11Display();
  if (!display) return state;
  unsigned bits = 0;
  if (XkbGetIndicatorState(display, XkbUseCoreKbd, &bits) != 0) return state;
  const Masks& masks = IndicatorMasks(display);
  state.capsLock = (bits & masks.caps) != 0;
  state.numLock = (bits & masks.num) != 0;
  state.scrollLock = (bits & masks.scroll) != 0;
#endif
  return state;
}
