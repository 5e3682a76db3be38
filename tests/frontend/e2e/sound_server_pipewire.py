#!/usr/bin/env python3
"""The sound server going and coming back under a running game on SDL's
PipeWire driver, which tells of no removal when its server goes: a real
PipeWire server (with WirePlumber, pipewire-pulse where installed, and a
session bus of its own) in a runtime folder of the test's own, a null sink
in its configuration, what reaches the sink recorded from its monitor with
pw-record.

Runs 1 and 2: the servers killed (SIGTERM, then SIGKILL) and started again
8 s later: sound before; the loss said once and no return while the servers
are away; on their return a stream of the program's own on the new server,
sound on the sink within a few seconds, the return said once; drops not
counted for the time without a device; status 0.
Run 3: the game started before the servers: sound once they come."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sound_server as common  # noqa: E402
import xsession  # noqa: E402

AWAY_SECONDS = 8
SINK = """context.objects = [
  { factory = adapter
    args = {
      factory.name = support.null-audio-sink
      node.name = "main"
      node.description = "Main"
      media.class = "Audio/Sink"
      audio.position = [ FL FR ]
      object.linger = true
    }
  }
]
"""
# WirePlumber leaves the machine's own devices alone: the null sink is the
# only one, and so the default.
NO_DEVICES = {
    "main.lua.d": "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n",
    "bluetooth.lua.d": "bluez_monitor.enabled = false\n",
}
# The PipeWire session; pipewire-pulse is the part a user has and SDL's
# driver does not need.
SERVERS = ("pipewire", "wireplumber")
TOOLS = ("dbus-daemon", "pw-record", "pw-cli")


class Run(common.Run):
    """The session bus lives through the run as a login's does; the servers
    go and come under it."""

    def __init__(self, home):
        self.home = home
        self.runtime = os.path.join(home, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        configs = {os.path.join("pipewire", "pipewire.conf.d", "main-sink.conf"): SINK}
        configs.update({os.path.join("wireplumber", d, "51-no-devices.lua"): t for d, t in NO_DEVICES.items()})
        for name, text in configs.items():
            path = os.path.join(home, ".config", name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        bus = "unix:path=" + os.path.join(self.runtime, "bus")
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("PULSE", "PIPEWIRE", "XDG_", "DBUS_"))}
        # A pulse client finds no server but this run's.
        self.env.update(HOME=home, XDG_RUNTIME_DIR=self.runtime, DBUS_SESSION_BUS_ADDRESS=bus,
                        PULSE_SERVER="unix:" + os.path.join(self.runtime, "pulse", "native"))
        self.started = []
        self.servers = []
        self.recordings = 0
        self.log = open(os.path.join(home, "servers.log"), "a")
        self.start(["dbus-daemon", "--session", "--address=" + bus, "--nofork", "--nopidfile"],
                   stdout=self.log, stderr=self.log)
        common.wait_until("the session bus", lambda: os.path.exists(os.path.join(self.runtime, "bus")), 30)

    def pw_cli(self, *args):
        return subprocess.run(["pw-cli", *args], env=self.env, capture_output=True, text=True, timeout=60).stdout

    def answers(self):
        return subprocess.run(["pw-cli", "info", "0"], env=self.env, capture_output=True,
                              timeout=60).returncode == 0

    def start_servers(self):
        names = SERVERS + (("pipewire-pulse",) if shutil.which("pipewire-pulse") else ())
        for name in names:
            self.servers.append(self.start([name], stdout=self.log, stderr=self.log))
            if name == "pipewire":
                # Not its socket's file: a server killed leaves it behind.
                common.wait_until("pipewire's answer", lambda: self.answers(), 60)
        # WirePlumber links the streams to the sink: a recording started
        # before it has come would wait unlinked.
        common.wait_until("the sink and WirePlumber", lambda: self.ready(), 60)

    def ready(self):
        for p in self.servers:
            if p.poll() is not None:
                raise RuntimeError(f"{p.args[0]} ended with {p.returncode}")
        clients = self.pw_cli("ls", "Client")
        return '"WirePlumber"' in clients and 'node.name = "main"' in self.pw_cli("ls", "Node")

    def ensure_server(self):
        if not self.servers:
            self.start_servers()

    def kill_servers(self, sig):
        for p in reversed(self.servers):
            p.send_signal(sig)
        for p in self.servers:
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.servers = []

    def record(self, sink):
        """pw-record on the sink's monitor: a WAV file of 48000 Hz s16 stereo."""
        self.recordings += 1
        path = os.path.join(self.home, f"{sink}-{self.recordings}.wav")
        open(path, "wb").close()  # read before pw-record has made it
        self.start(["pw-record", "--target", sink, "-P", "stream.capture.sink=true", "--format", "s16",
                    "--rate", "48000", "--channels", "2", path], stdout=self.log, stderr=self.log)
        return path

    def program_streams(self):
        """The playback streams on the server: the program's alone."""
        return self.pw_cli("ls", "Node").count('media.class = "Stream/Output/Audio"')


def lost_in(text):
    """Whether the log text ends in a loss not yet over."""
    said = [m.group(0) for m in re.finditer("|".join(map(re.escape, (common.LOST, common.STALLED, common.BACK))), text)]
    return bool(said) and said[-1] != common.BACK


def exit_drops(text):
    m = re.search(r"exit: \d+ frames, \d+ audio underruns, (\d+) drops", text)
    return int(m.group(1)) if m else None


def servers_come_back(run, args, rom, sig, checks):
    name = signal.Signals(sig).name
    run.ensure_server()
    before = run.record("main")
    proc, log = common.start_program(run, args, rom, f"{name}.log", driver="pipewire")
    common.wait_until(f"{name}: sound before", lambda: common.sounding(before) > 4800, 120, proc)
    checks.true(f"{name}: before: the game sounds", True)

    # On two busy cores WirePlumber may link a new stream more than 2 s
    # late, which the program takes for a stall and mends with a try: the
    # servers go while the game plays, and what is said from then on counts.
    common.wait_until(f"{name}: playing before the kill", lambda: not lost_in(common.read(log)), 30, proc)
    at_kill = len(common.read(log))
    run.kill_servers(sig)
    killed = time.time()
    common.wait_until(f"{name}: word of the loss", lambda: lost_in(common.read(log)[at_kill:]), 30, proc)
    time.sleep(max(0.0, AWAY_SECONDS - (time.time() - killed)))
    checks.true(f"{name}: away: no word of a return", common.BACK not in common.read(log)[at_kill:])

    run.start_servers()
    print(f"{name}: {time.time() - killed:.1f} s without the servers")
    common.sound_comes(run, proc, f"{name}: after the servers' return", checks)
    checks.equal(f"{name}: a stream of the program's on the new server", run.program_streams(), 1)
    checks.equal(f"{name}: exit status", common.stop_program(proc), 0)

    text = common.read(log)
    after = text[at_kill:]
    checks.equal(f"{name}: the loss said once", after.count(common.STALLED) + after.count(common.LOST), 1)
    checks.equal(f"{name}: the return said once", after.count(common.BACK + "system default"), 1)
    drops = exit_drops(text)
    print(f"{name}: {drops} drops at exit")
    # The cap turns away what a device that takes nothing is given; that is
    # its silence, not a drop.  A loaded machine may drop a few in play.
    checks.true(f"{name}: drops not counted while the servers were away", drops is not None and drops <= 5)


def servers_come_late(run, args, rom, checks):
    if run.servers:
        run.kill_servers(signal.SIGTERM)
    proc, log = common.start_program(run, args, rom, "late.log", driver="pipewire")
    common.wait_until("late: word of no device", lambda: "audio disabled" in common.read(log), 60, proc)
    time.sleep(3)
    run.start_servers()
    common.sound_comes(run, proc, "late: after the servers came", checks)
    checks.equal("late: exit status", common.stop_program(proc), 0)
    text = common.read(log)
    checks.equal("late: the loss said once", text.count(common.LOST), 1)
    checks.equal("late: the return said once", text.count(common.BACK + "system default"), 1)


def main():
    args = common.arguments()
    # The PipeWire driver's loss is caught by this test alone: a whole run
    # (tools/test.sh, after tools/deps.sh has installed pipewire, wireplumber
    # and dbus-daemon) asks for it, and fails where it cannot run.
    common.require(SERVERS + TOOLS, "pipewire, wireplumber and dbus-daemon")

    home = tempfile.mkdtemp(prefix="fe-sound-pipewire-")
    checks = xsession.Checks()
    rom = os.path.join(home, "vantrele.zip")
    subprocess.run([args.sound_set, args.game_program, rom], check=True)
    run = None
    try:
        run = Run(home)
        servers_come_back(run, args, rom, signal.SIGTERM, checks)
        servers_come_back(run, args, rom, signal.SIGKILL, checks)
        servers_come_late(run, args, rom, checks)
    except RuntimeError as e:
        checks.true(str(e), False)
    finally:
        if run:
            run.close()
    common.finish(args, home, ("SIGTERM.log", "SIGKILL.log", "late.log", "servers.log"), checks)


if __name__ == "__main__":
    main()
