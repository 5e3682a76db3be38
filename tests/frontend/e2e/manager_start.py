#!/usr/bin/env python3
"""A window manager started in the same instant as the program, as a kiosk's
start script does (`openbox & vantrelle`): a manager that is starting may
take the window's map request and drop it.  The window shows however the two
starts interleave, windowed and fullscreen in turn, 20 starts in a row.

Then a manager that takes every map request and maps nothing: the program
ends with its message and status 1 rather than wait for good."""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from last_words import BareManager  # noqa: E402

STARTS = 20
UP_WITHIN = 30  # seconds: a bound for what must happen, not a speed goal
NOT_SHOWN = "the window was not shown"


class HungManager(BareManager):
    """A manager that names itself and takes the map requests of every
    window (SubstructureRedirect on the root), but answers none."""

    def __init__(self, xvfb):
        super().__init__(xvfb)
        x11 = self.x11
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XSelectInput(self.display, x11.XDefaultRootWindow(self.display), 1 << 20)
        x11.XSync(self.display, 0)


def visible_window(xvfb, pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         env=dict(os.environ, DISPLAY=xvfb.display), capture_output=True, text=True).stdout
    return out.split()


def said(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def end(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            return proc.wait(30)
        except subprocess.TimeoutExpired:
            proc.kill()
    return proc.wait()


def one_start(args, xvfb, home, mode, n):
    """openbox, then the program at once; the seconds until the window was
    up, or None when it was not within the bound."""
    out = os.path.join(home, f"start-{n}.out")
    with open(out, "w") as log:
        manager = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=xvfb.display, HOME=home),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        began = time.monotonic()
        proc = subprocess.Popen([args.program, mode], env=xsession.program_env(xvfb, home), stdout=log,
                                stderr=subprocess.STDOUT)
        up = None
        try:
            while time.monotonic() - began < UP_WITHIN and proc.poll() is None:
                if visible_window(xvfb, proc.pid):
                    up = time.monotonic() - began
                    break
                time.sleep(0.05)
        finally:
            code = end(proc)
            end(manager)
    if up is None or code != 0:
        print(f"start {n} ({mode}): window up {up}, status {code}; the program said:\n{said(out)}")
    return up, code


def hung_manager(args, xvfb, home, checks):
    out = os.path.join(home, "hung.out")
    manager = HungManager(xvfb)
    try:
        with open(out, "w") as log:
            proc = subprocess.Popen([args.program, "--windowed"], env=xsession.program_env(xvfb, home), stdout=log,
                                    stderr=subprocess.STDOUT)
            try:
                code = proc.wait(UP_WITHIN + 30)
            except subprocess.TimeoutExpired:
                code = None
            finally:
                end(proc)
    finally:
        manager.close()
    text = said(out)
    checks.equal("a window nobody maps: status", code, 1)
    checks.true("a window nobody maps: said so", NOT_SHOWN in text)
    log = os.path.join(xsession.data_folder(home), "frontend.log")
    checks.true("a window nobody maps: logged", NOT_SHOWN in said(log))
    if code != 1 or NOT_SHOWN not in text:
        print(text)


def starts(args, xvfb, home, checks):
    times = []
    for n in range(STARTS):
        mode = "--fullscreen" if n % 2 else "--windowed"
        up, code = one_start(args, xvfb, home, mode, n)
        checks.true(f"start {n} ({mode}): window up", up is not None)
        checks.equal(f"start {n} ({mode}): status", code, 0)
        if up is not None:
            times.append(up)
    if times:
        print(f"windows up after {min(times):.2f} to {max(times):.2f} s")
    hung_manager(args, xvfb, home, checks)


def main():
    args = xsession.game_arguments()
    if not shutil.which("openbox"):
        print("skipped: openbox missing")
        sys.exit(xsession.SKIP)
    xsession.session("tb77-manager-start-", lambda xvfb, home, checks: starts(args, xvfb, home, checks))


if __name__ == "__main__":
    main()
