#!/usr/bin/python3
"""Precise-orbit interpolations against the SP3 records they leave out.

usage: bench/gnss/precise_orbit_leave_out.py [SP3 ...]   (run from the repository's top)

The file itself is the reference: each record is left out and interpolated
from the others (leave-one-out, centred windows of 10 or 11 records, in the
Earth-fixed frame or the inertial one of the time), and each product is
taken at 2 and 3 times its spacing and asked at the records left out, by
three rules of window and frame:
  inertial-11  11 records centred on the nearest, inertial frame (gnss/models PreciseOrbit.h)
  inertial-10  10 records, 5 on each side of the time, inertial frame
  ecef-11      11 records from 6 before the nearest, Earth-fixed frame, long double
"mid" rows hold times with a full centred window, "end" rows the rest.
Galileo E14 and E18 (eccentric orbits) are reported apart. Clocks: linear and
11-record Lagrange interpolation of the SP3 clocks against a 30 s RINEX
clock file of the same product line (GRGS, day 2020-177).
"""
import bisect
import datetime
import gzip
import math
import sys

import numpy as np

OMEGA = 7.2921151467e-5
ECCENTRIC = {"E14", "E18"}
DEFAULT = ["testdata/sp3/igs15904.sp3", "testdata/sp3/igl15253.sp3",
           "testdata/ppp-esbc-2020177/GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz"]
CLOCKS = ("testdata/ppp-esbc-2020177/GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz",
          "testdata/ppp-esbc-2020177/GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz")


def opener(path):
    return gzip.open(path, "rt") if path.endswith(".gz") else open(path)


def seconds(fields):
    y, mo, d, h, mi = (int(v) for v in fields[:5])
    dt = datetime.datetime(y, mo, d, h, mi) - datetime.datetime(1980, 1, 6)
    return dt.days * 86400 + dt.seconds + float(fields[5])


def read_sp3(path):
    sats, t = {}, None
    with opener(path) as f:
        for line in f:
            if line.startswith("*  "):
                t = seconds(line[3:31].split())
            elif line.startswith("P") and t is not None:
                x, y, z = float(line[4:18]), float(line[18:32]), float(line[32:46])
                clock = float(line[46:60]) if line[46:60].strip() else 999999.999999
                if x or y or z:
                    sats.setdefault(line[1:4].replace(" ", "G"), []).append((t, x * 1e3, y * 1e3, z * 1e3, clock))
    return sats


def lagrange(nodes, values, t, dtype=float):
    t = dtype(t)
    out = np.zeros(len(values[0]), dtype=dtype)
    for j in range(len(nodes)):
        w = dtype(1)
        for k in range(len(nodes)):
            if k != j:
                w *= (t - dtype(nodes[k])) / (dtype(nodes[j]) - dtype(nodes[k]))
        out += w * np.array(values[j], dtype=dtype)
    return out


def position(records, t, inertial, dtype=float):
    values = []
    for r in records:
        if inertial:
            a = OMEGA * (r[0] - t)
            values.append((r[1] * math.cos(a) - r[2] * math.sin(a), r[1] * math.sin(a) + r[2] * math.cos(a), r[3]))
        else:
            values.append(r[1:4])
    return np.array(lagrange([r[0] for r in records], values, t, dtype), dtype=float)


def centred11(r, t):
    g = int(math.floor((t - r[0][0]) / (r[1][0] - r[0][0]) + 0.5))
    p = max(0, min(g - 5, len(r) - 11))
    return r[p:p + 11]


def around10(r, t):
    i = bisect.bisect_left([x[0] for x in r], t)
    p = min(i - 5 if i > 5 else 0, len(r) - 10)
    return r[p:p + 10]


def before11(r, t):
    g = int(math.floor((t - r[0][0]) / (r[1][0] - r[0][0]) + 0.5))
    p = min(g - 6 if g > 5 else 0, len(r) - 11)
    return r[p:p + 11]


RULES = [("inertial-11", centred11, True, float), ("inertial-10", around10, True, float),
         ("ecef-11", before11, False, np.longdouble)]


def uniform(r):
    h = r[1][0] - r[0][0]
    return all(abs(r[k][0] - r[k - 1][0] - h) < 1e-3 for k in range(1, len(r)))


def row(label, errors):
    a = np.array(errors)
    if len(a):
        print("  %-40s n=%5d  rms %8.4f  max %8.4f m" % (label, len(a), math.sqrt((a ** 2).mean()), a.max()))


def orbits(path):
    print(path)
    res = {}
    for sv, r in sorted(read_sp3(path).items()):
        if len(r) < 30 or not uniform(r):
            continue
        group = sv if sv in ECCENTRIC else sv[0]
        for k in range(6, len(r) - 6):
            others = r[:k] + r[k + 1:]
            for n in (10, 11):
                nodes = others[k - 5:k + 5] if n == 10 else others[k - 6:k + 5]
                for inertial in (True, False):
                    e = np.linalg.norm(position(nodes, r[k][0], inertial, np.longdouble) - r[k][1:4])
                    res.setdefault("%s leave-one-out %d %s" % (group, n, "inertial" if inertial else "ecef"), []).append(e)
        for m in (2, 3):
            d = r[0::m]
            for k in range(len(r)):
                if k % m == 0 or k > (len(d) - 1) * m:
                    continue
                where = "end" if k < 5 * m or k > (len(d) - 6) * m else "mid"
                for name, window, inertial, dtype in RULES:
                    e = np.linalg.norm(position(window(d, r[k][0]), r[k][0], inertial, dtype) - r[k][1:4])
                    res.setdefault("%s x%d %s %s" % (group, m, where, name), []).append(e)
    for key in sorted(res):
        row(key, res[key])


def clocks(sp3, clk):
    print("clocks: %s against %s" % (sp3, clk))
    ref = {}
    with opener(clk) as f:
        for line in f:
            if line.startswith("AS "):
                w = line.split()
                ref.setdefault(w[1], {})[seconds(w[2:8])] = float(w[9])
    res = {}
    for sv, r in read_sp3(sp3).items():
        if sv not in ref or any(x[4] >= 999999 for x in r):
            continue
        t0, h = r[0][0], r[1][0] - r[0][0]
        for t, c in ref[sv].items():
            i = int((t - t0) // h)
            if i < 5 or i > len(r) - 7 or abs(t - r[i][0]) < 1e-6:
                continue
            linear = (r[i][4] + (r[i + 1][4] - r[i][4]) * (t - r[i][0]) / h) * 1e-6
            fit = lagrange([x[0] for x in centred11(r, t)], [[x[4]] for x in centred11(r, t)], t, np.longdouble)[0]
            res.setdefault("%s linear" % sv[0], []).append(abs(linear - c) * 299792458.0)
            res.setdefault("%s lagrange-11" % sv[0], []).append(abs(float(fit) * 1e-6 - c) * 299792458.0)
    for key in sorted(res):
        row(key, res[key])


if __name__ == "__main__":
    for p in sys.argv[1:] or DEFAULT:
        orbits(p)
    if len(sys.argv) == 1:
        clocks(*CLOCKS)
