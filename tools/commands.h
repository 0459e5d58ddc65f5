// The subcommands of velt-tool; each lives in its own file tools/cmd_<name>.cpp.
#pragma once

namespace velt::tools {

// Each takes the arguments after the subcommand name and returns the exit status:
// 0 success, 1 when anything was reported, 2 for bad arguments.
int cmdCompile(int argc, char** argv);
int cmdPack(int argc, char** argv);
int cmdList(int argc, char** argv);
int cmdUnpack(int argc, char** argv);
int cmdDisasm(int argc, char** argv);
int cmdConfig(int argc, char** argv);
int cmdBuildGame(int argc, char** argv);
int cmdCheck(int argc, char** argv);
int cmdCommands(int argc, char** argv);

}  // namespace velt::tools
