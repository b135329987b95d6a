#!/usr/bin/python3
"""Broadcast GPS ephemerides of a RINEX 2 navigation file: one line per
record, "PRN TOC HEALTH" with TOC in seconds since 1980-01-06 (GPS time),
read independently of the program's reader."""
import datetime
import sys

epoch = datetime.datetime(1980, 1, 6)
lines = open(sys.argv[1]).read().split("\n")
i = next(k for k, l in enumerate(lines) if "END OF HEADER" in l) + 1
while i + 7 < len(lines) and lines[i].strip():
    l = lines[i]
    yy, mo, dd, hh, mi = (int(x) for x in l[2:17].split())
    sec = float(l[17:22])
    toc = datetime.datetime(2000 + yy if yy < 80 else 1900 + yy, mo, dd, hh, mi) + datetime.timedelta(seconds=sec)
    health = float(lines[i + 6][22:41].replace("D", "E"))
    print(int(l[0:2]), int((toc - epoch).total_seconds()), int(health))
    i += 8
