#!/usr/bin/env python3
"""Draws the window icon: a rounded square in the title bar's accent-to-purple gradient with a white
diamond, as 32x32 straight-alpha RGBA (cindral-32.rgba, compiled into the window) and as a PNG to
look at (32x32.png). Anti-aliased by 4x4 supersampling; standard library only."""
import pathlib
import struct
import zlib

SIZE = 32
SAMPLES = 4
ACCENT = (0x81, 0x8C, 0xF8)
PURPLE = (0xC0, 0x84, 0xFC)
RADIUS = 7.0


def inside_rounded_square(x: float, y: float) -> bool:
    # Square from 1 to 31 with corners of RADIUS.
    lo, hi = 1.0, SIZE - 1.0
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + RADIUS), hi - RADIUS)
    cy = min(max(y, lo + RADIUS), hi - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS**2


def inside_diamond(x: float, y: float) -> bool:
    return abs(x - SIZE / 2) + abs(y - SIZE / 2) <= 8.5


def pixel(px: int, py: int) -> tuple[int, int, int, int]:
    square = diamond = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if inside_rounded_square(x, y):
                square += 1
                diamond += inside_diamond(x, y)
    if square == 0:
        return (0, 0, 0, 0)
    t = (px + py) / (2 * (SIZE - 1))  # diagonal gradient, top left to bottom right
    base = [a + (b - a) * t for a, b in zip(ACCENT, PURPLE)]
    share = diamond / square
    rgb = [round(c + (255 - c) * share) for c in base]
    return (*rgb, round(255 * square / SAMPLES**2))


def png(rgba: bytes) -> bytes:
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\0" + rgba[y * SIZE * 4 : (y + 1) * SIZE * 4] for y in range(SIZE))
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def main() -> None:
    rgba = bytes(c for y in range(SIZE) for x in range(SIZE) for c in pixel(x, y))
    here = pathlib.Path(__file__).resolve().parent
    (here / "cindral-32.rgba").write_bytes(rgba)
    (here / "32x32.png").write_bytes(png(rgba))


if __name__ == "__main__":
    main()
