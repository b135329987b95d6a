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
  ezdxf_tool.py compare OUT REF     an R12 drawing the converter wrote against the drawing it
                                    came from, as its authors' DXF (REF.dxf) or AutoCAD's
                                    property dump (REF.txt) gives it: "audit N" (OUT's audit
                                    errors), "out KIND/LAYER=n ..." and "ref KIND/LAYER=n ..."
                                    (model-space entities of the kinds the converter keeps,
                                    by kind and layer), "deviation D" (the largest difference
                                    of a coordinate, radius, height or angle, entities paired
                                    in order within their kind; against a dump "dump-ratio R",
                                    the largest difference over half a unit of the dump's
                                    sixth digit), "mismatch ..." for each text or name that
                                    differs and each entity without its pair; against a DXF
                                    also "out-layers NAME=COLOUR ..." and "ref-layers ...",
                                    the colours of the layers holding entities (negative: off)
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


# Kinds R12 lacks as the converter carries them: a multiline text becomes one
# text a line; ellipses and splines one polyline, a hatch one a boundary path.
KEPT = {"LINE", "CIRCLE", "ARC", "POINT", "TEXT", "POLYLINE", "INSERT", "3DFACE"}


def xyz(p):
    return [p[0], p[1], p[2] if len(p) > 2 else 0.0]


def record(e):
    """(kind, layer, numbers, words) of one entity as the comparison sees it."""
    k, layer = e.dxftype(), e.dxf.layer
    if k == "LINE":
        return [("LINE", layer, xyz(e.dxf.start) + xyz(e.dxf.end), [])]
    if k == "CIRCLE":
        return [("CIRCLE", layer, xyz(e.dxf.center) + [e.dxf.radius], [])]
    if k == "ARC":
        return [("ARC", layer, xyz(e.dxf.center) + [e.dxf.radius, e.dxf.start_angle, e.dxf.end_angle], [])]
    if k == "POINT":
        return [("POINT", layer, xyz(e.dxf.location), [])]
    if k == "TEXT":
        return [("TEXT", layer, xyz(e.dxf.insert) + [e.dxf.height, e.dxf.rotation], [e.dxf.text])]
    if k == "MTEXT":
        return [("TEXT", layer, None, [line]) for line in e.plain_text().split("\n")]
    if k == "LWPOLYLINE":
        nums = [v for x, y, b in e.get_points("xyb") for v in (x, y, b)] + [e.dxf.elevation]
        return [("POLYLINE", layer, nums, [])]
    if k == "POLYLINE":
        if e.is_poly_face_mesh or e.is_polygon_mesh:
            return []
        nums = [c for v in e.vertices for c in (v.dxf.location.x, v.dxf.location.y, v.dxf.bulge)]
        return [("POLYLINE", layer, nums + [e.dxf.elevation.z], [])]
    if k in ("ELLIPSE", "SPLINE"):
        return [("POLYLINE", layer, None, [])]
    if k == "HATCH":
        return [("POLYLINE", layer, None, []) for _ in e.paths]
    if k == "INSERT":
        d = e.dxf
        return [("INSERT", layer, xyz(d.insert) + [d.xscale, d.yscale, d.zscale, d.rotation], [d.name])]
    if k == "3DFACE":
        return [("3DFACE", layer, [c for i in range(4) for c in xyz(e.dxf.get("vtx%d" % i))], [])]
    return []


def dump_records(path):
    """AutoCAD's property dumps: one "<DwgEntity" block an entity, values to six digits."""
    text = open(path, encoding="latin-1").read()
    out = []
    for block in text.split("<DwgEntity")[1:]:
        props = dict(re.findall(r"^;\s+(\w+)(?: \(RO\))? = (.*)$", block, re.M))
        def nums(name):
            return [float(v) for v in re.findall(r"-?\d+(?:\.\d*)?(?:e[-+]?\d+)?", props[name])]
        def words(name):
            return props[name].strip().strip('"')
        layer, kind = words("Layer"), words("ObjectName")
        deg = 180.0 / math.pi
        if kind == "AcDbLine":
            out.append(("LINE", layer, nums("StartPoint") + nums("EndPoint"), [], 1.0))
        elif kind == "AcDbCircle":
            out.append(("CIRCLE", layer, nums("Center") + nums("Radius"), [], 1.0))
        elif kind == "AcDbArc":
            out.append(("ARC", layer, nums("Center") + nums("Radius") + [nums("StartAngle")[0] * deg,
                                                                       nums("EndAngle")[0] * deg], [], deg))
        elif kind == "AcDbPolyline":
            xy = nums("Coordinates")  # the dump shows the first vertices only ("...")
            out.append(("POLYLINE", layer, xy, [], 1.0))
        elif kind == "AcDbMText":
            out.append(("TEXT", layer, None, [words("TextString")], 1.0))
        elif kind == "AcDbText":
            out.append(("TEXT", layer, nums("InsertionPoint") + nums("Height"), [words("TextString")], 1.0))
    return out


def half_unit(v, scale):
    """Half a unit of the sixth significant digit of a dump's value (before scale)."""
    v = abs(v / scale)
    return 0.5 * 10 ** (math.floor(math.log10(v)) - 5) * scale if v > 0 else 1e-12


def compare(out_path, ref_path):
    doc = ezdxf.readfile(out_path)
    print("audit", len(doc.audit().errors))
    out = [r for e in doc.modelspace() for r in record(e)]
    dump = ref_path.lower().endswith(".txt")
    if dump:
        ref = dump_records(ref_path)
    else:
        ref = [r + (1.0,) for e in ezdxf.readfile(ref_path).modelspace() for r in record(e)]
    ref = [r for r in ref if r[0] in KEPT]
    for name, rs in (("out", out), ("ref", ref)):
        counts = {}
        for r in rs:
            counts["%s/%s" % (r[0], r[1])] = counts.get("%s/%s" % (r[0], r[1]), 0) + 1
        print(name, " ".join("%s=%d" % kv for kv in sorted(counts.items())))
    worst = 0.0
    for kind in sorted({r[0] for r in out + ref}):
        a = [r for r in out if r[0] == kind]
        b = [r for r in ref if r[0] == kind]
        for i, (x, y) in enumerate(zip(a, b)):
            if x[3] != y[3] or x[1] != y[1]:
                print("mismatch %s %d: %s on %s, reference %s on %s" % (kind, i, x[3], x[1], y[3], y[1]))
            if x[2] is None or y[2] is None:
                continue
            n = len(y[2]) if dump else max(len(x[2]), len(y[2]))
            if len(x[2]) < n or (not dump and len(x[2]) != len(y[2])):
                print("mismatch %s %d: %d numbers, reference %d" % (kind, i, len(x[2]), len(y[2])))
                continue
            values = x[2]
            if dump and kind == "POLYLINE":  # x y of each vertex, without bulges and elevation
                values = [c for j in range(0, len(values) - 1, 3) for c in values[j:j + 2]]
            for u, v in zip(values, y[2]):
                d = abs(u - v)
                worst = max(worst, d / half_unit(v, y[4]) if dump else d)
        if len(a) != len(b):
            print("mismatch %s: %d entities, reference %d" % (kind, len(a), len(b)))
    print("dump-ratio" if dump else "deviation", "%.3e" % worst)
    if not dump:  # the colour of each layer holding entities, negative for a layer that is off
        ref_doc = ezdxf.readfile(ref_path)
        for name, d in (("out-layers", doc), ("ref-layers", ref_doc)):
            used = sorted({r[1] for r in (out if d is doc else ref)})
            print(name, " ".join("%s=%d" % (n, d.layers.get(n).dxf.color) for n in used if d.layers.has_entry(n)))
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
    elif sys.argv[1] == "compare":
        compare(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "named":
        named(sys.argv[2], sys.argv[3:])
    elif sys.argv[1] == "layers":
        layers(sys.argv[2])
    else:
        audit(sys.argv[2])
