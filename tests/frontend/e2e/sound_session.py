#!/usr/bin/env python3
"""Continuous sound and Alt+Return, on a synthetic ROM set whose game loops
a phrase on the sound chip.

Runs 1 (headless) and 2 (in a window under Xvfb): over ten seconds of
sound, SDL's disk driver writes what the device played, at the device's
pace.  Inside the sounding span there is no run of silence of 256 samples
or more, but for a few that the program's exit line counted as underruns:
a loaded machine may truly starve the device, and then the count says so.
A game that the machine held back below its pace may starve it more often,
each time counted.
Run 3 (in a window): on the Paused page Alt+Return switches fullscreen and
does nothing else: with "Resume" highlighted the menu stays open, and with
"Audio Settings" highlighted, twice, the volume in settings.ini stays as it
was."""
import argparse
import array
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

RATE = 48000      # the device's rate; stereo s16 frames of 4 bytes
GAP = 256         # a run of silent frames this long is a dropout
SOUND_SECONDS = 10.5
STALLS = 5        # dropouts a loaded machine may cause in a run, each counted
# A game that ran this slowly (frames a second, in its profile lines) was
# starved of the processor: a device it could not feed says nothing of the
# queue's trim, which a game that keeps pace shows.
HELD_BACK = 54.0
# A latency target of 150 ms (device buffers of 2,048 samples) leaves room
# for the stalls of a loaded machine.  The disk driver takes a buffer
# (42.7 ms) every 40 ms, a few per cent fast, as the dummy driver's and a
# cheap sound card's clocks can be: a queue that is only topped up by each
# frame runs dry.
LATENCY_MS = 150
DISK = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIODELAY": "40"}


def sounding_span(raw):
    """First and one past the last frame that is not silent."""
    first = next((i for i in range(0, len(raw), 2) if raw[i] or raw[i + 1]), None)
    if first is None:
        return None
    last = next(i for i in range(len(raw) - 2, -1, -2) if raw[i] or raw[i + 1])
    return first // 2, last // 2 + 1


def gaps(raw, span):
    """Runs of at least GAP silent frames inside the span, as lengths."""
    found, run = [], 0
    for f in range(span[0], span[1]):
        if raw[2 * f] == 0 and raw[2 * f + 1] == 0:
            run += 1
            continue
        if run >= GAP:
            found.append(run)
        run = 0
    return found


def read_raw(path):
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def exit_counts(text):
    m = re.search(r"exit: (\d+) frames, (\d+) audio underruns, (\d+) drops", text)
    return tuple(int(g) for g in m.groups()) if m else None


def slowest_pace(text):
    """The lowest game rate of the run's profile lines but the first, whose
    second holds the start (None without any)."""
    rates = [float(m) for m in re.findall(r"profile: loop .*, fps ([0-9.]+)", text)]
    return min(rates[1:], default=None)


def check_sound(checks, what, raw_path, log_text):
    raw = read_raw(raw_path)
    span = sounding_span(raw)
    counts = exit_counts(log_text)
    checks.true(f"{what}: the exit line was written", counts)
    checks.true(f"{what}: the game sounded", span)
    if not span or not counts:
        return
    seconds = (span[1] - span[0]) / RATE
    found = gaps(raw, span)
    frames, underruns, drops = counts
    print(f"{what}: {seconds:.2f} s of sound, {len(found)} gaps {found[:10]}, "
          f"{underruns} underruns, {drops} drops over {frames} frames")
    checks.true(f"{what}: ten seconds of sound", seconds >= 10.0)
    if not found:
        return
    # A stall of a loaded machine can starve the device; the count says so.
    checks.true(f"{what}: each dropout counted as an underrun", underruns >= len(found))
    slowest = slowest_pace(log_text)
    if slowest is not None and slowest < HELD_BACK:
        print(f"{what}: the machine held the game back to {slowest:.1f} fps; every dropout was counted")
        return
    checks.true(f"{what}: at most {STALLS} dropouts", len(found) <= STALLS)


def wait_for_sound(path, proc, timeout=180):
    """Polls the disk driver's file until it holds SOUND_SECONDS after the
    first sounding frame."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if proc.poll() is not None:
            return False
        if os.path.exists(path):
            raw = read_raw(path)
            span = sounding_span(raw)
            if span and len(raw) // 2 - span[0] >= SOUND_SECONDS * RATE:
                return True
        time.sleep(0.5)
    return False


def menu_shown(image):
    """The menu's panels and light text cover a good part of the window; the
    game shows only black and green."""
    small = image.convert("RGB").resize((160, 120))
    lit = sum(1 for r, g, b in small.getdata() if r > 60)
    return lit > 160 * 120 // 50


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--sound-set", required=True)
    ap.add_argument("--game-program", required=True)
    ap.add_argument("--keep", action="store_true")
    args = ap.parse_args()
    xsession.require_tools()

    home = tempfile.mkdtemp(prefix="fe-sound-")
    checks = xsession.Checks()
    rom = os.path.join(home, "vantrele.zip")
    subprocess.run([args.sound_set, args.game_program, rom], check=True)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"), FE_PROFILE="1")
    env.pop("XDG_CONFIG_HOME", None)
    folder = os.path.join(home, ".local", "share", "Harrowmist", "Vantrelle Recomp")
    os.makedirs(folder)
    with open(os.path.join(folder, "settings.ini"), "w") as f:
        f.write(f"[audio]\nlatency_ms={LATENCY_MS}\n")

    # Run 1: headless, a fixed number of frames (2.5 s of quiet, then the loop).
    raw = os.path.join(home, "headless.raw")
    run = subprocess.run([args.program, "--rom", rom, "--no-menu", "--frames", str(150 + int(60 * 11.5))],
                         env=dict(env, SDL_VIDEODRIVER="dummy", SDL_DISKAUDIOFILE=raw, **DISK),
                         capture_output=True, text=True, timeout=300)
    checks.equal("headless run's exit status", run.returncode, 0)
    check_sound(checks, "headless", raw, run.stderr)

    xvfb = xsession.Xvfb()
    try:
        # Run 2: the same in a window, ended by SIGTERM once enough has sounded.
        raw = os.path.join(home, "window.raw")
        p = xsession.Program(xvfb, args.program, home, (640, 480), ["--rom", rom, "--no-menu"],
                             extra_env=dict(DISK, SDL_DISKAUDIOFILE=raw, FE_PROFILE="1"))
        checks.true("window: ten seconds sounded", wait_for_sound(raw, p.proc))
        checks.equal("window run's exit status", p.stop(), 0)
        with open(p.log.name, encoding="utf-8", errors="replace") as f:
            check_sound(checks, "window", raw, f.read())

        # Run 3: Alt+Return on the Paused page.
        volume = xsession.settings(home).get("audio", "volume")
        p = xsession.Program(xvfb, args.program, home, (640, 480), ["--rom", rom, "--no-menu"])
        p.keys("Escape")
        try:
            p.wait_for(menu_shown, "the Paused page", timeout=10)
        except RuntimeError:
            p.keys("Escape")  # a loaded X server can drop an injected key
            p.wait_for(menu_shown, "the Paused page", timeout=30)
        p.keys("alt+Return")  # "Resume" is highlighted
        p.wait(1.5)
        from PIL import Image
        shot = p.screenshot(os.path.join(home, "after-alt-return.png"))
        checks.true("Alt+Return on Resume: the menu stays open", menu_shown(Image.open(shot)))
        p.keys("Down", "Down", "Down", "Down", "Down")  # "Audio Settings"
        p.keys("alt+Return")
        p.wait(1.0)
        p.keys("alt+Return")
        p.wait(1.0)
        checks.equal("Alt+Return run's exit status", p.stop(), 0)
        s = xsession.settings(home)
        checks.equal("Alt+Return on Audio Settings: the volume", s.get("audio", "volume"), volume)
        # Three switches: fullscreen at the end (the exit saves the settings).
        checks.equal("Alt+Return three times: fullscreen", s.get("display", "fullscreen"), "1")
    finally:
        xvfb.close()
    if args.keep:
        print(f"files kept in {home}")
    else:
        shutil.rmtree(home, ignore_errors=True)
    checks.finish()


if __name__ == "__main__":
    main()
