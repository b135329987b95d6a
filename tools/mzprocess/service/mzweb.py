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
import hashlib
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
import urllib.parse
import zipfile

from aiohttp import http_exceptions, web

import mzweb_accounts
import mzweb_connections
import mzweb_files

log = logging.getLogger("mzprocessd")

JOB_ID = re.compile(r"^[0-9a-f]{16}$")
SESSION_COOKIE = "mzsession"
LOGIN_COOKIE = "mzlogin"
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
KINDS = {"baseline": "Baseline from a station of the service",
         "base": "Baseline from a base among the files sent, at a position you give",
         "ppp": "PPP (precise point positioning), one receiver file"}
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
    """The antenna types of the shipped calibrations (the parameter template
    beside mzprocess): type -> (radius, measure-point height) in metres."""
    path = os.path.join(program_dir, "mzprocess-param.zqd")
    try:
        with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
            return {row[0].strip(): ((row[1] or 0) / 1000.0, (row[2] or 0) / 1000.0)
                    for row in db.execute("SELECT ID, Radius, MeasurePointHeight FROM Antenna")
                    if row[0] and row[0].strip()}
    except sqlite3.Error as e:
        log.warning("antenna calibrations not read from %s: %s", path, e)
        return {}


def vertical_height(height, measure, radius, mark_height):
    """The vertical height to the antenna reference point of a measured
    height, as the program reduces it: a slant height by the antenna's
    radius (sqrt(h^2 - r^2)), then, for a height to the measure mark, plus
    the measure-point height (how far the ARP lies above the mark)."""
    if measure == "arp":
        return height
    if measure == "slant":
        return mark_height + (math.sqrt(height * height - radius * radius) if height > radius else 0.0)
    return height + mark_height


def antenna_text(settings):
    """What the surveyor said of the antenna, and the reduction the height got."""
    if settings.get("antenna_unknown"):
        return ("an unknown or uncalibrated antenna: no phase-centre offsets applied; height %.4f m %s"
                % (settings["height"], MEASURES.get(settings["measure"], "")))
    text = "%s, %.4f m %s" % (settings["antenna"], settings["height"], MEASURES.get(settings["measure"], ""))
    if settings["measure"] != "arp" and "radius" in settings:
        text += ("; with the antenna's radius %.4f m and measure-point height %.4f m: %.4f m vertically to the ARP"
                 % (settings["radius"], settings["mark_height"],
                    vertical_height(settings["height"], settings["measure"], settings["radius"],
                                    settings["mark_height"])))
    return text


def kind_text(settings):
    """The job's kind in the surveyor's words."""
    kind = settings.get("kind")
    if kind == "ppp":
        return "PPP (precise point positioning)"
    if kind == "base":
        return "Baseline from %s (a base you sent, at the position you gave)" % settings.get("base_file", "")
    return "Baseline from the station %s" % settings.get("station", "")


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
            is_zip = zipfile.is_zipfile(path)
            try:
                is_tar = not is_zip and tarfile.is_tarfile(path)
            except (OSError, tarfile.TarError):
                is_tar = False
            if not is_zip and not is_tar:
                continue
            # The archive leaves the count before its members come in: an
            # archive of exactly the limit's number of files is taken.
            self.files.remove(entry)
            self.taken.discard(os.path.basename(path))
            if is_zip:
                members = self.unzip(path)
            else:
                members = self.untar(path)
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

def pdf_text(s):
    """A text for a PDF string in the standard fonts' encoding (Windows'
    Latin 1, carried in a latin-1 text), its delimiters escaped."""
    s = s.encode("cp1252", "replace").decode("latin-1")
    return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def pdf_of_text(title, lines, figure=None):
    """A PDF of monospaced text lines (Courier, A4, 60 lines a page); a
    figure (content-stream operators drawing in a box of figure[0] points
    square, origin bottom left) below the line figure[1], its heading: the
    two on that page when they fit, else at the top of the next."""
    # Long lines go on over the next lines rather than off the page; the
    # heading and the rows the figure takes (its height and one below) are
    # one block, never cut.
    blocks = []
    for i, line in enumerate(lines):
        rows = [line[k:k + 110] for k in range(0, len(line), 110)] or [""]
        if figure and i == figure[1]:
            blocks.append(rows + [None] * (int(math.ceil(figure[0] / 10.0)) + 1))
        else:
            blocks += [[r] for r in rows]
    pages = [[]]
    for block in blocks:
        if pages[-1] and len(pages[-1]) + len(block) > 60:
            pages.append([])
        for row in block:
            if len(pages[-1]) == 60:
                pages.append([])
            pages[-1].append(row)
    pages = [(page, page.index(None) if None in page else None) for page in pages]
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>",
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"]
    kids = []
    for page, placed in pages:
        body = ["BT /F1 8 Tf 36 806 Td 10 TL (%s) Tj T* T*" % pdf_text(title)]
        body += ["(%s) Tj T*" % pdf_text(line) if line is not None else "T*" for line in page]
        body.append("ET")
        if placed is not None:
            # the line's baseline, less the font's descent, is the box's top
            top = 806 - 10 * (placed + 2) + 7
            body.append("q 1 0 0 1 36 %.1f cm" % (top - figure[0]))
            body += figure[2]
            body.append("Q")
        stream = "\n".join(body).encode("latin-1")
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream.decode("latin-1")))
        content = len(objects)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                       "/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> >>" % content)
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


def map_items(site, base):
    """What the map of a site (and of the station it was measured from)
    shows, in a square of MAP_SIZE units, y down: a local east-north plane
    around the site, a scale bar and north. Items: ("rect", fill, stroke),
    ("line", x1, y1, x2, y2, colour, width, dashed), ("polygon", points,
    fill), ("circle", x, y, r, fill), ("text", x, y, size, text)."""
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
    size, half = MAP_SIZE, MAP_SIZE / 2

    def xy(e, n):
        return half + e / extent * (half - 20), half - n / extent * (half - 20)

    items = [("rect", "#f4f7f2", "#999")]
    for k in (-1, 0, 1):
        x, y = xy(k * extent / 2, k * extent / 2)
        items.append(("line", x, 0, x, size, "#dde", 1, False))
        items.append(("line", 0, y, size, y, "#dde", 1, False))
    if base:
        x0, y0 = xy(0, 0)
        x1, y1 = xy(points[1][2], points[1][3])
        items.append(("line", x0, y0, x1, y1, "#36c", 2, True))
    for kind, name, e, n in points:
        x, y = xy(e, n)
        if kind == "site":
            items.append(("polygon", [(x, y - 9), (x - 8, y + 6), (x + 8, y + 6)], "#c22"))
        else:
            items.append(("circle", x, y, 6, "#36c"))
        # a name that would pass the right edge goes left of its mark
        wide = 0.6 * 13 * len(name)
        items.append(("text", x + 10 if x + 10 + wide < size - 4 else max(4.0, x - 10 - wide), y - 8, 13, name))
    bx = xy(-extent * 0.9, 0)[0]
    bw = bar / extent * (half - 20)
    items.append(("line", bx, size - 16, bx + bw, size - 16, "#000", 3, False))
    items.append(("text", bx, size - 22, 12, "%g km" % (bar / 1000) if bar >= 1000 else "%g m" % bar))
    # north: an arrow with its letter
    items.append(("line", size - 24, 44, size - 24, 26, "#000", 1.5, False))
    items.append(("polygon", [(size - 24, 20), (size - 28, 28), (size - 20, 28)], "#000"))
    items.append(("text", size - 28.5, 58, 14, "N"))
    items.append(("text", 8, 18, 11, "%.5f°, %.5f°" % (lat, lon)))
    return items


MAP_SIZE = 300


def site_map(site, base):
    """The map of map_items as inline SVG."""
    size = MAP_SIZE
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 %d %d" width="%d" height="%d" role="img" '
             'aria-label="map of the site" class="map">' % (size, size, size, size)]
    for item in map_items(site, base):
        kind = item[0]
        if kind == "rect":
            parts.append('<rect width="100%%" height="100%%" fill="%s" stroke="%s"/>' % item[1:3])
        elif kind == "line":
            x1, y1, x2, y2, colour, width, dashed = item[1:]
            parts.append('<line x1="%.1f" y1="%.1f" x2="%.1f" y2="%.1f" stroke="%s" stroke-width="%g"%s/>'
                         % (x1, y1, x2, y2, colour, width, ' stroke-dasharray="6 4"' if dashed else ""))
        elif kind == "polygon":
            parts.append('<polygon points="%s" fill="%s"/>' % (" ".join("%.1f,%.1f" % p for p in item[1]), item[2]))
        elif kind == "circle":
            parts.append('<circle cx="%.1f" cy="%.1f" r="%g" fill="%s"/>' % item[1:])
        elif kind == "text":
            parts.append('<text x="%.1f" y="%.1f" font-size="%g" font-family="sans-serif">%s</text>'
                         % (item[1], item[2], item[3], esc(item[4])))
    parts.append("</svg>")
    return "".join(parts)


def map_pdf(site, base):
    """The map of map_items as PDF content-stream operators in a square of
    MAP_SIZE points, origin bottom left (font /F2, Helvetica)."""
    size = MAP_SIZE

    def rgb(colour):
        c = colour.lstrip("#")
        c = "".join(ch * 2 for ch in c) if len(c) == 3 else c
        return " ".join("%.3f" % (int(c[i:i + 2], 16) / 255.0) for i in (0, 2, 4))

    ops = []
    for item in map_items(site, base):
        kind = item[0]
        if kind == "rect":
            ops.append("%s rg %s RG 1 w 0 0 %d %d re B" % (rgb(item[1]), rgb(item[2]), size, size))
        elif kind == "line":
            x1, y1, x2, y2, colour, width, dashed = item[1:]
            ops.append("%s RG %g w %s %.1f %.1f m %.1f %.1f l S [] 0 d"
                       % (rgb(colour), width, "[6 4] 0 d" if dashed else "[] 0 d", x1, size - y1, x2, size - y2))
        elif kind == "polygon":
            pts = item[1]
            path = " ".join("%.1f %.1f %s" % (x, size - y, "m" if i == 0 else "l") for i, (x, y) in enumerate(pts))
            ops.append("%s rg %s h f" % (rgb(item[2]), path))
        elif kind == "circle":
            x, y, r, colour = item[1], size - item[2], item[3], item[4]
            k = 0.5523 * r  # four Bezier quarters
            ops.append("%s rg %.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c "
                       "%.2f %.2f %.2f %.2f %.2f %.2f c %.2f %.2f %.2f %.2f %.2f %.2f c f"
                       % (rgb(colour), x + r, y, x + r, y + k, x + k, y + r, x, y + r, x - k, y + r, x - r, y + k,
                          x - r, y, x - r, y - k, x - k, y - r, x, y - r, x + k, y - r, x + r, y - k, x + r, y))
        elif kind == "text":
            ops.append("0 0 0 rg BT /F2 %g Tf %.1f %.1f Td (%s) Tj ET" % (item[3], item[1], size - item[2], pdf_text(item[4])))
    return ops


def quality_table(rows, width=110):
    """The data-quality rows as monospaced text: the columns in blocks as
    wide as the page allows, each block led by the file names."""
    if not rows:
        return []
    cols = list(rows[0][1].keys())
    first = max([len("file")] + [len(name) for name, _ in rows])
    widths = {c: max([len(c)] + [len(v[c]) for _, v in rows]) for c in cols}
    blocks, block, used = [], [], first
    for c in cols:
        if block and used + 2 + widths[c] > width:
            blocks.append(block)
            block, used = [], first
        block.append(c)
        used += 2 + widths[c]
    blocks.append(block)
    out = []
    for block in blocks:
        out.append("  ".join(["file".ljust(first)] + [c.rjust(widths[c]) for c in block]))
        out += ["  ".join([name.ljust(first)] + [v[c].rjust(widths[c]) for c in block]) for name, v in rows]
        out.append("")
    return out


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


def done_text(settings, site, results):
    """What the job did, in the surveyor's words."""
    shown = [f["name"] for f in settings.get("files", [])]
    if settings.get("kind") == "ppp":
        products = settings.get("products") or []
        return ("%s positioned alone by PPP (precise point positioning)%s." %
                (site.get("file", ""), " with " + ", ".join(products) if products else ""))
    xyz = settings.get("base_position") or []
    where = " (held at X %.4f, Y %.4f, Z %.4f m)" % tuple(xyz) if len(xyz) == 3 else ""
    if settings.get("kind") == "base":
        return ("Baseline from %s, the base you sent%s, to %s." % (settings.get("base_file", ""), where,
                                                                   site.get("file", "")))
    return "Baseline from the station %s%s to %s." % (settings.get("station", ""), where, site.get("file", "")) \
        if shown else ""


def report_html(settings, site, base, results, summary, quality, site_report):
    """The report page of a finished job (what report.html holds)."""
    rows, national = coordinate_table(site, results)
    system = results.get("system", {}).get("name", "")
    body = ["<h1>Processing report</h1>",
            "<h2>What was done</h2><p id=done>%s</p>" % esc(done_text(settings, site, results)),
            "<p>%s</p>" % esc(summary)]
    body += ["<p class=warning>%s</p>" % esc(w) for w in settings.get("warnings", [])]
    body += ["<h2>Coordinates of %s</h2>" % esc(site["name"]),
            "<p>%s, epoch %.4f; %s ambiguities%s.</p>" % (
                esc(results.get("frame", "")), results.get("epoch", 0),
                "fixed" if site.get("fixed") else "float",
                (", measured from " + esc(site["base"])) if site.get("base") else ""),
            "<table class=coords><tr><th></th><th>value</th><th>sigma</th></tr>"]
    body += ["<tr><th>%s</th><td class=num>%s</td><td class=num>%s</td></tr>" % (esc(a), esc(b), esc(c))
             for a, b, c in rows]
    body.append("</table>")
    if national:
        body.append("<h2>%s</h2><table class=coords>" % esc(system))
        body += ["<tr><th>%s</th><td class=num>%s</td></tr>" % (esc(a), esc(b)) for a, b in national]
        body.append("</table>")
    body.append("<h2>Antenna</h2><p id=antenna>%s</p>" % esc(antenna_text(settings)))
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
*{box-sizing:border-box}
body{font-family:sans-serif;margin:0;color:#222;background:#fff;overflow-wrap:break-word}
header{background:#234;color:#fff;padding:.6em 1em;display:flex;flex-wrap:wrap;gap:.4em;justify-content:space-between;align-items:center}
header a{color:#fff}
header button{color:#fff;background:#456;border:1px solid #cde;border-radius:3px}
header form{display:inline}
main{padding:1em;max-width:60em}
label{display:block;margin:.6em 0 .2em;font-weight:bold}
label.inline{display:inline;font-weight:normal}
input,select,button{font-size:1em;padding:.35em;max-width:100%}
input[type=text],input[type=password],input[type=number],select{width:22em}
table{border-collapse:collapse;margin:.5em 0}
td,th{border:1px solid #ccc;padding:.25em .5em;text-align:left;vertical-align:top}
td.num{white-space:nowrap;font-variant-numeric:tabular-nums}
.wide{overflow-x:auto;max-width:100%}
pre{white-space:pre-wrap;overflow-wrap:anywhere;background:#f6f6f6;padding:.5em}
pre.report{font-size:.75em;white-space:pre;overflow-x:auto}
.error{color:#a00;font-weight:bold}
.warning{color:#850;font-weight:bold}
.hint{color:#555;font-size:.9em;margin:.2em 0}
.state-failed{color:#a00}
.state-done{color:#060}
svg.map{max-width:100%;height:auto}
ul.files{margin:.2em 0;padding-left:1.2em}
@media (max-width:600px){
main{padding:.6em}
input[type=text],input[type=password],input[type=number],select{width:100%}
td,th{padding:.2em .3em}
table.coords{font-size:.9em}
#jobs td:nth-child(4),#jobs th:nth-child(4){display:none}
}
"""

SECURITY_HEADERS = {
    # No script or style from anywhere but the page itself; no framing.
    "Content-Security-Policy": "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                               "img-src 'self' data:; connect-src 'self'; form-action 'self'; "
                               "frame-ancestors 'none'; base-uri 'none'",
    "X-Content-Type-Options": "nosniff",
    "Referrer-Policy": "no-referrer",
    "Cache-Control": "no-store",
}
# What every visitor gets alike (the style, the scripts, the lists of the form): kept a day.
CACHED = "public, max-age=86400"

JOB_SCRIPT = """
(function(){
  var box=document.getElementById('status');if(!box)return;
  var url=box.getAttribute('data-events'),statusUrl=box.getAttribute('data-status'),
      text=document.getElementById('status-text'),ahead=document.getElementById('status-ahead'),
      state=document.getElementById('status-state'),link=document.getElementById('results-link'),
      note=document.getElementById('status-note'),last=state.textContent,es=null;
  function say(t,html){if(!t){note.hidden=true;return;}note.hidden=false;note.textContent=t;
    if(html){var a=document.createElement('a');a.href='/login?next='+encodeURIComponent(location.pathname);
      a.textContent='Log in again';note.appendChild(document.createTextNode(' '));note.appendChild(a);}}
  function show(s){
    last=s.state;state.textContent=s.state;state.className='state-'+s.state;text.textContent=s.text;
    ahead.textContent=s.state==='queued'?(s.ahead===0?'next in the queue':s.ahead+' ahead in the queue'):'';
    if(s.state==='done'){link.hidden=false;}
    say('');
  }
  function finished(){return last==='done'||last==='failed';}
  function poll(){
    fetch(statusUrl,{credentials:'same-origin'}).then(function(r){
      if(r.status===403){say('Your session has ended (the service may have restarted): log in again to follow '+
        'this job. It was '+last+' when last seen; the service keeps it going meanwhile.',true);return null;}
      if(!r.ok)throw new Error(r.status);return r.json();
    }).then(function(s){if(!s)return;show(s);if(!finished())setTimeout(poll,2000);})
    .catch(function(){say('The service does not answer; trying again. It was '+last+' when last seen.');
      setTimeout(poll,3000);});
  }
  if(window.EventSource){
    es=new EventSource(url);
    es.onmessage=function(e){var s=JSON.parse(e.data);show(s);if(finished())es.close();};
    es.onerror=function(){if(finished())return;
      if(es.readyState===2){poll();}else{say('The service does not answer; trying again. It was '+last+' when last seen.');}};
  }else{poll();}
})();
"""

FORM_SCRIPT = """
(function(){
  var form=document.getElementById('upload');if(!form)return;
  var kind=document.getElementById('kind'),station=document.getElementById('station-row'),
      base=document.getElementById('base-row'),unknown=document.getElementById('antenna_unknown'),
      antenna=document.getElementById('antenna'),measure=document.getElementById('measure'),
      files=document.getElementById('files'),baseFile=document.getElementById('base_file'),
      problem=document.getElementById('form-problem');
  function fill(list,url){fetch(url).then(function(r){return r.json();}).then(function(names){
    var box=document.getElementById(list);names.forEach(function(n){var o=document.createElement('option');
    o.value=n;box.appendChild(o);});}).catch(function(){});}
  fill('antennas','/data/antennas.json');fill('systems','/data/systems.json');
  function sync(){
    station.hidden=kind.value!=='baseline';base.hidden=kind.value!=='base';
    antenna.disabled=unknown.checked;antenna.required=!unknown.checked;
    if(unknown.checked)measure.value='arp';
    Array.prototype.forEach.call(measure.options,function(o){o.disabled=unknown.checked&&o.value!=='arp';});
  }
  function names(){
    var keep=baseFile.value;while(baseFile.options.length)baseFile.remove(0);
    Array.prototype.forEach.call(files.files||[],function(f){var o=document.createElement('option');
      o.value=o.textContent=f.name;baseFile.appendChild(o);});
    if(keep)baseFile.value=keep;
  }
  kind.addEventListener('change',sync);unknown.addEventListener('change',sync);
  if(files&&baseFile&&baseFile.tagName==='SELECT')files.addEventListener('change',names);
  form.addEventListener('submit',function(e){
    var h=parseFloat(document.getElementById('height').value),why='';
    if(!(h>=0&&h<100))why='The antenna height is a number of metres from 0 to 100.';
    else if(kind.value==='base'&&!baseFile.value)why='Choose which file sent is the base.';
    if(why){e.preventDefault();problem.hidden=false;problem.textContent=why;problem.scrollIntoView();}
  });
  sync();
})();
"""

FAVICON_SVG = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><rect width="32" height="32" rx="6" '
               'fill="#234"/><path d="M16 5 L25 27 H7 Z" fill="none" stroke="#fff" stroke-width="3"/>'
               '<circle cx="16" cy="19" r="3" fill="#e33"/></svg>')


def favicon_ico():
    """A 16 x 16 icon (a PNG in an ICO, as browsers ask /favicon.ico): the site's mark."""
    import struct
    import zlib
    rows = []
    for y in range(16):
        row = b"\0"
        for x in range(16):
            inside = 2 <= y <= 13 and abs(x - 7.5) <= (y - 1) * 0.45 and (abs(x - 7.5) >= (y - 1) * 0.45 - 1.6 or y >= 12)
            dot = (x - 7.5) ** 2 + (y - 9.5) ** 2 <= 2.3
            row += bytes((227, 51, 51, 255)) if dot else bytes((255, 255, 255, 255)) if inside else bytes((34, 51, 68, 255))
        rows.append(row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(b"".join(rows))) + chunk(b"IEND", b""))
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(png), 22) + png


def login_next(value):
    """Where a login goes on to: a page of this site only."""
    return value if isinstance(value, str) and re.match(r"^/(jobs/[0-9a-f]{16})?$", value) else "/"


class WebFrontEnd:
    def __init__(self, service):
        self.service = service
        self.args = service.args
        self.root = service.root
        state = os.path.join(self.root, "web")
        os.makedirs(state, mode=0o700, exist_ok=True)
        self.sessions = mzweb_accounts.Sessions(os.path.join(state, "sessions.json"))
        self.forms = mzweb_accounts.LoginForms(mzweb_accounts.read_key(os.path.join(state, "form-key")))
        self.throttle = service.throttle
        self.connections = mzweb_connections.ConnectionGuard(getattr(service, "web_connections", 4096))
        program_dir = os.path.dirname(os.path.abspath(self.args.mzprocess))
        self.antennas = antenna_types(program_dir)
        self.systems = national_systems(program_dir)
        self.headers = dict(SECURITY_HEADERS)
        if self.args.tls_cert:
            self.headers["Strict-Transport-Security"] = "max-age=31536000"
        self.static = {
            "/static/site.css": (PAGE_STYLE.encode(), "text/css; charset=utf-8"),
            "/script/job.js": (JOB_SCRIPT.encode(), "application/javascript; charset=utf-8"),
            "/script/form.js": (FORM_SCRIPT.encode(), "application/javascript; charset=utf-8"),
            "/data/antennas.json": (json.dumps(sorted(self.antennas)).encode(), "application/json"),
            "/data/systems.json": (json.dumps(list(self.systems)).encode(), "application/json"),
            "/favicon.svg": (FAVICON_SVG.encode(), "image/svg+xml"),
            "/favicon.ico": (favicon_ico(), "image/x-icon"),
        }
        self.etags = {k: '"%s"' % hashlib.sha256(v[0]).hexdigest()[:24] for k, v in self.static.items()}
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
        self.connections.stop()
        self.loop.run_until_complete(self.runner.cleanup())
        self.loop.close()

    async def open(self):
        app = web.Application(client_max_size=MAX_FIELD * 16, middlewares=[self.guard])
        app.add_routes([web.get("/", self.index), web.get("/login", self.login_page), web.post("/login", self.login),
                        web.post("/logout", self.logout), web.post("/upload", self.upload),
                        web.get("/jobs/{id}", self.job_page), web.get("/jobs/{id}/status", self.job_status),
                        web.get("/jobs/{id}/events", self.job_events), web.get("/jobs/{id}/results", self.results),
                        web.get("/jobs/{id}/download/{what}", self.download)] +
                       [web.get(path, self.static_file) for path in self.static])
        self.runner = web.AppRunner(app, access_log=None, keepalive_timeout=mzweb_connections.KEEPALIVE + 5)
        await self.runner.setup()
        self.connections.install(self.runner.server)
        context = None
        if self.args.tls_cert:
            context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            context.minimum_version = ssl.TLSVersion.TLSv1_2
            context.load_cert_chain(self.args.tls_cert, self.args.tls_key)
        site = web.TCPSite(self.runner, self.args.web_host or self.args.host, self.args.web_port, ssl_context=context,
                           backlog=1024)
        await site.start()
        self.port = site._server.sockets[0].getsockname()[1]
        log.info("web front end on %s port %d%s, at most %d connections", self.args.web_host or self.args.host,
                 self.port, " (https)" if context else "", self.connections.limit)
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

    async def static_file(self, request):
        data, kind = self.static[request.path]
        tag = self.etags[request.path]
        headers = dict(self.headers, **{"Cache-Control": CACHED, "ETag": tag})
        if request.headers.get("If-None-Match") == tag:
            return web.Response(status=304, headers=headers)
        return web.Response(body=data, content_type=kind.split(";")[0], charset="utf-8" if "charset" in kind else None,
                            headers=headers)

    # -- pages ---------------------------------------------------------------------
    def page(self, title, body, session=None, status=200, headers=None):
        head = '<header><strong><a href="/">mzprocess service</a></strong>'
        if session and session.get("user"):
            head += ('<span>%s <a href="/">jobs</a> <form method=post action="/logout">'
                     '<input type=hidden name=csrf value="%s"><button type=submit>Log out</button></form></span>'
                     % (esc(session["user"]), esc(session["csrf"])))
        head += "</header>"
        text = ("<!DOCTYPE html><html lang=en><head><meta charset=utf-8>"
                "<meta name=viewport content=\"width=device-width, initial-scale=1\">"
                "<title>%s</title><link rel=stylesheet href=\"/static/site.css\">"
                "<link rel=icon href=\"/favicon.svg\" type=\"image/svg+xml\"></head><body>%s<main>%s</main></body></html>"
                % (esc(title), head, body))
        return web.Response(text=text, content_type="text/html", status=status, headers=dict(self.headers, **(headers or {})))

    def error_page(self, request, status, text):
        _, s = self.session(request)
        titles = {400: "Not understood", 403: "Not allowed", 404: "Not found", 405: "Not allowed", 413: "Not taken",
                  429: "Too many jobs"}
        title = titles.get(status, "Something went wrong")
        body = "<h1>%s</h1><p class=error>%s</p><p><a href=\"/\">Back to your jobs</a></p>" % (esc(title), esc(text))
        headers = {"Connection": "close"} if status == 413 else None
        return self.page(title, body, s, status=status, headers=headers)

    # -- sessions and tokens -----------------------------------------------------
    def session(self, request):
        token = request.cookies.get(SESSION_COOKIE, "")
        return token, self.sessions.get(token)

    def set_cookie(self, response, name, value, max_age=None):
        response.set_cookie(name, value, httponly=True, samesite="Strict", secure=bool(self.args.tls_cert), path="/",
                            max_age=max_age)

    @staticmethod
    def token_ok(session, given):
        return bool(session) and isinstance(given, str) and hmac.compare_digest(session["csrf"].encode(),
                                                                               given.encode("utf-8", "replace"))

    @web.middleware
    async def guard(self, request, handler):
        """Everything but the login page, the style, the scripts and the form's
        lists needs a logged-in session; every refusal is a page of the site."""
        self.connections.started(request)
        try:
            if request.path != "/login" and request.path not in self.static:
                _, s = self.session(request)
                if not s:
                    if request.method == "GET" and not request.path.endswith(("/status", "/events")):
                        raise web.HTTPSeeOther("/login" if request.path == "/" else
                                               "/login?next=" + urllib.parse.quote(request.path, safe=""))
                    raise web.HTTPForbidden(text="Log in first.")
                request["session"] = s
            return await handler(request)
        except web.HTTPException as e:
            if e.status >= 400 and e.content_type == "text/plain" and request.method != "HEAD":
                if request.path.endswith(("/status", "/events")):
                    raise
                return self.error_page(request, e.status, e.text or e.reason)
            raise
        except http_exceptions.HttpProcessingError as e:
            # A header of the form's parts past what the parser reads (a file
            # name or field name of thousands of characters).
            log.warning("web: a request from %s not read: %s", request.remote, e)
            return self.error_page(request, 400, "The form could not be read: a file name or field of it is too "
                                                 "long (a name has at most a few thousand characters).")
        except (asyncio.CancelledError, ConnectionError):
            raise
        except Exception:
            log.exception("web: %s %s failed", request.method, request.path)
            return self.error_page(request, 500, "The service could not answer this page; the fault is logged.")
        finally:
            self.connections.ended(request)

    async def login_page(self, request, error="", status=200):
        cookie, token = self.forms.new()
        next_page = login_next(request.query.get("next", "/")) if request.method == "GET" else \
            login_next(request.get("next_page", "/"))
        body = ("<h1>Log in</h1>%s<form method=post action=/login>"
                "<input type=hidden name=csrf value=\"%s\"><input type=hidden name=next value=\"%s\">"
                "<label for=user>User</label><input type=text id=user name=user autocomplete=username required>"
                "<label for=password>Password</label>"
                "<input type=password id=password name=password autocomplete=current-password required>"
                "<p><button type=submit id=login>Log in</button></p></form>"
                % ("<p class=error>%s</p>" % esc(error) if error else "", esc(token), esc(next_page)))
        response = self.page("Log in", body, status=status)
        self.set_cookie(response, LOGIN_COOKIE, cookie, max_age=mzweb_accounts.LOGIN_FORM_LIFE)
        return response

    async def login(self, request):
        try:
            form = await request.post()
        except ValueError:
            raise web.HTTPBadRequest(text="The form could not be read.")
        if not self.forms.check(request.cookies.get(LOGIN_COOKIE, ""), form.get("csrf")):
            raise web.HTTPForbidden(text="The form's token is missing or wrong: load the page again.")
        request["next_page"] = form.get("next", "/")
        user, password = str(form.get("user", ""))[:64], str(form.get("password", ""))[:1024]
        address = request.remote or ""
        wait = self.throttle.wait(user, address)
        if wait > 0:
            log.warning("web: login for %r from %s refused unchecked: too many failed logins", user, address)
            return await self.login_page(request, "Too many failed logins: try again in %d s." % math.ceil(wait),
                                         status=429)
        ok = await asyncio.get_running_loop().run_in_executor(None, self.service.accounts.check, user, password)
        if not ok:
            self.throttle.failed(user, address)
            log.warning("web: failed login for %r from %s", user, address)
            return await self.login_page(request, "User or password wrong.")
        self.throttle.succeeded(user, address)
        self.service.make_user_folders(user)
        response = web.HTTPSeeOther(login_next(form.get("next", "/")))
        self.sessions.end(request.cookies.get(SESSION_COOKIE, ""))  # a new session at each login
        token, _ = self.sessions.new(user)
        self.set_cookie(response, SESSION_COOKIE, token)
        response.del_cookie(LOGIN_COOKIE, path="/")
        log.info("web: %s logged in from %s", user, address)
        raise response

    async def logout(self, request):
        s = request["session"]
        form = await request.post()
        if not self.token_ok(s, form.get("csrf")):
            raise web.HTTPForbidden(text="The form's token is missing or wrong.")
        self.sessions.end(request.cookies.get(SESSION_COOKIE, ""))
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

    def sent_of(self, user, ident):
        """What the surveyor sent and said (sent.json beside the job's status)."""
        try:
            with open(os.path.join(self.root, "web", user, ident, "sent.json"), encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def own_job(self, request):
        """The job of the URL when it is the logged-in user's; 404 otherwise
        (another user's job is not told from one that does not exist)."""
        ident = request.match_info["id"]
        user = request["session"]["user"]
        if not JOB_ID.match(ident) or not os.path.isdir(os.path.join(self.root, "web", user, ident)):
            raise web.HTTPNotFound(text="No such job.")
        return user, ident

    @staticmethod
    def files_text(sent, most=3):
        names = [f["name"] for f in sent.get("files", [])]
        if len(names) > most:
            return ", ".join(names[:most]) + " and %d more" % (len(names) - most)
        return ", ".join(names)

    def sent_html(self, sent):
        """What was sent, as the job page and the results show it."""
        if not sent:
            return ""
        rows = [("Processing", kind_text(sent)), ("Antenna", antenna_text(sent))]
        if sent.get("system_label"):
            rows.append(("Coordinate system", sent["system_label"]))
        rows.append(("Sent", time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime(sent.get("sent", 0)))))
        text = "".join("<tr><th>%s</th><td>%s</td></tr>" % (esc(a), esc(b)) for a, b in rows)
        files = "".join("<li>%s</li>" % esc(f["name"]) for f in sent.get("files", []))
        warnings = "".join("<p class=warning>%s</p>" % esc(w) for w in sent.get("warnings", []))
        return ("<section id=sent><h2>What was sent</h2><table>%s</table><p>Files:</p><ul class=files>%s</ul>%s"
                "</section>" % (text, files, warnings))

    async def index(self, request, error="", fields=None, status=200):
        s = request["session"]
        fields = fields or {}
        rows = []
        for ident, st in self.user_jobs(s["user"])[:200]:
            sent = self.sent_of(s["user"], ident)
            rows.append('<tr><td class=num><a href="/jobs/%s">%s</a></td><td>%s<br><span class=hint>%s</span></td>'
                        '<td class="state-%s">%s</td><td>%s</td></tr>'
                        % (esc(ident), esc(time.strftime("%Y-%m-%d %H:%M", time.gmtime(st.get("queued_at", 0)))),
                           esc(kind_text(sent) if sent else ""), esc(self.files_text(sent)),
                           esc(st.get("state")), esc(st.get("state")),
                           esc(st.get("text", "").splitlines()[0] if st.get("text") else "")))
        stations = sorted(self.service_stations())

        def value(name):
            return ' value="%s"' % esc(fields[name]) if fields.get(name) else ""

        def option(name, key, text):
            return '<option value="%s"%s>%s</option>' % (esc(key), " selected" if fields.get(name) == key else "",
                                                         esc(text))
        body = ["<h1>Send a receiver file</h1>"]
        if error:
            body.append("<p class=error id=refused>Not taken: %s.</p><p class=hint>Choose the files again; "
                        "what you wrote in the form is kept.</p>" % esc(error))
        body += [
            '<p class=error id=form-problem hidden></p>',
            '<form method=post action=/upload enctype="multipart/form-data" id=upload>',
            '<input type=hidden name=csrf value="%s">' % esc(s["csrf"]),
            "<label for=files>Observation files, or an archive of them (zip, tar)</label>"
            "<input type=file id=files name=files multiple required>",
            "<p class=hint>With their navigation files; for PPP also the precise orbits (SP3) and clocks. At most %d MiB "
            "and %d files an upload.</p>" % (self.args.max_upload_mb, self.args.max_upload_files),
            "<label for=antenna>Antenna type (search by typing)</label>"
            "<input type=text id=antenna name=antenna list=antennas autocomplete=off%s>" % value("antenna"),
            "<datalist id=antennas></datalist>",
            '<p><input type=checkbox id=antenna_unknown name=antenna_unknown value=1%s> '
            '<label class=inline for=antenna_unknown>The antenna is not in the list (unknown or uncalibrated): '
            'apply no antenna offsets</label></p>' % (" checked" if fields.get("antenna_unknown") else ""),
            "<label for=height>Antenna height (m)</label>"
            "<input type=number id=height name=height step=0.0001 min=0 max=99 required%s>" % value("height"),
            "<label for=measure>Measured</label><select id=measure name=measure>%s</select>"
            % "".join(option("measure", k, v) for k, v in MEASURES.items()),
            "<label for=kind>Processing</label><select id=kind name=kind>%s</select>"
            % "".join(option("kind", k, v) for k, v in KINDS.items()),
            "<div id=station-row><label for=station>Station</label><select id=station name=station>%s</select>"
            "<p class=hint>The station's antenna and height come from its own receiver file's header.</p></div>"
            % "".join(option("station", n, n) for n in stations),
            "<div id=base-row><label for=base_file>Which file sent is the base (its name)</label>"
            "<input type=text id=base_file name=base_file autocomplete=off%s>"
            "<label for=base_x>The base's mark: earth-centred X Y Z (m, ITRF at the data's epoch)</label>"
            "<input type=text id=base_x name=base_xyz autocomplete=off placeholder=\"X Y Z\"%s>"
            "<p class=hint>The base's antenna and height come from its receiver file's header.</p></div>"
            % (value("base_file"), value("base_xyz")),
            "<label for=system>National coordinate system (optional, search by typing)</label>"
            "<input type=text id=system name=system list=systems autocomplete=off%s>" % value("system"),
            "<datalist id=systems></datalist>",
            "<p><button type=submit id=send>Send</button></p></form>",
            "<h2>Your jobs</h2><div class=wide><table id=jobs><tr><th>sent (UTC)</th><th>what</th><th>state</th>"
            "<th></th></tr>%s</table></div>" % "".join(rows),
            '<script src="/script/form.js"></script>']
        return self.page("Send a receiver file", "\n".join(body), s, status=status)

    def service_stations(self):
        return self.service.station_names()

    async def drain(self, request, most=64 * 1024 * 1024):
        """Reads and drops what is left of a refused upload (up to most bytes),
        so that the browser gets the answer rather than a broken connection."""
        dropped = 0
        try:
            while dropped < most:
                chunk = await asyncio.wait_for(request.content.readany(), mzweb_connections.BODY_IDLE)
                if not chunk:
                    return
                dropped += len(chunk)
        except (asyncio.TimeoutError, ConnectionError, http_exceptions.HttpProcessingError):
            pass

    async def upload(self, request):
        s = request["session"]
        user = s["user"]
        waiting = sum(1 for _, st in self.user_jobs(user) if st.get("state") in ("queued", "running"))
        if waiting >= self.args.max_web_jobs:
            await self.drain(request)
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
            self.connections.read_all(request)
            if not token_seen:
                raise web.HTTPForbidden(text="The form's token is missing or wrong: load the page again.")
            settings = self.check_fields(fields)
            if not box.files:
                raise ValueError("no file was sent")
            await asyncio.get_running_loop().run_in_executor(None, box.unpack_archives)
            settings["warnings"] = await asyncio.get_running_loop().run_in_executor(
                None, mzweb_files.cut_file_warnings, [(f["name"], box.paths[f["stored"]]) for f in box.files])
            if settings["kind"] == "base" and settings["base_file"] not in [f["name"] for f in box.files]:
                raise ValueError("the base %s is not among the files sent (%s)" % (
                    settings["base_file"], ", ".join(f["name"] for f in box.files)))
        except TooLarge as e:
            shutil.rmtree(staging, ignore_errors=True)
            log.warning("web: %s: upload refused and removed: %s", user, e)
            await self.drain(request)
            return self.error_page(request, 413, "Not taken: %s. Nothing of it was kept." % e)
        except (ValueError, zipfile.BadZipFile, tarfile.TarError, OSError) as e:
            shutil.rmtree(staging, ignore_errors=True)
            await self.drain(request)
            return await self.index(request, error=str(e), fields=fields, status=400)
        except BaseException:
            shutil.rmtree(staging, ignore_errors=True)
            raise
        settings["files"] = box.files
        settings["sent"] = time.time()
        with open(os.path.join(staging, "job.json"), "w", encoding="utf-8") as f:
            json.dump(settings, f)
        state = os.path.join(self.root, "web", user, ident)
        os.makedirs(state, mode=0o700, exist_ok=True)
        with open(os.path.join(state, "sent.json"), "w", encoding="utf-8") as f:
            json.dump(settings, f)
        os.replace(staging, work)
        log.info("web: %s: %d file(s), %d bytes: %s", user, len(box.files), box.bytes,
                 ", ".join(f["file"] + "=" + repr(f["name"]) for f in box.files))
        self.service.receive_web(user, ident)
        raise web.HTTPSeeOther("/jobs/%s" % ident)

    def check_fields(self, fields):
        unknown = bool(fields.get("antenna_unknown"))
        antenna = "" if unknown else fields.get("antenna", "")
        if not unknown and antenna not in self.antennas:
            raise ValueError("the antenna type %r is not among the shipped calibrations (choose one of the list, or "
                             "tell that the antenna is not in it)" % antenna[:60])
        try:
            height = float(fields.get("height", ""))
        except ValueError:
            raise ValueError("the antenna height is not a number")
        if not 0 <= height < 100 or math.isnan(height):
            raise ValueError("the antenna height is outside 0 to 100 m")
        measure = fields.get("measure", "")
        if measure not in MEASURES:
            raise ValueError("how the height was measured is not told")
        settings = {"antenna": antenna, "antenna_unknown": unknown, "height": height, "measure": measure}
        if unknown and measure != "arp":
            raise ValueError("with an antenna that is not in the list, the height is taken vertically to its reference "
                             "point (ARP) only: its measure mark and radius are not known")
        if not unknown:
            radius, mark_height = self.antennas[antenna]
            settings["radius"], settings["mark_height"] = radius, mark_height
            if measure == "slant" and radius <= 0:
                raise ValueError("the service knows no radius of the antenna %s, so a slant height cannot be made "
                                 "vertical: give the height measured vertically" % antenna)
            if measure == "slant" and height <= radius:
                raise ValueError("a slant height of %.4f m is shorter than the antenna's radius (%.4f m)"
                                 % (height, radius))
        kind = fields.get("kind", "")
        if kind not in KINDS:
            raise ValueError("the kind of processing is not told")
        settings["kind"] = kind
        if kind == "baseline":
            station = fields.get("station", "")
            if station not in self.service_stations():
                raise ValueError("the station %r is not held by this service" % station[:40])
            settings["station"] = station
        if kind == "base":
            settings["base_file"] = own_file_name(os.path.basename(fields.get("base_file", "").replace("\\", "/")))
            if not settings["base_file"]:
                raise ValueError("the file that is the base is not told")
            try:
                xyz = [float(v) for v in fields.get("base_xyz", "").replace(",", " ").split()]
            except ValueError:
                xyz = []
            if len(xyz) != 3 or not all(math.isfinite(v) for v in xyz) or \
                    not 6.0e6 < math.sqrt(sum(v * v for v in xyz)) < 7.0e6:
                raise ValueError("the base's position is three earth-centred coordinates X Y Z in metres (within "
                                 "6,000 to 7,000 km of the earth's centre)")
            settings["base_position"] = xyz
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
                '<pre id=status-text>%s</pre><p id=status-note class=warning hidden></p></div>'
                '<p id=results-link %s><a href="/jobs/%s/results">Open the results</a></p>%s'
                '<script src="/script/job.js"></script>'
                % (esc(ident), esc(ident), esc(ident), esc(st.get("state")), esc(st.get("state")),
                   esc(st.get("text", "")), "" if st.get("state") == "done" else "hidden", esc(ident),
                   self.sent_html(self.sent_of(user, ident))))
        return self.page("Job", body, s)

    async def job_status(self, request):
        user, ident = self.own_job(request)
        return web.json_response(self.status_of(user, ident), headers=self.headers)

    async def job_events(self, request):
        user, ident = self.own_job(request)
        response = web.StreamResponse(headers=dict(self.headers, **{"Content-Type": "text/event-stream"}))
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
        return self.page("Results", content + "<h2>Downloads</h2><ul id=downloads>%s</ul>" % links, s)

    async def download(self, request):
        _, ident, folder = self.result_dir(request)
        what = DOWNLOADS.get(request.match_info["what"])
        if not what or not os.path.isfile(os.path.join(folder, what[0])):
            raise web.HTTPNotFound(text="No such download.")
        return web.FileResponse(os.path.join(folder, what[0]), headers=dict(self.headers, **{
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
        lines = [done_text(settings, site, results), summary] + settings.get("warnings", [])
        lines += ["", "Coordinates of %s (%s, epoch %.4f)" % (site["name"], results.get("frame", ""),
                                                             results.get("epoch", 0))]
        lines += ["  %-20s %-28s sigma %s" % r for r in rows]
        if national:
            lines += ["", results.get("system", {}).get("name", "")] + ["  %-20s %s" % r for r in national]
        lines += ["", "Antenna: " + antenna_text(settings), "", "Map"]
        figure = (MAP_SIZE, len(lines) - 1, map_pdf(site, base))
        q = quality_rows(quality, settings["shown"])
        if q:
            lines += ["Data quality"] + quality_table(q)
        lines += site_report.splitlines()
        with open(os.path.join(result, "report.pdf"), "wb") as f:
            f.write(pdf_of_text("Processing report", lines, figure))
