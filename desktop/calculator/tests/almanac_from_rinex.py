#!/usr/bin/python3
"""Writes a Yuma and a SEM almanac from a RINEX 2 GPS navigation file: one
record per PRN from its first ephemeris, all moved to one time of
applicability (the first PRN's toe), the file dates set to the given local
date at noon.

usage: almanac_from_rinex.py NAV YUMA SEM YYYY-MM-DD
"""
import math
import os
import sys
import time


def d(text):
    return float(text.replace("D", "E").replace("d", "e"))


def read_nav(path):
    with open(path) as f:
        lines = f.read().splitlines()
    i = next(n for n, l in enumerate(lines) if "END OF HEADER" in l) + 1
    ephs = {}
    while i + 7 < len(lines):
        rec = lines[i:i + 8]
        i += 8
        prn = int(rec[0][0:2])
        vals = [d(rec[0][22 + 19 * k:41 + 19 * k]) for k in range(3)]
        for l in rec[1:]:
            vals += [d(l[3 + 19 * k:22 + 19 * k]) for k in range(4) if l[3 + 19 * k:22 + 19 * k].strip()]
        if prn not in ephs:
            ephs[prn] = vals
    return ephs


GM = 3.986005e14


def root_a(e):
    """The square root of the semi-major axis with the mean-motion
    correction folded in, as an almanac without that term needs."""
    a0 = e[10] ** 2
    n = math.sqrt(GM / a0 ** 3) + e[5]
    return (GM / n ** 2) ** (1.0 / 6.0)


def at_toa(e, toa):
    """The ephemeris' mean anomaly, node, inclination and clock moved from
    its own toe to the almanac's time of applicability: an almanac has one
    toa for all its records, and a record whose first ephemeris is of
    another time would otherwise put its satellite hours along its orbit."""
    e = list(e)
    dt = toa - e[11]
    if dt > 302400:
        dt -= 604800
    elif dt < -302400:
        dt += 604800
    n = math.sqrt(GM / e[10] ** 6) + e[5]
    e[6] += n * dt
    e[13] += e[18] * dt
    e[15] += e[19] * dt
    e[0] += e[1] * dt
    e[11] = toa
    return e


def main():
    nav, yuma, sem, date = sys.argv[1:5]
    ephs = read_nav(nav)
    # Fields: af0 af1 af2 | iode crs dn m0 | cuc e cus sqrtA | toe cic OMEGA0 cis
    #         | i0 crc omega OMEGADOT | idot codes week l2p | acc health tgd iodc
    prns = sorted(ephs)
    week = int(ephs[prns[0]][21])
    toa = int(ephs[prns[0]][11])
    ephs = {p: at_toa(e, toa) for p, e in ephs.items()}
    with open(yuma, "w") as f:
        for p in prns:
            e = ephs[p]
            f.write("******** Week %d almanac for PRN-%02d ********\n" % (week % 1024, p))
            rows = [
                ("ID:", "%02d" % p),
                ("Health:", "%03d" % int(e[24])),
                ("Eccentricity:", "%.10E" % e[8]),
                ("Time of Applicability(s):", "%.4f" % toa),
                ("Orbital Inclination(rad):", "%.10f" % e[15]),
                ("Rate of Right Ascen(r/s):", "%.10E" % e[18]),
                ("SQRT(A)  (m 1/2):", "%.6f" % root_a(e)),
                ("Right Ascen at Week(rad):", "%.10E" % e[13]),
                ("Argument of Perigee(rad):", "%.9f" % e[17]),
                ("Mean Anom(rad):", "%.10E" % e[6]),
                ("Af0(s):", "%.10E" % e[0]),
                ("Af1(s/s):", "%.10E" % e[1]),
                ("week:", "%d" % (week % 1024)),
            ]
            for label, value in rows:
                f.write("%-25s %s\n" % (label, value))
            f.write("\n")
    with open(sem, "w") as f:
        f.write("%2d CURRENT.ALM\n" % len(prns))
        f.write("%4d %d\n" % (week % 1024, toa))
        for p in prns:
            e = ephs[p]
            f.write("\n%d\n%d\n0\n" % (p, p + 100))
            f.write(" %.14E %.14E %.14E\n" % (e[8], e[15] / math.pi - 0.3, e[18] / math.pi))
            f.write(" %.14E %.14E %.14E\n" % (root_a(e), e[13] / math.pi, e[17] / math.pi))
            f.write(" %.14E %.14E %.14E\n" % (e[6] / math.pi, e[0], e[1]))
            f.write("%d\n0\n" % int(e[24]))
    stamp = time.mktime(time.strptime(date + " 12:00", "%Y-%m-%d %H:%M"))
    for path in (yuma, sem):
        os.utime(path, (stamp, stamp))


if __name__ == "__main__":
    main()
