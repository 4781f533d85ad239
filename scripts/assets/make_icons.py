#!/usr/bin/python3
"""Draws the application icon and writes every icon file the build and the packages use.

Run from anywhere: /usr/bin/python3 scripts/assets/make_icons.py
Needs Pillow (Debian python3-pil). The output is the same on every run.

The artwork is a dark rounded square with a cyan outline of a box seen from above at an
angle; the box's top is split into four quarters, each with a coloured dot. Each size is
drawn on its own at eight times its size and then reduced, so that small sizes get strokes
thick enough to survive the reduction instead of a blurred copy of the big picture.

The ICO and ICNS containers are written here rather than by Pillow, because the Windows
resource script needs exactly six PNG-stored images in a fixed order.
"""

import io
import struct
import sys
from pathlib import Path

from PIL import Image, ImageDraw

REPO = Path(__file__).resolve().parents[2]
ICONS = REPO / "icons"

BACKGROUND = (11, 16, 24, 255)        # the splash page's background, #0b1018
RIM = (28, 38, 52, 255)               # a faint edge so the square stays visible on dark desktops
CYAN = (40, 224, 255, 255)            # the page's accent colour, #28e0ff


def tint(amount):
    """The background with a little cyan in it, as an opaque colour (faces must not let the desktop through)."""
    return tuple(round(b + (c - b) * amount) for b, c in zip(BACKGROUND[:3], CYAN[:3])) + (255,)


TOP_FILL = tint(0.16)
LEFT_FILL = tint(0.09)
RIGHT_FILL = tint(0.04)
DOTS = [
    (255, 154, 46, 255),   # orange
    (61, 220, 132, 255),   # green
    (160, 110, 255, 255),  # violet
    (255, 95, 168, 255),   # pink
]

ICO_SIZES = [16, 24, 32, 48, 64, 256]
SUPERSAMPLE = 8

# The box in unit coordinates (0..1): the top face as a rhombus, the sides hang below it.
TOP = (0.50, 0.17)
RIGHT = (0.83, 0.355)
FRONT = (0.50, 0.54)
LEFT = (0.17, 0.355)
DEPTH = 0.29


def on_top(u, v):
    """A point of the top face: u runs from the back corner to the right corner, v to the left."""
    return (TOP[0] + u * (RIGHT[0] - TOP[0]) + v * (LEFT[0] - TOP[0]),
            TOP[1] + u * (RIGHT[1] - TOP[1]) + v * (LEFT[1] - TOP[1]))


def down(p):
    return (p[0], p[1] + DEPTH)


def draw_icon(size):
    big = size * SUPERSAMPLE
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)

    def px(p):
        return (p[0] * big, p[1] * big)

    # Strokes never get thinner than about one output pixel, whatever the size.
    stroke = max(0.03 * size, 1.15) * SUPERSAMPLE
    inner = max(0.018 * size, 0.8) * SUPERSAMPLE
    stroke_i, inner_i = int(round(stroke)), int(round(inner))

    margin = 0.03 * big
    radius = 0.21 * big
    d.rounded_rectangle([margin, margin, big - margin, big - margin], radius=radius,
                        fill=BACKGROUND, outline=RIM, width=max(1, int(0.012 * big)))

    top_face = [px(TOP), px(RIGHT), px(FRONT), px(LEFT)]
    left_face = [px(LEFT), px(FRONT), px(down(FRONT)), px(down(LEFT))]
    right_face = [px(FRONT), px(RIGHT), px(down(RIGHT)), px(down(FRONT))]
    d.polygon(left_face, fill=LEFT_FILL)
    d.polygon(right_face, fill=RIGHT_FILL)
    d.polygon(top_face, fill=TOP_FILL)

    # The quarters of the lid: lines joining the midpoints of opposite edges.
    d.line([px(on_top(0.5, 0.0)), px(on_top(0.5, 1.0))], fill=CYAN, width=inner_i)
    d.line([px(on_top(0.0, 0.5)), px(on_top(1.0, 0.5))], fill=CYAN, width=inner_i)

    outline = [px(TOP), px(RIGHT), px(down(RIGHT)), px(down(FRONT)), px(down(LEFT)), px(LEFT), px(TOP)]
    d.line(outline, fill=CYAN, width=stroke_i, joint="curve")
    d.line([px(LEFT), px(FRONT), px(RIGHT)], fill=CYAN, width=stroke_i, joint="curve")
    d.line([px(FRONT), px(down(FRONT))], fill=CYAN, width=stroke_i)
    for corner in (TOP, RIGHT, down(RIGHT), down(FRONT), down(LEFT), LEFT, FRONT):
        x, y = px(corner)
        r = stroke / 2
        d.ellipse([x - r, y - r, x + r, y + r], fill=CYAN)

    # One dot per quarter, squashed like the lid it lies on.
    rx = max(0.05 * size, 1.3) * SUPERSAMPLE
    ry = rx * 0.62
    for (u, v), colour in zip([(0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)], DOTS):
        x, y = px(on_top(u, v))
        d.ellipse([x - rx, y - ry, x + rx, y + ry], fill=colour)

    return img.resize((size, size), Image.LANCZOS)


def png_bytes(img):
    buf = io.BytesIO()
    img.save(buf, format="PNG", optimize=True)
    return buf.getvalue()


def ico_bytes(pngs):
    """An ICO directory whose images are stored as PNG, in the order given."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = len(header) + 16 * len(pngs)
    entries, blobs = b"", b""
    for size, data in pngs:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def icns_bytes(pngs_by_size):
    """An ICNS file with PNG entries for the plain and the double-density sizes."""
    kinds = [("icp4", 16), ("ic11", 32), ("icp5", 32), ("ic12", 64), ("icp6", 64),
             ("ic07", 128), ("ic13", 256), ("ic08", 256)]
    body = b""
    for kind, size in kinds:
        data = pngs_by_size[size]
        body += kind.encode("ascii") + struct.pack(">I", 8 + len(data)) + data
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    ICONS.mkdir(parents=True, exist_ok=True)
    pngs = {size: png_bytes(draw_icon(size)) for size in sorted(set(ICO_SIZES + [128]))}

    written = []

    def write(name, data):
        (ICONS / name).write_bytes(data)
        written.append((name, len(data)))

    for size in ICO_SIZES:
        write(f"icon-{size}.png", pngs[size])
    write("32x32.png", pngs[32])
    write("128x128.png", pngs[128])
    write("128x128@2x.png", pngs[256])
    ico = ico_bytes([(size, pngs[size]) for size in ICO_SIZES])
    write("app.ico", ico)
    write("icon.ico", ico)
    write("icon.icns", icns_bytes(pngs))

    for name, length in written:
        print(f"icons/{name}: {length} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
