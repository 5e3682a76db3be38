#!/usr/bin/env python3
"""A still menu costs next to nothing: the program in a real window under
Xvfb plays a synthetic set for a few seconds, then shows the Paused menu
(Escape) and is left alone for as long.  The processor time it used in each
span (utime + stime from /proc) is compared: the still menu must stay under
a tenth of a core and under a quarter of what playing took.  Then five Down
presses 4 ms apart (as xdotool sends a key list) must move the highlight as
far as five presses 300 ms apart."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402

SPAN = 3.0  # seconds in each measured span
MOST_OF_A_CORE = 0.10
MOST_OF_PLAYING = 0.25


def cpu_seconds(pid):
    """utime + stime of the process (its threads included), in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def share_of_a_core(p, seconds):
    """The processor time the program used over the next `seconds`, as a
    share of one core."""
    start, used = time.monotonic(), cpu_seconds(p.proc.pid)
    time.sleep(seconds)
    if p.proc.poll() is not None:
        p.raise_ended()
    return (cpu_seconds(p.proc.pid) - used) / (time.monotonic() - start)


def same(a, b):
    from PIL import ImageChops
    return a.size == b.size and ImageChops.difference(a, b).getbbox() is None


def settled(p):
    """The window once two captures in a row are alike: the highlight has
    glided onto its row."""
    last = []

    def still(image):
        alike = bool(last) and same(last[0], image)
        last[:] = [image]
        return alike
    p.wait_for(still, "the highlight at rest")
    return last[0]


def burst_moves_as_far_as_slow_presses(p, checks):
    top = settled(p)
    p.keys(*["Down"] * 5, pause=0.3)
    slow = settled(p)
    checks.true("slow presses move the highlight", not same(top, slow))
    p.keys(*["Up"] * 5, pause=0.3)
    checks.true("and back", same(settled(p), top))
    p.xdotool("key", "--delay", "4", *["Down"] * 5)
    try:
        p.wait_for(lambda im: same(im, slow), "the highlight five rows down", timeout=20)
        far = True
    except RuntimeError as e:
        print(e)
        far = False
    checks.true("presses 4 ms apart move it as far as presses 300 ms apart", far)


def main():
    args = xsession.game_arguments()

    work = tempfile.mkdtemp(prefix="fe_still_menu_")
    home, rom = xsession.folder_set(args.mkromset, args.game_program, work)
    checks = xsession.Checks()
    xvfb = xsession.Xvfb()
    p = None
    try:
        p = xsession.Program(xvfb, args.program, home, (640, 480), ["--rom", rom])
        p.keys("Prior", "Prior", "Return")  # "Start Game"
        # No coins yet: the game's picture is black once the menu has gone.
        p.wait_for(lambda im: xsession.centre_peak(im) < 40, "the game")
        p.wait(1.0)
        playing = share_of_a_core(p, SPAN)
        p.open_paused_menu()
        p.wait(1.0)  # its header has faded in
        still = share_of_a_core(p, SPAN)
        print(f"processor time over {SPAN:.0f} s: playing {playing:.1%} of a core, "
              f"still Paused menu {still:.1%}")
        checks.true(f"still menu under {MOST_OF_A_CORE:.0%} of a core ({still:.1%})", still < MOST_OF_A_CORE)
        checks.true(f"still menu under {MOST_OF_PLAYING:.0%} of playing ({still:.1%} against {playing:.1%})",
                    still < MOST_OF_PLAYING * playing)
        burst_moves_as_far_as_slow_presses(p, checks)
        checks.equal("exit status", p.stop(), 0)
        checks.finish()
    finally:
        if p:
            p.kill()
        xvfb.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
