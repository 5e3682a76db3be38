"""What an install holds, and the checks an installed tree passes wherever it
is (a prefix of `cmake --install`, or /usr from the Debian package).

Shared by install_tree.py and debian_package.py."""
import gzip
import json
import os
import re
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "frontend", "e2e"))
from xsession import SKIP, Checks  # noqa: E402,F401  (the session checks, shared)

APP_ID = "com.harrowmist.vantrelle"
ICON_SIZES = [48, 128, 256]
GPL = "/usr/share/common-licenses/GPL-2"


def add_layout_arguments(ap):
    """The programs and folders of the build's install (cmake/Tb77Layout.cmake
    and GNUInstallDirs), which the tests' CMakeLists passes in."""
    ap.add_argument("--game", required=True)
    ap.add_argument("--tools", nargs="+", required=True)
    for folder in ("gamesdir", "bindir", "datadir", "mandir", "docdir"):
        ap.add_argument(f"--{folder}", required=True)


class Layout:
    """Where an install under a prefix has each file, by component: game
    (the vantrelle package), tools (vantrelle-tools) and licence_texts
    (a plain install's only)."""

    def __init__(self, args):
        self.game, self.tools = args.game, args.tools
        self.gamesdir, self.bindir, self.datadir = args.gamesdir, args.bindir, args.datadir
        self.mandir, self.docdir = args.mandir, args.docdir
        self.tools_docdir = os.path.join(os.path.dirname(args.docdir), "vantrelle-tools")

    def programs(self):
        """{program: (its folder, its manual's section)}"""
        found = {self.game: (self.gamesdir, 6)}
        found.update((tool, (self.bindir, 1)) for tool in self.tools)
        return found

    def program_folders(self, prefix):
        return {p: os.path.join(prefix, folder) for p, (folder, _) in self.programs().items()}

    def man_page(self, program):
        section = self.programs()[program][1]
        return os.path.join(self.mandir, f"man{section}", f"{program}.{section}.gz")

    def files(self, *components):
        """Every file of the components, relative to the prefix."""
        files = []
        if "game" in components:
            files += [os.path.join(self.gamesdir, self.game), self.man_page(self.game)]
            files += [f"{self.datadir}/applications/{APP_ID}.desktop", f"{self.datadir}/metainfo/{APP_ID}.metainfo.xml",
                      f"{self.datadir}/icons/hicolor/scalable/apps/{APP_ID}.svg"]
            files += [f"{self.datadir}/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in ICON_SIZES]
            files += [os.path.join(self.docdir, d) for d in ["copyright", "changelog.Debian.gz", "README.md.gz",
                                                             "THIRD-PARTY.md.gz", "Inter-OFL.txt.gz",
                                                             "docs/edge-cases.md.gz"]]
        if "tools" in components:
            for tool in self.tools:
                files += [os.path.join(self.bindir, tool), self.man_page(tool)]
            files += [os.path.join(self.tools_docdir, d) for d in ["copyright", "changelog.Debian.gz"]]
        if "licence_texts" in components:
            files += [os.path.join(self.docdir, d) for d in ["LICENSE", "LICENSE.LGPL-2.1"]]
        return sorted(files)

    def all_files(self):
        return self.files("game", "tools", "licence_texts")


def files_under(root):
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names]
    return sorted(found)


def needs(*tools):
    for tool in tools:
        if not shutil.which(tool):
            print(f"skipped: {tool} missing (tools/deps.sh installs it)")
            sys.exit(SKIP)


def run(command, cwd=None, env=None, timeout=300):
    return subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True, timeout=timeout)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    """The [Desktop Entry] group's keys."""
    entry, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line:
                key, value = line.split("=", 1)
                entry[key] = value
    return entry


def options_of(text):
    """The long options a usage text names."""
    return sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*", text)))


def check_data(checks, prefix, version, layout, changelog_version=None):
    """The desktop entry, the metadata, the icons, the manual pages and the
    documents of the install under prefix, with their validators; the
    changelog's first entry is changelog_version (a package's) or a
    packaging of version."""
    share = os.path.join(prefix, layout.datadir)
    desktop = os.path.join(share, "applications", f"{APP_ID}.desktop")
    result = run(["desktop-file-validate", desktop])
    checks.true("desktop-file-validate passes the desktop entry", result.returncode == 0 and not result.stdout.strip(),
                result.stdout + result.stderr)
    entry = desktop_entry(desktop)
    checks.equal("the entry starts vantrelle with the file given", entry.get("Exec"), "vantrelle %f")
    checks.equal("the entry's icon", entry.get("Icon"), APP_ID)
    checks.equal("the entry's categories", entry.get("Categories"), "Game;ArcadeGame;")
    checks.equal("the entry's StartupWMClass", entry.get("StartupWMClass"), "vantrelle")
    checks.equal("no terminal", entry.get("Terminal"), "false")

    metainfo = os.path.join(share, "metainfo", f"{APP_ID}.metainfo.xml")
    result = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
    checks.true("appstreamcli validates the metadata", result.returncode == 0, result.stdout + result.stderr)
    with open(metainfo, encoding="utf-8") as f:
        xml = f.read()
    checks.true("the metadata's release is the program's version", f'<release version="{version}"' in xml)
    checks.true("the metadata launches the desktop entry",
                f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>' in xml)
    checks.true("the metadata's licence", "<project_license>GPL-2.0-or-later</project_license>" in xml)
    # The tools are another package's (vantrelle-tools), which the metadata does not describe.
    checks.equal("the metadata provides the game's program alone", re.findall(r"<binary>([^<]*)</binary>", xml),
                 [layout.game])

    for size in ICON_SIZES:
        png = os.path.join(share, "icons", "hicolor", f"{size}x{size}", "apps", f"{APP_ID}.png")
        checks.equal(f"the {size}x{size} icon's size", png_size(png), (size, size))

    for page, (_, section) in layout.programs().items():
        result = run(["man", "--warnings", "-l", os.path.join(prefix, layout.man_page(page))],
                     env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat"))
        checks.true(f"man --warnings renders {page}({section}) without a warning",
                    result.returncode == 0 and not result.stderr.strip() and f"{page.upper()}({section})" in result.stdout,
                    result.stderr)

    for folder in (layout.docdir, layout.tools_docdir):
        doc = os.path.join(prefix, folder)
        with gzip.open(os.path.join(doc, "changelog.Debian.gz"), "rt") as f:
            first = f.readline()
        entry = f"vantrelle ({changelog_version})" if changelog_version else f"vantrelle ({version}"
        checks.true(f"{folder}: the changelog's first entry is this version", first.startswith(entry), first)
        # Policy 12.3: none over 4 KB plain, but the copyright file.
        plain = [f for f in files_under(doc) if not f.endswith(".gz") and f != "copyright" and
                 not f.startswith("LICENSE") and os.path.getsize(os.path.join(doc, f)) > 4096]
        checks.equal(f"{folder}: every document over 4 KB is gzipped", plain, [])
        with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        checks.true(f"{folder}: copyright points to the GPL in common-licenses", f"`{GPL}'" in copyright_text)
    licence = os.path.join(prefix, layout.docdir, "LICENSE")
    if os.path.exists(licence) and os.path.exists(GPL):
        checks.true("LICENSE is the GNU GPL version 2", same_bytes(licence, GPL))


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def man_text(prefix, layout, page):
    path = os.path.join(prefix, layout.man_page(page))
    return run(["man", "-l", path], env=dict(os.environ, MANWIDTH="200", LC_ALL="C", MANPAGER="cat",
                                                 PAGER="cat")).stdout


def check_man_covers_usage(checks, prefix, layout):
    """Every option a program's --help names is in its manual page."""
    for page, folder in layout.program_folders(prefix).items():
        usage = run([os.path.join(folder, page), "--help"]).stdout
        text = man_text(prefix, layout, page).replace("\u2010", "-")
        missing = [o for o in options_of(usage) if o not in text]
        checks.true(f"{page} names every option of {page} --help", not missing and options_of(usage),
                    f"missing {missing}")


def check_programs(checks, folders, work, game_program, sh3_image, env=None, profile=None):
    """The installed programs and tools (folders: each program's folder), run
    from a folder of their own (work) with nothing of the build tree on their
    path: a synthetic set written by the installed mkromset, run by tb77run
    translated, a bare image run by sh3run, and the program headless on the
    set.  With `profile` (the install's <datadir>/vantrele/profiles/), a
    profile put there is the one the program takes; it is removed after.
    The player's home folder the run had."""
    env = dict(env or os.environ)
    game_program, sh3_image = os.path.abspath(game_program), os.path.abspath(sh3_image)
    os.makedirs(work, exist_ok=True)
    tool = lambda name: os.path.join(folders[name], name)  # noqa: E731
    result = run([tool("mkromset"), "--zip", "--program", game_program, "vantrele", "vantrele.zip"], cwd=work, env=env)
    checks.true("mkromset writes a synthetic set", result.returncode == 0, result.stderr)

    # The translated cycles are counted whole, so that the reset code's show
    # even where the compile thread's first batch has not landed; the share
    # beside them is rounded to four places.
    result = run([tool("tb77run"), "--frames", "600", "vantrele.zip"], cwd=work, env=env)
    lines = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
    checks.true("tb77run runs the set", result.returncode == 0, result.stderr)
    checks.equal("tb77run's game", lines.get("game"), "vantrele")
    checks.equal("tb77run translates", lines.get("translation"), "on")
    checks.true("translated code ran", int(lines.get("native_cycles", "0")) > 0, result.stdout)

    result = run([tool("sh3run"), sh3_image], cwd=work, env=env)
    lines = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
    checks.true("sh3run runs the image to SLEEP", result.returncode == 0 and lines.get("stop") == "sleep",
                result.stdout[-200:] + result.stderr)
    checks.true("sh3run translated it", int(lines.get("native_cycles", "0")) > 0, lines.get("native_cycles", ""))

    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    if profile:
        os.makedirs(profile)
        with open(os.path.join(profile, "vantrele.json"), "w") as f:
            json.dump({"id": "vantrele", "title": "Installed Profile"}, f)
    try:
        result = run([tool("vantrelle"), "--rom", "vantrele.zip", "--version", "vantrele", "--no-menu", "--frames",
                      "120", "--screenshot", "frame.png"], cwd=work, env=env)
    finally:
        if profile:
            shutil.rmtree(profile)
    checks.true("vantrelle plays the set headless", result.returncode == 0, result.stderr[-2000:])
    checks.equal("and writes the last frame", png_size(os.path.join(work, "frame.png")), (320, 240))
    if profile:
        said = [line for line in program_log(home).splitlines() if "profile: " in line]
        taken = [os.path.realpath(line.split("profile: ", 1)[1]) for line in said]
        checks.equal("the installed program takes the profile in <datadir>/vantrele/profiles/", taken,
                     [os.path.realpath(os.path.join(profile, "vantrele.json"))])
    return home


def program_log(home):
    folder = os.path.join(home, "data", "Harrowmist", "Vantrelle Recomp")
    with open(os.path.join(folder, "frontend.log"), errors="replace") as f:
        return f.read()
