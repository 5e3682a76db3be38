#!/usr/bin/env python3
"""The window under a window manager, in a real window under Xvfb.

minimum: under openbox the window keeps its minimum size of 320 x 240,
started in a window or fullscreen, and after fullscreen and back: the size
hints say so (xprop WM_NORMAL_HINTS), and a resize to 100 x 80 gives 320 x
240.

manager-replaced: fullscreen under openbox, openbox ends, fullscreen off,
on and off again without a manager, then a new openbox starts.  Leaving
fullscreen leaves no fullscreen state on the window (_NET_WM_STATE), so the
new manager keeps it as the window it is, and fullscreen and back under it
take the whole screen and come back."""
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

SCREEN = (1280, 800)
MINIMUM = (320, 240)


def xprop(p, *names):
    return p._on_window(["xprop", "-id", xsession.WINDOW, *names]).stdout


def minimum_hint(p):
    """The minimum size the window's size hints give, or None."""
    found = re.search(r"program specified minimum size: (\d+) by (\d+)", xprop(p, "WM_NORMAL_HINTS"))
    return (int(found.group(1)), int(found.group(2))) if found else None


def fullscreen_state(p):
    return "_NET_WM_STATE_FULLSCREEN" in xprop(p, "_NET_WM_STATE")


def toggle(p, size, what, managed=True):
    """Alt+Return, the keyboard given to the window first, and the wait for
    the window to become this size."""
    if managed:
        p._on_window(["xdotool", "windowactivate", "--sync", xsession.WINDOW])
    else:
        # Without a manager the keyboard follows the pointer.
        p._on_window(["xdotool", "mousemove", "--window", xsession.WINDOW, "20", "20"])
        p._on_window(["xdotool", "windowfocus", "--sync", xsession.WINDOW])
    p.keys("alt+Return")
    p.wait_for_size(size, what)


def resized_to_smallest(p, what):
    """The window's size after a resize to 100 x 80 is asked for, once the
    manager has answered it."""
    before = p.geometry()[:2]
    p._on_window(["xdotool", "windowsize", xsession.WINDOW, "100", "80"])
    deadline = time.time() + 30
    while p.geometry()[:2] == before and time.time() < deadline:
        time.sleep(0.2)
    time.sleep(0.3)  # a manager may answer in steps
    got = p.geometry()[:2]
    print(f"{what}: 100x80 asked, {got[0]}x{got[1]} given")
    return got


def framed(xvfb, p, timeout=30):
    """Until a manager has framed the window; false when none did in time."""
    client = xsession.XClient(xvfb)
    try:
        deadline = time.time() + timeout
        while not client.framed(int(p.window)):
            if time.time() > deadline:
                return False
            time.sleep(0.2)
        return True
    finally:
        client.close()


def minimum(args, xvfb, home, checks):
    manager = xsession.WindowManager(xvfb, home)
    windowed = None  # the size of a window of the settings, as the first start gives it
    for what, start in (("started in a window", []), ("started fullscreen", ["--fullscreen"])):
        p = xsession.Program(xvfb, args.program, home, None, start)
        if start:
            checks.equal(f"{what}: fullscreen", p.size, SCREEN)
            checks.equal(f"{what}: minimum while fullscreen", minimum_hint(p), MINIMUM)
            toggle(p, windowed, f"{what}, to a window")
        else:
            windowed = p.size
        checks.equal(f"{what}: minimum", minimum_hint(p), MINIMUM)
        checks.equal(f"{what}: resized to the smallest", resized_to_smallest(p, what), MINIMUM)
        toggle(p, SCREEN, f"{what}, fullscreen")
        toggle(p, windowed, f"{what}, back to a window")
        checks.equal(f"{what}, after fullscreen and back: minimum", minimum_hint(p), MINIMUM)
        checks.equal(f"{what}, after fullscreen and back: resized to the smallest",
                     resized_to_smallest(p, what), MINIMUM)
        checks.equal(f"{what}: exit status", p.stop(), 0)
    manager.close()


def manager_replaced(args, xvfb, home, checks):
    manager = xsession.WindowManager(xvfb, home)
    p = xsession.Program(xvfb, args.program, home, None)
    size = p.size
    toggle(p, SCREEN, "fullscreen under openbox")
    checks.true("fullscreen under openbox: the state says so", fullscreen_state(p))
    manager.close()
    toggle(p, size, "out of fullscreen, no manager", managed=False)
    toggle(p, SCREEN, "fullscreen, no manager", managed=False)
    toggle(p, size, "out of fullscreen again, no manager", managed=False)
    checks.true("out of fullscreen without a manager: no fullscreen state", not fullscreen_state(p))
    manager = xsession.WindowManager(xvfb, home)
    checks.true("a new manager frames the window", framed(xvfb, p))
    checks.equal("under the new manager: the window's size", p.geometry()[:2], size)
    checks.true("under the new manager: no fullscreen state", not fullscreen_state(p))
    toggle(p, SCREEN, "fullscreen under the new manager")
    checks.true("fullscreen under the new manager: the state says so", fullscreen_state(p))
    checks.equal("fullscreen under the new manager: drawn for the whole window",
                 drawn_size(p, home), SCREEN)
    toggle(p, size, "out of fullscreen under the new manager")
    checks.true("out of fullscreen under the new manager: no fullscreen state", not fullscreen_state(p))
    checks.equal("exit status", p.stop(), 0)
    manager.close()


def drawn_size(p, home):
    """The size of the menu's picture in the window's capture: the box the
    non-black pixels span, from the top-left corner."""
    from PIL import Image
    shot = Image.open(p.screenshot(os.path.join(home, "drawn.png"))).convert("L")
    box = shot.point(lambda v: 255 if v > 8 else 0).getbbox()
    return (box[2], box[3]) if box else (0, 0)


def main():
    cases = {"minimum": minimum, "manager-replaced": manager_replaced}

    def add(ap):
        ap.add_argument("--case", choices=cases, required=True)

    args = xsession.game_arguments(add)
    for tool in ("openbox", "xprop"):
        if not shutil.which(tool):
            print(f"skipped: {tool} missing")
            sys.exit(xsession.SKIP)
    xsession.session("tb77-managed-window-", lambda xvfb, home, checks: cases[args.case](args, xvfb, home, checks),
                     screen=f"{SCREEN[0]}x{SCREEN[1]}")


if __name__ == "__main__":
    main()
