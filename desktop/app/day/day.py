#!/usr/bin/python3
"""A surveyor's day with the desktop program under Xvfb and openbox.

Usage: day.py BUILD_BIN OUT_FOLDER
       day.py --start-paths SANITIZER_BUILD_BIN OUT_FOLDER

The program is driven as a new user drives it, by the mouse and the keys
(xdotool), on a screen of its own:

 1. Project > New: the project "Pair" with JGD2011 / Japan Plane
    Rectangular CS IX (EPSG:6677) as its system, found by the search box.
 2. Project > Import folder: the 0759 and 3040 observation and navigation
    files of 2005 day 92 (testdata/rinex).
 3. Project > Send to process: the vector processed.
 4. "Hold at known coordinates..." on 0759: one dialog; the reference point
    made from the site; the network adjusted with the "Fixed" constraint.
 5. Map > Export map: the sheet PDF at its default scale, rendered by
    pdftoppm; Map > Page bounds and Print to a PDF.
 6. Each report opened: the network's report, sites and file list, the
    vector's standard report and C-file, the record set's standard and data
    quality reports.
 7. Send to process twice more: one project file, one recent entry.
 8. Project > Exit and a new start: the program opens "Pair" again.
 9. The ESBC day: a second project, its six files (observations,
    navigation, two SP3 days, the 30 s clocks, the ANTEX file) by Import
    folder, Send to process, the PPP point against mzbaseline --ppp on the
    same six files (0.1 mm).

Each step's screen is OUT_FOLDER/NN-name.png, to be looked at; figures and
checks are printed. Exit code 1 when a check fails, 77 when a tool is missing.

--start-paths runs a sanitizer build (the asan preset's MorvexZava) through its
start, a project made, imported and processed, the hold, export, print,
report and import-log windows and Exit, then a new start (the last project
opens) and a start with the project on the command line, and fails on any
sanitizer report (OUT_FOLDER/sanitizer.*).
"""
import glob
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
RINEX = os.path.join(ROOT, "testdata", "rinex")
PAIR = ["07590920.05o", "07590920.05n", "30400920.05o", "30400920.05n"]
ESBC = os.path.join(ROOT, "testdata", "ppp-esbc-2020177")
ESBC_FILES = ["ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz", "ESBC00DNK_R_20201770000_01D_MN.rnx.gz",
              "GRG0MGXFIN_20201760000_01D_15M_ORB.SP3.gz", "GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz",
              "GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz", "esbc2020.atx"]

# Places on the screen: the main window fills the screen without a frame,
# so that its menus and trees have these places; a dialog's controls are
# given from the dialog's own corner (as xdotool reports it).
MENU_PROJECT, MENU_MAP = (30, 8), (78, 8)
PROJECT_NEW, PROJECT_PROPERTIES, PROJECT_IMPORT_FOLDER, PROJECT_SEND, PROJECT_EXIT = 30, 74, 142, 318, 364
MAP_EXPORT, MAP_PAGES, MAP_PRINT = 208, 230, 252
TAB_SOURCE, TAB_PROCESS, TAB_ADJUSTMENT = (150, 129), (205, 129), (270, 129)


class Checks:
    def __init__(self):
        self.failed = []

    def __call__(self, ok, what):
        print(("ok      " if ok else "FAILED  ") + what, flush=True)
        if not ok:
            self.failed.append(what)
        return ok


class Session:
    """Xvfb with openbox; the program in it; screenshots, the mouse and keys."""

    def __init__(self, bin_dir, out):
        self.bin_dir, self.out = bin_dir, out
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                     pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = os.read(read_end, 16).decode().strip()
        os.close(read_end)
        self.home = os.path.join(out, "home")
        shutil.rmtree(self.home, ignore_errors=True)
        os.makedirs(self.home)
        # a new user of the program
        self.env = dict(os.environ, DISPLAY=":" + number, QT_QPA_PLATFORM="xcb", HOME=self.home,
                        XDG_RUNTIME_DIR=os.path.join(self.home, "run"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        for k in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "WAYLAND_DISPLAY"):
            self.env.pop(k, None)
        # The main window maximized without a frame, so that its menus and
        # trees are at the same places at every start; dialogs as openbox
        # places them.
        rc = os.path.join(self.home, "openbox-rc.xml")
        with open(rc, "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<openbox_config xmlns="http://openbox.org/3.4/rc"><applications>'
                    '<application class="MorvexZava" title="MorvexZava*"><decor>no</decor><maximized>yes</maximized>'
                    '</application></applications></openbox_config>\n')
        self.wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", rc], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(1)
        self.program = None
        self.log = None
        # A sanitizer build has no grabber of its own: the default build's takes the screen.
        self.screengrab = os.path.join(bin_dir, "mz_screengrab")
        if not os.path.exists(self.screengrab):
            self.screengrab = os.path.join(ROOT, "build", "default", "bin", "mz_screengrab")

    def start(self, *args):
        self.log = open(os.path.join(self.out, "program.log"), "a")
        self.program = subprocess.Popen([os.path.join(self.bin_dir, "MorvexZava")] + list(args), env=self.env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        main = self.wait_window(r"^MorvexZava", 30)
        time.sleep(3)
        return self.wait_window(r"^MorvexZava", 5) if main else None

    def stopped(self, timeout):
        try:
            self.program.wait(timeout=timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True, text=True).stdout

    def windows(self):
        """The shown windows: (id, name, x, y, width, height)."""
        out = []
        for w in self.xdotool("search", "--onlyvisible", "--name", ".").split():
            name = self.xdotool("getwindowname", w).strip()
            geo = self.xdotool("getwindowgeometry", w)
            pos = re.search(r"Position: (-?\d+),(-?\d+)", geo)
            size = re.search(r"Geometry: (\d+)x(\d+)", geo)
            if pos and size:
                out.append((w, name, int(pos.group(1)), int(pos.group(2)), int(size.group(1)), int(size.group(2))))
        return out

    def wait_window(self, pattern, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            for w in self.windows():
                if re.search(pattern, w[1]):
                    return w
            time.sleep(0.3)
        print("no window", pattern, "among", [w[1] for w in self.windows()], flush=True)
        return None

    def wait_gone(self, pattern, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            if not any(re.search(pattern, w[1]) for w in self.windows()):
                return True
            time.sleep(0.3)
        return False

    def click(self, x, y, button=1, pause=0.6):
        self.xdotool("mousemove", x, y, "click", button)
        time.sleep(pause)

    def key(self, *keys, pause=0.5):
        self.xdotool("key", *keys)
        time.sleep(pause)

    def type(self, text, pause=0.3):
        self.xdotool("type", "--delay", "15", text)
        time.sleep(pause)

    def menu(self, title, item_y, pause=1.0):
        self.click(*title, pause=0.6)
        self.click(title[0] + 50, item_y, pause=pause)

    def shot(self, name):
        path = os.path.join(self.out, name + ".png")
        subprocess.run([self.screengrab, path], env=self.env, check=True, stderr=subprocess.DEVNULL)
        print("screenshot", path, flush=True)
        return path

    def close(self):
        for p in (self.program, self.wm, self.xvfb):
            if p is None or p.poll() is not None:
                continue
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if self.log:
            self.log.close()


def run(argv):
    print("$", " ".join(argv), flush=True)
    return subprocess.run(argv, check=True, capture_output=True, text=True)


def new_project(s, name, folder, epsg=None):
    """Project > New: name, folder and, when given, the project's system by its EPSG code."""
    s.menu(MENU_PROJECT, PROJECT_NEW)
    d = s.wait_window(r"^Project properties$")
    if not d:
        return None
    x, y = d[2], d[3]
    s.click(x + 480, y + 36)
    s.type(name)
    s.click(x + 435, y + 64)
    s.key("ctrl+a")
    s.type(folder + "/")
    if epsg:
        s.click(x + 337, y + 4)  # the "Coordinate system" page
        s.click(x + 335, y + 27)  # its search box
        s.type(epsg)
        s.key("Return", pause=2)
        s.click(x + 756, y + 563, pause=1)  # "Set as project system"
    return d


def import_folder(s, folder):
    s.menu(MENU_PROJECT, PROJECT_IMPORT_FOLDER)
    if not s.wait_window(r"^Import folder$"):
        return False
    s.type(folder)
    s.key("Return", pause=1)
    return s.wait_gone(r"^Import folder$", 60)


def send_to_process(s, project_file, timeout=300):
    """Send to process; done when the project file is written again and the status line says so."""
    before = os.path.getmtime(project_file)
    s.menu(MENU_PROJECT, PROJECT_SEND)
    end = time.time() + timeout
    while time.time() < end:
        time.sleep(1)
        if os.path.exists(project_file) and os.path.getmtime(project_file) != before and not glob.glob(project_file + ".*.tmp"):
            time.sleep(3)
            return True
    return False


def report(s, checks, name, folder, shot, before):
    """A report asked for: written to the folder and shown (the program's viewer or
    the desktop's), or a message that says why it cannot be."""
    w = s.wait_window(r"^(Report - |Information$|Error$|Warning$)", 30)
    written = sorted(set(os.listdir(folder)) - before)
    s.shot(shot)
    if w and not w[1].startswith("Report - "):
        # Told, not shown: the screenshot holds the message.
        checks(not written, "%s: not written, a message says why (%s; see %s)" % (name, w[1], shot))
        s.key("Return")
        s.wait_gone(r"^(Information|Error|Warning)$")
        return w
    shown = w[1] if w else "nothing"
    checks(w is not None and any(f in w[1] for f in written), "%s: written %s, shown in '%s'" % (name, ", ".join(written), shown))
    if w:
        s.key("Escape")
        s.wait_gone(r"^Report - ")
    return w


def set_reference_epoch(s, date, from_none):
    """Project > Properties, General: the reference epoch typed as a date."""
    s.menu(MENU_PROJECT, PROJECT_PROPERTIES)
    d = s.wait_window(r"^Project properties$")
    if not d:
        return None
    # From "None" the Up key shows a date with its year chosen; a project
    # that took its data's epoch at import shows that date already. The
    # digits of year, month and day then fill the fields one after the other
    # from the first.
    s.click(d[2] + 480, d[3] + 205)
    if from_none:
        s.key("Up")
    else:
        s.key("Home")
    s.type(date)
    return d


def fresh_pair(out):
    """Empty work and data folders under out, the pair's four files in the data folder."""
    work = os.path.join(out, "work")
    data = os.path.join(out, "pair-data")
    for d in (work, data):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    for f in PAIR:
        shutil.copy(os.path.join(RINEX, f), data)
    return work, data


def pair_day(s, out, checks):
    work, data = fresh_pair(out)
    folder = os.path.join(work, "Pair")
    project = os.path.join(folder, "Pair.wqa")

    s.shot("01-new-user")
    d = new_project(s, "Pair", work, "6677")
    s.shot("02-new-project-epsg6677")
    if not checks(d is not None, "Project > New shows the properties"):
        return
    s.click(d[2] + 381, d[3] + 597, pause=3)  # OK
    checks(os.path.exists(project), "the project file " + project)
    s.shot("03-project-open")

    checks(import_folder(s, data), "Import folder " + data)
    time.sleep(2)
    s.shot("04-imported")
    with sqlite3.connect(project) as db:
        sets = db.execute("SELECT Count(*) FROM Recordset").fetchone()[0]
        sites = [r[0] for r in db.execute("SELECT SiteName FROM Site ORDER BY SiteName")]
    checks(sets == 2 and sites == ["0759", "3040"], "two record sets and the sites %s" % sites)

    checks(send_to_process(s, project), "Send to process (first)")
    s.shot("05-processed")
    with sqlite3.connect(project) as db:
        vectors = db.execute("SELECT Count(*) FROM Solution").fetchone()[0]
    checks(vectors >= 1, "%d solution(s) after the first send" % vectors)

    # The site report needs the project's reference epoch: without one it
    # says so; the epoch is set in the properties, as a user would.
    before = set(os.listdir(folder))
    s.click(*TAB_ADJUSTMENT)
    s.click(50, 147, button=3)
    s.click(100, 355, pause=2)
    report(s, checks, "the site report without a reference epoch", folder, "06-report-site-without-epoch", before)
    with sqlite3.connect(project) as db:
        taken = db.execute("SELECT ProjectReferenceEpoch FROM Project").fetchone()[0]
    d = set_reference_epoch(s, "20050402", taken is None)
    s.shot("07-reference-epoch")
    if checks(d is not None, "Project > Properties shows the reference epoch"):
        s.click(d[2] + 381, d[3] + 597, pause=2)  # OK
        # The processed vectors' network results go with a new epoch: asked first.
        asked = s.wait_window(r"^Confirm$", 5)
        if asked:
            s.shot("07-reference-epoch-asked")
            s.key("Return", pause=2)
    with sqlite3.connect(project) as db:
        epoch = db.execute("SELECT ProjectReferenceEpoch FROM Project").fetchone()[0]
    checks(epoch is not None and abs(epoch - 2005.25) < 0.01, "the reference epoch %s (2005-04-02)" % epoch)

    # 0759 held at known coordinates: the site's menu on the Adjustment page.
    s.click(*TAB_ADJUSTMENT)
    s.click(80, 176, button=3)
    s.shot("08-site-menu")
    s.click(193, 274, pause=1.5)
    h = s.wait_window(r"^Hold 0759 at known coordinates$")
    s.shot("09-hold-dialog")
    if checks(h is not None, "one dialog holds 0759"):
        s.click(h[2] + 275, h[3] + 484, pause=2)  # OK
    with sqlite3.connect(project) as db:
        ref = db.execute("SELECT X, Y, Z FROM ReferencePoint WHERE Name = '0759'").fetchone()
        site = db.execute("SELECT X, Y, Z FROM Site WHERE SiteName = '0759'").fetchone()
    checks(ref is not None and site is not None and max(abs(a - b) for a, b in zip(ref, site)) < 1e-4,
           "the reference point 0759 %s at the site %s" % (ref, site))
    s.shot("10-held")
    # The network adjusted with 0759 fixed.
    s.click(50, 147, button=3)
    s.click(140, 157, pause=1.5)  # Adjustment properties
    a = s.wait_window(r"^Adjustment properties$")
    if a:
        s.click(a[2] + 242, a[3] + 55)  # Fixed
        s.shot("11-adjustment-fixed")
        s.click(a[2] + 155, a[3] + 464, pause=1)  # OK
    s.click(50, 147, button=3)
    s.click(100, 179, pause=3)  # Adjust
    info = s.wait_window(r"^Information$", 30)
    s.shot("12-adjusted")
    checks(info is not None, "the adjustment says what it did")
    if info:
        s.key("Return")

    # The map sheet at its default scale, with the fiducial on it.
    s.menu(MENU_MAP, MAP_EXPORT)
    e = s.wait_window(r"^Export map$")
    s.shot("13-export-dialog")
    pdf = os.path.join(folder, "Pair_map.pdf")
    if checks(e is not None, "Map > Export map shows its dialog"):
        s.key("Return", pause=1.5)  # OK: the sheet as proposed
        s.wait_window(r"^Export map$")
        s.key("Return", pause=3)  # the file beside the project
    time.sleep(2)
    if checks(os.path.exists(pdf), "the sheet " + pdf):
        info = run(["pdfinfo", pdf]).stdout
        pages = re.search(r"Pages:\s+(\d+)", info)
        size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", info)
        checks(pages and pages.group(1) == "1" and size and abs(float(size.group(1)) - 595.28) < 1
               and abs(float(size.group(2)) - 841.89) < 1, "one A4 page upright: " + (size.group(0) if size else info))
        text = run(["pdftotext", pdf, "-"]).stdout
        scale = re.search(r"Scale 1:(\d+)", text)
        checks(scale is not None, "the sheet's scale " + (scale.group(0) if scale else "missing"))
        run(["pdftoppm", "-r", "100", "-png", "-singlefile", pdf, os.path.join(out, "14-map-sheet-pdf")])
        print("screenshot", os.path.join(out, "14-map-sheet-pdf.png"), "(the PDF through pdftoppm)")
    s.shot("15-exported")

    # The same sheet as a GeoTIFF: the format chosen with the keys, the grid
    # the project's own; gdalinfo names it, cs2cs puts the sites on their pixels.
    s.menu(MENU_MAP, MAP_EXPORT)
    if s.wait_window(r"^Export map$"):
        s.key("Down")
        s.key("Down", pause=1)
        s.shot("16-export-geotiff")
        s.key("Return", pause=1.5)
        s.wait_window(r"^Export map$")
        s.key("Return", pause=4)
    tif = os.path.join(folder, "Pair_map.tif")
    if checks(os.path.exists(tif), "the GeoTIFF " + tif) and shutil.which("gdalinfo") and shutil.which("cs2cs"):
        info = run(["gdalinfo", tif]).stdout
        checks("JGD2011 / Japan Plane Rectangular CS IX" in info and 'ID["EPSG",6677]' in info,
               "gdalinfo: the GeoTIFF is in JGD2011 / Japan Plane Rectangular CS IX (EPSG:6677)")
        origin = re.search(r"Origin = \(([-\d.]+),([-\d.]+)\)", info)
        pixel = re.search(r"Pixel Size = \(([-\d.]+),", info)
        size = re.search(r"Size is (\d+), (\d+)", info)
        png = os.path.join(out, "17-geotiff.png")
        run(["gdal_translate", "-q", "-of", "PNG", tif, png])
        print("screenshot", png, "(the GeoTIFF through gdal_translate)")
        with sqlite3.connect(project) as db:
            for name, x, y, z in db.execute("SELECT SiteName, X, Y, Z FROM Site ORDER BY SiteName"):
                geo = subprocess.run(["cs2cs", "-f", "%.10f", "EPSG:4978", "EPSG:4326"], input="%.4f %.4f %.4f\n" % (x, y, z),
                                     capture_output=True, text=True).stdout.split()
                grid = subprocess.run(["cs2cs", "-f", "%.4f", "EPSG:4326", "EPSG:6677"], input="%s %s 0\n" % (geo[0], geo[1]),
                                      capture_output=True, text=True).stdout.split()
                n_, e_ = float(grid[0]), float(grid[1])
                col = (e_ - float(origin.group(1))) / float(pixel.group(1))
                row = (float(origin.group(2)) - n_) / float(pixel.group(1))
                inside = 0 < col < int(size.group(1)) and 0 < row < int(size.group(2))
                values = subprocess.run(["gdallocationinfo", "-valonly", tif, str(int(col)), str(int(row))],
                                        capture_output=True, text=True).stdout.split() if inside else []
                drawn = len(values) == 3 and min(int(v) for v in values) < 200
                checks(inside and drawn, "site %s at grid N %.4f E %.4f (cs2cs): pixel %d, %d of the GeoTIFF, colour %s" %
                       (name, n_, e_, col, row, "/".join(values)))

    # Page bounds and Print: the pages that hold the network, to a PDF.
    s.menu(MENU_MAP, MAP_PAGES, pause=2)
    s.shot("18-page-bounds")
    s.menu(MENU_MAP, MAP_PRINT, pause=2)
    p = s.wait_window(r"^Print map$")
    s.shot("19-print-dialog")
    printed = os.path.join(folder, "Pair_print.pdf")
    if checks(p is not None, "Map > Print shows the print dialog"):
        s.key("Return", pause=4)
    if checks(os.path.exists(printed), "the print " + printed):
        pages = re.search(r"Pages:\s+(\d+)", run(["pdfinfo", printed]).stdout)
        checks(pages is not None, "the print has %s page(s)" % (pages.group(1) if pages else "no"))
        run(["pdftoppm", "-r", "50", "-png", "-f", "1", "-l", "1", "-singlefile", printed, os.path.join(out, "20-print-page-1")])
    s.menu(MENU_MAP, MAP_PAGES, pause=1)

    # Each report opened.
    reports = [("the network report", (50, 147), (100, 289)), ("the sites", (50, 147), (100, 311)),
               ("the file list", (50, 147), (100, 333))]
    n = 21
    for name, node, item in reports:
        before = set(os.listdir(folder))
        s.click(*TAB_ADJUSTMENT)
        s.click(*node, button=3)
        s.click(*item, pause=2)
        report(s, checks, name, folder, "%02d-report-%s" % (n, name.split()[-1].replace(" ", "-")), before)
        n += 1
    before = set(os.listdir(folder))
    s.click(*TAB_ADJUSTMENT)
    s.click(50, 147, button=3)
    s.click(100, 355, pause=2)
    report(s, checks, "the site report", folder, "%02d-report-site" % n, before)
    n += 1
    # The vector's reports: the solution's menu on the Process page.
    s.click(*TAB_PROCESS)
    s.click(32, 161)
    s.click(53, 175)
    s.click(73, 189)
    for name, y in (("the vector's standard report", 236), ("the vector's C-file", 258)):
        before = set(os.listdir(folder))
        s.click(135, 204, button=3)
        s.click(185, 236, pause=0.8)
        s.click(300, y, pause=2)
        report(s, checks, name, folder, "%02d-report-vector-%s" % (n, name.split()[-1]), before)
        n += 1
    # The record set's reports on the Source page.
    s.click(*TAB_SOURCE)
    s.click(32, 161)
    for name, y in (("the record set's standard report", 332), ("the record set's data quality", 398)):
        before = set(os.listdir(folder))
        s.click(80, 190, button=3)
        s.click(130, 332, pause=0.8)
        s.click(320, y, pause=3)
        report(s, checks, name, folder, "%02d-report-recordset-%s" % (n, name.split()[-1]), before)
        n += 1

    # Two more sends: still one project file, one recent entry.
    for i in (2, 3):
        checks(send_to_process(s, project), "Send to process (%s)" % ("second" if i == 2 else "third"))
    files = sorted(f for f in os.listdir(folder) if f.endswith(".wqa"))
    checks(files == ["Pair.wqa"], "project files after three sends: %s" % files)
    s.click(*MENU_PROJECT)
    s.shot("%02d-recent-after-three-sends" % n)
    n += 1
    s.key("Escape")

    # Exit and a new start: the project opens again.
    s.menu(MENU_PROJECT, PROJECT_EXIT)
    c = s.wait_window(r"^Confirm", 10)
    s.shot("%02d-exit" % n)
    n += 1
    if c:
        s.key("Return")
    checks(s.stopped(30), "Exit ends the program")
    main = s.start()
    s.shot("%02d-restarted" % n)
    checks(main is not None and "[Pair]" in main[1], "the new start opens the project again: %s" % (main[1] if main else "no window"))
    return n + 1


def esbc_day(s, out, checks, n):
    work = os.path.join(out, "work")
    data = os.path.join(out, "esbc-data")
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    for f in ESBC_FILES:
        shutil.copy(os.path.join(ESBC, f), data)
    folder = os.path.join(work, "ESBC")
    project = os.path.join(folder, "ESBC.wqa")
    d = new_project(s, "ESBC", work)
    if not checks(d is not None, "Project > New for the ESBC day"):
        return
    s.click(d[2] + 381, d[3] + 597, pause=3)
    checks(import_folder(s, data), "Import folder " + data)
    time.sleep(2)
    s.shot("%02d-esbc-imported" % n)
    log = open(os.path.join(folder, "ImportLog.txt"), encoding="utf-8", errors="replace").read()
    refused = [f for f in ESBC_FILES if re.search(re.escape(f) + r".*(refused|not a file)", log)]
    checks(not refused, "every file of the folder taken (refused: %s)" % refused)
    checks(send_to_process(s, project), "Send to process: the ESBC day")
    s.shot("%02d-esbc-processed" % (n + 1))
    with sqlite3.connect(project) as db:
        program = db.execute("SELECT X, Y, Z FROM ReferencePoint").fetchone()
    pos = os.path.join(out, "esbc-cli.pos")
    run([os.path.join(s.bin_dir, "mzbaseline"), "--ppp"] + [os.path.join(data, f) for f in ESBC_FILES] + ["-o", pos])
    last = [l for l in open(pos) if l.strip() and not l.startswith("%")][-1].split()
    cli = tuple(float(v) for v in last[2:5])
    print("program %.4f %.4f %.4f" % program)
    print("cli     %.4f %.4f %.4f" % cli)
    diff = max(abs(a - b) for a, b in zip(program, cli))
    checks(diff < 1e-4, "the PPP point equals mzbaseline --ppp: largest difference %.2f mm" % (diff * 1000))


def start_paths(s, out, checks):
    """The program's start paths and the windows of the day, for a sanitizer
    build: start, a project made, imported and processed, the hold dialog, the
    export dialog and its sheet, Page bounds and the print dialog, a report
    in the viewer, the import log window, Exit; then a new start (the last
    project opens) and a start with the project on the command line."""
    work, data = fresh_pair(out)
    folder = os.path.join(work, "Start")
    project = os.path.join(folder, "Start.wqa")
    s.shot("01-started")
    d = new_project(s, "Start", work, "6677")
    if not checks(d is not None, "Project > New shows the properties"):
        return
    s.click(d[2] + 381, d[3] + 597, pause=4)
    checks(import_folder(s, data), "Import folder")
    time.sleep(3)
    checks(send_to_process(s, project, 600), "Send to process")
    s.shot("02-processed")
    s.click(*TAB_ADJUSTMENT)
    s.click(80, 176, button=3)
    s.click(193, 274, pause=2)
    h = s.wait_window(r"^Hold 0759 at known coordinates$", 30)
    s.shot("03-hold-dialog")
    if checks(h is not None, "the hold dialog"):
        s.click(h[2] + 275, h[3] + 484, pause=3)
    s.menu(MENU_MAP, MAP_EXPORT, pause=2)
    e = s.wait_window(r"^Export map$", 30)
    s.shot("04-export-dialog")
    if checks(e is not None, "the export dialog"):
        s.key("Return", pause=2)
        s.wait_window(r"^Export map$", 30)
        s.key("Return", pause=8)
    checks(os.path.exists(os.path.join(folder, "Start_map.pdf")), "the sheet written")
    s.menu(MENU_MAP, MAP_PAGES, pause=3)
    s.menu(MENU_MAP, MAP_PRINT, pause=2)
    p = s.wait_window(r"^Print map$", 30)
    s.shot("05-print-dialog")
    if checks(p is not None, "the print dialog"):
        s.key("Return", pause=8)
    checks(os.path.exists(os.path.join(folder, "Start_print.pdf")), "the print written")
    before = set(os.listdir(folder))
    s.click(*TAB_ADJUSTMENT)
    s.click(50, 147, button=3)
    s.click(100, 289, pause=3)
    report(s, checks, "the network report", folder, "06-report", before)
    s.menu(MENU_PROJECT, 186, pause=2)  # Import log
    w = s.wait_window(r"[Ii]mport log", 20)
    s.shot("07-import-log")
    if checks(w is not None, "the import log window: %s" % (w[1] if w else "none")):
        s.key("Escape")
    s.menu(MENU_PROJECT, PROJECT_EXIT)
    if s.wait_window(r"^Confirm", 20):
        s.key("Return")
    checks(s.stopped(120), "Exit ends the program")
    # The two other ways in: a new start opens the last project, and a
    # project named on the command line opens.
    for args, how in (((), "a new start"), ((project,), "the project on the command line")):
        main = s.start(*args)
        s.shot("08-start-%s" % ("again" if not args else "command-line"))
        checks(main is not None and "[Start]" in main[1],
               "%s opens the project: %s" % (how, main[1] if main else "no window"))
        s.menu(MENU_PROJECT, PROJECT_EXIT)
        if s.wait_window(r"^Confirm", 20):
            s.key("Return")
        checks(s.stopped(120), "Exit ends the program after %s" % how)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--start-paths":
        return sanitized(os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    for program in ("Xvfb", "openbox", "xdotool", "pdfinfo", "pdftotext", "pdftoppm"):
        if not shutil.which(program):
            print(program, "is not installed (scripts/deps)", file=sys.stderr)
            return 77
    for f in glob.glob(os.path.join(out, "*.png")):
        os.remove(f)
    checks = Checks()
    # A stop from outside still ends the program and the X server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    session = Session(bin_dir, out)
    try:
        if not session.start():
            print("the program shows no window", file=sys.stderr)
            return 1
        n = pair_day(session, out, checks)
        if n:
            esbc_day(session, out, checks, n)
    finally:
        session.close()
    print("%d check(s) failed" % len(checks.failed) if checks.failed else "every check passed")
    return 1 if checks.failed else 0


def sanitized(bin_dir, out):
    """start_paths under a sanitizer build, its reports written to OUT/sanitizer.*."""
    os.makedirs(out, exist_ok=True)
    for f in glob.glob(os.path.join(out, "sanitizer.*")) + glob.glob(os.path.join(out, "*.png")):
        os.remove(f)
    log = os.path.join(out, "sanitizer")
    os.environ["ASAN_OPTIONS"] = "log_path=%s:detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0" % log
    os.environ["UBSAN_OPTIONS"] = "log_path=%s:print_stacktrace=1" % log
    # The system libraries' leaks that scripts/test leaves out, left out here too.
    os.environ["LSAN_OPTIONS"] = "suppressions=%s:print_suppressions=0" % os.path.join(ROOT, "scripts", "lsan.supp")
    checks = Checks()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    session = Session(bin_dir, out)
    try:
        if checks(session.start() is not None, "the program shows its window"):
            start_paths(session, out, checks)
    finally:
        session.close()
    reports = sorted(glob.glob(log + ".*"))
    for r in reports:
        print("sanitizer report", r)
        print(open(r, errors="replace").read()[:4000])
    checks(not reports, "no sanitizer report")
    print("%d check(s) failed" % len(checks.failed) if checks.failed else "every check passed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
