"""The service's own files, and what the web front end tells of an uploaded
file before it is processed.

Files the service writes (a job's progress and status, a password's hash,
a job's count of runs) are written beside their place and renamed into it
(write_replace), never through a device, pipe or folder; remove_entry
takes a file or a folder away, whichever it is.

A RINEX observation file that ends short of itself (cut in a line or in an
epoch, or well before the last epoch its header names), as a copy or a
transfer broken off leaves it, is processed for what it holds, and the job
says so by the file's name.
"""
import calendar
import errno
import gzip
import io
import os
import re
import shutil
import stat
import time

def write_replace(path, data, mode=0o600):
    """Writes data beside path and renames it into place; only a regular
    file (or a new name) is replaced, never a device, pipe or folder."""
    try:
        if not stat.S_ISREG(os.lstat(path).st_mode):
            raise OSError(errno.EINVAL, "%s is not a regular file" % path)
    except FileNotFoundError:
        pass
    part = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".part")
    fd = os.open(part, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_NOFOLLOW, mode)
    with os.fdopen(fd, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
        f.flush()
        os.fsync(f.fileno())
    os.replace(part, path)


def remove_entry(path):
    try:
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    except OSError:
        pass


# Bytes read of one file at most (a file larger than this is only checked in that part).
MOST = 512 * 1024 * 1024


def open_text(path):
    with open(path, "rb") as f:
        head = f.read(2)
    raw = gzip.open(path, "rb") if head == b"\x1f\x8b" else open(path, "rb")
    return io.TextIOWrapper(raw, encoding="latin-1", newline="")


def rinex_epoch(line, version):
    """(time text, flag, count) of an epoch line, or None."""
    try:
        if version >= 3:
            if not line.startswith(">"):
                return None
            return line[2:29].strip(), int(line[31:32] or 0), int(line[32:35])
        if len(line) < 32 or line[28:29] not in "0123456" or not line[29:32].strip().isdigit():
            return None
        if not re.match(r"^ [ \d]\d [ \d]\d [ \d]\d [ \d]\d [ \d]\d [ \d]\d\.\d", line):
            return None
        return line[1:26].strip(), int(line[28:29]), int(line[29:32])
    except ValueError:
        return None


def check_rinex(path):
    """Why a RINEX observation file looks cut off, or None (also for any other file)."""
    try:
        f = open_text(path)
    except OSError:
        return None
    with f:
        try:
            first = f.readline(200)
            if "RINEX VERSION / TYPE" not in first or first[20:21] != "O":
                return None
            version = float(first[:9])
            types = 0
            last_header = None
            for line in f:
                label = line[60:80].strip()
                if label == "# / TYPES OF OBSERV" and line[:6].strip():
                    types = int(line[:6])
                if label == "TIME OF LAST OBS":
                    last_header = " ".join(line[:43].split()[:6])
                if label == "END OF HEADER":
                    break
            else:
                return "it ends inside its header"
            # Lines a satellite takes in RINEX 2 (five types a line); one in RINEX 3.
            per_sat = max(1, -(-types // 5)) if version < 3 else 1
            read, epoch, owed, text = 0, None, 0, ""
            ended_line = True
            for line in f:
                read += len(line)
                if read > MOST:
                    return None
                ended_line = line.endswith("\n")
                if owed:
                    owed -= 1
                    continue
                e = rinex_epoch(line, version)
                if e is None:
                    continue
                stamp, flag, count = e
                if flag in (0, 1, 6):
                    epoch = stamp
                    if version >= 3:
                        owed = count
                    else:
                        owed = (max(0, count - 12) + 11) // 12 + count * per_sat
                else:
                    owed = count  # header lines of an event
            if not ended_line:
                return "it ends in the middle of a line%s" % (" (after the epoch %s)" % shown(epoch) if epoch else "")
            if owed:
                return "it ends in the middle of the epoch %s" % shown(epoch)
            if last_header and epoch and _seconds(epoch) is not None and _seconds(last_header) is not None \
                    and _seconds(last_header) - _seconds(epoch) > 60:
                return "its last epoch is %s, where its header says %s" % (shown(epoch), shown(last_header))
        except (OSError, EOFError, ValueError, gzip.BadGzipFile):
            return None
    return None


def _seconds(text):
    parts = text.split()
    try:
        y, mo, d, h, mi = (int(float(v)) for v in parts[:5])
        s = float(parts[5])
    except (ValueError, IndexError):
        return None
    if y < 100:
        y += 2000 if y < 80 else 1900
    return calendar.timegm((y, mo, d, h, mi, 0, 0, 0, 0)) + s


def shown(epoch):
    t = _seconds(epoch)
    if t is None:
        return epoch
    return time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(t))


def cut_file_warnings(files):
    """Warnings by name for files [(shown name, path)] that look cut off."""
    out = []
    for name, path in files:
        why = check_rinex(path)
        if why:
            out.append("%s seems cut off: %s; what it holds is processed." % (name, why))
    return out
