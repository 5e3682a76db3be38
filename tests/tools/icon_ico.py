#!/usr/bin/env python3
"""The Windows icon file (tools/icongen/icon_ico.py) as another reader sees
it: every size the program's file carries, each pixel for pixel the build's
render of the icon's drawing; and renders it must refuse, refused with no
file left."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--script", required=True)
    ap.add_argument("--rsvg-convert", required=True)
    ap.add_argument("--svg", required=True)
    args = ap.parse_args()
    try:
        from PIL import Image
    except ImportError:
        print("skipped: PIL missing (python3-pil)")
        return SKIP

    work = tempfile.mkdtemp(prefix="icon_ico_")
    failures = []
    try:
        def render(side, name=None, width=None):
            out = os.path.join(work, name or f"icon-{side}.png")
            subprocess.run([args.rsvg_convert, "--width", str(width or side), "--height", str(side), "--output", out,
                            args.svg], check=True)
            return out

        def make(out, pngs):
            return subprocess.run([sys.executable, args.script, out] + pngs, capture_output=True, text=True)

        sides = [16, 32, 48, 256]
        pngs = {side: render(side) for side in sides}
        ico = os.path.join(work, "vantrelle.ico")
        made = make(ico, [pngs[s] for s in reversed(sides)])
        if made.returncode != 0:
            failures.append(f"the icon was not made: {made.stderr}")
        else:
            try:
                with Image.open(ico) as image:
                    found = sorted(image.info.get("sizes", set()))
                    if found != [(s, s) for s in sides]:
                        failures.append(f"sizes {found}, not {sides}")
                    for side in sides:
                        image.size = (side, side)
                        shown = image.convert("RGBA").tobytes()
                        with Image.open(pngs[side]) as png:
                            if shown != png.convert("RGBA").tobytes():
                                failures.append(f"the {side} x {side} image is not the render")
            except (OSError, ValueError, KeyError) as e:
                failures.append(f"the icon does not read: {e}")

        # What must be refused: each leaves no icon behind.
        text = os.path.join(work, "text.png")
        with open(text, "w") as f:
            f.write("not a picture\n")
        rows = [
            ("a file that is not a PNG", [pngs[16], text]),
            ("a render that is not square", [render(32, "wide.png", width=64)]),
            ("a render larger than 256", [render(512, "huge.png")]),
            ("a size given twice", [pngs[16], pngs[32], pngs[16]]),
            ("a PNG that is not there", [os.path.join(work, "missing.png")]),
        ]
        for why, given in rows:
            out = os.path.join(work, "refused.ico")
            made = make(out, given)
            if made.returncode == 0 or not made.stderr.strip():
                failures.append(f"{why}: taken (status {made.returncode})")
            if os.path.exists(out):
                failures.append(f"{why}: an icon was left")
                os.remove(out)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    for f in failures:
        print("FAILED:", f)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
