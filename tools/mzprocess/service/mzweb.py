"""The web front end of the processing service (Debian's python3-aiohttp).

A surveyor logs in with the service's account, sends a receiver file (or
an archive of files), says which antenna stood on the mark, how high and
how it was measured, and how to process it (PPP, or a baseline to a station
the service holds); the job goes into the service's queue beside the FTP
jobs. The job page follows it by server-sent events; the results page shows
the coordinates, their sigmas, the OPUS-style site report, a map and the
data quality, with the downloads.

Safety: passwords are checked against the service's hashes; a session is a
random cookie (HttpOnly, SameSite=Strict, Secure over TLS) that names its
user; every form carries the session's token; a job is found only under
its owner's folder; an upload goes under names of the service's own and is
cut off and removed past the service's size and count limits; every text
shown is escaped.
"""
import asyncio
import hmac
import html
import io
import json
import logging
import math
import os
import re
import secrets
import shutil
import sqlite3
import ssl
import tarfile
import threading
import time
import zipfile

from aiohttp import web

log = logging.getLogger("mzprocessd")

JOB_ID = re.compile(r"^[0-9a-f]{16}$")
SESSION_COOKIE = "mzsession"
# Seconds a session lives without use, and the sessions kept at once.
SESSION_IDLE = 8 * 3600
MAX_SESSIONS = 4096
# Seconds a failed login waits before its answer.
LOGIN_PAUSE = 1.0
# Bytes of a form field other than a file, and the fields of a form.
MAX_FIELD = 4096
MAX_FIELDS = 32
# What a job offers for download: name in the URL -> (file of result/, type, name for the user).
DOWNLOADS = {
    "project": ("project.wqa", "application/octet-stream", "project.wqa"),
    "report.html": ("report.html", "text/html; charset=utf-8", "report.html"),
    "report.pdf": ("report.pdf", "application/pdf", "report.pdf"),
    "coordinates.csv": ("coordinates.csv", "text/csv; charset=utf-8", "coordinates.csv"),
    "solution.snx": ("solution.snx", "text/plain; charset=utf-8", "solution.snx"),
}
MEASURES = {"arp": "vertical, to the antenna reference point (ARP)",
            "mark": "vertical, to the antenna's measure mark",
            "slant": "slant, to the antenna's measure mark"}


def esc(value):
    return html.escape("" if value is None else str(value), quote=True)


class TooLarge(Exception):
    pass


async def read_field(part):
    """A form field's text, read no further than MAX_FIELD bytes."""
    value = b""
    while True:
        chunk = await part.read_chunk(MAX_FIELD)
        if not chunk:
            return value.decode("utf-8", "replace")
        value += chunk
        if len(value) > MAX_FIELD:
            raise web.HTTPBadRequest(text="A field of the form is too long.")


# -- what the service ships -----------------------------------------------------

def antenna_types(program_dir):
    """The antenna types of the shipped calibrations (the parameter template beside mzprocess)."""
    path = os.path.join(program_dir, "mzprocess-param.zqd")
    try:
        with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
            return sorted({row[0].strip() for row in db.execute("SELECT ID FROM Antenna") if row[0] and row[0].strip()})
    except sqlite3.Error as e:
        log.warning("antenna calibrations not read from %s: %s", path, e)
        return []


def national_systems(program_dir):
    """The plane systems of the shipped coordinate database: label -> [id, zone]."""
    path = os.path.join(program_dir, "GeoData", "CoordinateSystemDB.db3")
    systems = {}
    try:
        with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
            for ident, zone, source in db.execute(
                    "SELECT CoordinateSystemID, CoordinateSystemZN, InformationSource FROM CoordinateSystems "
                    "WHERE CoordinateSystemType = 'GRID' ORDER BY CoordinateSystemID, CoordinateSystemZN"):
                name = re.sub(r"^CSP_", "", ident or "").replace("_", " ")
                if zone:
                    name += " / " + re.sub(r"^ZNA_", "", zone).replace("_", " ")
                label = ("%s  %s" % (source, name) if source else name).strip()
                systems[label] = [ident, zone or ""]
    except sqlite3.Error as e:
        log.warning("coordinate systems not read from %s: %s", path, e)
    return systems


# -- uploads --------------------------------------------------------------------

def own_file_name(shown):
    """The name an uploaded file keeps in the project: the user's, with the
    characters the service's own lines cannot carry (the account's "name:",
    mzqc's columns, control characters) as "_"."""
    return re.sub(r"[\s:\x00-\x1f\x7f]", "_", shown)


class UploadBox:
    """The files of one upload, each in a folder of the service's own
    (upload-N, the key a job's files are known by) under the name the user
    gave it, so that the project shows and keeps the user's name; counted
    and sized against the service's limits; an archive (zip, tar, tar.gz)
    gives its members the same way. Removed whole when refused."""

    def __init__(self, folder, max_bytes, max_files):
        self.folder = folder
        self.max_bytes = max_bytes
        self.max_files = max_files
        self.bytes = 0
        self.files = []  # {"stored", "name", "file"}
        self.taken = set()
        self.paths = {}  # stored -> where the file lies
        self.made = 0  # never one key twice, though archives leave the list

    def new_file(self, name):
        if len(self.files) >= self.max_files:
            raise TooLarge("more than %d files in one upload" % self.max_files)
        self.made += 1
        stored = "upload-%d" % self.made
        # The client's name is never a path: its last part alone, shown as it is.
        shown = os.path.basename((name or "").replace("\\", "/"))[:120] or stored
        own = own_file_name(shown)
        if own in (".", "..") or own in self.taken:
            own = stored
        self.taken.add(own)
        os.makedirs(os.path.join(self.folder, stored), mode=0o700)
        self.files.append({"stored": stored, "name": shown, "file": stored + "/" + own})
        self.paths[stored] = os.path.join(self.folder, stored, own)
        return self.paths[stored]

    def count(self, n):
        self.bytes += n
        if self.bytes > self.max_bytes:
            raise TooLarge("the upload is larger than %d MiB" % (self.max_bytes // (1024 * 1024)))

    def unpack_archives(self):
        """Each zip or tar file becomes its members (regular files only)."""
        for entry in list(self.files):
            path = self.paths[entry["stored"]]
            members = None
            if zipfile.is_zipfile(path):
                members = self.unzip(path)
            else:
                try:
                    if tarfile.is_tarfile(path):
                        members = self.untar(path)
                except (OSError, tarfile.TarError):
                    members = None
            if members is not None:
                self.files.remove(entry)
                self.taken.discard(os.path.basename(path))
                os.remove(path)
                os.rmdir(os.path.dirname(path))
                if not members:
                    raise ValueError("the archive %s holds no file" % entry["name"])

    def copy_member(self, name, source, size):
        target = self.new_file(name)
        self.count(size)
        with open(target, "xb") as out:
            written = 0
            while True:
                block = source.read(1 << 20)
                if not block:
                    break
                written += len(block)
                if written > size:  # a member larger than its header said
                    self.count(written - size)
                out.write(block)
        return target

    def unzip(self, path):
        got = []
        with zipfile.ZipFile(path) as z:
            for info in z.infolist():
                if info.is_dir():
                    continue
                with z.open(info) as source:
                    got.append(self.copy_member(info.filename, source, info.file_size))
        return got

    def untar(self, path):
        got = []
        with tarfile.open(path) as t:
            for info in t:
                if not info.isreg():
                    continue
                got.append(self.copy_member(info.name, t.extractfile(info), info.size))
        return got


# -- the report files -----------------------------------------------------------

def pdf_of_text(title, lines):
    """A PDF of monospaced text lines (Courier, A4, 60 lines a page)."""
    def pdf_text(s):
        # The bytes of the font's encoding (Windows' Latin 1), carried in a latin-1 text.
        s = s.encode("cp1252", "replace").decode("latin-1")
        return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")

    # Long lines go on over the next lines rather than off the page.
    lines = [part for line in lines for part in ([line[i:i + 110] for i in range(0, len(line), 110)] or [""])]
    pages = [lines[i:i + 60] for i in range(0, max(len(lines), 1), 60)] or [[]]
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>"]
    kids = []
    for page in pages:
        body = ["BT /F1 8 Tf 36 806 Td 10 TL (%s) Tj T* T*" % pdf_text(title)]
        body += ["(%s) Tj T*" % pdf_text(line) for line in page]
        body.append("ET")
        stream = "\n".join(body).encode("latin-1")
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream.decode("latin-1")))
        content = len(objects)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                       "/Resources << /Font << /F1 3 0 R >> >> >>" % content)
        kids.append("%d 0 R" % len(objects))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(kids))
    out = io.BytesIO()
    out.write(b"%PDF-1.4\n")
    offsets = []
    for i, obj in enumerate(objects, 1):
        offsets.append(out.tell())
        out.write(("%d 0 obj\n%s\nendobj\n" % (i, obj)).encode("latin-1"))
    xref = out.tell()
    out.write(("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode())
    for o in offsets:
        out.write(("%010d 00000 n \n" % o).encode())
    out.write(("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)).encode())
    return out.getvalue()


def dms(value, positive, negative):
    hemi = positive if value >= 0 else negative
    v = abs(value)
    d = int(v)
    m = int((v - d) * 60)
    s = ((v - d) * 60 - m) * 60
    return "%s %d %02d %08.5f" % (hemi, d, m, s)


def site_map(site, base):
    """A small map of the site (and of the station it was measured from) as
    inline SVG: a local east-north plane around the site, with a scale bar."""
    lat, lon = site["geodetic"][0], site["geodetic"][1]
    points = [("site", site["name"], 0.0, 0.0)]
    if base:
        blat, blon = base["geodetic"][0], base["geodetic"][1]
        e = math.radians(blon - lon) * 6378137.0 * math.cos(math.radians(lat))
        n = math.radians(blat - lat) * 6378137.0
        points.append(("base", base["name"], e, n))
    extent = max([50.0] + [max(abs(p[2]), abs(p[3])) for p in points]) * 1.25
    # a round scale bar of about a quarter of the width
    step = 10 ** math.floor(math.log10(extent / 2))
    bar = next(b * step for b in (5, 2, 1) if b * step <= extent / 2)
    size, half = 300, 150

    def xy(e, n):
        return half + e / extent * (half - 20), half - n / extent * (half - 20)

    parts = ['<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 %d %d" width="%d" height="%d" role="img" '
             'aria-label="map of the site" class="map">' % (size, size, size, size),
             '<rect width="100%" height="100%" fill="#f4f7f2" stroke="#999"/>']
    for k in (-1, 0, 1):
        x, y = xy(k * extent / 2, k * extent / 2)
        parts.append('<line x1="%.1f" y1="0" x2="%.1f" y2="%d" stroke="#dde" />' % (x, x, size))
        parts.append('<line x1="0" y1="%.1f" x2="%d" y2="%.1f" stroke="#dde" />' % (y, size, y))
    if base:
        x0, y0 = xy(0, 0)
        x1, y1 = xy(points[1][2], points[1][3])
        parts.append('<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" stroke="#36c" stroke-width="2" '
                     'stroke-dasharray="6 4"/>' % (x0, y0, x1, y1))
    for kind, name, e, n in points:
        x, y = xy(e, n)
        if kind == "site":
            parts.append('<polygon points="%.1f,%.1f %.1f,%.1f %.1f,%.1f" fill="#c22"/>'
                         % (x, y - 9, x - 8, y + 6, x + 8, y + 6))
        else:
            parts.append('<circle cx="%.1f" cy="%.1f" r="6" fill="#36c"/>' % (x, y))
        parts.append('<text x="%.1f" y="%.1f" font-size="13" font-family="sans-serif">%s</text>'
                     % (x + 10, y - 8, esc(name)))
    bx = xy(-extent * 0.9, 0)[0]
    bw = bar / extent * (half - 20)
    parts.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#000" stroke-width="3"/>'
                 % (bx, size - 16, bx + bw, size - 16))
    label = "%g km" % (bar / 1000) if bar >= 1000 else "%g m" % bar
    parts.append('<text x="%.1f" y="%d" font-size="12" font-family="sans-serif">%s</text>'
                 % (bx, size - 22, esc(label)))
    parts.append('<text x="%d" y="22" font-size="14" font-family="sans-serif" text-anchor="middle">N ↑</text>'
                 % (size - 24))
    parts.append('<text x="8" y="18" font-size="11" font-family="sans-serif">%s</text>'
                 % esc("%.5f°, %.5f°" % (lat, lon)))
    parts.append("</svg>")
    return "".join(parts)


def quality_rows(text, names):
    """The lines of mzqc for the uploaded files: [(shown name, {column: value})]."""
    lines = [l for l in text.splitlines() if l.strip()]
    if not lines or not lines[0].startswith("#"):
        return []
    head = lines[0].lstrip("#").split()
    rows = []
    for line in lines[1:]:
        cells = line.split()
        if cells and cells[0] in names and len(cells) == len(head):
            rows.append((names[cells[0]], dict(zip(head[1:], cells[1:]))))
    return rows


def coordinate_table(site, results):
    g = site["geodetic"]
    sx, sy, sz = site["sigma_xyz"]
    sn, se, su = site["sigma_neu"]
    rows = [("X", "%.4f m" % site["xyz"][0], "%.4f m" % sx),
            ("Y", "%.4f m" % site["xyz"][1], "%.4f m" % sy),
            ("Z", "%.4f m" % site["xyz"][2], "%.4f m" % sz),
            ("Latitude", dms(g[0], "N", "S"), "%.4f m" % sn),
            ("Longitude", dms(g[1], "E", "W"), "%.4f m" % se),
            ("Ellipsoidal height", "%.4f m" % g[2], "%.4f m" % su)]
    national = []
    if site.get("national"):
        for text in site["national"]["texts"]:
            name, _, value = text.partition(":")
            national.append((name.strip(), value.strip()))
    return rows, national


def report_html(settings, site, base, results, summary, quality, site_report):
    """The report page of a finished job (what report.html holds)."""
    rows, national = coordinate_table(site, results)
    system = results.get("system", {}).get("name", "")
    body = ["<h1>Processing report</h1>",
            "<p>%s</p>" % esc(summary),
            "<h2>Coordinates of %s</h2>" % esc(site["name"]),
            "<p>%s, epoch %.4f; %s ambiguities%s.</p>" % (
                esc(results.get("frame", "")), results.get("epoch", 0),
                "fixed" if site.get("fixed") else "float",
                (", measured from " + esc(site["base"])) if site.get("base") else ""),
            "<table class=coords><tr><th></th><th>value</th><th>sigma</th></tr>"]
    body += ["<tr><th>%s</th><td>%s</td><td>%s</td></tr>" % (esc(a), esc(b), esc(c)) for a, b, c in rows]
    body.append("</table>")
    if national:
        body.append("<h2>%s</h2><table class=coords>" % esc(system))
        body += ["<tr><th>%s</th><td>%s</td></tr>" % (esc(a), esc(b)) for a, b in national]
        body.append("</table>")
    body.append("<h2>Antenna</h2><p>%s, %.4f m %s</p>" % (esc(settings["antenna"]), settings["height"],
                                                          esc(MEASURES.get(settings["measure"], ""))))
    body.append("<h2>Map</h2>" + site_map(site, base))
    # the uploaded files by their names in the project, to the names the user gave them
    q = quality_rows(quality, settings["shown"])
    if q:
        cols = list(q[0][1].keys())
        body.append("<h2>Data quality</h2><div class=wide><table class=quality><tr><th>file</th>%s</tr>"
                    % "".join("<th>%s</th>" % esc(c) for c in cols))
        body += ["<tr><td>%s</td>%s</tr>" % (esc(name), "".join("<td>%s</td>" % esc(v[c]) for c in cols))
                 for name, v in q]
        body.append("</table></div>")
    if site_report:
        body.append("<h2>Site report</h2><pre class=report>%s</pre>" % esc(site_report))
    return "\n".join(body)


PAGE_STYLE = """
body{font-family:sans-serif;margin:0;color:#222;background:#fff}
header{background:#234;color:#fff;padding:.6em 1em;display:flex;justify-content:space-between;align-items:center}
header a{color:#fff}
header button{color:#fff;background:#456;border:1px solid #cde;border-radius:3px}
main{padding:1em;max-width:60em}
label{display:block;margin:.6em 0 .2em;font-weight:bold}
input,select,button{font-size:1em;padding:.35em;max-width:100%;box-sizing:border-box}
input[type=text],input[type=password],input[type=number],select{width:22em}
table{border-collapse:collapse;margin:.5em 0}
td,th{border:1px solid #ccc;padding:.25em .5em;text-align:left;vertical-align:top}
.wide{overflow-x:auto}
pre.report{font-size:.75em;overflow-x:auto;background:#f6f6f6;padding:.5em}
.error{color:#a00;font-weight:bold}
.state-failed{color:#a00}
.state-done{color:#060}
@media (max-width:600px){input[type=text],input[type=password],input[type=number],select{width:100%}}
"""


def page(title, body, user=None, csrf=None):
    head = "<header><strong>mzprocess service</strong>"
    if user:
        head += ('<span>%s <a href="/">jobs</a> <form method=post action="/logout" style="display:inline">'
                 '<input type=hidden name=csrf value="%s"><button type=submit>Log out</button></form></span>'
                 % (esc(user), esc(csrf)))
    head += "</header>"
    text = ("<!DOCTYPE html><html lang=en><head><meta charset=utf-8>"
            "<meta name=viewport content=\"width=device-width, initial-scale=1\">"
            "<title>%s</title><style>%s</style></head><body>%s<main>%s</main></body></html>"
            % (esc(title), PAGE_STYLE, head, body))
    return web.Response(text=text, content_type="text/html", headers=SECURITY_HEADERS)


SECURITY_HEADERS = {
    # No script or style from anywhere but the page itself; no framing.
    "Content-Security-Policy": "default-src 'none'; script-src 'self'; style-src 'unsafe-inline'; img-src 'self' data:; "
                               "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'",
    "X-Content-Type-Options": "nosniff",
    "Referrer-Policy": "no-referrer",
    "Cache-Control": "no-store",
}

JOB_SCRIPT = """
(function(){
  var box=document.getElementById('status');if(!box)return;
  var url=box.getAttribute('data-events'),text=document.getElementById('status-text'),
      ahead=document.getElementById('status-ahead'),state=document.getElementById('status-state'),
      link=document.getElementById('results-link');
  function show(s){
    state.textContent=s.state;state.className='state-'+s.state;text.textContent=s.text;
    ahead.textContent=s.state==='queued'?(s.ahead===0?'next in the queue':s.ahead+' ahead in the queue'):'';
    if(s.state==='done'){link.hidden=false;}
  }
  if(window.EventSource){
    var es=new EventSource(url);
    es.onmessage=function(e){var s=JSON.parse(e.data);show(s);if(s.state==='done'||s.state==='failed')es.close();};
  }else{
    (function poll(){fetch(box.getAttribute('data-status')).then(function(r){return r.json();}).then(function(s){
      show(s);if(s.state!=='done'&&s.state!=='failed')setTimeout(poll,2000);});})();
  }
})();
"""

FORM_SCRIPT = """
(function(){
  var kind=document.getElementById('kind'),station=document.getElementById('station-row');
  function sync(){station.hidden=kind.value!=='baseline';}
  if(kind){kind.addEventListener('change',sync);sync();}
})();
"""


class WebFrontEnd:
    def __init__(self, service):
        self.service = service
        self.args = service.args
        self.root = service.root
        self.sessions = {}  # token -> {"user", "csrf", "seen"}
        self.lock = threading.Lock()
        program_dir = os.path.dirname(os.path.abspath(self.args.mzprocess))
        self.antennas = antenna_types(program_dir)
        self.antenna_set = set(self.antennas)
        self.systems = national_systems(program_dir)
        self.loop = None
        self.thread = None
        self.runner = None
        self.port = None
        self.ready = threading.Event()
        self.failure = None
        service.web_finish = self.finish_job

    # -- running beside the FTP server ------------------------------------------
    def start(self):
        self.thread = threading.Thread(target=self.run, name="web", daemon=True)
        self.thread.start()
        self.ready.wait(60)
        if self.failure or self.port is None:
            raise SystemExit("mzprocessd: the web front end did not start: %s" % (self.failure or "no answer"))

    def run(self):
        self.loop = asyncio.new_event_loop()
        asyncio.set_event_loop(self.loop)
        try:
            self.loop.run_until_complete(self.open())
        except Exception as e:  # reported by start()
            self.failure = e
            self.ready.set()
            return
        self.ready.set()
        self.loop.run_forever()
        self.loop.run_until_complete(self.runner.cleanup())
        self.loop.close()

    async def open(self):
        app = web.Application(client_max_size=MAX_FIELD * 16, middlewares=[self.guard])
        app.add_routes([web.get("/", self.index), web.get("/login", self.login_page), web.post("/login", self.login),
                        web.post("/logout", self.logout), web.post("/upload", self.upload),
                        web.get("/jobs/{id}", self.job_page), web.get("/jobs/{id}/status", self.job_status),
                        web.get("/jobs/{id}/events", self.job_events), web.get("/jobs/{id}/results", self.results),
                        web.get("/jobs/{id}/download/{what}", self.download),
                        web.get("/script/job.js", self.script(JOB_SCRIPT)),
                        web.get("/script/form.js", self.script(FORM_SCRIPT))])
        self.runner = web.AppRunner(app, access_log=None)
        await self.runner.setup()
        context = None
        if self.args.tls_cert:
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            context.minimum_version = ssl.TLSVersion.TLSv1_2
            context.load_cert_chain(self.args.tls_cert, self.args.tls_key)
        site = web.TCPSite(self.runner, self.args.web_host or self.args.host, self.args.web_port, ssl_context=context)
        await site.start()
        self.port = site._server.sockets[0].getsockname()[1]
        log.info("web front end on %s port %d%s", self.args.web_host or self.args.host, self.port,
                 " (https)" if context else "")
        if self.args.web_port_file:
            part = self.args.web_port_file + ".part"
            with open(part, "w", encoding="utf-8") as f:
                f.write("%d\n" % self.port)
            os.replace(part, self.args.web_port_file)

    def stop(self):
        if self.loop and self.loop.is_running():
            self.loop.call_soon_threadsafe(self.loop.stop)
        if self.thread:
            self.thread.join(timeout=10)
        if self.args.web_port_file:
            try:
                os.remove(self.args.web_port_file)
            except OSError:
                pass

    def script(self, text):
        async def handler(request):
            return web.Response(text=text, content_type="application/javascript", headers=SECURITY_HEADERS)
        return handler

    # -- sessions and tokens -----------------------------------------------------
    def session(self, request):
        token = request.cookies.get(SESSION_COOKIE, "")
        with self.lock:
            s = self.sessions.get(token)
            if s and time.time() - s["seen"] > SESSION_IDLE:
                del self.sessions[token]
                s = None
            if s:
                s["seen"] = time.time()
        return token, s

    def new_session(self, user):
        token = secrets.token_urlsafe(32)
        with self.lock:
            if len(self.sessions) >= MAX_SESSIONS:
                oldest = min(self.sessions, key=lambda k: self.sessions[k]["seen"])
                del self.sessions[oldest]
            session = self.sessions[token] = {"user": user, "csrf": secrets.token_urlsafe(32), "seen": time.time()}
        return token, session

    def set_cookie(self, response, token):
        response.set_cookie(SESSION_COOKIE, token, httponly=True, samesite="Strict",
                            secure=bool(self.args.tls_cert), path="/")

    @staticmethod
    def token_ok(session, given):
        return bool(session) and isinstance(given, str) and hmac.compare_digest(session["csrf"].encode(),
                                                                               given.encode("utf-8", "replace"))

    @web.middleware
    async def guard(self, request, handler):
        """Everything but the login page and the scripts needs a logged-in session."""
        if request.path in ("/login",) or request.path.startswith("/script/"):
            return await handler(request)
        _, s = self.session(request)
        if not s or not s["user"]:
            if request.method == "GET" and not request.path.endswith(("/status", "/events")):
                raise web.HTTPSeeOther("/login")
            raise web.HTTPForbidden(text="Log in first.")
        request["session"] = s
        return await handler(request)

    async def login_page(self, request, error=""):
        _, s = self.session(request)
        token = None
        if s is None:
            token, s = self.new_session(None)
        body = ("<h1>Log in</h1>%s<form method=post action=/login>"
                "<input type=hidden name=csrf value=\"%s\">"
                "<label for=user>User</label><input type=text id=user name=user autocomplete=username required>"
                "<label for=password>Password</label>"
                "<input type=password id=password name=password autocomplete=current-password required>"
                "<p><button type=submit id=login>Log in</button></p></form>"
                % ("<p class=error>%s</p>" % esc(error) if error else "", esc(s["csrf"])))
        response = page("Log in", body)
        if token:
            self.set_cookie(response, token)
        return response

    async def login(self, request):
        _, s = self.session(request)
        form = await request.post()
        if not self.token_ok(s, form.get("csrf")):
            raise web.HTTPForbidden(text="The form's token is missing or wrong: load the page again.")
        user, password = str(form.get("user", ""))[:64], str(form.get("password", ""))[:1024]
        ok = await asyncio.get_running_loop().run_in_executor(None, self.service.accounts.check, user, password)
        if not ok:
            await asyncio.sleep(LOGIN_PAUSE)
            log.warning("web: failed login for %r from %s", user, request.remote)
            return await self.login_page(request, "User or password wrong.")
        self.service.make_user_folders(user)
        response = web.HTTPSeeOther("/")
        with self.lock:
            self.sessions.pop(request.cookies.get(SESSION_COOKIE, ""), None)  # a new session at each login
        token, _ = self.new_session(user)
        self.set_cookie(response, token)
        log.info("web: %s logged in from %s", user, request.remote)
        raise response

    async def logout(self, request):
        s = request["session"]
        form = await request.post()
        if not self.token_ok(s, form.get("csrf")):
            raise web.HTTPForbidden(text="The form's token is missing or wrong.")
        with self.lock:
            self.sessions.pop(request.cookies.get(SESSION_COOKIE, ""), None)
        response = web.HTTPSeeOther("/login")
        response.del_cookie(SESSION_COOKIE, path="/")
        raise response

    # -- jobs of the user -------------------------------------------------------
    def user_jobs(self, user):
        folder = os.path.join(self.root, "web", user)
        jobs = []
        try:
            names = os.listdir(folder)
        except OSError:
            return jobs
        for ident in names:
            if JOB_ID.match(ident):
                status = self.status_of(user, ident)
                jobs.append((status.get("queued_at", 0), ident, status))
        return [j[1:] for j in sorted(jobs, reverse=True)]

    def status_of(self, user, ident):
        try:
            with open(os.path.join(self.root, "web", user, ident, "status.json"), encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {"state": "queued", "text": "Waiting", "ahead": 0}

    def own_job(self, request):
        """The job of the URL when it is the logged-in user's; 404 otherwise
        (another user's job is not told from one that does not exist)."""
        ident = request.match_info["id"]
        user = request["session"]["user"]
        if not JOB_ID.match(ident) or not os.path.isdir(os.path.join(self.root, "web", user, ident)):
            raise web.HTTPNotFound(text="No such job.")
        return user, ident

    async def index(self, request):
        s = request["session"]
        rows = "".join('<tr><td><a href="/jobs/%s">%s</a></td><td class="state-%s">%s</td><td>%s</td></tr>'
                       % (esc(ident), esc(time.strftime("%Y-%m-%d %H:%M", time.gmtime(st.get("queued_at", 0)))),
                          esc(st.get("state")), esc(st.get("state")), esc(st.get("text", "").splitlines()[0]
                                                                          if st.get("text") else ""))
                       for ident, st in self.user_jobs(s["user"])[:200])
        stations = sorted(self.service_stations())
        body = ["<h1>Send a receiver file</h1>",
                '<form method=post action=/upload enctype="multipart/form-data" id=upload>',
                '<input type=hidden name=csrf value="%s">' % esc(s["csrf"]),
                "<label for=files>Observation file or archive (zip, tar)</label>"
                "<input type=file id=files name=files multiple required>",
                "<p>At most %d MiB and %d files an upload.</p>" % (self.args.max_upload_mb, self.args.max_upload_files),
                "<label for=antenna>Antenna type (search by typing)</label>"
                "<input type=text id=antenna name=antenna list=antennas required autocomplete=off>",
                "<datalist id=antennas>%s</datalist>" % "".join('<option value="%s">' % esc(a) for a in self.antennas),
                "<label for=height>Antenna height (m)</label>"
                "<input type=number id=height name=height step=0.0001 min=0 max=99 required>",
                "<label for=measure>Measured</label><select id=measure name=measure>%s</select>"
                % "".join('<option value="%s">%s</option>' % (esc(k), esc(v)) for k, v in MEASURES.items()),
                "<label for=kind>Processing</label><select id=kind name=kind>"
                '<option value=baseline>Baseline to a station of the service</option>'
                '<option value=ppp>PPP (precise point positioning)</option></select>',
                "<div id=station-row><label for=station>Station</label><select id=station name=station>%s</select></div>"
                % "".join('<option value="%s">%s</option>' % (esc(n), esc(n)) for n in stations),
                "<label for=system>National coordinate system (optional, search by typing)</label>"
                "<input type=text id=system name=system list=systems autocomplete=off>",
                "<datalist id=systems>%s</datalist>" % "".join('<option value="%s">' % esc(k) for k in self.systems),
                "<p><button type=submit id=send>Send</button></p></form>",
                "<h2>Your jobs</h2><div class=wide><table><tr><th>sent (UTC)</th><th>state</th><th></th></tr>%s</table>"
                "</div>" % rows,
                '<script src="/script/form.js"></script>']
        return page("Send a receiver file", "\n".join(body), s["user"], s["csrf"])

    def service_stations(self):
        return self.service.station_names()

    async def upload(self, request):
        s = request["session"]
        user = s["user"]
        waiting = sum(1 for _, st in self.user_jobs(user) if st.get("state") in ("queued", "running"))
        if waiting >= self.args.max_web_jobs:
            raise web.HTTPTooManyRequests(text="You have %d jobs waiting or running; send more when some are done."
                                          % waiting)
        reader = await request.multipart()
        ident = secrets.token_hex(8)
        work = os.path.join(self.root, "work", user, "web-" + ident)
        staging = os.path.join(self.root, "work", user, ".web-" + ident)
        os.makedirs(os.path.join(staging, "files"), mode=0o700)
        box = UploadBox(os.path.join(staging, "files"), self.args.max_upload_mb * 1024 * 1024,
                        self.args.max_upload_files)
        fields = {}
        try:
            token_seen = False
            while True:
                part = await reader.next()
                if part is None:
                    break
                if part.name == "csrf":
                    token_seen = self.token_ok(s, await read_field(part))
                    if not token_seen:
                        raise web.HTTPForbidden(text="The form's token is missing or wrong: load the page again.")
                    continue
                if not token_seen:
                    # The token comes first in the form: nothing is stored before it is checked.
                    raise web.HTTPForbidden(text="The form's token is missing or wrong: load the page again.")
                if part.name == "files" and part.filename is not None:
                    if not part.filename:
                        continue
                    path = box.new_file(part.filename)
                    with open(path, "xb") as out:
                        while True:
                            chunk = await part.read_chunk(1 << 16)
                            if not chunk:
                                break
                            box.count(len(chunk))
                            out.write(chunk)
                else:
                    if len(fields) >= MAX_FIELDS:
                        raise web.HTTPBadRequest(text="The form has too many fields.")
                    fields[part.name] = (await read_field(part)).strip()
            if not token_seen:
                raise web.HTTPForbidden(text="The form's token is missing or wrong: load the page again.")
            settings = self.check_fields(fields)
            if not box.files:
                raise ValueError("no file was sent")
            await asyncio.get_running_loop().run_in_executor(None, box.unpack_archives)
        except TooLarge as e:
            shutil.rmtree(staging, ignore_errors=True)
            log.warning("web: %s: upload refused and removed: %s", user, e)
            # The rest of the body is not read: the connection closes.
            return web.Response(status=413, text="Not taken: %s." % e, headers={"Connection": "close"})
        except (ValueError, zipfile.BadZipFile, tarfile.TarError, OSError) as e:
            shutil.rmtree(staging, ignore_errors=True)
            return page("Not taken", "<h1>Not taken</h1><p class=error>%s</p><p><a href=/>Back</a></p>" % esc(e),
                        user, s["csrf"])
        except BaseException:
            shutil.rmtree(staging, ignore_errors=True)
            raise
        settings["files"] = box.files
        settings["sent"] = time.time()
        with open(os.path.join(staging, "job.json"), "w", encoding="utf-8") as f:
            json.dump(settings, f)
        os.replace(staging, work)
        log.info("web: %s: %d file(s), %d bytes: %s", user, len(box.files), box.bytes,
                 ", ".join(f["file"] + "=" + repr(f["name"]) for f in box.files))
        self.service.receive_web(user, ident)
        raise web.HTTPSeeOther("/jobs/%s" % ident)

    def check_fields(self, fields):
        antenna = fields.get("antenna", "")
        if antenna not in self.antenna_set:
            raise ValueError("the antenna type %r is not among the shipped calibrations" % antenna[:60])
        try:
            height = float(fields.get("height", ""))
        except ValueError:
            raise ValueError("the antenna height is not a number")
        if not 0 <= height < 100 or math.isnan(height):
            raise ValueError("the antenna height is outside 0 to 100 m")
        measure = fields.get("measure", "")
        if measure not in MEASURES:
            raise ValueError("how the height was measured is not told")
        kind = fields.get("kind", "")
        if kind not in ("ppp", "baseline"):
            raise ValueError("the kind of processing is not told")
        settings = {"antenna": antenna, "height": height, "measure": measure, "kind": kind}
        if kind == "baseline":
            station = fields.get("station", "")
            if station not in self.service_stations():
                raise ValueError("the station %r is not held by this service" % station[:40])
            settings["station"] = station
        system = fields.get("system", "")
        if system:
            if system not in self.systems:
                raise ValueError("the coordinate system %r is not in the list" % system[:80])
            settings["system"] = [v for v in self.systems[system] if v]
            settings["system_label"] = system
        return settings

    async def job_page(self, request):
        user, ident = self.own_job(request)
        s = request["session"]
        st = self.status_of(user, ident)
        body = ("<h1>Job %s</h1>"
                '<div id=status data-events="/jobs/%s/events" data-status="/jobs/%s/status">'
                '<p>State: <strong id=status-state class="state-%s">%s</strong> <span id=status-ahead></span></p>'
                '<pre id=status-text>%s</pre></div>'
                '<p id=results-link %s><a href="/jobs/%s/results">Open the results</a></p>'
                '<script src="/script/job.js"></script>'
                % (esc(ident), esc(ident), esc(ident), esc(st.get("state")), esc(st.get("state")),
                   esc(st.get("text", "")), "" if st.get("state") == "done" else "hidden", esc(ident)))
        return page("Job", body, user, s["csrf"])

    async def job_status(self, request):
        user, ident = self.own_job(request)
        return web.json_response(self.status_of(user, ident), headers=SECURITY_HEADERS)

    async def job_events(self, request):
        user, ident = self.own_job(request)
        response = web.StreamResponse(headers=dict(SECURITY_HEADERS, **{"Content-Type": "text/event-stream"}))
        await response.prepare(request)
        last = None
        deadline = time.time() + 6 * 3600
        while time.time() < deadline:
            st = self.status_of(user, ident)
            text = json.dumps(st)
            if text != last:
                await response.write(("data: %s\n\n" % text).encode())
                last = text
            if st.get("state") in ("done", "failed"):
                break
            await asyncio.sleep(1)
        return response

    def result_dir(self, request):
        user, ident = self.own_job(request)
        folder = os.path.join(self.root, "web", user, ident, "result")
        if not os.path.isdir(folder):
            raise web.HTTPNotFound(text="The job has no results (yet).")
        return user, ident, folder

    async def results(self, request):
        user, ident, folder = self.result_dir(request)
        s = request["session"]
        try:
            with open(os.path.join(folder, "page.html"), encoding="utf-8") as f:
                content = f.read()
        except OSError:
            raise web.HTTPNotFound(text="The job has no results page.")
        links = "".join('<li><a href="/jobs/%s/download/%s">%s</a></li>' % (esc(ident), esc(k), esc(v[2]))
                        for k, v in DOWNLOADS.items() if os.path.isfile(os.path.join(folder, v[0])))
        return page("Results", content + "<h2>Downloads</h2><ul id=downloads>%s</ul>" % links, user, s["csrf"])

    async def download(self, request):
        _, ident, folder = self.result_dir(request)
        what = DOWNLOADS.get(request.match_info["what"])
        if not what or not os.path.isfile(os.path.join(folder, what[0])):
            raise web.HTTPNotFound(text="No such download.")
        return web.FileResponse(os.path.join(folder, what[0]), headers=dict(SECURITY_HEADERS, **{
            "Content-Type": what[1],
            "Content-Disposition": 'attachment; filename="%s-%s"' % (ident, what[2])}))

    # -- the pages of a finished job (in a worker thread) ---------------------------------
    def finish_job(self, job, settings, result, site, results, summary, quality):
        base = next((s for s in results.get("sites", []) if s["name"] == site.get("base")), None)
        site_report = ""
        if site.get("site_report"):
            with open(os.path.join(result, site["site_report"]), "rb") as f:
                data = f.read()
            # The report is in the program's 8-bit code page unless it is UTF-8.
            try:
                site_report = data.decode("utf-8")
            except UnicodeDecodeError:
                site_report = data.decode("cp1252", "replace")
        content = report_html(settings, site, base, results, summary, quality, site_report)
        with open(os.path.join(result, "page.html"), "w", encoding="utf-8") as f:
            f.write(content)
        whole = ("<!DOCTYPE html><html lang=en><head><meta charset=utf-8><title>Processing report</title>"
                 "<style>%s</style></head><body><main>%s</main></body></html>" % (PAGE_STYLE, content))
        with open(os.path.join(result, "report.html"), "w", encoding="utf-8") as f:
            f.write(whole)
        rows, national = coordinate_table(site, results)
        lines = [summary, "", "Coordinates of %s (%s, epoch %.4f)" % (site["name"], results.get("frame", ""),
                                                                       results.get("epoch", 0))]
        lines += ["  %-20s %-28s sigma %s" % r for r in rows]
        if national:
            lines += ["", results.get("system", {}).get("name", "")] + ["  %-20s %s" % r for r in national]
        lines += ["", "Antenna %s, %.4f m %s" % (settings["antenna"], settings["height"],
                                                  MEASURES.get(settings["measure"], "")), ""]
        lines += site_report.splitlines()
        with open(os.path.join(result, "report.pdf"), "wb") as f:
            f.write(pdf_of_text("Processing report", lines))
