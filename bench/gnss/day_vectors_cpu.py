#!/usr/bin/python3
"""The own engine (mzbaseline) beside rnx2rtkp on the 10 day vectors of
bench_mzprocess, by hand, measured by CPU time (user + system of the runs,
which a loaded machine stretches far less than wall time) and, with
--callgrind, by instructions (Ir) of one vector's forward run.

usage: bench/gnss/day_vectors_cpu.py MZBASELINE FILES_DIR [--repeat N]
           [--compare OTHER_MZBASELINE] [--callgrind]
  FILES_DIR from `bench_mzprocess --files FILES_DIR` (rover R00k, base B00k
  and its navigation, k = 0..9). Each vector forward and backward with the
  options bench_mzprocess gives both engines (12 degrees, L1 + L2, the
  base at its header's position, continuous ambiguity resolution, RTKLIB
  with the TRM29659.00 calibration). --compare times another build in the
  same rounds and compares every .pos and .stat it writes with this one's
  (cmp). Prints the machine's load average before and after.
"""
import filecmp
import os
import resource
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RTKLIB = "/usr/bin/rnx2rtkp"


def approx(path):
    with open(path, errors="replace") as f:
        for line in f:
            if "APPROX POSITION XYZ" in line:
                return line[:60].split()
            if "END OF HEADER" in line:
                break
    sys.exit("no approximate position in " + path)


def cpu(cmd, cwd):
    """CPU seconds (user + system) of one run; stops the bench on a failure."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if r.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), r.stderr.decode(errors="replace")))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    args = sys.argv[1:]
    if len(args) < 2 or not os.path.exists(RTKLIB):
        sys.exit(__doc__ if len(args) < 2 else "rnx2rtkp is not installed (scripts/packages.txt: rtklib)")
    own, files = os.path.abspath(args[0]), os.path.abspath(args[1])
    repeat, other, callgrind = 3, None, False
    i = 2
    while i < len(args):
        if args[i] == "--repeat":
            repeat, i = int(args[i + 1]), i + 2
        elif args[i] == "--compare":
            other, i = os.path.abspath(args[i + 1]), i + 2
        elif args[i] == "--callgrind":
            callgrind, i = True, i + 1
        else:
            sys.exit(__doc__)
    work = tempfile.mkdtemp(prefix="dayvec-")
    # The calibration both receivers' headers name, as bench_mzprocess gives rnx2rtkp.
    with open(os.path.join(REPO, "testdata/antenna/ngs_abs.pcv")) as f:
        lines = f.read().split("\n")
    at = next(k for k, l in enumerate(lines) if l.startswith("TRM29659.00         "))
    with open(os.path.join(work, "antennas.pcv"), "w") as f:
        f.write("\n".join(lines[at:at + 7]) + "\n")
    print("load average before: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    vectors = []
    for k in range(10):
        rover, base, nav = ("%s/%s00%d0920.05%s" % (files, s, k, t) for s, t in (("R", "o"), ("B", "o"), ("B", "n")))
        mark = approx(base)
        for d in ("forward", "backward"):
            conf = os.path.join(work, "%d%s.conf" % (k, d))
            with open(conf, "w") as f:
                f.write("pos1-posmode=static\npos1-frequency=l1+2\npos1-soltype=%s\npos1-elmask=12\npos1-ionoopt=off\n"
                        "pos1-tropopt=saas\npos1-navsys=1\npos2-armode=continuous\npos2-arthres=3\n"
                        "out-solformat=xyz\nout-timeform=tow\nout-outstat=residual\nant1-anttype=TRM29659.00\n"
                        "ant2-postype=xyz\nant2-pos1=%s\nant2-pos2=%s\nant2-pos3=%s\nant2-anttype=TRM29659.00\n"
                        "pos1-posopt2=on\nfile-rcvantfile=antennas.pcv\n" % (d, mark[0], mark[1], mark[2]))
            rtk = [RTKLIB, "-x", "0", "-k", conf, "-o", "rtk%d%s.pos" % (k, d), rover, base, nav]
            mine = lambda prog, tag: [prog, rover, base, nav, "-m", "12", "-f", "2", "-r"] + mark + \
                ["-o", "%s%d%s.pos" % (tag, k, d), "--stat", "%s%d%s.stat" % (tag, k, d)] + \
                (["--backward"] if d == "backward" else [])
            vectors.append((rtk, mine(own, "own"), mine(other, "other") if other else None))
    best = {"rnx2rtkp": 1e30, "mzbaseline": 1e30, "other": 1e30}
    for _ in range(repeat):
        t = {"rnx2rtkp": 0.0, "mzbaseline": 0.0, "other": 0.0}
        for rtk, mine, theirs in vectors:
            t["rnx2rtkp"] += cpu(rtk, work)
            t["mzbaseline"] += cpu(mine, work)
            if theirs:
                t["other"] += cpu(theirs, work)
        best = {k: min(best[k], t[k]) for k in best}
    print("10 day vectors x 2 runs, CPU s (best of %d): rnx2rtkp %.2f, mzbaseline %.2f; ratio %.2f (rnx2rtkp / "
          "mzbaseline)" % (repeat, best["rnx2rtkp"], best["mzbaseline"], best["rnx2rtkp"] / best["mzbaseline"]))
    if other:
        print("  other build %s: %.2f s; this build %.2f x its time" % (other, best["other"],
                                                                      best["mzbaseline"] / best["other"]))
        differ = [n for n in sorted(os.listdir(work)) if n.startswith("own") and
                  not filecmp.cmp(os.path.join(work, n), os.path.join(work, "other" + n[3:]), shallow=False)]
        print("  outputs of both builds (.pos, .stat): %s" % ("the same" if not differ else "DIFFERENT: " +
                                                              " ".join(differ)))
    if callgrind and shutil.which("valgrind"):
        rtk, mine, theirs = vectors[0]
        for name, cmd in (("rnx2rtkp", rtk), ("mzbaseline", mine)) + ((("other", theirs),) if theirs else ()):
            out = os.path.join(work, "cg.%s" % name)
            subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + cmd, cwd=work,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            with open(out) as f:
                ir = next(int(l.split()[1]) for l in f if l.startswith("summary:") or l.startswith("totals:"))
            print("  vector 0 forward, %s: %.3f G Ir" % (name, ir / 1e9))
    print("load average after: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
