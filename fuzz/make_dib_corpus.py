#!/usr/bin/env python3
"""Writes the seed pictures of the picture fuzzer: small BMP files of 1, 4,
8 and 24 bits, run-length coded 4- and 8-bit ones, one with bytes between
its colours and its rows, and one packed DIB without a file header. Given
the directory of the generated artwork, its small pictures (toolbar and
formula glyphs) join them, as packed DIBs and as BMP files.

    python3 fuzz/make_dib_corpus.py fuzz/corpus/dib [BUILD/resources/art]
"""
import os
import struct
import sys


def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def palette(n):
    return b"".join(bytes(((i * 37 + 11) & 255, (255 - i) & 255, (i * 13 + 200) & 255, 0))
                    for i in range(n))


def indices(width, height, colors):
    return [[(x // 3 + y) % colors for x in range(width)] for y in range(height)]


def pack_rows(rows, bits):
    width = len(rows[0])
    out = b""
    for r in rows:
        line = bytearray(row_bytes(width, bits))
        for x, v in enumerate(r):
            if bits == 1:
                line[x // 8] |= v << (7 - x % 8)
            elif bits == 4:
                line[x // 2] |= v if x % 2 else v << 4
            else:
                line[x] = v
        out += bytes(line)
    return out


def rle(rows, four):
    out = bytearray()
    for r in rows:
        x = 0
        while x < len(r):
            run = 1
            while x + run < len(r) and r[x + run] == r[x] and run < 255:
                run += 1
            out += bytes((run, (r[x] << 4 | r[x]) if four else r[x]))
            x += run
        out += b"\x00\x00"
    out[-1:] = b"\x01"  # the last end of line becomes the end of the picture
    return bytes(out)


def info(width, height, bits, compression=0, size_image=0, clr_used=0):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, size_image,
                       0, 0, clr_used, 0)


def bmp(header, colors, rows, gap=b""):
    off = 14 + len(header) + len(colors) + len(gap)
    total = off + len(rows)
    return struct.pack("<2sIHHI", b"BM", total, 0, 0, off) + header + colors + gap + rows


def true_colour(width, height):
    out = b""
    for y in range(height):
        line = bytearray(row_bytes(width, 24))
        for x in range(width):
            line[3 * x:3 * x + 3] = bytes(((x * 40) & 255, (y * 50) & 255, (200 - x - y) & 255))
        out += bytes(line)
    return out


def art_seeds(art):
    seeds = {}
    for ident in (128, 176, 177, 178, 179):
        path = os.path.join(art, "bmp%d.dib" % ident)
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            packed = f.read()
        bits, clr_used = struct.unpack_from("<H", packed, 14)[0], struct.unpack_from("<I", packed, 32)[0]
        colors = clr_used or (1 << bits if bits <= 8 else 0)
        off = 14 + 40 + 4 * colors
        seeds["art%d.dib" % ident] = packed
        seeds["art%d.bmp" % ident] = struct.pack("<2sIHHI", b"BM", 14 + len(packed), 0, 0, off) + packed
    return seeds


def main(target, art=None):
    os.makedirs(target, exist_ok=True)
    seeds = {}
    for bits, w, h in ((1, 13, 5), (4, 9, 4), (8, 7, 6)):
        rows = indices(w, h, 1 << bits)
        seeds["indexed%d.bmp" % bits] = bmp(info(w, h, bits), palette(1 << bits), pack_rows(rows, bits))
    seeds["few-colours8.bmp"] = bmp(info(6, 3, 8, clr_used=5), palette(5), pack_rows(indices(6, 3, 5), 8))
    seeds["true24.bmp"] = bmp(info(5, 4, 24), b"", true_colour(5, 4))
    for bits, code in ((4, 2), (8, 1)):
        rows = indices(20, 5, 1 << bits)
        data = rle(rows, bits == 4)
        seeds["rle%d.bmp" % bits] = bmp(info(20, 5, bits, code, len(data)), palette(1 << bits), data)
    seeds["gap4.bmp"] = bmp(info(6, 2, 4), palette(16), pack_rows(indices(6, 2, 16), 4), b"\xee" * 6)
    seeds["packed8.dib"] = info(4, 2, 8, clr_used=4) + palette(4) + pack_rows(indices(4, 2, 4), 8)
    if art:
        seeds.update(art_seeds(art))
    for name, data in seeds.items():
        with open(os.path.join(target, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "dib"),
         sys.argv[2] if len(sys.argv) > 2 else None)
