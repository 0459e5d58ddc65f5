#!/usr/bin/env python3
# Writes the small hostile files the hostile-input tests play and unpack. Each one once made
# the player or velt-tool abort, hang or ask for gigabytes; they stay here for good.
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def put(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def config(size_code, width, height, length=4096):
    b = bytearray(4096)
    b[64:64 + 7] = b"hostile"
    b[512:516] = struct.pack("<hh", width, height)
    b[520] = size_code
    b[518] = 24  # font size
    return bytes(b[:length])


# The game description with a screen size nobody can allocate; 521 bytes reach the size code.
put("config_negative_width.vlt", config(4, -1, 480, 521))
put("config_32767.vlt", config(4, 32767, 32767, 521))
put("config_16384.vlt", config(4, 16384, 16384, 521))


def archive(type_char, records, entry_size=40, mark=0):
    """records: (name, data, kind); type '2' append, '1' graphics, '8' jpeg."""
    fixed = 13 if type_char == "2" else 8
    head = bytearray(b"VT" + bytes([mark]) + type_char.encode() + struct.pack("<HH", entry_size, len(records)) + bytes(8))
    index = bytearray()
    offset = 16 + entry_size * len(records)
    body = bytearray()
    for name, data, kind in records:
        rec = bytearray(entry_size)
        rec[:len(name)] = name
        end = entry_size
        if type_char == "2":
            rec[end - 13] = kind
            rec[end - 12:end - 8] = struct.pack("<i", -1)
        rec[end - 8:end - 4] = struct.pack("<I", len(data))
        rec[end - 4:end] = struct.pack("<I", offset + len(body))
        index += rec
        body += data
    return bytes(head + index + body)


def image(flags, packed, stage1, width, height):
    return bytes(2) + bytes([flags, 4]) + struct.pack("<IIHH", len(packed), stage1, width, height) + packed


# A 173-byte picture entry: a run-length bomb that asked for a 16384 x 16384 picture.
bomb = image(0x40, bytes([0x80 | 0x1F, 0xFF, 0x00] * 52 + [0]), 157 * 1400 + 4096, 16384, 16384)
assert len(bomb) == 173
put("picture_bomb.vlt", archive("2", [(b"BOMB", bomb, 1)]))
# A 2,471-byte graphics archive whose one entry promises 65535 x 65535 pixels (17 GB).
big = image(0x40, bytes(2335), 2335 * 1400 + 4096, 65535, 65535)
put("picture_17gb.vlt", archive("1", [(b"HUGE", big, 0)], entry_size=24))


def jpeg_bomb():
    seg = lambda marker, body: bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body
    out = b"\xFF\xD8"
    out += seg(0xDB, bytes([0]) + bytes([1] * 64))                              # quantisation table
    out += seg(0xC2, bytes([8]) + struct.pack(">HH", 65500, 65500) + bytes([1, 1, 0x11, 0]))  # progressive
    out += seg(0xC4, bytes([0x00, 1] + [0] * 15 + [0]))                         # one DC code
    out += seg(0xDA, bytes([1, 1, 0x00, 0, 0, 0]))                              # DC scan
    out += bytes(174 - len(out) - 2) + b"\xFF\xD9"
    return out


# A 174-byte progressive JPEG that declares 65500 x 65500 pixels.
jb = jpeg_bomb()
assert len(jb) == 174
put("jpeg_bomb.jpg", jb)
put("jpeg_bomb.vlt", archive("8", [(b"BOMB", jb, 0)]))

# An append archive whose index claims 65535 records of 65535 bytes. Kept as its first 4 KB;
# the test makes it the sparse 4.29 GB file it claims to be.
sparse = bytearray(4096)
sparse[0:8] = b"VT\x002" + struct.pack("<HH", 65535, 65535)
put("sparse_index_head.vlt", bytes(sparse))

# Entry names that try to talk to the terminal: an escape sequence and a line break.
put("escape_names.vlt", archive("2", [(b"\x1b[2J\x1b]0;pwned\x07", b"x" * 4, 2), (b"A\nfake: line", b"y" * 4, 2)]))
