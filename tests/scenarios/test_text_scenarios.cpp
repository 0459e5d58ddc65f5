// Story text in whole-game runs: the window fading in, typing at two speeds, a red word,
// ruby, a stopping code, the click-wait mark, clicks during typing and skip mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "kit/kit.h"
#include "support/test_support.h"

namespace velt::test {
namespace {

namespace fs = std::filesystem;

// The Debian IPA gothic by its file, so the glyphs are the same on every machine.
constexpr const char* kFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

struct Picture {
  std::string name;
  int w, h;
  std::function<uint32_t(int, int)> pixel;
};

class TextGame {
 public:
  TextGame(const std::string& name, const std::vector<Picture>& pictures) : dir_("text_" + name) {
    fs::copy(sourceDir() + "/tests/scenarios/games/" + name, dir_.file("src"), fs::copy_options::recursive);
    fs::create_directories(dir_.file("src/pictures"));
    for (const Picture& p : pictures) {
      const int image = kit::createImage(p.w, p.h);
      kit::Surface* s = kit::surface(image);
      for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) s->row(y)[x] = p.pixel(x, y);
      EXPECT_TRUE(kit::savePng(dir_.file("src/pictures/" + p.name + ".png"), *s));
      kit::deleteSurface(image);
    }
    RunResult built = run({binDir() + "/velt-tool", "build-game", dir_.file("src"), dir_.file("game")});
    EXPECT_EQ(built.status, 0) << built.out;
    fs::create_directories(dir_.file("config"));
    writeText(dir_.file("config/registry.ini"), "[Software\\velttest\\text]\nFONT_NAME=" + std::string(kFont) + "\n");
  }
  ~TextGame() {
    for (auto& [file, image] : shots_) kit::deleteSurface(image);
  }
  void play(int frames) {
    RunResult r = run({binDir() + "/velt", dir_.file("game"), "--headless", "--frames", std::to_string(frames),
                       "--input", dir_.file("src/input.txt"), "--config-dir", dir_.file("config")},
                      dir_.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("report"), std::string::npos) << r.out;
  }
  const kit::Surface* shot(const std::string& file) {
    auto it = shots_.find(file);
    if (it == shots_.end()) it = shots_.emplace(file, kit::loadPng(dir_.file(file))).first;
    const kit::Surface* s = kit::surface(it->second);
    EXPECT_NE(s, nullptr) << file;
    return s;
  }
  uint32_t px(const std::string& file, int x, int y) {
    const kit::Surface* s = shot(file);
    return s ? s->row(y)[x] & 0xFFFFFFu : 0xDEADBEEF;
  }
  // Pixels in a rectangle for which `pred` holds.
  int count(const std::string& file, int x0, int y0, int x1, int y1, const std::function<bool(uint32_t)>& pred) {
    const kit::Surface* s = shot(file);
    int n = 0;
    for (int y = y0; s && y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += pred(s->row(y)[x] & 0xFFFFFFu);
    return n;
  }
  std::string dump(const std::string& file) { return readText(dir_.file(file)); }

 private:
  ScratchDir dir_;
  std::map<std::string, int> shots_;
};

// `"key": value` of a dump, as text.
std::string field(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return "";
  const size_t start = at + key.size() + 4;
  if (json[start] == '"') return json.substr(start + 1, json.find('"', start + 1) - start - 1);
  if (json[start] == '[') return json.substr(start, json.find(']', start) - start + 1);
  return json.substr(start, json.find_first_of(",}", start) - start);
}

uint32_t blend(uint32_t src, uint32_t w) { return (src * w + 32512) / 65025; }

TEST(TextScenario, APageInTheWindow) {
  TextGame g("text_page",
             {{"sys_tw", 600, 150, [](int, int) { return 0xFF808080u; }},
              {"sys_np", 100, 20, [](int, int) { return 0xFF202080u; }},
              // Three 8 x 8 cells: red, green, blue.
              {"sys_clickw", 24, 8, [](int x, int) {
                 return x < 8 ? 0xFFFF0000u : x < 16 ? 0xFF00FF00u : 0xFF0000FFu;
               }}});
  g.play(77);

  // WIN_OPEN 500 at 60 Hz: the frame fades in over eight frames, one step of 0xFFFF / 8 each.
  // After the fade the frame is drawn at the window opacity G67 itself.
  for (int f = 0; f <= 9; ++f) {
    const int level = f >= 7 ? 0xFFFF : (0xFFFF / 8) * (f + 1);
    const uint32_t opacity = f >= 8 ? 255 : static_cast<uint32_t>(level * 255) >> 16;
    EXPECT_EQ(g.px("f" + std::to_string(f) + ".png", 600, 440), blend(0x80, 255 * opacity) * 0x010101u)
        << "frame " << f;
  }

  // Typing at speed 200 ends sooner than at speed 100.
  auto typedAt = [&](const std::string& prefix, int from, int to) {
    for (int f = from; f <= to; ++f) {
      const std::string d = g.dump(prefix + std::to_string(f) + ".json");
      if (field(d, "glyphs") == "10" && field(d, "typingState") == "0") return f;
    }
    return -1;
  };
  const int fast = typedAt("a", 9, 44);
  ASSERT_GT(fast, 9);
  const std::string a = g.dump("a" + std::to_string(fast) + ".json");
  EXPECT_EQ(field(a, "lines"), "[\"あいうえおかきくけこ\"]");
  EXPECT_EQ(field(a, "clickWait"), "1");
  EXPECT_EQ(field(a, "speaker"), "ALICE");
  // Four frames into the slower page it is still typing; a click finishes it, the page stays.
  const std::string b = g.dump("b49.json");
  EXPECT_EQ(field(b, "typingState"), "1");
  EXPECT_EQ(field(b, "clickWait"), "0");
  const std::string b51 = g.dump("b51.json");
  EXPECT_EQ(field(b51, "typingState"), "0");
  EXPECT_EQ(field(b51, "waitMode"), "1");
  EXPECT_EQ(field(b51, "glyphs"), "10");

  // The next click turns the page: colour, ruby and a stop.
  const std::string c = g.dump("c57.json");
  EXPECT_EQ(field(c, "lines"), "[\"あかかきく\", \"漢字です\", \"とめる\"]");
  EXPECT_EQ(field(c, "glyphs"), "14");  // 12 characters and 2 of ruby
  EXPECT_EQ(field(c, "waitMode"), "2");
  // "かきく" after [C F00] is red: full coverage gives exactly (240, 0, 0), and nothing in the
  // line has green or blue but the white characters before it.
  const int textX = 20 + 10, textY = 300 + 12;
  EXPECT_GT(g.count("c57.png", textX + 48, textY, textX + 120, textY + 30, [](uint32_t p) { return p == 0xF00000; }),
            10);
  EXPECT_EQ(g.count("c57.png", textX + 50, textY, textX + 120, textY + 32,
                    [](uint32_t p) { return ((p >> 8) & 0xFF) > 0xA0; }),
            0);
  EXPECT_GT(g.count("c57.png", textX, textY, textX + 40, textY + 38,
                    [](uint32_t p) { return p == 0xFFFFFF; }),
            10);
  // Ruby sits above the second line, inside the gap between the lines.
  EXPECT_GT(g.count("c57.png", textX, textY + 30 - 7, textX + 40, textY + 30 + 4,
                    [](uint32_t p) { return p != 0x808080 && (p & 0xFF) > 0xA0; }),
            3);

  // The click-wait mark: three cells of two frames each, from the first cell again.
  std::vector<uint32_t> marks;
  for (int f = 58; f <= 65; ++f) marks.push_back(g.px("m" + std::to_string(f) + ".png", 584, 404));
  std::vector<uint32_t> cycle;
  for (uint32_t m : marks) cycle.push_back(m);
  // Whatever the phase at frame 58, each cell lasts two frames and they come red, green, blue.
  int changes = 0;
  for (size_t i = 1; i < cycle.size(); ++i) {
    if (cycle[i] == cycle[i - 1]) continue;
    ++changes;
    const uint32_t from = cycle[i - 1], to = cycle[i];
    EXPECT_TRUE((from == 0xFF0000 && to == 0x00FF00) || (from == 0x00FF00 && to == 0x0000FF) ||
                (from == 0x0000FF && to == 0xFF0000))
        << std::hex << from << " -> " << to;
  }
  EXPECT_GE(changes, 3);
  EXPECT_LE(changes, 4);

  // The click ends the [=] wait; the page waits again (the line's own page wait).
  const std::string c72 = g.dump("c72.json");
  EXPECT_EQ(field(c72, "waitMode"), "1");
  EXPECT_EQ(field(c72, "glyphs"), "14");

  // Ctrl held: skip clears the page and shows the next one at once.
  const std::string d = g.dump("d76.json");
  EXPECT_EQ(field(d, "skipOn"), "1");
  EXPECT_EQ(field(d, "lines"), "[\"さしすせそ\"]");
  EXPECT_EQ(field(d, "typingState"), "0");
}

}  // namespace
}  // namespace velt::test
