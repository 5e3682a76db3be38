#!/usr/bin/env python3
"""Ends that do not come back to the main loop, in a real window under Xvfb.

display-loss: the X server killed under a running game.  The program ends
as a window close would, with its own status, a log line naming the reason,
and the autosave, NVRAM and settings written; a headless run then loads the
autosave to show it is whole.

fatal-box: a game that stops the CPU core in its first instructions.  A
message box names the reason; closing it ends the program with its fatal
status, the reason logged and NVRAM and settings written."""
import argparse
import glob
import re
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

CORE_FATAL, DISPLAY_LOST = 3, 4


def log_text(home):
    found = glob.glob(os.path.join(home, ".local", "share", "Harrowmist", "*", "frontend.log"))
    if not found:
        return ""
    with open(found[0], encoding="utf-8", errors="replace") as f:
        return f.read()


def start(program, xvfb, home, rom):
    env = dict(os.environ, DISPLAY=xvfb.display, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11", FE_PROFILE="1")
    out = open(os.path.join(home, "program.out"), "w")
    proc = subprocess.Popen([program, "--windowed", "--window", "640x480", "--rom", rom, "--no-menu"],
                            env=env, stdout=out, stderr=subprocess.STDOUT)
    return proc, out


def wait_until(proc, test, what, timeout=180):
    deadline = time.time() + timeout
    while not test():
        if proc.poll() is not None or time.time() > deadline:
            proc.kill()
            proc.wait()
            raise RuntimeError(f"{what} did not come")
        time.sleep(0.2)


def ended(proc, what, timeout=120):
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise RuntimeError(what)


def saved_files(checks, home, rom):
    data = xsession.data_folder(home)
    checks.equal("NVRAM files", len(glob.glob(os.path.join(data, "nvram", "vantrele-*.nv"))), 1)
    checks.equal("settings ROM path", xsession.settings(home).get("paths", "rom_vantrele", fallback=""), rom)
    return data


def display_loss(args, xvfb, home, rom, checks):
    proc, out = start(args.program, xvfb, home, rom)
    # FE_PROFILE's line comes every 120 passes of the loop: the game runs.
    wait_until(proc, lambda: "profile: loop" in log_text(home), "the game")
    xvfb.proc.kill()
    xvfb.proc.wait(30)
    code = ended(proc, "the program went on without its display")
    out.close()
    checks.equal("exit status", code, DISPLAY_LOST)
    checks.true("log names the reason", "display connection lost" in log_text(home))
    data = saved_files(checks, home, rom)
    autosaves = glob.glob(os.path.join(data, "states", "vantrele-*", "autosave.fest"))
    checks.equal("autosaves", len(autosaves), 1)
    if autosaves:
        with open(autosaves[0], "rb") as f:
            checks.equal("autosave mark", f.read(8), b"FESTATE1")
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        env.pop("DISPLAY", None)
        run = subprocess.run([args.program, "--rom", rom, "--state", autosaves[0], "--frames", "5"], env=env,
                             capture_output=True, text=True, timeout=300)
        checks.equal("headless run on the autosave", run.returncode, 0)
        checks.true("autosave loaded", "rejected" not in run.stderr)


def box_font(folder):
    """SDL's X11 message box asks for a medium normal 12-point ISO 8859-1
    font, which Xvfb's built-in fonts lack: a BDF font that matches (each
    glyph a bar), served through a font path of its own."""
    name = "-misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1"
    lines = ["STARTFONT 2.1", f"FONT {name}", "SIZE 12 75 75", "FONTBOUNDINGBOX 7 13 0 -2",
             "STARTPROPERTIES 2", "FONT_ASCENT 11", "FONT_DESCENT 2", "ENDPROPERTIES", "CHARS 224"]
    for c in range(32, 256):
        lines += [f"STARTCHAR c{c}", f"ENCODING {c}", "SWIDTH 538 0", "DWIDTH 7 0", "BBX 7 13 0 -2", "BITMAP"]
        lines += ["00"] * 3 + ["7C" if c > 32 else "00"] * 7 + ["00"] * 3 + ["ENDCHAR"]
    os.makedirs(folder)
    with open(os.path.join(folder, "box.bdf"), "w") as f:
        f.write("\n".join(lines + ["ENDFONT"]) + "\n")
    with open(os.path.join(folder, "fonts.dir"), "w") as f:
        f.write(f"1\nbox.bdf {name}\n")
    return ["-fp", f"{folder},built-ins"]


def fatal_box(args, xvfb, home, rom, checks):
    proc, out = start(args.program, xvfb, home, rom)
    env = dict(os.environ, DISPLAY=xvfb.display)

    def box():
        """The box's id and size (xdotool does not see its UTF-8 name)."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True).stdout
        m = re.search(r'(0x[0-9a-f]+) "Vantrelle Recomp": \(\)\s+(\d+)x(\d+)', tree)
        return (m.group(1), int(m.group(2)), int(m.group(3))) if m else None

    wait_until(proc, lambda: box() is not None, "the message box")
    checks.true("reason logged before the box", "core: fatal error: SH3_TOCR_TSTR_ADDR" in log_text(home))
    # Its one button sits centred along the bottom.  The box is found again
    # for each try: it may be replaced while it maps.
    deadline = time.time() + 60
    while proc.poll() is None and time.time() < deadline:
        found = box()
        if found:
            window, w, h = found
            for y in (h - 20, h - 28, h - 14):
                subprocess.run(["xdotool", "mousemove", "--window", window, str(w // 2), str(y), "click", "1"],
                               env=env, capture_output=True)
                time.sleep(0.3)
        time.sleep(1.0)
    code = ended(proc, "the message box did not close", timeout=10)
    out.close()
    checks.equal("exit status", code, CORE_FATAL)
    saved_files(checks, home, rom)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--case", choices=("display-loss", "fatal-box"), required=True)
    ap.add_argument("--program", required=True)
    ap.add_argument("--mkromset", required=True)
    ap.add_argument("--game-program", required=True)
    args = ap.parse_args()
    xsession.require_tools()
    if args.case == "fatal-box" and not shutil.which("xwininfo"):
        print("skipped: xwininfo missing")
        sys.exit(xsession.SKIP)

    home = tempfile.mkdtemp(prefix="tb77-last-words-")
    xvfb = None
    try:
        rom = os.path.join(home, "vantrele.zip")
        subprocess.run([args.mkromset, "--zip", "--program", args.game_program, "vantrele", rom], check=True)
        xvfb = xsession.Xvfb(args=box_font(os.path.join(home, "fonts")) if args.case == "fatal-box" else ())
        checks = xsession.Checks()
        (display_loss if args.case == "display-loss" else fatal_box)(args, xvfb, home, rom, checks)
        checks.finish()
    finally:
        if xvfb and xvfb.proc.poll() is None:
            xvfb.close()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
