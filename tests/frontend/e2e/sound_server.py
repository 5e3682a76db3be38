#!/usr/bin/env python3
"""The sound server going and coming back under a running game, on a real
PulseAudio server with null sinks in a runtime folder of the test's own; what
reaches a sink is recorded from its monitor with parec.

Run 1: the server killed (kill -9) and started again: sound before; the
game going on meanwhile (its frame rate logged while the device is lost);
sound again within a few seconds of the server's return; the loss and the
return said once each in the log (and so in a toast); the exit line counts
the time without a device; status 0.
Run 2: a device named in the settings that is not there: the default plays;
the named one plugged in (a sink loaded) is taken, unplugged the default
plays again, plugged in once more it is taken again; status 0."""
import argparse
import array
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
LOST = "Audio device lost; the game plays on silently until it is back"
STALLED = "Audio device stopped taking sound; the game plays on silently until it is back"
BACK = "Audio device back: "
NAMED = "Headset"  # the second sink's description, which SDL names it by
# The server's return to sound on its sink: a try every 2 s and the time a
# loaded machine takes to open the device and to fill it.
RETURN_SECONDS = 10


class Run:
    """Everything a run started, ended in reverse order whatever happens."""

    def __init__(self, home):
        self.home = home
        self.runtime = os.path.join(home, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        conf = os.path.join(home, "client.conf")
        with open(conf, "w") as f:
            f.write("autospawn = no\n")  # a client never starts a server of its own
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("PULSE")}
        self.env.update(HOME=home, XDG_RUNTIME_DIR=self.runtime, PULSE_RUNTIME_PATH=os.path.join(self.runtime, "pulse"),
                        PULSE_CLIENTCONFIG=conf, PULSE_SERVER="unix:" + os.path.join(self.runtime, "pulse", "native"))
        self.env.pop("XDG_CONFIG_HOME", None)
        self.started = []
        self.server = None
        self.recordings = 0

    def start(self, args, **kw):
        p = subprocess.Popen(args, env=kw.pop("env", self.env), stdin=subprocess.DEVNULL, **kw)
        self.started.append(p)
        return p

    def pactl(self, *args, check=True):
        return subprocess.run(["pactl", *args], env=self.env, capture_output=True, text=True, timeout=60,
                              check=check)

    def start_server(self):
        log = open(os.path.join(self.home, "pulseaudio.log"), "a")
        self.server = self.start(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                  "-L", "module-native-protocol-unix",
                                  "-L", "module-null-sink sink_name=main sink_properties=device.description=Main"],
                                 stdout=log, stderr=log)
        deadline = time.time() + 60
        while time.time() < deadline:
            if self.server.poll() is not None:
                raise RuntimeError(f"pulseaudio ended with {self.server.returncode}")
            if self.pactl("info", check=False).returncode == 0:
                return
            time.sleep(0.1)
        raise RuntimeError("pulseaudio did not answer within 60 s")

    def ensure_server(self):
        if self.server is None or self.server.poll() is not None:
            self.start_server()

    def kill_server(self):
        self.server.send_signal(signal.SIGKILL)
        self.server.wait()

    def record(self, sink):
        """parec on the sink's monitor, writing raw 48000 Hz s16 stereo."""
        self.recordings += 1
        path = os.path.join(self.home, f"{sink}-{self.recordings}.raw")
        out = open(path, "wb")
        self.start(["parec", "-d", sink + ".monitor", "--raw", "--format=s16le", "--channels=2", "--rate=48000"],
                   stdout=out, stderr=subprocess.DEVNULL)
        return path

    def close(self):
        for p in reversed(self.started):
            if p.poll() is None:
                p.send_signal(signal.SIGKILL)
            p.wait()


def sounding(path):
    """Samples of the recording that are not silent."""
    samples = array.array("h")
    with open(path, "rb") as f:
        data = f.read()
    samples.frombytes(data[:len(data) // 2 * 2])
    return sum(1 for s in samples if s)


def wait_until(what, test, timeout, proc=None):
    """Seconds until test() holds; raises when it does not within timeout or
    the program ends first."""
    start = time.time()
    while time.time() - start < timeout:
        if test():
            return time.time() - start
        if proc is not None and proc.poll() is not None:
            raise RuntimeError(f"the program ended ({proc.returncode}) before {what}")
        time.sleep(0.1)
    raise RuntimeError(f"no {what} within {timeout} s")


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def lines_after(text, start):
    """Lines of the log text from the line holding start on."""
    at = text.find(start)
    return text[at:] if at >= 0 else ""


def data_folder(home):
    folder = os.path.join(home, ".local", "share", "Harrowmist", "Vantrelle Recomp")
    os.makedirs(folder, exist_ok=True)
    return folder


def start_program(run, args, rom, log_name, device="", driver="pulseaudio"):
    """The game on the run's server; driver None leaves SDL to choose."""
    with open(os.path.join(data_folder(run.home), "settings.ini"), "w") as f:
        f.write(f"[audio]\nlatency_ms=100\ndevice={device}\n")
    log = open(os.path.join(run.home, log_name), "w")
    env = dict(run.env, SDL_VIDEODRIVER="dummy", FE_PROFILE="1",
               XDG_DATA_HOME=os.path.join(run.home, ".local", "share"))
    env.pop("SDL_AUDIODRIVER", None)
    if driver:
        env["SDL_AUDIODRIVER"] = driver
    return run.start([args.program, "--rom", rom, "--no-menu"], env=env, stdout=log, stderr=log), log.name


def stop_program(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        return proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        return proc.wait()


def game_rates(text):
    """The frame rates of the game's profile lines."""
    return [float(r) for r in re.findall(r"profile: loop .*, fps ([0-9.]+)", text)]


def sound_comes(run, proc, what, checks):
    """The main sink sounds within RETURN_SECONDS from now."""
    after = run.record("main")
    took = wait_until(f"sound {what}", lambda: sounding(after) > 4800, 60, proc)
    print(f"sound {took:.1f} s {what}")
    checks.true(f"sound within {RETURN_SECONDS} s {what}", took <= RETURN_SECONDS)


def server_comes_back(run, args, rom, checks):
    run.ensure_server()
    before = run.record("main")
    proc, log = start_program(run, args, rom, "restart.log")
    wait_until("sound before", lambda: sounding(before) > 4800, 120, proc)
    checks.true("before: the game sounds", True)

    run.kill_server()
    killed = time.time()
    wait_until("word of the loss", lambda: LOST in read(log), 30, proc)
    # The game plays on: a few more seconds of frames, their rate logged.
    time.sleep(4)
    during = lines_after(read(log), LOST)
    rates = game_rates(during)
    print(f"during: game rates {rates}")
    checks.true("during: the game goes on (frames logged)", any(r > 0 for r in rates))
    checks.true("during: no word of a return", BACK not in during)

    run.start_server()
    print(f"after: {time.time() - killed:.1f} s without the server")
    sound_comes(run, proc, "after the server's return", checks)
    checks.equal("exit status", stop_program(proc), 0)

    text = read(log)
    checks.equal("the loss said once", text.count(LOST), 1)
    checks.equal("the tries that failed not logged", text.count("audio disabled"), 0)
    checks.equal("the return said once", text.count(BACK + "system default"), 1)
    m = re.search(r"exit: \d+ frames, \d+ audio underruns, \d+ drops, ([0-9.]+) s without an audio device", text)
    checks.true("the exit line counts the time without a device", m)
    if m:
        checks.true(f"the time without a device ({m.group(1)} s) is the outage's", float(m.group(1)) >= 3.0)


def server_comes_late(run, args, rom, checks):
    """The game started before the server, SDL left to choose its driver:
    it falls back (to ALSA), and the sound comes once the server does."""
    proc, log = start_program(run, args, rom, "late.log", driver=None)
    wait_until("word of no device", lambda: "audio disabled" in read(log), 60, proc)
    time.sleep(3)
    run.start_server()
    sound_comes(run, proc, "after the late server came", checks)
    checks.equal("late server: exit status", stop_program(proc), 0)
    text = read(log)
    checks.equal("late server: the loss said once", text.count(LOST), 1)
    checks.equal("late server: the return said once", text.count(BACK + "system default"), 1)


def server_hangs(run, args, rom, checks):
    """The server stopped (SIGSTOP) under the game and let go again: the
    game goes on meanwhile, and the sound comes back."""
    run.ensure_server()
    before = run.record("main")
    proc, log = start_program(run, args, rom, "hang.log")
    wait_until("sound before the hang", lambda: sounding(before) > 4800, 120, proc)
    run.server.send_signal(signal.SIGSTOP)
    try:
        wait_until("word of the stall", lambda: STALLED in read(log), 30, proc)
        # Long enough for a profile line (every 120 frames) on two busy cores.
        time.sleep(10)
        during = lines_after(read(log), STALLED)
    finally:
        run.server.send_signal(signal.SIGCONT)
    rates = game_rates(during)
    print(f"hang: game rates {rates}")
    checks.true("hang: the game goes on (frames logged)", rates and all(r > 0 for r in rates))
    sound_comes(run, proc, "after the hung server went on", checks)
    checks.equal("hang: exit status", stop_program(proc), 0)
    checks.equal("hang: the stall said once", read(log).count(STALLED), 1)


def named_device_returns(run, args, rom, checks):
    run.ensure_server()
    proc, log = start_program(run, args, rom, "named.log", device=NAMED)
    main = run.record("main")
    wait_until("sound on the default", lambda: sounding(main) > 4800, 120, proc)
    checks.true("the named device missing: its word in the log",
                f"audio device '{NAMED}' unavailable" in read(log))

    def plug_in():
        return run.pactl("load-module", "module-null-sink", "sink_name=headset",
                         f"sink_properties=device.description={NAMED}").stdout.strip()

    for turn in (1, 2):
        module = plug_in()
        headset = run.record("headset")
        wait_until(f"the named device taken ({turn})", lambda: read(log).count(BACK + NAMED) == turn, 30, proc)
        wait_until(f"sound on the named device ({turn})", lambda: sounding(headset) > 4800, 60, proc)
        checks.true(f"plugged in ({turn}): the named device sounds", True)
        if turn == 2:
            break
        run.pactl("unload-module", module)
        main = run.record("main")
        wait_until("the default again", lambda: read(log).count(BACK + "system default") == 1, 30, proc)
        wait_until("sound on the default again", lambda: sounding(main) > 4800, 60, proc)
        checks.true("unplugged: the default sounds", True)
    checks.equal("named run's exit status", stop_program(proc), 0)
    text = read(log)
    checks.equal("named run: each loss said once", text.count(LOST), 1)
    checks.equal("named run: the named device missing said once", text.count(f"audio device '{NAMED}' unavailable"), 1)


def arguments():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--sound-set", required=True)
    ap.add_argument("--game-program", required=True)
    ap.add_argument("--keep", action="store_true")
    return ap.parse_args()


def require(tools, packages):
    """Skips, naming the tool missing and the packages tools/deps.sh
    installs, or fails where TB77_SOUND_SERVER=required."""
    for tool in tools:
        if not shutil.which(tool):
            why = f"{tool} missing (tools/deps.sh installs {packages})"
            if os.environ.get("TB77_SOUND_SERVER") == "required":
                print(f"failed: {why}; TB77_SOUND_SERVER=required")
                sys.exit(1)
            print(f"skipped: {why}")
            sys.exit(SKIP)


def finish(args, home, logs, checks):
    """Shows the logs' last lines of a run that failed, then removes the
    home (kept with --keep)."""
    if checks.failures:
        for name in logs:
            path = os.path.join(home, name)
            if os.path.exists(path):
                print(f"--- {name} (last lines)")
                print("".join(read(path).splitlines(True)[-40:]))
    if args.keep:
        print(f"files kept in {home}")
    else:
        shutil.rmtree(home, ignore_errors=True)
    checks.finish()


def main():
    args = arguments()
    # Four ways of losing the sound are caught by this test alone: a whole
    # run (tools/test.sh, after tools/deps.sh has installed pulseaudio and
    # pulseaudio-utils) asks for it, and fails where it cannot run.
    require(("pulseaudio", "parec", "pactl"), "pulseaudio and pulseaudio-utils")

    home = tempfile.mkdtemp(prefix="fe-sound-server-")
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import xsession  # noqa: E402
    checks = xsession.Checks()
    rom = os.path.join(home, "vantrele.zip")
    subprocess.run([args.sound_set, args.game_program, rom], check=True)
    run = Run(home)
    try:
        server_comes_late(run, args, rom, checks)
        server_comes_back(run, args, rom, checks)
        server_hangs(run, args, rom, checks)
        named_device_returns(run, args, rom, checks)
    except RuntimeError as e:
        checks.true(str(e), False)
    finally:
        run.close()
    finish(args, home, ("late.log", "restart.log", "hang.log", "named.log", "pulseaudio.log"), checks)


if __name__ == "__main__":
    main()
