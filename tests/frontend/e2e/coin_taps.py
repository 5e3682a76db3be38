#!/usr/bin/env python3
"""Coin taps quicker than a coin's pulse, in a real window: ten taps 100 ms
apart, then five 40 ms apart, while an input movie records.  Every tap is a
coin: the game (which counts a coin at each press of its coin input) keeps
15 in its NVRAM, and the recorded words hold 15 pulses of 5 frames, a frame
low between each and the next."""
import glob
import os
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

COIN_1 = 0x10000  # the coin input's bit in the input word
TAPS = 15


def movie_words(path):
    """The input words of a movie file: after its 12-byte header and the
    machine state whose length the header gives."""
    with open(path, "rb") as f:
        data = f.read()
    start = 12 + struct.unpack_from("<I", data, 8)[0]
    return [struct.unpack_from("<I", data, at)[0] for at in range(start, len(data) - 3, 4)]


def pulses(words):
    """The runs of frames with the coin bit: (first frame, length)."""
    runs, start = [], None
    for f, word in enumerate(words + [0]):
        if word & COIN_1 and start is None:
            start = f
        elif not word & COIN_1 and start is not None:
            runs.append((start, f - start))
            start = None
    return runs


def main():
    args = xsession.game_arguments()
    from PIL import Image

    def coins_shown(image):
        # The game draws a green square for each of its first 12 coins.
        x0, y0, w, h = box
        r, g, b = image.getpixel((x0 + (16 + 24 * 11 + 8) * w // 320, y0 + 24 * h // 240))[:3]
        return g > 140 and r < 90 and b < 90

    work = tempfile.mkdtemp(prefix="fe_coin_taps_")
    home, rom = xsession.folder_set(args.mkromset, args.game_program, work)
    checks = xsession.Checks()
    size = (1280, 760)
    box = ((size[0] - size[1] * 4 // 3) // 2, 0, size[1] * 4 // 3, size[1])  # 4:3 fitted to the window
    xvfb = xsession.Xvfb(screen="1920x1080")
    try:
        p = xsession.Program(xvfb, args.program, home, size, ["--rom", rom, "--rotate", "0"])
        p.keys("Prior", "Prior", "Return")  # "Start Game"
        p.wait_for(lambda im: xsession.centre_peak(im) < 40, "the game")
        p.keys("Escape")  # Paused
        p.wait(0.5)
        p.keys("Prior", "Prior", *["Down"] * 8, "Return")  # Extras
        p.keys("Prior", "Prior", *["Down"] * 5, "Return")  # "Record Input Movie", back to the game
        movies = os.path.join(xsession.data_folder(home), "movies")
        deadline = time.time() + 30
        while not glob.glob(os.path.join(movies, "*.femv")) and time.time() < deadline:
            time.sleep(0.2)
        checks.true("a movie records", glob.glob(os.path.join(movies, "*.femv")))
        p.wait(1.0)
        # One xdotool each: its taps come at its own pace, whatever the load.
        p.xdotool("key", "--delay", "100", *["5"] * 10)
        p.xdotool("key", "--delay", "40", *["5"] * 5)
        try:
            p.wait_for(coins_shown, "twelve coins", timeout=30)
        except RuntimeError:  # fewer: the counts below tell
            pass
        p.wait(3.0)  # the pulses still queued reach the game
        checks.equal("exit status", p.stop(), 0)

        data = xsession.data_folder(home)
        nvram = glob.glob(os.path.join(data, "nvram", "*.nv"))
        checks.equal("one NVRAM file", len(nvram), 1)
        if nvram:
            with open(nvram[0], "rb") as f:
                stored = f.read()
            at = stored.find(b"COIN")
            checks.equal("the game's coins", stored[at + 4] if at >= 0 else None, TAPS)
        recorded = glob.glob(os.path.join(movies, "*.femv"))
        checks.equal("one movie", len(recorded), 1)
        if recorded:
            runs = pulses(movie_words(recorded[0]))
            print("pulses (first frame, length):", runs)
            checks.equal("pulses recorded", len(runs), TAPS)
            checks.equal("frames of each pulse", sorted({length for _, length in runs}), [5])
            gaps = [b[0] - (a[0] + a[1]) for a, b in zip(runs, runs[1:])]
            checks.true(f"a frame low between pulses (gaps {gaps})", all(g >= 1 for g in gaps))
    finally:
        xvfb.close()
    subprocess.run(["rm", "-rf", work])
    checks.finish()


if __name__ == "__main__":
    main()
