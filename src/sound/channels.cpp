// Sound channels: voice, effect, looped effects, music, background voice, system and multi
// sounds, with the volume and mute model, file lookup, fades and the per-frame update.
#include <algorithm>
#include <cstdio>

#include "core/report.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/sysvars.h"
#include "core/variables.h"
#include "kit/kit.h"
#include "resources/resources.h"
#include "sound/sound_local.h"
#include "sound/stream.h"

namespace velt::sound {

// Shared by every function in this file; resetSound replaces it with a default-built value.
Channels channels;

namespace {

using core::G;
using core::S;


std::string upper(std::string s) {
  // Only ASCII a-z are raised; every other byte is kept as it is.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

void dropHandle(int& h) {
  // A handle of -1 marks an empty channel, so a second call on the same variable does nothing.
  if (h >= 0) kit::deleteSound(h);
  h = -1;
}

void stopAndDrop(int& h) {
  if (h >= 0) kit::stopSound(h);
  dropHandle(h);
}

// A fade time of LPSEFO, LPSEFI and LPSEXF in frames: the time (2000 for 0) over the display
// refresh rate.
int fadeFrames(int t) {
  // With a time of 0 and a rate of 60: 2000/60 = 33 frames. A rate of 0 or below gives 0 frames,
  // which the callers treat as an instant change.
  const int r = S(core::kRefreshRate);
  if (r <= 0) return 0;
  return (t == 0 ? 2000 : t) / r;
}

bool musicFromArchive() { return resources::archives.musicFromArchive != 0; }

int backgroundVoiceVolume() {
  // Class volume 200 with factor 128 gives 100 before the master scaling in scaled.
  return scaled(classVolume(kClassBackgroundVoice) * channels.backgroundVoiceFactor / 256);
}

// The starting fade of a slot as LPSEFO has it.
void beginLoopFadeOut(LoopSlot& s, int k) {
  // An empty slot is simply zeroed, so the frame update skips it.
  if (s.handle < 0) {
    s.gain = 0;
    s.step = 0;
    return;
  }
  // The step is the gain spread over k frames: gain 6000 over 30 frames is -200 per frame. Integer
  // division gives 0 when the gain is below k, so the slot is silenced at once.
  s.step = k != 0 ? -s.gain / k : 0;
  if (s.step == 0) s.gain = 0;  // too short to fade: silent at once
}

void stopLoopSlot(LoopSlot& s) {
  // fadeOutHandle blocks for its whole fade before the slot is cleared.
  if (s.handle >= 0) fadeOutHandle(s.handle, classVolume(kClassLoopEffect));
  s.handle = -1;
  s.gain = 0;
  s.step = 0;
  s.name.clear();
}

// Stops every loop slot, keeping the name to restart them with.
void stopLoopsKeepingName() {
  // stopLoopEffects clears the name whatever the slot, so it is saved and put back for a later
  // unmute.
  const std::string keep = channels.loopEffectName;
  stopLoopEffects(0);
  channels.loopEffectName = keep;
}

void restartMusic() {
  const int n = S(core::kCurrentMusic);
  // The current track is cleared first, because playMusic returns early when asked for the track
  // already current.
  S(core::kCurrentMusic) = 0;
  if (n != 0) playMusic(n);
}

bool streamExists() { return stream.streamActive != 0; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Volumes and mutes.
// ---------------------------------------------------------------------------------------

int classVolume(int c) {
  // masterOverride is only 0 or above during the focus ramp in soundFrameUpdate.
  if (c == kClassMaster && channels.masterOverride >= 0) return channels.masterOverride;
  // In volume-set mode each class maps to one of ten G sliders, with the map entry clamped to
  // 0..9.
  if (channels.volumeSetMode == 1) {
    const int slider = std::clamp(channels.volumeSetMap[size_t(c)], 0, 9);
    return std::clamp(G(core::kVolumeSet + slider), 0, 255);
  }
  auto vol = [](int i) { return std::clamp(G(core::kVolumes + i), 0, 255); };
  switch (c) {
    case kClassMaster: return vol(0);
    case kClassMusic: return vol(1);
    case kClassVoice: return vol(2);
    case kClassEffect: return vol(3);
    // The fifth slider flag swaps sliders 3 and 4 between looped effects and system sounds; the
    // background voice always uses slider 4.
    case kClassLoopEffect: return channels.fifthSliderIsSystem ? vol(3) : vol(4);
    case kClassSystem: return channels.fifthSliderIsSystem ? vol(4) : vol(3);
    case kClassBackgroundVoice: return vol(4);
    default: return 0;
  }
}

// Sound is heard only while the window has focus (or background sound is on) and the panic screen
// is not up.
bool audible() { return channels.soundActive == 1 && core::play.sysScreen != core::kScreenPanic; }

int scaled(int v) {
  if (!audible()) return 0;
  // v 200 with master 128 gives 100; when not audible, every class comes out 0.
  return std::clamp(v * classVolume(kClassMaster) / 256, 0, 255);
}

bool isMuted(int kind) {
  // Each kind picks a class, an optional G mute flag, and whether a zero class volume counts as
  // muted in volume-set mode (zeroTen) or in normal mode (zeroFive).
  int cls = kClassVoice, fiveFlag = -1;
  bool zeroTen = false, zeroFive = false;
  switch (kind) {
    case kMuteVoice: cls = kClassVoice, fiveFlag = core::kMuteVoice, zeroTen = true; break;
    case kMuteBackgroundVoice: cls = kClassBackgroundVoice, fiveFlag = core::kMuteVoice, zeroTen = true; break;
    case kMuteKitMusic: cls = kClassMusic, fiveFlag = core::kMuteMusic, zeroTen = true; break;
    case kMuteArchiveMusic: cls = kClassMusic, fiveFlag = core::kMuteMusic; break;
    case kMuteEffect: cls = kClassEffect, fiveFlag = core::kMuteEffect, zeroTen = zeroFive = true; break;
    case kMuteSystem: cls = kClassSystem, fiveFlag = core::kMuteFifth, zeroTen = true; break;
    case kMuteLoop: cls = kClassLoopEffect, zeroTen = zeroFive = true; break;
    case kMuteCrossFade: cls = kClassLoopEffect, fiveFlag = core::kMuteFifth; break;
    default: return false;
  }
  if (channels.volumeSetMode == 1) {
    const int bits = G(core::kVolumeSetMuteBits);
    const int m = std::clamp(channels.volumeSetMap[kClassMaster], 0, 9);
    const int s = std::clamp(channels.volumeSetMap[size_t(cls)], 0, 9);
    // A mute bit on either the master's slider or the class's slider mutes the kind.
    if ((bits >> m) & 1 || (bits >> s) & 1) return true;
    return zeroTen && classVolume(cls) == 0;
  }
  // In normal mode the global mute silences every kind; archive music and cross-fades never count
  // a zero volume as a mute.
  if (G(core::kMuteAll)) return true;
  if (fiveFlag >= 0 && G(fiveFlag)) return true;
  return zeroFive && classVolume(cls) == 0;
}

bool isVoiceNameMuted(const std::string& name) {
  const int prefixBits = G(core::kPrefixMuteBits);
  // Bit i of the G mask turns on prefix i; an empty prefix never matches, and a match may be
  // anywhere in the name.
  for (int i = 0; i < kVoicePrefixCount; ++i) {
    const std::string& p = channels.voicePrefixes[size_t(i)];
    if ((prefixBits >> i) & 1 && !p.empty() && name.find(p) != std::string::npos) return true;
  }
  const int filterBits = G(core::kFilterMuteBits);
  for (int i = 0; i < kVoiceFilters; ++i) {
    const std::string& f = channels.voiceFilterNames[size_t(i)];
    // An occurrence only at the very first character does not count.
    if ((filterBits >> i) & 1 && !f.empty() && name.size() > 1 && name.find(f, 1) != std::string::npos) return true;
  }
  return false;
}

int voiceFilterVolume(const std::string& name) {
  // The first filter whose name appears anywhere, including at position 0, wins; 256 means full
  // volume.
  for (int i = 0; i < kVoiceFilters; ++i) {
    const std::string& f = channels.voiceFilterNames[size_t(i)];
    if (!f.empty() && name.find(f) != std::string::npos) return std::clamp(G(core::kFilterVolumes + i), 0, 256);
  }
  return 256;
}

// ---------------------------------------------------------------------------------------
// Files.
// ---------------------------------------------------------------------------------------

bool nameAllowed(const std::string& command, const std::string& name) {
  // A name without '/', '\\' or ".." is accepted; any other name is reported and refused.
  if (name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
      name.find("..") == std::string::npos)
    return true;
  reportError(kReportRuntime, command + ": " + name + ": name refused (it may not hold a path separator or \"..\")");
  return false;
}

namespace {

int loadFromFolder(const std::string& folder, const std::string& file) {
  // An unset folder or a missing file returns -1 without a report; only a file that exists but
  // will not load is reported.
  if (folder.empty()) return -1;
  const std::string path = kit::findFileNoCase(folder, file);
  if (path.empty()) return -1;
  const int h = kit::loadSoundFile(path);
  if (h < 0) reportError(kReportResource, path + ": " + kit::soundError());
  return h;
}

}  // namespace

int findVoice(const std::string& name) {
  // An archive entry that cannot be read or decoded is reported, then the folders are still tried.
  if (const resources::EntryRef ref = resources::findVoice(name)) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (resources::readEntry(ref, bytes, why)) {
      const int h = kit::loadSoundMemory(bytes);
      if (h >= 0) return h;
      why = kit::soundError();
    }
    reportError(kReportResource, "voice " + name + ": " + why);
  }
  // Folders are searched from the last slot down, and slot 1 is skipped when its G switch is 1.
  for (int i = resources::kSoundFolderSlots - 1; i >= 0; --i) {
    if (i == 1 && G(core::kVoiceFolder2Off) == 1) continue;
    const int h = loadFromFolder(resources::archives.voiceFolders[i], name + ".ogg");
    if (h >= 0) return h;
  }
  return -1;
}

int findEffect(const std::string& name) {
  // A name holding ".MP3" in any case is loaded as given; any other name gets ".ogg" added.
  // Folders 2, 1 and 0 are tried in that order.
  const bool mp3 = upper(name).find(".MP3") != std::string::npos;
  for (int i = 2; i >= 0; --i) {
    const int h = loadFromFolder(resources::archives.effectFolders[i], mp3 ? name : name + ".ogg");
    if (h >= 0) return h;
  }
  return -1;
}

void fadeOutHandle(int h, int v) {
  if (h < 0) return;
  // A sound that has already ended needs no fade; the wait would only stall the frame.
  if (!kit::soundPlaying(h)) {
    kit::deleteSound(h);
    return;
  }
  // The fade takes 33 steps from full to 0, one millisecond each, and blocks the caller: with full
  // 200, step 16 is at 100.
  const int full = scaled(v);
  for (int n = 32; n >= 0; --n) {
    kit::setSoundVolume(h, n * full / 32);
    kit::sleepMs(1);
  }
  kit::stopSound(h);
  kit::deleteSound(h);
}

// ---------------------------------------------------------------------------------------
// Start-up and reset.
// ---------------------------------------------------------------------------------------

void resetSound() {
  // Handles are deleted without being stopped, then the whole channel state goes back to its
  // defaults.
  for (LoopSlot& s : channels.loopSlots) dropHandle(s.handle);
  for (MultiSlot& m : channels.multiSlots) dropHandle(m.handle);
  for (int& h : channels.systemSoundRing) dropHandle(h);
  dropHandle(channels.voiceHandle);
  dropHandle(channels.effectHandle);
  dropHandle(channels.musicHandle);
  dropHandle(channels.backgroundVoiceHandle);
  resetStream();
  channels = Channels{};
}

bool initSound() {
  resetSound();
  const core::Settings& st = core::settings;
  // Config bytes pick volume-set mode, the fifth-slider swap and the default slider values.
  channels.volumeSetMode = core::configByte(613) == 1 ? 1 : 0;
  channels.fifthSliderIsSystem = core::configByte(1464) != 0;
  for (int i = 0; i < 5; ++i) channels.defaultVolumes[size_t(i)] = core::configByte(1545 + i);
  for (int i = 0; i < kVoiceFilters; ++i) channels.defaultVoiceVolumes[size_t(i)] = core::configByte(2016 + i);
  for (int i = 0; i < kVoicePrefixCount; ++i) channels.voicePrefixes[size_t(i)] = st.voicePrefixes[size_t(i)];
  for (int i = 0; i < kLoopPoints; ++i) channels.musicLoopPointsMs[size_t(i)] = st.musicLoopMs[size_t(i)];
  S(core::kCurrentMusic) = 0;
  bool anyVolume = false, anyFilter = false;
  for (int i = 0; i < 5; ++i) anyVolume = anyVolume || G(core::kVolumes + i) != 0;
  for (int i = 0; i < kVoiceFilters; ++i) anyFilter = anyFilter || G(core::kFilterVolumes + i) != 0;
  // Defaults are copied only when all five volumes are 0, so saved volumes with any nonzero value
  // are kept.
  if (!anyVolume)
    for (int i = 0; i < 5; ++i) G(core::kVolumes + i) = channels.defaultVolumes[size_t(i)];
  if (!anyFilter)
    for (int i = 0; i < kVoiceFilters; ++i) G(core::kFilterVolumes + i) = channels.defaultVoiceVolumes[size_t(i)];
  // When sound init fails, the music device is never set up and false is returned.
  if (!kit::soundInit()) return false;
  initMusicDevice();
  return stream.deviceReady != 0;
}

// ---------------------------------------------------------------------------------------
// Voice, effect, system sounds.
// ---------------------------------------------------------------------------------------

void playVoice(const std::string& name) {
  if (!nameAllowed("CV", name)) return;
  // The mute checks come before the old voice is stopped, so a muted request leaves the current
  // voice playing; an empty name stops it.
  if (isVoiceNameMuted(name) || isMuted(kMuteVoice)) return;
  const int f = voiceFilterVolume(name);
  stopAndDrop(channels.voiceHandle);
  channels.voiceName.clear();
  if (name.empty()) return;
  int h = -1;
  // When S marks the name as changed, the name with "X" added is tried before the plain name.
  if (S(core::kNameChanged) != 0) h = findVoice(name + "X");
  if (h < 0) h = findVoice(name);
  if (h < 0) {
    reportError(kReportRuntime, "CV: " + name + " \x82\xAA\x82\xC8\x82\xA2");  // "がない"
    return;
  }
  // The background voice is silenced while this voice plays; stopVoice and the frame update raise
  // it again.
  if (channels.backgroundVoiceHandle >= 0 && kit::soundPlaying(channels.backgroundVoiceHandle))
    kit::setSoundVolume(channels.backgroundVoiceHandle, 0);
  channels.voiceHandle = h;
  channels.voiceFactor = f;
  channels.voiceName = name;
  // Class 200 with factor 128 gives 100 before the master scaling; the factor is kept for
  // refreshVolumes.
  kit::setSoundVolume(h, scaled(classVolume(kClassVoice) * f / 256));
  kit::playSound(h, false);
}

void stopVoice() {
  if (channels.voiceHandle >= 0) {
    // The voice fades out for the whole blocking time before its handle is cleared.
    fadeOutHandle(channels.voiceHandle, classVolume(kClassVoice));
    channels.voiceHandle = -1;
    channels.voiceName.clear();
  }
  if (channels.backgroundVoiceHandle >= 0 && kit::soundPlaying(channels.backgroundVoiceHandle))
    kit::setSoundVolume(channels.backgroundVoiceHandle, backgroundVoiceVolume());
}

void stopEffect() {
  if (channels.effectHandle < 0) return;
  // The effect is silenced one millisecond before it is deleted, rather than stopped with a fade.
  kit::setSoundVolume(channels.effectHandle, 0);
  kit::sleepMs(1);
  dropHandle(channels.effectHandle);
  channels.effectName.clear();
}

void playEffect(const std::string& name) {
  if (!nameAllowed("SE", name)) return;
  if (isVoiceNameMuted(name) || isMuted(kMuteEffect)) return;
  stopAndDrop(channels.effectHandle);
  channels.effectName.clear();
  if (name.empty()) return;
  const int h = findEffect(name);
  // The handle is stored even when it is -1, so a failed lookup leaves the channel empty.
  channels.effectHandle = h;
  if (h < 0) {
    reportError(kReportRuntime, "SE: " + name + " \x82\xAA\x82\xC8\x82\xA2");
    return;
  }
  channels.effectName = name;
  kit::setSoundVolume(h, scaled(classVolume(kClassEffect)));
  kit::playSound(h, false);
}

void playSystemSound(int n) {
  if (isMuted(kMuteSystem)) return;
  // System sounds rotate through a ring. The index moves on only after a successful load, so a
  // missing "SSE03" (from n 3) leaves its ring entry empty for the next call to reuse.
  const int s = channels.systemSoundNext;
  stopAndDrop(channels.systemSoundRing[size_t(s)]);
  char name[16];
  std::snprintf(name, sizeof name, "SSE%02d", n);
  const int h = findEffect(name);
  channels.systemSoundRing[size_t(s)] = h;
  if (h < 0) return;
  kit::setSoundVolume(h, scaled(classVolume(kClassSystem)));
  kit::playSound(h, false);
  channels.systemSoundNext = (s + 1) % kSystemRing;
}

bool isVoicePlaying() { return channels.voiceHandle >= 0 && kit::soundPlaying(channels.voiceHandle); }
bool isEffectPlaying() { return channels.effectHandle >= 0 && kit::soundPlaying(channels.effectHandle); }

// ---------------------------------------------------------------------------------------
// Looped effects. Slots 0..7; a slot number past the last is ignored.
// ---------------------------------------------------------------------------------------

namespace {

// The slot lets its sound go (faded out, or at once with `drop`) and takes `name`'s; false,
// reported, when the game has no such effect (the slot is then silent).
bool takeLoopEffect(LoopSlot& s, const std::string& name, bool drop) {
  // The old sound is let go before the lookup, so a failed lookup leaves the slot silent, and the
  // name is cleared for the caller to set.
  if (s.handle >= 0) {
    if (drop)
      dropHandle(s.handle);
    else
      fadeOutHandle(s.handle, classVolume(kClassLoopEffect));
  }
  s.handle = findEffect(name);
  s.name.clear();
  if (s.handle >= 0) return true;
  reportError(kReportRuntime, "SE: " + name + " \x82\xAA\x82\xC8\x82\xA2");
  return false;
}

}  // namespace

void playLoopEffect(const std::string& name, int slot) {
  if (!nameAllowed("SELOOP", name)) return;
  if (slot < 0 || slot >= kLoopSlots) return;
  // The name is recorded before the mute checks, so that unmuting or resuming can restart the loop
  // with it.
  channels.loopEffectName = name;
  if (isVoiceNameMuted(name) || isMuted(kMuteLoop) || classVolume(kClassLoopEffect) == 0) return;
  // An empty name stops the slot, and slot 0 stops all slots.
  if (name.empty()) {
    stopLoopEffects(slot);
    return;
  }
  LoopSlot& s = channels.loopSlots[size_t(slot)];
  if (!takeLoopEffect(s, name, false)) return;
  s.name = name;
  s.gain = kFullGain;
  s.step = 0;
  kit::setSoundVolume(s.handle, scaled(classVolume(kClassLoopEffect) * voiceFilterVolume(name) / 256));
  // The effect loops except on the config screen, where it plays once.
  kit::playSound(s.handle, core::play.sysScreen != core::kScreenConfig);
}

void stopLoopEffects(int slot) {
  // Slot 0 means every slot; the shared name is cleared in every case, even for a slot out of
  // range.
  if (slot == 0) {
    for (LoopSlot& s : channels.loopSlots) stopLoopSlot(s);
  } else if (slot > 0 && slot < kLoopSlots) {
    stopLoopSlot(channels.loopSlots[size_t(slot)]);
  }
  channels.loopEffectName.clear();
}

void fadeOutEffect() {
  if (channels.effectHandle < 0) return;
  // The fade starts from the loop-effect class volume, not the effect class volume.
  fadeOutHandle(channels.effectHandle, classVolume(kClassLoopEffect));
  channels.effectHandle = -1;
  channels.effectName.clear();
}

void fadeOutLoopEffect(int slot, int time) {
  const int k = fadeFrames(time);
  if (slot == 0) {
    for (LoopSlot& s : channels.loopSlots) beginLoopFadeOut(s, k);
  } else if (slot > 0 && slot < kLoopSlots) {
    beginLoopFadeOut(channels.loopSlots[size_t(slot)], k);
  }
}

namespace {

// Starts a slot looping from silence, rising over k frames.
void startLoopFadeIn(LoopSlot& s, const std::string& name, int k) {
  s.name = name;
  s.gain = 0;
  // With k 0 the full gain is reached in the first frame; the frame update pins the gain once it
  // passes 0xFFFF.
  s.step = k != 0 ? kFullGain / k : kFullGain;
  kit::setSoundVolume(s.handle, 0);
  kit::playSound(s.handle, true);
  channels.loopEffectName = name;
}

}  // namespace

void fadeInLoopEffect(const std::string& name, int time, int slot) {
  if (!nameAllowed("LPSEFI", name)) return;
  if (slot < 0 || slot >= kLoopSlots) return;
  if (isVoiceNameMuted(name) || isMuted(kMuteLoop) || classVolume(kClassLoopEffect) == 0) return;
  LoopSlot& s = channels.loopSlots[size_t(slot)];
  if (!takeLoopEffect(s, name, false)) return;
  startLoopFadeIn(s, name, fadeFrames(time));
}

void crossFadeLoopEffect(const std::string& name, int time) {
  if (!nameAllowed("LPSEXF", name)) return;
  if (isVoiceNameMuted(name) || isMuted(kMuteCrossFade)) return;
  const int k = fadeFrames(time);
  // Cross-fades alternate between slots 0 and 1: the current one fades out and the other takes the
  // new sound.
  int s = channels.crossFadeSlot;
  if (channels.loopSlots[size_t(s)].handle >= 0) beginLoopFadeOut(channels.loopSlots[size_t(s)], k);
  s = 1 - s;
  channels.crossFadeSlot = s;
  LoopSlot& slot = channels.loopSlots[size_t(s)];
  // A sound still fading out here is let go without its fade rather than left playing with
  // no handle to stop it.
  if (!takeLoopEffect(slot, name, true)) return;
  startLoopFadeIn(slot, name, k);
}

// ---------------------------------------------------------------------------------------
// Music.
// ---------------------------------------------------------------------------------------

void playMusic(int n) {
  // The request is recorded even with no device, so resumeMusicAndLoops can start it again later.
  S(core::kRequestedMusic) = n;
  if (!stream.deviceReady) return;
  // Track 0 stops both the stream and the kit music and deletes the extracted music files.
  if (n == 0) {
    stopStream();
    dropHandle(channels.musicHandle);
    channels.musicFadeLevel = 0;
    resources::deleteExtractedFiles();
    S(core::kCurrentMusic) = 0;
    return;
  }
  // Asking for the track already playing does nothing, so it is not restarted.
  if (n == S(core::kCurrentMusic)) return;
  if (musicFromArchive()) {
    stopStream();
    // The track becomes current before the mute check, so a muted track still counts as playing
    // for restartMusic.
    S(core::kCurrentMusic) = n;
    if (isMuted(kMuteArchiveMusic)) return;
    const resources::MusicTrack t = resources::findMusicTrack(n);
    if (!t.found) return;
    stream.musicOnce = S(core::kMusicOnce);
    startStream(t.path, t.offset, t.size);
    applyStreamVolume(classVolume(kClassMaster), classVolume(kClassMusic), audible());
    return;
  }
  dropHandle(channels.musicHandle);
  S(core::kCurrentMusic) = n;
  if (isMuted(kMuteKitMusic)) return;
  char file[24];
  std::snprintf(file, sizeof file, "BGM%02d.OGG", n);
  // Kit music is read from vt_ogm, under the work folder when one is set.
  const std::string folder = core::process.paths.workDir.empty() ? "vt_ogm" : core::process.paths.workDir + "/vt_ogm";
  const int h = loadFromFolder(folder, file);
  if (h < 0) return;
  channels.musicHandle = h;
  // Tracks 1..32 have loop points; later ones loop from the start.
  if (n >= 1 && n <= kLoopPoints) kit::setSoundLoopPos(h, channels.musicLoopPointsMs[size_t(n - 1)]);
  kit::setSoundVolume(h, scaled(classVolume(kClassMusic)));
  // The track loops unless the play-once switch is set.
  kit::playSound(h, S(core::kMusicOnce) == 0);
  channels.musicFadeLevel = 0;
}

void fadeOutMusic(int speed) {
  // The current track is cleared at once. In kit mode a speed of 0 starts no fade, and the music
  // keeps playing.
  S(core::kCurrentMusic) = 0;
  if (musicFromArchive()) {
    if (streamExists()) startStreamFade(speed);
    return;
  }
  if (channels.musicHandle >= 0 && speed != 0) {
    // The level falls from 3000 by speed each frame: speed 100 takes 30 frames.
    channels.musicFadeLevel = 3000;
    channels.musicFadeSpeed = speed;
  }
}

// ---------------------------------------------------------------------------------------
// Multi sounds and the background voice.
// ---------------------------------------------------------------------------------------

void playMulti(const std::string& name) {
  if (!nameAllowed("MULTI", name)) return;
  // "OFF" in any case stops and clears every multi slot.
  if (upper(name) == "OFF") {
    for (MultiSlot& m : channels.multiSlots) {
      stopAndDrop(m.handle);
      m.name.clear();
    }
    return;
  }
  bool effect = false;
  // The voice lookup comes first; only when it fails is the name tried as an effect, which also
  // picks the volume class.
  int h = findVoice(name);
  if (h < 0) {
    h = findEffect(name);
    effect = true;
  }
  if (h < 0) {
    reportError(kReportRuntime, "SE: " + name + " \x82\xAA\x82\xC8\x82\xA2");
    return;
  }
  // The first free slot is used; when all are busy, slot 0 is stopped and reused.
  size_t slot = 0;
  while (slot < channels.multiSlots.size() && channels.multiSlots[slot].handle >= 0) ++slot;
  if (slot == channels.multiSlots.size()) {
    slot = 0;
    stopAndDrop(channels.multiSlots[0].handle);
  }
  channels.multiSlots[slot].handle = h;
  channels.multiSlots[slot].name = upper(name);
  kit::setSoundVolume(h, effect ? scaled(classVolume(kClassEffect))
                                 : scaled(voiceFilterVolume(name) * classVolume(kClassVoice) / 256));
  kit::playSound(h, false);
}

void playBackgroundVoice(const std::string& name) {
  if (!nameAllowed("BGCV", name)) return;
  // The old background voice is stopped before the mute checks, so a muted request still silences
  // it.
  stopAndDrop(channels.backgroundVoiceHandle);
  if (isVoiceNameMuted(name) || isMuted(kMuteBackgroundVoice)) return;
  // The filter factor is set even for "OFF" or an empty name, before the early return.
  channels.backgroundVoiceFactor = voiceFilterVolume(name);
  if (name.empty() || upper(name) == "OFF") return;
  const int h = findVoice(name);
  if (h < 0) {
    reportError(kReportRuntime, "CV: " + name + " \x82\xAA\x82\xC8\x82\xA2");
    return;
  }
  channels.backgroundVoiceHandle = h;
  // The background voice starts silent while a voice handle is held.
  kit::setSoundVolume(h, channels.voiceHandle >= 0 ? 0 : backgroundVoiceVolume());
  kit::playSound(h, core::play.sysScreen != core::kScreenConfig);
}

// ---------------------------------------------------------------------------------------
// Volumes each frame.
// ---------------------------------------------------------------------------------------

void refreshVolumes() {
  if (musicFromArchive())
    applyStreamVolume(classVolume(kClassMaster), classVolume(kClassMusic), audible());
  else if (channels.musicHandle >= 0)
    kit::setSoundVolume(channels.musicHandle, scaled(classVolume(kClassMusic)));
  // The voice keeps the filter volume of its name (the per-filter sliders rely on it).
  if (channels.voiceHandle >= 0)
    kit::setSoundVolume(channels.voiceHandle, scaled(classVolume(kClassVoice) * channels.voiceFactor / 256));
  if (channels.effectHandle >= 0) kit::setSoundVolume(channels.effectHandle, scaled(classVolume(kClassEffect)));
  if (channels.backgroundVoiceHandle >= 0 && channels.voiceHandle < 0)
    kit::setSoundVolume(channels.backgroundVoiceHandle, backgroundVoiceVolume());
  // The duck setting, 0..10, lowers looped effects while a voice plays: duck 3 with volume 200
  // gives 140.
  const int duck = std::clamp(S(core::kLoopDuck), 0, 10);
  const bool voice = isVoicePlaying();
  for (LoopSlot& s : channels.loopSlots) {
    if (s.handle < 0) continue;
    int d = classVolume(kClassLoopEffect);
    if (duck != 0 && voice) d = (10 - duck) * d / 10;
    // The product is taken in 64 bits, because the gain can pass 0xFFFF for one frame before it is
    // pinned.
    kit::setSoundVolume(s.handle, int(int64_t(scaled(d)) * s.gain / kFullGain));
  }
}

void soundFrameUpdate() {
  if (!stream.deviceReady) return;
  // 1. Focus.
  if (G(core::kSoundInBackground) == 1) {
    // With background sound on, the sound counts as active whatever the window focus.
    channels.soundActive = 1;
  } else {
    const int active = kit::windowActive() ? 1 : 0;
    if (active != channels.soundActive) {
      channels.soundActive = active;
      if (active) {
        // Coming back: the master volume rises over as many milliseconds as its value.
        const int master = classVolume(kClassMaster);
        // The master volume rises by one per millisecond and blocks the frame: a master of 200
        // takes about 200 ms.
        for (int i = 0; i < master; ++i) {
          channels.masterOverride = i;
          kit::sleepMs(1);
          refreshVolumes();
        }
        channels.masterOverride = -1;
      } else {
        refreshVolumes();
      }
    }
  }
  // 2. Kit music fade; while it runs the rest of the update waits.
  if (channels.musicFadeLevel != 0) {
    // The early return skips every later step of the update while the fade runs; when the level
    // reaches 0 or below, playMusic(0) stops the music.
    channels.musicFadeLevel -= channels.musicFadeSpeed;
    if (channels.musicFadeLevel > 0) {
      kit::setSoundVolume(channels.musicHandle, scaled(classVolume(kClassMusic) * channels.musicFadeLevel / 3000));
      return;
    }
    channels.musicFadeLevel = 0;
    playMusic(0);
  }
  // 3. The background voice is silent while a voice plays.
  if (channels.backgroundVoiceHandle >= 0 && channels.voiceHandle >= 0)
    kit::setSoundVolume(channels.backgroundVoiceHandle, isVoicePlaying() ? 0 : backgroundVoiceVolume());
  // 4. Loop fades.
  for (LoopSlot& s : channels.loopSlots) {
    // A falling slot is freed once its gain reaches 0; a rising one stops stepping and is pinned
    // at full gain once it passes 0xFFFF.
    if (s.step == 0) continue;
    s.gain += s.step;
    if (s.step < 0 && s.gain <= 0) {
      s.gain = 0;
      s.step = 0;
      dropHandle(s.handle);
      s.name.clear();
    } else if (s.step > 0 && s.gain > 0xFFFF) {
      s.step = 0;
      s.gain = kFullGain;
    }
  }
  // 5.
  refreshVolumes();
  // 6. Finished multi sounds are freed.
  for (MultiSlot& m : channels.multiSlots)
    if (m.handle >= 0 && !kit::soundPlaying(m.handle)) {
      dropHandle(m.handle);
      m.name.clear();
    }
  // 7.
  stream.musicOnce = S(core::kMusicOnce);
  serviceStream();
}

// ---------------------------------------------------------------------------------------
// Mute changes, pauses, the play-state reset.
// ---------------------------------------------------------------------------------------

namespace {

// The music's part of a mute change: paused when muted, resumed (or started again) when not.
// -> false when nothing more is to be done: no music to pause, or the music restarted.
bool followMusicMute(bool muted) {
  // Muting pauses an existing stream. Unmuting with no stream restarts the current track and
  // returns false, so the caller stops there.
  if (muted) {
    if (!streamExists()) return false;
    pauseStream();
    return true;
  }
  if (!streamExists()) {
    restartMusic();
    return false;
  }
  resumeStream();
  return true;
}

// The looped effects' part: stopped (their name kept) when muted, started again when not.
void followLoopMute(bool muted) {
  // Muting stops the loops but keeps their name; unmuting replays that name in slot 0.
  if (muted)
    stopLoopsKeepingName();
  else if (!channels.loopEffectName.empty())
    playLoopEffect(channels.loopEffectName, 0);
}

}  // namespace

void applyMuteChange() {
  if (channels.volumeSetMode == 1) {
    const int bits = G(core::kVolumeSetMuteBits);
    // In volume-set mode a class counts as muted when the mute bit of its mapped slider is set.
    auto muted = [&](int c) { return ((bits >> std::clamp(channels.volumeSetMap[size_t(c)], 0, 9)) & 1) != 0; };
    if (muted(kClassMaster)) {
      // A muted master pauses the stream only in state 1, then stops the loops and drops the
      // background voice.
      if (stream.streamState == 1) pauseStream();
      stopLoopsKeepingName();
      stopAndDrop(channels.backgroundVoiceHandle);
      return;
    }
    // When the music has no stream to pause, or has just restarted, the loops and the background
    // voice are left as they are.
    if (!followMusicMute(muted(kClassMusic))) return;
    followLoopMute(muted(kClassLoopEffect));
    if (muted(kClassBackgroundVoice))
      playBackgroundVoice("");
    else if (!channels.backgroundVoiceName.empty())
      playBackgroundVoice(channels.backgroundVoiceName);
    return;
  }
  // In normal mode the global mute pauses the stream and stops the loops, keeping their name.
  if (G(core::kMuteAll)) {
    pauseStream();
    stopLoopsKeepingName();
    return;
  }
  if (!followMusicMute(G(core::kMuteMusic) != 0)) return;
  // The flag used for loop mute follows the fifth-slider swap.
  followLoopMute(channels.fifthSliderIsSystem ? G(core::kMuteEffect) != 0 : G(core::kMuteFifth) != 0);
}

void pauseMusicAndLoops() {
  if (!streamExists()) return;
  // Nothing happens without a stream, and the stream is paused only in state 1.
  if (stream.streamState == 1) pauseStream();
  stopLoopEffects(0);
}

void resumeMusicAndLoops() {
  // With no stream the last requested track is started again; a stream in state 2 is resumed.
  if (!streamExists())
    playMusic(S(core::kRequestedMusic));
  else if (stream.streamState == 2)
    resumeStream();
  if (!channels.loopEffectName.empty()) playLoopEffect(channels.loopEffectName, 0);
}

int movieVolume() {
  // The master volume times the effect volume, on the kit's movie scale.
  const int v = std::clamp(G(core::kMasterVolume), 0, 255) * std::clamp(G(core::kEffectVolume), 0, 255) / 2048;
  return v == 0 ? 0 : v * 120 + 6280;
}

}  // namespace velt::sound
