# Writes the demo's click-map pictures (python3 demo/make_doors.py demo/pictures): two doors on a
# wall, and the same doors lit.
import struct, zlib, sys
W, H = 800, 600
def png(path, pixel):
    rows = bytearray()
    for y in range(H):
        rows.append(0)
        for x in range(W):
            rows += bytes(pixel(x, y))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(data)
DOORS = [(150, 150, 330, 450), (470, 150, 650, 450)]
def door(x, y):
    for i, (x1, y1, x2, y2) in enumerate(DOORS):
        if x1 <= x < x2 and y1 <= y < y2:
            return i
    return -1
def base(x, y):
    d = door(x, y)
    if d < 0:
        return (70, 60, 80, 255) if y < 470 else (50, 40, 40, 255)
    return (120, 80, 40, 255) if d == 0 else (40, 90, 120, 255)
def lit(x, y):
    d = door(x, y)
    if d < 0:
        return (0, 0, 0, 0)
    return (250, 200, 90, 255) if d == 0 else (110, 210, 250, 255)
png(sys.argv[1] + "/DOORS.png", base)
png(sys.argv[1] + "/DOORS_LIT.png", lit)
