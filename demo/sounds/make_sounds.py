#!/usr/bin/env python3
# Makes the demo game's sounds: the music track (a short synthesised piece), the ambient
# loop, the system sounds and the voice lines (espeak-ng). Writes Ogg Vorbis files into
# demo/music, demo/se and demo/voice; build-game encodes the music as WADY.
# Needs python3, oggenc (vorbis-tools) and espeak-ng; run it again after changing it.
import math, os, random, struct, subprocess, tempfile, wave

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.dirname(HERE)
RATE = 22050


def write_ogg(samples, path, rate=RATE, quality="1"):
    with tempfile.NamedTemporaryFile(suffix=".wav", delete=False) as t:
        tmp = t.name
    with wave.open(tmp, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(s * 32767)))) for s in samples))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run(["oggenc", "-Q", "-q", quality, "-o", path, tmp], check=True)
    os.unlink(tmp)


def note(freq, seconds, amp, attack=0.01, release=0.3):
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) * math.exp(-t / release)
        s = math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t) + 0.1 * math.sin(6 * math.pi * freq * t)
        out.append(amp * env * s)
    return out


def mix_into(buf, at, samples):
    for i, s in enumerate(samples):
        if at + i < len(buf):
            buf[at + i] += s


def music():
    # Four bars of C, Am, F, G: a bass note per bar and an arpeggio in eighths, twice over.
    beat = 0.5
    chords = [(130.81, [261.63, 329.63, 392.00, 523.25]), (110.00, [220.00, 261.63, 329.63, 440.00]),
              (87.31, [174.61, 220.00, 261.63, 349.23]), (98.00, [196.00, 246.94, 293.66, 392.00])]
    total = int(len(chords) * 4 * beat * 2 * RATE)
    buf = [0.0] * total
    pos = 0
    for _ in range(2):
        for bass, arp in chords:
            mix_into(buf, pos, note(bass, 4 * beat, 0.22, 0.02, 1.2))
            for k in range(8):
                mix_into(buf, pos + int(k * beat / 2 * RATE), note(arp[[0, 1, 2, 3, 2, 1, 2, 3][k]], beat, 0.12, 0.005, 0.25))
            pos += int(4 * beat * RATE)
    write_ogg(buf, os.path.join(DEMO, "music", "M01.ogg"), quality="2")


def ambient():
    # Soft wind: low-passed noise with a slow swell, the same at both ends so it loops.
    random.seed(7)
    n = 4 * RATE
    y = 0.0
    out = []
    for i in range(n):
        y += 0.03 * (random.uniform(-1, 1) - y)
        swell = 0.6 + 0.4 * math.sin(2 * math.pi * i / n)
        out.append(2.2 * y * swell)
    fade = RATE // 4  # blend the end into the start
    for i in range(fade):
        w = i / fade
        out[i] = out[i] * w + out[n - fade + i] * (1 - w)
    write_ogg(out[: n - fade], os.path.join(DEMO, "se", "AMBIENT.ogg"), quality="0")


def blip(freq, seconds, amp):
    n = int(seconds * RATE)
    return [amp * math.sin(2 * math.pi * freq * i / RATE) * math.exp(-i / (n / 5)) for i in range(n)]


def voices():
    lines = {"AOI_001": "ようこそ、ベルトのデモへ。", "AOI_002": "どこへ行きましょう？",
             "HARU_001": "きれいな夕焼けだね。", "HARU_002": "じゃあ、ここでのんびりしよう。",
             "AOI_003": "遊んでくれてありがとう。"}
    for name, text in lines.items():
        with tempfile.NamedTemporaryFile(suffix=".wav", delete=False) as t:
            tmp = t.name
        voice = "ja+f3" if name.startswith("AOI") else "ja+m3"
        subprocess.run(["espeak-ng", "-v", voice, "-s", "150", "-w", tmp, text], check=True)
        os.makedirs(os.path.join(DEMO, "voice"), exist_ok=True)
        subprocess.run(["oggenc", "-Q", "-q", "0", "-o", os.path.join(DEMO, "voice", name + ".ogg"), tmp], check=True)
        os.unlink(tmp)


music()
ambient()
write_ogg(blip(1320, 0.08, 0.5), os.path.join(DEMO, "se", "SSE01.ogg"))  # click
write_ogg(blip(880, 0.05, 0.3), os.path.join(DEMO, "se", "SSE04.ogg"))   # pointing at a button
write_ogg(blip(660, 0.12, 0.4), os.path.join(DEMO, "se", "CHIME.ogg"))
voices()
