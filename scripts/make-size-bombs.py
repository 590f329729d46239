#!/usr/bin/env python3
"""Writes the size bombs in tests/data/bombs/: files of a few dozen to a few thousand bytes whose
headers claim images of many gigabytes. The files are committed; run this only to change them."""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "bombs")
SIDE = 32768  # 2^30 pixels: as large as an image may be, so that only the bytes refuse it
QT_BMP_SIDE = 16384  # the largest BMP Qt reads


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def tiff(entries, data=b"\x78\x9c" + b"\x7f" * 14):
    """A little-endian TIFF: the data at offset 8 (the start of a deflate stream, so that libtiff
    takes the strip's length as it is), then one directory of (tag, type, count, value)."""
    head = b"II*\x00" + struct.pack("<I", 8 + len(data)) + data
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in sorted(entries):
        packed = struct.pack("<H", value) + b"\0\0" if kind == 3 else struct.pack("<I", value)
        ifd += struct.pack("<HHI", tag, kind, count) + packed
    return head + ifd + b"\0\0\0\0"


def strips(side):
    return [(273, 4, 1, 8), (278, 4, 1, side), (279, 4, 1, 16)]


def png(width, height, depth, colour):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", b"\0" * 16) + chunk(b"IEND", b"")


def jpeg(width, height):
    sof = b"\xff\xc0" + struct.pack(">HBHHB", 17, 8, height, width, 3)
    sof += b"\x01\x11\x00\x02\x11\x00\x03\x11\x00"
    sos = b"\xff\xda" + struct.pack(">HB", 12, 3) + b"\x01\x00\x02\x00\x03\x00" + b"\x00\x3f\x00"
    return b"\xff\xd8" + sof + sos + b"\x00" * 16 + b"\xff\xd9"


def bmp_os2(width, height):
    core = struct.pack("<IHHHH", 12, width, height, 1, 24)
    data = b"\0" * 16
    return b"BM" + struct.pack("<IHHI", 14 + len(core) + len(data), 0, 0, 26) + core + data


def bmp_rle8(width, height):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, 4, 2835, 2835, 2, 0)
    palette = b"\0\0\0\0\xff\xff\xff\0"
    data = b"\x00\x01\x00\x00"  # end of bitmap
    offset = 14 + len(info) + len(palette)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


def j2k(width, height, components, bits, tile_width=None, tile_height=None):
    siz = struct.pack(">HIIIIIIIIH", 0, width, height, 0, 0, tile_width or width,
                      tile_height or height, 0, 0, components)
    siz += bytes([bits - 1, 1, 1]) * components
    cod = b"\x00\x00\x00\x01\x00\x00\x04\x04\x00\x01"
    qcd = b"\x40\x40"
    marker = lambda code, body: code + struct.pack(">H", len(body) + 2) + body
    return (b"\xff\x4f" + marker(b"\xff\x51", siz) + marker(b"\xff\x52", cod)
            + marker(b"\xff\x5c", qcd) + b"\xff\x90\x00\x0a\x00\x00\x00\x00\x00\x0e\x00\x01\xff\x93"
            + b"\xff\xd9")


os.makedirs(OUT, exist_ok=True)
# RGBA of 32-bit floats: 16 GB of samples.
write("float_rgba.tif", tiff([(256, 4, 1, SIDE), (257, 4, 1, SIDE), (258, 3, 1, 32), (259, 3, 1, 8),
                              (262, 3, 1, 2), (277, 3, 1, 4), (338, 3, 1, 2), (339, 3, 1, 3)]
                             + strips(SIDE)))
# CMYK goes through libtiff's RGBA reader: a 4 GB raster besides the samples.
write("cmyk.tif", tiff([(256, 4, 1, SIDE), (257, 4, 1, SIDE), (258, 3, 1, 8), (259, 3, 1, 8),
                        (262, 3, 1, 5), (277, 3, 1, 4)] + strips(SIDE)))
write("rgba16.png", png(SIDE, SIDE, 16, 6))
write("rgb.jpg", jpeg(SIDE, SIDE))
write("os2.bmp", bmp_os2(QT_BMP_SIDE, QT_BMP_SIDE))
write("rle8.bmp", bmp_rle8(QT_BMP_SIDE, QT_BMP_SIDE))
write("rgba16.j2k", j2k(SIDE, SIDE, 4, 16))
# A row of 65535 one-pixel tiles of 1000 components: OpenJPEG reads coding parameters for
# each tile and component with the header, 71 GB of them.
write("tiles.j2k", j2k(65535, 1, 1000, 8, 1, 1))
