// The viewer: gallery pages, picture view, recollection, music room, character viewer.
//
// Until the viewer is built its operations do nothing.
#pragma once

#include <string>

namespace velt::viewer {

void reset();  // a fresh engine life
void loadDefinitions();  // "_VIEW"
void openViewer(int n);
void close();
void leaveReplay();
void registerSeen(const std::string& name);
void update();
void click(int buttons);
void wheel(int notches);

// Registers the interpreter's handlers of the viewer commands.
void registerCommands();

}  // namespace velt::viewer
