#!/usr/bin/env python3
"""The X server killed under a running game: the program ends as a window
close would, with its own status, a log line naming the reason, and the
autosave, NVRAM and settings written.  A headless run then loads the
autosave to show it is whole."""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

DISPLAY_LOST = 4


def log_text(home):
    found = glob.glob(os.path.join(home, ".local", "share", "Harrowmist", "*", "frontend.log"))
    if not found:
        return ""
    with open(found[0], encoding="utf-8", errors="replace") as f:
        return f.read()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--mkromset", required=True)
    ap.add_argument("--game-program", required=True)
    args = ap.parse_args()
    xsession.require_tools()

    home = tempfile.mkdtemp(prefix="tb77-display-loss-")
    xvfb = None
    try:
        rom = os.path.join(home, "vantrele.zip")
        subprocess.run([args.mkromset, "--zip", "--program", args.game_program, "vantrele", rom], check=True)
        xvfb = xsession.Xvfb()
        env = dict(os.environ, DISPLAY=xvfb.display, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11", FE_PROFILE="1")
        out = open(os.path.join(home, "program.out"), "w")
        proc = subprocess.Popen([args.program, "--windowed", "--window", "640x480", "--rom", rom, "--no-menu"],
                                env=env, stdout=out, stderr=subprocess.STDOUT)
        # FE_PROFILE's line comes every 120 passes of the loop: the game runs.
        deadline = time.time() + 180
        while "profile: loop" not in log_text(home):
            if proc.poll() is not None or time.time() > deadline:
                proc.kill()
                raise RuntimeError(f"the game did not run; see {out.name}")
            time.sleep(0.2)
        xvfb.proc.kill()
        xvfb.proc.wait(30)
        try:
            code = proc.wait(120)
        except subprocess.TimeoutExpired:
            proc.kill()
            raise RuntimeError("the program went on without its display")
        out.close()

        checks = xsession.Checks()
        checks.equal("exit status", code, DISPLAY_LOST)
        data = xsession.data_folder(home)
        log = log_text(home)
        checks.true("log names the reason", "display connection lost" in log)
        autosaves = glob.glob(os.path.join(data, "states", "vantrele-*", "autosave.fest"))
        checks.equal("autosaves", len(autosaves), 1)
        checks.equal("NVRAM files", len(glob.glob(os.path.join(data, "nvram", "vantrele-*.nv"))), 1)
        checks.equal("settings ROM path", xsession.settings(home).get("paths", "rom_vantrele", fallback=""), rom)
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
        checks.finish()
    finally:
        if xvfb and xvfb.proc.poll() is None:
            xvfb.close()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
