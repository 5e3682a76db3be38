"""The Windows build plays as the Linux build does: tb77run.exe under Wine
gives the Linux tb77run's frame CRC, sample count, PNG and WAV bytes on the
synthetic sets, translated and interpreted, with the set in a folder whose
name holds three scripts and passed as a C:\\ path with backslashes; the
program itself, headless and portable from such a folder, writes the same
screenshot as the Linux program; and mkromset.exe writes the folder sets
the Linux mkromset writes, and zips of them that play the same (a zip's
bytes hold its files' times)."""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine  # noqa: E402

# What tb77run prints that depends on the machine running it, not on the
# emulation: times, and how much ran translated (the compile thread's pace).
HOST_LINES = {"host_seconds", "fps", "load_seconds", "power_on_seconds", "native_share", "native_cycles"}
FOLDER = "Spiele ゲーム Ω"


def report(text):
    return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--win-build", required=True)
    ap.add_argument("--linux-build", required=True)
    ap.add_argument("--frames", type=int, default=240)
    args = ap.parse_args()
    wine.prefix()
    linux = lambda *p: os.path.join(args.linux_build, *p)  # noqa: E731
    win = lambda *p: os.path.join(args.win_build, *p)  # noqa: E731
    needed = [linux("tools", "tb77run", "tb77run"), linux("tools", "mkromset", "mkromset"), linux("game", "vantrelle"),
              win("tools", "tb77run", "tb77run.exe"), win("tools", "mkromset", "mkromset.exe"),
              win("game", "vantrelle.exe")]
    missing = [p for p in needed if not os.path.exists(p)]
    if missing:
        print(f"skipped: not built: {', '.join(missing)}")
        return wine.SKIP
    top, folder = wine.work_folder(FOLDER)
    failures = []

    def check(what, ok, detail=""):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)
            if detail:
                print("     " + detail.strip().replace("\n", "\n     "))

    try:
        images = {"machine": win("tests", "board", "machine_prog.bin"), "heavy": win("tests", "board", "heavy_prog.bin")}
        for game, image in [("vantrele", "machine"), ("vantrele", "heavy"), ("duvess15", "machine")]:
            name = f"{game}-{image}"
            # A folder set from each mkromset, file for file the same bytes,
            # and a zip from each, which each system's tb77run then plays.
            sets = {}
            for side, tool in [("linux", [linux("tools", "mkromset", "mkromset")]),
                               ("windows", [*wine.WINE, win("tools", "mkromset", "mkromset.exe")])]:
                given = lambda p: wine.windows_path(p) if side == "windows" else p  # noqa: E731
                for kind, flags in [("folder", []), ("zip", ["--zip"])]:
                    out = os.path.join(folder, f"{name}-{side}" + (".zip" if flags else ""))
                    r = subprocess.run(tool + flags + ["--program", given(images[image]), game, given(out)],
                                       env=wine.env(), capture_output=True, text=True)
                    check(f"{name}: mkromset on {side} writes the {kind} set", r.returncode == 0 and os.path.exists(out),
                          r.stdout + r.stderr)
                    sets[side, kind] = out
            a, b = sets["linux", "folder"], sets["windows", "folder"]
            files = sorted(os.listdir(a)) if os.path.isdir(a) else []
            check(f"{name}: both mkromsets write the same folder set ({len(files)} files)",
                  files and os.path.isdir(b) and sorted(os.listdir(b)) == files and
                  all(filecmp.cmp(os.path.join(a, f), os.path.join(b, f), False) for f in files))
            for mode in ["translated", "interpreted"]:
                flags = ["--interpreter"] if mode == "interpreted" else []
                outs = {}
                for side in ["linux", "windows"]:
                    png, wav = (os.path.join(folder, f"{name}-{mode}-{side}.{x}") for x in ("png", "wav"))
                    rom = sets[side, "zip"]
                    if side == "linux":
                        r = subprocess.run([linux("tools", "tb77run", "tb77run"), *flags, "--frames", str(args.frames),
                                            "--frame-out", png, "--audio-out", wav, rom],
                                           capture_output=True, text=True)
                    else:
                        r = wine.run(win("tools", "tb77run", "tb77run.exe"),
                                     [*flags, "--frames", str(args.frames), "--frame-out", wine.windows_path(png),
                                      "--audio-out", wine.windows_path(wav), wine.windows_path(rom)])
                    check(f"{name} {mode}: tb77run on {side} ends with 0", r.returncode == 0, r.stdout + r.stderr)
                    outs[side] = (report(r.stdout), png, wav)
                (lr, lpng, lwav), (wr, wpng, wwav) = outs["linux"], outs["windows"]
                same = {k: v for k, v in lr.items() if k not in HOST_LINES}
                got = {k: v for k, v in wr.items() if k not in HOST_LINES}
                check(f"{name} {mode}: the same report ({same.get('frame_crc32')}, "
                      f"{same.get('audio_samples')} samples)", same == got and "frame_crc32" in same,
                      f"linux {same}\nwindows {got}")
                translated = int(wr.get("native_cycles", "0") or 0) > 0
                check(f"{name} {mode}: translated code ran on Windows: {translated}", translated == (mode == "translated"))
                for what, a, b in [("PNG", lpng, wpng), ("WAV", lwav, wwav)]:
                    check(f"{name} {mode}: the same {what} bytes",
                          os.path.isfile(a) and os.path.isfile(b) and filecmp.cmp(a, b, False))

        # The program headless, portable from a folder of its own.
        rom = os.path.join(folder, "vantrele-machine-windows.zip")
        app = os.path.join(folder, "app")
        os.makedirs(app)
        shutil.copy(win("game", "vantrelle.exe"), app)
        with open(os.path.join(app, "portable.txt"), "w"):
            pass
        home = tempfile.mkdtemp(prefix="tb77-linux-home-")
        try:
            headless = {"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}
            lshot, wshot = os.path.join(home, "frame.png"), os.path.join(folder, "frame.png")
            r = subprocess.run([linux("game", "vantrelle"), "--rom", rom, "--version", "vantrele", "--no-menu",
                                "--frames", "600", "--screenshot", lshot],
                               env=dict(os.environ, HOME=home, **headless), capture_output=True, text=True, timeout=600)
            check("the Linux program ends with 0", r.returncode == 0, r.stdout + r.stderr)
            r = wine.run(os.path.join(app, "vantrelle.exe"),
                         ["--rom", wine.windows_path(rom), "--version", "vantrele", "--no-menu", "--frames", "600",
                          "--screenshot", wine.windows_path(wshot)], **headless)
            check("the Windows program ends with 0", r.returncode == 0, r.stdout + r.stderr)
            check("the same screenshot bytes",
                  os.path.isfile(lshot) and os.path.isfile(wshot) and filecmp.cmp(lshot, wshot, False))
            check("the portable data folder holds settings.ini", os.path.isfile(os.path.join(app, "settings.ini")))
            left = [f for _, _, files in os.walk(top) for f in files if ".tmp" in f]
            check("no temporary file is left", not left, " ".join(left))
        finally:
            shutil.rmtree(home, ignore_errors=True)
    finally:
        wine.remove(top)
    print(f"{len(failures)} check(s) failed" if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
