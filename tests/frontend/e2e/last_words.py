#!/usr/bin/env python3
"""Ends that do not come back to the main loop, in a real window under Xvfb.

display-loss: the display lost during start-up, as SDL's video starts, as
the window is made and as its map is asked for: the program ends with its
own status, nothing saved.
Then the X server killed under a running game: the program ends as a window
close would, with its own status, a log line naming the reason, and the
autosave, NVRAM and settings written; a headless run then loads the
autosave to show it is whole.

display-kills: the X server killed at many moments, 21 runs in a row: in
play, in the Paused menu, with the window hidden or minimised, without and
with a window manager, at once or seconds after.  Every run ends within 5 s
with the display-lost status, the reason logged and the autosave written.

no-display: a start with no display to reach (no DISPLAY, a DISPLAY with no
server, a server that dies while the program connects, the x11 driver asked
for with no DISPLAY, an empty SDL_VIDEODRIVER, which is none asked for)
ends at once with its own status and "no display", writing nothing, rather
than playing unseen on the video driver SDL falls back to.

start-signal: SIGTERM, SIGINT or SIGHUP while the program connects to a
display that does not answer yet, before SDL starts: the start ends as a
normal end, status 0, writing nothing.

hangup: the terminal that started a running game closed (SIGHUP): the
program ends as a window close would, autosave, NVRAM and settings written.
A run started ignoring SIGHUP (nohup) plays on after one.

window-destroyed: the game's window destroyed by another X client, without
and with a window manager, in a game and with the Paused menu open: the
program ends as on a lost display, with its own status, the reason logged
and the saves written.  In the Paused menu, first failing requests that
leave the window alone are logged and the program goes on; then the error
that ends it comes on a second connection of the program's, as SDL's
wake-up event sent while the menu waits can bring it.

fatal-box: a game that stops the CPU core after about a second of play, on
a 1024x768 screen.  A message box that fits the screen names the reason;
closing it ends the program with its fatal status, the reason logged, NVRAM
and settings written and an earlier autosave left as it was.

fatal-display-loss: the same game, the X server killed under its message box.
The program ends with its fatal status, takes no autosave, and the earlier
one stays byte for byte.

fatal-kill: the same game killed (SIGKILL) while its message box is up.
Until then a second start is refused (without a box of its own, as it runs
unattended); then the box goes with the program, and a new start on the same
data folder is not refused.

boxes: every kind of message box on a 1024x768 screen, first with no window
manager, then under openbox: the fatal box over a 480x640 window and over a
fullscreen one, and the refusals of a second copy on a held data folder and
of a data folder that cannot be made.  Each lies whole on the screen, in
lines of 60 columns, with nothing over it; the fatal box is the game's
window's transient where a manager runs, one that frames windows or one
that does not, and has no parent without one; SIGTERM, SIGINT or SIGHUP ends
its program with the box's status (3 or 1) and its child with it, and after
a fatal stop the earlier autosave stays; SIGKILL under a refusal leaves no
box behind."""
import ctypes
import fcntl
import glob
import re
import os
import pty
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

CORE_FATAL, DISPLAY_LOST = 3, 4
EARLIER_AUTOSAVE = b"an earlier session's autosave"


def log_text(home):
    found = glob.glob(os.path.join(home, ".local", "share", "Harrowmist", "*", "frontend.log"))
    if not found:
        return ""
    with open(found[0], encoding="utf-8", errors="replace") as f:
        return f.read()


def headless_env(home):
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    env.pop("DISPLAY", None)
    return env


def window_env(xvfb, home, **extra):
    env = dict(os.environ, DISPLAY=xvfb.display, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11", FE_PROFILE="1")
    env.update(extra)
    return env


def launch(command, env, home):
    """The program started with what it says kept in home/program.out.  A
    job started in the background would ignore SIGINT: it is taken as from
    a terminal."""
    out = open(os.path.join(home, "program.out"), "w")
    proc = subprocess.Popen(command, env=env, stdout=out, stderr=subprocess.STDOUT,
                            preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    return proc, out


def start(program, xvfb, home, rom, window=("--windowed", "--window", "640x480")):
    return launch([program, *window, "--rom", rom, "--no-menu"], window_env(xvfb, home), home)


def what_it_said(home):
    with open(os.path.join(home, "program.out"), encoding="utf-8", errors="replace") as f:
        said = f.read()
    return f"the program said:\n{said}\nits log:\n{log_text(home)}"


def wait_until(proc, home, test, what, timeout=180):
    deadline = time.time() + timeout
    while not test():
        if proc.poll() is not None or time.time() > deadline:
            proc.kill()
            code = proc.wait()
            raise RuntimeError(f"{what} did not come (status {code})\n{what_it_said(home)}")
        time.sleep(0.2)


def children_of(pid):
    found = set()
    for stat in glob.glob("/proc/[0-9]*/stat"):
        try:
            with open(stat) as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                    found.add(int(stat.split("/")[2]))
        except (OSError, IndexError, ValueError):
            pass
    return found


def waiting_in(pids):
    """Each process's state and the kernel call it waits in, to tell a hang."""
    lines = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            with open(f"/proc/{pid}/wchan") as f:
                lines.append(f"{pid}: {state} in {f.read() or '-'}")
        except OSError:
            lines.append(f"{pid}: gone")
    return "\n".join(lines)


def ended(proc, what, home=None, timeout=120):
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        hung = waiting_in([proc.pid, *children_of(proc.pid)])
        proc.kill()
        proc.wait()
        raise RuntimeError(f"{what}\nthe processes:\n{hung}" + (f"\n{what_it_said(home)}" if home else ""))


def saved_files(checks, home, rom):
    data = xsession.data_folder(home)
    checks.equal("NVRAM files", len(glob.glob(os.path.join(data, "nvram", "vantrele-*.nv"))), 1)
    checks.equal("settings ROM path", xsession.settings(home).get("paths", "rom_vantrele", fallback=""), rom)
    return data


class CuttingDisplay:
    """A display that passes each connection on to the X server until the
    client sends its first request of the given major opcode, then cuts
    it, as a display lost at that step of start-up.  It listens on a free
    display number's abstract socket, where the X library looks first."""

    def __init__(self, xvfb, opcode):
        self.target, self.opcode, self.cut = f"/tmp/.X11-unix/X{xvfb.display[1:]}", opcode, threading.Event()
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        for n in range(int(xvfb.display[1:]) + 1, int(xvfb.display[1:]) + 200):
            if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            try:
                self.listener.bind(f"\0/tmp/.X11-unix/X{n}")
            except OSError:
                continue
            self.display = f":{n}"
            break
        else:
            self.listener.close()
            raise RuntimeError("no display number free for the cutting display")
        self.listener.listen(4)
        self.open = []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            server.connect(self.target)
            self.open += [client, server]
            threading.Thread(target=self.pass_on, args=(server, client), daemon=True).start()
            threading.Thread(target=self.requests, args=(client, server), daemon=True).start()

    @staticmethod
    def pass_on(source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass

    def requests(self, client, server):
        """The set-up, then each request whole: the opcode, then the length
        in 4-byte units (0: a 32-bit length follows, the big requests
        extension's)."""
        def take(n):
            data = b""
            while len(data) < n:
                part = client.recv(n - len(data))
                if not part:
                    raise OSError("closed")
                data += part
            return data
        try:
            head = take(12)
            order = "<" if head[:1] == b"l" else ">"
            name, data = struct.unpack(order + "HH", head[6:10])
            server.sendall(head + take((name + 3) // 4 * 4 + (data + 3) // 4 * 4))
            while True:
                head = take(4)
                length = struct.unpack(order + "H", head[2:4])[0]
                if length == 0:
                    more = take(4)
                    head += more
                    length = struct.unpack(order + "I", more)[0] - 1
                if head[0] == self.opcode:
                    self.cut.set()
                    break
                server.sendall(head + take(length * 4 - 4))
        except OSError:
            pass
        for end in (client, server):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        self.listener.close()
        for end in self.open:
            end.close()


# Where the connection is cut, by the first request of a kind: the X
# library's first atom is SDL's, as its video starts; the first window made
# is the program's, after the data folder was chosen.
# The first map is the program's own request for its window.
START_UP_CUTS = [("as SDL's video starts", 16, False), ("as the window is made", 1, True),
                 ("as the window's map is asked for", 8, True)]


def start_up_losses(args, xvfb, home, rom, checks):
    """A display lost during start-up ends the program with its own status
    and a line naming the loss, not with the X library's; nothing is saved,
    and the settings planted before it stay as they were."""
    home = os.path.join(home, "start-up")
    folder, planted = planted_settings(home)
    for what, opcode, data_folder_held in START_UP_CUTS:
        cutting = CuttingDisplay(xvfb, opcode)
        try:
            env = window_env(xvfb, home, DISPLAY=cutting.display)
            run = subprocess.run([args.program, "--windowed", "--rom", rom, "--no-menu"], env=env,
                                 capture_output=True, text=True, timeout=120)
            checks.true(f"{what}: the connection was cut", cutting.cut.is_set())
        finally:
            cutting.close()
        ended_unsaved(checks, what, run, "display connection lost", home, folder, planted)
        checks.equal(f"{what}: the data folder chosen first", "starting; data folder" in log_text(home),
                     data_folder_held)


def planted_settings(home):
    """A data folder holding only a settings file: (the folder, its text)."""
    planted = "[display]\nwindow_scale = 1\n"
    folder = os.path.join(home, ".local", "share", "Harrowmist", "Vantrelle Recomp")
    os.makedirs(folder)
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write(planted)
    return folder, planted


def ended_unsaved(checks, what, run, named, home, folder, planted):
    """The run ended with the display-lost status and a line naming why,
    not with the X library's end; nothing saved."""
    said = run.stdout + run.stderr
    checks.equal(f"{what}: exit status", run.returncode, DISPLAY_LOST)
    checks.true(f"{what}: {named!r} said", named in said)
    checks.true(f"{what}: not the X library's end", "XIO" not in said and "X connection to" not in said)
    with open(os.path.join(folder, "settings.ini")) as f:
        checks.equal(f"{what}: settings kept", f.read(), planted)
    checks.equal(f"{what}: no NVRAM saved", glob.glob(os.path.join(folder, "nvram", "*")), [])


def display_loss(args, xvfb, home, rom, checks):
    start_up_losses(args, xvfb, home, rom, checks)
    proc, out = start(args.program, xvfb, home, rom)
    # FE_PROFILE's line comes every 120 passes of the loop: the game runs.
    wait_until(proc, home, lambda: "profile: loop" in log_text(home), "the game")
    xvfb.kill()
    code = ended(proc, "the program went on without its display", home)
    out.close()
    checks.equal("exit status", code, DISPLAY_LOST)
    checks.true("log names the reason", "display connection lost" in log_text(home))
    data = saved_files(checks, home, rom)
    autosaves = glob.glob(os.path.join(data, "states", "vantrele-*", "autosave.fest"))
    checks.equal("autosaves", len(autosaves), 1)
    if autosaves:
        with open(autosaves[0], "rb") as f:
            checks.equal("autosave mark", f.read(8), b"FESTATE1")
        run = subprocess.run([args.program, "--rom", rom, "--state", autosaves[0], "--frames", "5"], env=headless_env(home),
                             capture_output=True, text=True, timeout=300)
        checks.equal("headless run on the autosave", run.returncode, 0)
        checks.true("autosave loaded", "rejected" not in run.stderr)


# The X server killed at many moments: (the scene, whether openbox runs).
# Without a manager nothing acts on a request to minimise: the window is
# only hidden (unmapped).
KILL_SCENES = [("in play", False), ("in the Paused menu", False), ("hidden", False),
               ("in play", True), ("in the Paused menu", True), ("hidden", True), ("minimised", True)]
# Seconds from the scene to the kill: seven scenes and three delays make
# every pair in 21 runs.
KILL_DELAYS = [0.2, 1.0, 3.0]
KILL_RUNS = 21
# How long a run may go on after its display is gone.
LOSS_NOTICED_S = 5


def into_scene(p, scene):
    """The program into the scene; the pointer rests in the window's corner,
    where the keyboard follows it without a manager."""
    if scene == "in the Paused menu":
        p.open_paused_menu()
    elif scene in ("hidden", "minimised"):
        p.xdotool("windowunmap" if scene == "hidden" else "windowminimize", "--sync", p.window)


def killed_at(args, xvfb, home, rom, scene, managed, delay, checks):
    """One run: the program into the scene, the X server killed `delay`
    seconds later; the run ends within LOSS_NOTICED_S as a window close
    would, with the display-lost status, the reason logged and the
    autosave written."""
    what = f"{scene}, {'openbox' if managed else 'no manager'}, killed {delay} s after"
    if managed:
        xsession.WindowManager(xvfb, home)
    p = xsession.Program(xvfb, args.program, home, (640, 480), ["--rom", rom, "--no-menu"])
    into_scene(p, scene)
    time.sleep(delay)
    xvfb.kill()
    killed = time.monotonic()
    code = p.ended(LOSS_NOTICED_S)
    took = time.monotonic() - killed
    if code is None:
        hung = waiting_in([p.proc.pid])
        noticed = "display connection lost" in log_text(home)
        p.kill()
        checks.true(f"{what}: ended within {LOSS_NOTICED_S} s of the kill", False,
                    f"the loss {'logged' if noticed else 'not logged'}; the program:\n{hung}")
        return
    print(f"     {what}: ended {took:.2f} s after the kill")
    checks.equal(f"{what}: exit status", code, DISPLAY_LOST)
    checks.true(f"{what}: the log names the reason", "display connection lost" in log_text(home), p.said())
    autosaves = glob.glob(os.path.join(xsession.data_folder(home), "states", "vantrele-*", "autosave.fest"))
    checks.equal(f"{what}: autosaves", len(autosaves), 1)
    if autosaves:
        with open(autosaves[0], "rb") as f:
            checks.equal(f"{what}: autosave mark", f.read(8), b"FESTATE1")


def display_kills(args, xvfb, home, rom, checks):
    """KILL_RUNS runs in a row, each on a server of its own (the first on the
    session's), the scenes and delays taken in turn."""
    for run in range(KILL_RUNS):
        server = xvfb if run == 0 else xsession.Xvfb()
        where = os.path.join(home, f"run-{run}")
        os.makedirs(where)
        try:
            scene, managed = KILL_SCENES[run % len(KILL_SCENES)]
            killed_at(args, server, where, rom, scene, managed, KILL_DELAYS[run % len(KILL_DELAYS)], checks)
        finally:
            if server.proc.poll() is None:
                server.close()
            else:  # what ran on it, ended by the server's end or left hung
                for started in server.programs:
                    if isinstance(started, xsession.WindowManager):
                        started.close()
                    else:
                        started.kill()


def no_server_display():
    """A display number nothing listens on, by either socket."""
    for n in range(int(os.environ.get("TB77_XVFB_FIRST", "40")) + 199, 1, -1):
        taken = os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}")
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            taken = taken or probe.connect_ex(f"\0/tmp/.X11-unix/X{n}") == 0
        if not taken:
            return f":{n}"
    raise RuntimeError("no display number free")


def no_display(args, xvfb, home, rom, checks):
    """Each start ends by itself, quickly, rather than play on SDL's
    offscreen driver until killed.  Nothing is written: the data folder
    keeps only the settings planted in it, without a log or a lock."""
    env = window_env(xvfb, home)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    # The server is stopped before the start, so that the program's
    # connection waits for its set-up, and killed while it waits.
    starts = [("no DISPLAY", {}, None), ("a DISPLAY with no server", {"DISPLAY": no_server_display()}, None),
              ("a server that dies as the program connects", {"DISPLAY": xvfb.display}, xvfb),
              ("the x11 driver asked for with no DISPLAY", {"SDL_VIDEODRIVER": "x11"}, None),
              ("an empty SDL_VIDEODRIVER", {"SDL_VIDEODRIVER": ""}, None)]
    for what, extra, dying in starts:
        where = os.path.join(home, what.replace(" ", "-"))
        folder, planted = planted_settings(where)
        if dying:
            os.kill(dying.proc.pid, signal.SIGSTOP)
        proc = subprocess.Popen([args.program, "--rom", rom, "--version", "vantrele", "--no-menu"],
                                env=dict(env, HOME=where, XDG_DATA_HOME=os.path.join(where, ".local", "share"),
                                         **extra), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if dying:
            time.sleep(1)
            dying.kill()
        try:
            out, err = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, err = proc.communicate()
        ended_unsaved(checks, what, subprocess.CompletedProcess(proc.args, proc.returncode, out, err), "no display",
                      where, folder, planted)
        checks.equal(f"{what}: nothing written", sorted(os.listdir(folder)), ["settings.ini"])


def catches(pid, sig):
    """Whether the process has a handler of its own for sig."""
    try:
        with open(f"/proc/{pid}/status") as f:
            caught = next(line for line in f if line.startswith("SigCgt:"))
    except (OSError, StopIteration):
        return False
    return bool(int(caught.split()[1], 16) >> (sig - 1) & 1)


def start_signal(args, xvfb, home, rom, checks):
    """The server is stopped, so that the program's connection waits for its
    set-up: the signal comes once the program has taken it (or, where it
    never does, after a while), before SDL has started and before anything
    is written.  The start ends at once when the server answers."""
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        what = sig.name
        where = os.path.join(home, what)
        folder, planted = planted_settings(where)
        os.kill(xvfb.proc.pid, signal.SIGSTOP)
        try:
            proc, out = launch([args.program, "--windowed", "--rom", rom, "--no-menu"],
                               window_env(xvfb, where), where)
            deadline = time.time() + 30
            while not catches(proc.pid, sig) and proc.poll() is None and time.time() < deadline:
                time.sleep(0.002)
            # Into the connection's wait.
            time.sleep(0.5)
            proc.send_signal(sig)
            time.sleep(0.2)
        finally:
            os.kill(xvfb.proc.pid, signal.SIGCONT)
        code = ended(proc, f"{what}: the start went on", where, timeout=60)
        out.close()
        said = what_it_said(where)
        checks.equal(f"{what}: exit status", code, 0)
        checks.true(f"{what}: said", f"{what} before the window was shown" in said)
        checks.equal(f"{what}: nothing written", sorted(os.listdir(folder)), ["settings.ini"])
        with open(os.path.join(folder, "settings.ini")) as f:
            checks.equal(f"{what}: settings kept", f.read(), planted)
        if code != 0:
            print(said)


def on_terminal(command, env):
    """The program started on a terminal of its own, as its controlling
    process; what it says is read and dropped.  Closing the terminal
    (hang_up) sends it SIGHUP, as closing a terminal window does."""
    master, slave = pty.openpty()
    proc = subprocess.Popen(command, env=env, stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
                            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    hang_up = threading.Event()

    def drain():
        while not hang_up.is_set():
            try:
                if select.select([master], [], [], 0.2)[0]:
                    os.read(master, 65536)
            except OSError:  # the program's side closed
                time.sleep(0.2)
        os.close(master)
    reader = threading.Thread(target=drain, daemon=True)
    reader.start()

    def close():
        hang_up.set()
        reader.join()
    return proc, close


def hangup(args, xvfb, home, rom, checks):
    proc, hang_up = on_terminal([args.program, "--windowed", "--window", "640x480", "--rom", rom, "--no-menu"],
                                window_env(xvfb, home))
    try:
        wait_until(proc, home, lambda: "profile: loop" in log_text(home), "the game")
    finally:
        hang_up()
    code = ended(proc, "the program went on after its terminal closed")
    checks.equal("exit status", code, 0)
    checks.true("exit logged", "exit: " in log_text(home))
    data = saved_files(checks, home, rom)
    checks.equal("autosaves", len(glob.glob(os.path.join(data, "states", "vantrele-*", "autosave.fest"))), 1)
    # Started ignoring SIGHUP, as nohup starts it: the game plays on.
    where = os.path.join(home, "nohup")
    os.makedirs(where)
    proc = subprocess.Popen([args.program, "--rom", rom, "--no-menu"], env=dict(headless_env(where), FE_PROFILE="1"),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
    try:
        wait_until(proc, where, lambda: "profile: loop" in log_text(where), "the game under nohup")
        proc.send_signal(signal.SIGHUP)
        time.sleep(2)
        checks.true("under nohup: playing on after SIGHUP", proc.poll() is None)
    finally:
        proc.terminate()
        code = ended(proc, "under nohup: the game did not end on SIGTERM")
    checks.equal("under nohup: exit status on SIGTERM", code, 0)


def destroy_window(proc, env):
    """XDestroyWindow on the program's window, as `xdotool windowclose`
    does, from another client; searched for again while the program runs,
    as a search may find a window that is being replaced."""
    deadline = time.time() + 60
    while proc.poll() is None and time.time() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)], env=env,
                               capture_output=True, text=True).stdout.split()
        if found:
            subprocess.run(["xdotool", "windowclose", max(found, key=int)], env=env, capture_output=True)
        time.sleep(1)


def requested(folder, word):
    """Asks the program's preloaded x_requests for `word` at its next wait."""
    for name in ("took", "done", "held"):
        if os.path.exists(os.path.join(folder, name)):
            os.remove(os.path.join(folder, name))
    with open(os.path.join(folder, "ask.part"), "w") as f:
        f.write(word)
    os.rename(os.path.join(folder, "ask.part"), os.path.join(folder, "ask"))


def wait_for_file(proc, home, path, what, timeout=60):
    wait_until(proc, home, lambda: os.path.exists(path), what, timeout)


def the_window(proc, env):
    """The program's newest visible window (see destroy_window)."""
    deadline = time.time() + 60
    while proc.poll() is None and time.time() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)], env=env,
                               capture_output=True, text=True).stdout.split()
        if found:
            return max(found, key=int)
        time.sleep(0.2)
    raise RuntimeError("the program's window was not found")


def open_paused_menu(proc, where, env, folder):
    """Escape on the game's window until the Paused menu's first wait for
    events takes the request asked for: the game never waits."""
    for _ in range(5):
        window = the_window(proc, env)
        subprocess.run(["xdotool", "mousemove", "--window", window, "20", "20"], env=env, capture_output=True)
        subprocess.run(["xdotool", "windowfocus", window], env=env, capture_output=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "key", "Escape"], env=env, capture_output=True)
        deadline = time.time() + 15
        while time.time() < deadline and proc.poll() is None:
            if os.path.exists(os.path.join(folder, "took")):
                return
            time.sleep(0.1)
    raise RuntimeError(f"the Paused menu did not open\n{what_it_said(where)}")


def destroyed_in_paused_menu(proc, xvfb, where, env, folder, checks, what, request):
    """With the Paused menu open: failing requests that leave the window
    alone, on the window's own connection, are logged and the program goes
    on.  Then the main loop is held while another client destroys the
    window, and a request naming it goes out on a second connection of the
    program's, as SDL's wake-up event does while the menu waits: a client
    message ("send": BadWindow) or a drawable's question ("geometry":
    BadDrawable)."""
    requested(folder, "harmless")
    open_paused_menu(proc, where, env, folder)
    wait_for_file(proc, where, os.path.join(folder, "done"), "the harmless requests")
    time.sleep(0.5)
    checks.true(f"{what}: going on after errors that leave the window alone", proc.poll() is None)
    log = log_text(where)
    for error, on in (("BadWindow", "X_SendEvent"), ("BadColor", "X_ChangeWindowAttributes")):
        checks.true(f"{what}: {error} logged", re.search(rf"X error {error} \(.*\) on {on} .*; going on", log))
    requested(folder, f"hold {request}")
    wait_for_file(proc, where, os.path.join(folder, "held"), "the held main loop")
    window = the_window(proc, env)
    subprocess.run(["xdotool", "windowclose", window], env=env, capture_output=True)
    client = xsession.XClient(xvfb)
    try:
        deadline = time.time() + 30
        while client.exists(int(window)) and time.time() < deadline:
            time.sleep(0.1)
        checks.true(f"{what}: the window destroyed", not client.exists(int(window)))
    finally:
        client.close()
    with open(os.path.join(folder, "go.part"), "w") as f:
        f.write(window)
    os.rename(os.path.join(folder, "go.part"), os.path.join(folder, "go"))


def window_destroyed(args, xvfb, home, rom, checks):
    env = dict(os.environ, DISPLAY=xvfb.display)
    # The error that ends a run in the Paused menu, and how it is logged.
    gone = {"no manager": ("send", "BadWindow (invalid Window parameter) on X_SendEvent"),
            "openbox": ("geometry", "BadDrawable (invalid Pixmap or Window parameter) on X_GetGeometry")}
    for manager in ("no manager", "openbox"):
        if manager == "openbox":
            os.makedirs(os.path.join(home, "openbox"))
        wm = xsession.WindowManager(xvfb, os.path.join(home, "openbox")) if manager == "openbox" else None
        try:
            for paused in (False, True):
                what = f"{manager}, {'in the Paused menu' if paused else 'in a game'}"
                where = os.path.join(home, what.replace(" ", "-").replace(",", ""))
                folder = os.path.join(where, "requests")
                os.makedirs(folder)
                extra = {"TB77_X_REQUESTS": folder, "LD_PRELOAD": args.x_requests} if paused else {}
                proc, out = launch([args.program, "--windowed", "--window", "640x480", "--rom", rom, "--no-menu"],
                                   window_env(xvfb, where, **extra), where)
                try:
                    wait_until(proc, where, lambda: "profile: loop" in log_text(where), "the game")
                    if paused:
                        destroyed_in_paused_menu(proc, xvfb, where, env, folder, checks, what, gone[manager][0])
                    else:
                        destroy_window(proc, env)
                    code = ended(proc, "the program went on without its window", where)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                    out.close()
                checks.equal(f"{what}: exit status", code, DISPLAY_LOST)
                reason = "window lost: X error " + (gone[manager][1] if paused else "")
                checks.true(f"{what}: the reason logged", reason in log_text(where))
                data = saved_files(checks, where, rom)
                checks.equal(f"{what}: autosaves",
                             len(glob.glob(os.path.join(data, "states", "vantrele-*", "autosave.fest"))), 1)
        finally:
            if wm:
                wm.close()


def box_font(folder):
    """SDL's X11 message box asks for a medium normal 12-point ISO 8859-1
    font, which Xvfb's built-in fonts lack: a BDF font that matches (each
    glyph a bar, 9 pixels apart as in a desktop's 12-point fonts), served
    through a font path of its own."""
    name = "-misc-fixed-medium-r-normal--13-120-75-75-c-90-iso8859-1"
    lines = ["STARTFONT 2.1", f"FONT {name}", "SIZE 12 75 75", "FONTBOUNDINGBOX 7 13 0 -2",
             "STARTPROPERTIES 2", "FONT_ASCENT 11", "FONT_DESCENT 2", "ENDPROPERTIES", "CHARS 224"]
    for c in range(32, 256):
        lines += [f"STARTCHAR c{c}", f"ENCODING {c}", "SWIDTH 692 0", "DWIDTH 9 0", "BBX 7 13 0 -2", "BITMAP"]
        lines += ["00"] * 3 + ["7C" if c > 32 else "00"] * 7 + ["00"] * 3 + ["ENDCHAR"]
    os.makedirs(folder)
    with open(os.path.join(folder, "box.bdf"), "w") as f:
        f.write("\n".join(lines + ["ENDFONT"]) + "\n")
    with open(os.path.join(folder, "fonts.dir"), "w") as f:
        f.write(f"1\nbox.bdf {name}\n")
    return ["-fp", f"{folder},built-ins"]


def plant_autosave(args, home, rom):
    """A first, headless run of the game makes the data folder and names the
    set's states folder (after its NVRAM file); an earlier session's
    autosave is put there.  Its path."""
    run = subprocess.run([args.program, "--rom", rom, "--no-menu", "--frames", "600"], env=headless_env(home),
                         capture_output=True, text=True, timeout=300)
    if run.returncode != CORE_FATAL:
        raise RuntimeError(f"the headless run ended with {run.returncode}:\n{run.stderr}")
    nvram = glob.glob(os.path.join(xsession.data_folder(home), "nvram", "vantrele-*.nv"))
    if len(nvram) != 1:
        raise RuntimeError(f"expected one NVRAM file, found {nvram}")
    folder = os.path.join(xsession.data_folder(home), "states", os.path.basename(nvram[0])[:-3])
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "autosave.fest")
    with open(path, "wb") as f:
        f.write(EARLIER_AUTOSAVE)
    return path


def earlier_autosave_kept(checks, home, autosave):
    with open(autosave, "rb") as f:
        kept = f.read()
    checks.equal("earlier autosave", kept if kept == EARLIER_AUTOSAVE else f"{len(kept)} bytes {kept[:8]!r}...",
                 EARLIER_AUTOSAVE)
    checks.true("no backup of a stopped machine", not os.path.exists(autosave + ".bak"))
    checks.true("no autosave in the log", "autosaved to" not in log_text(home))


class BoxRun:
    """The game in a window (or the given run of the program) until its
    message box is up.  The box is shown by a child of the program: its pid
    is kept so that it is ended whatever happens to the program."""

    def __init__(self, args, xvfb, home, rom, window=("--windowed", "--window", "640x480"), launched=None):
        self.env = dict(os.environ, DISPLAY=xvfb.display)
        self.children = set()
        self.proc, self.out = launched or start(args.program, xvfb, home, rom, window)
        wait_until(self.proc, home, lambda: self.box() is not None, "the message box")
        self.note_children()

    def box(self):
        """The box's id, position and size (xdotool does not see its UTF-8
        name)."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True, text=True).stdout
        m = re.search(r'(0x[0-9a-f]+) "Vantrelle Recomp": \(\)\s+(\d+)x(\d+)[+-]+\d+[+-]+\d+\s+\+?(-?\d+)\+?(-?\d+)',
                      tree)
        return (m.group(1), int(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5))) if m else None

    def settled_box(self):
        """The box once it stands still: it may still be placed while it
        maps."""
        found, last = self.box(), None
        for _ in range(20):
            if found == last:
                break
            time.sleep(0.25)
            last, found = found, self.box()
        return found

    def note_children(self):
        self.children |= children_of(self.proc.pid)

    def children_alive(self):
        alive = []
        for pid in self.children:
            try:
                with open(f"/proc/{pid}/stat") as f:
                    if f.read().rsplit(")", 1)[1].split()[0] != "Z":
                        alive.append(pid)
            except OSError:
                pass
        return alive

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for pid in self.children_alive():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.out.close()


def fatal_box(args, xvfb, home, rom, checks):
    autosave = plant_autosave(args, home, rom)
    run = BoxRun(args, xvfb, home, rom)
    try:
        checks.true("reason logged before the box", "core: fatal error: SH3_TOCR_TSTR_ADDR" in log_text(home))
        checks.true("whole reason in one log line",
                    "core: fatal error: SH3_TOCR_TSTR_ADDR unused bits accessed (write); the game cannot go on\n"
                    in log_text(home))
        found = run.settled_box()
        if found:
            _, w, h, x, y = found
            screen_w, screen_h = (int(v) for v in xvfb.screen.split("x"))
            print(f"box {w}x{h} at {x},{y}")
            checks.true(f"box {w}x{h}+{x}+{y} inside the {xvfb.screen} screen",
                        0 <= x and x + w <= screen_w and 0 <= y and y + h <= screen_h)
            if args.screenshot:
                subprocess.run(["import", "-window", "root", args.screenshot], env=run.env, capture_output=True,
                               timeout=60)
        # Its one button sits centred along the bottom.  The box is found
        # again for each try: it may be replaced while it maps.
        deadline = time.time() + 60
        while run.proc.poll() is None and time.time() < deadline:
            found = run.box()
            if found:
                window, w, h = found[:3]
                for y in (h - 20, h - 28, h - 14):
                    subprocess.run(["xdotool", "mousemove", "--window", window, str(w // 2), str(y), "click", "1"],
                                   env=run.env, capture_output=True)
                    time.sleep(0.3)
            time.sleep(1.0)
        code = ended(run.proc, "the message box did not close", home, timeout=10)
    finally:
        run.close()
    checks.equal("exit status", code, CORE_FATAL)
    saved_files(checks, home, rom)
    earlier_autosave_kept(checks, home, autosave)


def fatal_display_loss(args, xvfb, home, rom, checks):
    autosave = plant_autosave(args, home, rom)
    run = BoxRun(args, xvfb, home, rom)
    try:
        xvfb.kill()
        code = ended(run.proc, "the program went on without its display", home)
    finally:
        run.close()
    checks.equal("exit status", code, CORE_FATAL)
    checks.equal("log lines naming the loss", log_text(home).count("display connection lost"), 1)
    saved_files(checks, home, rom)
    earlier_autosave_kept(checks, home, autosave)


def fatal_kill(args, xvfb, home, rom, checks):
    run = BoxRun(args, xvfb, home, rom)
    try:
        checks.true("the box is shown by a child", run.children)
        # Until then the program holds its data folder: an unattended second
        # start is refused, and says so without a box that nobody closes.
        env = dict(headless_env(home), DISPLAY=xvfb.display, SDL_VIDEODRIVER="x11")
        try:
            second = subprocess.run([args.program, "--windowed", "--rom", rom, "--no-menu", "--frames", "5"], env=env,
                                    capture_output=True, text=True, timeout=60)
            checks.equal("a second start under the box", second.returncode, 1)
            checks.true("the second start is refused", "already running" in second.stderr)
        except subprocess.TimeoutExpired:
            checks.true("the second start ends by itself", False)
        run.proc.kill()
        run.proc.wait()
        gone(checks, "killed under the fatal box", run)
        again = subprocess.run([args.program, "--rom", rom, "--no-menu", "--frames", "5"], env=headless_env(home),
                               capture_output=True, text=True, timeout=300)
    finally:
        run.close()
    checks.equal("a new start's status", again.returncode, 0)
    checks.true("a new start is not refused", "already running" not in again.stderr)


# SDL's box background, where no text or button is drawn.
BOX_BACKGROUND = (56, 54, 53)
# Sixty columns of the box font (9 pixels apart) and the box's margins.
BOX_WIDTH_MOST = 60 * 9 + 60


def box_shown_whole(checks, what, run, xvfb, home):
    """The box lies inside the screen, in lines of at most 60 columns, and
    nothing covers it: its corners show on a capture of the whole screen."""
    found = run.settled_box()
    if not found:
        checks.true(f"{what}: the box stays up", False)
        return
    _, w, h, x, y = found
    screen_w, screen_h = (int(v) for v in xvfb.screen.split("x"))
    print(f"{what}: box {w}x{h} at {x},{y}")
    checks.true(f"{what}: box {w}x{h}+{x}+{y} inside the {xvfb.screen} screen",
                0 <= x and x + w <= screen_w and 0 <= y and y + h <= screen_h)
    checks.true(f"{what}: box {w} pixels wide, at most {BOX_WIDTH_MOST}", w <= BOX_WIDTH_MOST)
    from PIL import Image
    shot = os.path.join(home, "screen.png")
    try:
        subprocess.run(["import", "-window", "root", shot], env=run.env, capture_output=True, timeout=60)
        image = Image.open(shot).convert("RGB")
    except (OSError, subprocess.TimeoutExpired) as e:
        checks.true(f"{what}: a capture of the screen ({e})", False)
        return
    corners = [(x + dx, y + dy) for dy in (4, h - 5) for dx in (4, w - 5)]
    seen = [image.getpixel(p) if 0 <= p[0] < image.width and 0 <= p[1] < image.height else "off the screen"
            for p in corners]
    checks.equal(f"{what}: the box's corners on the screen", seen, [BOX_BACKGROUND] * 4)


def gone(checks, what, run):
    """The box's processes end with the program."""
    checks.true(f"{what}: the box is shown by a child", run.children)
    deadline = time.time() + 30
    while run.children_alive() and time.time() < deadline:
        time.sleep(0.2)
    checks.equal(f"{what}: box processes left", run.children_alive(), [])


def ended_by(checks, what, run, sig, status):
    """The signal sent under the box ends the program with the box's status,
    and the box with it."""
    sent = time.time()
    run.proc.send_signal(sig)
    try:
        code = run.proc.wait(30)
    except subprocess.TimeoutExpired:
        code = "still running"
    print(f"{what}: {sig.name} answered in {time.time() - sent:.2f} s")
    checks.equal(f"{what}: status after {sig.name}", code, status)
    gone(checks, what, run)


def box_parent_pid(run):
    """The process whose window the box is a transient of (None: the box
    has no parent)."""
    found = run.settled_box()
    said = subprocess.run(["xprop", "-id", found[0], "WM_TRANSIENT_FOR"], env=run.env, capture_output=True,
                          text=True).stdout if found else ""
    parent = re.search(r"window id # (0x[0-9a-f]+)", said)
    if not parent:
        return None
    said = subprocess.run(["xprop", "-id", parent.group(1), "_NET_WM_PID"], env=run.env, capture_output=True,
                          text=True).stdout
    pid = re.search(r"= (\d+)", said)
    return int(pid.group(1)) if pid else "a window of no process"


def fatal_under_signal(args, xvfb, home, rom, checks, autosave, what, window, sig, parented, placed=True):
    """The fatal box, the game's window's transient where a window manager
    runs (parented), placed whole on the screen where someone places it:
    the program without a manager, a manager that places what it manages."""
    run = BoxRun(args, xvfb, home, rom, window)
    try:
        checks.equal(f"{what}: the box's parent", box_parent_pid(run), run.proc.pid if parented else None)
        if placed:
            box_shown_whole(checks, what, run, xvfb, home)
        ended_by(checks, what, run, sig, CORE_FATAL)
    finally:
        run.close()
    saved_files(checks, home, rom)
    earlier_autosave_kept(checks, home, autosave)


def refusals(args, xvfb, home, checks, manager, kill):
    """The boxes of a refused start: a second copy (no --frames) on the data
    folder a first copy holds, and a data folder that cannot be made.  The
    first copy sits in its menu, headless."""
    log = os.path.join(xsession.data_folder(home), "frontend.log")
    os.remove(log)
    holder = subprocess.Popen([args.program], env=headless_env(home), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    try:
        wait_until(holder, home, lambda: "starting; data folder" in log_text(home), "the first copy")
        for sig in [signal.SIGTERM] + ([signal.SIGHUP, signal.SIGKILL] if kill else []):
            what = f"{manager}, a second copy"
            run = BoxRun(args, xvfb, home, None, launched=launch([args.program, "--windowed"],
                                                                 window_env(xvfb, home), home))
            try:
                box_shown_whole(checks, what, run, xvfb, home)
                if sig == signal.SIGKILL:
                    run.proc.kill()
                    run.proc.wait()
                    gone(checks, f"{what} killed", run)
                else:
                    ended_by(checks, what, run, sig, 1)
            finally:
                run.close()
    finally:
        holder.terminate()
        ended(holder, "the first copy did not end")
    blocker = os.path.join(home, "a file")
    open(blocker, "w").close()
    what = f"{manager}, no data folder"
    env = window_env(xvfb, home, XDG_DATA_HOME=os.path.join(blocker, "share"))
    run = BoxRun(args, xvfb, home, None, launched=launch([args.program, "--windowed"], env, home))
    try:
        box_shown_whole(checks, what, run, xvfb, home)
        ended_by(checks, what, run, signal.SIGINT, 1)
    finally:
        run.close()
    checks.true(f"{what}: the file in its way kept", os.path.isfile(blocker))


class BareManager:
    """A window manager that does not frame windows, as dwm, xmonad or bspwm
    run, reduced to naming itself: a window of its own names itself in
    _NET_SUPPORTING_WM_CHECK, and the root names it.  Nothing is placed or
    stacked.  Once it ends (end), the root's name is left naming a window
    that is gone, as a manager that ended may leave it: a connection of its
    own keeps the server from resetting, which would clear the name."""

    def __init__(self, xvfb):
        x11 = self.x11 = xsession.xlib()
        self.keeper = x11.XOpenDisplay(xvfb.display.encode())
        self.display = x11.XOpenDisplay(xvfb.display.encode())
        if not self.keeper or not self.display:
            self.close()
            raise RuntimeError(f"no connection to {xvfb.display}")
        root = x11.XDefaultRootWindow(self.display)
        own = ctypes.c_ulong(x11.XCreateSimpleWindow(self.display, root, 0, 0, 1, 1, 0, 0, 0))
        check = x11.XInternAtom(self.display, b"_NET_SUPPORTING_WM_CHECK", 0)
        replace = 0  # PropModeReplace
        for named in (own.value, root):
            x11.XChangeProperty(self.display, named, check, xsession.XA_WINDOW, 32, replace, ctypes.byref(own), 1)
        x11.XSync(self.display, 0)

    def end(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None

    def close(self):
        self.end()
        if self.keeper:
            self.x11.XCloseDisplay(self.keeper)
            self.keeper = None


def boxes(args, xvfb, home, rom, checks):
    autosave = plant_autosave(args, home, rom)
    # A 480x640 window is centred at x=272: a box placed at twice that ends
    # past the screen's right edge.
    tall = ("--windowed", "--window", "480x640")
    fatal_under_signal(args, xvfb, home, rom, checks, autosave, "no manager, fatal, window", tall, signal.SIGTERM,
                       parented=False)
    fatal_under_signal(args, xvfb, home, rom, checks, autosave, "no manager, fatal, fullscreen", ("--fullscreen",),
                       signal.SIGINT, parented=False)
    refusals(args, xvfb, home, checks, "no manager", kill=True)
    # A manager is asked for, not guessed from a frame: one that does not
    # frame windows gets the box as the game's transient to place and keep
    # in front; the name of one that ended counts for none.
    bare = BareManager(xvfb)
    try:
        fatal_under_signal(args, xvfb, home, rom, checks, autosave, "bare manager, fatal, fullscreen",
                           ("--fullscreen",), signal.SIGTERM, parented=True, placed=False)
        bare.end()
        fatal_under_signal(args, xvfb, home, rom, checks, autosave, "a gone manager's name, fatal, window", tall,
                           signal.SIGTERM, parented=False)
    finally:
        bare.close()
    # openbox counts as started only once it manages a window: the gone
    # manager's name is still on the root, and the game started on it would
    # map its window as openbox starts.
    client = xsession.XClient(xvfb)
    try:
        checks.true("a gone manager's name left on the root", client.named(client.root) and not client.manager())
        manager = xsession.WindowManager(xvfb, home)
        checks.true("openbox names itself once started", client.manager())
    finally:
        client.close()
    try:
        fatal_under_signal(args, xvfb, home, rom, checks, autosave, "openbox, fatal, window", tall, signal.SIGINT,
                           parented=True)
        fatal_under_signal(args, xvfb, home, rom, checks, autosave, "openbox, fatal, fullscreen", ("--fullscreen",),
                           signal.SIGTERM, parented=True)
        refusals(args, xvfb, home, checks, "openbox", kill=False)
    finally:
        manager.close()


def main():
    cases = {"display-loss": display_loss, "display-kills": display_kills, "no-display": no_display,
             "start-signal": start_signal, "hangup": hangup,
             "window-destroyed": window_destroyed, "fatal-box": fatal_box, "fatal-display-loss": fatal_display_loss,
             "fatal-kill": fatal_kill, "boxes": boxes}

    def add(ap):
        ap.add_argument("--case", choices=cases, required=True)
        ap.add_argument("--screenshot", help="fatal-box: a PNG of the screen with the box up")
        ap.add_argument("--x-requests", help="window-destroyed: x_requests.cpp's library, preloaded")

    args = xsession.game_arguments(add)
    boxed = args.case in ("fatal-box", "fatal-display-loss", "fatal-kill", "boxes")
    managed = args.case in ("boxes", "window-destroyed", "display-kills")
    for tool in ["xwininfo"] * boxed + ["openbox", "xprop"] * managed:
        if not shutil.which(tool):
            print(f"skipped: {tool} missing")
            sys.exit(xsession.SKIP)

    home = tempfile.mkdtemp(prefix="tb77-last-words-")
    xvfb = None
    try:
        rom = os.path.join(home, "vantrele.zip")
        subprocess.run([args.mkromset, "--zip", "--program", args.game_program, "vantrele", rom], check=True)
        # The box on the smallest screen it must fit.
        xvfb = xsession.Xvfb(screen="1024x768", args=box_font(os.path.join(home, "fonts"))) if boxed else xsession.Xvfb()
        checks = xsession.Checks()
        cases[args.case](args, xvfb, home, rom, checks)
        checks.finish()
    finally:
        if xvfb and xvfb.proc.poll() is None:
            xvfb.close()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
