#!/usr/bin/python3
"""Outside readers of the export tests.

  readback.py dxf PATH    ezdxf: "$ACADVER $DWGCODEPAGE errors fixes", then
                          "TEXT value" of every text in blocks and model space,
                          then "POINT x y z" of the model-space points, then
                          "ON layer" of each model-space point
  readback.py csv PATH    csv.reader: one line a row, fields joined by TAB
  readback.py kmz PATH    the KML inside a KMZ (doc.kml) on stdout, then
                          "FILE name" for every other member
"""
import csv
import sys
import zipfile

import ezdxf


def dxf(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    print(doc.dxfversion, doc.header.get("$DWGCODEPAGE", "?"), len(auditor.errors), len(auditor.fixes))
    for e in auditor.errors:
        print("ERROR", e.message)
    for e in auditor.fixes:
        print("FIX", e.message)
    for block in doc.blocks:
        for e in block:
            if e.dxftype() == "TEXT":
                print("TEXT", e.dxf.text)
    for e in doc.modelspace():
        if e.dxftype() == "POINT":
            p = e.dxf.location
            print("POINT %r %r %r" % (p.x, p.y, p.z))
    for e in doc.modelspace():
        if e.dxftype() == "POINT":
            print("ON", e.dxf.layer)


def rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        for row in csv.reader(f):
            print("\t".join(row))


def kmz(path):
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        sys.stdout.write(z.read("doc.kml").decode("utf-8"))
        print()
        for n in names:
            if n != "doc.kml":
                print("FILE", n)


if __name__ == "__main__":
    {"dxf": dxf, "csv": rows, "kmz": kmz}[sys.argv[1]](sys.argv[2])
