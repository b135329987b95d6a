#!/usr/bin/python3
"""Reference points of an alignment's vertical profile: each parabolic
curve between its tangents, evaluated with the curve formula, step apart.
Usage: alignment_profile.py step station,elevation,length ...
Prints one "station elevation" pair per line."""
import sys


def profile(vertices, step):
    out = []
    for i, (x1, y1, length) in enumerate(vertices):
        if length <= 0 or i == 0 or i + 1 == len(vertices):
            out.append((x1, y1))
            continue
        x0, y0, _ = vertices[i - 1]
        x2, y2, _ = vertices[i + 1]
        xs = x1 - length / 2
        ys = y0 + (xs - x0) / (x1 - x0) * (y1 - y0)
        xe = x1 + length / 2
        ye = y1 + (xe - x1) / (x2 - x1) * (y2 - y1)
        g1 = (y1 - ys) / (length / 2)
        g2 = (ye - y1) / (length / 2)
        if step >= abs(xe - xs):
            out.append((xs, ys))
        else:
            s = 0.0
            while xs + s < xe:
                out.append((xs + s, ys + g1 * s + (g2 - g1) * s * s / (2 * length)))
                s += step
        out.append((xe, ye))
    return out


if __name__ == "__main__":
    step = float(sys.argv[1])
    vertices = [tuple(float(v) for v in a.split(",")) for a in sys.argv[2:]]
    for x, y in profile(vertices, step):
        print("%.12f %.12f" % (x, y))
