#!/usr/bin/env python3
"""The window's map under window managers that answer late or never.

openbox: a manager started in the same instant as the program, as a kiosk's
start script does (`openbox & vantrelle`): a manager that is starting may
take the window's map request and drop it.  The window shows however the two
starts interleave, windowed and fullscreen in turn, 20 starts in a row.

late: managers of the test's own that drop the first map request, or the
first two, and map the next, and one that answers the first after 3 s: the
program asks again until the window is up, and waits that long.

deaf: a manager that takes every map request and maps nothing.  The program
ends with its message and status 1 rather than wait for good; SIGTERM,
SIGINT or SIGHUP while it waits ends the start at once, status 0, with
nothing written but the data folder and its log."""
import ctypes
import glob
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402
from last_words import BareManager, planted_settings  # noqa: E402

STARTS = 20
UP_WITHIN = 30  # seconds: a bound for what must happen, not a speed goal
NOT_SHOWN = "the window was not shown"


MAP_REQUEST, CONFIGURE_REQUEST = 20, 23
SUBSTRUCTURE_REDIRECT = 1 << 20


class _WindowChanges(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in ("x", "y", "width", "height", "border_width")] + [
        ("sibling", ctypes.c_ulong), ("stack_mode", ctypes.c_int)]


class RedirectingManager(BareManager):
    """A manager that names itself and takes the map requests of every
    window (SubstructureRedirect on the root).  It drops the first `drop`
    (None: all of them) and maps a window `delay` seconds after the request
    it answers; a request to move or size a window it carries out.  Its
    events are read on a thread of its own, on its own connection."""

    def __init__(self, xvfb, drop=None, delay=0.0):
        super().__init__(xvfb)
        self.drop, self.delay, self.asked, self.stop = drop, delay, 0, threading.Event()
        self.first_asked = threading.Event()
        x11 = self.x11
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XConfigureWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSelectInput(self.display, x11.XDefaultRootWindow(self.display), SUBSTRUCTURE_REDIRECT)
        x11.XSync(self.display, 0)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        x11, event, due = self.x11, (ctypes.c_long * 24)(), []
        while not self.stop.is_set():
            while x11.XPending(self.display):
                x11.XNextEvent(self.display, event)
                kind = ctypes.c_int.from_buffer(event).value
                window = event[5]  # the window asked about, in both requests
                if kind == MAP_REQUEST:
                    self.asked += 1
                    self.first_asked.set()
                    if self.drop is not None and self.asked > self.drop:
                        due.append((time.monotonic() + self.delay, window))
                elif kind == CONFIGURE_REQUEST:
                    fields = (ctypes.c_int * 5).from_buffer(event, 48)
                    changes = _WindowChanges(*fields, event[9], ctypes.c_int.from_buffer(event, 80).value)
                    x11.XConfigureWindow(self.display, window, event[11] & 0x7F, ctypes.byref(changes))
            for when, window in [d for d in due if d[0] <= time.monotonic()]:
                x11.XMapWindow(self.display, window)
                due.remove((when, window))
            x11.XFlush(self.display)
            time.sleep(0.01)

    def close(self):
        self.stop.set()
        self.thread.join()
        super().close()


def visible_window(xvfb, pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                         env=dict(os.environ, DISPLAY=xvfb.display), capture_output=True, text=True).stdout
    return out.split()


def window_up(xvfb, proc, began):
    """The seconds from began until the program's window was up, or None
    when it was not within the bound."""
    while time.monotonic() - began < UP_WITHIN and proc.poll() is None:
        if visible_window(xvfb, proc.pid):
            return time.monotonic() - began
        time.sleep(0.05)
    return None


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
        try:
            up = window_up(xvfb, proc, began)
        finally:
            code = end(proc)
            end(manager)
    if up is None or code != 0:
        print(f"start {n} ({mode}): window up {up}, status {code}; the program said:\n{said(out)}")
    return up, code


def program(args, xvfb, home, out, *options):
    """The program in a window, what it says kept in out.  A job started in
    the background would ignore SIGINT: it is taken as from a terminal."""
    log = open(out, "w")
    try:
        return subprocess.Popen([args.program, "--windowed", *options], env=xsession.program_env(xvfb, home),
                                stdout=log, stderr=subprocess.STDOUT,
                                preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    finally:
        log.close()


def unanswered(args, xvfb, home, checks):
    out = os.path.join(home, "hung.out")
    manager = RedirectingManager(xvfb)
    try:
        proc = program(args, xvfb, home, out)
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


# Well within the map's bound, which an ignored signal would wait out.
SIGNAL_ANSWERED_WITHIN = 5


def signalled(args, xvfb, home, rom, checks, sig):
    """The signal once the manager has the program's first map request."""
    home = os.path.join(home, sig.name)
    folder, text = planted_settings(home)
    out = os.path.join(home, "program.out")
    manager = RedirectingManager(xvfb)
    try:
        proc = program(args, xvfb, home, out, "--rom", rom, "--no-menu")
        try:
            asked = manager.first_asked.wait(UP_WITHIN)
            checks.true(f"{sig.name}: the map asked for", asked)
            sent = time.monotonic()
            proc.send_signal(sig)
            try:
                code = proc.wait(UP_WITHIN)
            except subprocess.TimeoutExpired:
                code = None
            took = time.monotonic() - sent
        finally:
            end(proc)
    finally:
        manager.close()
    print(f"{sig.name}: the start ended {took:.2f} s after the signal")
    checks.equal(f"{sig.name}: status", code, 0)
    checks.true(f"{sig.name}: ended within {SIGNAL_ANSWERED_WITHIN} s", took < SIGNAL_ANSWERED_WITHIN)
    text_said = said(out)
    checks.true(f"{sig.name}: said", f"{sig.name} before the window was shown" in text_said)
    checks.true(f"{sig.name}: not given up", NOT_SHOWN not in text_said)
    with open(os.path.join(folder, "settings.ini")) as f:
        checks.equal(f"{sig.name}: settings kept", f.read(), text)
    checks.equal(f"{sig.name}: no NVRAM", glob.glob(os.path.join(folder, "nvram", "*")), [])
    checks.equal(f"{sig.name}: no state", glob.glob(os.path.join(folder, "states", "*")), [])
    if code != 0:
        print(text_said)


def deaf(args, xvfb, home, checks):
    unanswered(args, xvfb, home, checks)
    rom = os.path.join(home, "vantrele.zip")
    subprocess.run([args.mkromset, "--zip", "--program", args.game_program, "vantrele", rom], check=True)
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signalled(args, xvfb, home, rom, checks, sig)


# Managers that answer late: the requests dropped before one is answered,
# and how long after it the window is mapped.  3 s is past any bound that
# counts a map request as answered or not within a second or two.
LATE = [("the first request dropped", 1, 0.0), ("the first two dropped", 2, 0.0),
        ("the first answered after 3 s", 0, 3.0)]


def late(args, xvfb, home, checks):
    for what, drop, delay in LATE:
        out = os.path.join(home, what.replace(" ", "-") + ".out")
        manager = RedirectingManager(xvfb, drop=drop, delay=delay)
        try:
            began = time.monotonic()
            proc = program(args, xvfb, home, out)
            try:
                up = window_up(xvfb, proc, began)
            finally:
                code = end(proc)
        finally:
            manager.close()
        print(f"{what}: {manager.asked} map requests, window up after {up}")
        checks.true(f"{what}: window up", up is not None)
        checks.true(f"{what}: asked for more than answered", manager.asked > drop)
        checks.equal(f"{what}: status", code, 0)
        if up is None or code != 0:
            print(said(out))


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


def main():
    cases = {"openbox": starts, "late": late, "deaf": deaf}
    args = xsession.game_arguments(lambda ap: ap.add_argument("--case", choices=cases, required=True))
    if args.case == "openbox" and not shutil.which("openbox"):
        print("skipped: openbox missing")
        sys.exit(xsession.SKIP)
    xsession.session("tb77-manager-start-", lambda xvfb, home, checks: cases[args.case](args, xvfb, home, checks))


if __name__ == "__main__":
    main()
