// The frame loop's timing, the play-state machine and the input dispatch, in this process.
#include "engine/frame.h"
#include "engine_fixture.h"
#include "kit/encoding.h"
#include "kit/kit_local.h"

using namespace velt;
using namespace velt::test;
using core::play;
using core::process;
using core::S;

namespace {

class Frame : public ::testing::Test {
 protected:
  void SetUp() override { freshEngine(dir.file("cfg")); }
  ScratchDir dir{"frame"};
};

std::string cp(const char* utf8) { return kit::toCp932(utf8); }

}  // namespace

TEST_F(Frame, LagFramesFromTheFrameTime) {
  struct Case {
    int frameMs, lag;
  } cases[] = {{16, 0}, {10, 0}, {31, 1}, {40, 2}, {144, 9 > 8 ? 0 : 9}, {128, 8}, {200, 0}};
  for (const auto& c : cases) {
    kit::Options o;
    o.headless = true;
    o.frameMs = c.frameMs;
    kit::configure(o);
    process.frameStartMs = kit::clockMs();
    engine::measureFrame();
    EXPECT_EQ(process.lagFrames, c.lag) << c.frameMs << " ms";
  }
}

TEST_F(Frame, SleepCountsDownByFramesAndLag) {
  struct Case {
    int lag, frames;
  } cases[] = {{0, 7}, {1, 4}, {3, 2}};
  for (const auto& c : cases) {
    play.sleepMs = 100;
    int frames = 0;
    while (play.sleepMs != 0 && frames < 100) {
      process.lagFrames = c.lag;  // measured anew for every frame; the composer clears it
      engine::frameStep();
      ++frames;
    }
    EXPECT_EQ(frames, c.frames) << "lag " << c.lag;
  }
  // The first frames at 16 ms: 100, 84, 68 ...
  play.sleepMs = 100;
  process.lagFrames = 0;
  engine::frameStep();
  EXPECT_EQ(play.sleepMs, 84);
}

TEST_F(Frame, ClickCutsSleepUnlessTheScriptForbidsIt) {
  play.sleepMs = 100;
  S(3) = 1;
  engine::pressHandler(1);
  EXPECT_EQ(play.sleepMs, 100);
  S(3) = 0;
  engine::pressHandler(1);
  EXPECT_EQ(play.sleepMs, 0);
}

TEST_F(Frame, ClicksOnClickWaits) {
  // Typing: the first click finishes the text, the next advances.
  play.waitMode = 1;
  play.typingState = 1;
  EXPECT_TRUE(engine::pressHandler(1));
  EXPECT_EQ(play.waitMode, 1);
  play.typingState = 0;
  EXPECT_TRUE(engine::pressHandler(1));
  EXPECT_EQ(play.waitMode, 0);
  // Outside the game screen a click does not advance.
  play.waitMode = 2;
  core::input.mouseX = 900;
  EXPECT_FALSE(engine::pressHandler(1));
  EXPECT_EQ(play.waitMode, 2);
  // A right press alone is not a click on the text.
  core::input.mouseX = 10;
  EXPECT_FALSE(engine::pressHandler(2));
  EXPECT_EQ(play.waitMode, 2);
  // Skip mode: the click turns skipping off instead of advancing.
  play.skipOn = 1;
  S(8) = 1;
  EXPECT_TRUE(engine::pressHandler(1));
  EXPECT_EQ(play.skipOn, 0);
  EXPECT_EQ(S(8), 0);
  EXPECT_EQ(play.waitMode, 2);
  // Clicks disabled by the script.
  S(20) = 1;
  EXPECT_FALSE(engine::pressHandler(1));
  EXPECT_EQ(play.waitMode, 2);
}

TEST_F(Frame, CtrlSkipsClickWaitsButNotVoiceWaits) {
  engine::keyPress(kit::kKeyCtrl);
  EXPECT_EQ(play.skipOn, 1);
  EXPECT_EQ(play.ctrlSkip, 1);
  EXPECT_EQ(S(8), 1);
  play.waitMode = 1;
  engine::runScriptState();
  EXPECT_EQ(play.waitMode, 0);
  play.waitMode = 3;  // the voice stub never plays, so the wait ends by itself; skip leaves it to that rule
  play.skipOn = 1;
  EXPECT_TRUE(engine::keyRelease(kit::kKeyRCtrl));
  EXPECT_EQ(play.skipOn, 0);
  EXPECT_EQ(play.ctrlSkip, 0);
  EXPECT_EQ(S(8), 0);
}

TEST_F(Frame, KeyTableWithDisableFlags) {
  struct Case {
    int key;
    int disable;  // K index to set, or -1
    int s1;
    bool consumed;
  } cases[] = {
      {kit::kKeyW, -1, 0, true},          {kit::kKeyW, 0, 1, false},
      {kit::kKeyA, -1, 1, true},          {kit::kKeyA, -1, 0, false},   {kit::kKeyA, 2, 1, false},
      {kit::kKeyS, -1, 1, true},          {kit::kKeyS, -1, 2, false},   {kit::kKeyS, 1, 1, false},
      {kit::kKeyL, -1, 0, true},          {kit::kKeyL, 1, 1, false},
      {kit::kKeyR, -1, 1, true},          {kit::kKeyR, 3, 1, false},    {kit::kKeyR, -1, 0, false},
      {kit::kKeyUp, -1, 1, true},         {kit::kKeyDown, 4, 1, false}, {kit::kKeyUp, -1, 0, false},
      {kit::kKeyPgUp, -1, 0, true},       {kit::kKeyPgDn, 5, 1, false},
      {kit::kKeyBackspace, -1, 1, true},  {kit::kKeyBackspace, -1, 0, false},
      {kit::kKeySpace, -1, 1, true},      {kit::kKeySpace, -1, 0, false},
      {kit::kKeyEnter, -1, 0, true},      {kit::kKeyEsc, -1, 0, true},  {kit::kKeyPadEnter, -1, 0, true},
      {kit::kKeyCtrl, -1, 0, true},       {kit::kKeyShift, -1, 1, false}, {44, -1, 1, false},
  };
  for (const auto& c : cases) {
    core::settings.keyDisable.fill(0);
    if (c.disable >= 0) core::settings.keyDisable[static_cast<size_t>(c.disable)] = 1;
    S(1) = c.s1;
    EXPECT_EQ(engine::keyPress(c.key), c.consumed) << "key " << c.key << " K" << c.disable << " S1=" << c.s1;
  }
  // A confirmation box takes every key, and nothing happens.
  core::settings.keyDisable.fill(0);
  play.confirmActive = 1;
  process.screenMode = 0;
  EXPECT_TRUE(engine::keyPress(kit::kKeyW));
  EXPECT_EQ(process.screenMode, 0);
}

TEST_F(Frame, KeysMoveScreenModeAndWindow) {
  process.screenMode = 0;
  engine::keyPress(kit::kKeyW);
  EXPECT_EQ(process.screenMode, 2);
  EXPECT_EQ(kit::regReadInt("Software\\", "", "CFG_SCR", -1), 2);
  engine::keyPress(kit::kKeyW);
  EXPECT_EQ(process.screenMode, 0);
  // Space shows a hidden window again.
  S(1) = 1;
  play.sysScreen = core::kScreenWindowHidden;
  engine::keyPress(kit::kKeySpace);
  EXPECT_EQ(play.sysScreen, 0);
}

TEST_F(Frame, OneInputEventPerFrame) {
  // A press that is consumed hides the wheel and the keys of the same frame.
  S(1) = 1;
  play.waitMode = 2;
  kit::input.buttons = 1;
  kit::input.wheel = -1;
  kit::input.keys[kit::kKeyCtrl] = 0x80;
  EXPECT_TRUE(engine::inputDispatch());
  EXPECT_EQ(play.waitMode, 0);
  EXPECT_EQ(play.skipOn, 0);
  EXPECT_EQ(kit::input.wheel, -1);  // not read this frame
  // Next frame: the button is still held (no new press): the wheel is read, then keys.
  play.waitMode = 2;
  EXPECT_TRUE(engine::inputDispatch());
  EXPECT_EQ(play.waitMode, 0);
  EXPECT_EQ(play.skipOn, 0);
  EXPECT_TRUE(engine::inputDispatch());
  EXPECT_EQ(play.skipOn, 1);
  // In the background nothing is read.
  kit::input.active = false;
  kit::input.keys[kit::kKeyCtrl] = 0;
  EXPECT_FALSE(engine::inputDispatch());
  EXPECT_EQ(play.skipOn, 1);
}

TEST_F(Frame, WindowMenuItemsAndGreying) {
  struct Case {
    int s1;
    double scale;
    std::vector<std::string> labels;
    bool saveEnabled;
  } cases[] = {
      {1, 1.0, {"終了", "タイトルへ戻る", "ゲーム終了", "セーブ", "ロード", "設定", "最大化"}, true},
      {2, 1.0, {"終了", "タイトルへ戻る", "ゲーム終了", "回想終了", "セーブ", "ロード", "設定", "最大化"}, false},
      {0, 0.9, {"終了", "タイトルへ戻る", "ゲーム終了", "セーブ", "ロード", "設定", "標準サイズ", "最大化"}, false},
  };
  for (const auto& c : cases) {
    S(1) = c.s1;
    process.windowScale = c.scale;
    process.screenMode = 0;
    engine::buildWindowMenu(true);
    std::vector<std::string> expect;
    for (const auto& l : c.labels) expect.push_back(cp(l.c_str()));
    EXPECT_EQ(kit::menuLabels(), expect) << "S1=" << c.s1;
    EXPECT_EQ(kit::menuEnabled(cp("セーブ")), c.saveEnabled);
    EXPECT_EQ(kit::menuEnabled(cp("ロード")), c.saveEnabled);
    EXPECT_EQ(core::input.stdSizeItemShown, c.scale != 1.0);
  }
  // Full screen and maximised windows have no menu.
  process.screenMode = 2;
  engine::buildWindowMenu(true);
  EXPECT_TRUE(kit::menuLabels().empty());
}

TEST_F(Frame, MenuChoicesAreConsumedInOrder) {
  S(1) = 1;
  process.screenMode = 0;
  engine::buildWindowMenu(true);
  kit::menuChoose(cp("最大化"));
  EXPECT_TRUE(engine::inputDispatch());
  EXPECT_EQ(process.screenMode, 2);
  // Quit items are ignored while gameMode is 8.
  process.screenMode = 0;
  engine::buildWindowMenu(true);
  play.gameMode = core::kModeIdle;
  kit::menuChoose(cp("ゲーム終了"));
  EXPECT_FALSE(engine::inputDispatch());
}

TEST_F(Frame, UserResizeByWindowSizing) {
  struct Case {
    int sizing;
    double newScale, keptScale;
    bool stdItem;
  } cases[] = {{0, 1.5, 1.5, true}, {1, 1.5, 1.0, false}, {2, 0.5, 1.0, false}, {2, 1.25, 1.25, true}};
  for (const auto& c : cases) {
    freshEngine(dir.file("cfg"));
    process.windowSizing = c.sizing;
    engine::buildWindowMenu(true);
    kit::setWindowScale(c.newScale);  // as the user dragging the frame
    engine::inputDispatch();
    EXPECT_DOUBLE_EQ(process.windowScale, c.keptScale) << "sizing " << c.sizing;
    EXPECT_DOUBLE_EQ(kit::windowScale(), c.keptScale) << "sizing " << c.sizing;
    EXPECT_EQ(kit::menuHas(cp("標準サイズ")), c.stdItem);
  }
  // Choosing "標準サイズ" puts the window back to 1.0 and removes the item.
  kit::menuChoose(cp("標準サイズ"));
  engine::inputDispatch();
  EXPECT_DOUBLE_EQ(process.windowScale, 1.0);
  EXPECT_FALSE(kit::menuHas(cp("標準サイズ")));
}

TEST_F(Frame, ScriptRunStopsOnGrantsAndWaits) {
  // With nothing to run the interpreter yields at once: one frame, one step.
  play.waitMode = 0;
  engine::runScriptState();
  EXPECT_EQ(play.waitMode, 0);
  // Auto mode ends a click wait after its countdown.
  play.waitMode = 1;
  play.autoUnit = 1;
  play.autoCountdown = 2;
  engine::runScriptState();
  EXPECT_EQ(play.waitMode, 1);
  engine::runScriptState();
  EXPECT_EQ(play.waitMode, 0);
}
