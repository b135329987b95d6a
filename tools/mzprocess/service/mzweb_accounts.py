"""Who is logged in on the web pages.

No session exists before a login succeeds: the login form's token is a
keyed digest of a short-lived cookie (its time and a random part), checked
against the service's key, so that loading the login page costs no table
entry and no number of anonymous visits can push a working session out.

Sessions live in a file beside the service's state (web/sessions.json,
mode 0600), so that a restarted service knows its users: a session is kept
by the digest of its cookie (the file never holds a cookie), its user, its
form token and when it was last used; at most MAX_PER_USER a user (the
user's least recently used goes) and MAX_SESSIONS in all.
"""
import hashlib
import hmac
import json
import logging
import os
import secrets
import threading
import time

log = logging.getLogger("mzprocessd")

# Seconds a session lives without use, and the sessions kept at once.
SESSION_IDLE = 8 * 3600
MAX_SESSIONS = 4096
MAX_PER_USER = 64
# Seconds a loaded login form stays good.
LOGIN_FORM_LIFE = 4 * 3600
# Seconds between writes of the sessions' last use (a new or ended session is written at once).
SEEN_WRITE = 60.0


def digest(token):
    return hashlib.sha256(token.encode("utf-8", "replace")).hexdigest()


def read_key(path):
    """The service's key of login forms, drawn on first start (mode 0600)."""
    try:
        with open(path, "rb") as f:
            key = f.read()
        if len(key) >= 32:
            return key
    except OSError:
        pass
    key = secrets.token_bytes(32)
    part = path + ".part"
    fd = os.open(part, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(key)
        f.flush()
        os.fsync(f.fileno())
    os.replace(part, path)
    return key


class LoginForms:
    """The token of a login form, bound to the cookie the form came with."""

    def __init__(self, key, clock=time.time):
        self.key = key
        self.clock = clock

    def new(self):
        """(cookie, token) of a new login form."""
        cookie = "%d.%s" % (int(self.clock()), secrets.token_urlsafe(16))
        return cookie, self.token(cookie)

    def token(self, cookie):
        return hmac.new(self.key, cookie.encode("utf-8", "replace"), hashlib.sha256).hexdigest()

    def check(self, cookie, token):
        if not isinstance(cookie, str) or not isinstance(token, str) or len(cookie) > 100:
            return False
        when, _, _ = cookie.partition(".")
        try:
            age = self.clock() - int(when)
        except ValueError:
            return False
        if not -60 < age < LOGIN_FORM_LIFE:
            return False
        return hmac.compare_digest(self.token(cookie), token.encode("ascii", "replace").decode("ascii"))


class Sessions:
    def __init__(self, path, clock=time.time):
        self.path = path
        self.clock = clock
        self.lock = threading.Lock()
        self.table = {}  # digest of the cookie -> {"user", "csrf", "seen"}
        self.written = 0.0
        try:
            with open(path, encoding="utf-8") as f:
                stored = json.load(f)
            now = self.clock()
            self.table = {k: v for k, v in stored.items()
                          if isinstance(v, dict) and isinstance(v.get("user"), str) and isinstance(v.get("csrf"), str)
                          and now - float(v.get("seen", 0)) <= SESSION_IDLE}
        except FileNotFoundError:
            pass
        except (OSError, ValueError, TypeError, AttributeError) as e:
            log.warning("web: the sessions of %s not read (%s): every user logs in again", path, e)

    def save(self):
        """Writes the table beside its file and renames it into place (under the lock)."""
        part = self.path + ".part"
        try:
            fd = os.open(part, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW, 0o600)
            with os.fdopen(fd, "w", encoding="utf-8") as f:
                json.dump(self.table, f)
                f.flush()
                os.fsync(f.fileno())
            os.replace(part, self.path)
            self.written = self.clock()
        except OSError as e:
            log.warning("web: sessions not written to %s: %s", self.path, e)

    def get(self, token):
        if not token:
            return None
        key = digest(token)
        now = self.clock()
        with self.lock:
            s = self.table.get(key)
            if s and now - s["seen"] > SESSION_IDLE:
                del self.table[key]
                self.save()
                return None
            if s:
                s["seen"] = now
                if now - self.written > SEEN_WRITE:
                    self.save()
            return s

    def new(self, user):
        token = secrets.token_urlsafe(32)
        now = self.clock()
        with self.lock:
            mine = sorted((v["seen"], k) for k, v in self.table.items() if v["user"] == user)
            for _, k in mine[:max(0, len(mine) - MAX_PER_USER + 1)]:
                del self.table[k]
            if len(self.table) >= MAX_SESSIONS:
                oldest = min(self.table, key=lambda k: self.table[k]["seen"])
                del self.table[oldest]
            session = self.table[digest(token)] = {"user": user, "csrf": secrets.token_urlsafe(32), "seen": now}
            self.save()
        return token, session

    def end(self, token):
        if not token:
            return
        with self.lock:
            if self.table.pop(digest(token), None) is not None:
                self.save()
