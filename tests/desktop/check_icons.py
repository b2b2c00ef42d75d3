#!/usr/bin/python3
"""Checks the PNG icons rendered from the SVG: one per hicolor size, each a
square image of that size with something drawn in it.

Usage: check_icons.py ICON_DIR SIZE...
"""
import os
import struct
import sys
import zlib


def png_problem(path, size):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return "not a PNG"
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    if (width, height) != (size, size):
        return f"{width}x{height}, not {size}x{size}"
    chunks, at = [], 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            chunks.append(data[at + 8:at + 8 + length])
        at += 12 + length
    pixels = zlib.decompress(b"".join(chunks))
    row = len(pixels) // height
    # Each row starts with its filter byte; a blank image is zeros after it.
    if not any(pixels[r * row + 1:(r + 1) * row].strip(b"\0") for r in range(height)):
        return "blank"
    return None


def main():
    folder, sizes = sys.argv[1], [int(s) for s in sys.argv[2:]]
    failed = False
    for size in sizes:
        path = os.path.join(folder, f"{size}x{size}", "tarnwick.png")
        problem = png_problem(path, size) if os.path.exists(path) else "missing"
        print(f"{path}: {problem or 'ok'}")
        failed |= problem is not None
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
