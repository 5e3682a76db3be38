#!/usr/bin/env python3
"""Saves that fail, with the program itself on a synthetic ROM set whose
game counts coins in its NVRAM.

long-folder (headless): an XDG_DATA_HOME of 1997 bytes, in which the
program's own files could not be named in 2047 bytes, is refused at the
start: status 1 and the reason on stderr, nothing run.

full (in a window): the data folder on a 3 MB tmpfs filled to its last byte.
Run 1: Master Volume lowered on the Audio page and the page left, two coins,
SIGTERM: a toast for the settings and one for NVRAM while it runs, every
failure in the output with "No space left on device", status 1, and the
files as they were.  Run 2: the same on the full disk, then room made while
it plays: the next periodic NVRAM save writes the coins, and SIGTERM ends it
with status 0 and the lowered volume saved.

The tmpfs is mounted in a mount namespace of the script's own (unshare -m),
so nothing outside sees it and it goes when the script ends; the script
exits with 77 (skipped) where such a namespace or mount cannot be had."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

INSIDE = "TB77_FULL_DISK_NAMESPACE"
FULL = "No space left on device"


def in_own_namespace():
    """Runs this script again in a mount namespace of its own; its status."""
    if not shutil.which("unshare"):
        print("skipped: unshare missing")
        return xsession.SKIP
    probe = subprocess.run(["unshare", "-m", "--propagation", "private", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        print(f"skipped: no mount namespace of its own: {probe.stderr.strip()}")
        return xsession.SKIP
    env = dict(os.environ, **{INSIDE: "1"})
    return subprocess.run(["unshare", "-m", "--propagation", "private", sys.executable, *sys.argv], env=env).returncode


def fill_up(path):
    with open(path, "wb", buffering=0) as f:
        block = b"f" * 65536
        try:
            while True:
                f.write(block)
        except OSError:
            pass
        try:
            while True:
                f.write(b"f")
        except OSError:
            pass


def lines_with(text, part):
    return sum(1 for line in text.splitlines() if part in line)


def long_folder(args, work, rom, checks):
    xdg = os.path.join(work, "x")
    while len(xdg) < 1997:
        xdg += "/" + "d" * min(200, 1997 - len(xdg) - 1)
    os.makedirs(xdg)
    env = dict(os.environ, HOME=os.path.join(work, "home"), XDG_DATA_HOME=xdg, SDL_VIDEODRIVER="dummy",
               SDL_AUDIODRIVER="dummy")
    run = subprocess.run([args.program, "--rom", rom, "--no-menu", "--frames", "10"], env=env, capture_output=True,
                         text=True, timeout=120)
    checks.equal("long folder: exit status", run.returncode, 1)
    checks.true("long folder: the reason on stderr",
                run.stderr.startswith("No folder for settings and saves: " + xdg + "/Harrowmist/")
                and "the paths in it would be longer than 2047 bytes" in run.stderr)
    checks.equal("long folder: nothing written", len(glob.glob(os.path.join(xdg, "Harrowmist", "*", "*"))), 0)


def lower_the_volume(p):
    p.keys("Escape")  # Paused
    p.wait(0.5)
    p.keys("Prior", "Prior", *["Down"] * 5, "Return")  # "Audio Settings"
    p.keys("Prior", "Prior", "Left")  # Master Volume 80 -> 75
    p.keys("Escape")  # saves
    p.keys("Escape")  # resumes


def full(args, work, home, rom, checks):
    share = os.path.join(home, ".local", "share")
    os.makedirs(share)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=3m", "tmpfs", share], capture_output=True,
                             text=True)
    if mounted.returncode != 0:
        print(f"skipped: no tmpfs: {mounted.stderr.strip()}")
        return False
    xvfb = None
    try:
        # Run 0, with room: the settings and NVRAM files.
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=share, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        code = subprocess.run([args.program, "--rom", rom, "--no-menu", "--frames", "150"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120).returncode
        checks.equal("run 0: exit status", code, 0)
        data = xsession.data_folder(home)
        settings = os.path.join(data, "settings.ini")
        nvram = glob.glob(os.path.join(data, "nvram", "*.nv"))
        checks.equal("run 0: one NVRAM file", len(nvram), 1)
        if not nvram:
            return True
        nvram = nvram[0]
        with open(nvram, "rb") as f:
            nvram_before = f.read()
        with open(settings, "rb") as f:
            settings_before = f.read()
        checks.equal("run 0: volume", xsession.settings(home)["audio"].get("volume"), "80")
        filler = os.path.join(share, "filler")
        fill_up(filler)
        checks.equal("the disk is full", os.statvfs(share).f_bavail, 0)

        xvfb = xsession.Xvfb(screen="1280x800")
        size = (640, 480)
        words = ["--rom", rom, "--no-menu", "--rotate", "0"]
        # Run 1: full all along, ended by SIGTERM.
        p = xsession.Program(xvfb, args.program, home, size, words)
        # The log has each failed save once, with its path and reason (the
        # toast's shorter text is not logged again).
        failed = f"] could not write settings to {settings}: cannot write {settings}: {FULL}"
        at_start = lines_with(p.said(), failed)  # the start-up's own saves
        lower_the_volume(p)
        p.keys("5")
        p.wait(0.5)
        p.keys("5")
        deadline = time.time() + 60
        while lines_with(p.said(), "] NVRAM save failed: " + nvram) < 3 and time.time() < deadline:
            time.sleep(0.5)
        out = p.said()
        checks.equal("run 1: the Audio page's save failed", lines_with(out, failed), at_start + 1)
        checks.true("run 1: the settings' failure with its reason",
                    f"] could not write settings to {settings}: cannot write {settings}: {FULL}" in out)
        checks.true("run 1: NVRAM fails every 120 frames",
                    lines_with(out, f"] NVRAM save failed: {nvram} (cannot write {nvram}: {FULL})") >= 3)
        checks.equal("run 1: no toast logged again", lines_with(out, "] NVRAM not saved: "), 0)
        running = len(out)
        checks.equal("run 1: SIGTERM: exit status", p.stop(), 1)
        end = p.said()[running:]
        checks.true("run 1: stderr at the end: settings",
                    f"] could not write settings to {settings}: cannot write {settings}: {FULL}" in end)
        checks.true("run 1: stderr at the end: NVRAM", f"] NVRAM save failed: {nvram} (cannot write" in end)
        checks.true("run 1: stderr at the end: the autosave", "] state backup failed: " in end
                    or "] Save failed: cannot write " in end)
        with open(settings, "rb") as f:
            checks.true("run 1: settings.ini as it was", f.read() == settings_before)
        with open(nvram, "rb") as f:
            checks.true("run 1: the NVRAM file as it was", f.read() == nvram_before)

        # Run 2: full at the start, room made while it plays.
        p = xsession.Program(xvfb, args.program, home, size, words)
        lower_the_volume(p)
        p.keys("5")
        p.wait(0.5)
        p.keys("5")
        deadline = time.time() + 60
        while lines_with(p.said(), "] NVRAM save failed: " + nvram) < 1 and time.time() < deadline:
            time.sleep(0.5)
        checks.true("run 2: NVRAM's failure", lines_with(p.said(), "] NVRAM save failed: " + nvram) >= 1)
        os.remove(filler)
        deadline = time.time() + 60
        coins = b""
        while time.time() < deadline:
            with open(nvram, "rb") as f:
                coins = f.read()
            if b"COIN\x02" in coins:
                break
            time.sleep(0.5)
        checks.true("run 2: once there is room the next save writes the two coins", b"COIN\x02" in coins)
        checks.equal("run 2: SIGTERM: exit status", p.stop(), 0)
        checks.equal("run 2: the lowered volume saved", xsession.settings(home)["audio"].get("volume"), "75")
    finally:
        if xvfb:
            xvfb.close()
        subprocess.run(["umount", share])
    return True


def main():
    args = xsession.game_arguments()
    if os.environ.get(INSIDE) != "1":
        sys.exit(in_own_namespace())
    work = tempfile.mkdtemp(prefix="fe_full_disk_")
    checks = xsession.Checks()
    ran = False
    try:
        home, rom = xsession.folder_set(args.mkromset, args.game_program, work)
        long_folder(args, work, rom, checks)
        ran = full(args, work, home, rom, checks)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if not ran:
        sys.exit(xsession.SKIP)
    checks.finish()


if __name__ == "__main__":
    main()
