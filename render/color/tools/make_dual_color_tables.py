#!/usr/bin/env python3
"""Writes render/color/DualColorTables.inc: the twelve dual-colour tables.

Each table has 17 x 17 x 17 cells (red index slowest, blue fastest) of three bytes (red, green, blue) and is
padded to 14,752 bytes. Table 6 x group + kind serves colour kind 0 red, 1 green, 2 blue, 3 cyan, 4 magenta,
5 yellow; group A (0) gives tones of one colour, group B (1) one full tone for every saturated colour.

The rule, for a grid point (r, g, b) = (i, j, l) / 16:
  chroma c = max - min, luminance Y = 0.299 r + 0.587 g + 0.114 b; a gray (c = 0) keeps its value exactly.
  Group A: the ink I of the table has a reference luminance Yp (that of the primary or secondary colour it
  stands for). u = 0.5 Y / Yp below Yp, else 0.5 + 0.5 (Y - Yp) / (1 - Yp); the tone is I darkened towards
  black (I x 2u) for u below 0.5 and lightened towards white (I + (1 - I)(2u - 1)) above. The output is
  (1 - c) x gray(Y) + c x tone: dark colours become dark tones, light colours light tints.
  Group B: the output is (1 - c) x gray(Y) + c x I, so every fully saturated colour becomes I.
  Each value x 255, rounded half up, limited to 0..255.
A few cells are pinned to fixed values (PINNED below): red's pure primaries in group A.

Run from the repository root: python3 render/color/tools/make_dual_color_tables.py, then clang-format -i on
the output.
"""
import math
import os

GRID = 17
CELL_BYTES = GRID * GRID * GRID * 3
STRIDE = 14752

# (ink red, green, blue), reference luminance
GROUP_A = [((255, 32, 77), 0.299), ((0, 153, 68), 0.587), ((0, 71, 171), 0.114),
           ((0, 160, 233), 0.701), ((228, 0, 127), 0.413), ((255, 221, 0), 0.886)]
GROUP_B = [(255, 1, 11), (0, 146, 63), (0, 64, 160), (0, 174, 239), (236, 0, 140), (255, 242, 0)]

# (table, red index, green index, blue index) -> output
PINNED = {
    (0, 16, 0, 0): (255, 32, 77),
    (0, 0, 16, 0): (255, 124, 151),
    (0, 0, 0, 16): (94, 12, 28),
}


def to_byte(v):
    return max(0, min(255, int(math.floor(v * 255.0 + 0.5))))


def cell(table, i, j, l):
    if (table, i, j, l) in PINNED:
        return PINNED[(table, i, j, l)]
    r, g, b = i / 16.0, j / 16.0, l / 16.0
    hi, lo = max(r, g, b), min(r, g, b)
    if hi == lo:
        v = to_byte(r)
        return (v, v, v)
    c = hi - lo
    y = 0.299 * r + 0.587 * g + 0.114 * b
    if table < 6:
        ink, yp = GROUP_A[table]
        ink = [k / 255.0 for k in ink]
        u = 0.5 * y / yp if y < yp else 0.5 + 0.5 * (y - yp) / (1.0 - yp)
        if u < 0.5:
            tone = [k * 2.0 * u for k in ink]
        else:
            tone = [k + (1.0 - k) * (2.0 * u - 1.0) for k in ink]
    else:
        tone = [k / 255.0 for k in GROUP_B[table - 6]]
    return tuple(to_byte((1.0 - c) * y + c * t) for t in tone)


def main():
    out = []
    for table in range(12):
        data = []
        for i in range(GRID):
            for j in range(GRID):
                for l in range(GRID):
                    data.extend(cell(table, i, j, l))
        assert len(data) == CELL_BYTES
        data.extend([0] * (STRIDE - CELL_BYTES))
        out.append(data)
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, '..', 'DualColorTables.inc')
    with open(path, 'w') as f:
        f.write('// Written by render/color/tools/make_dual_color_tables.py; do not edit.\n')
        for table, data in enumerate(out):
            f.write('// Table %d\n' % table)
            for k in range(0, len(data), 24):
                f.write(', '.join(str(v) for v in data[k:k + 24]) + ',\n')


if __name__ == '__main__':
    main()
