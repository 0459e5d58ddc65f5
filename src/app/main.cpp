// velt: the player. One process plays one game.

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/report_print.h"
#include "app/options.h"
#include "choices/choices.h"
#include "engine/dump.h"
#include "engine/frame.h"
#include "core/report.h"
#include "kit/encoding.h"
#include "kit/desktop.h"
#include "kit/kit.h"
#include "kit/log.h"
#include "resources/resources.h"
#include "system/system.h"
#include "velt_version.h"

using namespace velt;

int main(int argc, char** argv) {
  kit::initLocalisation(VELT_LOCALEDIR);
  app::PlayerOptions opts;
  std::string why;
  int r = app::parseOptions(argc, argv, opts, why);
  if (r == 1) {
    std::fputs(app::usageText(), stdout);
    return 0;
  }
  if (r == 3) {
    std::fputs(app::versionText(), stdout);
    return 0;
  }
  if (r == 2) {
    std::fprintf(stderr, "velt: %s\n%s", why.c_str(), app::usageText());
    return 2;
  }
  std::vector<engine::VarRange> ranges;
  if (!opts.dumpVars.empty() && !engine::parseVarRanges(opts.dumpVars, ranges, why)) {
    std::fprintf(stderr, "velt: --dump-vars: %s\n", why.c_str());
    return 2;
  }
  engine::setDumpRanges(ranges);
  if (!opts.scrambleKey.empty() && !resources::setScrambleKey(opts.scrambleKey, why)) {
    std::fprintf(stderr, "velt: --scramble-key: %s\n", why.c_str());
    return 2;
  }
  // Relative paths of the command line are taken from where the player was started.
  if (!opts.kit.configDir.empty()) opts.kit.configDir = std::filesystem::absolute(opts.kit.configDir).string();
  if (!opts.kit.screenshotDir.empty())
    opts.kit.screenshotDir = std::filesystem::absolute(opts.kit.screenshotDir).string();
  if (!opts.logFile.empty()) opts.logFile = std::filesystem::absolute(opts.logFile).string();
  kit::configure(opts.kit);
  if (!opts.gameDir.empty() && !kit::changeDirectory(opts.gameDir)) {
    std::fprintf(stderr, "velt: %s: cannot open the game folder\n", opts.gameDir.c_str());
    return 2;
  }
  // What the game reports goes to stderr and the log instead of being dropped: a missing
  // picture must leave a trace somewhere a player or author can find it.
  kit::setLogVerbosity(opts.verbosity);
  if (!opts.logFile.empty() || !opts.kit.headless) {
    std::string logWhy;
    if (!kit::openLogFile("", opts.logFile, 5,
                          &logWhy))
      kit::logLine(opts.logFile.empty() ? kit::kLogInfo : kit::kLogError, logWhy);
    else
      kit::logLine(kit::kLogInfo, "log: " + kit::logFilePath());
  }
  setReportSink(collapsingSink(
      [](const std::string& text) { kit::logLine(kit::kLogReport, "report: " + kit::printable(kit::toUtf8(text))); }));
  {
    // Input-file lines for the engine ("dump", "choose"), headless or in a window.
    kit::setHeadlessCommandHandler([](const std::string& cmd, const std::string& args) {
      if (cmd == "dump") {
        if (!engine::writeDump(args)) std::fprintf(stderr, "velt: cannot write the dump to %s\n", args.c_str());
      } else if (cmd == "choose") {
        // "choose 0" (or any text that is not a number) takes the cancel branch.
        const int n = std::atoi(args.c_str());
        if (!choices::chooseItem(n))
          reportError(kReportRuntime, "choose " + std::to_string(n) + ": no such item in an open menu");
      } else if (cmd == "save" || cmd == "load") {
        // As the player picks slot N on the save screen (a question may follow).
        const int n = std::atoi(args.c_str());
        if (cmd == "save")
          system::saveFromScreen(n);
        else
          system::loadFromScreen(n);
      } else if (cmd == "quicksave") {
        system::quickSave();
      } else if (cmd == "quickload") {
        system::quickLoad();
      } else {
        std::fprintf(stderr, "velt: unknown input command \"%s\"\n", cmd.c_str());
      }
    });
  }
  int status = engine::runPlayer();
  flushReports();
  if (status == 0 && opts.strict && kit::logCount(kit::kLogReport) > 0) {
    kit::logLine(kit::kLogError, "--strict: the game reported " + std::to_string(kit::logCount(kit::kLogReport)) +
                                     " problem(s)");
    status = 3;
  }
  kit::closeLogFile();
  return status;
}
