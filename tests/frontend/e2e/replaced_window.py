#!/usr/bin/env python3
"""The session helpers on a window replaced while they watch it, as SDL
replaces its X window while it sets up its renderer: captures follow it to
the new window."""
import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402


def colour_at(path):
    from PIL import Image
    return Image.open(path).convert("RGB").getpixel((10, 10))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True, help="fe_replaced_window")
    args = ap.parse_args()
    xsession.require_tools()
    checks = xsession.Checks()
    work = tempfile.mkdtemp(prefix="fe_replaced_")
    xvfb = xsession.Xvfb()
    try:
        flag = os.path.join(work, "replace")
        p = xsession.Program(xvfb, args.program, work, (320, 240), [flag])
        first = p.window
        checks.equal("the first window", colour_at(p.screenshot(os.path.join(work, "first.png"))), (255, 0, 0))
        open(flag, "w").close()
        p.wait_for(lambda im: im.getpixel((10, 10)) == (0, 255, 0), "the new window")
        checks.true("the window was searched again", p.window != first)
        checks.equal("exit status", p.stop(), 0)
    finally:
        xvfb.close()
        shutil.rmtree(work, ignore_errors=True)
    checks.finish()


if __name__ == "__main__":
    main()
