#!/usr/bin/python3
# The web front end of the processing service over loopback, with the real
# mzprocess: a surveyor's round in Debian's chromium (puppeteer-core), the
# FTP road beside it on the same queue, and the guards: another user's job,
# forged forms, over-limit uploads, a path in a file name, HTML in a file
# name, 50 uploads at once, TLS; PPP on the ESBC day once the engine has it.
#   test_mzweb.py SERVICE_SCRIPT
import csv
import http.client
import http.cookiejar
import io
import json
import os
import re
import shutil
import socket
import sqlite3
import ssl
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_mzprocessd as ftp_side  # noqa: E402  (takes the service script from the command line)

SERVICE, REAL, RINEX, DEADLINE = ftp_side.SERVICE, ftp_side.REAL, ftp_side.RINEX, ftp_side.DEADLINE
BIN = os.path.dirname(SERVICE)
BROWSER_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "browser")
TESTDATA = os.path.join(RINEX, "..")
ROVER = [os.path.abspath(os.path.join(RINEX, n)) for n in ("07590920.05o", "07590920.05n")]
STATION = [os.path.abspath(os.path.join(RINEX, n)) for n in ("30400920.05o", "30400920.05n")]
# The station 3040 at its RINEX header's position.
STATION_XYZ = "-3978242.4348 3382841.1715 3649902.7667"
ANTENNA = "TRM29659.00     NONE"
JGD2000_IX = "EPSG:2451  JGD2000 / JAPAN PLANE RECTANGULAR CS IX"
# 0759 from 3040 by RTKLIB, static, the base at its header's position (the mark, no antenna height):
#   rnx2rtkp -p 3 -r -3978242.4348 3382841.1715 3649902.7667 07590920.05o 30400920.05o 07590920.05n 30400920.05n
REFERENCE_LAT, REFERENCE_LON, REFERENCE_H = 35.160875024, 139.613838565, 70.2797
# The same in JGD2000 / Japan Plane Rectangular CS IX:
#   echo "35.160875024 139.613838565" | cs2cs -f %.4f EPSG:4326 EPSG:2451
REFERENCE_NORTHING, REFERENCE_EASTING = -93070.5970, -19995.9966


def multipart(fields, files):
    """A multipart/form-data body: fields [(name, value)], files [(name, file name, bytes)]."""
    boundary = "----mzweb%d" % time.monotonic_ns()
    out = io.BytesIO()
    for name, value in fields:
        out.write(("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n"
                   % (boundary, name, value)).encode())
    for name, filename, data in files:
        out.write(("--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n"
                   "Content-Type: application/octet-stream\r\n\r\n" % (boundary, name, filename)).encode())
        out.write(data)
        out.write(b"\r\n")
    out.write(("--%s--\r\n" % boundary).encode())
    return "multipart/form-data; boundary=" + boundary, out.getvalue()


class Answer:
    def __init__(self, status, body, url, headers):
        self.status, self.body, self.url, self.headers = status, body, url, headers

    @property
    def text(self):
        return self.body.decode("utf-8", "replace")


class Browserless:
    """A client of the web pages with its own cookies, as a browser is."""

    class KeepErrors(urllib.request.HTTPErrorProcessor):
        def http_response(self, request, response):
            if response.status >= 400:
                return response
            return super().http_response(request, response)
        https_response = http_response

    def __init__(self, base, context=None):
        self.base = base
        self.jar = http.cookiejar.CookieJar()
        handlers = [urllib.request.HTTPCookieProcessor(self.jar), Browserless.KeepErrors()]
        if context:
            handlers.append(urllib.request.HTTPSHandler(context=context))
        self.opener = urllib.request.build_opener(*handlers)

    def request(self, path, data=None, content_type=None):
        r = urllib.request.Request(self.base + path, data=data)
        if content_type:
            r.add_header("Content-Type", content_type)
        with self.opener.open(r, timeout=DEADLINE) as f:
            return Answer(f.status, f.read(), f.geturl(), f.headers)

    def get(self, path):
        return self.request(path)

    def post(self, path, fields):
        return self.request(path, urllib.parse.urlencode(fields).encode(), "application/x-www-form-urlencoded")

    @staticmethod
    def token_of(answer):
        m = re.search(r'name=csrf value="([^"]+)"', answer.text)
        return m.group(1) if m else None

    def login(self, user, password):
        token = self.token_of(self.get("/login"))
        a = self.post("/login", [("csrf", token), ("user", user), ("password", password)])
        assert a.url.endswith("/"), a.text[:300]
        return a

    def form_token(self):
        return self.token_of(self.get("/"))

    def send(self, files, token=None, kind="baseline", system="", **fields):
        """Uploads files [(file name, bytes)]: the job's id, or the answer when refused."""
        form = [("csrf", token if token is not None else self.form_token())] if token != "" else []
        form += [("antenna", fields.get("antenna", ANTENNA)), ("height", fields.get("height", "1.5")),
                 ("measure", fields.get("measure", "arp")), ("kind", kind), ("station", "TSKB"), ("system", system)]
        form += [(k, fields[k]) for k in ("antenna_unknown", "base_file", "base_xyz") if k in fields]
        content_type, body = multipart(form, [("files", n, d) for n, d in files])
        a = self.request("/upload", body, content_type)
        m = re.search(r"/jobs/([0-9a-f]{16})$", a.url)
        return m.group(1) if m else a

    def status(self, ident):
        return json.loads(self.get("/jobs/%s/status" % ident).body)

    def wait_done(self, ident, deadline=DEADLINE):
        end = time.time() + deadline
        while time.time() < end:
            s = self.status(ident)
            if s["state"] in ("done", "failed"):
                return s
            time.sleep(0.3)
        raise AssertionError("job %s not finished within %d s: %s" % (ident, deadline, s))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def ppm(data):
    """A binary PPM's width, height and pixels [(x, y, (r, g, b))]."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    width, height = int(fields[1]), int(fields[2])
    pixels = [(i % width, i // width, tuple(data[at + 3 * i:at + 3 * i + 3])) for i in range(width * height)]
    return width, height, pixels


def texts_naming(project, folder):
    """Every text of a project file that names the folder (or its real
    path): [(table.column, value)]."""
    folders = {folder, os.path.realpath(folder)}
    found = []
    with sqlite3.connect(project) as db:
        for table, in db.execute("SELECT name FROM sqlite_master WHERE type = 'table'"):
            quoted = '"%s"' % table.replace('"', '""')
            for column in [c[1] for c in db.execute("PRAGMA table_info(%s)" % quoted)]:
                q = '"%s"' % column.replace('"', '""')
                for value, in db.execute("SELECT %s FROM %s WHERE typeof(%s) = 'text'" % (q, quoted, q)):
                    if any(f in value for f in folders):
                        found.append(("%s.%s" % (table, column), value))
    return found


@unittest.skipUnless(os.access(REAL, os.X_OK), "no mzprocess beside the service")
class WebFixture(unittest.TestCase):
    """A service of the test's own with the web front end, the users alice
    and bob and the station TSKB (3040); stopped by its process id at the end."""
    extra = ()
    preexec = None  # run in the service's process before it starts (its limits)
    restarts = False  # the test restarts the service on the same web port

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.tmp.name, "svc")
        self.users = os.path.join(self.tmp.name, "users")
        station = os.path.join(self.root, "stations", "TSKB")
        os.makedirs(station)
        for f in STATION:
            shutil.copy(f, station)
        with open(os.path.join(station, "position"), "w") as f:
            f.write(STATION_XYZ + "\n")
        self.passwords = {}
        for name in ("alice", "bob"):
            r = subprocess.run(["/usr/bin/python3", SERVICE, "--root", self.root, "--users", self.users,
                                "--add-user", name], capture_output=True, timeout=DEADLINE, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.passwords[name] = r.stdout.split()[-1]
        ftp_side.Service.passwords.update(self.passwords)
        self.before_start()
        self.web_port_file = os.path.join(self.tmp.name, "webport")
        self.web_port = 0
        if self.restarts:
            # One port for every start of the service: a restarted service is found where the pages were.
            with socket.socket() as probe:
                probe.bind(("127.0.0.1", 0))
                self.web_port = probe.getsockname()[1]
        self.start_service()

    def start_service(self):
        self.service = ftp_side.Service(self.root, "--mzprocess", REAL, "--users", self.users, "--workers", "4",
                                        "--web-port", str(self.web_port), "--web-port-file", self.web_port_file,
                                        *self.extra, preexec=self.preexec)
        if self.service.port == 0:
            self.service.stop()
        self.assertGreater(self.service.port, 0, self.service.err)
        with open(self.web_port_file) as f:
            self.web_port = int(f.read())
        self.url = "%s://127.0.0.1:%d" % ("https" if "--tls-cert" in self.extra else "http", self.web_port)

    def before_start(self):
        pass

    def tearDown(self):
        rc = self.service.stop()
        self.tmp.cleanup()
        self.assertEqual(rc, 0, self.service.err)

    def client(self, user="alice", **kw):
        c = Browserless(self.url, **kw)
        c.login(user, self.passwords[user])
        return c

    def web_work(self, user="alice"):
        folder = os.path.join(self.root, "work", user)
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


@unittest.skipUnless(os.access(REAL, os.X_OK), "no mzprocess beside the service")
class CommandTest(unittest.TestCase):
    """What the web jobs ask of mzprocess, refused where it is wrong."""

    def test_set_site_and_results_refuse_what_is_wrong(self):
        with tempfile.TemporaryDirectory() as tmp:
            project = os.path.join(tmp, "p.wqa")
            r = subprocess.run([REAL, "--new", project] + STATION + ROVER, capture_output=True, timeout=240)
            self.assertEqual(r.returncode, 0, r.stderr)
            for args, why in ((["07590920.05o", "--antenna", ANTENNA, "100", "arp"], b"HEIGHT(0 to 100 m)"),
                              (["07590920.05o", "--antenna", ANTENNA, "1", "tilted"], b"arp|mark|slant"),
                              (["07590920.05o", "--position", "1", "2", "3"], b"earth-centred metres"),
                              (["other.05o", "--position"] + STATION_XYZ.split(), b"no record set of the project comes from other.05o")):
                r = subprocess.run([REAL, "--set-site", project] + args, capture_output=True, timeout=60)
                self.assertNotEqual(r.returncode, 0, args)
                self.assertIn(why, r.stderr, args)
            r = subprocess.run([REAL, "--results", os.path.join(tmp, "r"), project, "--system", "CSP_NOWHERE"],
                               capture_output=True, timeout=120)
            self.assertEqual(r.returncode, 1)
            self.assertIn(b"the coordinate system CSP_NOWHERE is not in the coordinate database", r.stderr)
            # Nothing processed yet: every site at its given position, none processed.
            r = subprocess.run([REAL, "--results", os.path.join(tmp, "r"), project], capture_output=True, timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(os.path.join(tmp, "r", "results.json")) as f:
                self.assertEqual([s["processed"] for s in json.load(f)["sites"]], [False, False])


@unittest.skipUnless(shutil.which("pdftotext"), "no pdftotext (Debian package poppler-utils)")
class PdfTest(unittest.TestCase):

    def test_the_report_pdf_reads_back_as_its_text(self):
        sys.path.insert(0, BIN)
        import mzweb_results
        lines = ["Site (Ørsted) \\ 12° N", "x" * 250] + ["line %d" % i for i in range(70)]
        with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
            f.write(mzweb_results.pdf_of_text("Processing report", lines))
            f.flush()
            text = subprocess.run(["pdftotext", "-layout", f.name, "-"], capture_output=True, text=True,
                                  timeout=60).stdout
            pages = subprocess.run(["pdfinfo", f.name], capture_output=True, text=True, timeout=60).stdout
        self.assertIn("Site (Ørsted) \\ 12° N", text)
        self.assertIn("x" * 110 + "\n", text)  # a long line goes on over the next
        self.assertIn("line 69", text)
        self.assertRegex(pages, r"Pages:\s+2")

    @unittest.skipUnless(shutil.which("pdftoppm"), "no pdftoppm (Debian package poppler-utils)")
    def test_the_report_pdf_holds_the_map_and_the_quality_table(self):
        sys.path.insert(0, BIN)
        import mzweb_results
        site = {"name": "0759", "geodetic": [REFERENCE_LAT, REFERENCE_LON, REFERENCE_H]}
        base = {"name": "TSKB", "geodetic": [35.1452, 139.6357, 70.0]}
        quality = ("# file epochs interval_s epochs_expected obs_present obs_expected complete_% MP1_m MP2_m MP5_m "
                   "slips obs_per_slip clock_jumps gaps\n"
                   "upload-1 120 30.0 120 1609 1640 98.1 0.247 0.292 - 0 - 0 0\n")
        lines = ["Coordinates of 0759"] + ["  row %d" % i for i in range(40)] + ["Map"]
        figure = (mzweb_results.MAP_SIZE, len(lines) - 1, mzweb_results.map_pdf(site, base))
        lines += ["Data quality"] + mzweb_results.quality_table(mzweb_results.quality_rows(quality, {"upload-1": "rover.05o"}))
        with tempfile.TemporaryDirectory() as tmp:
            pdf = os.path.join(tmp, "r.pdf")
            with open(pdf, "wb") as f:
                f.write(mzweb_results.pdf_of_text("Processing report", lines, figure))
            text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, timeout=60).stdout
            # 72 dpi: a pixel a point
            subprocess.run(["pdftoppm", "-r", "72", "-f", "2", "-l", "2", pdf, os.path.join(tmp, "p")], check=True,
                           timeout=60)
            image = read(os.path.join(tmp, "p-2.ppm"))
        # the map too tall for the rest of the first page: at the top of the second with its heading, the table after it
        self.assertRegex(text, r"row 39\s*\f\s*Processing report\s*\n\s*Map\s*\n")
        self.assertLess(text.index("TSKB"), text.index("Data quality"))
        self.assertIn("0759", text[text.index("\f"):])
        self.assertIn("N", text[text.index("\f"):text.index("Data quality")])
        self.assertRegex(text, r"file\s+epochs\s+interval_s\s+epochs_expected\s+obs_present\s+obs_expected\s+complete_%")
        self.assertRegex(text, r"rover\.05o\s+120\s+30\.0\s+120\s+1609\s+1640\s+98\.1")
        self.assertRegex(text, r"rover\.05o\s+0\s+-\s+0\s+0")
        # the site's red mark west of the base's blue one, on the line between them, in the box below the title
        width, height, pixels = ppm(image)
        red = [(x, y) for x, y, c in pixels if c == (204, 34, 34)]
        blue = [(x, y) for x, y, c in pixels if c == (51, 102, 204)]
        self.assertGreater(len(red), 50)
        self.assertGreater(len(blue), 50)
        rx, ry = sum(p[0] for p in red) / len(red), sum(p[1] for p in red) / len(red)
        bx, by = sum(p[0] for p in blue) / len(blue), sum(p[1] for p in blue) / len(blue)
        self.assertLess(rx, bx)
        self.assertLess(ry, by)  # the base lies south of the site
        for x, y in red + blue:
            self.assertTrue(36 <= x <= 36 + mzweb_results.MAP_SIZE and 50 <= y <= 50 + mzweb_results.MAP_SIZE, (x, y))


class BrowserFixture(WebFixture):
    """The browser's driver beside a service of the test's own."""
    WIDTHS = [1280, 360]  # a desktop's and a phone's

    def browser(self):
        chromium = shutil.which("chromium")
        node = shutil.which("node")
        if not chromium or not node:
            self.skipTest("no chromium or node on this machine (Debian packages chromium and nodejs)")
        if not os.path.isdir(os.path.join(BROWSER_DIR, "node_modules", "puppeteer-core")):
            self.skipTest("puppeteer-core is not installed in %s (scripts/deps runs npm ci there)" % BROWSER_DIR)
        return chromium, node

    def drive(self, mode="round", during=None, **extra):
        """Runs e2e.mjs; during(ready_file) runs beside it. What the browser saw."""
        chromium, node = self.browser()
        downloads = os.path.join(self.tmp.name, "downloads")
        os.makedirs(downloads, exist_ok=True)
        many = os.path.join(self.tmp.name, "many")
        os.makedirs(many, exist_ok=True)
        too_many = []
        for i in range(21):
            too_many.append(os.path.join(many, "f%02d.05o" % i))
            with open(too_many[-1], "w") as f:
                f.write("x")
        config = os.path.join(self.tmp.name, "config-%s.json" % mode)
        ready = os.path.join(self.tmp.name, "ready-%s" % mode)
        with open(config, "w") as f:
            json.dump(dict({"chromium": chromium, "url": self.url, "user": "alice", "password": self.passwords["alice"],
                            "files": ROVER, "antenna": ANTENNA, "height": 1.5, "measure": "arp", "kind": "baseline",
                            "station": "TSKB", "system": JGD2000_IX, "shots": "/tmp/web-%s" % mode,
                            "downloads": downloads, "widths": self.WIDTHS, "tooMany": too_many, "mode": mode,
                            "ready": ready}, **extra), f)
        for old in os.listdir("/tmp"):
            if old.startswith("web-%s-" % mode) and old.endswith(".png"):
                os.remove(os.path.join("/tmp", old))
        proc = subprocess.Popen([node, os.path.join(BROWSER_DIR, "e2e.mjs"), config], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, cwd=BROWSER_DIR)
        try:
            if during:
                ftp_side.wait_for(lambda: os.path.exists(ready) or proc.poll() is not None, "the job page open")
                during()
            out, err = proc.communicate(timeout=600)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        self.assertEqual(proc.returncode, 0, err[-3000:] + self.service.log()[-3000:])
        seen = json.loads(out.strip().splitlines()[-1])
        for shot in seen["shots"]:
            self.assertTrue(read(shot).startswith(b"\x89PNG"), shot)
        # No element of any page reaches past the viewport, at any width.
        self.assertEqual(seen["overflows"], [])
        return seen

    def restart(self, forget_sessions=False):
        self.assertEqual(self.service.stop(), 0)
        if forget_sessions:
            os.remove(os.path.join(self.root, "web", "sessions.json"))
        self.start_service()



class BrowserTest(BrowserFixture):

    def test_a_surveyors_round_at_a_desktops_and_a_phones_width_beside_the_ftp_road(self):
        self.browser()
        # The desktop program's FTP road, on the same queue while the browser's jobs run.
        project = os.path.join(self.tmp.name, "pair.wqa")
        r = subprocess.run([REAL, "--new", project] + STATION + ROVER, capture_output=True, timeout=240)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.service.upload("prjupld/5000000D.wqa", read(project), user="alice")
        seen = self.drive()
        for width in map(str, self.WIDTHS):
            round_ = seen["widths"][width]
            states = [s["state"] for s in round_["states"]]
            self.assertEqual(states[-1], "done", round_["states"])
            self.assertIn("the antenna type 'NO SUCH ANTENNA' is not among the shipped calibrations", round_["refused"])
            self.assertEqual(round_["keptHeight"], "1.5")
            self.assertIn("more than 20 files in one upload", round_["tooMany"])
            self.assertTrue(round_["tooManyHasHeader"])
            self.assertIn("No such job", round_["missing"])
            self.assertIn("What was sent", round_["jobText"])
            self.assertIn("07590920.05n", round_["jobText"])
            self.assertIn("Baseline from the station TSKB", round_["listText"])
            text = round_["resultsText"]
            self.assertTrue(round_["hasMap"])
            self.assertIn("Baseline from the station TSKB (held at X -3978242.4348, Y 3382841.1715, Z 3649902.7667 m) "
                          "to 07590920.05o.", text)
            # Lat/lon against RTKLIB's, the height against RTKLIB's at the mark less the antenna height.
            m = re.search(r"Latitude\s+N (\d+) (\d+) ([\d.]+)", text)
            self.assertIsNotNone(m, text)
            lat = int(m.group(1)) + int(m.group(2)) / 60 + float(m.group(3)) / 3600
            m = re.search(r"Longitude\s+E (\d+) (\d+) ([\d.]+)", text)
            lon = int(m.group(1)) + int(m.group(2)) / 60 + float(m.group(3)) / 3600
            h = float(re.search(r"Ellipsoidal height\s+([-\d.]+) m", text).group(1))
            self.assertAlmostEqual(lat, REFERENCE_LAT, delta=0.02 / 111000)
            self.assertAlmostEqual(lon, REFERENCE_LON, delta=0.02 / 91000)
            self.assertAlmostEqual(h + 1.5, REFERENCE_H, delta=0.03)
            northing = float(re.search(r"Northing\s+([-\d.]+)", text).group(1))
            easting = float(re.search(r"Easting\s+([-\d.]+)", text).group(1))
            self.assertAlmostEqual(northing, REFERENCE_NORTHING, delta=0.02)
            self.assertAlmostEqual(easting, REFERENCE_EASTING, delta=0.02)
            self.assertIn("Data quality", text)
            self.assertIn("07590920.05o", text)
            self.assertIn("Opvane REPORT", text)
        html_report, pdf_report = seen["downloads"]
        self.assertIn(b"Coordinates of 0759", read(html_report))
        self.assertTrue(read(pdf_report).startswith(b"%PDF-1.4"))
        if shutil.which("pdftotext"):
            r = subprocess.run(["pdftotext", pdf_report, "-"], capture_output=True, text=True, timeout=60)
            self.assertIn("Coordinates of 0759", r.stdout)
        # The upload page is small; what every visitor gets alike is kept by the browser.
        alice = self.client()
        self.assertLess(len(alice.get("/").body), 20000)
        self.assertIn("max-age", alice.get("/data/systems.json").headers["Cache-Control"])
        self.assertEqual(alice.get("/favicon.ico").body[:4], b"\0\0\1\0")
        # The FTP job came back processed, the same way as ever.
        self.assertIn("1 vectors, 1 fixed", ftp_side.comment_of(self.service.wait_result("prjdnld/5000000D.wqa",
                                                                                          user="alice")))


class RestartBrowserTest(BrowserFixture):
    # One worker, held by an FTP project that runs to its budget: the web job waits behind it.
    extra = ("--workers", "1", "--budget", "6", "--hang-grace", "2")
    restarts = True

    def hold_the_worker(self, name):
        path = os.path.join(self.tmp.name, name + ".wqa")
        ftp_side.make_project(path, "hold")
        burning = ftp_side.with_burning_trigger(path)
        self.service.upload("prjupld/%s.wqa" % name, burning, user="bob")

    def test_open_job_pages_follow_their_jobs_over_a_restart(self):
        self.browser()
        self.hold_the_worker("6000000A")
        seen = self.drive("restart", during=self.restart)
        self.assertEqual(seen["states"][-1]["state"], "done", seen["states"])
        self.assertIn("queued again after a restart", self.service.log())
        # The sessions lost with the service: the page says to log in again and where the job stood,
        # and its link comes back to the job.
        self.hold_the_worker("6000000B")
        seen = self.drive("restart-logout", during=lambda: self.restart(forget_sessions=True))
        note = seen["states"][-1]["note"]
        self.assertIn("Your session has ended", note)
        self.assertRegex(note, r"It was (queued|running|done) when last seen")
        self.assertEqual(seen["backTo"], seen["jobUrl"])
        self.assertEqual(seen["after"][-1]["state"], "done", seen["after"])


class GuardTest(WebFixture):
    extra = ("--max-upload-mb", "1", "--max-upload-files", "3")

    def sent_files(self):
        return [(os.path.basename(p), read(p)) for p in ROVER]

    def test_another_users_job_and_downloads_are_refused(self):
        alice, bob = self.client("alice"), self.client("bob")
        ident = alice.send(self.sent_files())
        self.assertIsInstance(ident, str, getattr(ident, "text", ""))
        self.assertEqual(alice.wait_done(ident)["state"], "done")
        # Its coordinates against RTKLIB's (the height at the mark less the antenna height).
        rows = list(csv.reader(io.StringIO(alice.get("/jobs/%s/download/coordinates.csv" % ident).text)))
        site = next(r for r in rows[1:] if r[2] == "1")
        self.assertEqual(site[:2], ["0759", "07590920.05o"])
        self.assertAlmostEqual(float(site[11]), REFERENCE_LAT, delta=0.02 / 111000)
        self.assertAlmostEqual(float(site[12]), REFERENCE_LON, delta=0.02 / 91000)
        self.assertAlmostEqual(float(site[13]) + 1.5, REFERENCE_H, delta=0.03)
        snx = alice.get("/jobs/%s/download/solution.snx" % ident).text
        self.assertRegex(snx, r"STAX   0759  A    1 05:092:\d{5} m    2 -3\.97621")
        for path in ("/jobs/%s", "/jobs/%s/status", "/jobs/%s/events", "/jobs/%s/results",
                     "/jobs/%s/download/report.pdf", "/jobs/%s/download/project", "/jobs/%s/download/coordinates.csv"):
            self.assertEqual(bob.get(path % ident).status, 404, path)
            self.assertEqual(alice.get(path % ident).status, 200, path)
        self.assertNotIn(ident, bob.get("/").text)
        self.assertIn(ident, alice.get("/").text)
        # Not logged in: the login page, or a refusal.
        stranger = Browserless(self.url)
        self.assertEqual(stranger.get("/jobs/%s/results" % ident).url, self.url + "/login?next=/jobs/%s/results" % ident)
        self.assertTrue(stranger.get("/jobs/%s/download/report.pdf" % ident).url.startswith(self.url + "/login?"))
        self.assertEqual(stranger.get("/jobs/%s/status" % ident).status, 403)
        # A wrong password gets no session.
        c = Browserless(self.url)
        token = c.token_of(c.get("/login"))
        a = c.post("/login", [("csrf", token), ("user", "alice"), ("password", self.passwords["bob"])])
        self.assertIn("User or password wrong", a.text)
        self.assertTrue(c.get("/").url.endswith("/login"))

    def test_forged_forms_are_refused(self):
        alice, bob = self.client("alice"), self.client("bob")
        before = self.web_work()
        for token in ("", "forged", bob.form_token()):
            a = alice.send(self.sent_files(), token=token)
            self.assertEqual(a.status, 403, token)
        self.assertEqual(self.web_work(), before)
        self.assertEqual(alice.post("/logout", [("csrf", "forged")]).status, 403)
        self.assertFalse(alice.get("/").url.endswith("/login"))
        c = Browserless(self.url)
        c.get("/login")
        self.assertEqual(c.post("/login", [("user", "alice"), ("password", self.passwords["alice"])]).status, 403)
        # Its own token logs out.
        alice.post("/logout", [("csrf", alice.form_token())])
        self.assertTrue(alice.get("/").url.endswith("/login"))

    def raw_upload(self, client, filename, size):
        """Streams a file of size bytes; the status, or None when the service closed on it."""
        token = client.form_token()
        content_type, head = multipart([("csrf", token), ("antenna", ANTENNA), ("height", "1"), ("measure", "arp"),
                                        ("kind", "baseline"), ("station", "TSKB")], [])
        boundary = content_type.split("=", 1)[1]
        head = head[:-len("--%s--\r\n" % boundary)] + (
            "--%s\r\nContent-Disposition: form-data; name=\"files\"; filename=\"%s\"\r\n\r\n"
            % (boundary, filename)).encode()
        tail = ("\r\n--%s--\r\n" % boundary).encode()
        c = http.client.HTTPConnection("127.0.0.1", self.web_port, timeout=DEADLINE)
        c.putrequest("POST", "/upload")
        c.putheader("Content-Type", content_type)
        c.putheader("Content-Length", str(len(head) + size + len(tail)))
        c.putheader("Cookie", "; ".join("%s=%s" % (k.name, k.value) for k in client.jar))
        c.endheaders()
        try:
            c.send(head)
            block = b"x" * 65536
            for _ in range(size // len(block)):
                c.send(block)
            c.send(tail)
            return c.getresponse().status
        except (BrokenPipeError, ConnectionResetError):
            try:
                return c.getresponse().status
            except (http.client.HTTPException, OSError):
                return None
        finally:
            c.close()

    def test_over_limit_uploads_are_cut_off_and_removed(self):
        alice = self.client()
        status = self.raw_upload(alice, "big.05o", 3 * 1024 * 1024)
        self.assertIn(status, (413, None))
        ftp_side.wait_for(lambda: "upload refused and removed: the upload is larger than 1 MiB" in self.service.log(),
                          "the refusal in the log")
        self.assertEqual(self.web_work(), [])
        # Too many files, sent or packed in an archive.
        a = alice.send([("f%d.05o" % i, b"x") for i in range(4)])
        self.assertEqual(a.status, 413)
        packed = io.BytesIO()
        with zipfile.ZipFile(packed, "w") as z:
            for i in range(5):
                z.writestr("d/f%d.05o" % i, "x")
        a = alice.send([("day.zip", packed.getvalue())])
        self.assertEqual(a.status, 413)
        self.assertIn("Not taken", a.text)
        self.assertIn("/static/site.css", a.text)  # a page of the site
        # An archive of exactly the limit is taken.
        packed = io.BytesIO()
        with zipfile.ZipFile(packed, "w") as z:
            for i in range(3):
                z.writestr("d/f%d.05o" % i, "x")
        self.assertIsInstance(alice.send([("three.zip", packed.getvalue())]), str)
        # An archive that unpacks past the size limit (a small zip of zeros).
        bomb = io.BytesIO()
        with zipfile.ZipFile(bomb, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("zeros.05o", b"\0" * (3 * 1024 * 1024))
        a = alice.send([("bomb.zip", bomb.getvalue())])
        self.assertEqual(a.status, 413)
        self.assertEqual([w for w in self.web_work() if not w.startswith("web-")], [])
        self.assertIn("more than 3 files in one upload", self.service.log())

    def test_file_names_are_never_paths_and_always_escaped(self):
        alice = self.client()
        shown = "=<img src=x onerror=alert(1)>.05o"
        evil = os.path.join(self.tmp.name, shown)
        observation, navigation = ROVER
        names = [("../../../../%s" % evil.lstrip("/"), read(observation)),
                 ("C:/Users/crew/0759.05n", read(navigation))]
        ident = alice.send(names)
        self.assertIsInstance(ident, str, getattr(ident, "text", ""))
        self.assertFalse(os.path.exists(evil))
        with open(os.path.join(self.root, "work", "alice", "web-" + ident, "job.json")) as f:
            stored = json.load(f)["files"]
        self.assertEqual([f["stored"] for f in stored], ["upload-1", "upload-2"])
        self.assertEqual([f["name"] for f in stored], [shown, "0759.05n"])
        # blanks cannot be carried by the service's own lines
        self.assertEqual([f["file"] for f in stored], ["upload-1/=<img_src=x_onerror=alert(1)>.05o", "upload-2/0759.05n"])
        self.assertEqual(alice.wait_done(ident)["state"], "done")
        for page in (alice.get("/jobs/%s/results" % ident).text, alice.get("/jobs/%s/download/report.html" % ident).text):
            self.assertIn("=&lt;img src=x onerror=alert(1)&gt;.05o", page)
            self.assertNotIn("<img src=x", page)
        # No formula for a spreadsheet in the coordinates.
        rows = list(csv.reader(io.StringIO(alice.get("/jobs/%s/download/coordinates.csv" % ident).text)))
        self.assertIn("'" + shown, [r[1] for r in rows])
        # A tar archive's member paths go the same way.
        packed = io.BytesIO()
        with tarfile.open(fileobj=packed, mode="w:gz") as t:
            for name, path in (("../../x/../0759.05o", observation), ("/abs/0759.05n", navigation)):
                info = tarfile.TarInfo(name)
                info.size = os.path.getsize(path)
                with open(path, "rb") as f:
                    t.addfile(info, f)
        ident = alice.send([("day.tar.gz", packed.getvalue())])
        self.assertIsInstance(ident, str, getattr(ident, "text", ""))
        self.assertEqual(alice.wait_done(ident)["state"], "done")
        self.assertFalse(os.path.exists(os.path.join(self.root, "work", "x")))

    def test_the_project_keeps_the_names_the_user_gave(self):
        alice = self.client()
        observation, navigation = ROVER
        # Two archives in one upload, the navigation named as one of the station's files.
        zipped, tarred = io.BytesIO(), io.BytesIO()
        with zipfile.ZipFile(zipped, "w") as z:
            z.write(observation, "day/07590920.05o")
        with tarfile.open(fileobj=tarred, mode="w:gz") as t:
            t.add(navigation, os.path.basename(STATION[1]))
        ident = alice.send([("obs.zip", zipped.getvalue()), ("nav.tar.gz", tarred.getvalue())])
        self.assertIsInstance(ident, str, getattr(ident, "text", ""))
        self.assertEqual(alice.wait_done(ident)["state"], "done")
        project = os.path.join(self.tmp.name, "names.wqa")
        with open(project, "wb") as f:
            f.write(alice.get("/jobs/%s/download/project" % ident).body)
        with sqlite3.connect(project) as db:
            files = sorted(os.path.basename(n) for n, in db.execute("SELECT FileName FROM RinexFiles"))
            sets = sorted(n for n, in db.execute("SELECT Name FROM Recordset"))
        # (the navigation named as the station's file was read as upload-4: the account tells files apart by name)
        self.assertEqual(files, ["07590920.05o", "30400920.05o"])
        # The file rows name the files, the user's as sent and the station's, not where the service keeps them.
        self.assertEqual(texts_naming(project, self.tmp.name), [])
        with sqlite3.connect(project) as db:
            self.assertEqual(sorted(n for n, in db.execute("SELECT FileName FROM RinexFiles")),
                             ["07590920.05o", "30400920.05o"])
        self.assertEqual(sets, ["0759", "3040"])
        results = alice.get("/jobs/%s/results" % ident).text
        self.assertIn("07590920.05o", results)
        self.assertNotIn("upload-", results)

    @unittest.skipUnless(shutil.which("pdftotext"), "no pdftotext (Debian package poppler-utils)")
    def test_the_report_pdf_holds_the_quality_table_and_the_map(self):
        alice = self.client()
        ident = alice.send([(os.path.basename(p), read(p)) for p in ROVER])
        self.assertIsInstance(ident, str, getattr(ident, "text", ""))
        self.assertEqual(alice.wait_done(ident)["state"], "done")
        pdf = os.path.join(self.tmp.name, "report.pdf")
        with open(pdf, "wb") as f:
            f.write(alice.get("/jobs/%s/download/report.pdf" % ident).body)
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, timeout=60).stdout
        # the data quality mzqc gives the receiver file and its navigation, run here
        qc = subprocess.run([os.path.join(BIN, "mzqc")] + ROVER, capture_output=True, text=True, timeout=120)
        self.assertEqual(qc.returncode, 0, qc.stderr)
        head, row = [line.lstrip("#").split() for line in qc.stdout.splitlines()[:2]]
        self.assertEqual(row[0], "07590920.05o")
        self.assertIn("Data quality", text)
        self.assertRegex(text, r"file\s+" + r"\s+".join(map(re.escape, head[1:5])))
        self.assertRegex(text, r"07590920\.05o\s+" + r"\s+".join(map(re.escape, row[1:5])))
        # the map: its heading, the site and the station it was measured from, the scale
        after = text[text.index("\nMap"):text.index("Data quality")]
        for label in ("0759", "3040", "km"):
            self.assertIn(label, after)

    def test_a_bad_form_is_told_and_keeps_nothing(self):
        alice = self.client()
        for fields, why in (({"antenna": "NO SUCH ANTENNA"}, "is not among the shipped calibrations"),
                            ({"height": "-1"}, "outside 0 to 100 m"),
                            ({"height": "tall"}, "not a number"),
                            ({"measure": "guessed"}, "how the height was measured"),
                            ({"antenna": "A" * 5000}, "A field of the form is too long")):
            a = alice.send(self.sent_files(), **fields)
            self.assertIsInstance(a, Answer, fields)
            self.assertIn(why, a.text)
        a = alice.send(self.sent_files(), system="EPSG:0 nowhere")
        self.assertIn("is not in the list", a.text)
        self.assertEqual(self.web_work(), [])

    def test_ppp_without_precise_orbits_fails_with_its_reason(self):
        if subprocess.run([REAL, "--check-engine", "--engine-kind", "ppp"], capture_output=True, timeout=120).returncode:
            self.skipTest("this mzprocess does not position a receiver alone")
        alice = self.client()
        # One receiver's observations and broadcast navigation, no SP3: no known point of a metre's accuracy.
        ident = alice.send(self.sent_files(), kind="ppp")
        s = alice.wait_done(ident, deadline=DEADLINE * 3)
        self.assertEqual(s["state"], "failed", s)
        self.assertIn("no precise orbits", s["text"])

class QueueTest(WebFixture):

    def test_fifty_uploads_at_once_are_all_queued_and_done(self):
        alice = self.client()
        files = [(os.path.basename(p), read(p)) for p in ROVER]
        token = alice.form_token()
        got, lock = [], threading.Lock()

        def send():
            ident = alice.send(files, token=token)
            with lock:
                got.append(ident)

        threads = [threading.Thread(target=send) for _ in range(50)]
        for t in threads:
            t.start()
        # The desktop program's FTP road into the same queue meanwhile.
        project = os.path.join(self.tmp.name, "pair.wqa")
        r = subprocess.run([REAL, "--new", project] + STATION + ROVER, capture_output=True, timeout=240)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.service.upload("prjupld/5000000E.wqa", read(project), user="alice")
        for t in threads:
            t.join(timeout=DEADLINE * 2)
        self.assertEqual(len(got), 50)
        self.assertTrue(all(isinstance(i, str) for i in got), [getattr(i, "text", i) for i in got][:3])
        self.assertEqual(len(set(got)), 50)
        # A job waiting shows its place in the queue.
        waiting = [alice.status(i) for i in got]
        self.assertTrue(any(s["state"] == "queued" and s["ahead"] > 0 for s in waiting), waiting[:5])
        for ident in got:
            self.assertEqual(alice.wait_done(ident, deadline=DEADLINE * 4)["state"], "done", ident)
        self.assertEqual(len(re.findall(r'href="/jobs/[0-9a-f]{16}"', alice.get("/").text)), 50)
        self.assertIn("1 vectors, 1 fixed", ftp_side.comment_of(self.service.wait_result("prjdnld/5000000E.wqa",
                                                                                          user="alice")))


class RestartTest(WebFixture):
    """A web job that a stopped service left in its work folder, as the upload left it."""

    def before_start(self):
        work = os.path.join(self.root, "work", "alice", "web-00000000000000a1")
        os.makedirs(os.path.join(work, "files"))
        for i, path in enumerate(ROVER, 1):
            shutil.copyfile(path, os.path.join(work, "files", "upload-%d" % i))
        with open(os.path.join(work, "job.json"), "w") as f:
            json.dump({"antenna": ANTENNA, "height": 0.0, "measure": "arp", "kind": "baseline", "station": "TSKB",
                       "files": [{"stored": "upload-%d" % i, "name": os.path.basename(p)}
                                 for i, p in enumerate(ROVER, 1)], "sent": time.time()}, f)
        # Half an upload (the service stopped while it came) is not a job.
        os.makedirs(os.path.join(self.root, "work", "alice", ".web-00000000000000a2", "files"))

    def test_a_stopped_service_runs_its_web_jobs_again(self):
        alice = self.client()
        self.assertEqual(alice.wait_done("00000000000000a1")["state"], "done")
        self.assertIn("queued again after a restart", self.service.log())
        # The service says done, then removes the job's work folder.
        ftp_side.wait_for(lambda: self.web_work() == [], "the work folder removed after the job")
        self.assertIn("/download/coordinates.csv", alice.get("/jobs/00000000000000a1/results").text)


@unittest.skipUnless(shutil.which("openssl"), "no openssl")
class TlsTest(WebFixture):

    def setUp(self):
        self.certs = tempfile.TemporaryDirectory()
        cert, key = os.path.join(self.certs.name, "cert.pem"), os.path.join(self.certs.name, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, capture_output=True, timeout=DEADLINE)
        self.cert = cert
        self.extra = ("--tls-cert", cert, "--tls-key", key)
        super().setUp()

    def tearDown(self):
        super().tearDown()
        self.certs.cleanup()

    def test_with_a_certificate_only_https_is_served(self):
        c = self.client(context=ssl.create_default_context(cafile=self.cert))
        page = c.get("/")
        self.assertIn("Send a receiver file", page.text)
        self.assertEqual(page.headers["Strict-Transport-Security"], "max-age=31536000")
        cookie = next(k for k in c.jar if k.name == "mzsession")
        self.assertTrue(cookie.secure)
        plain = http.client.HTTPConnection("127.0.0.1", self.web_port, timeout=DEADLINE)
        with self.assertRaises((http.client.HTTPException, OSError)):
            plain.request("GET", "/login")
            plain.getresponse().read()
        plain.close()


class PppTest(WebFixture):
    ESBC = os.path.join(TESTDATA, "ppp-esbc-2020177")

    def test_the_esbc_day_by_ppp(self):
        if subprocess.run([REAL, "--check-engine", "--engine-kind", "ppp"], capture_output=True, timeout=120).returncode:
            self.skipTest("this mzprocess does not position a receiver alone")
        if not os.path.isdir(self.ESBC):
            self.skipTest("the ESBC day is not in testdata/ppp-esbc-2020177")
        alice = self.client()
        names = sorted(n for n in os.listdir(self.ESBC) if not n.endswith(".md"))
        files = [(n, read(os.path.join(self.ESBC, n))) for n in names]
        # The antenna and its height as the station's RINEX header gives them.
        ident = alice.send(files, kind="ppp", antenna="ASH701945E_M    SCIS", height="0.2160")
        self.assertIsInstance(ident, str, getattr(ident, "text", ""))
        s = alice.wait_done(ident, deadline=DEADLINE * 10)
        self.assertEqual(s["state"], "done", s)
        page = alice.get("/jobs/%s/results" % ident).text
        # What was done, and the data quality of the receiver file alone (not of the orbits and clocks).
        self.assertIn("ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz positioned alone by PPP", page)
        self.assertIn("Data quality", page)
        self.assertNotIn("CLK.CLK.gz</td>", page)
        rows = list(csv.reader(io.StringIO(alice.get("/jobs/%s/download/coordinates.csv" % ident).text)))
        site = next(r for r in rows[1:] if r[2] == "1")
        # The engine on the same files, directly: the service's coordinates are its own.
        obs = [os.path.join(self.ESBC, n) for n in names if "_MO." in n]
        rest = [os.path.join(self.ESBC, n) for n in names if "_MO." not in n]
        direct = subprocess.run([os.path.join(BIN, "mzbaseline"), "--ppp"] + obs + rest, capture_output=True,
                                timeout=600)
        self.assertEqual(direct.returncode, 0, direct.stderr[-2000:])
        final = [line.split() for line in direct.stdout.decode().splitlines() if line and line[0] != "%"][-1]
        for got, want in zip(site[5:8], final[2:5]):
            self.assertAlmostEqual(float(got), float(want), delta=0.0001)
            self.assertIn("%.4f" % float(got), page)
        # The header's approximate position (about a metre off, not a truth) as a sanity bound.
        for got, approx in zip(site[5:8], (3582105.2910, 532589.7313, 5232754.8054)):
            self.assertAlmostEqual(float(got), approx, delta=1.5)
        # The project given out names the receiver file and the products as they were sent.
        project = os.path.join(self.tmp.name, "ppp.wqa")
        with open(project, "wb") as f:
            f.write(alice.get("/jobs/%s/download/project" % ident).body)
        self.assertEqual(texts_naming(project, self.tmp.name), [])
        with sqlite3.connect(project) as db:
            rows = [n for n, in db.execute("SELECT FileName FROM RinexFiles")]
            rows += [n for n, in db.execute("SELECT FileName FROM PreciseClock_File")]
        self.assertIn("ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz", rows)
        self.assertTrue(all("/" not in n for n in rows), rows)


class ThrottleTest(unittest.TestCase):
    """The delays after failed logins, on a clock the test drives."""

    def test_wrong_passwords_wait_longer_and_longer(self):
        sys.path.insert(0, BIN)
        import mzweb_accounts
        now = [1000.0]
        throttle = mzweb_accounts.LoginThrottle(clock=lambda: now[0])
        # 100 wrong passwords on one account, each as soon as it is let through, from ever other addresses.
        for i in range(100):
            wait = throttle.wait("alice", "client-%d" % i)
            if i:
                self.assertGreater(wait, 0, i)  # a try before its time is not even checked
            now[0] += wait
            self.assertEqual(throttle.wait("alice", "client-%d" % i), 0)
            throttle.failed("alice", "client-%d" % i)
        self.assertGreaterEqual(now[0] - 1000.0, 50)
        # The same from one address over ever other accounts.
        start = now[0]
        for i in range(100):
            now[0] += throttle.wait("user-%d" % i, "one-client")
            throttle.failed("user-%d" % i, "one-client")
        self.assertGreaterEqual(now[0] - start, 50)
        # Another account from another address is not held by either.
        self.assertEqual(throttle.wait("bob", "client-x"), 0)
        # A typing slip costs a second; a success clears the account and the address.
        throttle.failed("bob", "client-x")
        self.assertAlmostEqual(throttle.wait("bob", "client-x"), 1.0)
        now[0] += 1
        throttle.succeeded("bob", "client-x")
        throttle.failed("bob", "client-x")
        self.assertAlmostEqual(throttle.wait("bob", "client-x"), 1.0)
        # Forgotten after an hour without failures.
        now[0] += 3601
        self.assertEqual(throttle.wait("alice", "client-99"), 0)


class SessionTest(WebFixture):
    restarts = True

    def test_anonymous_visits_push_no_one_out_and_a_restart_keeps_the_sessions(self):
        alice = self.client()
        waiting = Browserless(self.url)
        token = waiting.token_of(waiting.get("/login"))
        # 5,000 anonymous loads of the login page, over kept-alive connections.
        done = []

        def visit(n):
            c = http.client.HTTPConnection("127.0.0.1", self.web_port, timeout=DEADLINE)
            for _ in range(n):
                c.request("GET", "/login")
                r = c.getresponse()
                r.read()
                done.append(r.status)
            c.close()
        threads = [threading.Thread(target=visit, args=(500,)) for _ in range(10)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=DEADLINE * 3)
        self.assertEqual(len(done), 5000)
        self.assertEqual(set(done), {200})
        self.assertIn("Send a receiver file", alice.get("/").text)
        a = waiting.post("/login", [("csrf", token), ("user", "bob"), ("password", self.passwords["bob"])])
        self.assertTrue(a.url.endswith("/"), a.text[:300])
        with open(os.path.join(self.root, "web", "sessions.json")) as f:
            self.assertEqual(len(json.load(f)), 2)
        # A restarted service knows its logged-in users.
        self.assertEqual(self.service.stop(), 0)
        self.start_service()
        self.assertIn("Send a receiver file", alice.get("/").text)

    def test_failed_logins_wait_and_long_names_get_a_page(self):
        c = Browserless(self.url)
        form = [("user", "bob"), ("password", "wrong")]
        a = c.post("/login", [("csrf", c.token_of(c.get("/login")))] + form)
        self.assertIn("User or password wrong", a.text)
        # At once again, even with the right password: refused unchecked.
        a = c.post("/login", [("csrf", c.token_of(a)), ("user", "bob"), ("password", self.passwords["bob"])])
        self.assertEqual(a.status, 429)
        self.assertIn("Too many failed logins", a.text)
        time.sleep(1.1)
        c.login("bob", self.passwords["bob"])
        self.assertIn("Send a receiver file", c.get("/").text)
        # A file name or a field name past what the form's parser reads, a password of 9,000 characters.
        for fields, files in (([], [("files", "n" * 9000 + ".05o", b"x")]),
                              ([("f" * 9000, "x")], [])):
            content_type, body = multipart([("csrf", c.form_token())] + fields, files)
            a = c.request("/upload", body, content_type)
            self.assertEqual(a.status, 400, a.text[:300])
            self.assertIn("too long", a.text)
        a = Browserless(self.url)
        answer = a.post("/login", [("csrf", a.token_of(a.get("/login"))), ("user", "alice"), ("password", "p" * 9000)])
        self.assertIn("User or password wrong", answer.text)
        self.assertNotIn("Traceback", self.service.log())
        self.assertEqual(self.web_work("bob"), [])


class FloodTest(WebFixture):
    """2,000 idle connections held to each port while a user logs in and
    uploads on both sides."""

    def setUp(self):
        import resource
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard != resource.RLIM_INFINITY and hard < 4500:
            self.skipTest("the test holds 4,000 connections; this machine's descriptor limit is %d" % hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
        super().setUp()

    def hold(self, port, n):
        held = []
        for _ in range(n):
            try:
                held.append(socket.create_connection(("127.0.0.1", port), timeout=DEADLINE))
            except OSError:
                break
        return held

    def round_trip(self):
        project = ftp_side.make_project(os.path.join(self.tmp.name, "p%d.wqa" % time.monotonic_ns()), "flood")
        started = time.time()
        self.service.upload("prjupld/5000000F.wqa", project, user="alice")
        ftp_time = time.time() - started
        started = time.time()
        alice = self.client()
        ident = alice.send([(os.path.basename(p), read(p)) for p in ROVER])
        web_time = time.time() - started
        self.assertIsInstance(ident, str, getattr(ident, "text", ""))
        return ftp_time, web_time

    def test_idle_floods_stop_neither_side(self):
        held = self.hold(self.web_port, 2000) + self.hold(self.service.port, 2000)
        try:
            ftp_time, web_time = self.round_trip()
            self.assertLess(ftp_time, 5)
            self.assertLess(web_time, 5)
        finally:
            for sock in held:
                sock.close()
        self.assertRegex(self.service.log(), r"descriptor limit \d+: at most \d+ FTP connections, \d+ web connections")


class FloodAtTheLimitTest(FloodTest):
    """The same with a descriptor limit of 1,024 that the service cannot
    raise: 2,000 connections are more than it has."""

    @staticmethod
    def preexec():
        import resource
        resource.setrlimit(resource.RLIMIT_NOFILE, (1024, 1024))

    def test_idle_floods_stop_neither_side(self):
        super().test_idle_floods_stop_neither_side()
        log = self.service.log()
        self.assertIn("descriptor limit 1024", log)
        self.assertIn("web: connections closed: the web port is full", log)
        self.assertIsNone(self.service.proc.poll())


class KindsTest(WebFixture):
    """What the surveyor chose, or a clear no."""

    def files(self, *paths):
        return [(os.path.basename(p), read(p)) for p in paths]

    def test_each_kind_does_what_was_chosen_or_tells_why_not(self):
        alice = self.client()
        observation, navigation = ROVER
        base_obs = STATION[0]
        sp3 = os.path.join(TESTDATA, "ppp-esbc-2020177", "GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz")
        jobs = {
            "ppp2": alice.send(self.files(observation, base_obs, navigation), kind="ppp"),
            "held2": alice.send(self.files(observation, navigation) + [("other.05o", read(base_obs))]),
            # A base sent beside the rover, at the position the surveyor gives, with an orbit file sent too.
            "base": alice.send(self.files(observation, base_obs, navigation, sp3), kind="base",
                               base_file="30400920.05o", base_xyz=STATION_XYZ),
            # An antenna that is not in the list: no offsets, said so.
            "unknown": alice.send(self.files(observation, navigation), antenna="", antenna_unknown="1"),
        }
        for name, ident in jobs.items():
            self.assertIsInstance(ident, str, (name, getattr(ident, "text", "")[:500]))
        states = {name: alice.wait_done(ident, deadline=DEADLINE * 3) for name, ident in jobs.items()}
        self.assertEqual(states["ppp2"]["state"], "failed")
        self.assertIn("PPP positions one receiver file a job: the receiver files 07590920.05o and 30400920.05o were sent",
                      states["ppp2"]["text"])
        self.assertEqual(states["held2"]["state"], "failed")
        self.assertIn("a baseline from a station measures one receiver file a job: the receiver files "
                      "07590920.05o and other.05o were sent", states["held2"]["text"])
        self.assertEqual(states["base"]["state"], "done", states["base"])
        rows = list(csv.reader(io.StringIO(alice.get("/jobs/%s/download/coordinates.csv" % jobs["base"]).text)))
        site = next(r for r in rows[1:] if r[1] == "07590920.05o")
        self.assertAlmostEqual(float(site[11]), REFERENCE_LAT, delta=0.02 / 111000)
        self.assertAlmostEqual(float(site[12]), REFERENCE_LON, delta=0.02 / 91000)
        self.assertAlmostEqual(float(site[13]) + 1.5, REFERENCE_H, delta=0.03)
        page = alice.get("/jobs/%s/results" % jobs["base"]).text
        self.assertIn("Baseline from 30400920.05o, the base you sent (held at X -3978242.4348, Y 3382841.1715, "
                      "Z 3649902.7667 m), to 07590920.05o.", page)
        # The data quality of the receiver files alone (the orbit file is none).
        self.assertIn("Data quality", page)
        self.assertNotIn("SP3.gz</td>", page)
        job = alice.get("/jobs/%s" % jobs["base"]).text
        self.assertIn("What was sent", job)
        self.assertIn("GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz", job)
        self.assertEqual(states["unknown"]["state"], "done", states["unknown"])
        page = alice.get("/jobs/%s/results" % jobs["unknown"]).text
        self.assertIn("an unknown or uncalibrated antenna: no phase-centre offsets applied", page)
        listing = alice.get("/").text
        self.assertIn("Baseline from the station TSKB", listing)
        self.assertIn("PPP (precise point positioning)", listing)
        # Refused at once, the form kept: what cannot be done.
        for fields, why in (({"kind": "base", "base_file": "nothere.05o", "base_xyz": STATION_XYZ},
                             "the base nothere.05o is not among the files sent"),
                            ({"kind": "base", "base_file": "30400920.05o", "base_xyz": "1 2 3"},
                             "three earth-centred coordinates"),
                            ({"antenna": "", "antenna_unknown": "1", "measure": "slant"},
                             "vertically to its reference point (ARP) only"),
                            ({"measure": "slant"}, "knows no radius of the antenna TRM29659.00     NONE")):
            a = alice.send(self.files(observation, base_obs, navigation), **fields)
            self.assertIsInstance(a, Answer, fields)
            self.assertEqual(a.status, 400, fields)
            self.assertIn(why, a.text)
            self.assertIn("Choose the files again", a.text)

    def test_a_cut_file_is_told_by_its_name(self):
        alice = self.client()
        observation, navigation = ROVER
        data = read(observation)
        ident = alice.send([("cut.05o", data[:int(len(data) * 0.8)]), (os.path.basename(navigation), read(navigation))])
        self.assertIsInstance(ident, str, getattr(ident, "text", ""))
        self.assertIn("cut.05o seems cut off: it ends in the middle of a line", alice.get("/jobs/%s" % ident).text)
        self.assertEqual(alice.wait_done(ident)["state"], "done")
        self.assertIn("cut.05o seems cut off", alice.get("/jobs/%s/results" % ident).text)

if __name__ == "__main__":
    unittest.main()
