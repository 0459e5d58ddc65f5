// velt-tool: the authoring tools, one subcommand each.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "velt_version.h"

namespace {

// name is matched against the first argument, run receives the arguments after it, and usage is
// the line shown in help.
struct Command {
  const char* name;
  int (*run)(int, char**);
  const char* usage;
};

// Lookup and help both follow this order, and the first matching name wins.
const Command kCommands[] = {
    {"compile", velt::tools::cmdCompile,
     "compile [--utf8] [--mode 1|2] [--config _CONFIG.VLT] [--out DIR] SRC..."},
    {"pack", velt::tools::cmdPack,
     "pack --family script|graphics|jpeg|append|music|movie [--scramble-key KEY] "
     "[--read-mark-base N] [--jobs N] -o ARCHIVE FILE..."},
    {"list", velt::tools::cmdList, "list ARCHIVE"},
    {"unpack", velt::tools::cmdUnpack, "unpack [--scramble-key KEY] -o DIR ARCHIVE"},
    {"disasm", velt::tools::cmdDisasm, "disasm FILE.CMP"},
    {"config", velt::tools::cmdConfig, "config TEXT -o _CONFIG.VLT  |  config --dump _CONFIG.VLT"},
    {"build-game", velt::tools::cmdBuildGame, "build-game [--jobs N] [--keep-going] SRC OUT"},
    {"check", velt::tools::cmdCheck, "check [--strict] [--scramble-key KEY] SRC|GAMEDIR"},
    {"commands", velt::tools::cmdCommands, "commands [--markdown]"},
};

void usage(std::FILE* to) {
  std::fprintf(to, "usage: velt-tool COMMAND ARGS    (velt-tool --version: the version)\n");
  for (const auto& c : kCommands) std::fprintf(to, "  velt-tool %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    // With no arguments the help is an error, to stderr with status 2; asked for with --help or -h
    // it goes to stdout with status 0.
    usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("velt-tool %s\n", VELT_VERSION);
    return 0;
  }
  for (const auto& c : kCommands)
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 2, argv + 2);
  std::fprintf(stderr, "velt-tool: unknown command \"%s\"\n", argv[1]);
  usage(stderr);
  return 2;
}
