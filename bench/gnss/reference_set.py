#!/usr/bin/python3
"""The engine's and the import's outputs on the test data, to compare a tree
before and after a change that must not change behaviour.

usage: bench/gnss/reference_set.py BIN_DIR OUT_DIR [PARTS]
  run from the repository's top; BIN_DIR holds mzbaseline, mzprocess, mzqc,
  mzrtcm (and rinex_import_dump, or it is taken from BIN_DIR/../bench);
  PARTS, comma-separated, limits the run to some of baselines, projects,
  imports, qc, rtcm (all when not given).
Then `diff -r OUT_BEFORE OUT_AFTER` shows every difference. Written: the
own engine's .pos/.stat (static and kinematic, L1 and L1+L2, GPS and multi-
system, broadcast and precise orbits), projects made by `mzprocess --new`
from RINEX 2, RINEX 3.04, compact RINEX, RTCM 3 and UBX files, processed by
`mzprocess`, as sqlite3 .dump with GUIDs and dates masked, with the import's
log, every RINEX observation file of the test data through the import
alone as a dump of the project's tables, mzqc's text and full report (RINEX
2 and 3, compact, gzipped, u-blox, RTCM 3 MSM and legacy), and mzrtcm's
record set list and MSM4 and MSM7 streams of the projects made.
"""
import os
import re
import shutil
import subprocess
import sys

T = "testdata"

# name, rover, base, navigation and SP3 files, options
BASELINES = [
    ("pair_static_L1", "rinex/07590920.05o", "rinex/30400920.05o", ["rinex/07590920.05n"], ["-f", "1"]),
    ("pair_static_L12", "rinex/07590920.05o", "rinex/30400920.05o", ["rinex/07590920.05n"], ["-f", "2"]),
    ("pair_kin_L1", "rinex/07590920.05o", "rinex/30400920.05o", ["rinex/07590920.05n"], ["-f", "1", "--kinematic"]),
    ("pair_kin_L12", "rinex/07590920.05o", "rinex/30400920.05o", ["rinex/07590920.05n"], ["-f", "2", "--kinematic"]),
    ("pair_float_backward", "rinex/07590920.05o", "rinex/30400920.05o", ["rinex/07590920.05n", "rinex/30400920.05n"],
     ["-f", "2", "--float", "--backward"]),
    ("pair_pcv", "rinex/07590920.05o", "rinex/30400920.05o", ["rinex/07590920.05n"],
     ["-f", "2", "--pcv", "../data/antenna/ngs_abs.pcv", "--base-antenna-type", "TRM29659.00     SCIS",
      "--rover-antenna-type", "TRM29659.00     SCIS"]),
    ("pair_kin_L1_forward_hold", "rinex/07590920.05o", "rinex/30400920.05o", ["rinex/07590920.05n"],
     ["-f", "1", "--kinematic", "--forward", "--hold"]),
    ("demo_kin", "rinex/demo.10o", "rinex/demo3.10o", ["rinex/demo.10n"], ["-f", "auto", "--kinematic"]),
    ("glo", "rinex/testglo.12o", "rinex/testglo.12o", ["rinex/testglo.12n"], ["-f", "2", "--systems", "GR"]),
    ("minimal3", "rinex/minimal3.10o", "rinex/minimal3.10o", ["rinex/minimal3.10n"], ["-f", "2"]),
]

PROJECTS = [
    ("pair", ["rinex/07590920.05o", "rinex/07590920.05n", "rinex/30400920.05o", "rinex/30400920.05n"]),
    ("rinex3", ["rinex/P43300USA_R_20190012056_17M_15S_MO.crx", "rinex/BRDC00IGS_R_20201360000_01D_MN.rnx"]),
    ("rtcm", ["rtcm3/GMSD7_20121014.rtcm3"]),
    ("rtcmglo", ["rtcm3/testglo.rtcm3"]),
    ("ubx", ["ubx/ubx_20080526.ubx"]),
    ("demo", ["rinex/demo.10o", "rinex/demo3.10o", "rinex/demo.10n"]),
]

# Every RINEX observation file of the test data imported alone (after its
# navigation file where one is there) by rinex_import_dump, the stored
# tables dumped.
IMPORTS = [
    ("imp_0759", ["rinex/07590920.05n", "rinex/07590920.05o"]),
    ("imp_3040", ["rinex/30400920.05n", "rinex/30400920.05o"]),
    ("imp_1460", ["rinex/14601736.18n", "rinex/14601736.18o"]),
    ("imp_demo", ["rinex/demo.10n", "rinex/demo.10o"]),
    ("imp_demo3", ["rinex/demo.10n", "rinex/demo3.10o"]),
    ("imp_minimal3", ["rinex/minimal3.10n", "rinex/minimal3.10o"]),
    ("imp_testglo", ["rinex/testglo.12n", "rinex/testglo.12o"]),
    ("imp_ubx", ["rinex/ubx_20080526.08n", "rinex/ubx_20080526.08o"]),
    ("imp_p433", ["rinex/BRDC00IGS_R_20201360000_01D_MN.rnx", "rinex/P43300USA_R_20190012056_17M_15S_MO.crx"]),
    ("imp_cebr", ["rinex/CEBR00ESP_R_20182000000_01D_30S_MO.crx.gz"]),
    ("imp_esbc", ["ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_MN.rnx.gz",
                  "ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz"]),
]

QC = [["rinex/07590920.05o", "rinex/07590920.05n"], ["rinex/P43300USA_R_20190012056_17M_15S_MO.crx"],
      ["rinex/CEBR00ESP_R_20182000000_01D_30S_MO.crx.gz"], ["rinex/testglo.12o", "rinex/testglo.12n"],
      ["ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz",
       "ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_MN.rnx.gz"],
      ["rinex/P43300USA_R_20190012056_17M_15S_MO.crx", "rinex/BRDC00IGS_R_20201360000_01D_MN.rnx"],
      ["ubx/ubx_20080526.ubx"], ["rtcm3/GMSD7_20121014.rtcm3"], ["rtcm3/testglo.rtcm3"],
      ["rtcm3/0759_0920_legacy.rtcm3", "rinex/07590920.05n"],
      ["rinex/demo3.10o", "rinex/demo.10n", "rtcm3/30400920_msm7.rtcm3", "rinex/nosuchfile.10o"]]

# mzrtcm's runs on each project PROJECTS makes: the streams written, byte
# for byte, and what it prints.
RTCM = [("msm4", ["--msm", "4"]), ("msm7_rec1", ["--msm", "7", "--recordset", "1"]),
        ("gps_msm7_id7", ["--msm", "7", "--systems", "G", "--station-id", "7", "--recordset", "1",
                          "--station-interval", "5", "--ephemeris-interval", "30"])]

GUID = re.compile(r"\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}?")
# Wall-clock dates a run stamps (ISO and RINEX header forms, date values near today).
STAMP = re.compile(r"20[2-9]\d[-/]?\d\d[-/]?\d\d[ T]?\d\d:?\d\d(:?\d\d(\.\d+)?)?( ?UTC| ?LCL)?|4[5-9]\d{3}\.\d{3,}"
                   r"|^\d\d:\d\d:\d\d:", re.M)
# The temporary folders of a run.
TEMP = re.compile(r"/tmp/mzprocess[-\w]*")


def run(cmd, out, cwd=None):
    p = subprocess.run(cmd, capture_output=True, text=True, cwd=cwd)
    with open(out, "w") as f:
        f.write("rc %d\n--- stdout\n%s--- stderr\n%s" % (p.returncode, p.stdout, p.stderr))
    return p.returncode


def mask(text):
    return TEMP.sub("<tmp>", STAMP.sub("<date>", GUID.sub("<guid>", text)))


def dump(db, out):
    p = subprocess.run(["sqlite3", db, ".dump"], capture_output=True, text=True, errors="replace")
    with open(out, "w") as f:
        f.write(mask(p.stdout))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    bindir, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    parts = sys.argv[3].split(",") if len(sys.argv) > 3 else ["baselines", "projects", "imports", "qc", "rtcm"]
    os.makedirs(out, exist_ok=True)
    for name, rover, base, nav, opts in BASELINES if "baselines" in parts else []:
        cmd = [os.path.join(bindir, "mzbaseline"), rover, base] + nav + opts + \
              ["-o", os.path.join(out, name + ".pos"), "--stat", os.path.join(out, name + ".stat")]
        run(cmd, os.path.join(out, name + ".log"), cwd=T)
    for name, files in PROJECTS if "projects" in parts or "rtcm" in parts else []:
        work = os.path.join(out, "work_" + name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        new, done = os.path.join(work, "new.wqa"), os.path.join(work, "done.wqa")
        run([os.path.join(bindir, "mzprocess"), "--new", new] + files, os.path.join(out, name + ".new.log"), cwd=T)
        if os.path.exists(new) and "rtcm" in parts:
            run([os.path.join(bindir, "mzrtcm"), "--list", new], os.path.join(out, name + ".rtcm.list.txt"), cwd=T)
            for kind, opts in RTCM:
                stream = os.path.join(out, "%s.%s.rtcm3" % (name, kind))
                run([os.path.join(bindir, "mzrtcm"), new, stream] + opts, os.path.join(out, "%s.%s.log" % (name, kind)),
                    cwd=T)
        if os.path.exists(new) and "projects" in parts:
            dump(new, os.path.join(out, name + ".new.dump"))
            run([os.path.join(bindir, "mzprocess"), new, done, "--engine-kind", "own", "--jobs", "1"],
                os.path.join(out, name + ".proc.log"), cwd=T)
            if os.path.exists(done):
                dump(done, os.path.join(out, name + ".done.dump"))
        # The import's log beside the project.
        for root, _, names in os.walk(work):
            for n in sorted(names):
                if n.endswith((".wqa", ".zqd", "-journal")):
                    continue
                with open(os.path.join(root, n), "rb") as f:
                    raw = f.read()
                enc = "utf-16" if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else "utf-8"
                text = mask(raw.decode(enc, errors="replace"))
                with open(os.path.join(out, name + ".work." + n), "w") as g:
                    g.write(text)
        shutil.rmtree(work, ignore_errors=True)
    importer = next((p for p in (os.path.join(bindir, "rinex_import_dump"),
                                 os.path.join(bindir, "..", "bench", "rinex_import_dump")) if os.path.exists(p)), None)
    for name, files in IMPORTS if importer and "imports" in parts else []:
        work = os.path.join(out, "work_" + name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        new = os.path.join(work, "new.wqa")
        run([importer, new] + files, os.path.join(out, name + ".log"), cwd=T)
        if os.path.exists(new):
            dump(new, os.path.join(out, name + ".dump"))
        shutil.rmtree(work, ignore_errors=True)
    for i, files in enumerate(QC if "qc" in parts else []):
        run([os.path.join(bindir, "mzqc")] + files, os.path.join(out, "qc%d.txt" % i), cwd=T)
        run([os.path.join(bindir, "mzqc"), "--full"] + files, os.path.join(out, "qc%d.full.txt" % i), cwd=T)
    # Logs name the output folder: make them comparable between folders.
    for n in os.listdir(out):
        p = os.path.join(out, n)
        if os.path.isfile(p) and not n.endswith(".rtcm3"):
            with open(p, errors="replace") as f:
                text = f.read()
            text2 = mask(text.replace(out, "<out>"))
            if text2 != text:
                with open(p, "w") as f:
                    f.write(text2)


if __name__ == "__main__":
    main()
