#!/usr/bin/python3
"""The import's stored tables and log for every RINEX file of the test data
and for damaged copies of the observation files (each header line deleted,
blanked, garbled, shifted, cut or overfilled; observation fields, epoch
lines and satellite ids replaced by odd forms; files cut short), one
digest a run: to compare rinex_import_dump before and after a change that
must not change what the import stores.

usage: bench/rawfiles/rinex_import_check.py RINEX_IMPORT_DUMP OUT [SHARED_TESTDATA]
  run from the repository's top; the copies are the same on every run (a
  fixed seed). Then `diff OUT_BEFORE OUT_AFTER` names the runs that differ
  (a line: run number, digest, files).
"""
import gzip, hashlib, os, random, re, shutil, subprocess, sys, tempfile
from concurrent.futures import ThreadPoolExecutor

GUID = re.compile(r"\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}?")
STAMP = re.compile(r"20[2-9]\d[-/]?\d\d[-/]?\d\d[ T]?\d\d:?\d\d(:?\d\d(\.\d+)?)?( ?UTC| ?LCL)?|4[5-9]\d{3}\.\d{3,}|^\d\d:\d\d:\d\d:", re.M)
TEMP = re.compile(r"/tmp/[^\s'\"]*")


def mask(t):
    return TEMP.sub("<tmp>", STAMP.sub("<date>", GUID.sub("<guid>", t)))


def digest(importer, files):
    w = tempfile.mkdtemp(prefix="rxc-")
    try:
        db = os.path.join(w, "new.wqa")
        p = subprocess.run([importer, db] + files, capture_output=True, text=True, errors="replace", timeout=600)
        text = "rc %d\n%s\n--\n%s" % (p.returncode, p.stdout, p.stderr)
        if os.path.exists(db):
            text += "\n--dump\n" + subprocess.run(["sqlite3", db, ".dump"], capture_output=True, text=True, errors="replace").stdout
        return hashlib.sha256(mask(text).encode()).hexdigest()
    finally:
        shutil.rmtree(w, ignore_errors=True)


if len(sys.argv) < 3:
    sys.exit(__doc__)
importer, out = os.path.abspath(sys.argv[1]), sys.argv[2]
work = tempfile.mkdtemp(prefix="rinex-import-check-")
roots = ["testdata"] + sys.argv[3:4]
os.makedirs(work + "/m", exist_ok=True)
seen = {}
for root in roots:
    for r, _, names in os.walk(root):
        for n in sorted(names):
            p = os.path.join(r, n)
            try:
                raw = open(p, "rb").read()
            except Exception:
                continue
            head = raw[:4096]
            if raw[:2] == b"\x1f\x8b":
                try: head = gzip.decompress(raw)[:4096]
                except Exception: pass
            first = head.split(b"\n")[0]
            if b"RINEX VERSION / TYPE" in first or b"CRINEX" in first[:80]:
                h = hashlib.sha1(raw).hexdigest()
                seen.setdefault(h, p)
real = sorted(seen.values())
def nav_for(p):
    d, n = os.path.split(p)
    for cand in (n[:-1] + "n", n[:-1] + "N", n.replace("o", "n")):
        q = os.path.join(d, cand)
        if cand != n and os.path.exists(q): return [q]
    return []
runs = []
for p in real:
    runs.append(nav_for(p) + [p])
rng = random.Random(123)
plain_obs = [p for p in real if os.path.getsize(p) < 200000 and not p.endswith((".gz", ".Z", ".crx")) and
             open(p, "rb").read(200)[20:21] == b"O"]
n = 0
def write(lines, base, nav):
    global n
    n += 1
    q = "%s/m/%05d_%s" % (work, n, os.path.basename(base))
    with open(q, "wb") as f: f.write(b"\n".join(lines) + b"\n")
    runs.append(nav + [q])
for p in plain_obs:
    lines = open(p, "rb").read().split(b"\n")
    if lines and lines[-1] == b"": lines.pop()
    end = next((i for i, l in enumerate(lines) if b"END OF HEADER" in l), 0)
    nav = nav_for(p)
    for i in range(end + 1):
        l = lines[i]
        for form in ("delete", "blank", "garble", "shift", "cut", "overfill"):
            m = list(lines)
            if form == "delete": del m[i]
            elif form == "blank": m[i] = b" " * 60 + l[60:]
            elif form == "garble": m[i] = bytes(rng.choice(b"x#9.-+ E") for _ in range(60)) + l[60:]
            elif form == "shift": m[i] = b" " + l
            elif form == "cut": m[i] = l[:rng.choice([10, 30, 45, 61, 70])]
            else: m[i] = l + b"  EXTRA 12.5"
            write(m, p, nav)
    body = [i for i in range(end + 1, len(lines))]
    v3 = lines[0][:9].strip().startswith(b"3")
    epoch_lines = [i for i in body if (lines[i][:1] == b">" if v3 else (len(lines[i]) > 28 and lines[i][26:29].strip().isdigit() and lines[i][3:4] == b" " and lines[i][:3].strip().isdigit()))]
    obs_lines = [i for i in body if i not in set(epoch_lines)]
    forms = [b"1.2.3", b"1.5D+03", b"-.125", b"1234567890123456.0", b"+-5", b"\t7.25", b"12 34", b"1e5", b"NaN",
             b"-0.000", b"99999999999999", b"9999999999999999", b"+.5", b".", b"-", b"0.0000000000001", b"1,5", b"5.",
             b"123456789012.3456", b"  +12.250", b"1.E2", b"inf", b"0x10", b"--1", b"12.5\r", b"\x00", b"7", b"-00000.001"]
    for k in range(min(60, len(obs_lines))):
        i = rng.choice(obs_lines)
        l = lines[i]
        f = rng.choice(forms)
        at = (3 if v3 else 0) + 16 * rng.randrange(0, 5)
        m = list(lines)
        m[i] = l[:at] + f.rjust(14)[:14] + l[at + 14:]
        write(m, p, nav)
    for k in range(min(30, len(epoch_lines))):
        i = rng.choice(epoch_lines)
        l = lines[i]
        m = list(lines)
        pos = rng.randrange(0, min(len(l), 40))
        m[i] = l[:pos] + bytes([rng.choice(b"x9 .-+D1E")]) + l[pos + 1:]
        write(m, p, nav)
    ids = [b"G 5", b"G5 ", b"Gx1", b" 05", b"G123", b"R07", b"E", b"S20", b"C45", b"J01", b"I05", b"X12", b"G00", b"  5", b"g05"]
    for k in range(min(20, len(body))):
        if v3:
            i = rng.choice(obs_lines)
            m = list(lines)
            m[i] = rng.choice(ids) + lines[i][3:]
        else:
            i = rng.choice(epoch_lines)
            m = list(lines)
            at = 32 + 3 * rng.randrange(0, 3)
            m[i] = lines[i][:at] + rng.choice(ids) + lines[i][at + 3:]
        write(m, p, nav)
    for cut in range(end + 1, len(lines), max(1, (len(lines) - end) // 8)):
        write(lines[:cut] + [lines[cut][:rng.randrange(0, max(1, len(lines[cut])))]], p, nav)
with ThreadPoolExecutor(6) as ex:
    digests = list(ex.map(lambda r: digest(importer, r), runs))
with open(out, "w") as f:
    for i, (d, r) in enumerate(zip(digests, runs), 1):
        f.write("%d %s %s\n" % (i, d, " ".join(os.path.basename(x) for x in r)))
shutil.rmtree(work, ignore_errors=True)
print(len(real), "files,", len(plain_obs), "of them damaged in copies,", len(runs), "runs")
