#!/usr/bin/env python3
"""Keys named as the player's keyboard layout labels them, in a real window
under Xvfb whose layout is French or German (--layout): the Controls page's
P1 Button A row, a key bound there by pressing it, and a hotkey bound on the
Hotkeys page.  Bindings keep the key's position: settings.ini holds the
position's scancode whatever the layout.

What a page shows is read by comparing screenshots: the same page in the
same state under the US layout, with the row bound to the key that a US
keyboard labels as the layout does, is the picture it must be.  The layout
is switched while the program runs (the program starts under the layout
tested, and the US pictures are taken after a switch), so the names follow
a layout change too.  A German dead key and umlaut, which no US key labels
alike, are held against a keymap that gives those keys the caps' own
symbols."""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

CONTROLS_ROW = 7  # on the Main Menu with a set loaded and no game
BUTTON_A_ROW = 8  # on the Controls page
HOTKEYS_ROW = 1   # on the Controls page
PAUSE_ROW = 8  # on the Hotkeys page
TOGGLE_FPS_ROW = 9
RESET_ROW = 10

# Per layout: the label of Button A's default key (at Z's position), as the
# key a US keyboard labels so; a letter pressed to bind Button A, and its
# position's scancode under the layout; the same for a hotkey.
LAYOUTS = {
    "fr": {"button_a": "w", "bind": "a", "bind_position": 20, "hotkey": "q", "hotkey_position": 4},
    "de": {"button_a": "y", "bind": "z", "bind_position": 28, "hotkey": "y", "hotkey_position": 29,
           "caps": [(RESET_ROW, "49", "a dead key named by its accent"),  # TLDE, by its key code
                    (PAUSE_ROW, "udiaeresis", "an umlaut named as its capital")]},
}
# The German keyboard as its caps print it, the picture those keys' names
# must be: at each key the cap's own symbol (no dead key, a capital letter),
# which SDL names as it is, and Shift something else.
GERMAN_CAPS_KEYMAP = """xkb_keymap {
    xkb_keycodes { include "evdev+aliases(qwertz)" };
    xkb_types { include "complete" };
    xkb_compat { include "complete" };
    xkb_symbols { include "pc+de+inet(evdev)"
        key <TLDE> { [ asciicircum, degree ] };
        key <AD11> { type = "TWO_LEVEL", [ Udiaeresis, udiaeresis ] };
    };
};"""


def goto(p, row):
    p.keys("Prior", "Prior", *["Down"] * row)


class Session:
    def __init__(self, xvfb, shots):
        self.xvfb, self.shots, self.p, self.count = xvfb, shots, None, 0

    def layout(self, name):
        subprocess.run(["setxkbmap", "-display", self.xvfb.display, name], check=True)

    def keymap(self, text):
        subprocess.run(["xkbcomp", "-w0", "-", self.xvfb.display], input=text.encode(), check=True)

    def shot(self, what):
        from PIL import Image
        self.count += 1
        path = os.path.join(self.shots, f"{self.count:02d}-{what}.png")
        return Image.open(self.p.screenshot(path)).convert("RGB")

    def until(self, what, test, timeout=30):
        """Screenshots until test(picture) holds (a layout switch and a
        capture show in a frame to come); the last picture, as bytes."""
        deadline = time.time() + timeout
        last = None
        while True:
            picture = self.shot(what)
            if test(picture, last) or time.time() > deadline:
                return picture.tobytes()
            last = picture
            time.sleep(0.3)

    def steady(self, what):
        """The page once two pictures in a row are alike."""
        return self.until(what, lambda shot, last: last is not None and shot.tobytes() == last.tobytes())

    def bind(self, key, before):
        """Return starts the capture on the selected row and the key ends it;
        the page once it shows a change from before with the capture gone
        (its shade covers the corner too), alike in two pictures in a row
        (the header fades in again after the capture)."""
        self.p.keys("Return")
        self.p.wait(0.5)
        self.p.keys(key)
        return self.until(f"bound-{key}", lambda shot, last: shot.tobytes() != before and
                          corner(shot) == corner_of(before, shot.size) and
                          last is not None and shot.tobytes() == last.tobytes())


def corner(picture):
    return picture.crop((0, 0, 48, 48)).tobytes()


def corner_of(data, size):
    from PIL import Image
    return corner(Image.frombytes("RGB", size, data))


def run(args, xvfb, home, checks):
    layout = LAYOUTS[args.layout]
    rom = os.path.join(home, "vantrele")
    subprocess.run([args.mkromset, "--program", args.game_program, "vantrele", rom], check=True,
                   stdout=subprocess.DEVNULL)
    shots = os.path.join(home, "shots")
    os.makedirs(shots)
    s = Session(xvfb, shots)
    try:
        check_names(args, s, home, checks, layout, rom)
    finally:
        if checks.failures:  # kept beside the test to be looked at
            kept = os.path.abspath(f"fe_key_names_{args.layout}")
            shutil.rmtree(kept, ignore_errors=True)
            shutil.copytree(shots, kept)
            print(f"screenshots kept in {kept}")


def check_names(args, s, home, checks, layout, rom):
    tag = args.layout
    s.layout(tag)
    p = s.p = xsession.Program(s.xvfb, args.program, home, (1280, 760), ["--rom", rom])

    goto(p, CONTROLS_ROW)
    p.keys("Return")
    goto(p, BUTTON_A_ROW)
    labelled = s.steady(f"{tag}-button-a")
    s.layout("us")
    position = s.until("us-button-a", lambda shot, last: shot.tobytes() != labelled)
    checks.true(f"{tag}: the Button A row changes with the layout", position != labelled)
    checks.true(f"{tag}: Button A's default key named as the layout labels it",
                s.bind(layout["button_a"], position) == labelled)

    # A key bound by pressing it, under each layout: the same letter shown.
    us_bound = s.bind(layout["bind"], labelled)
    s.layout(tag)
    relabelled = s.until(f"{tag}-relabelled", lambda shot, last: shot.tobytes() != us_bound)
    bound = s.bind(layout["bind"], relabelled)
    checks.true(f"{tag}: a key bound by pressing it named as the layout labels it", bound == us_bound)

    # Back to the US layout where the page shows SDL has taken it: the
    # Hotkeys page's defaults read alike under every layout.
    s.layout("us")
    s.until("us-relabelled", lambda shot, last: shot.tobytes() != bound)
    goto(p, HOTKEYS_ROW)
    p.keys("Return")
    goto(p, TOGGLE_FPS_ROW)
    hotkeys = s.steady("us-hotkeys")
    us_hotkey = s.bind(layout["hotkey"], hotkeys)
    s.layout(tag)
    relabelled = s.until(f"{tag}-hotkey-relabelled", lambda shot, last: shot.tobytes() != us_hotkey)
    hotkey = s.bind(layout["hotkey"], relabelled)
    checks.true(f"{tag}: a hotkey bound by pressing it named as the layout labels it", hotkey == us_hotkey)

    # Keys whose caps no US key prints alike: each bound under the layout,
    # then the same page under the keymap that spells the caps out, with
    # the US layout between (where the page changes under both).
    for row, key, what in layout.get("caps", []):
        goto(p, row)
        labelled = s.bind(key, s.steady(f"{tag}-before-{key}"))
        s.layout("us")
        us = s.until(f"us-{key}", lambda shot, last: shot.tobytes() != labelled)
        s.keymap(GERMAN_CAPS_KEYMAP)
        spelled = s.until(f"caps-{key}", lambda shot, last: shot.tobytes() != us)
        checks.true(f"{tag}: {what}", spelled == labelled)
        s.layout("us")
        us = s.until(f"us-after-{key}", lambda shot, last: shot.tobytes() != spelled)
        s.layout(tag)
        s.until(f"{tag}-after-{key}", lambda shot, last: shot.tobytes() != us)

    # Leaving the Hotkeys page saves every binding, by position.
    path = os.path.join(xsession.data_folder(home), "settings.ini")
    before = os.stat(path).st_mtime_ns if os.path.exists(path) else 0
    p.keys("Escape")
    deadline = time.time() + 30
    while (not os.path.exists(path) or os.stat(path).st_mtime_ns == before) and time.time() < deadline:
        time.sleep(0.1)
    ini = xsession.settings(home)
    checks.equal(f"{tag}: Button A kept by position", ini["input"].get("vantr_p1_b1") if "input" in ini else None,
                 f"{layout['bind_position']},-1,0")
    checks.equal(f"{tag}: Toggle FPS kept by position",
                 ini["hotkeys"].get("toggle_fps") if "hotkeys" in ini else None,
                 f"{layout['hotkey_position']},-1,-1")
    checks.equal(f"{tag}: the program's status", p.stop(), 0)


def main():
    args = xsession.game_arguments(lambda ap: ap.add_argument("--layout", required=True, choices=sorted(LAYOUTS)))
    if not shutil.which("setxkbmap") or not shutil.which("xkbcomp"):
        print("skipped: setxkbmap or xkbcomp missing")
        sys.exit(xsession.SKIP)
    xsession.session("fe_key_names_", lambda xvfb, home, checks: run(args, xvfb, home, checks))


if __name__ == "__main__":
    main()
