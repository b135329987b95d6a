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
import json
import logging
import math
import os
import re
import secrets
import shutil
import ssl
import subprocess
import tarfile
import threading
import time
import urllib.parse
import zipfile

from aiohttp import http_exceptions, web

import mzweb_accounts
import mzweb_connections
import mzweb_files
from mzweb_pages import (CACHED, FAVICON_SVG, FORM_SCRIPT, JOB_SCRIPT, KINDS, MEASURES, PAGE_STYLE, SECURITY_HEADERS,
                         antenna_text, esc, favicon_ico, kind_text)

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

def shipped_catalogue(mzprocess):
    """The antenna types and plane systems the program ships, as mzprocess
    reads them (--catalogue); none, with a warning, where it cannot."""
    try:
        r = subprocess.run([mzprocess, "--catalogue"], stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        if r.returncode == 0:
            return json.loads(r.stdout.decode("utf-8"))
        why = r.stderr.decode("utf-8", "replace").strip() or "exit %d" % r.returncode
    except (OSError, subprocess.TimeoutExpired, ValueError) as e:
        why = str(e)
    log.warning("the antenna types and coordinate systems of the program are not offered: %s", why)
    return {}


def antenna_types(catalogue):
    """The antenna types of the shipped calibrations: type -> (radius,
    measure-point height) in metres."""
    return {a["type"].strip(): (a["radius"], a["measure_point_height"])
            for a in catalogue.get("antennas", []) if a["type"].strip()}


def national_systems(catalogue):
    """The plane systems of the shipped coordinate database: label -> [id, zone]."""
    systems = {}
    for s in catalogue.get("systems", []):
        ident, zone, source = s["id"], s["zone"], s["source"]
        name = re.sub(r"^CSP_", "", ident).replace("_", " ")
        if zone:
            name += " / " + re.sub(r"^ZNA_", "", zone).replace("_", " ")
        label = ("%s  %s" % (source, name) if source else name).strip()
        systems[label] = [ident, zone]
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
        catalogue = shipped_catalogue(self.args.mzprocess)
        self.antennas = antenna_types(catalogue)
        self.systems = national_systems(catalogue)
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
