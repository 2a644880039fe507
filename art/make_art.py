#!/usr/bin/env python3
"""Draws the project's own pictures with the Python standard library only.

  art/program.ico  32 x 32, 16 colours: a yellow box with a blue top
                   (the program icon of both programs).
  art/logo.bmp     144 x 146, 256 colours: a clip-art bus (Image1's logo).

Run `python3 art/make_art.py` from anywhere; the results are committed, so
the build needs no Python. The output is byte-for-byte reproducible.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# The standard 16-colour Windows palette, as (r, g, b).
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DKBLUE, GREY, DKGREY, YELLOW, BLUE, WHITE, OLIVE = 0, 4, 7, 8, 11, 12, 15, 3


def polygon_fill(canvas, pts, colour):
    """Fills a convex polygon given as (x, y) corners on a row-major canvas."""
    h, w = len(canvas), len(canvas[0])
    for y in range(h):
        xs = []
        n = len(pts)
        for i in range(n):
            (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
            if (y0 <= y + 0.5 < y1) or (y1 <= y + 0.5 < y0):
                xs.append(x0 + (y + 0.5 - y0) * (x1 - x0) / (y1 - y0))
        xs.sort()
        for a, b in zip(xs[0::2], xs[1::2]):
            for x in range(max(0, int(round(a))), min(w, int(round(b)))):
                canvas[y][x] = colour


def line(canvas, x0, y0, x1, y1, colour):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        if 0 <= y < len(canvas) and 0 <= x < len(canvas[0]):
            canvas[y][x] = colour


def icon():
    size = 32
    transparent = None
    c = [[transparent] * size for _ in range(size)]
    # A box seen from slightly above: blue lid, yellow front, darker side.
    top = [(4, 10), (18, 4), (28, 9), (14, 15)]
    front = [(4, 10), (14, 15), (14, 29), (4, 24)]
    side = [(14, 15), (28, 9), (28, 23), (14, 29)]
    polygon_fill(c, top, BLUE)
    polygon_fill(c, front, YELLOW)
    polygon_fill(c, side, OLIVE)
    for (a, b) in [((4, 10), (18, 4)), ((18, 4), (28, 9)), ((28, 9), (14, 15)),
                   ((14, 15), (4, 10)), ((4, 10), (4, 24)), ((4, 24), (14, 29)),
                   ((14, 29), (28, 23)), ((28, 23), (28, 9)), ((14, 15), (14, 29))]:
        line(c, a[0], a[1], b[0], b[1], BLACK)
    # A blue band on the lid's front edge makes the "blue top" read at 16 px.
    line(c, 5, 11, 13, 15, DKBLUE)

    # ICO: directory, one entry, then a bottom-up DIB with doubled height.
    xor_rows, and_rows = [], []
    for y in reversed(range(size)):
        row = c[y]
        nib = bytes(((row[x] or 0) << 4 | (row[x + 1] or 0)) for x in range(0, size, 2))
        xor_rows.append(nib)
        bits = 0
        mask = bytearray()
        for x in range(size):
            bits = bits << 1 | (1 if row[x] is None else 0)
            if x % 8 == 7:
                mask.append(bits)
                bits = 0
        and_rows.append(bytes(mask))  # 4 bytes a row: already 32-bit aligned
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in VGA16)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         0, 0, 0, 16, 0)
    image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    ico = struct.pack("<HHH", 0, 1, 1)
    ico += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    return ico + image


def logo():
    w, h = 144, 146
    # 256-colour palette: a 6x6x6 colour cube, then a grey ramp to fill 256.
    pal = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    pal += [(i * 6 + 8, i * 6 + 8, i * 6 + 8) for i in range(40)]
    assert len(pal) == 256

    def idx(r, g, b):
        return (r // 51) * 36 + (g // 51) * 6 + (b // 51)

    sky, road, body, stripe = idx(204, 255, 255), idx(102, 102, 102), idx(255, 204, 0), idx(204, 51, 0)
    glass, black, tyre_hub, lamp = idx(51, 153, 255), idx(0, 0, 0), idx(204, 204, 204), idx(255, 255, 153)
    white, grass = idx(255, 255, 255), idx(102, 204, 51)
    c = [[sky] * w for _ in range(h)]
    # Sky gradient through the grey ramp's light end would be subtle; keep flat.
    for y in range(104, 116):
        for x in range(w):
            c[y][x] = grass
    for y in range(116, h):
        for x in range(w):
            c[y][x] = road
    for x in range(6, w, 24):  # lane marks
        for y in range(129, 132):
            for dx in range(12):
                if x + dx < w:
                    c[y][x + dx] = white
    # Body with a rounded roof line, seen from the side, facing right.
    polygon_fill(c, [(10, 44), (16, 36), (126, 36), (134, 48), (136, 104), (10, 104)], body)
    polygon_fill(c, [(10, 86), (136, 86), (136, 92), (10, 92)], stripe)
    # Windows: four passenger windows and the driver's windscreen.
    for x0 in (18, 42, 66, 90):
        polygon_fill(c, [(x0, 44), (x0 + 20, 44), (x0 + 20, 66), (x0, 66)], glass)
    polygon_fill(c, [(114, 44), (127, 44), (133, 66), (114, 66)], glass)
    # Door below the windscreen.
    polygon_fill(c, [(114, 70), (128, 70), (128, 100), (114, 100)], glass)
    line(c, 121, 70, 121, 100, black)
    lamp_pts = [(131, 94), (136, 94), (136, 100), (131, 100)]
    polygon_fill(c, lamp_pts, lamp)
    # Outline.
    outline = [(10, 44), (16, 36), (126, 36), (134, 48), (136, 104), (10, 104)]
    for i in range(len(outline)):
        a, b = outline[i], outline[(i + 1) % len(outline)]
        line(c, a[0], a[1], b[0], b[1], black)
    # Wheels.
    for cx in (36, 110):
        cy = 104
        for y in range(cy - 14, cy + 15):
            for x in range(cx - 14, cx + 15):
                d2 = (x - cx) ** 2 + (y - cy) ** 2
                if d2 <= 14 * 14:
                    c[y][x] = black
                if d2 <= 6 * 6:
                    c[y][x] = tyre_hub

    row_bytes = (w + 3) & ~3
    pixels = b"".join(bytes(c[y]) + b"\0" * (row_bytes - w) for y in reversed(range(h)))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in pal)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(palette)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return file_header + info + palette + pixels


def main():
    with open(os.path.join(HERE, "program.ico"), "wb") as f:
        f.write(icon())
    with open(os.path.join(HERE, "logo.bmp"), "wb") as f:
        f.write(logo())


if __name__ == "__main__":
    main()
