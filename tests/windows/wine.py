"""Windows programs of the build run under Wine, for the Windows tests.

The tests share the Wine prefix and server that tools/test.sh starts
(WINEPREFIX, with `wineserver -p` running); each one works in a folder of
its own on the prefix's C: drive and removes it.  Exits with 77 (CTest's
skip code) when there is no Wine or no prefix."""
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77


def prefix():
    found = os.environ.get("WINEPREFIX", "")
    if not shutil.which("wine") or not found or not os.path.isdir(os.path.join(found, "drive_c")):
        print("skipped: no Wine prefix (tools/test.sh makes one)")
        sys.exit(SKIP)
    return found


# Without address-space randomisation: Debian's Wine has no preloader to keep
# the addresses Windows programs need free, and about one start in two
# hundred then fails with status 1 and no output (cmake/tb77-wine.sh).
WINE = ["setarch", "-R", "wine"]


def env(**extra):
    """The environment a Windows program runs in: Wine quiet, no Mono or
    Gecko offered."""
    e = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    e.update(extra)
    return e


def own_prefix(display):
    """A Wine prefix of the caller's own, with its own server, made on the
    given X display and used by everything after (WINEPREFIX): Wine's
    desktop process, which every window of a prefix goes through, keeps the
    display of the first program that needed it, and the shared prefix's
    programs run without one.  Its path; end_prefix removes it."""
    prefix()
    made = tempfile.mkdtemp(prefix="tb77-wine-own-")
    os.environ["WINEPREFIX"] = made
    subprocess.run(["wineserver", "-p"], env=env(), check=True)
    subprocess.run([*WINE, "wineboot", "-i"], env=env(DISPLAY=display), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    return made


def end_prefix(made):
    subprocess.run(["wineserver", "-k"], env=dict(env(), WINEPREFIX=made), stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], env=dict(env(), WINEPREFIX=made), stderr=subprocess.DEVNULL, timeout=60)
    shutil.rmtree(made, ignore_errors=True)


def work_folder(name):
    """A new folder on C: whose name holds characters of three scripts, as
    a player's folder may: (its Unix path, its Windows path)."""
    top = tempfile.mkdtemp(prefix="tb77-", dir=os.path.join(prefix(), "drive_c"))
    folder = os.path.join(top, name)
    os.makedirs(folder)
    return top, folder


def windows_path(path):
    """The Windows name of a Unix path: under the prefix's drive_c on C:,
    elsewhere on Z: (Wine's drive for /), with backslashes."""
    path = os.path.abspath(path)
    drive_c = os.path.realpath(os.path.join(prefix(), "drive_c"))
    real = os.path.realpath(path)
    if real == drive_c or real.startswith(drive_c + os.sep):
        return "C:" + (real[len(drive_c):] or "\\").replace("/", "\\")
    return "Z:" + path.replace("/", "\\")


def run(exe, args, timeout=600, **extra):
    """The program's run to its end: a CompletedProcess with text output."""
    return subprocess.run([*WINE, exe, *args], env=env(**extra), capture_output=True, text=True,
                          encoding="utf-8", errors="replace", timeout=timeout)


def remove(top):
    shutil.rmtree(top, ignore_errors=True)
