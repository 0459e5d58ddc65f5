// The source-tree checks shared by velt-tool check and build-game, and their output.
#include "check_util.h"

#include <cstdio>
#include <filesystem>

#include "kit/kit.h"
#include "resources/config_text.h"

namespace velt::tools {

namespace fs = std::filesystem;
using compiler::Finding;

void checkSourceTree(const std::string& src, std::vector<Finding>& findings, SourceTree* tree) {
  // Without a caller's tree, the results go into this local one and are dropped; only the findings
  // remain.
  SourceTree local;
  SourceTree& t = tree ? *tree : local;
  const fs::path configText = fs::path(src) / "config.txt";
  std::error_code ec;
  // A missing config.txt is only a warning, and t.config keeps its all-zero start.
  if (!fs::exists(configText, ec)) {
    findings.push_back({configText.string(), 0, 0, compiler::kSeverityWarning,
                        "no config.txt: every value of the game description is 0 (a 640 x 480 "
                        "game without a title)",
                        "add config.txt; velt-tool config --dump of any _CONFIG.VLT prints a "
                        "template with every key"});
  } else {
    std::vector<uint8_t> bytes;
    std::vector<resources::ConfigError> errors;
    if (!kit::readFile(configText.string(), bytes)) {
      findings.push_back({configText.string(), 0, 0, compiler::kSeverityError, "cannot read the file", ""});
    } else {
      const std::string text(bytes.begin(), bytes.end());
      // A description that fails to parse gives one finding per error, at column 1 when the line
      // is known and 0 otherwise. checkDescription runs only on a description that parsed.
      if (!resources::configFromText(text, t.config, errors)) {
        for (const auto& e : errors)
          findings.push_back({configText.string(), e.line, e.line > 0 ? 1 : 0,
                              compiler::kSeverityError, e.reason, e.note});
      } else {
        compiler::checkDescription(t.config.data(), t.config.size(), text, configText.string(), findings);
      }
    }
  }
  compiler::CompileOptions options;
  // Both compile options are read from fixed bytes of the description, so they are 0 without
  // config.txt.
  options.textWaitMode = t.config[524];
  options.nameBracketMode = t.config[526];
  compiler::compileSourceTree(src, options, t.scripts, findings);
  // Errors are counted before checkScripts adds its own. The count therefore covers description
  // and compiler errors, which build-game uses to tell them apart from check errors.
  t.compileFindings = static_cast<size_t>(compiler::countFindings(findings, compiler::kSeverityError));
  compiler::checkScripts(t.scripts, compiler::sourceInventory(src), findings);
}

int printFindings(std::vector<Finding>& findings, bool strict, const char* tool) {
  compiler::sortFindings(findings);
  for (const Finding& f : findings) std::fputs(compiler::formatFinding(f).c_str(), stderr);
  const int errors = compiler::countFindings(findings, compiler::kSeverityError);
  const int warnings = compiler::countFindings(findings, compiler::kSeverityWarning);
  // The count line appears only when there are findings, so a clean tree prints nothing.
  if (errors || warnings)
    std::fprintf(stderr, "%s: %d error(s), %d warning(s)\n", tool, errors, warnings);
  // For example, 0 errors and 2 warnings give 0, or 1 under strict.
  return errors > 0 || (strict && warnings > 0) ? 1 : 0;
}

}  // namespace velt::tools
