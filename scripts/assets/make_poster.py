#!/usr/bin/python3
"""Draws the splash page's poster and writes splash/poster.jpg.

Run from anywhere: /usr/bin/python3 scripts/assets/make_poster.py
Needs Pillow (Debian python3-pil) and cjpeg (Debian libjpeg-turbo-progs). The output is
the same on every run: all randomness comes from one seeded generator.

The scene, flat-shaded in a low-polygon style: ten colleagues in a row on a lawn, each with
the tool of a trade, in front of a lit two-storey office and a city skyline at sunset. The
bottom of the picture fades to the page's background colour, because the splash page sets
its heading and status line there.

cjpeg writes the baseline, 4:2:0, restart-interval stream; the script then sets the JFIF
density to 72 dpi and adds an Exif and an image-resource segment by hand, since neither
tool writes them in the form the page's picture carries.
"""

import math
import random
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw

REPO = Path(__file__).resolve().parents[2]
OUTPUT = REPO / "splash" / "poster.jpg"

W, H = 1672, 941
SS = 2                  # drawn at twice the size, reduced at the end: smooth polygon edges
HORIZON = 590           # where the skyline meets the lawn
FEET = 772              # where the row of figures stands
JPEG_QUALITY = 92
GRAIN = 12              # peak-to-peak strength of the film grain, in 8-bit levels

BACKDROP = (11, 16, 24)  # the splash page's background, #0b1018
CYAN = (40, 224, 255)

rng = random.Random(0x50F7)
canvas = Image.new("RGB", (W * SS, H * SS), BACKDROP)
draw = ImageDraw.Draw(canvas)


# ---------------------------------------------------------------- drawing helpers

def clamp(v):
    return max(0, min(255, int(round(v))))


def shade(colour, factor):
    return tuple(clamp(c * factor) for c in colour)


def mix(a, b, t):
    return tuple(clamp(x + (y - x) * t) for x, y in zip(a, b))


def poly(points, colour):
    draw.polygon([(x * SS, y * SS) for x, y in points], fill=colour)


def quad(p0, p1, p2, p3, colour, spread=0.06):
    """A quadrilateral as two flat-shaded triangles of slightly different brightness."""
    poly([p0, p1, p2], shade(colour, 1 + spread))
    poly([p0, p2, p3], shade(colour, 1 - spread))


def rect(x0, y0, x1, y1, colour, spread=0.06):
    quad((x0, y0), (x1, y0), (x1, y1), (x0, y1), colour, spread)


def line(points, colour, width):
    draw.line([(x * SS, y * SS) for x, y in points], fill=colour, width=max(1, int(width * SS)), joint="curve")


LIGHT = math.atan2(-0.45, -1.0)   # the setting sun lights things from the left and a little above


def gem(cx, cy, rx, ry, colour, sides=9, spin=0.0, strength=0.22):
    """A low-polygon ellipse: a fan of triangles, each lit by how much it faces the sun."""
    pts = [(cx + rx * math.cos(spin + 2 * math.pi * i / sides),
            cy + ry * math.sin(spin + 2 * math.pi * i / sides)) for i in range(sides)]
    for i in range(sides):
        a = spin + 2 * math.pi * (i + 0.5) / sides
        lit = 1 + strength * math.cos(a - LIGHT)
        poly([(cx, cy), pts[i], pts[(i + 1) % sides]], shade(colour, lit))


def field(x0, y0, x1, y1, cell, colour_at, jitter=0.05):
    """Covers a rectangle with jittered triangles coloured by position: the low-polygon backdrop."""
    cols = int(math.ceil((x1 - x0) / cell))
    rows = int(math.ceil((y1 - y0) / cell))
    grid = []
    for r in range(rows + 1):
        row = []
        for c in range(cols + 1):
            x = x0 + (x1 - x0) * c / cols
            y = y0 + (y1 - y0) * r / rows
            if 0 < c < cols:
                x += rng.uniform(-0.38, 0.38) * cell
            if 0 < r < rows:
                y += rng.uniform(-0.38, 0.38) * cell
            row.append((x, y))
        grid.append(row)
    for r in range(rows):
        for c in range(cols):
            a, b = grid[r][c], grid[r][c + 1]
            d, e = grid[r + 1][c], grid[r + 1][c + 1]
            tris = [(a, b, e), (a, e, d)] if (r + c) % 2 == 0 else [(a, b, d), (b, e, d)]
            for t in tris:
                cx = sum(p[0] for p in t) / 3
                cy = sum(p[1] for p in t) / 3
                poly(t, shade(colour_at(cx, cy), 1 + rng.uniform(-jitter, jitter)))


def gradient(stops, v):
    for (v0, c0), (v1, c1) in zip(stops, stops[1:]):
        if v <= v1:
            return mix(c0, c1, (v - v0) / (v1 - v0) if v1 > v0 else 0)
    return stops[-1][1]


# ---------------------------------------------------------------- sky, sun and city

SUN = (250, 452, 58)
SKY = [(0, (24, 24, 62)), (170, (56, 40, 100)), (320, (150, 66, 116)),
       (440, (236, 116, 92)), (560, (255, 170, 98)), (620, (255, 196, 120))]


def sky_at(x, y):
    base = gradient(SKY, y)
    d = math.hypot(x - SUN[0], (y - SUN[1]) * 1.6)
    glow = max(0.0, 1 - d / 520) ** 2
    return mix(base, (255, 214, 150), glow * 0.75)


def draw_sky():
    field(0, 0, W, HORIZON + 20, 74, sky_at, jitter=0.035)
    cx, cy, r = SUN
    for k, t in ((1.9, 0.18), (1.45, 0.35)):
        gem(cx, cy, r * k, r * k, mix(sky_at(cx, cy - r * k), (255, 226, 170), t), sides=14, strength=0.05)
    gem(cx, cy, r, r, (255, 236, 186), sides=14, spin=0.2, strength=0.08)


def tower(x0, x1, top, base, colour, windows=None, roof=None):
    mid = x0 + (x1 - x0) * 0.42
    quad((x0, top), (mid, top), (mid, base), (x0, base), shade(colour, 1.12), 0.03)
    quad((mid, top), (x1, top), (x1, base), (mid, base), shade(colour, 0.92), 0.03)
    if roof == "spire":
        poly([(x0 + (x1 - x0) * 0.3, top), ((x0 + x1) / 2, top - (x1 - x0) * 0.8), (x1 - (x1 - x0) * 0.3, top)],
             shade(colour, 1.05))
    elif roof == "step":
        inset = (x1 - x0) * 0.22
        quad((x0 + inset, top - 18), (x1 - inset, top - 18), (x1 - inset, top), (x0 + inset, top), colour, 0.05)
    elif roof == "mast":
        line([((x0 + x1) / 2, top), ((x0 + x1) / 2, top - 34)], shade(colour, 0.9), 2)
    if windows:
        lit, chance = windows
        step_x, step_y = 11, 14
        for wy in range(int(top) + 10, int(base) - 8, step_y):
            for wx in range(int(x0) + 6, int(x1) - 8, step_x):
                if rng.random() < chance:
                    rect(wx, wy, wx + 5, wy + 7, shade(lit, rng.uniform(0.75, 1.05)), 0.02)


def near_sun(x, w, h):
    """Keeps the towers in front of the sun low enough that it still shows above them."""
    if x + w > SUN[0] - 1.6 * SUN[2] and x < SUN[0] + 1.6 * SUN[2]:
        return min(h, HORIZON - SUN[1] - 20 + rng.uniform(-20, 0))
    return h


def draw_city():
    x = -30
    while x < W + 30:
        w = rng.uniform(46, 120)
        h = near_sun(x, w, rng.uniform(120, 300))
        haze = mix((118, 66, 118), sky_at(x, HORIZON - h), 0.35)
        tower(x, x + w, HORIZON - h, HORIZON + 4, haze, roof=rng.choice([None, None, "step", "mast", "spire"]))
        x += w + rng.uniform(-10, 14)
    x = -40
    while x < W + 40:
        w = rng.uniform(54, 130)
        h = near_sun(x, w, rng.uniform(70, 230)) * 0.8
        tower(x, x + w, HORIZON - h, HORIZON + 6, (50, 36, 76), windows=((255, 196, 118), 0.28),
              roof=rng.choice([None, None, None, "step", "mast"]))
        x += w + rng.uniform(4, 40)


# ---------------------------------------------------------------- lawn, building, trees

def lawn_at(x, y):
    t = (y - HORIZON) / (H - HORIZON)
    base = gradient([(0, (112, 150, 74)), (0.35, (64, 118, 58)), (0.7, (34, 74, 44)), (1.0, (20, 40, 30))], t)
    warm = max(0.0, 1 - abs(x - SUN[0]) / 900) * max(0.0, 1 - t * 2.5)
    return mix(base, (170, 160, 84), warm * 0.35)


def draw_lawn():
    field(0, HORIZON, W, H, 56, lawn_at, jitter=0.07)


OFFICE = (470, 1140, 436, 642)   # front face: left, right, top, bottom


def logo(cx, cy, s):
    """The product's box mark: a cyan box outline with four coloured dots on its lid."""
    top, right, front, left = (cx, cy - s * 0.55), (cx + s, cy - s * 0.05), (cx, cy + s * 0.45), (cx - s, cy - s * 0.05)
    depth = s * 0.7
    poly([left, front, (front[0], front[1] + depth), (left[0], left[1] + depth)], (18, 44, 60))
    poly([front, right, (right[0], right[1] + depth), (front[0], front[1] + depth)], (14, 32, 46))
    poly([top, right, front, left], (24, 60, 80))
    edges = [[top, right, (right[0], right[1] + depth), (front[0], front[1] + depth),
              (left[0], left[1] + depth), left, top], [left, front, right], [front, (front[0], front[1] + depth)]]
    for e in edges:
        line(e, CYAN, max(1.2, s * 0.09))
    for (u, v), col in zip([(0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)],
                           [(255, 154, 46), (61, 220, 132), (160, 110, 255), (255, 95, 168)]):
        px = top[0] + u * (right[0] - top[0]) + v * (left[0] - top[0])
        py = top[1] + u * (right[1] - top[1]) + v * (left[1] - top[1])
        gem(px, py, s * 0.13, s * 0.08, col, sides=6, strength=0.05)


def window_pane(x0, y0, x1, y1):
    warm = rng.random() < 0.8
    glass = (255, 206, 122) if warm else (170, 214, 255)
    glass = shade(glass, rng.uniform(0.82, 1.0))
    poly([(x0, y0), (x1, y0), (x0, y1)], shade(glass, 1.06))
    poly([(x1, y0), (x1, y1), (x0, y1)], shade(glass, 0.9))
    # A person or a plant seen through some of the windows.
    if rng.random() < 0.35:
        sx = rng.uniform(x0 + 10, x1 - 14)
        dark = shade(glass, 0.55)
        gem(sx + 4, y1 - 30, 6, 7, dark, sides=7, strength=0)
        poly([(sx - 5, y1), (sx - 2, y1 - 22), (sx + 10, y1 - 22), (sx + 13, y1)], dark)


def draw_office():
    x0, x1, top, base = OFFICE
    wall = (214, 196, 184)
    # Right side face, receding to the horizon.
    quad((x1, top), (x1 + 70, top + 16), (x1 + 70, base - 10), (x1, base), (126, 104, 112), 0.04)
    # Front face in vertical strips, lit more on the sun's side.
    strips = 10
    for i in range(strips):
        a = x0 + (x1 - x0) * i / strips
        b = x0 + (x1 - x0) * (i + 1) / strips
        quad((a, top), (b, top), (b, base), (a, base), shade(wall, 1.04 - 0.1 * i / strips), 0.035)
    # Parapet and floor band.
    quad((x0 - 8, top - 16), (x1 + 8, top - 16), (x1 + 8, top + 4), (x0 - 8, top + 4), (92, 84, 98), 0.05)
    quad((x1 + 8, top - 16), (x1 + 74, top + 2), (x1 + 74, top + 18), (x1 + 8, top + 4), (70, 60, 78), 0.03)
    band = top + 104
    quad((x0 - 4, band), (x1 + 4, band), (x1 + 4, band + 14), (x0 - 4, band + 14), (96, 88, 102), 0.05)
    # Rooftop plant.
    for rx, rw, rh in ((x0 + 60, 70, 22), (x1 - 170, 90, 28)):
        rect(rx, top - 16 - rh, rx + rw, top - 16, (86, 80, 96), 0.08)
    # Windows of both floors.
    door_l, door_r = 770, 840
    for y0, y1 in ((top + 22, top + 90), (band + 26, base - 12)):
        x = x0 + 16
        while x + 48 <= x1 - 12:
            if not (x + 48 > door_l - 20 and x < door_r + 20):
                rect(x - 3, y0 - 3, x + 51, y1 + 3, (70, 66, 80), 0.02)
                window_pane(x, y0, x + 48, y1)
            x += 62
    # Windows on the side face, in perspective.
    for k in range(3):
        a = x1 + 8 + k * 21
        for y0, y1 in ((top + 24, top + 88), (band + 26, base - 16)):
            shift = (a - x1) * 16 / 70
            quad((a, y0 + shift), (a + 14, y0 + shift + 3), (a + 14, y1 - shift * 0.5),
                 (a, y1 - shift * 0.5), (226, 176, 110), 0.05)
    # Entrance: canopy, glass doors, the mark above.
    quad((door_l - 26, band + 16), (door_r + 26, band + 16), (door_r + 36, band + 28), (door_l - 36, band + 28),
         (60, 56, 70), 0.06)
    rect(door_l, band + 30, door_r, base, (255, 222, 150), 0.08)
    line([((door_l + door_r) / 2, band + 30), ((door_l + door_r) / 2, base)], (120, 100, 80), 2)
    logo((door_l + door_r) / 2, top + 32, 18)
    # Warm light spilling from the door onto the lawn.
    poly([(door_l - 4, base), (door_r + 4, base), (door_r + 70, base + 60), (door_l - 70, base + 60)], (150, 168, 90))
    poly([(door_l + 6, base), (door_r - 6, base), (door_r + 40, base + 60), (door_l - 40, base + 60)], (172, 176, 104))


def tree(x, base, h, colour):
    line([(x, base), (x, base - h * 0.45)], (74, 52, 44), max(3, h * 0.06))
    layers = 3
    for i in range(layers):
        y_bottom = base - h * (0.3 + 0.2 * i)
        width = h * (0.42 - 0.09 * i)
        apex = y_bottom - h * 0.42
        poly([(x - width, y_bottom), (x, apex), (x, y_bottom + 6)], shade(colour, 1.14))
        poly([(x, apex), (x + width, y_bottom), (x, y_bottom + 6)], shade(colour, 0.84))


def draw_grounds():
    tree(410, 650, 150, (44, 108, 70))
    tree(360, 640, 110, (52, 116, 72))
    tree(1262, 640, 140, (40, 100, 66))
    tree(1320, 648, 104, (50, 112, 70))
    # A few bushes along the facade.
    for bx in range(500, 1120, 90):
        if abs(bx - 805) > 80:
            gem(bx, 646, 24, 12, (46, 104, 60), sides=7, spin=0.3)


# ---------------------------------------------------------------- the figures

SKIN = [(241, 200, 170), (198, 142, 104), (141, 96, 66), (230, 182, 142), (112, 74, 52)]
HAIR = [(40, 30, 26), (92, 58, 34), (190, 150, 90), (24, 22, 26), (150, 74, 44), (110, 110, 116)]


class Body:
    """Where a figure's parts are, so that the tools can be placed in its hands."""

    def __init__(self, cx, feet, scale):
        s = scale
        self.cx, self.feet, self.s = cx, feet, s
        self.head = (cx, feet - 248 * s)
        self.head_r = 25 * s
        self.shoulder_y = feet - 214 * s
        self.waist_y = feet - 118 * s
        self.half_shoulder = 34 * s
        self.half_waist = 26 * s
        self.chest = (cx, feet - 168 * s)

    def left_shoulder(self):
        return (self.cx - self.half_shoulder + 6 * self.s, self.shoulder_y + 8 * self.s)

    def right_shoulder(self):
        return (self.cx + self.half_shoulder - 6 * self.s, self.shoulder_y + 8 * self.s)


def limb(a, b, width, colour):
    """An arm or a leg: a quadrilateral from a to b, split into a lit and a shaded triangle."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    n = math.hypot(dx, dy) or 1
    ox, oy = -dy / n * width / 2, dx / n * width / 2
    quad((a[0] + ox, a[1] + oy), (a[0] - ox, a[1] - oy), (b[0] - ox, b[1] - oy), (b[0] + ox, b[1] + oy),
         colour, 0.08)


def hand(p, body, skin):
    gem(p[0], p[1], 7 * body.s, 7 * body.s, skin, sides=6, strength=0.15)


def draw_figure(cx, look, hold=None, scale=1.0, feet=FEET):
    """One figure: legs, torso, arms, head and hair, then the tool it holds.

    `hold` says where the two hands go (None for a hanging arm) and draws the tool over the arms.
    """
    b = Body(cx, feet, scale)
    s = scale
    skin, hair, shirt, trousers, shoes = look["skin"], look["hair"], look["shirt"], look["trousers"], look["shoes"]
    # Shadow on the grass.
    gem(cx, feet + 2, 46 * s, 9 * s, (28, 58, 36), sides=10, strength=0)
    # Legs and shoes.
    for side in (-1, 1):
        hip = (cx + side * 12 * s, b.waist_y)
        ankle = (cx + side * 14 * s, feet - 12 * s)
        limb(hip, ankle, 21 * s, trousers)
        poly([(ankle[0] - 12 * s + side * 2 * s, feet - 14 * s), (ankle[0] + 12 * s + side * 6 * s, feet - 12 * s),
              (ankle[0] + 13 * s + side * 6 * s, feet), (ankle[0] - 12 * s + side * 2 * s, feet)], shoes)
    # Torso: four facets around the middle line, the sun's side brighter.
    top_l = (cx - b.half_shoulder, b.shoulder_y)
    top_r = (cx + b.half_shoulder, b.shoulder_y)
    bot_l = (cx - b.half_waist, b.waist_y + 6 * s)
    bot_r = (cx + b.half_waist, b.waist_y + 6 * s)
    mid_top, mid_bot, centre = (cx, b.shoulder_y - 2 * s), (cx, b.waist_y + 8 * s), (cx, b.waist_y - 40 * s)
    poly([top_l, mid_top, centre], shade(shirt, 1.12))
    poly([top_l, centre, mid_bot, bot_l], shade(shirt, 1.02))
    poly([mid_top, top_r, centre], shade(shirt, 0.94))
    poly([centre, top_r, bot_r, mid_bot], shade(shirt, 0.84))
    if look.get("jacket"):
        collar = look["collar"]
        poly([(cx - 12 * s, b.shoulder_y), (cx + 12 * s, b.shoulder_y), (cx, b.shoulder_y + 46 * s)], collar)
        poly([(cx - 3 * s, b.shoulder_y + 6 * s), (cx + 3 * s, b.shoulder_y + 6 * s), (cx + 5 * s, b.shoulder_y + 34 * s),
              (cx, b.shoulder_y + 42 * s), (cx - 5 * s, b.shoulder_y + 34 * s)], look["tie"])
        poly([(cx - 13 * s, b.shoulder_y), (cx - 4 * s, b.shoulder_y + 48 * s), (cx - 18 * s, b.shoulder_y + 18 * s)],
             shade(shirt, 1.25))
        poly([(cx + 13 * s, b.shoulder_y), (cx + 4 * s, b.shoulder_y + 48 * s), (cx + 18 * s, b.shoulder_y + 18 * s)],
             shade(shirt, 1.0))
        for by in (b.shoulder_y + 58 * s, b.shoulder_y + 76 * s):
            gem(cx + 2 * s, by, 2.4 * s, 2.4 * s, shade(shirt, 0.6), sides=6, strength=0)
    else:
        poly([(cx - 11 * s, b.shoulder_y), (cx + 11 * s, b.shoulder_y), (cx, b.shoulder_y + 13 * s)], shade(skin, 0.9))
    # Neck and head.
    limb((cx, b.head[1] + 14 * s), (cx, b.shoulder_y + 4 * s), 16 * s, shade(skin, 0.85))
    gem(b.head[0], b.head[1], b.head_r * 0.92, b.head_r, skin, sides=9, spin=0.35, strength=0.2)
    style = look.get("hair_style", "short")
    hx, hy, r = b.head[0], b.head[1], b.head_r
    if style == "long":
        poly([(hx - r * 1.02, hy - r * 0.3), (hx - r * 0.6, hy - r * 1.05), (hx + r * 0.6, hy - r * 1.05),
              (hx + r * 1.02, hy - r * 0.3), (hx + r * 1.15, hy + r * 1.5), (hx + r * 0.7, hy + r * 1.3),
              (hx + r * 0.75, hy - r * 0.35), (hx - r * 0.75, hy - r * 0.35), (hx - r * 0.7, hy + r * 1.3),
              (hx - r * 1.15, hy + r * 1.5)], hair)
    elif style == "bun":
        gem(hx + r * 0.1, hy - r * 1.15, r * 0.42, r * 0.36, hair, sides=7)
        poly([(hx - r * 0.98, hy - r * 0.1), (hx - r * 0.55, hy - r * 1.0), (hx + r * 0.55, hy - r * 1.0),
              (hx + r * 0.98, hy - r * 0.1), (hx + r * 0.6, hy - r * 0.5), (hx - r * 0.6, hy - r * 0.45)], hair)
    elif style != "none":
        poly([(hx - r * 0.98, hy - r * 0.05), (hx - r * 0.75, hy - r * 0.9), (hx - r * 0.1, hy - r * 1.16),
              (hx + r * 0.7, hy - r * 0.95), (hx + r * 0.98, hy - r * 0.1), (hx + r * 0.55, hy - r * 0.55),
              (hx - r * 0.5, hy - r * 0.5)], hair)
        poly([(hx - r * 0.75, hy - r * 0.9), (hx - r * 0.1, hy - r * 1.16), (hx - r * 0.2, hy - r * 0.6)],
             shade(hair, 1.3))
    # Arms: hanging, or bent towards where the tool wants the hands.
    hands = hold(b) if hold else None
    sleeve = look.get("sleeve", shirt)
    for side, shoulder in ((-1, b.left_shoulder()), (1, b.right_shoulder())):
        target = hands[0 if side < 0 else 1] if hands else None
        if target is None:
            elbow = (shoulder[0] + side * 10 * s, shoulder[1] + 50 * s)
            wrist = (shoulder[0] + side * 12 * s, shoulder[1] + 96 * s)
        else:
            wrist = target
            elbow = (shoulder[0] + side * 16 * s, (shoulder[1] + wrist[1]) / 2 + 22 * s)
            if wrist[1] < shoulder[1] + 30 * s:          # a raised hand: the elbow goes out to the side
                elbow = (shoulder[0] + side * 30 * s, shoulder[1] + 30 * s)
        limb(shoulder, elbow, 15 * s, sleeve)
        limb(elbow, wrist, 13 * s, sleeve if look.get("long_sleeves", True) else skin)
        hand(wrist, b, skin)
    if hold and hasattr(hold, "front"):
        hold.front(b)
    return b


# Each tool is drawn by a small class: `__call__` says where the hands go, `front` draws the
# tool over the arms, and some tools stand behind the figure instead.

class Laptop:
    def __call__(self, b):
        x, y, s = b.cx, b.chest[1] + 22 * b.s, b.s
        return [(x - 30 * s, y + 6 * s), (x + 30 * s, y + 6 * s)]

    def front(self, b):
        x, y, s = b.cx, b.chest[1] + 22 * b.s, b.s
        # The lid, seen from behind, above the keyboard half.
        quad((x - 38 * s, y - 40 * s), (x + 38 * s, y - 44 * s), (x + 36 * s, y + 2 * s), (x - 36 * s, y + 4 * s),
             (186, 192, 204), 0.06)
        gem(x, y - 20 * s, 5 * s, 5 * s, (230, 240, 250), sides=6, strength=0)
        line([(x - 38 * s, y - 40 * s), (x + 38 * s, y - 44 * s)], CYAN, 1.6 * s)
        quad((x - 36 * s, y + 4 * s), (x + 36 * s, y + 2 * s), (x + 44 * s, y + 12 * s), (x - 44 * s, y + 14 * s),
             (140, 146, 160), 0.05)
        hand((x - 30 * s, y + 10 * s), b, self.skin)
        hand((x + 30 * s, y + 10 * s), b, self.skin)


class Headset:
    """Drawn after the head: a band over the hair, two ear cups and a microphone boom."""

    def __init__(self, inner):
        self.inner = inner

    def __call__(self, b):
        return self.inner(b)

    def front(self, b):
        self.inner.front(b)
        hx, hy, r, s = b.head[0], b.head[1], b.head_r, b.s
        pts = [(hx + math.cos(a) * r * 1.08, hy - r * 0.1 + math.sin(a) * r * 1.12)
               for a in [math.pi * (1 + i / 8) for i in range(9)]]
        line(pts, (34, 36, 46), 6 * s)
        line(pts[2:7], (70, 76, 92), 2 * s)
        for side in (-1, 1):
            gem(hx + side * r * 1.05, hy + r * 0.05, r * 0.3, r * 0.42, (34, 36, 46), sides=7)
            gem(hx + side * r * 1.12, hy + r * 0.05, r * 0.14, r * 0.24, CYAN, sides=6, strength=0)
        line([(hx - r * 1.0, hy + r * 0.25), (hx - r * 0.7, hy + r * 0.75), (hx - r * 0.2, hy + r * 0.8)],
             (40, 44, 56), 2.4 * s)
        gem(hx - r * 0.15, hy + r * 0.8, 3.5 * s, 3.5 * s, CYAN, sides=6, strength=0)


class ChartTablet:
    def __call__(self, b):
        self.x, self.y = b.cx + 20 * b.s, b.chest[1] - 4 * b.s
        return [(self.x - 26 * b.s, self.y + 30 * b.s), (self.x + 30 * b.s, self.y + 6 * b.s)]

    def front(self, b):
        x, y, s = self.x, self.y, b.s
        quad((x - 36 * s, y - 30 * s), (x + 36 * s, y - 36 * s), (x + 38 * s, y + 26 * s), (x - 34 * s, y + 32 * s),
             (30, 34, 44), 0.05)
        quad((x - 31 * s, y - 25 * s), (x + 31 * s, y - 30 * s), (x + 33 * s, y + 21 * s), (x - 29 * s, y + 27 * s),
             (232, 240, 248), 0.03)
        for i, (h, col) in enumerate([(14, (255, 154, 46)), (24, (61, 220, 132)), (18, (160, 110, 255)),
                                      (34, CYAN)]):
            bx = x - 24 * s + i * 13 * s
            base = y + 20 * s - i * 0.4 * s
            rect(bx, base - h * s, bx + 8 * s, base, col, 0.05)
        line([(x - 24 * s, y + 2 * s), (x - 8 * s, y - 6 * s), (x + 6 * s, y - 2 * s), (x + 24 * s, y - 20 * s)],
             (255, 95, 168), 2.2 * s)
        hand((x - 26 * b.s, y + 30 * b.s), b, self.skin)


class ServerRackAndWrench:
    def behind(self, b):
        s = b.s
        x0, x1 = b.cx - 100 * s, b.cx - 48 * s
        top, base = b.feet - 178 * s, b.feet
        quad((x0, top), (x1, top), (x1, base), (x0, base), (44, 48, 60), 0.04)
        quad((x1, top), (x1 + 14 * s, top + 8 * s), (x1 + 14 * s, base - 4 * s), (x1, base), (30, 32, 42), 0.03)
        y = top + 10 * s
        while y + 14 * s < base - 8 * s:
            rect(x0 + 6 * s, y, x1 - 6 * s, y + 12 * s, (66, 72, 88), 0.05)
            for k in range(3):
                on = rng.random() < 0.7
                col = (61, 220, 132) if on else (255, 154, 46)
                gem(x0 + 13 * s + k * 7 * s, y + 6 * s, 2 * s, 2 * s, col, sides=5, strength=0)
            line([(x1 - 26 * s, y + 6 * s), (x1 - 10 * s, y + 6 * s)], (36, 40, 50), 2 * s)
            y += 16 * s

    def __call__(self, b):
        return [None, (b.cx + 46 * b.s, b.chest[1] + 30 * b.s)]

    def front(self, b):
        s = b.s
        hx, hy = b.cx + 46 * s, b.chest[1] + 30 * s
        # A wrench hanging from the right hand, its open jaw downwards.
        limb((hx, hy - 6 * s), (hx + 6 * s, hy + 58 * s), 7 * s, (176, 184, 196))
        jx, jy = hx + 7 * s, hy + 64 * s
        poly([(jx - 12 * s, jy - 6 * s), (jx + 12 * s, jy - 8 * s), (jx + 14 * s, jy + 10 * s), (jx + 5 * s, jy + 12 * s),
              (jx + 3 * s, jy + 3 * s), (jx - 3 * s, jy + 3 * s), (jx - 5 * s, jy + 12 * s), (jx - 14 * s, jy + 10 * s)],
             (196, 204, 216))
        hand((hx, hy), b, self.skin)


class LayoutSketch:
    def __call__(self, b):
        self.x, self.y = b.cx, b.chest[1] + 6 * b.s
        return [(self.x - 40 * b.s, self.y + 6 * b.s), (self.x + 40 * b.s, self.y + 2 * b.s)]

    def front(self, b):
        x, y, s = self.x, self.y, b.s
        quad((x - 44 * s, y - 38 * s), (x + 42 * s, y - 42 * s), (x + 44 * s, y + 36 * s), (x - 42 * s, y + 40 * s),
             (246, 240, 226), 0.03)
        blue = (52, 110, 210)
        line([(x - 36 * s, y - 30 * s), (x + 36 * s, y - 33 * s)], blue, 3 * s)
        for bx0, by0, bx1, by1 in ((-36, -22, -8, 6), (-2, -22, 36, -8), (-2, -4, 36, 6), (-36, 12, 36, 30)):
            line([(x + bx0 * s, y + by0 * s), (x + bx1 * s, y + by0 * s), (x + bx1 * s, y + by1 * s),
                  (x + bx0 * s, y + by1 * s), (x + bx0 * s, y + by0 * s)], blue, 1.6 * s)
        line([(x - 36 * s, y - 22 * s), (x - 8 * s, y + 6 * s)], blue, 1.2 * s)
        line([(x - 8 * s, y - 22 * s), (x - 36 * s, y + 6 * s)], blue, 1.2 * s)
        line([(x + 38 * s, y - 40 * s), (x + 60 * s, y - 60 * s)], (250, 190, 60), 3 * s)   # a pencil behind it
        hand((x - 40 * s, y + 6 * s), b, self.skin)
        hand((x + 40 * s, y + 2 * s), b, self.skin)


class CoffeeCup:
    """The figure in the brown jacket holds only a cup: the one who runs the place."""

    def __call__(self, b):
        self.p = (b.cx - 40 * b.s, b.chest[1] + 8 * b.s)
        return [self.p, None]

    def front(self, b):
        x, y, s = self.p[0], self.p[1], b.s
        quad((x - 7 * s, y - 20 * s), (x + 9 * s, y - 20 * s), (x + 7 * s, y - 2 * s), (x - 5 * s, y - 2 * s),
             (244, 244, 240), 0.08)
        rect(x - 7 * s, y - 14 * s, x + 9 * s, y - 9 * s, CYAN, 0.02)
        hand((x, y), b, self.skin)


class CameraAndClapper:
    def __call__(self, b):
        s = b.s
        self.cam = (b.cx + 30 * s, b.head[1] + 22 * s)
        self.clap = (b.cx - 44 * s, b.chest[1] + 8 * s)
        return [self.clap, (self.cam[0] + 2 * s, self.cam[1] + 18 * s)]

    def front(self, b):
        s = b.s
        x, y = self.cam
        quad((x - 18 * s, y - 12 * s), (x + 30 * s, y - 14 * s), (x + 30 * s, y + 14 * s), (x - 18 * s, y + 14 * s),
             (34, 36, 44), 0.08)
        rect(x - 10 * s, y - 22 * s, x + 8 * s, y - 12 * s, (46, 48, 58), 0.06)
        gem(x + 30 * s, y, 12 * s, 12 * s, (70, 76, 92), sides=8)
        gem(x + 31 * s, y, 6 * s, 6 * s, (120, 190, 255), sides=8, strength=0.3)
        gem(x - 12 * s, y - 6 * s, 2.5 * s, 2.5 * s, (255, 70, 70), sides=5, strength=0)
        cx, cy = self.clap
        quad((cx - 26 * s, cy - 18 * s), (cx + 26 * s, cy - 18 * s), (cx + 26 * s, cy + 22 * s), (cx - 26 * s, cy + 22 * s),
             (26, 26, 30), 0.04)
        for k in range(3):
            line([(cx - 19 * s, cy - 4 * s + k * 9 * s), (cx + 19 * s, cy - 4 * s + k * 9 * s)], (200, 200, 200), 1 * s)
        # The clapper stick, opened a little, striped black and white.
        p0, p1 = (cx - 26 * s, cy - 20 * s), (cx + 24 * s, cy - 34 * s)
        limb(p0, p1, 9 * s, (240, 240, 240))
        for k in range(4):
            t0, t1 = (k + 0.1) / 4, (k + 0.55) / 4
            a = (p0[0] + (p1[0] - p0[0]) * t0, p0[1] + (p1[1] - p0[1]) * t0)
            c = (p0[0] + (p1[0] - p0[0]) * t1, p0[1] + (p1[1] - p0[1]) * t1)
            limb(a, c, 9 * s, (30, 30, 34))
        hand((cx - 26 * s, cy + 8 * s), b, self.skin)


class TaskBoard:
    def behind(self, b):
        s = b.s
        x0, x1 = b.cx + 36 * s, b.cx + 100 * s      # clear of the neighbour's shoulder
        top, bottom = b.feet - 250 * s, b.feet - 124 * s
        for lx in (x0 + 14 * s, x1 - 14 * s):
            limb((lx, bottom), (lx + (lx - (x0 + x1) / 2) * 0.15, b.feet), 5 * s, (96, 90, 100))
        quad((x0 - 4 * s, top - 4 * s), (x1 + 4 * s, top - 4 * s), (x1 + 4 * s, bottom + 4 * s), (x0 - 4 * s, bottom + 4 * s),
             (150, 150, 160), 0.03)
        quad((x0, top), (x1, top), (x1, bottom), (x0, bottom), (236, 238, 242), 0.02)
        colw = (x1 - x0) / 3
        for c in range(1, 3):
            line([(x0 + c * colw, top + 4 * s), (x0 + c * colw, bottom - 4 * s)], (170, 176, 190), 1.2 * s)
        notes = [(255, 214, 80), (255, 140, 180), (120, 220, 255), (150, 230, 140)]
        counts = [3, 2, 2]
        for c, n in enumerate(counts):
            for k in range(n):
                nx = x0 + c * colw + 3 * s + (k % 2) * 2 * s
                ny = top + 8 * s + k * 34 * s
                rect(nx, ny, nx + colw - 8 * s, ny + 24 * s, notes[(c + k) % 4], 0.05)

    def __call__(self, b):
        return [None, (b.cx + 58 * b.s, b.feet - 226 * b.s)]


class Checklist:
    def __call__(self, b):
        self.x, self.y = b.cx - 6 * b.s, b.chest[1] + 4 * b.s
        return [(self.x - 28 * b.s, self.y + 28 * b.s), (self.x + 26 * b.s, self.y - 8 * b.s)]

    def front(self, b):
        x, y, s = self.x, self.y, b.s
        quad((x - 30 * s, y - 40 * s), (x + 30 * s, y - 40 * s), (x + 32 * s, y + 40 * s), (x - 28 * s, y + 40 * s),
             (150, 104, 62), 0.05)
        quad((x - 25 * s, y - 33 * s), (x + 25 * s, y - 33 * s), (x + 27 * s, y + 35 * s), (x - 23 * s, y + 35 * s),
             (248, 248, 244), 0.02)
        rect(x - 10 * s, y - 44 * s, x + 10 * s, y - 34 * s, (176, 180, 190), 0.05)
        for k in range(4):
            ly = y - 22 * s + k * 15 * s
            done = k < 3
            rect(x - 19 * s, ly - 4 * s, x - 11 * s, ly + 4 * s, (210, 214, 222), 0.0)
            if done:
                line([(x - 20 * s, ly), (x - 16 * s, ly + 5 * s), (x - 9 * s, ly - 7 * s)], (40, 170, 90), 2.2 * s)
            line([(x - 5 * s, ly), (x + 19 * s, ly)], (120, 128, 144), 2 * s)
        hand((x - 28 * s, y + 28 * s), b, self.skin)


class ShieldAndCap:
    def __call__(self, b):
        self.x, self.y = b.cx + 8 * b.s, b.chest[1] + 10 * b.s
        return [(self.x - 30 * b.s, self.y - 4 * b.s), (self.x + 26 * b.s, self.y + 4 * b.s)]

    def front(self, b):
        x, y, s = self.x, self.y, b.s
        outline = [(x - 34 * s, y - 38 * s), (x + 34 * s, y - 38 * s), (x + 32 * s, y + 2 * s), (x + 18 * s, y + 28 * s),
                   (x, y + 42 * s), (x - 18 * s, y + 28 * s), (x - 32 * s, y + 2 * s)]
        poly(outline, (210, 220, 232))
        inner = [(px + (x - px) * 0.14, py + (y - py) * 0.14) for px, py in outline]
        half_l = [inner[0], (x, inner[0][1]), (x, inner[4][1]), inner[5], inner[6]]
        half_r = [(x, inner[1][1]), inner[1], inner[2], inner[3], (x, inner[4][1])]
        poly(half_l, (44, 96, 200))
        poly(half_r, (30, 70, 160))
        line([(x - 12 * s, y), (x - 3 * s, y + 10 * s), (x + 14 * s, y - 12 * s)], (255, 255, 255), 4 * s)
        hx, hy, r = b.head[0], b.head[1], b.head_r
        # The uniform cap: crown, band and peak, with a small badge.
        poly([(hx - r * 1.02, hy - r * 0.35), (hx - r * 0.9, hy - r * 1.05), (hx + r * 0.95, hy - r * 1.1),
              (hx + r * 1.05, hy - r * 0.35)], (28, 40, 84))
        rect(hx - r * 1.02, hy - r * 0.5, hx + r * 1.05, hy - r * 0.28, (16, 22, 44), 0.05)
        poly([(hx - r * 0.95, hy - r * 0.3), (hx + r * 0.95, hy - r * 0.3), (hx + r * 0.7, hy - r * 0.05),
              (hx - r * 0.75, hy - r * 0.05)], (12, 14, 24))
        gem(hx, hy - r * 0.75, r * 0.18, r * 0.2, (250, 200, 70), sides=6, strength=0.1)


class MagnifyingGlass:
    def __call__(self, b):
        self.h = (b.cx + 36 * b.s, b.head[1] + 26 * b.s)
        return [None, self.h]

    def front(self, b):
        s = b.s
        hx, hy = self.h
        cx, cy = hx + 26 * s, hy - 46 * s
        limb((hx - 2 * s, hy + 10 * s), (cx - 14 * s, cy + 22 * s), 8 * s, (110, 66, 40))
        lens = Image.new("L", canvas.size, 0)
        ImageDraw.Draw(lens).ellipse([(cx - 27 * s) * SS, (cy - 27 * s) * SS, (cx + 27 * s) * SS, (cy + 27 * s) * SS],
                                     fill=110)
        canvas.paste((200, 236, 255), mask=lens)
        ring = [(cx + 29 * s * math.cos(2 * math.pi * i / 14), cy + 29 * s * math.sin(2 * math.pi * i / 14))
                for i in range(15)]
        line(ring, (70, 74, 86), 5 * s)
        line([(cx - 12 * s, cy - 8 * s), (cx - 4 * s, cy - 15 * s)], (255, 255, 255), 2.4 * s)
        hand(self.h, b, self.skin)


def with_skin(tool, skin):
    tool.skin = skin
    if isinstance(tool, Headset):
        tool.inner.skin = skin
    return tool


def draw_people():
    looks = [
        dict(skin=SKIN[0], hair=HAIR[4], shirt=(62, 122, 214), trousers=(40, 44, 64), shoes=(30, 28, 30)),
        dict(skin=SKIN[2], hair=HAIR[3], shirt=(230, 112, 64), trousers=(56, 60, 84), shoes=(36, 30, 30),
             hair_style="bun"),
        dict(skin=SKIN[3], hair=HAIR[0], shirt=(90, 100, 112), trousers=(48, 56, 70), shoes=(30, 30, 34),
             sleeve=(90, 100, 112)),
        dict(skin=SKIN[1], hair=HAIR[2], shirt=(152, 86, 200), trousers=(44, 40, 60), shoes=(50, 40, 40),
             hair_style="long"),
        dict(skin=SKIN[0], hair=HAIR[1], shirt=(124, 80, 50), trousers=(52, 46, 44), shoes=(40, 28, 22),
             jacket=True, collar=(244, 244, 240), tie=(170, 40, 52)),
        dict(skin=SKIN[4], hair=HAIR[3], shirt=(36, 36, 42), trousers=(60, 60, 70), shoes=(24, 24, 28)),
        dict(skin=SKIN[3], hair=HAIR[5], shirt=(48, 170, 150), trousers=(46, 50, 70), shoes=(32, 30, 34),
             hair_style="long"),
        dict(skin=SKIN[1], hair=HAIR[0], shirt=(232, 190, 60), trousers=(50, 54, 74), shoes=(30, 30, 30)),
        dict(skin=SKIN[2], hair=HAIR[3], shirt=(34, 52, 100), trousers=(28, 36, 66), shoes=(20, 20, 24),
             hair_style="none"),
        dict(skin=SKIN[0], hair=HAIR[2], shirt=(214, 76, 110), trousers=(44, 46, 60), shoes=(36, 30, 30),
             hair_style="bun"),
    ]
    tools = [Headset(Laptop()), ChartTablet(), ServerRackAndWrench(), LayoutSketch(), CoffeeCup(),
             CameraAndClapper(), TaskBoard(), Checklist(), ShieldAndCap(), MagnifyingGlass()]
    # The centre figure stands before the door; the row is kept inside the part of the picture
    # that a 16:10 window still shows when the page scales the poster to cover it.
    xs = [806 + (i - 4) * 132 for i in range(10)]
    heights = [0.97, 0.94, 1.0, 0.95, 1.06, 0.99, 0.93, 0.98, 1.01, 0.95]
    feet = [FEET + (10 if i == 4 else 0) for i in range(10)]
    # What stands beside a figure (the rack, the board) is behind the whole row.
    for i, tool in enumerate(tools):
        if hasattr(tool, "behind"):
            tool.behind(Body(xs[i], feet[i], heights[i]))
    # Back to front: the figures at the ends first, the one in the centre last and a step forward.
    order = sorted(range(10), key=lambda i: -abs(i - 4.2))
    for i in order:
        draw_figure(xs[i], looks[i], hold=with_skin(tools[i], looks[i]["skin"]), scale=heights[i], feet=feet[i])


# ---------------------------------------------------------------- finishing

def fade_bottom(img):
    """Darkens the lower part towards the page's background, where the page sets its text."""
    ramp = Image.new("L", (1, img.height))
    top, bottom = 700 * SS, 905 * SS
    for y in range(img.height):
        t = min(1.0, max(0.0, (y - top) / (bottom - top)))
        ramp.putpixel((0, y), clamp(255 * 0.94 * t * t * (3 - 2 * t)))
    mask = ramp.resize(img.size)
    return Image.composite(Image.new("RGB", img.size, BACKDROP), img, mask)


def add_grain(img):
    """A fine, seeded film grain: it softens the flat facets and is the same on every run."""
    n = img.width * img.height
    noise_rng = random.Random(941)
    raw = noise_rng.randbytes(n)
    grain = Image.frombytes("L", img.size, raw).point(lambda v: v * GRAIN // 255)
    grain_rgb = Image.merge("RGB", (grain, grain, grain))
    lifted = ImageChops.add(img, grain_rgb)
    return ImageChops.subtract(lifted, Image.new("RGB", img.size, (GRAIN // 2,) * 3))


def render():
    draw_sky()
    draw_city()
    draw_lawn()
    draw_grounds()
    draw_office()
    draw_people()
    img = fade_bottom(canvas).resize((W, H), Image.LANCZOS)
    return add_grain(img)


# ---------------------------------------------------------------- JPEG container

def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def exif_payload():
    """A big-endian TIFF with one IFD: orientation, 72 dpi resolution and the software name."""
    software = b"sorv poster script\0"
    entries = [
        (0x0112, 3, 1, None),          # Orientation: top-left
        (0x011A, 5, 1, "xres"),        # XResolution
        (0x011B, 5, 1, "yres"),        # YResolution
        (0x0128, 3, 1, None),          # ResolutionUnit: inches
        (0x0131, 2, len(software), "software"),
    ]
    ifd_size = 2 + 12 * len(entries) + 4
    data_offset = 8 + ifd_size
    extra = b""
    offsets = {}
    for key, blob in (("xres", struct.pack(">II", 72, 1)), ("yres", struct.pack(">II", 72, 1)),
                      ("software", software)):
        offsets[key] = data_offset + len(extra)
        extra += blob
        if len(extra) % 2:
            extra += b"\0"
    values = {0x0112: 1, 0x0128: 2}
    ifd = struct.pack(">H", len(entries))
    for tag, kind, count, ref in entries:
        if ref is None:
            ifd += struct.pack(">HHIHH", tag, kind, count, values[tag], 0)
        else:
            ifd += struct.pack(">HHII", tag, kind, count, offsets[ref])
    ifd += struct.pack(">I", 0)
    return b"Exif\0\0" + b"MM\0\x2a" + struct.pack(">I", 8) + ifd + extra


def image_resources_payload():
    """Two resource blocks: the resolution info (72 dpi both ways) and a one-record IPTC block."""
    def resource(rid, data):
        block = b"8BIM" + struct.pack(">H", rid) + b"\0\0" + struct.pack(">I", len(data)) + data
        return block + (b"\0" if len(data) % 2 else b"")

    fixed_72 = 72 << 16
    resolution = struct.pack(">IHHIHH", fixed_72, 1, 1, fixed_72, 1, 1)
    iptc = b"\x1c\x02\x00" + struct.pack(">H", 2) + struct.pack(">H", 4)   # record version 4
    return b"Photoshop 3.0\0" + resource(0x03ED, resolution) + resource(0x0404, iptc)


def finish_jpeg(stream):
    """Sets the JFIF density to 72 dpi and places the Exif and image-resource segments after it."""
    if stream[:2] != b"\xff\xd8" or stream[2:4] != b"\xff\xe0" or stream[6:11] != b"JFIF\0":
        raise SystemExit("cjpeg did not start its output with a JFIF segment")
    app0_len = struct.unpack(">H", stream[4:6])[0]
    app0 = bytearray(stream[2:4 + app0_len])
    app0[9:11] = b"\x01\x01"                        # version 1.01
    app0[11] = 1                                    # density in dots per inch
    app0[12:16] = struct.pack(">HH", 72, 72)
    rest = stream[4 + app0_len:]
    return (stream[:2] + bytes(app0) + segment(0xE1, exif_payload()) + segment(0xED, image_resources_payload())
            + rest)


def encode(img):
    with tempfile.TemporaryDirectory() as tmp:
        ppm = Path(tmp) / "poster.ppm"
        img.save(ppm)
        result = subprocess.run(
            ["cjpeg", "-quality", str(JPEG_QUALITY), "-sample", "2x2,1x1,1x1", "-restart", "1",
             "-optimize", str(ppm)],
            check=True, stdout=subprocess.PIPE)
    return finish_jpeg(result.stdout)


def main():
    data = encode(render())
    OUTPUT.parent.mkdir(parents=True, exist_ok=True)
    OUTPUT.write_bytes(data)
    print(f"splash/poster.jpg: {W} x {H}, {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
