#!/usr/bin/python3
"""Outside reference for the converter tests: makes drawings with ezdxf and
audits what the converter wrote.

  ezdxf_tool.py make VERSION PATH   write a drawing (R12, R2000, R2013)
  ezdxf_tool.py audit PATH          print: $ACADVER, audit errors, modelspace entity count
"""
import sys

import ezdxf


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


def audit(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print(doc.acad_release if False else doc.dxfversion, len(auditor.errors), len(doc.modelspace()))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    else:
        audit(sys.argv[2])
