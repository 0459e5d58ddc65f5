// Game controllers through SDL (kit-internal): buttons as mouse buttons and keys, the
// d-pad and stick as a pointer that jumps between click targets or moves finely.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>

namespace velt::kit {

class Gamepads {
 public:
  // `moveTo(x, y)` puts the pointer at game pixels (x, y); `where(x, y)` reads it;
  // `size(w, h)` gives the game screen's size.
  std::function<void(int, int)> moveTo;
  std::function<void(int&, int&)> where;
  std::function<void(int&, int&)> size;

  ~Gamepads() { closeAll(); }
  bool start();  // the controller subsystem; false when SDL cannot offer it
  // -> true when the event was a controller's (taken here).
  bool handle(const SDL_Event& e);
  // Once a frame: held d-pad and stick repeat and move.
  void tick(uint64_t nowMs);
  void closeAll();
  int count() const { return static_cast<int>(pads_.size()); }

 private:
  void step(int dx, int dy);
  std::map<SDL_JoystickID, SDL_GameController*> pads_;
  int dirX_ = 0, dirY_ = 0;       // held d-pad direction
  uint64_t nextRepeat_ = 0;
  int axisX_ = 0, axisY_ = 0;     // left stick
  int stickDirX_ = 0, stickDirY_ = 0;
  uint64_t stickRepeat_ = 0;
  double fineX_ = 0, fineY_ = 0;  // sub-pixel pointer motion from the stick
};

}  // namespace velt::kit
