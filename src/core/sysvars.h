// The engine's own variables in the S and G banks, by name. Scripts read and set them by
// number, saves keep them, so the numbers never change.
#pragma once

namespace velt::core {

// S bank: engine state saved with each game.
enum SystemVar {
  kSaveMode = 0,           // 0 saving allowed, 1 not, 2 menu items grey too
  kPlayContext = 1,        // 0 outside a story, 1 story play, 2 a recollection runs
  kLoopDuck = 2,           // looped effects are lowered while a voice plays
  kEffectsInSkip = 3,      // 1: transitions and waits even while skipping; clicks keep sleeps
  kMouseButtons = 5,       // mirror of the buttons held
  kNameChanged = 6,        // a player's name differs from its default (the voice variant X)
  kSkipMirror = 8,         // 1 while skipping
  kStepMode = 10,          // 1: one record a frame
  kEffectSpeed = 11,       // transition speed selector 0..4
  kEffectWaitPolicy = 12,  // 0 wait for any effect, 1 not for a sprite command's, 2 never
  kWindowShown = 14,       // the message window is shown
  kFilterTone = 15,        // colour filter of loaded pictures
  kRefreshRate = 16,       // display refresh rate in Hz
  kMusicOnce = 17,         // music plays once instead of looping
  kObjectLayer = 18,       // where the objects are drawn
  kEffectCancelled = 19,   // 1 when a click ended the transition
  kClicksDisabled = 20,    // clicks do not advance the story
  kFilterNegative = 26,    // negative filter of loaded pictures
  kMovieNoStop = 28,       // 1: a click does not stop the movie
  kRecordsWithoutStop = 29,  // records that run on without ending the step
  kLayoutOrder = 50,       // sprite order pattern
  kLayoutCount = 52,       // layout sprites in use
  kZoomState = 150,        // 0 plain, 1 armed, 2 shown, 3 leaving, 4 movie
  kZoomScale = 151,
  kZoomFramesLeft = 152,
  kZoomCentreX = 153,
  kZoomCentreY = 154,
  kZoomWidth = 155,
  kZoomHeight = 156,
  kZoomTargetX = 157,
  kZoomTargetY = 158,
  kZoomStepX = 159,
  kZoomStepY = 160,
  kZoomStepScale = 161,
  kCharsPerLine = 190,     // characters per message line
  kCallDepth = 800,        // interpreter mirrors
  kBlockDepth = 801,
  kRecordPos = 802,
  kCurrentMusic = 808,     // the music track playing (0 none)
  kReadStateShown = 809,   // the read state under the skip indicator
  kRequestedMusic = 851,   // the track the last music command asked for
  kSubScript = 852,        // 1 while a CALL2 sub-script runs in slot 1
};

// G bank: the player's settings saved with the system data.
enum SettingVar {
  kFilterVolumes = 10,    // G10..G41: the voice filters' volumes
  kFilterMuteBits = 45,   // bit i: voice filter i muted
  kMuteAll = 53,
  kColourReadText = 54,   // colour text already read
  kKeepSkipAfterChoice = 55,  // skipping goes on after a choice
  kSoundInBackground = 57,  // sound goes on while the window is inactive
  kVoiceFolder2Off = 59,
  kPointerOnChoice = 60,  // the pointer jumps onto the first item of a menu or map
  kFastPictures = 62,     // pictures at once while skipping (effects off)
  kLowMemory = 64,
  kSkipPolicy = 65,       // skip only read text, or everything
  kRightClickAction = 66,  // 0 the system menu, 1 hide the window, 2 skip, 3 the game's choice, 4 panic
  kPrefixMuteBits = 70,   // bit i: voices of prefix i muted
  kVolumeSet = 71,        // G71..G80: the sliders of the ten-slider model
  kVolumeSetMuteBits = 81,
  kVolumes = 90,          // G90..G94: master, music, voice, effect and fifth-slider volume
  kMasterVolume = 90,
  kEffectVolume = 93,
  kMuteMusic = 95,
  kMuteVoice = 96,
  kMuteEffect = 97,
  kMuteFifth = 98,
};

}  // namespace velt::core
