#!/usr/bin/env python3
"""Makes the demo's quick-save and quick-load buttons (SYS_QB05A/B, SYS_QB06A/B) from the
auto button's frame (SYS_QB04A/B): the frame is kept, the mark inside is replaced by an
arrow into a tray (save) or out of it (load). Plain Python, no imaging library."""
import struct
import sys
import zlib
from pathlib import Path


def read_png(path):
    data = Path(path).read_bytes()
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 6, "RGBA pictures only"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw, stride, rows, prev = zlib.decompress(idat), w * 4, [], bytearray(w * 4)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, rows


def write_png(path, w, h, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def button(src, dst, down):
    w, h, rows = read_png(src)
    # The inside of the frame takes the colour found just inside its left edge.
    fill = rows[h // 2][4 * 4:4 * 4 + 4]
    mark = None
    for y in range(4, h - 4):
        for x in range(8, w - 8):
            rows[y][4 * x:4 * x + 4] = fill
    # The mark's colour: the brightest pixel of the original picture.
    _, _, orig = read_png(src)
    mark = max((orig[y][4 * x:4 * x + 4] for y in range(h) for x in range(w)), key=lambda p: p[3] and sum(p[:3]))
    cx = w // 2
    def put(x, y):
        if 0 <= x < w and 0 <= y < h:
            rows[y][4 * x:4 * x + 4] = mark
    # The tray: a line across the foot, raised at both ends.
    for x in range(cx - 7, cx + 8):
        put(x, 15)
    for y in (13, 14):
        put(cx - 7, y)
        put(cx + 7, y)
    # The arrow: a shaft and a head pointing into the tray (save) or out of it (load).
    for y in range(4, 13):
        put(cx, y)
        put(cx + 1, y)
    tip, step = (12, -1) if down else (4, 1)
    for k in range(4):
        for x in range(cx - k, cx + 2 + k):
            put(x, tip + step * k)
    write_png(dst, w, h, rows)


if __name__ == "__main__":
    pictures = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent / "pictures")
    for state in "AB":
        button(pictures / f"SYS_QB04{state}.png", pictures / f"SYS_QB05{state}.png", True)
        button(pictures / f"SYS_QB04{state}.png", pictures / f"SYS_QB06{state}.png", False)
