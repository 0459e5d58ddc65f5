// Game controllers: A clicks, B is the right button, Start the system menu, the shoulders
// the backlog and skip, the d-pad and stick move the pointer.
#include <algorithm>
#include <cmath>

#include "kit/desktop.h"
#include "kit/gamepad_sdl.h"
#include "kit/kit_local.h"
#include "kit/log.h"

namespace velt::kit {
namespace {

// Only the smooth pointer mode uses this. The tilt lambda in tick reads any value within ±8000 as
// rest and rescales the rest of the range, so 32767 gives exactly 1.0.
constexpr int kStickDead = 8000;     // of 32767: rest position and drift
// Only used while click targets exist. There a push beyond ±20000 on an axis counts as a
// direction, and anything less counts as centred.
constexpr int kStickFlick = 20000;   // a push this far jumps to the next target
// Both the d-pad and the stick in flick mode use these. A new direction steps at once, repeats
// after 350 ms and then every 140 ms, so holding right steps at 0, 350, 490, 630 ms.
constexpr int kRepeatDelayMs = 350, kRepeatMs = 140;
constexpr int kFineStep = 8;         // d-pad pixels per step without targets
constexpr double kStickSpeed = 7.0;  // pixels per frame at full tilt without targets

}  // namespace

// Returns true at once when the subsystem is already up, so calling this more than once is
// harmless. A failure is only logged, and the caller decides whether to go on without controllers.
bool Gamepads::start() {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return true;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    logLine(kLogInfo, std::string("no game controllers: ") + SDL_GetError());
    return false;
  }
  return true;  // controllers already plugged in arrive as "added" events
}

// The destructor also calls this, so every controller opened in handle is closed exactly once.
void Gamepads::closeAll() {
  for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
  pads_.clear();
}

// Every controller event is reported as taken, even a button with no mapping, so the caller can
// pass only the other events on.
bool Gamepads::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // For an added event SDL gives a device index, while the map is keyed by the joystick
      // instance id. A second open of a controller already held returns the same instance id, so
      // that handle is closed again and the map keeps one handle per controller.
      if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        if (pads_.count(id)) {
          SDL_GameControllerClose(pad);
        } else {
          pads_[id] = pad;
          const char* name = SDL_GameControllerName(pad);
          logLine(kLogInfo, std::string("game controller: ") + (name ? name : "unnamed"));
        }
      }
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      // For a removed event SDL gives the instance id, which is why this looks up the key
      // directly.
      auto it = pads_.find(e.cdevice.which);
      if (it != pads_.end()) {
        SDL_GameControllerClose(it->second);
        pads_.erase(it);
      }
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      // Both press and release are forwarded. This lets a held shoulder act as Ctrl held for
      // skipping, and lets A and B act as mouse bits 1 and 2.
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: buttonEvent(1, down); break;
        case SDL_CONTROLLER_BUTTON_B: buttonEvent(2, down); break;
        case SDL_CONTROLLER_BUTTON_START: keyEvent(kKeyEsc, down); break;             // the system menu
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: keyEvent(kKeyBackspace, down); break;  // backlog
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: keyEvent(kKeyCtrl, down); break;      // skip while held
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: {
          const int b = e.cbutton.button;
          const int dx = b == SDL_CONTROLLER_BUTTON_DPAD_LEFT ? -1 : b == SDL_CONTROLLER_BUTTON_DPAD_RIGHT ? 1 : 0;
          const int dy = b == SDL_CONTROLLER_BUTTON_DPAD_UP ? -1 : b == SDL_CONTROLLER_BUTTON_DPAD_DOWN ? 1 : 0;
          // The newest press becomes the held direction, replacing any earlier one. It moves once
          // right away, and tick takes over the repeats.
          if (down) {
            dirX_ = dx;
            dirY_ = dy;
            step(dx, dy);
            nextRepeat_ = SDL_GetTicks64() + kRepeatDelayMs;
          } else if (dirX_ == dx && dirY_ == dy) {
            dirX_ = dirY_ = 0;
          }
          break;
        }
        default: break;
      }
      return true;
    }
    case SDL_CONTROLLERAXISMOTION:
      // Raw axis values are only stored here, and tick turns them into motion each frame. The
      // right stick and the triggers are ignored.
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) axisX_ = e.caxis.value;
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) axisY_ = e.caxis.value;
      return true;
    default: return false;
  }
}

// Does nothing until all three callbacks are set. With click targets it jumps to the centre of the
// target nextClickTarget picks in (dx, dy), and stays put when that returns -1. Without targets it
// moves 8 pixels, clamped to the screen.
void Gamepads::step(int dx, int dy) {
  if (!moveTo || !where || !size) return;
  int px, py, w, h;
  where(px, py);
  size(w, h);
  const auto& list = clickTargets();
  if (!list.empty()) {
    const int i = nextClickTarget(list, px, py, dx, dy);
    if (i >= 0) moveTo(list[static_cast<size_t>(i)].x + list[static_cast<size_t>(i)].w / 2,
                       list[static_cast<size_t>(i)].y + list[static_cast<size_t>(i)].h / 2);
    return;
  }
  // For example, left from (5, 100) on a 640x480 screen gives clamp(-3, 0, 639) = 0, so (0, 100).
  moveTo(std::clamp(px + dx * kFineStep, 0, w - 1), std::clamp(py + dy * kFineStep, 0, h - 1));
}

// Nothing happens without a controller, so stale axis values never move the pointer.
void Gamepads::tick(uint64_t now) {
  if (pads_.empty()) return;
  if ((dirX_ || dirY_) && now >= nextRepeat_) {
    step(dirX_, dirY_);
    nextRepeat_ = now + kRepeatMs;
  }
  // With targets the stick flicks between them; without, it moves the pointer smoothly.
  if (!clickTargets().empty()) {
    const int sx = axisX_ > kStickFlick ? 1 : axisX_ < -kStickFlick ? -1 : 0;
    const int sy = axisY_ > kStickFlick ? 1 : axisY_ < -kStickFlick ? -1 : 0;
    // A changed direction steps at once and waits kRepeatDelayMs. The same direction repeats every
    // kRepeatMs. Returning to centre resets the stored direction, so the next push counts as new.
    if ((sx || sy) && (sx != stickDirX_ || sy != stickDirY_ || now >= stickRepeat_)) {
      step(sx, sy);
      stickRepeat_ = now + (sx != stickDirX_ || sy != stickDirY_ ? kRepeatDelayMs : kRepeatMs);
    }
    stickDirX_ = sx;
    stickDirY_ = sy;
    return;
  }
  // For example, v = 20384 gives (20384 - 8000) / 24767 ≈ 0.5, so 3.5 pixels a frame.
  auto tilt = [](int v) { return std::abs(v) < kStickDead ? 0.0 : (v - std::copysign(kStickDead, v)) / (32767.0 - kStickDead); };
  const double vx = tilt(axisX_), vy = tilt(axisY_);
  if ((vx == 0 && vy == 0) || !moveTo || !where || !size) return;
  int px, py, w, h;
  where(px, py);
  size(w, h);
  fineX_ += vx * kStickSpeed;
  fineY_ += vy * kStickSpeed;
  // Only whole pixels are moved, and the fraction carries into the next frame: 3.5 then 3.5 moves
  // 3, then 4. Truncation goes toward zero, so a negative remainder stays negative.
  const int mx = static_cast<int>(fineX_), my = static_cast<int>(fineY_);
  fineX_ -= mx;
  fineY_ -= my;
  if (mx || my) moveTo(std::clamp(px + mx, 0, w - 1), std::clamp(py + my, 0, h - 1));
}

}  // namespace velt::kit
