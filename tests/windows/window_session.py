"""The Windows program in a real window under Wine and Xvfb, as a player
has it: it reaches the Main Menu, starts the game and plays (coins and a
start, read back from the window), and closing it as Windows closes a
program (taskkill without /F, a WM_CLOSE to its window) ends it with status
0 and an autosave in its data folder under %APPDATA%, which a second copy
meanwhile finds held and leaves.  It runs in a Wine prefix of its own, made
on its display.  With --manager the
window is managed by openbox, started once it manages a window of ours."""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, "..", "frontend", "e2e"))
import wine  # noqa: E402
import xsession  # noqa: E402
from e2e_session import GREEN, BLACK, RED, fitted, picture_of  # noqa: E402

TITLE = "Vantrelle Recomp"


class WineProgram(xsession.Program):
    """vantrelle.exe under Wine on the display; its window found by name, since
    the process X sees is Wine's.  Keys go in as xsession's Program sends
    them."""

    def __init__(self, xvfb, exe, args, work, size):
        self.xvfb, self.size, self.work = xvfb, size, work
        self.log = open(os.path.join(work, "program.out"), "w")
        self.proc = subprocess.Popen([*wine.WINE, exe, "--windowed", "--window", f"{size[0]}x{size[1]}", *args],
                                     env=wine.env(DISPLAY=xvfb.display, SDL_AUDIODRIVER="dummy"),
                                     stdout=self.log, stderr=subprocess.STDOUT)
        xvfb.programs.append(self)
        self.window = self.find_window()

    def said(self):
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            return f.read()

    def find_window(self, timeout=120):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"program exited with {self.proc.returncode}:\n{self.said()}")
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", TITLE], env=self._env(),
                                 capture_output=True, text=True).stdout.split()
            if out:
                return max(out, key=int)
            time.sleep(0.3)
        raise RuntimeError(f"no window appeared; the program said:\n{self.said()}")

    def grab(self, path):
        if os.path.exists(path):
            os.remove(path)
        for _ in range(6):
            r = subprocess.run(["import", "-window", self.window, path], env=self._env(), capture_output=True,
                               timeout=20)
            if r.returncode == 0 and os.path.exists(path):
                return path
            time.sleep(0.5)
            self.window = self.find_window()
        raise RuntimeError(f"no capture of the window: {path}")

    def wait_for(self, test, what, path, timeout=90):
        from PIL import Image
        deadline = time.time() + timeout
        while True:
            if self.proc.poll() is not None:
                raise RuntimeError(f"program exited with {self.proc.returncode}:\n{self.said()}")
            image = Image.open(self.grab(path)).convert("RGB")
            if test(image):
                return image
            if time.time() > deadline:
                raise RuntimeError(f"timed out waiting for {what}; the program said:\n{self.said()}")
            time.sleep(0.4)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--mkromset", required=True, help="the Linux mkromset")
    ap.add_argument("--game-program", required=True)
    ap.add_argument("--manager", action="store_true")
    ap.add_argument("--screen", default="1280x720")
    ap.add_argument("--keep", help="copy the screenshots to this folder")
    args = ap.parse_args()
    xsession.require_tools()
    if args.manager and not shutil.which("openbox"):
        print("skipped: openbox missing")
        return wine.SKIP
    wine.prefix()
    checks = xsession.Checks()
    xvfb = manager = p = own = top = None
    try:
        xvfb = xsession.Xvfb(screen=args.screen)
        own = wine.own_prefix(xvfb.display)
        data = os.path.join(own, "drive_c", "users", os.environ.get("USER", "root"), "AppData", "Roaming",
                            "Harrowmist", TITLE)
        top, folder = wine.work_folder("Spiele ゲーム Ω")
        rom = os.path.join(folder, "vantrele.zip")
        subprocess.run([args.mkromset, "--zip", "--program", args.game_program, "vantrele", rom], check=True,
                       stdout=subprocess.DEVNULL)
        w, h = (int(x) for x in args.screen.split("x"))
        size = (w * 3 // 4, h * 3 // 4)
        if args.manager:
            manager = xsession.WindowManager(xvfb, top)
        p = WineProgram(xvfb, args.program, ["--rom", wine.windows_path(rom), "--rotate", "0"], top, size)
        p.xdotool("mousemove", "--window", p.window, str(size[0] - 4), str(size[1] - 4))
        shots = os.path.join(top, "shots")
        os.makedirs(shots)
        p.wait_for(lambda im: xsession.centre_peak(im) > 40, "the Main Menu", os.path.join(shots, "main-menu.png"))
        checks.true("the Main Menu is shown", True)
        p.keys("Prior", "Prior", "Return")  # "Start Game"
        p.wait_for(lambda im: xsession.centre_peak(im) < 40, "the game", os.path.join(shots, "game.png"))
        p.keys("5")
        time.sleep(0.5)
        p.keys("5")
        time.sleep(0.5)
        p.hold("1", 0.5)
        expected = ([GREEN, GREEN, BLACK, BLACK], RED)

        def playing(im):
            got = picture_of(im, fitted(*im.size))
            if got != expected:
                p.hold("1", 0.3)
            return got == expected

        try:
            p.wait_for(playing, "two coins and a start", os.path.join(shots, "playing.png"), timeout=60)
            checks.true("the game plays: two coins and a start read back from the window", True)
        except RuntimeError as e:
            checks.true("the game plays: two coins and a start read back from the window", False, str(e))
        # A second copy on the same data folder ends at once, touching nothing.
        r = wine.run(args.program, ["--rom", wine.windows_path(rom), "--no-menu", "--frames", "30"],
                     SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", timeout=120)
        checks.equal("a second copy ends with status", r.returncode, 1)
        checks.true("and says another copy runs", "is already running on the data folder" in r.stderr, r.stderr)
        r = subprocess.run([*wine.WINE, "taskkill", "/IM", "vantrelle.exe"], env=wine.env(), capture_output=True,
                           text=True, timeout=60)
        checks.equal("taskkill (without /F) is taken", r.returncode, 0)
        try:
            code = p.proc.wait(60)
        except subprocess.TimeoutExpired:
            code = None
        checks.equal("closed, the program ends with status", code, 0)
        states = glob.glob(os.path.join(data, "states", "**", "autosave*"), recursive=True)
        checks.true("an autosave was written", states, p.said())
        left = [f for _, _, files in os.walk(data) for f in files if ".tmp" in f]
        checks.true("no temporary file is left", not left, " ".join(left))
        checks.finish()
    finally:
        if args.keep and top and os.path.isdir(os.path.join(top, "shots")):
            shutil.copytree(os.path.join(top, "shots"), args.keep, dirs_exist_ok=True)
        if p:
            p.close()
        if manager:
            manager.close()
        if own:
            wine.end_prefix(own)
        if xvfb:
            xvfb.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
