#!/usr/bin/env python3
"""Draws Ledra's pictures and writes them as PNG files into res/.

    python3 res/tools/draw_images.py [output folder]

Standard library only, and deterministic: the same script always writes the same bytes.
Shapes are filled hard at a supersampled resolution and averaged down, which gives the
anti-aliased edges. The toolbar instead keeps the colour that covers most of each pixel,
so it stays within the 16-colour palette.
"""

import math
import os
import struct
import sys
import zlib

# ---------------------------------------------------------------------------------------
# PNG writing

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
COLOUR_TYPE_RGB = 2
COLOUR_TYPE_INDEXED = 3
COLOUR_TYPE_RGBA = 6


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, colour_type, bit_depth, rows, palette=None):
    """rows: one bytes object per scanline, already packed for the colour type."""
    raw = b"".join(b"\x00" + row for row in rows)  # filter type 0 (none) on every line
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, 0)
    data = PNG_SIGNATURE + png_chunk(b"IHDR", header)
    if palette is not None:
        data += png_chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    data += png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


# ---------------------------------------------------------------------------------------
# Shapes. Coordinates are in output pixels: (0,0) is the top-left corner of the image,
# pixel (i,j) covers [i,i+1) x [j,j+1). Every shape answers which x intervals it covers
# on a horizontal line, which is all a scanline fill needs.


class Polygon:
    """One or more closed contours, filled with the even-odd rule (so a contour inside
    another one cuts a hole)."""

    def __init__(self, *contours):
        self.edges = []
        ys = []
        for contour in contours:
            for k in range(len(contour)):
                (x0, y0), (x1, y1) = contour[k], contour[(k + 1) % len(contour)]
                if y0 != y1:
                    self.edges.append((x0, y0, x1, y1))
                ys += [y0, y1]
        self.top, self.bottom = min(ys), max(ys)

    def spans(self, y):
        xs = []
        for x0, y0, x1, y1 in self.edges:
            if (y0 <= y < y1) or (y1 <= y < y0):
                xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
        xs.sort()
        return [(xs[k], xs[k + 1]) for k in range(0, len(xs) - 1, 2)]


class Disc:
    def __init__(self, cx, cy, r):
        self.cx, self.cy, self.r = cx, cy, r
        self.top, self.bottom = cy - r, cy + r

    def spans(self, y):
        d = self.r * self.r - (y - self.cy) ** 2
        if d <= 0:
            return []
        h = math.sqrt(d)
        return [(self.cx - h, self.cx + h)]


class Ring:
    def __init__(self, cx, cy, r_outer, r_inner):
        self.outer, self.inner = Disc(cx, cy, r_outer), Disc(cx, cy, r_inner)
        self.top, self.bottom = self.outer.top, self.outer.bottom

    def spans(self, y):
        outer = self.outer.spans(y)
        inner = self.inner.spans(y)
        if not outer:
            return []
        if not inner:
            return outer
        (a, b), (c, d) = outer[0], inner[0]
        return [(a, c), (d, b)]


class Union:
    """Several shapes painted as one, so a translucent paint does not darken overlaps."""

    def __init__(self, *shapes):
        self.shapes = shapes
        self.top = min(s.top for s in shapes)
        self.bottom = max(s.bottom for s in shapes)

    def spans(self, y):
        merged = []
        for a, b in sorted(sp for s in self.shapes for sp in s.spans(y)):
            if merged and a <= merged[-1][1]:
                merged[-1] = (merged[-1][0], max(merged[-1][1], b))
            else:
                merged.append((a, b))
        return merged


def rect(x0, y0, x1, y1):
    return Polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def arc_points(cx, cy, r, a0, a1, steps=48):
    """Points on a circle from angle a0 to a1 (degrees, 0 = right, 90 = down)."""
    return [
        (cx + r * math.cos(math.radians(a0 + (a1 - a0) * k / steps)),
         cy + r * math.sin(math.radians(a0 + (a1 - a0) * k / steps)))
        for k in range(steps + 1)
    ]


def rounded_rect(x0, y0, x1, y1, r):
    if r <= 0:
        return rect(x0, y0, x1, y1)
    pts = (arc_points(x1 - r, y0 + r, r, -90, 0, 12) + arc_points(x1 - r, y1 - r, r, 0, 90, 12)
           + arc_points(x0 + r, y1 - r, r, 90, 180, 12)
           + arc_points(x0 + r, y0 + r, r, 180, 270, 12))
    return Polygon(pts)


def segment(p, q, width, round_caps=True):
    """A straight stroke from p to q."""
    (x0, y0), (x1, y1) = p, q
    length = math.hypot(x1 - x0, y1 - y0)
    nx, ny = -(y1 - y0) / length * width / 2, (x1 - x0) / length * width / 2
    body = Polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny),
                    (x0 - nx, y0 - ny)])
    if not round_caps:
        return body
    return Union(body, Disc(x0, y0, width / 2), Disc(x1, y1, width / 2))


def polyline(points, width):
    """A stroke through the points with round joins and caps."""
    return Union(*[segment(points[k], points[k + 1], width) for k in range(len(points) - 1)])


def outline(points, width):
    """The closed border of a polygon, as a stroke of the given width along its edges."""
    return polyline(points + [points[0]], width)


def arc_band(cx, cy, r_outer, r_inner, a0, a1):
    """The part of a ring between two angles (degrees, 0 = right, 90 = down)."""
    return Polygon(arc_points(cx, cy, r_outer, a0, a1) + arc_points(cx, cy, r_inner, a1, a0))


# ---------------------------------------------------------------------------------------
# Canvas


def lerp(a, b, t):
    return tuple(a[k] + (b[k] - a[k]) * t for k in range(len(a)))


def ramp(stops, t):
    """Colour at t in [0,1] along stops [(position, colour), ...]."""
    t = min(max(t, 0.0), 1.0)
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return lerp(c0, c1, (t - p0) / (p1 - p0) if p1 > p0 else 0.0)
    return stops[-1][1]


def radial(cx, cy, radius, stops):
    """A paint that changes with the distance from (cx, cy)."""
    return lambda x, y: ramp(stops, math.hypot(x - cx, y - cy) / radius)


def linear(x0, y0, x1, y1, stops):
    """A paint that changes along the line from (x0, y0) to (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    d2 = dx * dx + dy * dy
    return lambda x, y: ramp(stops, ((x - x0) * dx + (y - y0) * dy) / d2)


class Canvas:
    """width x height units drawn at scale output pixels per unit (2 for the @2x pictures),
    each output pixel held as ss x ss samples (RGBA, alpha 0..1). Shapes are given in units."""

    def __init__(self, width, height, ss, scale=1):
        self.width, self.height, self.ss = width * scale, height * scale, ss
        self.unit = ss * scale  # samples per unit
        self.samples = [[None] * (self.width * ss) for _ in range(self.height * ss)]  # None: empty

    def fill(self, shape, paint):
        """paint: (r,g,b), (r,g,b,alpha) or a function (x,y) -> colour."""
        ss, unit = self.ss, self.unit
        j0 = max(0, math.floor(shape.top * unit - 0.5))
        j1 = min(self.height * ss - 1, math.ceil(shape.bottom * unit))
        width = self.width * ss
        uniform = not callable(paint)
        if uniform and len(paint) == 3:
            paint = (paint[0], paint[1], paint[2], 1.0)
        for j in range(j0, j1 + 1):
            y = (j + 0.5) / unit
            row = self.samples[j]
            for xa, xb in shape.spans(y):
                i0 = max(0, math.ceil(xa * unit - 0.5))
                i1 = min(width, math.ceil(xb * unit - 0.5))
                if i1 <= i0:
                    continue
                if uniform and paint[3] >= 1.0:
                    row[i0:i1] = [paint] * (i1 - i0)
                    continue
                for i in range(i0, i1):
                    colour = paint if uniform else paint((i + 0.5) / unit, y)
                    if len(colour) == 3:
                        colour = (colour[0], colour[1], colour[2], 1.0)
                    row[i] = over(colour, row[i])

    def pixels(self):
        """Averaged pixels, row by row: (premultiplied r, g, b, alpha), alpha 0..1."""
        ss, n = self.ss, self.ss * self.ss
        out = []
        for py in range(self.height):
            line = []
            block_rows = self.samples[py * ss:(py + 1) * ss]
            for px in range(self.width):
                r = g = b = a = 0.0
                for row in block_rows:
                    for s in row[px * ss:(px + 1) * ss]:
                        if s is not None:
                            r += s[0] * s[3]
                            g += s[1] * s[3]
                            b += s[2] * s[3]
                            a += s[3]
                line.append((r / n, g / n, b / n, a / n))
            out.append(line)
        return out

    def majority(self, background):
        """Per pixel, the colour that covers the most samples (empty samples count as the
        background). Keeps hard edges and never mixes colours."""
        ss = self.ss
        out = []
        for py in range(self.height):
            line = []
            block_rows = self.samples[py * ss:(py + 1) * ss]
            for px in range(self.width):
                counts = {}
                for row in block_rows:
                    for s in row[px * ss:(px + 1) * ss]:
                        key = background if s is None else s[:3]
                        counts[key] = counts.get(key, 0) + 1
                line.append(max(counts.items(), key=lambda kv: (kv[1], kv[0] != background))[0])
            out.append(line)
        return out


def over(src, dst):
    if dst is None or src[3] >= 1.0:
        return src
    a = src[3] + dst[3] * (1 - src[3])
    if a <= 0:
        return None
    return tuple((src[k] * src[3] + dst[k] * dst[3] * (1 - src[3])) / a for k in range(3)) + (a,)


# ---------------------------------------------------------------------------------------
# Row images: 16 x 16 each, 24-bit, magenta for transparent.

ROW_SS = 16
MAGENTA = (255, 0, 255)
# Edge pixels are blended towards this instead of the key colour, so no pink fringes.
ROW_EDGE_BLEND = (240, 240, 240)
# Pixels covered less than this become transparent.
ROW_KEY_THRESHOLD = 0.3

GREEN_LIGHT = (190, 250, 170)
GREEN_MID = (60, 185, 50)
GREEN_DARK = (20, 120, 20)
GREEN_EDGE = (0, 85, 0)
GREY_LIGHT = (250, 250, 250)
GREY_MID = (170, 170, 170)
GREY_DARK = (110, 110, 110)
GREY_EDGE = (70, 70, 70)
RED_LIGHT = (255, 150, 140)
RED_MID = (225, 30, 25)
RED_DARK = (170, 0, 0)
RED_EDGE = (110, 0, 0)
WHITE = (255, 255, 255)


def ball(canvas, light, mid, dark, edge):
    canvas.fill(Disc(8, 8, 7), edge)
    canvas.fill(Disc(8, 8, 6.1), radial(6.2, 5.6, 9.0, [(0, light), (0.45, mid), (1, dark)]))


def row_tick(c):
    points = [(2.8, 8.4), (6.3, 11.9), (13.2, 4.0)]
    c.fill(polyline(points, 4.4), GREEN_EDGE)
    c.fill(polyline(points, 2.6), linear(0, 4, 0, 13, [(0, GREEN_MID), (1, GREEN_DARK)]))


def row_grey_ball(c):
    ball(c, GREY_LIGHT, GREY_MID, GREY_DARK, GREY_EDGE)


def row_no_entry(c):
    c.fill(Disc(8, 8, 7.3), RED_EDGE)
    c.fill(Disc(8, 8, 6.4),
           radial(6.0, 5.0, 10.0, [(0, RED_LIGHT), (0.45, RED_MID), (1, RED_DARK)]))
    c.fill(rounded_rect(3.5, 6.5, 12.5, 9.5, 0.6), RED_EDGE)
    c.fill(rect(4, 7, 12, 9), WHITE)


def row_green_ball(c):
    ball(c, GREEN_LIGHT, GREEN_MID, GREEN_DARK, GREEN_EDGE)


def row_plug(c):
    metal = linear(0, 0, 16, 0, [(0, (235, 235, 235)), (1, (140, 140, 140))])
    prongs = [(4.5, 1.0, 6.5, 5.5), (9.5, 1.0, 11.5, 5.5)]
    for x0, y0, x1, y1 in prongs:
        c.fill(rect(x0 - 0.5, y0 - 0.5, x1 + 0.5, y1), GREY_EDGE)
    for x0, y0, x1, y1 in prongs:
        c.fill(rect(x0, y0, x1, y1), metal)
    body = [(2.5, 5.0), (13.5, 5.0), (13.5, 9.5), (10.5, 12.5), (5.5, 12.5), (2.5, 9.5)]
    c.fill(segment((8, 12), (8, 16), 3.4, round_caps=False), GREY_EDGE)
    c.fill(segment((8, 12), (8, 16), 1.8, round_caps=False), (90, 90, 90))
    c.fill(Union(Polygon(body), outline(body, 1.6)), RED_EDGE)
    c.fill(Polygon([(3.3, 5.8), (12.7, 5.8), (12.7, 9.2), (10.2, 11.7), (5.8, 11.7),
                    (3.3, 9.2)]),
           linear(3, 0, 13, 0, [(0, RED_LIGHT), (0.35, RED_MID), (1, RED_DARK)]))


def row_arrow(c):
    cx, cy, radius, width, edge = 10.0, 13.3, 7.0, 3.0, 0.9
    head = [(9.2, 0.9), (14.9, 6.3), (9.2, 11.7)]
    band = arc_band(cx, cy, radius + width / 2, radius - width / 2, 180, 271)
    tail = Disc(cx - radius, cy, width / 2)
    c.fill(Union(Polygon(head), outline(head, 2 * edge),
                 arc_band(cx, cy, radius + width / 2 + edge, radius - width / 2 - edge, 180, 271),
                 Disc(cx - radius, cy, width / 2 + edge)), GREEN_EDGE)
    c.fill(Union(Polygon(head), band, tail),
           linear(0, 2, 0, 14, [(0, GREEN_LIGHT), (0.35, GREEN_MID), (1, GREEN_DARK)]))


AMBER_LIGHT = (255, 230, 140)
AMBER_MID = (245, 175, 30)
AMBER_DARK = (190, 110, 0)
AMBER_EDGE = (110, 60, 0)
WOOD = (240, 205, 160)
GRAPHITE = (60, 60, 60)


def row_pencil(c):
    """A line that differs from an earlier state of the log: a pencil across the square, its
    point at the lower left."""
    tip, end = (2.2, 13.8), (13.6, 2.4)
    dx, dy = (end[0] - tip[0]), (end[1] - tip[1])
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length  # along the pencil
    nx, ny = -uy, ux  # across it

    def at(along, across):
        return (tip[0] + ux * along + nx * across, tip[1] + uy * along + ny * across)

    half, cone, band = 2.6, 4.2, 13.0
    body = [at(cone, -half), at(band, -half), at(band, half), at(cone, half)]
    point = [at(0, 0), at(cone, -half), at(cone, half)]
    cap = [at(band, -half), at(length, -half), at(length, half), at(band, half)]
    c.fill(Union(Polygon(body), Polygon(point), Polygon(cap),
                 outline(body + [at(length, half), at(length, -half)], 1.4), outline(point, 1.4)),
           AMBER_EDGE)
    c.fill(Polygon([at(cone, -half + 0.7), at(band, -half + 0.7), at(band, half - 0.7),
                    at(cone, half - 0.7)]),
           linear(*at(0, -half), *at(0, half), [(0, AMBER_LIGHT), (0.5, AMBER_MID),
                                                 (1, AMBER_DARK)]))
    c.fill(Polygon([at(0.9, 0), at(cone - 0.2, -half + 0.8), at(cone - 0.2, half - 0.8)]), WOOD)
    c.fill(Polygon([at(0, 0), at(1.8, -0.8), at(1.8, 0.8)]), GRAPHITE)
    c.fill(Polygon([at(band + 0.6, -half + 0.7), at(length - 0.5, -half + 0.7),
                    at(length - 0.5, half - 0.7), at(band + 0.6, half - 0.7)]),
           linear(*at(0, -half), *at(0, half), [(0, RED_LIGHT), (1, RED_MID)]))


# Images 0 to 2 are the line status; 8 marks a line changed against a seal, a copy or the log as
# last seen.
ROW_IMAGES = [row_tick, row_grey_ball, row_no_entry, row_grey_ball, row_no_entry,
              row_green_ball, row_plug, row_arrow, row_pencil]


def keyed_rgb(pixel):
    r, g, b, a = pixel
    if a < ROW_KEY_THRESHOLD:
        return MAGENTA
    colour = tuple(round(min(255.0, c + (1 - a) * e)) for c, e in zip((r, g, b), ROW_EDGE_BLEND))
    return (254, 0, 254) if colour == MAGENTA else colour  # a drawn pixel is never transparent


def write_rows(folder, scale=1):
    """rows.png, or at scale 2 rows@2x.png: the same drawings with twice the pixels."""
    size = 16 * scale
    strips = []
    for draw in ROW_IMAGES:
        canvas = Canvas(16, 16, ROW_SS // scale, scale)
        draw(canvas)
        strips.append(canvas.pixels())
    rows = []
    for y in range(size):
        line = bytearray()
        for image in strips:
            for pixel in image[y]:
                line += bytes(keyed_rgb(pixel))
        rows.append(bytes(line))
    write_png(os.path.join(folder, scaled_name("rows", scale)), size * len(strips), size,
              COLOUR_TYPE_RGB, 8, rows)


def scaled_name(name, scale):
    return "%s.png" % name if scale == 1 else "%s@%dx.png" % (name, scale)


# ---------------------------------------------------------------------------------------
# Toolbar images: 16 x 16 each in the standard 16-colour palette, light grey for the
# button face.

TOOLBAR_SS = 8
VGA_PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = VGA_PALETTE[:8]
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, BRIGHT_WHITE = VGA_PALETTE[8:]
BUTTON_FACE = SILVER


def boxed(c, x0, y0, x1, y1, fill, edge=BLACK):
    """A rectangle with a one-pixel border; x1 and y1 are exclusive pixel edges."""
    c.fill(rect(x0, y0, x1, y1), edge)
    c.fill(rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1), fill)


def text_lines(c, x0, x1, ys, colour):
    for y in ys:
        c.fill(rect(x0, y, x1, y + 1), colour)


def page(c, x0, y0, x1, y1, lines):
    """A white page with a folded top-right corner and lines of text."""
    fold = 3
    shape = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    inner = [(x0 + 1, y0 + 1), (x1 - fold - 0.5, y0 + 1), (x1 - 1, y0 + fold + 0.5),
             (x1 - 1, y1 - 1), (x0 + 1, y1 - 1)]
    c.fill(Polygon(shape), BLACK)
    c.fill(Polygon(inner), BRIGHT_WHITE)
    c.fill(Polygon([(x1 - fold - 1, y0), (x1 - fold, y0), (x1 - fold, y0 + fold),
                    (x1, y0 + fold), (x1, y0 + fold + 1), (x1 - fold - 1, y0 + fold + 1)]),
           BLACK)
    text_lines(c, x0 + 2, x1 - 2, lines, NAVY)


def tool_open(c):
    # The folder's back with its tab, then the front flap swung open.
    c.fill(Polygon([(0, 2), (5, 2), (6, 3), (13, 3), (13, 13), (0, 13)]), BLACK)
    c.fill(Polygon([(1, 3), (4.6, 3), (5.6, 4), (12, 4), (12, 12), (1, 12)]), OLIVE)
    flap = [(1, 14), (4.5, 7), (16, 7), (12.5, 14)]
    c.fill(Union(Polygon(flap), outline(flap, 1.0)), BLACK)
    c.fill(Polygon([(2.6, 13), (5.2, 8), (14.4, 8), (11.8, 13)]), YELLOW)


def tool_cut(c):
    c.fill(segment((5.5, 9.5), (12, 0.5), 1.5), GREY)
    c.fill(segment((10.5, 9.5), (4, 0.5), 1.5), BLACK)
    c.fill(rect(7, 5, 9, 6), BLACK)  # the pivot
    for cx in (3.5, 12.5):  # centred on pixel centres, so the rings come out symmetric
        c.fill(Ring(cx, 12.5, 3.2, 1.6), NAVY)


def tool_copy(c):
    page(c, 1, 1, 10, 11, [4, 6, 8])
    page(c, 6, 5, 15, 16, [8, 10, 12, 14])


def tool_paste(c):
    boxed(c, 1, 2, 12, 15, OLIVE)
    boxed(c, 4, 1, 9, 4, SILVER)
    c.fill(rect(5, 1, 8, 2), BLACK)
    page(c, 6, 5, 16, 16, [8, 10, 12, 14])


def tool_print(c):
    boxed(c, 4, 1, 12, 8, BRIGHT_WHITE)  # paper going in
    text_lines(c, 5, 11, [3, 5], GREY)
    boxed(c, 1, 7, 15, 14, SILVER)
    c.fill(rect(2, 8, 14, 9), BRIGHT_WHITE)
    c.fill(rect(2, 12, 14, 13), GREY)
    c.fill(rect(11, 10, 13, 11), LIME)  # power light
    boxed(c, 3, 13, 13, 16, BRIGHT_WHITE)  # paper coming out


def pixel_art(c, rows, colour):
    """Fills the pixels marked 'X' in rows of text, one character per pixel."""
    for y, row in enumerate(rows):
        for x, mark in enumerate(row):
            if mark == "X":
                c.fill(rect(x, y, x + 1, y + 1), colour)


def tool_about(c):
    # A bold question mark is clearer drawn pixel by pixel than as a thin arc.
    pixel_art(c, [
        "",
        ".....XXXXXX",
        "....XXXXXXXX",
        "...XXX....XXX",
        "...XXX....XXX",
        "..........XXX",
        ".........XXX",
        "........XXX",
        ".......XXX",
        ".......XX",
        ".......XX",
        "",
        ".......XX",
        ".......XX",
    ], NAVY)


TOOLBAR_IMAGES = [tool_open, tool_cut, tool_copy, tool_paste, tool_print, tool_about]


def write_toolbar(folder, scale=1):
    """toolbar.png, or at scale 2 toolbar@2x.png."""
    size = 16 * scale
    strips = []
    for draw in TOOLBAR_IMAGES:
        canvas = Canvas(16, 16, TOOLBAR_SS // scale, scale)
        draw(canvas)
        strips.append(canvas.majority(BUTTON_FACE))
    index = {colour: k for k, colour in enumerate(VGA_PALETTE)}
    rows = []
    for y in range(size):
        indices = [index[pixel] for image in strips for pixel in image[y]]
        rows.append(bytes((indices[k] << 4) | indices[k + 1] for k in range(0, len(indices), 2)))
    write_png(os.path.join(folder, scaled_name("toolbar", scale)), size * len(strips), size,
              COLOUR_TYPE_INDEXED, 4, rows, VGA_PALETTE)


# ---------------------------------------------------------------------------------------
# Application icon: a blue list sheet with a green tick, drawn on a 64-unit grid and
# scaled; at small sizes the sheet's lines snap to whole pixels so they stay sharp.

ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
ICON_GRID = 64.0

SHEET_BORDER = (25, 75, 160)
SHEET_HEADER_TOP = (80, 150, 235)
SHEET_HEADER_BOTTOM = (35, 100, 200)
SHEET_PAPER_TOP = (255, 255, 255)
SHEET_PAPER_BOTTOM = (220, 235, 252)
SHEET_LINE = (110, 155, 220)
TICK_HALO = (255, 255, 255)


def snap(v, scale, size):
    """Rounds grid units to whole pixels for small icons."""
    return round(v * scale) if size <= 48 else v * scale


def draw_icon(size):
    ss = max(4, min(16, 1024 // size))
    c = Canvas(size, size, ss)
    k = size / ICON_GRID
    x0, y0, x1, y1 = (snap(v, k, size) for v in (6, 3, 50, 61))
    border = max(1.0, snap(2.5, k, size))
    radius = max(1.0, 4 * k)
    c.fill(rounded_rect(x0, y0, x1, y1, radius), SHEET_BORDER)
    c.fill(rounded_rect(x0 + border, y0 + border, x1 - border, y1 - border,
                        max(0.0, radius - border)),
           linear(0, y0, 0, y1, [(0, SHEET_PAPER_TOP), (1, SHEET_PAPER_BOTTOM)]))
    header_bottom = snap(16, k, size)
    c.fill(rect(x0 + border, y0 + border, x1 - border, header_bottom),
           linear(0, y0, 0, header_bottom, [(0, SHEET_HEADER_TOP), (1, SHEET_HEADER_BOTTOM)]))
    c.fill(rect(x0 + border, header_bottom, x1 - border, header_bottom + border), SHEET_BORDER)
    line = max(1.0, snap(2.5, k, size))
    for y in (24, 32, 40, 48):
        top = snap(y, k, size)
        c.fill(rect(snap(12, k, size), top, snap(44, k, size), top + line), SHEET_LINE)
    tick = [(28 * k, 44 * k), (38 * k, 54 * k), (56 * k, 32 * k)]
    c.fill(polyline(tick, 14 * k), TICK_HALO)
    c.fill(polyline(tick, 11 * k), GREEN_EDGE)
    c.fill(polyline(tick, 6.5 * k), linear(0, 30 * k, 0, 54 * k, [(0, GREEN_MID), (1, GREEN_DARK)]))
    return c.pixels()


def write_icon(folder, size):
    rows = []
    for line in draw_icon(size):
        packed = bytearray()
        for r, g, b, a in line:
            if a <= 0:
                packed += b"\x00\x00\x00\x00"
            else:
                packed += bytes((round(min(255.0, r / a)), round(min(255.0, g / a)),
                                 round(min(255.0, b / a)), round(a * 255)))
        rows.append(bytes(packed))
    write_png(os.path.join(folder, "icons", "ledra-%d.png" % size), size, size, COLOUR_TYPE_RGBA, 8,
              rows)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))
    os.makedirs(os.path.join(folder, "icons"), exist_ok=True)
    for scale in (1, 2):
        write_rows(folder, scale)
        write_toolbar(folder, scale)
    for size in ICON_SIZES:
        write_icon(folder, size)


if __name__ == "__main__":
    main()
