// The headless backend: no window, a virtual clock, input from a scripted file, frames and
// state written on request. Runs are deterministic.
//
// Input file lines are "FRAME COMMAND ARGS"; '#' starts a comment. The frame number counts
// presents: lines for frame F apply when frame F begins (frame 0's at init, before the rest
// of start-up), while "shot" and "dump" run when frame F is presented, after composition.
#include <algorithm>
#include <cstdio>
#include <sstream>

#include "kit/desktop.h"
#include "kit/encoding.h"
#include "kit/kit_local.h"

namespace velt::kit {
namespace {

// An input file this large is not a test's; a bound keeps a wrong path from eating memory.
constexpr size_t kMaxInputFile = size_t{64} << 20;

struct Line {
  int frame;
  int order;
  std::string cmd;
  std::string args;
};

class HeadlessBackend;
HeadlessBackend* active = nullptr;

class HeadlessBackend : public Backend {
 public:
  ~HeadlessBackend() override { active = nullptr; }
  int init() override {
    loadInput();
    applyInput(0);
    return 0;
  }
  void shutdown() override {}

  int processMessages() override {
    if (quit_) return -1;
    if (options().frames >= 0 && frame_ >= options().frames) return -1;
    return 0;
  }

  void frameWorkDone() override {
    // A frame longer than one display period spends its time in its work, and its present
    // does not wait; a shorter one waits for the period in present.
    if (options().frameMs > 16 && !advanced_) {
      advance(options().frameMs);
      advanced_ = true;
    }
  }

  void present() override {
    runOutput(frame_);
    if (!advanced_) advance(options().frameMs);
    advanced_ = false;
    ++frame_;
    applyInput(frame_);
  }

  int64_t clockMs() override { return now_; }
  void sleepMs(int ms) override { advance(ms > 0 ? ms : 0); }
  double windowScale() override { return scale_; }
  void setWindowScale(double s) override { scale_ = s; }
  void messageBox(const std::string& text, const std::string& title) override {
    std::fprintf(stderr, "velt: message: %s\n", localTextUtf8(text).c_str());
  }

  int frame() const { return frame_; }

 private:
  // The sound mix follows the virtual clock, so what plays lines up with the frames.
  void advance(int ms) {
    now_ += ms;
    mixUntil(now_);
  }

  void loadInput() {
    const std::string& file = options().inputFile;
    if (file.empty()) return;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!readFile(fromLaunchDir(file), bytes, &why, kMaxInputFile)) {
      std::fprintf(stderr, "velt: %s: cannot read the input file (%s)\n", printable(file).c_str(), why.c_str());
      return;
    }
    const std::string text(bytes.begin(), bytes.end());
    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string raw = text.substr(pos, end - pos);
      pos = end + 1;
      ++lineNo;
      size_t hash = raw.find('#');
      if (hash != std::string::npos) raw.erase(hash);
      std::istringstream ls(raw);
      Line l;
      if (!(ls >> l.frame)) continue;
      if (!(ls >> l.cmd)) {
        std::fprintf(stderr, "velt: %s(%d): no command after the frame number\n", printable(file).c_str(), lineNo);
        continue;
      }
      std::getline(ls, l.args);
      size_t b = l.args.find_first_not_of(" \t");
      l.args = b == std::string::npos ? "" : l.args.substr(b, l.args.find_last_not_of(" \t\r") - b + 1);
      l.order = lineNo;
      (isOutput(l.cmd) ? outputs_ : lines_).push_back(l);
    }
    // Queues in frame order: each frame takes its lines from the front, so a long input
    // file costs nothing per frame.
    auto byFrame = [](const Line& a, const Line& b) { return a.frame < b.frame; };
    std::stable_sort(lines_.begin(), lines_.end(), byFrame);
    std::stable_sort(outputs_.begin(), outputs_.end(), byFrame);
  }

  static bool isOutput(const std::string& cmd) { return cmd == "shot" || cmd == "dump"; }

  void applyInput(int f) {
    // Releases scheduled by "click" and "key" on the previous frame.
    for (int k : releaseKeys_) input.keys[k] = 0;
    releaseKeys_.clear();
    input.buttons &= ~releaseButtons_;
    releaseButtons_ = 0;
    while (nextLine_ < lines_.size() && lines_[nextLine_].frame <= f) {
      const Line& l = lines_[nextLine_++];
      if (l.frame == f) apply(l);  // lines for frames already past never apply
    }
  }

  void runOutput(int f) {
    while (nextOutput_ < outputs_.size() && outputs_[nextOutput_].frame <= f) {
      const Line& l = outputs_[nextOutput_++];
      if (l.frame == f) {
        if (l.cmd == "shot") {
          Surface* s = rawSurface(kBackBuffer);
          std::string why = "no screen";
          if (!s || !savePng(fromLaunchDir(l.args), *s, 0, 0, -1, -1, &why))
            std::fprintf(stderr, "velt: cannot write the frame to %s (%s)\n", printable(l.args).c_str(), why.c_str());
        } else if (headlessHandler) {
          headlessHandler(l.cmd, fromLaunchDir(l.args));
        }
      }
    }
  }

  static int buttonBit(const std::string& args) {
    if (args == "right") return 2;
    if (args == "middle") return 4;
    return 1;
  }

  void apply(const Line& l) {
    std::istringstream a(l.args);
    if (l.cmd == "move") {
      a >> input.mouseX >> input.mouseY;
    } else if (l.cmd == "click") {
      int bit = buttonBit(l.args);
      input.buttons |= bit;
      releaseButtons_ |= bit;
    } else if (l.cmd == "down") {
      input.buttons |= buttonBit(l.args);
    } else if (l.cmd == "up") {
      input.buttons &= ~buttonBit(l.args);
    } else if (l.cmd == "wheel") {
      long long n = 0;
      a >> n;  // a number past the range reads as the largest one
      n = std::clamp<long long>(n, -kMaxWheel, kMaxWheel);
      input.wheel = int(std::clamp<long long>(input.wheel + n, -kMaxWheel, kMaxWheel));
    } else if (l.cmd == "key" || l.cmd == "keydown" || l.cmd == "keyup") {
      int code = keyCodeFromName(l.args);
      if (code < 0) {
        std::fprintf(stderr, "velt: input line %d: unknown key \"%s\"\n", l.order, printable(l.args).c_str());
        return;
      }
      if (l.cmd != "keyup" && textEntryKey(code)) return;
      input.keys[code] = l.cmd == "keyup" ? 0 : 0x80;
      if (l.cmd == "key") releaseKeys_.push_back(code);
    } else if (l.cmd == "type") {
      textEntryInput(l.args);
    } else if (l.cmd == "compose") {
      textEntryComposing(l.args);
    } else if (l.cmd == "drop") {
      input.dropped.push_back(fromLaunchDir(l.args));
    } else if (l.cmd == "quit") {
      quit_ = true;
    } else if (l.cmd == "menu") {
      menuChoose(toCp932(l.args));
    } else if (l.cmd == "scale") {
      a >> scale_;  // the user resizing the window
    } else if (l.cmd == "inactive") {
      input.active = false;
    } else if (l.cmd == "active") {
      input.active = true;
    } else if (headlessHandler) {
      headlessHandler(l.cmd, l.args);
    }
  }

  std::vector<Line> lines_;    // input lines, in frame order
  std::vector<Line> outputs_;  // "shot" and "dump", in frame order
  size_t nextLine_ = 0, nextOutput_ = 0;
  std::vector<int> releaseKeys_;
  int releaseButtons_ = 0;
  int frame_ = 0;
  int64_t now_ = 0;
  bool advanced_ = false;
  bool quit_ = false;
  double scale_ = 1.0;
};

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend() {
  auto b = std::make_unique<HeadlessBackend>();
  active = b.get();
  return b;
}

int headlessFrame() { return active ? active->frame() : 0; }

}  // namespace velt::kit
