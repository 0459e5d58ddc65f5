// What every system screen and every game mode that takes the frame implements, and the one
// table that says which screen owns the frame.
//
// A screen that is not built yet is the null screen: it takes clicks and does nothing else.
#pragma once

namespace velt::core {

class Screen {
 public:
  virtual ~Screen() = default;
  virtual void open(int arg) {}
  // Input. press and wheel answer whether they took the input.
  virtual bool press(int buttons) { return true; }
  virtual void release(int buttons) {}
  virtual bool wheel(int notches) { return true; }
  virtual void move() {}  // the pointer moved (hover)
  // The frame.
  virtual void update() {}
  virtual void draw(int originX, int originY) {}
  virtual void close() {}
  virtual void restore() {}  // drawables re-made after a device loss
};

constexpr int kSystemScreenCount = 8;  // sysScreen 0..7
constexpr int kGameModeCount = 11;     // gameMode 0..10

// The owners register their screens at the start of an engine life. Wiped by
// resetScreens (a new engine life): every entry is the null screen again.
void setSystemScreen(int sysScreen, Screen* screen);
void setModeScreen(int gameMode, Screen* screen);
Screen& systemScreen(int sysScreen);  // the null screen for 0 and numbers out of range
Screen& modeScreen(int gameMode);
void resetScreens();

}  // namespace velt::core
