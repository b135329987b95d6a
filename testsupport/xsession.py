#!/usr/bin/python3
"""Runs a command on a private X display with a window manager.

Usage: xsession.py [--size WxH] COMMAND [ARGS...]

Xvfb picks a free display number (-displayfd), openbox manages its windows,
and the command runs with DISPLAY set and Qt's xcb platform; both servers
end with it. Exit code 77 (a skip for CTest) when Xvfb or openbox is missing.
"""
import os
import shutil
import subprocess
import sys
import time


def main():
    args = sys.argv[1:]
    size = "1280x1024"
    if len(args) >= 2 and args[0] == "--size":
        size, args = args[1], args[2:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    for program in ("Xvfb", "openbox"):
        if not shutil.which(program):
            print(f"{program} is not installed", file=sys.stderr)
            return 77
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        xvfb.kill()
        print("Xvfb did not start", file=sys.stderr)
        return 1
    env = dict(os.environ, DISPLAY=":" + number.decode().strip(), QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The manager takes the screen within a moment; windows mapped before it
    # would be placed without frames.
    time.sleep(1.0)
    try:
        return subprocess.call(args, env=env)
    finally:
        for p in (wm, xvfb):
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()


if __name__ == "__main__":
    sys.exit(main())
