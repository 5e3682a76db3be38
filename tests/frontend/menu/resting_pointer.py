#!/usr/bin/env python3
"""The Main Menu's window opening under a pointer that rests where a lower
row appears, in a real window under Xvfb (no window manager): the pointer
sits at the centre of a 1280x720 screen before the program starts, over the
Exit row of the window the program picks.  Return then acts on the first
row, Start Game, as the keyboard left it: the program must not quit, and
the game must run.

Then under openbox, the window changing size under a still pointer: the
pointer put on a row, the keyboard's Down, then fullscreen and back
(Alt+Return twice), which SDL answers by warping the pointer to its place in
the window and back, with a motion where it leaves the window on the way.
The highlight stays on the keyboard's row."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import xsession  # noqa: E402

SCREEN = (1280, 720)


def changed_fraction(a, b):
    """Share of the pixels that differ between two captures of one window."""
    if a.size != b.size:
        return 1.0
    pa, pb = a.getdata(), b.getdata()
    return sum(1 for x, y in zip(pa, pb) if x != y) / float(len(pa))


def window_size(p):
    geometry = p._on_window(["xdotool", "getwindowgeometry", "--shell", xsession.WINDOW]).stdout
    fields = dict(line.split("=", 1) for line in geometry.split())
    return int(fields["WIDTH"]), int(fields["HEIGHT"]), int(fields["X"]), int(fields["Y"])


def sized(p, size, what, timeout=60):
    deadline = time.time() + timeout
    while window_size(p)[:2] != size:
        if time.time() > deadline:
            raise RuntimeError(f"the window did not become {size[0]}x{size[1]} ({what})")
        time.sleep(0.2)


def window_change(args, xvfb, home, rom, checks):
    from PIL import Image
    if not shutil.which("openbox"):
        print("window change under openbox skipped: openbox missing")
        return
    manager = xsession.WindowManager(xvfb, home)
    p = None
    try:
        p = xsession.Program(xvfb, args.program, home, None, ["--rom", rom, "--version", "vantrele"], park=False)
        w, h, left, _ = window_size(p)
        # On a row, nearer the window's left edge than the window is to the
        # screen's: in fullscreen the pointer is warped there on the screen,
        # outside the window once it is back.
        checks.true("the window off the screen's left edge", left > 60)
        p.xdotool("mousemove", "--window", p.window, "40", str(h // 4))
        p.keys("Down")
        before = Image.open(p.screenshot(os.path.join(home, "before.png"))).convert("RGB")
        p.keys("alt+Return")
        sized(p, SCREEN, "fullscreen")
        p.keys("alt+Return")
        sized(p, (w, h), "back from fullscreen")
        after = Image.open(p.screenshot(os.path.join(home, "after.png"))).convert("RGB")
        changed = changed_fraction(before, after)
        print(f"after fullscreen and back: {changed:.4f} of the window changed")
        checks.true("the highlight stays on the keyboard's row", changed < 0.002)
        checks.equal("exit status under openbox", p.stop(), 0)
    finally:
        if p and p.proc.poll() is None:
            p.proc.kill()
            p.proc.wait()
        manager.close()


def main():
    args = xsession.game_arguments()
    from PIL import Image

    home = tempfile.mkdtemp(prefix="tb77-resting-pointer-")
    xvfb = p = None
    checks = xsession.Checks()
    try:
        rom = os.path.join(home, "vantrele.zip")
        subprocess.run([args.mkromset, "--zip", "--program", args.game_program, "vantrele", rom], check=True,
                       stdout=subprocess.DEVNULL)
        xvfb = xsession.Xvfb(screen=f"{SCREEN[0]}x{SCREEN[1]}")
        env = dict(os.environ, DISPLAY=xvfb.display)
        subprocess.run(["xdotool", "mousemove", str(SCREEN[0] // 2), str(SCREEN[1] // 2)], env=env, check=True)
        p = xsession.Program(xvfb, args.program, home, None, ["--rom", rom, "--version", "vantrele"], park=False)

        # The pointer is still where it was put, over the window's lower half.
        where = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=env, capture_output=True,
                               text=True, check=True).stdout
        pointer = dict(line.split("=", 1) for line in where.split())
        checks.equal("pointer untouched", (int(pointer["X"]), int(pointer["Y"])), (SCREEN[0] // 2, SCREEN[1] // 2))
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", p.window], env=env,
                                  capture_output=True, text=True, check=True).stdout
        top = int(dict(line.split("=", 1) for line in geometry.split())["Y"])
        checks.true("pointer below the window's first rows", SCREEN[1] // 2 - top > p.size[1] // 3)

        menu = os.path.join(home, "menu.png")
        p.screenshot(menu)
        before = Image.open(menu).convert("RGB")
        p.keys("Return")
        # Start Game closes the menu: the window then shows the game.
        try:
            p.wait_for(lambda now: changed_fraction(before, now) > 0.3, "the game's picture")
            started = True
        except RuntimeError as e:
            print(e)
            started = False
        checks.true("still running after Return", p.proc.poll() is None)
        checks.true("the menu gave way to the game", started)
        code = p.stop()
        checks.equal("exit status", code, 0)
        with open(p.log.name, encoding="utf-8", errors="replace") as f:
            log = f.read()
        frames = re.search(r"exit: (\d+) frames", log)
        checks.true("the game ran frames", frames and int(frames.group(1)) > 0)
        window_change(args, xvfb, home, rom, checks)
        checks.finish()
    finally:
        if p and p.proc.poll() is None:
            p.proc.kill()
            p.proc.wait()
        if xvfb and xvfb.proc and xvfb.proc.poll() is None:
            xvfb.close()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
