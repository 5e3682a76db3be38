#!/usr/bin/env python3
"""The program's window as a desktop sees it, under Xvfb: its class
(WM_CLASS) is the desktop entry's StartupWMClass, also when the program's
file has another name, and it carries the program's icon (_NET_WM_ICON),
pixel for pixel the build's render of the icon's drawing."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xsession  # noqa: E402


def startup_wm_class(desktop_entry):
    with open(desktop_entry, encoding="utf-8") as f:
        for line in f:
            if line.startswith("StartupWMClass="):
                return line.split("=", 1)[1].strip()
    return None


def wm_class(p):
    """WM_CLASS's two strings (instance, class), as xprop reads them."""
    out = p._on_window(["xprop", "-id", xsession.WINDOW, "WM_CLASS"]).stdout
    if "=" not in out:
        return None
    return tuple(part.strip().strip('"') for part in out.split("=", 1)[1].split(","))


def net_wm_icon(p):
    """_NET_WM_ICON's cardinals: width, height, then ARGB pixels ([] when the
    window has none)."""
    out = p._on_window(["xprop", "-id", xsession.WINDOW, "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+",
                        "_NET_WM_ICON"]).stdout
    if "=" not in out:
        return []
    return [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]


def argb_of(png):
    from PIL import Image
    image = Image.open(png).convert("RGBA")
    return image.size, [a << 24 | r << 16 | g << 8 | b for r, g, b, a in image.getdata()]


def main():
    def more(ap):
        ap.add_argument("--desktop-entry", required=True)
        ap.add_argument("--icon-png", required=True)
    args = xsession.game_arguments(more)
    if not shutil.which("xprop"):
        print("skipped: xprop missing (x11-utils)")
        sys.exit(xsession.SKIP)

    work = tempfile.mkdtemp(prefix="fe_window_icon_")
    home, rom = xsession.folder_set(args.mkromset, args.game_program, work)
    # Another file name: SDL would name the window's class after it.
    renamed = os.path.join(work, "renamed-player")
    shutil.copy2(args.program, renamed)
    checks = xsession.Checks()
    xvfb = xsession.Xvfb()
    p = None
    try:
        p = xsession.Program(xvfb, renamed, home, (640, 480), ["--rom", rom])
        wanted = startup_wm_class(args.desktop_entry)
        checks.true("the desktop entry names a StartupWMClass", wanted)
        checks.equal("the window's class and instance are the entry's StartupWMClass", wm_class(p),
                     (wanted, wanted))

        icon = net_wm_icon(p)
        (w, h), pixels = argb_of(args.icon_png)
        checks.equal("_NET_WM_ICON's size", tuple(icon[:2]), (w, h))
        checks.equal("_NET_WM_ICON holds one icon", len(icon), 2 + w * h)
        differ = sum(1 for a, b in zip(icon[2:], pixels) if a != b)
        checks.equal("its pixels that differ from the icon's render", differ, 0)
        checks.equal("exit status", p.stop(), 0)
        checks.finish()
    finally:
        if p:
            p.kill()
        xvfb.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
