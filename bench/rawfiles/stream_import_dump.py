#!/usr/bin/python3
"""What the import stores for every receiver stream of the test data (UBX,
CMR, RTCM 3, native logs) and for damaged copies of a few, and mzrtk's
solution log and NMEA on replays of the same streams: to compare a tree
before and after a change that must not change behaviour.

usage: bench/rawfiles/stream_import_dump.py BIN_DIR OUT_DIR [SHARED_TESTDATA]
  run from the repository's top; BIN_DIR holds mzprocess and mzrtk. Then
  `diff -r OUT_BEFORE OUT_AFTER` shows every difference. Each file is
imported alone by `mzprocess --new`; written are the project as sqlite3
.dump (GUIDs, dates and temporary paths masked) and the run's output.
"""
import os
import random
import re
import shutil
import subprocess
import sys

GUID = re.compile(r"\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}?")
STAMP = re.compile(r"\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d(\.\d+)?")
TEMP = re.compile(r"/tmp/[^\s'\"]*")
CLOCK = re.compile(r"^\d\d:\d\d:\d\d: ", re.M)
# the project's creation, a date value
CREATED = re.compile(r"(INSERT INTO Project VALUES\(0,NULL,'','','','',)[\d.]+")
# every copy gets this file time (2026-12-31 00:00 UTC): streams without
# ephemerides are dated by it
FILE_TIME = 1798675200
LATENCY = re.compile(r"latency median [^,]*, 99% [\d.e+-]+ ms")

STREAM_DIRS = ["testdata/ubx", "testdata/rtcm3", "testdata/qrl", "fuzz/rawfiles/seeds/ubx", "fuzz/rawfiles/seeds/cmr",
               "fuzz/rawfiles/seeds/rtcm3", "fuzz/rawfiles/seeds/rtcm3_msm", "fuzz/rawfiles/seeds/qrl",
               "fuzz/gnssfiles/corpus_qrl", "fuzz/gnssfiles/corpus_ubx", "fuzz/gnssfiles/corpus_cmr"]
# Damaged copies: cut, garbage inserted, bits flipped.
DAMAGED = ["testdata/ubx/ubx_20080526.ubx", "testdata/rtcm3/GMSD7_20121014.rtcm3", "testdata/rtcm3/testglo.rtcm3",
           "testdata/rtcm3/3040_0920_legacy.rtcm3", "testdata/qrl/07590920.qrl", "fuzz/rawfiles/seeds/cmr/pages"]
EXT = {"ubx": ".ubx", "cmr": ".cmr", "qrl": ".qrl"}


def mask(text):
    text = CREATED.sub(r"\1<created>", CLOCK.sub("<clock>: ", LATENCY.sub("latency <masked>", text)))
    return TEMP.sub("<tmp>", STAMP.sub("<date>", GUID.sub("<guid>", text)))


def damaged(path, data):
    rnd = random.Random(path)
    cut = data[: len(data) * 2 // 3]
    at = len(data) // 3
    garbage = data[:at] + bytes(rnd.randrange(256) for _ in range(97)) + data[at:]
    flipped = bytearray(data)
    for i in range(0, len(flipped), max(1, len(flipped) // 40)):
        flipped[i] ^= 1 << rnd.randrange(8)
    return {"cut": cut, "garbage": garbage, "flipped": bytes(flipped)}


def run(cmd, out, cwd=None):
    p = subprocess.run(cmd, capture_output=True, text=True, errors="replace", cwd=cwd)
    with open(out, "w") as f:
        f.write(mask("rc %d\n--- stdout\n%s--- stderr\n%s" % (p.returncode, p.stdout, p.stderr)))
    return p.returncode


def import_one(bindir, out, name, data):
    work = os.path.join(out, "work", name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    src = os.path.join(work, name)
    with open(src, "wb") as f:
        f.write(data)
    os.utime(src, (FILE_TIME, FILE_TIME))
    db = os.path.join(work, "p.wqa")
    run([os.path.join(bindir, "mzprocess"), "--new", db, src], os.path.join(out, name + ".log"), cwd=work)
    if os.path.exists(db):
        p = subprocess.run(["sqlite3", db, ".dump"], capture_output=True, text=True, errors="replace")
        with open(os.path.join(out, name + ".dump"), "w") as f:
            f.write(mask(p.stdout))
    # the import's own log files beside the project
    for n in sorted(os.listdir(work)):
        if n.endswith((".wqa", ".zqd", "-journal")) or n == name:
            continue
        full = os.path.join(work, n)
        if os.path.isfile(full):
            with open(full, "rb") as f:
                raw = f.read()
            enc = "utf-16" if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else "utf-8"
            with open(os.path.join(out, name + "." + n + ".txt"), "w") as f:
                f.write(mask(raw.decode(enc, errors="replace")))
    shutil.rmtree(work, ignore_errors=True)


# rover, base, format, settings besides
REPLAYS = [
    ("ubx", "testdata/ubx/ubx_20080526.ubx", "testdata/ubx/ubx_20080526.ubx", "ubx",
     ["base-position=-3869309.8278 3436565.4776 3717365.8937", "frequencies=1"]),
    ("qrl", "testdata/qrl/30400920.qrl", "testdata/qrl/07590920.qrl", "qrl",
     ["base-position=-3976219.5082 3382372.5671 3652512.9849",
      "rover-position=-3978242.4348 3382841.1715 3649902.7667", "stream-time=2005/04/02 00:00:00"]),
    ("msm7", "testdata/rtcm3/30400920_msm7.rtcm3", "testdata/rtcm3/07590920_msm7.rtcm3", "rtcm3",
     ["stream-time=2005/04/02 00:00:00"]),
    ("legacy", "testdata/rtcm3/3040_0920_legacy.rtcm3", "testdata/rtcm3/0759_0920_legacy.rtcm3", "rtcm3",
     ["stream-time=2005/04/02 00:00:00"]),
]


def mask_age(path, text):
    """The age of the base's data hangs on how the two paced replays' threads
    were scheduled, not on the decoding: masked in the .pos and in GGA."""
    lines = []
    for line in text.splitlines():
        if path.endswith(".pos") and line[:1].isdigit():
            f = line.split()
            if len(f) >= 15:
                line = " ".join(f[:-2] + ["<age>", f[-1]])
        elif line.startswith("$GPGGA"):
            f = line.split("*")[0].split(",")
            if len(f) > 13:
                f[13] = "<age>"
            line = ",".join(f)
        lines.append(line)
    return "\n".join(lines) + "\n"


def replay(bindir, out, name, rover, base, fmt, extra):
    pos, nmea = os.path.join(out, "rtk_" + name + ".pos"), os.path.join(out, "rtk_" + name + ".nmea")
    cmd = [os.path.join(bindir, "mzrtk"), "rover=file://%s?speed=500" % os.path.abspath(rover),
           "base=file://%s?speed=500" % os.path.abspath(base), "pos-file=" + pos, "nmea-file=" + nmea]
    if fmt != "rtcm3":
        cmd += ["rover-format=" + fmt, "base-format=" + fmt]
    run(cmd + extra, os.path.join(out, "rtk_" + name + ".log"))
    for p in (pos, nmea):
        if os.path.exists(p):
            with open(p, errors="replace") as f:
                text = f.read()
            with open(p, "w") as f:
                f.write(mask_age(p, mask(text)))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    bindir, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    dirs = list(STREAM_DIRS)
    if len(sys.argv) == 4:
        dirs += [os.path.join(sys.argv[3], d) for d in ("ubx", "rtcm3", "qrl", "cmr")]
    for d in dirs:
        if not os.path.isdir(d):
            continue
        tag = d.replace("/", "_")
        for n in sorted(os.listdir(d)):
            with open(os.path.join(d, n), "rb") as f:
                data = f.read()
            ext = next((e for k, e in EXT.items() if k in d and not n.endswith(e)), "")
            import_one(bindir, out, tag + "__" + n + ext, data)
    for path in DAMAGED:
        with open(path, "rb") as f:
            data = f.read()
        base = os.path.basename(path)
        ext = next((e for k, e in EXT.items() if k in path and not base.endswith(e)), "")
        for kind, bad in damaged(path, data).items():
            import_one(bindir, out, "damaged_%s_%s%s" % (kind, base, ext), bad)
    for name, rover, base, fmt, extra in REPLAYS:
        replay(bindir, out, name, rover, base, fmt, extra)
    shutil.rmtree(os.path.join(out, "work"), ignore_errors=True)


if __name__ == "__main__":
    main()
