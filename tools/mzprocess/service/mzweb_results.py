"""The results of a finished web job, from mzprocess's own output: the
command that writes them (`mzprocess --results`, the files named as they
were sent), the results it wrote (results.json, the site report) and the
pages the surveyor reads and downloads from them (page.html, report.html,
report.pdf with its map and the data-quality table of mzqc). The
coordinates, their sigmas and the CSV, SINEX and project files are
mzprocess's, shown as it wrote them; nothing here reads the project."""
import io
import json
import math
import os

from mzweb_pages import PAGE_STYLE, antenna_text, esc


def results_command(mzprocess, folder, project, system, names):
    """The mzprocess run that writes a job's results into folder: in the
    national system [id, zone] when one was chosen, each file of the
    project (names: its name there) named as it was sent."""
    cmd = [mzprocess, "--results", folder, project]
    if system:
        cmd += ["--system"] + list(system)
    for name in sorted(names):
        cmd += ["--name", name, names[name]]
    return cmd


def read_results(folder):
    """What mzprocess --results wrote into folder (results.json)."""
    with open(os.path.join(folder, "results.json"), encoding="utf-8") as f:
        return json.load(f)


def read_site_report(folder, site):
    """The site's OPUS-style report as mzprocess wrote it ("" where it wrote none)."""
    if not site.get("site_report"):
        return ""
    with open(os.path.join(folder, site["site_report"]), "rb") as f:
        data = f.read()
    # The report is in the program's 8-bit code page unless it is UTF-8.
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1252", "replace")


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


def write_pages(settings, result, site, results, summary, quality):
    """The pages of a finished job into its result folder: page.html (the
    results page's content), report.html and report.pdf."""
    base = next((s for s in results.get("sites", []) if s["name"] == site.get("base")), None)
    site_report = read_site_report(result, site)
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
