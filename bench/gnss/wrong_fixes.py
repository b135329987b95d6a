#!/usr/bin/python3
"""Wrong fixes and fix rate of the own engine beside rnx2rtkp's on the same
files and settings: the walked u-blox rover of Galway against its base
(../shared/testdata/lowcost-m8p-galway-run2, the receiver's own RTK-fixed
GGA as the truth), the Galway base against the station GLW1 (static), the
0759 - 3040 hour at L1 (kinematic, the truth its static vector on both
bands) and the mosaic-X5 pair of Nagoya at L1 (its known marks).

usage: bench/gnss/wrong_fixes.py BIN_DIR
  run from the repository's top; BIN_DIR holds mzbaseline. Needs convbin and
  rnx2rtkp (Debian's rtklib); a set whose files are absent is left out, said so.
A fixed epoch is wrong beyond 20 cm for the walked rover (the receiver's own
RTK is the truth there) and beyond 5 cm elsewhere.
"""
import gzip
import math
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TESTDATA = os.path.join(ROOT, "testdata")
# The data without a licence to copy stay beside the repository.
SHARED = os.environ.get("MZ_SHARED_TESTDATA") or os.path.join(ROOT, "..", "shared", "testdata")
BASE_ARP = (3774085.6456, -601662.5769, 5089316.3970)


def ecef(lat, lon, h):
    a, f = 6378137.0, 1 / 298.257223563
    e2 = f * (2 - f)
    p, l = math.radians(lat), math.radians(lon)
    n = a / math.sqrt(1 - e2 * math.sin(p) ** 2)
    return ((n + h) * math.cos(p) * math.cos(l), (n + h) * math.cos(p) * math.sin(l), (n * (1 - e2) + h) * math.sin(p))


def epochs(pos):
    """(second of day, quality, x, y, z) of a position file, either program's."""
    out = []
    for line in open(pos):
        if line.startswith("%") or not line.strip():
            continue
        p = line.split()
        if "/" in p[0]:
            h, m, s = p[1].split(":")
            sod = int(h) * 3600 + int(m) * 60 + float(s)
        else:
            sod = float(p[1]) % 86400
        out.append((sod, int(p[5]), float(p[2]), float(p[3]), float(p[4])))
    return out


def tally(pos, truth, bound):
    """Fixed epochs, those compared with the truth, those beyond the bound."""
    fixed = compared = wrong = 0
    for sod, q, x, y, z in epochs(pos):
        if q != 1:
            continue
        fixed += 1
        t = truth(sod)
        if t is None:
            continue
        compared += 1
        wrong += math.dist((x, y, z), t) > bound
    return fixed, compared, wrong


def run(cmd, cwd):
    subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600, check=False)


def rtk_conf(path, mode, navsys, glo_ar, base=None, extra=""):
    with open(path, "w") as f:
        f.write(f"pos1-posmode={mode}\npos1-frequency=l1\npos1-elmask=15\npos1-navsys={navsys}\n"
                f"pos2-armode=continuous\npos2-gloarmode={'on' if glo_ar else 'off'}\nout-solformat=xyz\n{extra}")
        if base:
            f.write(f"ant2-postype=xyz\nant2-pos1={base[0]}\nant2-pos2={base[1]}\nant2-pos3={base[2]}\n")
        else:
            f.write("ant2-postype=rinexhead\n")


def galway(binary, work, rows):
    src = os.path.join(SHARED, "lowcost-m8p-galway-run2")
    if not os.path.exists(os.path.join(src, "rover-20181004-1532.ubx.gz")):
        print(f"(the Galway pair left out: no {src})")
        return
    for name, out in (("base-20181004-1452.ubx.gz", "base.ubx"), ("rover-20181004-1532.ubx.gz", "rover.ubx"),
                      ("glw1277p.18o.gz", "glw.18o"), ("glw1277p.18n.gz", "glw.18n")):
        with gzip.open(os.path.join(src, name)) as i, open(os.path.join(work, out), "wb") as o:
            shutil.copyfileobj(i, o)
    run(["convbin", "-r", "ubx", "-v", "3.03", "-od", "-os", "-o", "base.obs", "-n", "base.nav", "base.ubx"], work)
    run(["convbin", "-r", "ubx", "-v", "3.03", "-od", "-os", "-o", "rover.obs", "-n", "rover.nav", "rover.ubx"], work)
    gga = {}
    data = open(os.path.join(work, "rover.ubx"), "rb").read().decode("latin-1")
    start = data.find("$GNGGA,")
    while start >= 0:
        f = data[start:data.find("*", start)].split(",")
        if len(f) >= 12 and f[6] == "4":
            hh, mm, ss = int(f[1][:2]), int(f[1][2:4]), float(f[1][4:])
            lat = int(f[2][:2]) + float(f[2][2:]) / 60
            lon = -(int(f[4][:3]) + float(f[4][3:]) / 60)
            gga[round(hh * 3600 + mm * 60 + ss + 18)] = ecef(lat, lon, float(f[9]) + float(f[11]))
        start = data.find("$GNGGA,", start + 1)
    truth = lambda sod: gga.get(round(sod))
    r = ["-r"] + [str(v) for v in BASE_ARP]
    for systems, navsys, glo_ar in (("G", 1, False), ("GR", 5, False), ("GR", 5, True)):
        for forward in (True, False):
            label = f"Galway rover {systems}{' GLONASS fixed' if glo_ar else ''} {'forward' if forward else 'both'}"
            own = os.path.join(work, "own.pos")
            run([binary, "rover.obs", "base.obs", "base.nav", "rover.nav", "-f", "1", "-m", "15", "--systems", systems,
                 "--kinematic", "--glonass-ar", "on" if glo_ar else "off", "-o", own] + r + (["--forward"] if forward else []),
                work)
            rtk_conf(os.path.join(work, "k.conf"), "kinematic", navsys, glo_ar, BASE_ARP,
                     f"pos1-soltype={'forward' if forward else 'combined'}\n")
            ref = os.path.join(work, "rtk.pos")
            run(["rnx2rtkp", "-k", "k.conf", "-o", ref, "rover.obs", "base.obs", "base.nav", "rover.nav"], work)
            rows.append((label, len(epochs(own)), tally(own, truth, 0.2), len(epochs(ref)), tally(ref, truth, 0.2)))
    # The base against the station, static: one solution.
    truth_b = (3774088.4478, -601663.4426, 5089318.3742)
    own = os.path.join(work, "own.pos")
    run([binary, "base.obs", "glw.18o", "glw.18n", "base.nav", "-f", "1", "-m", "15", "-o", own], work)
    rtk_conf(os.path.join(work, "s.conf"), "static", 1, False, None, "pos2-armode=fix-and-hold\n")
    ref = os.path.join(work, "rtk.pos")
    run(["rnx2rtkp", "-k", "s.conf", "-o", ref, "base.obs", "glw.18o", "glw.18n", "base.nav"], work)
    last = lambda p: [e for e in epochs(p)][-1:] or [(0, 0, 0, 0, 0)]
    o, t = last(own)[0], last(ref)[0]
    rows.append(("Galway base - GLW1 static (last)", 1, (int(o[1] == 1), 1, int(o[1] == 1 and math.dist(o[2:], truth_b) > 0.05)),
                 1, (int(t[1] == 1), 1, int(t[1] == 1 and math.dist(t[2:], truth_b) > 0.05))))


def hour(binary, work, rows):
    r = ["-r", "-3976219.5082", "3382372.5671", "3652512.9849"]
    files = [os.path.join(TESTDATA, "rinex", n) for n in ("30400920.05o", "07590920.05o", "07590920.05n")]
    ref = os.path.join(work, "both.pos")
    run([binary] + files + ["-f", "2", "-m", "10", "-o", ref] + r, work)
    t = epochs(ref)[-1][2:]
    for forward in (True, False):
        own, rtk = os.path.join(work, "own.pos"), os.path.join(work, "rtk.pos")
        run([binary] + files + ["-f", "1", "-m", "15", "--kinematic", "-o", own] + r + (["--forward"] if forward else []),
            work)
        rtk_conf(os.path.join(work, "h.conf"), "kinematic", 1, False, (-3976219.5082, 3382372.5671, 3652512.9849),
                 f"pos1-soltype={'forward' if forward else 'combined'}\n")
        run(["rnx2rtkp", "-k", "h.conf", "-o", rtk] + files, work)
        rows.append((f"0759 - 3040 L1 {'forward' if forward else 'both'}", len(epochs(own)), tally(own, lambda s: t, 0.05),
                     len(epochs(rtk)), tally(rtk, lambda s: t, 0.05)))


def mosaic(binary, work, rows):
    src = os.path.join(TESTDATA, "mosaic-x5-pair-2024")
    if not os.path.exists(os.path.join(src, "rover.obs.gz")):
        print(f"(the mosaic pair left out: no {src})")
        return
    pos = {}
    for end in ("base", "rover"):
        lat, lon, h = map(float, open(os.path.join(src, f"{end}_position.txt")).read().split()[:3])
        pos[end] = ecef(lat, lon, h)
        with gzip.open(os.path.join(src, f"{end}.obs.gz")) as i, open(os.path.join(work, f"{end}.obs"), "wb") as o:
            shutil.copyfileobj(i, o)
    with gzip.open(os.path.join(src, "base.nav.gz")) as i, open(os.path.join(work, "m.nav"), "wb") as o:
        shutil.copyfileobj(i, o)
    r = ["-r"] + [str(v) for v in pos["base"]]
    for forward in (True, False):
        own, rtk = os.path.join(work, "own.pos"), os.path.join(work, "rtk.pos")
        run([binary, "rover.obs", "base.obs", "m.nav", "-f", "1", "-m", "15", "--kinematic", "-o", own] + r +
            (["--forward"] if forward else []), work)
        rtk_conf(os.path.join(work, "m.conf"), "kinematic", 1, False, pos["base"],
                 f"pos1-soltype={'forward' if forward else 'combined'}\n")
        run(["rnx2rtkp", "-k", "m.conf", "-o", rtk, "rover.obs", "base.obs", "m.nav"], work)
        rows.append((f"mosaic pair L1 GPS {'forward' if forward else 'both'}", len(epochs(own)),
                     tally(own, lambda s: pos["rover"], 0.05), len(epochs(rtk)), tally(rtk, lambda s: pos["rover"], 0.05)))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    binary = os.path.abspath(os.path.join(sys.argv[1], "mzbaseline"))
    if not shutil.which("rnx2rtkp") or not shutil.which("convbin"):
        sys.exit("wrong_fixes.py: needs rnx2rtkp and convbin (Debian's rtklib)")
    rows = []
    with tempfile.TemporaryDirectory() as work:
        hour(binary, work, rows)
        mosaic(binary, work, rows)
        galway(binary, work, rows)
    print(f"{'set':44} {'own: epochs fixed compared wrong':>34}   {'rnx2rtkp: epochs fixed compared wrong':>38}")
    for label, n1, (f1, c1, w1), n2, (f2, c2, w2) in rows:
        print(f"{label:44} {n1:10} {f1:6} {c1:8} {w1:5}   {n2:14} {f2:6} {c2:8} {w2:5}")


if __name__ == "__main__":
    main()
