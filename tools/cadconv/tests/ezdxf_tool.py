#!/usr/bin/python3
"""Outside reference for the converter tests: makes drawings with ezdxf and
audits what the converter wrote.

  ezdxf_tool.py make VERSION PATH   write a drawing (R12, R2000, R2013)
  ezdxf_tool.py audit PATH          print: $ACADVER, audit errors, modelspace entity count
  ezdxf_tool.py named PATH NAME...  write a 2013 drawing of one layer a name, a line on each
  ezdxf_tool.py layers PATH         print: $ACADVER $DWGCODEPAGE audit-errors, then
                                    "LAYER name" of each layer table entry and "ON name"
                                    of each model-space entity's layer, sorted
  ezdxf_tool.py curves PATH         write a 2013 drawing of the kinds R12 lacks:
                                    ellipses, splines, a multiline text, hatches
  ezdxf_tool.py deviation IN OUT    for each ellipse and spline of IN, in order, the
                                    polyline of OUT that stands for it: "KIND vertices
                                    vertex-deviation chord-deviation", both relative to
                                    the curve's size; then "TEXT value" for OUT's texts
  ezdxf_tool.py features PATH       the features GDAL reads (ogrinfo), one a line, sorted:
                                    "POINT x y" or "LINE x y,x y,...", polygon rings as lines
"""
import math
import re
import subprocess
import sys

import ezdxf
from ezdxf.math import BSpline, Vec3


def make(version, path):
    doc = ezdxf.new(version)
    doc.layers.add("WALLS", color=1)
    blk = doc.blocks.new(name="MARK")
    blk.add_line((-1, 0), (1, 0))
    blk.add_circle((0, 0), 0.5)
    msp = doc.modelspace()
    msp.add_line((0, 0), (100, 50), dxfattribs={"layer": "WALLS"})
    msp.add_arc((50, 50), 20, 0, 135)
    msp.add_circle((20, 30), 5, dxfattribs={"color": 3})
    msp.add_point((10, 10))
    msp.add_text("Station 1", dxfattribs={"height": 2.5, "insert": (5, 40)})
    msp.add_polyline2d([(0, 0), (10, 0), (10, 10)], close=True)
    if version != "R12":
        msp.add_lwpolyline([(60, 0, 0, 0, 0.5), (80, 0), (80, 20)], format="xyseb")
    msp.add_3dface([(0, 60, 0), (10, 60, 1), (10, 70, 2), (0, 70, 3)])
    msp.add_blockref("MARK", (70, 70), dxfattribs={"xscale": 2, "rotation": 30})
    doc.saveas(path)


def curves(target):
    doc = ezdxf.new("R2013")
    msp = doc.modelspace()
    msp.add_ellipse((10, 20), major_axis=(30, 10), ratio=0.4)  # full
    msp.add_ellipse((100, 0), major_axis=(0, -5), ratio=0.25, start_param=0.5, end_param=4.0)
    msp.add_spline_control_frame([(0, 0), (10, 30), (40, 35), (60, -10), (90, 5)], degree=3)
    msp.add_open_spline([(0, 100), (50, 150), (100, 100), (150, 160)], degree=2)
    # A quarter circle of radius 50 as a rational quadratic spline.
    msp.add_rational_spline([(50, 0), (50, 50), (0, 50)], [1, math.sqrt(0.5), 1], degree=2)
    msp.add_mtext("{\\fArial|b1;Station} 12\\P\\LSecond\\l line\\~x",
                  dxfattribs={"insert": (0, -50), "char_height": 2.5, "attachment_point": 1})
    hatch = msp.add_hatch(color=3)
    hatch.paths.add_polyline_path([(0, 0, 0), (20, 0, 0.5), (20, 20), (0, 20)], is_closed=True)
    edges = msp.add_hatch(color=4)
    path = edges.paths.add_edge_path()
    path.add_line((200, 0), (240, 0))
    path.add_arc((240, 20), radius=20, start_angle=270, end_angle=90)
    path.add_ellipse((220, 40), major_axis=(20, 0), ratio=0.5, start_angle=0, end_angle=180)
    path.add_line((200, 40), (200, 0))
    doc.saveas(target)


def curve_size(points):
    return max((p - points[0]).magnitude for p in points)


def distance_to_curve(point, at, t0, t1, samples=4000):
    best, bt = None, t0
    for i in range(samples + 1):
        t = t0 + (t1 - t0) * i / samples
        d = (at(t) - point).magnitude
        if best is None or d < best:
            best, bt = d, t
    step = (t1 - t0) / samples
    lo, hi = max(t0, bt - step), min(t1, bt + step)
    for _ in range(100):
        m1, m2 = lo + (hi - lo) / 3, hi - (hi - lo) / 3
        if (at(m1) - point).magnitude < (at(m2) - point).magnitude:
            hi = m2
        else:
            lo = m1
    return min(best, (at((lo + hi) / 2) - point).magnitude)


def deviation(original, converted):
    src = [e for e in ezdxf.readfile(original).modelspace() if e.dxftype() in ("ELLIPSE", "SPLINE")]
    out = ezdxf.readfile(converted).modelspace()
    polylines = [e for e in out if e.dxftype() == "POLYLINE"]
    for e, pl in zip(src, polylines):
        vertices = [Vec3(v.dxf.location) for v in pl.vertices]
        if e.dxftype() == "ELLIPSE":
            tool = e.construction_tool()
            t0, t1 = tool.start_param, tool.end_param
            if t1 <= t0:
                t1 += 2 * math.pi
            at = lambda t, tool=tool: Vec3(tool.center) + Vec3(tool.major_axis) * math.cos(t) + \
                Vec3(tool.minor_axis) * math.sin(t)
            size = Vec3(tool.major_axis).magnitude
        else:
            spline = e.construction_tool()
            t0, t1 = 0.0, spline.max_t
            at = lambda t, s=spline: Vec3(s.point(t))
            size = curve_size([Vec3(p) for p in spline.control_points])
        closed = pl.is_closed
        ring = vertices + ([vertices[0]] if closed else [])
        vdev = max(distance_to_curve(v, at, t0, t1) for v in vertices) / size
        cdev = max(distance_to_curve((a + b) * 0.5, at, t0, t1) for a, b in zip(ring, ring[1:])) / size
        print(e.dxftype(), len(vertices), "%.3e" % vdev, "%.3e" % cdev)
    for e in out:
        if e.dxftype() == "TEXT":
            print("TEXT", e.dxf.text)


def features(path):
    text = subprocess.run(["ogrinfo", "-al", path], capture_output=True, text=True).stdout
    lines = []
    for m in re.finditer(r"^\s*(POINT|LINESTRING|POLYGON)( Z)? \((.*)\)\s*$", text, re.M):
        kind, body = m.group(1), m.group(3)
        def xy(seq):
            return ",".join(" ".join("%.6f" % float(v) for v in c.split()[:2]) for c in seq.split(","))
        if kind == "POINT":
            lines.append("POINT " + xy(body))
        elif kind == "LINESTRING":
            lines.append("LINE " + xy(body))
        else:
            for ring in re.findall(r"\(([^()]*)\)", "(" + body + ")"):
                lines.append("LINE " + xy(ring))
    for line in sorted(lines):
        print(line)


def named(path, names):
    doc = ezdxf.new("R2013")
    msp = doc.modelspace()
    for i, name in enumerate(names):
        doc.layers.add(name, color=1 + i)
        msp.add_line((0, i), (10, i), dxfattribs={"layer": name})
    doc.saveas(path)


def layers(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print(doc.dxfversion, doc.header.get("$DWGCODEPAGE", "?"), len(auditor.errors))
    for line in sorted("LAYER " + layer.dxf.name for layer in doc.layers):
        print(line)
    for line in sorted("ON " + e.dxf.layer for e in doc.modelspace()):
        print(line)


def audit(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print(doc.acad_release if False else doc.dxfversion, len(auditor.errors), len(doc.modelspace()))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "curves":
        curves(sys.argv[2])
    elif sys.argv[1] == "deviation":
        deviation(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "features":
        features(sys.argv[2])
    elif sys.argv[1] == "named":
        named(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "layers":
        layers(sys.argv[2])
    else:
        audit(sys.argv[2])
