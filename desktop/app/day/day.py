#!/usr/bin/python3
"""A surveyor's day with the desktop program under Xvfb and openbox.

Usage: day.py BUILD_BIN OUT_FOLDER

The ESBC day: its six files (observations, navigation, two SP3 orbit days,
the 30 s clocks and the ANTEX file) imported as the program's Import folder
imports them (mzprocess --new runs the same import), two hours of it
positioned as Send to process positions it, and the point compared with
mzbaseline --ppp on the same six files; then the program opened on the
processed project in a private X session, each step's screen written to
OUT_FOLDER as a PNG to be looked at. Exit code 1 when a figure is off.
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
ESBC = os.path.join(ROOT, "testdata", "ppp-esbc-2020177")
FILES = ["ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz", "ESBC00DNK_R_20201770000_01D_MN.rnx.gz",
         "GRG0MGXFIN_20201760000_01D_15M_ORB.SP3.gz", "GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz",
         "GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz", "esbc2020.atx"]


def run(argv, **kw):
    print("$", " ".join(argv), flush=True)
    return subprocess.run(argv, check=True, capture_output=True, text=True, **kw)


def ppp_day(bin_dir, out):
    day = os.path.join(out, "esbc-day")
    os.makedirs(day, exist_ok=True)
    for f in FILES:
        shutil.copy(os.path.join(ESBC, f), day)
    project = os.path.join(out, "ESBC.wqa")
    processed = os.path.join(out, "ESBC-processed.wqa")
    for p in (project, processed):
        if os.path.exists(p):
            os.remove(p)
    made = run([os.path.join(bin_dir, "mzprocess"), "--new", project] + [os.path.join(day, f) for f in FILES])
    print(made.stdout)
    if "refused" in made.stdout:
        print("a file of the folder was refused")
        return False
    with sqlite3.connect(project) as db:
        db.execute("UPDATE Recordset SET GPSTimeEnd = GPSTimeBeg + 36000, GPSTimeBeg = GPSTimeBeg + 28800")
    run([os.path.join(bin_dir, "mzprocess"), project, processed])
    with sqlite3.connect(processed) as db:
        program = db.execute("SELECT X, Y, Z FROM ReferencePoint").fetchone()
        note = db.execute("SELECT Comment FROM ReferencePoint").fetchone()[0]
    pos = os.path.join(out, "cli.pos")
    run([os.path.join(bin_dir, "mzbaseline"), "--ppp"] + [os.path.join(day, f) for f in FILES] +
        ["-ts", "2020/06/25", "08:00:00", "-te", "2020/06/25", "10:00:00", "-o", pos])
    last = [l for l in open(pos) if l.strip() and not l.startswith("%")][-1].split()
    cli = tuple(float(v) for v in last[2:5])
    diff = max(abs(a - b) for a, b in zip(program, cli))
    print("program %.4f %.4f %.4f" % program)
    print("cli     %.4f %.4f %.4f" % cli)
    print("largest difference %.2f mm" % (diff * 1000))
    print("note:", note[:600])
    return diff < 1e-4, processed


class Session:
    """Xvfb with openbox; the program in it; screenshots and keys."""

    def __init__(self, bin_dir, out):
        self.bin_dir, self.out = bin_dir, out
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                     pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = os.read(read_end, 16).decode().strip()
        os.close(read_end)
        home = os.path.join(out, "home")
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        # a new user of the program
        self.env = dict(os.environ, DISPLAY=":" + number, QT_QPA_PLATFORM="xcb", HOME=home)
        for k in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "WAYLAND_DISPLAY"):
            self.env.pop(k, None)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(1)
        self.program = None

    def start(self, *args):
        log = open(os.path.join(self.out, "program.log"), "w")
        self.program = subprocess.Popen([os.path.join(self.bin_dir, "MorvexZava")] + list(args), env=self.env,
                                        stdout=log, stderr=subprocess.STDOUT)
        time.sleep(8)

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, text=True).stdout

    def shot(self, name):
        path = os.path.join(self.out, name + ".png")
        subprocess.run([os.path.join(self.bin_dir, "mz_screengrab"), path], env=self.env, check=True)
        print("screenshot", path, flush=True)
        return path

    def close(self):
        for p in (self.program, self.wm, self.xvfb):
            if p is None:
                continue
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    for program in ("Xvfb", "openbox", "xdotool"):
        if not shutil.which(program):
            print(program, "is not installed (scripts/deps)", file=sys.stderr)
            return 77
    ok, processed = ppp_day(bin_dir, out)
    session = Session(bin_dir, out)
    try:
        session.start(processed)
        window = session.xdotool("search", "--name", "MorvexZava").split()
        if window:
            session.xdotool("windowsize", window[-1], "1500", "950")
            session.xdotool("windowmove", window[-1], "20", "20")
            time.sleep(2)
        session.shot("01-esbc-processed")
    finally:
        session.close()
    print("PPP point equal to the CLI's:", "yes" if ok else "NO")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
