// A small text fixture: the engine records at their start values, a pinned test font, a
// glyph cache built once per test program, and a message window of known geometry.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/settings.h"
#include "core/state.h"
#include "graphics/graphics.h"
#include "kit/encoding.h"
#include "kit/kit.h"
#include "core/variables.h"
#include "support/test_support.h"
#include "text/text_local.h"

namespace velt::test {

// The Debian IPA gothic, named by its file so every machine renders the same glyphs.
inline const char* kTestFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr int kTestFontSize = 16;

inline std::string sj(const char8_t* utf8) { return kit::toCp932(utf8); }

class TextTest : public ::testing::Test {
 protected:
  static ScratchDir* cacheDir;

  static void SetUpTestSuite() { cacheDir = new ScratchDir("textcache"); }
  static void TearDownTestSuite() {
    text::resetText();
    delete cacheDir;
    cacheDir = nullptr;
  }

  // Every test program (ctest runs each test alone) reads the glyph cache from one file
  // under the build tree instead of rendering it again; the first one renders it in its own
  // folder and moves it there whole.
  static void prepareSharedCache() {
    const std::string shared = binDir() + "/text-test-cache-1";
    kit::makeDirectory(shared);
    if (kit::findFileNoCase(shared, "_FONTSET.VLT").empty()) {
      text::prepareFontCache(cacheDir->path());
      std::rename((cacheDir->path() + "/_FONTSET.VLT").c_str(), (shared + "/_FONTSET.VLT").c_str());
    }
    text::prepareFontCache(shared);
  }

  void SetUp() override {
    kit::Options o;
    o.headless = true;
    kit::configure(o);
    kit::setGraphMode(640, 480);
    core::resetEngineState();
    core::resetSettings();
    core::resetAllBanks();
    graphics::resetGraphics();
    core::process.fontFace = kTestFont;
    core::process.fontSize = kTestFontSize;
    // The glyph cache stays across tests; the page and window start afresh.
    text::releasePage();
    text::message = text::Message{};
    text::backlog = text::Backlog{};
    if (text::fontCache.glyphs.empty() || text::fontCache.face != kTestFont ||
        text::fontCache.fontSize != kTestFontSize)
      prepareSharedCache();
    geometry(10, 4);
    core::S(16) = 60;
    core::S(30) = 0xFFFFFF;
    core::G(58) = 255;
    core::G(67) = 255;
    text::recomputeTextSpeed();
    text::message.nameImage = kit::createImage(200, 40);
    text::message.nameDrawable = text::message.nameImage;
    text::clearPage();
    core::play.gameMode = 1;
  }

  void TearDown() override {
    text::releasePage();
    text::message = text::Message{};
  }

  // A window of `perLine` full-width characters by `lines`, cells 24 wide and lines 30 high.
  void geometry(int perLine, int lines) {
    using core::S;
    S(184) = 20, S(185) = 300, S(186) = 10, S(187) = 0;
    S(190) = perLine, S(191) = lines, S(192) = 24, S(193) = 30;
  }

  // The characters of each window line.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const auto& l : text::message.shownLines) out.push_back(kit::toUtf8(l));
    return out;
  }
};

inline ScratchDir* TextTest::cacheDir = nullptr;

}  // namespace velt::test
