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
PROGRAMS = ["vantrelle", "tb77run", "sh3run", "mkromset"]
MAN_PAGES = {"vantrelle": 6, "tb77run": 1, "sh3run": 1, "mkromset": 1}
ICON_SIZES = [48, 128, 256]
DOCS = ["README.md", "LICENSE", "LICENSE.LGPL-2.1", "THIRD-PARTY.md", "Inter-OFL.txt", "copyright", "changelog.gz",
        "docs/edge-cases.md"]


def expected_files(bindir="bin"):
    """Every file of an install, relative to its prefix; the programs in
    bindir (the Debian package's are in games/)."""
    files = [f"{bindir}/{p}" for p in PROGRAMS]
    files += [f"share/applications/{APP_ID}.desktop", f"share/metainfo/{APP_ID}.metainfo.xml",
              f"share/icons/hicolor/scalable/apps/{APP_ID}.svg"]
    files += [f"share/icons/hicolor/{s}x{s}/apps/{APP_ID}.png" for s in ICON_SIZES]
    files += [f"share/man/man{n}/{page}.{n}.gz" for page, n in MAN_PAGES.items()]
    files += [f"share/doc/vantrelle/{d}" for d in DOCS]
    return sorted(files)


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


def check_data(checks, prefix, version):
    """The desktop entry, the metadata, the icons, the manual pages and the
    documents of the install under prefix, with their validators."""
    share = os.path.join(prefix, "share")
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

    for size in ICON_SIZES:
        png = os.path.join(share, "icons", "hicolor", f"{size}x{size}", "apps", f"{APP_ID}.png")
        checks.equal(f"the {size}x{size} icon's size", png_size(png), (size, size))

    for page, section in MAN_PAGES.items():
        path = os.path.join(share, "man", f"man{section}", f"{page}.{section}.gz")
        result = run(["man", "--warnings", "-l", path],
                     env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat"))
        checks.true(f"man --warnings renders {page}({section}) without a warning",
                    result.returncode == 0 and not result.stderr.strip() and f"{page.upper()}({section})" in result.stdout,
                    result.stderr)

    doc = os.path.join(share, "doc", "vantrelle")
    gpl = "/usr/share/common-licenses/GPL-2"
    if os.path.exists(gpl):
        checks.true("LICENSE is the GNU GPL version 2", same_bytes(os.path.join(doc, "LICENSE"), gpl))
    with gzip.open(os.path.join(doc, "changelog.gz"), "rt") as f:
        checks.true("the changelog's first entry is this version", f.readline().startswith(f"vantrelle ({version})"))


def same_bytes(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def man_text(prefix, page, section):
    path = os.path.join(prefix, "share", "man", f"man{section}", f"{page}.{section}.gz")
    return run(["man", "-l", path], env=dict(os.environ, MANWIDTH="200", LC_ALL="C", MANPAGER="cat",
                                                 PAGER="cat")).stdout


def check_man_covers_usage(checks, prefix, bindir):
    """Every option a program's --help names is in its manual page."""
    for page, section in MAN_PAGES.items():
        usage = run([os.path.join(bindir, page), "--help"]).stdout
        text = man_text(prefix, page, section).replace("\u2010", "-")
        missing = [o for o in options_of(usage) if o not in text]
        checks.true(f"{page}({section}) names every option of {page} --help", not missing and options_of(usage),
                    f"missing {missing}")


def check_programs(checks, bindir, work, game_program, sh3_image, env=None, profile=None):
    """The installed programs and tools, run from a folder of their own
    (work) with nothing of the build tree on their path: a synthetic set
    written by the installed mkromset, run by tb77run translated, a bare
    image run by sh3run, and the program headless on the set.  With
    `profile` (the install's share/vantrele/profiles/), a profile put there
    is the one the program takes; it is removed after.  The player's home
    folder the run had."""
    env = dict(env or os.environ)
    game_program, sh3_image = os.path.abspath(game_program), os.path.abspath(sh3_image)
    os.makedirs(work, exist_ok=True)
    tool = lambda name: os.path.join(bindir, name)  # noqa: E731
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
        log = program_log(home)
        found = f"profile: {bindir}/../share/vantrele/profiles/vantrele.json"
        checks.true("the installed program finds the profile in share/vantrele/profiles/", found in log,
                    "\n".join(line for line in log.splitlines() if "profile" in line))
    return home


def program_log(home):
    folder = os.path.join(home, "data", "Harrowmist", "Vantrelle Recomp")
    with open(os.path.join(folder, "frontend.log"), errors="replace") as f:
        return f.read()
