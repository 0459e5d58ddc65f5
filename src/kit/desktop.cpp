// Click targets for gamepad navigation, the full-screen key request, screenshots.
#include "kit/desktop.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace velt::kit {
namespace {

// Filled by the screens while a frame is composed and read back through clickTargets(); a
// non-positive width or height is never stored.
std::vector<ClickTarget> targets;
// Set by requestFullScreenToggle and cleared by the next takeFullScreenToggle, so repeated
// requests between two reads count once.
bool fullScreenToggle = false;

std::string home() {
  const char* h = std::getenv("HOME");
  return h && *h ? h : "/tmp";
}

// XDG_PICTURES_DIR="$HOME/Pictures" from user-dirs.dirs, with $HOME expanded.
std::string picturesFromUserDirs() {
  const char* cfg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, and $HOME/.config is used instead.
  std::ifstream in((cfg && *cfg == '/' ? std::string(cfg) : home() + "/.config") + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    std::string v = line.substr(key.size());
    // The first XDG_PICTURES_DIR line decides the result: a missing closing quote gives "" rather
    // than trying later lines.
    if (v.empty() || v.back() != '"') return "";
    v.pop_back();
    // Only a leading $HOME is expanded, e.g. "$HOME/Pictures" becomes home() + "/Pictures"; a
    // result that is not absolute is rejected.
    if (v.rfind("$HOME", 0) == 0) v = home() + v.substr(5);
    return v.empty() || v[0] != '/' ? "" : v;
  }
  return "";
}

}  // namespace

void clearClickTargets() { targets.clear(); }
void addClickTarget(int x, int y, int w, int h) {
  if (w > 0 && h > 0) targets.push_back({x, y, w, h});
}
const std::vector<ClickTarget>& clickTargets() { return targets; }

int nextClickTarget(const std::vector<ClickTarget>& list, int px, int py, int dx, int dy) {
  int best = -1;
  long long bestCost = LLONG_MAX;
  for (size_t i = 0; i < list.size(); ++i) {
    const ClickTarget& t = list[i];
    const long long cx = t.x + t.w / 2 - px, cy = t.y + t.h / 2 - py;
    // Without this, the target under the pointer would always be picked, since its centre is
    // nearest.
    if (px >= t.x && px < t.x + t.w && py >= t.y && py < t.y + t.h) continue;  // the one we are on
    const long long ahead = cx * dx + cy * dy;
    if (ahead <= 0) continue;
    // Sideways distance is the offset across the direction; for diagonals it is 0, so only ahead
    // counts.
    const long long side = dx != 0 && dy != 0 ? 0 : (dx != 0 ? cy : cx);
    // E.g. moving right from (0,0): centre (10,3) costs 100+36=136, centre (6,5) costs 36+100=136;
    // strict < keeps the earlier index on ties.
    const long long cost = ahead * ahead + 4 * side * side;
    if (cost < bestCost) {
      bestCost = cost;
      best = static_cast<int>(i);
    }
  }
  return best;
}

bool takeFullScreenToggle() {
  const bool t = fullScreenToggle;
  fullScreenToggle = false;
  return t;
}
void requestFullScreenToggle() { fullScreenToggle = true; }

std::string screenshotFolder() {
  const char* env = std::getenv("XDG_PICTURES_DIR");
  std::string base = env && *env == '/' ? env : picturesFromUserDirs();
  if (base.empty()) base = home() + "/Pictures";
  return base + "/velt";
}

std::string saveScreenshot(const Surface& frame, const std::string& utf8Game, const std::string& folderIn,
                           std::string* why) {
  namespace fs = std::filesystem;
  const std::string folder = folderIn.empty() ? screenshotFolder() : folderIn;
  std::error_code ec;
  // Failure here is not reported; savePng below then fails and sets the reason.
  fs::create_directories(folder, ec);
  // The game's title as a file name: no separators, no control characters, no leading dot.
  std::string game;
  for (unsigned char c : utf8Game) game += (c < 0x20 || c == '/' || c == '\\' || c == 0x7F) ? '_' : static_cast<char>(c);
  while (!game.empty() && (game[0] == '.' || game[0] == ' ')) game.erase(0, 1);
  if (game.empty()) game = "velt";
  // The title is cut to 120 bytes, which can split a UTF-8 sequence.
  if (game.size() > 120) game.resize(120);
  std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  char when[32];
  std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &lt);
  std::string path = folder + "/" + game + "-" + when + ".png";
  // Numbered suffixes start at -2 and stop at -999; an error from exists ends the loop too.
  for (int n = 2; fs::exists(path, ec) && n < 1000; ++n)
    path = folder + "/" + game + "-" + when + "-" + std::to_string(n) + ".png";
  if (!savePng(path, frame)) {
    if (why) *why = path + ": cannot write the screenshot";
    return "";
  }
  return path;
}

}  // namespace velt::kit
