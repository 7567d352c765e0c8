#!/usr/bin/env python3
"""Writes the program's icons (16, 32 and 48 pixels, 32-bit) into icons/:
the application icon and the four tray variants (running or stopped, for a
light or a dark taskbar). Run it again after changing a colour."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# (file, ring colour, inner colour) as RGB.
ICONS = [
    ("app.ico", (254, 114, 0), (255, 255, 255)),
    ("running_light.ico", (0, 140, 70), (20, 23, 28)),
    ("running_dark.ico", (60, 200, 120), (240, 240, 240)),
    ("stopped_light.ico", (150, 150, 150), (20, 23, 28)),
    ("stopped_dark.ico", (170, 170, 170), (240, 240, 240)),
]


def image(size, ring, inner):
    rows = []
    c = (size - 1) / 2.0
    r_out = size / 2.0 - 0.5
    r_in = r_out * 0.45
    for y in range(size - 1, -1, -1):  # bottom-up
        row = b""
        for x in range(size):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d <= r_in:
                rgb, a = inner, 255
            elif d <= r_out:
                rgb, a = ring, 255
            else:
                rgb, a = (0, 0, 0), 0
            row += bytes((rgb[2], rgb[1], rgb[0], a))
        rows.append(row)
    pixels = b"".join(rows)
    mask_row = ((size + 31) // 32) * 4
    mask = b"\0" * (mask_row * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def ico(ring, inner):
    sizes = [16, 32, 48]
    images = [image(s, ring, inner) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


for name, ring, inner in ICONS:
    with open(os.path.join(HERE, "icons", name), "wb") as f:
        f.write(ico(ring, inner))
