"""The program in a real window under Xvfb, driven by keys injected with
xdotool, with window screenshots and the settings file read back.

Shared by the page sessions and the end-to-end session.  Exits with 77
(CTest's skip code) when Xvfb, xdotool, ImageMagick or PIL are missing."""
import argparse
import configparser
import ctypes
import glob
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
WINDOW = object()  # in a command line: the program window's id, as last found


def require_tools():
    for tool in ("Xvfb", "xdotool", "import"):
        if not shutil.which(tool):
            print(f"skipped: {tool} missing")
            sys.exit(SKIP)
    try:
        import PIL  # noqa: F401
    except ImportError:
        print("skipped: python3-pil missing")
        sys.exit(SKIP)


def game_arguments(add=lambda ap: None):
    """The command line of a session that plays a synthetic set: the
    program, mkromset and the game's SH-3 image, and what `add` adds;
    exits with SKIP when a tool the session needs is missing."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--mkromset", required=True)
    ap.add_argument("--game-program", required=True)
    add(ap)
    args = ap.parse_args()
    require_tools()
    return args


# The display numbers tried, from TB77_XVFB_FIRST when that is set (to keep
# clear of other servers on a shared machine): test_xvfb.h reads it by the
# same rule and tries as many.
XVFB_TRIED = 200


def given_first_display(text):
    """TB77_XVFB_FIRST's number: 1 to 5 ASCII digits; None for anything else."""
    if 0 < len(text) <= 5 and all("0" <= c <= "9" for c in text):
        return int(text)
    return None


class Xvfb:
    """An X server on a free display number.  Sessions and suites start
    theirs side by side.  A number is ours once the server writes it on its
    -displayfd pipe, which it does when it takes connections: its lock file
    and socket come before that, and a client started between the two is
    refused.  A server that finds the number taken ends, closing the pipe."""

    def __init__(self, screen="1280x800", args=()):
        self.proc, self.screen = None, screen
        self.programs = []  # started on this display; ended with it
        base = given_first_display(os.environ.get("TB77_XVFB_FIRST", ""))
        if base is None:
            base = 40 + os.getpid() % 200
        for n in range(base, base + XVFB_TRIED):
            lock, socket = f"/tmp/.X{n}-lock", f"/tmp/.X11-unix/X{n}"
            if os.path.exists(lock) or os.path.exists(socket):
                continue
            ready, told = os.pipe()
            # -noreset: a server whose last client leaves resets, and closes
            # a connection it took just before, so a program started right
            # after the previous one ended may find no display.
            proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", f"{screen}x24", "-ac", "-nolisten", "tcp",
                                     "-noreset", "-displayfd", str(told), *args],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(told,))
            os.close(told)
            said = _read_line(ready, 30)
            os.close(ready)
            if said == str(n):
                self.proc, self.display = proc, f":{n}"
                self.socket = _file_id(socket)
                return
            if proc.poll() is None:
                proc.kill()
            proc.wait()
        print("skipped: no Xvfb display could be started")
        sys.exit(SKIP)

    def kill(self):
        """Kills the server, as a display is lost, and removes the socket (and
        a lock, which a server told -displayfd does not make) that it leaves
        behind and that would keep later runs off its number: only while
        they are still the ones it made."""
        self.proc.kill()
        self.proc.wait(30)
        n = self.display[1:]
        socket, lock = f"/tmp/.X11-unix/X{n}", f"/tmp/.X{n}-lock"
        if self.socket is not None and _file_id(socket) == self.socket:
            os.remove(socket)
        try:
            with open(lock) as f:
                if int(f.read().strip()) == self.proc.pid:
                    os.remove(lock)
        except (OSError, ValueError):
            pass

    def close(self):
        """Ends what a failed check left running, then the server."""
        for proc in [p.proc for p in self.programs] + [self.proc]:
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(20)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


_xlib = None


def xlib():
    """libX11 through ctypes, its calls typed.  A request on a window that is
    gone (a name a manager left behind) fails instead of ending the process
    through the library's default error handler."""
    global _xlib
    if _xlib is None:
        x11 = ctypes.CDLL("libX11.so.6")
        display, window, atom, ulong_p = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)
        for name, restype, argtypes in [
                ("XOpenDisplay", display, [ctypes.c_char_p]),
                ("XCloseDisplay", ctypes.c_int, [display]),
                ("XDefaultRootWindow", window, [display]),
                ("XCreateSimpleWindow", window, [display, window] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 +
                 [ctypes.c_ulong] * 2),
                ("XMapWindow", ctypes.c_int, [display, window]),
                ("XDestroyWindow", ctypes.c_int, [display, window]),
                ("XInternAtom", atom, [display, ctypes.c_char_p, ctypes.c_int]),
                ("XChangeProperty", ctypes.c_int, [display, window, atom, atom, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_void_p, ctypes.c_int]),
                ("XGetWindowProperty", ctypes.c_int, [display, window, atom, ctypes.c_long, ctypes.c_long,
                                                      ctypes.c_int, atom, ulong_p, ctypes.POINTER(ctypes.c_int),
                                                      ulong_p, ulong_p, ctypes.POINTER(ctypes.c_void_p)]),
                ("XQueryTree", ctypes.c_int, [display, window, ulong_p, ulong_p, ctypes.POINTER(ctypes.c_void_p),
                                              ctypes.POINTER(ctypes.c_uint)]),
                ("XGetWindowAttributes", ctypes.c_int, [display, window, ctypes.c_void_p]),
                ("XFree", ctypes.c_int, [ctypes.c_void_p]),
                ("XSync", ctypes.c_int, [display, ctypes.c_int])]:
            function = getattr(x11, name)
            function.restype, function.argtypes = restype, argtypes
        x11.ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler(ctypes.cast(x11.ignore_errors, ctypes.c_void_p))
        _xlib = x11
    return _xlib


XA_WINDOW = 33


class _WindowAttributes(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int) for name in ("x", "y", "width", "height", "border_width", "depth")] + [
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong)] + [
        (name, ctypes.c_int) for name in ("c_class", "bit_gravity", "win_gravity", "backing_store")] + [
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int)] + [
        (name, ctypes.c_long) for name in ("all_event_masks", "your_event_mask", "do_not_propagate_mask")] + [
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


IS_VIEWABLE = 2


class XClient:
    """A connection of the test's own to the display, for what xprop and
    xdotool do not tell: whether a window manager runs, and whether it has
    framed a window."""

    def __init__(self, xvfb):
        self.x11 = xlib()
        self.display = self.x11.XOpenDisplay(xvfb.display.encode())
        if not self.display:
            raise RuntimeError(f"no connection to {xvfb.display}")
        self.root = self.x11.XDefaultRootWindow(self.display)
        self.check = self.x11.XInternAtom(self.display, b"_NET_SUPPORTING_WM_CHECK", 0)

    def named(self, window):
        """The window that window's _NET_SUPPORTING_WM_CHECK names: 0 for
        none, and when window is gone."""
        kind, size, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        found = 0
        if self.x11.XGetWindowProperty(self.display, window, self.check, 0, 1, 0, XA_WINDOW, ctypes.byref(kind),
                                       ctypes.byref(size), ctypes.byref(count), ctypes.byref(after),
                                       ctypes.byref(data)) == 0 and \
                kind.value == XA_WINDOW and size.value == 32 and count.value == 1 and data.value:
            found = ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[0]
        if data.value:
            self.x11.XFree(data)
        return found

    def manager(self):
        """The running manager's own window, as the program decides it: the
        root names a window that names itself.  0 when none runs: a manager
        that ended may leave its name on the root."""
        named = self.named(self.root)
        return named if named and self.named(named) == named else 0

    def exists(self, window):
        return self.x11.XGetWindowAttributes(self.display, window, ctypes.byref(_WindowAttributes())) != 0

    def new_window(self):
        """A window of the test's own, mapped at once."""
        window = self.x11.XCreateSimpleWindow(self.display, self.root, 0, 0, 64, 64, 0, 0, 0)
        self.x11.XMapWindow(self.display, window)
        self.x11.XSync(self.display, 0)
        return window

    def framed(self, window):
        """Whether window is shown inside a frame: a manager took it."""
        attributes, root, parent = _WindowAttributes(), ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.c_void_p(), ctypes.c_uint()
        if not self.x11.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            return False
        if children.value:
            self.x11.XFree(children)
        return parent.value not in (0, self.root) and \
            self.x11.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)) != 0 and \
            attributes.map_state == IS_VIEWABLE

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None


class WindowManager:
    """openbox on the display, taken as running only once it manages a window
    of the test's own: the root names a live window that names itself, and a
    probe window mapped after that is framed.  A name left on the root by a
    manager that ended says nothing, and a program that maps its window the
    instant openbox starts can have its map request dropped."""

    def __init__(self, xvfb, home, timeout=60):
        self.xvfb, self.window, self.client = xvfb, 0, None
        self.out = open(os.path.join(home, f"openbox-{time.time_ns()}.out"), "w")
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=xvfb.display, HOME=home),
                                     stdout=self.out, stderr=subprocess.STDOUT)
        xvfb.programs.append(self)
        try:
            self.client = XClient(xvfb)
            self._wait_managed(time.time() + timeout, timeout)
        except BaseException:
            self.close()
            raise
        finally:
            if self.client:
                self.client.close()

    def _wait_managed(self, deadline, timeout):
        client = self.client
        while not self.window:
            self._still_running()
            self.window = client.manager()
            if not self.window:
                if time.time() > deadline:
                    raise RuntimeError(f"openbox named no window of its own on the root in {timeout} s"
                                       f"{self._said()}")
                time.sleep(0.1)
        probe, asked = client.new_window(), time.time()
        while not client.framed(probe):
            self._still_running()
            if time.time() > deadline:
                raise RuntimeError(f"openbox framed no window of the test's own in {timeout} s{self._said()}")
            # openbox names itself before it is ready, and drops a map
            # request that comes in the first moments after: ask again.
            if time.time() - asked > 1:
                client.x11.XMapWindow(client.display, probe)
                asked = time.time()
            time.sleep(0.1)
        client.x11.XDestroyWindow(client.display, probe)
        client.x11.XSync(client.display, 0)

    def _still_running(self):
        if self.proc.poll() is not None:
            raise RuntimeError(f"openbox ended with status {self.proc.returncode}{self._said()}")

    def _said(self):
        self.out.flush()
        with open(self.out.name, errors="replace") as f:
            said = f.read().strip()
        return f"; openbox said:\n{said}" if said else ""

    def close(self):
        """Ends openbox and waits until its window is gone from the display,
        so that what comes next finds no manager."""
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.out.close()
        if self.window and self.xvfb.proc.poll() is None:
            client = XClient(self.xvfb)
            try:
                deadline = time.time() + 20
                while client.exists(self.window) and time.time() < deadline:
                    time.sleep(0.05)
            finally:
                client.close()
            self.window = 0


def _file_id(path):
    """What tells a file from one made later in its place (None when there
    is none)."""
    try:
        st = os.stat(path)
    except OSError:
        return None
    return st.st_dev, st.st_ino, st.st_mtime_ns


def _read_line(fd, seconds):
    """What a pipe says up to its first newline, within the time ('' when
    it closes or the time runs out first)."""
    said, deadline = b"", time.time() + seconds
    while not said.endswith(b"\n"):
        left = deadline - time.time()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return ""
        part = os.read(fd, 64)
        if not part:
            return ""
        said += part
    return said.decode(errors="replace").strip()


def brightest(image):
    """The brightest grey level of a picture."""
    return image.convert("L").getextrema()[1]


def centre_peak(image):
    """The brightest grey level in the middle half of a picture."""
    w, h = image.size
    return image.convert("L").crop((w // 4, h // 4, 3 * w // 4, 3 * h // 4)).getextrema()[1]


def program_env(xvfb, home):
    """The environment the program runs in on the display, its data under
    home, without sound."""
    env = dict(os.environ, DISPLAY=xvfb.display, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11")
    env.pop("XDG_CONFIG_HOME", None)
    return env


class Program:
    """One run of the program in a window of the given size, or of the size
    the program picks for the screen when size is None."""

    def __init__(self, xvfb, program, home, size, args=(), user=None, extra_env=None, park=True):
        self.xvfb, self.home, self.size = xvfb, home, size
        env = program_env(xvfb, home)
        env.update(extra_env or {})  # e.g. another audio driver
        command = [program, "--windowed", *(["--window", f"{size[0]}x{size[1]}"] if size else []), *args]
        if user is not None:  # a uid for which permissions count
            command = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + command
        self.log = open(os.path.join(home, f"program-{time.time_ns()}.out"), "w")
        self.proc = subprocess.Popen(command, env=env, stdout=self.log, stderr=subprocess.STDOUT)
        xvfb.programs.append(self)
        self.window = self._find_window()
        if not size:
            self.size = self.geometry()[:2]
        if park:  # else the pointer stays where it rests
            self._park_pointer()
        self._wait_for_picture()

    def geometry(self):
        """The window's width, height and place (x, y) as the X server has it."""
        geometry = self._on_window(["xdotool", "getwindowgeometry", "--shell", WINDOW]).stdout
        fields = dict(line.split("=", 1) for line in geometry.split())
        return int(fields["WIDTH"]), int(fields["HEIGHT"]), int(fields["X"]), int(fields["Y"])

    def wait_for_size(self, size, what, timeout=60):
        """Until the window is of this size (width, height)."""
        deadline = time.time() + timeout
        while self.geometry()[:2] != tuple(size):
            if time.time() > deadline:
                raise RuntimeError(f"the window did not become {size[0]}x{size[1]} ({what}): {self.geometry()}")
            time.sleep(0.2)

    def _park_pointer(self):
        """The keyboard follows the pointer without a window manager; park it
        in the footer's corner, away from every row."""
        w, h = self.size
        self._on_window(["xdotool", "mousemove", "--window", WINDOW, str(w - 4), str(h - 4)])

    def _wait_for_picture(self, timeout=120):
        """Start-up loads the ROM set before the first frame is drawn: wait
        until the window shows anything but black.  Every frame has to show
        something for that, as the menu and the session game's do: a toast
        lasts two seconds, which a capture on a loaded machine can miss."""
        from PIL import Image
        probe = os.path.join(self.home, "probe.png")
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                self.raise_ended()
            if self._grab(probe) and Image.open(probe).convert("L").getextrema()[1] > 40:
                os.remove(probe)
                time.sleep(0.5)
                return
            time.sleep(0.5)
        raise RuntimeError(f"the window stayed black for {timeout} s; the program said:\n{self.said().strip()}")

    def raise_ended(self):
        """Raises for a program that ended before its time, with what it
        said: the session removes its folder, the log with it."""
        raise RuntimeError(f"program exited with {self.proc.returncode}; it said:\n{self.said().strip()}")

    def said(self):
        """What the program has written to stdout and stderr so far."""
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    def _find_window(self, timeout=60):
        """The program's newest mapped window.  SDL can replace its X window
        while it sets up its renderer, so a search may still see the old one
        beside the new: X hands a client its ids in rising order, and the
        highest is the newest."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                self.raise_ended()
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
                                 env=self._env(), capture_output=True, text=True).stdout.split()
            if out:
                return max(out, key=int)
            time.sleep(0.2)
        raise RuntimeError("no window appeared")

    def _try_on_window(self, command, tries=6):
        """Runs the command with WINDOW standing for the window's id; when it
        fails (the id may belong to a window SDL has just replaced), searches
        for the window again and retries, a few times with growing pauses.
        The last result, failed or not.  Given a window that is gone, import
        waits for a click to pick one: each try has a time limit."""
        pause = 0.25
        for attempt in range(tries):
            if attempt:
                time.sleep(pause)
                pause *= 2
                self.window = self._find_window()
            argv = [self.window if a is WINDOW else a for a in command]
            try:
                result = subprocess.run(argv, env=self._env(), capture_output=True, text=True, timeout=10)
            except subprocess.TimeoutExpired as e:  # a loaded X server; try again
                result = subprocess.CompletedProcess(argv, -1, "", f"timed out after {e.timeout} s")
            if result.returncode == 0:
                return result
        return result

    def _on_window(self, command, tries=6):
        result = self._try_on_window(command, tries)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(result.args)} failed {tries} times: {result.stderr.strip()}")
        return result

    def _grab(self, path):
        """Captures the window into path; False when no capture could be
        made.  An old picture is removed first, so it is never read as new."""
        if os.path.exists(path):
            os.remove(path)
        return self._try_on_window(["import", "-window", WINDOW, path]).returncode == 0 and os.path.exists(path)

    def _env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.xvfb.display
        return env

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self._env(), check=True)

    def wait(self, seconds=0.25):
        time.sleep(seconds)

    def keys(self, *names, pause=0.12):
        """Presses each key in turn (names as xdotool knows them)."""
        for name in names:
            self.xdotool("key", name)
            time.sleep(pause)
        time.sleep(0.15)

    def hold(self, name, seconds):
        self.xdotool("keydown", name)
        time.sleep(seconds)
        self.xdotool("keyup", name)
        time.sleep(0.15)

    def wait_for(self, test, what, timeout=60):
        """Grabs the window until test(image) holds: steps that take their
        time under load (starting a game, opening a menu) end when they end."""
        from PIL import Image
        probe = os.path.join(self.home, "wait.png")
        deadline = time.time() + timeout
        while True:
            if self.proc.poll() is not None:
                self.raise_ended()
            if self._grab(probe) and test(Image.open(probe).convert("RGB")):
                return
            if time.time() > deadline:
                raise RuntimeError(f"timed out waiting for {what}")
            time.sleep(0.2)

    def open_paused_menu(self):
        """Escape until the Paused menu shows, its text bright over the
        game's dim picture; again only while no menu shows: in the menu
        Escape resumes."""
        for _ in range(3):
            self.keys("Escape")
            try:
                self.wait_for(lambda im: brightest(im) > 120, "the Paused menu", timeout=10)
                return
            except RuntimeError:
                continue
        raise RuntimeError("the Paused menu did not open")

    def lose_focus(self):
        """The window takes the keyboard focus, then the root window takes it
        from it, as when the player turns to another program."""
        self._on_window(["xdotool", "windowfocus", "--sync", WINDOW])
        time.sleep(0.3)
        root = subprocess.run(["xdotool", "search", "--maxdepth", "0", "--name", ""], env=self._env(),
                              capture_output=True, text=True, check=True).stdout.split()[0]
        self.xdotool("windowfocus", root)

    def ended(self, timeout):
        """The exit status once the program ends by itself, or None when it
        still runs after timeout seconds."""
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None
        self.log.close()
        return code

    def screenshot(self, path):
        self.wait(0.4)  # the header fades in for 160 ms
        if not self._grab(path):
            raise RuntimeError(f"no capture of the window: {path}")
        return path

    def stop(self, timeout=60):
        """SIGTERM: a quit, as closing the window would give."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise
        self.log.close()
        return code

    def kill(self):
        """Ends the program at once if it still runs (a session's clean-up
        after a failed check)."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def folder_set(mkromset, game_program, work):
    """A home folder and a synthetic folder set running game_program, made
    in work: (home, the set's path)."""
    home = os.path.join(work, "home")
    os.makedirs(home)
    rom = os.path.join(work, "vantrele")
    subprocess.run([mkromset, "--program", game_program, "vantrele", rom], check=True, stdout=subprocess.DEVNULL)
    return home, rom


def data_folder(home):
    found = glob.glob(os.path.join(home, ".local", "share", "Harrowmist", "*"))
    if len(found) != 1:
        raise RuntimeError(f"expected one data folder, found {found}")
    return found[0]


def settings(home):
    """settings.ini as a case-sensitive ConfigParser."""
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    path = os.path.join(data_folder(home), "settings.ini")
    with open(path, encoding="utf-8") as f:
        parser.read_string(f.read())
    return parser


class Checks:
    """Collects failures so that one run reports every broken step."""

    def __init__(self):
        self.failures = []

    def equal(self, what, got, expected):
        if got != expected:
            self.failures.append(f"{what}: got {got!r}, expected {expected!r}")
            print(f"FAIL {what}: got {got!r}, expected {expected!r}")
        else:
            print(f"ok   {what}")

    def true(self, what, value, detail=""):
        """detail: printed when the check fails (what a tool said, say)."""
        self.equal(what, bool(value), True)
        if not value and detail:
            print(f"     {detail.strip()}")

    def finish(self):
        if self.failures:
            print(f"{len(self.failures)} check(s) failed")
            sys.exit(1)
        print("all checks passed")


def session(prefix, run, screen="1280x800"):
    """One session script's body, run(xvfb, home, checks), on an X server and
    in a home folder of its own, then its checks' verdict: whatever happens,
    what it started ends with the server and the home is removed."""
    home = tempfile.mkdtemp(prefix=prefix)
    xvfb = None
    try:
        xvfb = Xvfb(screen=screen)
        checks = Checks()
        run(xvfb, home, checks)
        checks.finish()
    finally:
        if xvfb:
            xvfb.close()
        shutil.rmtree(home, ignore_errors=True)
