// The engine's life: the one reset that brings every subsystem back to its start-up state,
// the game-state reset, and the play-state requests the spine carries out between steps.
#pragma once

namespace velt::engine {

// A fresh engine life: every subsystem's records at their start-up state (engine state,
// settings, variable banks, archives and rules, script slots, call stack and interpreter,
// graphics, text, sound, choices, system, viewer, marks), the command handlers registered,
// the screens table emptied, and the subsystems wired to one another. Start-up runs it
// first; tests, benches and fuzz targets run it before each game they play.
void resetEngineLife();

// The game-state reset of start-up: interpreter state, layout presets, text colours and the
// message window geometry.
void resetGameState();

// Copies the description's layer settings into the graphics (after the settings are read).
void applyGraphicsSettings();

// One interpreter step, then the requests it made. 0 done, 1 yield.
int interpreterStep();

// Carries out the play-state requests (dropped script, back to title, new game, menus...).
// Runs only at the top of the frame loop, never inside a nested frame.
void serviceRequests();

}  // namespace velt::engine
