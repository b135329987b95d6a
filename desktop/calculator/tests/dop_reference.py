#!/usr/bin/python3
"""DOP reference from an SP3 file with numpy: at every epoch of the file the
GPS satellites above the cut-off seen from a point (geodetic latitude and
longitude in degrees, height in metres on WGS 84), elevation taken from the
geocentric radius, and PDOP, VDOP, HDOP, TDOP, GDOP in north-east-up axes.

usage: dop_reference.py SP3 LAT LON HEIGHT CUTOFF OUT [PRN,...] [light]
With "light" each position is the one at transmission (degree-9 fit over
ten nodes, two light-time passes from 0.07 s) turned by the Earth's rotation
during the travel.
The PRNs listed are left out (satellites unhealthy in the broadcast orbits).
OUT: per epoch "E used pdop vdop hdop tdop gdop", then "S prn x y z" (m).
"""
import sys

import numpy as np


def main():
    sp3, lat, lon, h, cutoff, out = sys.argv[1:7]
    lat, lon, h, cutoff = float(lat), float(lon), float(h), float(cutoff)
    excluded = {int(v) for v in sys.argv[7].split(",") if v} if len(sys.argv) > 7 else set()
    light = len(sys.argv) > 8 and sys.argv[8] == "light"
    a = 6378137.0
    f = 1 / 298.257223563
    e2 = f * (2 - f)
    phi, lam = np.radians(lat), np.radians(lon)
    n = a / np.sqrt(1 - e2 * np.sin(phi) ** 2)
    rx = np.array([(n + h) * np.cos(phi) * np.cos(lam), (n + h) * np.cos(phi) * np.sin(lam),
                   (n * (1 - e2) + h) * np.sin(phi)])
    up = rx / np.linalg.norm(rx)
    east = np.array([-rx[1], rx[0], 0.0])
    east /= np.linalg.norm(east)
    north = np.cross(up, east)
    rot = np.array([[-np.sin(phi) * np.cos(lam), -np.sin(phi) * np.sin(lam), np.cos(phi)],
                    [-np.sin(lam), np.cos(lam), 0.0],
                    [np.cos(phi) * np.cos(lam), np.cos(phi) * np.sin(lam), np.sin(phi)]])
    epochs = []
    with open(sp3) as fh:
        for line in fh:
            if line.startswith("*"):
                epochs.append([])
            elif line.startswith("PG") and epochs:
                x, y, z = (float(v) * 1000 for v in line[4:46].split())
                if (x != 0 or y != 0 or z != 0) and int(line[2:4]) not in excluded:
                    epochs[-1].append((int(line[2:4]), np.array([x, y, z])))
    if light:
        series = {}
        for k, sats in enumerate(epochs):
            for prn, p in sats:
                series.setdefault(prn, {})[k] = p
        moved = []
        for k, sats in enumerate(epochs):
            row = []
            for prn, p in sats:
                nodes = [j for j in range(max(0, min(k - 5, len(epochs) - 10)), max(0, min(k - 5, len(epochs) - 10)) + 10)
                         if j in series[prn]]
                if len(nodes) < 10:
                    continue
                ts = np.array(nodes, dtype=float) - k
                fits = [np.polyfit(ts, [series[prn][j][c] for j in nodes], 9) for c in range(3)]
                tau = 0.07
                for _ in range(2):
                    x = -tau / 900.0
                    q = np.array([np.polyval(f, x) for f in fits])
                    tau = np.linalg.norm(q - rx) / 299792458.0
                    w = 7.2921151467e-5 * tau
                    q = np.array([q[0] * np.cos(w) + q[1] * np.sin(w), -q[0] * np.sin(w) + q[1] * np.cos(w), q[2]])
                row.append((prn, q))
            moved.append(row)
        epochs = moved
    with open(out, "w") as o:
        for sats in epochs:
            used = []
            for prn, p in sats:
                d = p - rx
                el = np.degrees(np.arctan2(d @ up, np.hypot(d @ east, d @ north)))
                if el >= cutoff:
                    used.append(p)
            dop = [50.0] * 5
            if len(used) > 3:
                g = np.array([np.append((rx - p) / np.linalg.norm(rx - p), 1.0) for p in used])
                q = np.linalg.inv(g.T @ g)
                ql = rot @ q[:3, :3] @ rot.T
                t = np.trace(ql)
                dop = [np.sqrt(t), np.sqrt(ql[2, 2]), np.sqrt(ql[0, 0] + ql[1, 1]), np.sqrt(q[3, 3]),
                       np.sqrt(t + q[3, 3])]
                dop = [min(v, 50.0) for v in dop]
            o.write("E %d %s\n" % (len(used), " ".join("%.12e" % v for v in dop)))
            for prn, p in sats:
                o.write("S %d %.4f %.4f %.4f\n" % (prn, p[0], p[1], p[2]))


if __name__ == "__main__":
    main()
