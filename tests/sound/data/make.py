#!/usr/bin/env python3
# Makes the small sound files the sound tests decode: a sine tone as WAV, Ogg Vorbis and MP3
# (needs oggenc and lame; the outputs are kept in the repository).
import math, struct, subprocess, wave

def tone(path, rate, channels, seconds, freq, amp=0.5):
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(int(rate * seconds)):
            v = int(amp * 32767 * math.sin(2 * math.pi * freq * i / rate))
            for c in range(channels):
                frames += struct.pack("<h", v if c == 0 else v // 2)
        w.writeframes(bytes(frames))

tone("/tmp/velt_tone_mono.wav", 22050, 1, 1.0, 440)
tone("/tmp/velt_tone_stereo.wav", 44100, 2, 1.0, 440)
subprocess.run(["oggenc", "-Q", "-q", "0", "-o", "tone.ogg", "/tmp/velt_tone_mono.wav"], check=True)
subprocess.run(["lame", "--quiet", "-b", "32", "/tmp/velt_tone_stereo.wav", "tone.mp3"], check=True)
