"""What a Windows player installs, checked as one would: the zip unpacks to
a folder that runs from where it lies, portable with portable.txt; the
installer, run silently, puts the programs under Program Files with a Start
Menu entry and an uninstaller listed in Apps & features (the registry's
Uninstall key, with the program's icon), and the installed program plays;
the silent uninstaller takes away every file the installer brought and
leaves the player's data folder.  Both packages carry the licences and the
third-party notices, and the programs need no DLL beside them."""
import argparse
import os
import shutil
import subprocess
import sys
import time
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import wine  # noqa: E402
import pe_resources  # noqa: E402

TEXTS = ["README.md", "LICENSE", "LICENSE.LGPL-2.1", "THIRD-PARTY.md", "Inter-OFL.txt", "docs/edge-cases.md"]
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrelle Recomp"
TITLE = "Vantrelle Recomp"


class Checks:
    def __init__(self):
        self.failures = []

    def true(self, what, ok, detail=""):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            self.failures.append(what)
            if detail:
                print("     " + str(detail).strip().replace("\n", "\n     "))
        return ok


def reg_query(key):
    r = subprocess.run([*wine.WINE, "reg", "query", key], env=wine.env(), capture_output=True, text=True,
                       encoding="utf-8", errors="replace")
    values = {}
    for line in r.stdout.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1].startswith("REG_"):
            values[parts[0]] = parts[2]
    return r.returncode == 0 and bool(values), values


def play(exe, rom, folder, extra=()):
    """A short headless run of a program on the set: its result."""
    shot = os.path.join(folder, "shot.png")
    r = wine.run(exe, ["--rom", wine.windows_path(rom), "--version", "vantrele", "--no-menu", "--frames", "60",
                       "--screenshot", wine.windows_path(shot), *extra],
                 SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", timeout=300)
    return r, os.path.isfile(shot)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--cpack", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--mkromset", required=True, help="the Linux mkromset")
    ap.add_argument("--game-program", required=True)
    ap.add_argument("--objdump", default="x86_64-w64-mingw32-objdump")
    ap.add_argument("--programs", nargs="+", required=True, help="the programs an install has")
    args = ap.parse_args()
    programs = [f"{p}.exe" for p in args.programs]
    prefix = wine.prefix()
    if not shutil.which("makensis"):
        print("skipped: makensis (Debian's nsis) missing")
        return wine.SKIP
    c = Checks()
    top, folder = wine.work_folder("Spiele ゲーム Ω")
    program_files = os.path.join(prefix, "drive_c", "Program Files", TITLE)
    data = os.path.join(prefix, "drive_c", "users", os.environ.get("USER", "root"), "AppData", "Roaming",
                        "Harrowmist", TITLE)
    shortcut = os.path.join(prefix, "drive_c", "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                            TITLE, TITLE + ".lnk")
    made = os.path.join(top, "packages")
    try:
        rom = os.path.join(folder, "vantrele.zip")
        subprocess.run([args.mkromset, "--zip", "--program", args.game_program, "vantrele", rom], check=True,
                       stdout=subprocess.DEVNULL)
        names = {}
        for gen, name in [("NSIS", f"vantrelle-{args.version}-win64-setup.exe"),
                          ("ZIP", f"vantrelle-{args.version}-win64.zip")]:
            r = subprocess.run([args.cpack, "-G", gen, "-B", made], cwd=args.build, capture_output=True, text=True)
            path = os.path.join(made, name)
            c.true(f"cpack -G {gen} makes {name}", r.returncode == 0 and os.path.isfile(path), r.stdout + r.stderr)
            names[gen] = path
        if c.failures:
            return 1

        # The programs: the icon and version in vantrelle.exe, and no DLL
        # but the system's.
        for exe in programs:
            r = subprocess.run([args.objdump, "-p", os.path.join(args.build, *{
                "vantrelle.exe": ["game"], "tb77run.exe": ["tools", "tb77run"], "sh3run.exe": ["tools", "sh3run"],
                "mkromset.exe": ["tools", "mkromset"]}[exe], exe)], capture_output=True, text=True)
            dlls = sorted({line.split(":", 1)[1].strip().lower() for line in r.stdout.splitlines()
                           if "DLL Name:" in line})
            own = [d for d in dlls if not pe_resources.system_dll(d)]
            c.true(f"{exe} needs no DLL of its own ({', '.join(dlls)})", r.returncode == 0 and dlls and not own,
                   " ".join(own))
        res = pe_resources.resource_types(os.path.join(args.build, "game", "vantrelle.exe"))
        c.true("vantrelle.exe carries an icon and version information",
               {"RT_ICON", "RT_GROUP_ICON", "RT_VERSION"} <= set(res), res)

        # The zip: one folder that runs where it is unpacked.
        with zipfile.ZipFile(names["ZIP"]) as z:
            listed = set(z.namelist())
            root = f"vantrelle-{args.version}-win64/"
            lacking = [n for n in programs + TEXTS if root + n not in listed]
            c.true("the zip holds the programs, licences and notices in one folder", not lacking, lacking)
            unpacked = os.path.join(folder, "unpacked")
            z.extractall(unpacked)
        app = os.path.join(unpacked, root)
        with open(os.path.join(app, "portable.txt"), "w"):
            pass
        r, shot = play(os.path.join(app, "vantrelle.exe"), rom, folder)
        c.true("the unpacked program plays, portable", r.returncode == 0 and shot and
               os.path.isfile(os.path.join(app, "settings.ini")), r.stdout + r.stderr)

        # The installer, silent.
        shutil.rmtree(program_files, ignore_errors=True)
        shutil.rmtree(data, ignore_errors=True)
        r = wine.run(names["NSIS"], ["/S"], timeout=300)
        c.true("the silent install ends with 0", r.returncode == 0, r.stdout + r.stderr)
        lacking = [n for n in programs + TEXTS if not os.path.isfile(os.path.join(program_files, n))]
        c.true("the programs and texts are under Program Files", not lacking, lacking)
        c.true("the Start Menu has the entry", os.path.isfile(shortcut), shortcut)
        listed, values = reg_query(UNINSTALL_KEY)
        c.true("Apps & features lists it, with its uninstaller and icon",
               listed and values.get("DisplayName", "").startswith(TITLE) and "Uninstall.exe" in
               values.get("UninstallString", "") and "vantrelle.exe" in values.get("DisplayIcon", ""), values)
        r, shot = play(os.path.join(program_files, "vantrelle.exe"), rom, folder)
        c.true("the installed program plays", r.returncode == 0 and shot, r.stdout + r.stderr)
        c.true("its data folder is under %APPDATA%", os.path.isfile(os.path.join(data, "settings.ini")), data)

        # The uninstaller, silent: it copies itself aside and returns at
        # once, so its work is waited for.
        uninstaller = os.path.join(program_files, "Uninstall.exe")
        r = wine.run(uninstaller, ["/S"], timeout=300)
        c.true("the silent uninstall starts", r.returncode == 0, r.stdout + r.stderr)
        def left_behind():
            return [os.path.relpath(os.path.join(d, f), program_files) for d, _, files in os.walk(program_files)
                    for f in files]

        deadline = time.time() + 120
        while (left_behind() or reg_query(UNINSTALL_KEY)[0]) and time.time() < deadline:
            time.sleep(0.5)
        left = left_behind()
        c.true("every file it brought is gone", not left, left)
        c.true("the Start Menu entry is gone", not os.path.exists(shortcut))
        c.true("Apps & features no longer lists it", not reg_query(UNINSTALL_KEY)[0])
        c.true("the player's data folder stays", os.path.isfile(os.path.join(data, "settings.ini")))
    finally:
        shutil.rmtree(program_files, ignore_errors=True)
        shutil.rmtree(data, ignore_errors=True)
        wine.remove(top)
    print(f"{len(c.failures)} check(s) failed" if c.failures else "all checks passed")
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main())
