"""The service's accounts, and who is logged in on the web pages.

The users and their passwords (Accounts: scrypt hashes in a users folder,
or the one user of the desktop program's own service) and the delays after
failed logins (LoginThrottle) are one store for the FTP and the web front
end.

On the web pages no session exists before a login succeeds: the login
form's token is a keyed digest of a short-lived cookie (its time and a
random part), checked against the service's key, so that loading the login
page costs no table entry and no number of anonymous visits can push a
working session out.

Sessions live in a file beside the service's state (web/sessions.json,
mode 0600), so that a restarted service knows its users: a session is kept
by the digest of its cookie (the file never holds a cookie), its user, its
form token and when it was last used; at most MAX_PER_USER a user (the
user's least recently used goes) and MAX_SESSIONS in all.
"""
import base64
import collections
import hashlib
import hmac
import json
import logging
import os
import re
import secrets
import threading
import time

from mzweb_files import write_replace

log = logging.getLogger("mzprocessd")

# A user's name is the name of its home and of its password file.
USER_NAME = re.compile(r"^(?!(prj|crs|qrl)(upld|dnld)$)[A-Za-z0-9][A-Za-z0-9._-]{0,31}$")

# A password's hash in a users folder: scrypt (RFC 7914) with a salt of its
# own, "scrypt$N$r$p$SALT$KEY" (base64). Bounds on what a file may ask for,
# so that a hand-edited file cannot make one login take the machine's memory.
SCRYPT_N, SCRYPT_R, SCRYPT_P = 1 << 14, 8, 1
SCRYPT_MAX_N, SCRYPT_MAX_R, SCRYPT_MAX_P = 1 << 17, 16, 4
MIN_PASSWORD = 12


def hash_password(password):
    salt = secrets.token_bytes(16)
    key = hashlib.scrypt(password.encode("utf-8"), salt=salt, n=SCRYPT_N, r=SCRYPT_R, p=SCRYPT_P,
                         maxmem=256 * 1024 * 1024, dklen=32)
    return "scrypt$%d$%d$%d$%s$%s" % (SCRYPT_N, SCRYPT_R, SCRYPT_P, base64.b64encode(salt).decode(),
                                      base64.b64encode(key).decode())


def is_hash(text):
    return text.startswith("scrypt$")


def verify_password(stored, password):
    """True when password is the one stored (a hash, or the clear text of an
    older or hand-written file); the same work whatever fails."""
    if not is_hash(stored):
        return hmac.compare_digest(stored.encode("utf-8"), password.encode("utf-8"))
    try:
        _, n, r, p, salt, key = stored.split("$")
        n, r, p = int(n), int(r), int(p)
        salt, key = base64.b64decode(salt, validate=True), base64.b64decode(key, validate=True)
        if not (1 < n <= SCRYPT_MAX_N and n & (n - 1) == 0 and 0 < r <= SCRYPT_MAX_R and 0 < p <= SCRYPT_MAX_P
                and 8 <= len(salt) <= 64 and 16 <= len(key) <= 64):
            raise ValueError("scrypt parameters out of bounds")
    except ValueError:
        return False
    got = hashlib.scrypt(password.encode("utf-8"), salt=salt, n=n, r=r, p=p, maxmem=256 * 1024 * 1024,
                         dklen=len(key))
    return hmac.compare_digest(got, key)


def read_secret(path):
    """The text of a file that only this user may read: a password, or its
    hash; SystemExit (the reason) otherwise."""
    fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
    with os.fdopen(fd, encoding="utf-8") as f:
        st = os.fstat(f.fileno())
        if st.st_mode & 0o077 or st.st_uid != os.getuid():
            raise SystemExit("mzprocessd: %s must belong to this user with mode 0600" % path)
        text = f.read(4096).strip()
    if not is_hash(text) and len(text) < MIN_PASSWORD:
        raise SystemExit("mzprocessd: %s holds no password of %d characters or more" % (path, MIN_PASSWORD))
    return text


def new_secret(path):
    """Draws a password into a new file (mode 0600); False when the file exists."""
    try:
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600)
    except FileExistsError:
        return False
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(secrets.token_urlsafe(24) + "\n")
    return True


def store_password(folder, user, password, new=False):
    """Keeps the hash of a user's password in its file of the users folder;
    False when new and the user exists already."""
    path = os.path.join(folder, user)
    if new:
        try:
            os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW, 0o600))
        except FileExistsError:
            return False
    write_replace(path, hash_password(password) + "\n")
    return True


class Accounts:
    """The service's users: the one user of --user and --password-file (the
    desktop program's own service: the file holds the password the program
    reads to log in), or every file of --users DIR, each holding the hash
    of its user's password. A users folder file in clear text (of an older
    service, or written by hand) is hashed in place when the service starts
    and at its first login. One store for the FTP and the web front end."""

    def __init__(self, args, root):
        self.folder = os.path.abspath(args.users) if args.users else None
        self.single = None if self.folder else (args.user, args.password_file or os.path.join(root, "password"))
        self.lock = threading.Lock()
        # Logins already checked: user -> (stored text, keyed digest of the
        # password). Spares the hash's work for a client that logs in every
        # few seconds; forgotten when the stored text changes.
        self.checked = {}
        self.key = secrets.token_bytes(32)
        self.dummy = hash_password(secrets.token_urlsafe(12))
        if self.single:
            new_secret(self.single[1])
            read_secret(self.single[1])
        elif not os.path.isdir(self.folder):
            raise SystemExit("mzprocessd: the users folder %s does not exist" % self.folder)
        else:
            for user in self.names():
                self.migrate(user, read_secret(os.path.join(self.folder, user)))

    def names(self):
        if self.single:
            return [self.single[0]]
        return sorted(n for n in os.listdir(self.folder) if USER_NAME.match(n)
                      and os.path.isfile(os.path.join(self.folder, n)))

    def password_file(self, user):
        if self.single:
            return self.single[1] if user == self.single[0] else None
        return os.path.join(self.folder, user) if USER_NAME.match(user or "") else None

    def migrate(self, user, stored, password=None):
        """A clear-text file of the users folder becomes its hash."""
        if self.single or is_hash(stored):
            return
        try:
            write_replace(os.path.join(self.folder, user), hash_password(password or stored) + "\n")
            log.info("%s: password file hashed", user)
        except OSError as e:
            log.warning("%s: password file not hashed: %s", user, e)

    def check(self, user, password):
        """True when password is the user's (read from its file at each login)."""
        path = self.password_file(user)
        try:
            stored = read_secret(path) if path else None
        except (OSError, SystemExit):
            stored = None
        if stored is None or not isinstance(password, str) or len(password) > 1024:
            # The same work whether the user exists or not.
            verify_password(self.dummy, "")
            return False
        digest = hmac.new(self.key, password.encode("utf-8"), hashlib.sha256).digest()
        with self.lock:
            seen = self.checked.get(user)
        if seen and seen[0] == stored and hmac.compare_digest(seen[1], digest):
            return True
        if not verify_password(stored, password):
            return False
        self.migrate(user, stored, password)
        try:
            stored = read_secret(path)
        except (OSError, SystemExit):
            return True
        with self.lock:
            self.checked[user] = (stored, digest)
        return True


class LoginThrottle:
    """Delays after failed logins, by account and by address, shared by the
    FTP and the web front end. After the n-th failure in a row an account
    (or an address) waits min(n, MAX_DELAY) seconds before its next try is
    even checked: a try that comes sooner is refused unchecked, so that
    parallel connections gain nothing. A success clears the account's and
    the address's count; a count is forgotten after FORGET seconds without
    a failure. The clock is a parameter (tests drive it)."""
    MAX_DELAY = 30.0
    FORGET = 3600.0
    MAX_KEYS = 100000

    def __init__(self, clock=time.monotonic):
        self.clock = clock
        self.lock = threading.Lock()
        self.failures = collections.OrderedDict()  # key -> (count, time of the last failure)

    def wait(self, user, address):
        """Seconds the account or the address still has to wait (0: may try)."""
        now = self.clock()
        longest = 0.0
        with self.lock:
            for key in (("user", user), ("address", address)):
                entry = self.failures.get(key)
                if not entry:
                    continue
                count, last = entry
                if now - last > self.FORGET:
                    del self.failures[key]
                    continue
                longest = max(longest, last + min(count, self.MAX_DELAY) - now)
        return max(longest, 0.0)

    def failed(self, user, address):
        now = self.clock()
        with self.lock:
            for key in (("user", user), ("address", address)):
                count = self.failures.pop(key, (0, now))[0]
                self.failures[key] = (count + 1, now)
            while len(self.failures) > self.MAX_KEYS:
                self.failures.popitem(last=False)

    def succeeded(self, user, address):
        with self.lock:
            self.failures.pop(("user", user), None)
            self.failures.pop(("address", address), None)


# -- the web's logins and sessions ----------------------------------------------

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
