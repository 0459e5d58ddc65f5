// Movies of the movie commands: the file to play, playing over the window, the volume.
#pragma once

#include <string>

namespace velt::movie {

// Movie volume from the settings G90 (movie) and G93 (master): 0 when silent, else
// 120 v + 6280 in hundredths of a decibel.
int movieVolume();
// The movie commands' file: the name upper-cased without one leading "!"; a name that does
// not hold ".MPG" is a movie resource, extracted to a playable file ("" when missing).
std::string moviePath(const std::string& name);
// A movie opened as a picture (background movies, transitions) at the movie volume; -1
// for an empty name or a failure.
int openMovieAsPicture(const std::string& name);
// Plays a movie over the whole window until it ends (ANIM_TYPE 1).
void playOverWindow(const std::string& name);

// Registers the interpreter's handlers of the movie commands.
void registerCommands();

}  // namespace velt::movie
