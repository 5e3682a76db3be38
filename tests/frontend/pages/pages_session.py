#!/usr/bin/env python3
"""Every menu page of the program in a real window under Xvfb, driven by
injected keys: a screenshot of each page at 1280x760 and at 640x480, and at
the first size settings.ini read back after each page is left.  With
--screen WxH (and --keep) the tour also runs in the window the program picks
on a screen of that size, for a look at the smallest windows it makes.

The ROM browser runs over a temporary tree: an upper-case ".ZIP", the
expected name of the second game, a set folder (the current game's set), a
folder that cannot be read and a name with non-ASCII characters."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xsession  # noqa: E402

# Window sizes of the tour; the settings file is checked at the first.
SIZES = {"1280x760": ((1280, 760), True), "640x480": ((640, 480), False)}

UNICODE_NAME = "\u00dcn\u00efc\u00f8d\u00e9.zip"

# Main Menu rows with the application record, a ROM loaded and no game.
MAIN = {"start": 0, "chooser": 1, "continue": 2, "load": 3, "rom_config": 4, "display": 5, "audio": 6,
        "controls": 7, "gameplay": 8, "gadgets": 9, "extras": 10, "about": 11}


def goto(p, row):
    p.keys("Prior", "Prior", *["Down"] * row)


class Tour:
    def __init__(self, p, shots, tag, checks, home, tree):
        self.p, self.shots, self.tag, self.checks, self.home, self.tree = p, shots, tag, checks, home, tree

    def shot(self, name):
        self.p.screenshot(os.path.join(self.shots, f"{self.tag}-{name}.png"))

    def open(self, row):
        goto(self.p, row)
        self.p.keys("Return")

    def leave(self):
        """Back, then the settings file as it now is."""
        path = os.path.join(xsession.data_folder(self.home), "settings.ini")
        before = os.stat(path).st_mtime_ns if os.path.exists(path) else 0
        self.p.keys("Escape")
        for _ in range(20):
            if os.path.exists(path) and os.stat(path).st_mtime_ns != before:
                break
            time.sleep(0.1)
        return xsession.settings(self.home)

    def check(self, what, ini, section, key, expected):
        self.checks.equal(f"{self.tag} {what}: [{section}] {key}", ini[section].get(key) if section in ini else None,
                          expected)


def tour(t, check):
    p = t.p
    t.shot("main-menu")

    t.open(MAIN["display"])
    t.shot("display")
    if check:
        goto(p, 8)
        p.keys("Right")  # Scanlines 10 %
        goto(p, 13)
        p.keys("Left")  # Background: Gradient -> Black
        goto(p, 14)
        p.keys("Right")  # Menu Accent: Per profile -> Azure
        t.shot("display-changed")
    ini = t.leave()
    if check:
        t.check("display", ini, "display", "scanlines", "10")
        t.check("display", ini, "display", "border", "0")
        t.check("display", ini, "ui", "accent", "0")

    t.open(MAIN["audio"])
    t.shot("audio")
    if check:
        goto(p, 0)
        p.keys("Left")  # volume 75
        goto(p, 3)
        p.keys("Right")  # latency 72 ms
    ini = t.leave()
    if check:
        t.check("audio", ini, "audio", "volume", "75")
        t.check("audio", ini, "audio", "latency_ms", "72")

    t.open(MAIN["controls"])
    t.shot("controls")
    if check:
        goto(p, 3)
        p.keys("Right")  # dead zone 35
        goto(p, 0)
        p.keys("Right")  # Guide
        goto(p, 8)
        p.keys("Return")  # capture P1 Button A
        t.shot("capture")
        p.keys("q")
        goto(p, 9)
        p.keys("Delete")  # P1 Button B cleared
        t.shot("controls-changed")
    goto(p, 1)
    p.keys("Return")
    t.shot("hotkeys")
    if check:
        goto(p, 9)
        p.keys("Delete")  # Toggle FPS cleared
    ini = t.leave()
    if check:
        t.check("hotkeys", ini, "hotkeys", "toggle_fps", "-1,-1,-1")
    goto(p, 2)
    p.keys("Return")
    t.shot("player-controllers")
    if check:
        goto(p, 0)
        p.keys("Left")  # Automatic
    ini = t.leave()
    if check:
        t.check("player controllers", ini, "input", "p1_controller", "-1")
    ini = t.leave()
    if check:
        t.check("controls", ini, "input", "deadzone", "35")
        t.check("controls", ini, "input", "menu_combo", "1")
        keys = dict(ini["input"]) if "input" in ini else {}
        b1 = [v for k, v in keys.items() if k.endswith("p1_b1")]
        b2 = [v for k, v in keys.items() if k.endswith("p1_b2")]
        t.checks.true(f"{t.tag} controls: P1 Button A took Q ({b1})", b1 and all(v.startswith("20,") for v in b1))
        t.checks.true(f"{t.tag} controls: P1 Button B cleared ({b2})", "-1,-1,-1" in b2)

    t.open(MAIN["gameplay"])
    t.shot("gameplay")
    t.leave()

    t.open(MAIN["gadgets"])
    t.shot("gadgets")
    if check:
        goto(p, 0)
        p.keys("Right")  # FPS on
    goto(p, 1)
    p.keys("Return")  # Frame Time's editor
    t.shot("gadget-editor")
    if check:
        goto(p, 3)
        p.keys("Right", "Right")  # offset x 16
        goto(p, 1)
        p.keys("Right")  # top right
    ini = t.leave()
    if check:
        t.check("gadget editor", ini, "gadgets", "frame_time", "0,1,1,16,0")
    ini = t.leave()
    if check:
        t.check("gadgets", ini, "gadgets", "fps", "1,1,1,0,0")

    t.open(MAIN["extras"])
    t.shot("extras")
    if check:
        goto(p, 3)
        p.keys("Right")  # Autosave on Main Menu off
        goto(p, 0)
        p.keys("Return")  # Rewind on
        goto(p, 1)
        p.keys("Right")  # 80 MB
    ini = t.leave()
    if check:
        t.check("extras", ini, "ui", "autosave_menu", "0")
        t.check("extras", ini, "ui", "rewind", "1")
        t.check("extras", ini, "ui", "rewind_mb", "80")

    t.open(MAIN["about"])
    t.shot("about")
    p.keys("Return")

    t.open(MAIN["rom_config"])
    t.shot("rom-configuration")
    goto(p, 1)
    p.keys("Return")  # the second game's browser
    t.shot("rom-browser")
    if check:
        goto(p, 4)
        p.keys("Return")  # locked/
        t.shot("rom-browser-unreadable")
        goto(p, 0)
        p.keys("Return")  # back up
        goto(p, 5)
        p.keys("Return")  # the set folder
        t.shot("rom-browser-set-folder")
    ini = t.leave()
    if check:
        t.check("rom browser", ini, "paths", "browse_dir", os.path.join(t.tree, "vantrele"))
    t.leave()

    t.open(MAIN["chooser"])
    t.shot("select-version")
    t.p.keys("Down")
    t.shot("select-version-second")
    t.p.keys("Escape")

    t.open(MAIN["start"])
    # The game's picture is black until a coin: the menu has gone once the
    # middle of the window is dark, and Paused is up once it is lit again.
    p.wait_for(lambda im: xsession.centre_peak(im) < 40, "the game")
    p.keys("Escape")
    p.wait_for(lambda im: xsession.centre_peak(im) > 100, "the Paused menu")
    t.shot("paused")
    goto(p, 4)
    p.keys("Return")
    t.shot("display-live-preview")
    t.leave()
    p.keys("Escape")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--mkromset", required=True)
    ap.add_argument("--game-program", required=True)
    ap.add_argument("--keep", action="store_true")
    ap.add_argument("--size", action="append", choices=sorted(SIZES),
                    help="tour this window size only (repeatable; default: every size)")
    ap.add_argument("--screen", action="append", default=[], metavar="WxH",
                    help="also tour, on a screen of this size, the window the program picks for it (repeatable)")
    args = ap.parse_args()
    xsession.require_tools()

    work = tempfile.mkdtemp(prefix="fe_pages_")
    os.chmod(work, 0o755)
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "locked"))
    subprocess.run([args.mkromset, "--program", args.game_program, "vantrele", os.path.join(tree, "vantrele")],
                   check=True, stdout=subprocess.DEVNULL)
    for name in ("GAME.ZIP", "duvess15.zip", UNICODE_NAME, "notes.txt"):
        with open(os.path.join(tree, name), "w") as f:
            f.write("not a set\n")
    shots = os.path.join(work, "shots")
    os.makedirs(shots)
    checks = xsession.Checks()
    # Root reads every folder; the program then runs as nobody so that the
    # unreadable folder is one.
    user = 65534 if os.geteuid() == 0 else None
    # (tag, screen, window size or None for the program's own pick, check)
    runs = [(name, "1280x800", *SIZES[name]) for name in args.size or ([] if args.screen else SIZES)]
    runs += [(f"screen{screen}", screen, None, False) for screen in args.screen]
    xvfb = None
    try:
        for tag, screen, size, check in runs:
            if xvfb is None or xvfb.screen != screen:
                if xvfb:
                    xvfb.close()
                xvfb = xsession.Xvfb(screen)
            home = os.path.join(work, f"home-{tag}")
            os.makedirs(home)
            if user is not None:
                subprocess.run(["chown", "-R", f"{user}:{user}", work], check=True)
            os.chmod(os.path.join(tree, "locked"), 0)
            p = xsession.Program(xvfb, args.program, home, size, ["--rom", os.path.join(tree, "vantrele")],
                                 user=user)
            tour(Tour(p, shots, tag, checks, home, tree), check)
            checks.equal(f"{tag} exit status", p.stop(), 0)
    finally:
        if xvfb:
            xvfb.close()
        os.chmod(os.path.join(tree, "locked"), 0o755)
    print("screenshots in", shots)
    if not args.keep and not checks.failures:
        shutil.rmtree(work, ignore_errors=True)
    checks.finish()


if __name__ == "__main__":
    main()
