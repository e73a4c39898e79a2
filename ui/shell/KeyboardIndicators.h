#pragma once

// The state of the keyboard's lock keys as the window system reports it. Read on X11 from the
// keyboard's indicators; elsewhere (the offscreen platform, Wayland) every lock reads as off.
class CKeyboardIndicators {
 public:
  struct State {
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;
    bool operator==(const State&) const = default;
  };

  static bool IsAvailable();
  static State Read();
};
