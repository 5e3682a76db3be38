#!/usr/bin/env python3
"""End-to-end: a player's session on a synthetic ROM set whose game counts
coins, driven only by injected keys.

Run 1: start, two coins, start, Paused, save to slot 3, a third coin, one
display setting changed in the menu, quit (autosave on exit).
Run 2 (headless): a fresh power-on shows three coins, read back from NVRAM.
Run 3: Continue resumes the autosave; slot 3 shows its thumbnail and loads;
the changed setting is still in settings.ini.
Run 4: an unattended run (--frames) whose window loses the focus plays on
and ends by itself.
Run 5: SIGTERM ends an unattended run before its count: status 1, and the
log says how far it came."""
import glob
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

GREEN, RED, BLACK = "green", "red", "black"


def colour_name(rgb):
    r, g, b = rgb[:3]
    if g > 140 and r < 90 and b < 90:
        return GREEN
    if r > 140 and g < 90 and b < 90:
        return RED
    if r < 40 and g < 40 and b < 40:
        return BLACK
    return f"rgb{tuple(rgb[:3])}"


# Centres of the game's squares in its 320 x 240 frame.
def coin_square(k):
    return (16 + 24 * k + 8, 24)


PLAYING_SQUARE = (24, 72)


def picture_of(image, box):
    """Samples the game's squares in a picture drawn into box (x, y, w, h)."""
    x0, y0, w, h = box

    def at(p):
        return colour_name(image.getpixel((x0 + p[0] * w // 320, y0 + p[1] * h // 240)))

    return [at(coin_square(k)) for k in range(4)], at(PLAYING_SQUARE)


def fitted(width, height, aspect=4 / 3):
    """The picture rectangle of a W x H window (fit to screen)."""
    if width / height > aspect:
        w = int(height * aspect)
        return ((width - w) // 2, 0, w, height)
    h = int(width / aspect)
    return (0, (height - h) // 2, width, h)


def expect_picture(checks, p, name, box_of, expected, timeout=15.0, again=None):
    """Screenshots until the game's squares read as expected (heavy steps,
    such as saving a state, finish when they finish).  `again`, when given,
    repeats the input that should bring the picture about every few seconds:
    on a loaded machine the X server can drop an injected key."""
    from PIL import Image
    deadline = time.time() + timeout
    next_again = time.time() + 3.0
    got = None
    while True:
        shot = Image.open(p.screenshot(name)).convert("RGB")
        got = picture_of(shot, box_of(shot))
        if got == expected or time.time() > deadline:
            break
        if again and time.time() > next_again:
            again()
            next_again = time.time() + 3.0
        time.sleep(0.5)
    checks.equal(os.path.basename(name), got, expected)


def main():
    args = xsession.game_arguments(
        lambda ap: ap.add_argument("--keep", action="store_true", help="keep the work folder"))
    from PIL import Image

    work = tempfile.mkdtemp(prefix="fe_e2e_")
    home, rom = xsession.folder_set(args.mkromset, args.game_program, work)
    checks = xsession.Checks()
    size = (1280, 760)
    unturned = ["--rotate", "0"]
    shots = os.path.join(work, "shots")
    os.makedirs(shots)
    # A screen with room around the window: a window as large as the
    # desktop's usable part is made smaller.
    xvfb = xsession.Xvfb(screen="1920x1080")
    try:
        # Run 1.  The game is shown unturned (--rotate 0) so that its
        # squares are where the frame has them.
        screen = lambda shot: fitted(*size)
        p = xsession.Program(xvfb, args.program, home, size, ["--rom", rom] + unturned)
        p.screenshot(os.path.join(shots, "1-main-menu.png"))
        p.keys("Prior", "Prior", "Return")  # "Start Game"
        # No coins yet: the game's picture is black once the menu has gone.
        p.wait_for(lambda im: xsession.centre_peak(im) < 40, "the game")
        # Coins as a player taps them: a press and release quicker than a
        # frame on a loaded machine still count.
        p.keys("5")
        p.wait(0.5)
        p.keys("5")
        p.wait(0.5)
        p.hold("1", 0.5)  # start: held across several frame steps even on a loaded machine
        # A second start while playing changes nothing, so it may be pressed again.
        expect_picture(checks, p, os.path.join(shots, "1-playing.png"), screen, ([GREEN, GREEN, BLACK, BLACK], RED),
                       again=lambda: p.hold("1", 0.5))
        p.keys("Escape")  # Paused
        p.screenshot(os.path.join(shots, "1-paused.png"))
        p.keys("Prior", "Prior", "Down", "Down", "Return")  # "Save State"
        p.keys("Prior", "Prior", "Down", "Down")  # slot 3
        p.screenshot(os.path.join(shots, "1-save-state.png"))
        p.keys("Return")  # an empty slot saves at once and returns to the game
        expect_picture(checks, p, os.path.join(shots, "1-after-save.png"), screen,
                       ([GREEN, GREEN, BLACK, BLACK], RED))
        p.keys("5")
        expect_picture(checks, p, os.path.join(shots, "1-third-coin.png"), screen,
                       ([GREEN, GREEN, GREEN, BLACK], RED))
        p.keys("Escape")
        p.wait(0.5)
        p.keys("Prior", "Prior", "Down", "Down", "Down", "Down", "Return")  # Display Settings
        p.keys("Prior", "Prior", *["Down"] * 8, "Right")  # Scanlines 0 -> 10 %
        p.screenshot(os.path.join(shots, "1-display.png"))
        p.keys("Escape")  # saves
        p.keys("Escape")  # resumes
        expect_picture(checks, p, os.path.join(shots, "1-before-quit.png"), screen,
                       ([GREEN, GREEN, GREEN, BLACK], RED))
        checks.equal("run 1: exit status", p.stop(), 0)

        data = xsession.data_folder(home)
        states = sorted(os.path.basename(f) for f in glob.glob(os.path.join(data, "states", "**", "*"),
                                                               recursive=True))
        print("states:", states)
        checks.true("run 1: an autosave was written", any(s.startswith("autosave") for s in states))
        checks.true("run 1: slot 3 was written", any(s.startswith("slot03") for s in states))
        nvram = glob.glob(os.path.join(data, "nvram", "*.nv"))
        checks.equal("run 1: one NVRAM file", len(nvram), 1)
        if nvram:
            with open(nvram[0], "rb") as f:
                checks.true("run 1: the NVRAM file holds the three coins", b"COIN\x03" in f.read())
        checks.equal("run 1: scanlines saved", xsession.settings(home)["display"].get("scanlines"), "10")

        # Run 2: a power-on, headless, shows the coins kept in NVRAM.
        frame = os.path.join(work, "power-on.png")
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        code = subprocess.run([args.program, "--rom", rom, "--no-menu", "--frames", "40", "--screenshot", frame]
                              + unturned,
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        checks.equal("run 2: exit status", code, 0)
        if os.path.exists(frame):
            coins, playing = picture_of(Image.open(frame).convert("RGB"), (0, 0, 320, 240))
            checks.equal("run 2: power-on with the coins from NVRAM", (coins, playing),
                         ([GREEN, GREEN, GREEN, BLACK], BLACK))
        else:
            checks.true("run 2: --screenshot wrote the frame", False)

        # Run 3: Continue, then slot 3.
        p = xsession.Program(xvfb, args.program, home, size, ["--rom", rom] + unturned)
        p.screenshot(os.path.join(shots, "3-main-menu.png"))
        p.keys("Prior", "Prior", "Down", "Down", "Return")  # "Continue"
        expect_picture(checks, p, os.path.join(shots, "3-continued.png"), screen,
                       ([GREEN, GREEN, GREEN, BLACK], RED))
        p.keys("Escape")
        p.wait(0.5)
        p.keys("Prior", "Prior", "Down", "Down", "Down", "Return")  # "Load State"
        p.keys("Prior", "Prior", "Down", "Down", "Down")  # slot 3 (row 0 is the autosave)
        # The preview area of the slot pages (x = W x 52 %, y = 150, 4:3).
        x = size[0] * 52 // 100
        pw = size[0] - x - 60
        ph = size[1] - 150 - 160
        h = int(pw / (4 / 3))
        w = pw
        if h > ph:
            w, h = int(ph * 4 / 3), ph
        thumb = lambda shot: (x, 150, w, h)
        expect_picture(checks, p, os.path.join(shots, "3-load-state.png"), thumb,
                       ([GREEN, GREEN, BLACK, BLACK], RED), timeout=5)
        p.keys("Return", "Left", "Return")  # "Load ...?" Yes
        expect_picture(checks, p, os.path.join(shots, "3-slot-3.png"), screen, ([GREEN, GREEN, BLACK, BLACK], RED))
        checks.equal("run 3: exit status", p.stop(), 0)
        checks.equal("run 3: scanlines still set", xsession.settings(home)["display"].get("scanlines"), "10")

        # Run 4: the focus goes to another window; nobody is there to resume
        # a paused game.  600 frames leave ten seconds to move the focus.
        def unattended(frames):
            return ["--rom", rom, "--no-menu", "--frames", str(frames)] + unturned
        def log():
            with open(os.path.join(xsession.data_folder(home), "frontend.log"), encoding="utf-8",
                      errors="replace") as f:
                return f.read()
        p = xsession.Program(xvfb, args.program, home, size, unattended(600))
        p.lose_focus()
        checks.true("run 4: still running when the focus went", p.proc.poll() is None)
        code = p.ended(120)
        if code is None:
            p.stop()
        checks.equal("run 4: ends by itself after the focus went", code, 0)
        checks.true("run 4: all 600 frames ran", "] exit: 600 frames," in log())

        # Run 5: a signal before the count is reached.
        p = xsession.Program(xvfb, args.program, home, size, unattended(100000))
        checks.equal("run 5: SIGTERM before the count: exit status", p.stop(), 1)
        checks.true("run 5: the log says the count was not reached",
                    "] --frames 100000 not reached: the run ended after " in log())
    finally:
        xvfb.close()
    if args.keep:
        print("screenshots in", shots)
    else:
        subprocess.run(["rm", "-rf", work])
    checks.finish()


if __name__ == "__main__":
    main()
