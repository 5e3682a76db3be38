#!/usr/bin/env python3
"""The Debian package, as a packager and a player would have it.

--make OUT: `cpack -G DEB` of the build tree into OUT; the package's name,
its control fields and contents (dpkg-deb), stripped programs, gzipped
manual pages, its tree with the validators and its programs run from it (a
profile found in its share/vantrele/profiles/), and lintian without an
error.

--install DEB: where the machine allows (root, apt there and not busy, no
vantrelle installed already), `apt-get install ./DEB`, the installed
program and tools found on a player's PATH (in /usr/games, as Debian keeps a
game's programs), then `apt-get remove vantrelle`: every file and folder the
package brought is gone, the player's data folder stays.  The package is
removed however the checks end."""
import argparse
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installed  # noqa: E402

APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
APT_LOCK_WAIT = ["-o", "DPkg::Lock::Timeout=120"]
# A player's PATH on Debian (/etc/profile).
PLAYER_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"


def control_fields(deb):
    fields, key = {}, None
    for line in installed.run(["dpkg-deb", "-f", deb]).stdout.splitlines():
        if line.startswith(" ") and key:
            fields[key] += "\n" + line
        elif ":" in line:
            key, value = line.split(":", 1)
            fields[key] = value.strip()
    return fields


def package_contents(deb):
    """The package's files and folders, relative to /: [(path, owner)] each."""
    files, folders = [], []
    for line in installed.run(["dpkg-deb", "-c", deb]).stdout.splitlines():
        mode, owner, *_, path = line.split(None, 5)
        path = path[2:] if path.startswith("./") else path
        (folders if mode.startswith("d") else files).append((path.rstrip("/"), owner))
    return sorted(files), sorted(folders)


def gzip_without_name_or_time(path):
    with open(path, "rb") as f:
        head = f.read(10)
    return head[:2] == b"\x1f\x8b" and not head[3] & 0x08 and head[4:8] == b"\0\0\0\0"


def make(args, checks):
    out = os.path.abspath(args.make)
    shutil.rmtree(out, ignore_errors=True)
    result = installed.run([args.cpack, "-G", "DEB", "-B", out, "--config",
                            os.path.join(args.build, "CPackConfig.cmake")], timeout=900)
    checks.true("cpack -G DEB", result.returncode == 0, result.stdout + result.stderr)
    shutil.rmtree(os.path.join(out, "_CPack_Packages"), ignore_errors=True)
    arch = installed.run(["dpkg", "--print-architecture"]).stdout.strip()
    made = sorted(os.path.basename(p) for p in glob.glob(os.path.join(out, "*.deb")))
    name = f"vantrelle_{args.version}_{arch}.deb"
    checks.equal("the package file, named as Debian names them", made, [name])
    deb = os.path.join(out, name)
    if not os.path.exists(deb):
        return

    fields = control_fields(deb)
    for key, value in [("Package", "vantrelle"), ("Version", args.version), ("Architecture", arch),
                       ("Section", "games"), ("Priority", "optional")]:
        checks.equal(f"control field {key}", fields.get(key), value)
    checks.true("a maintainer with an address", "<" in fields.get("Maintainer", "") and
                "@" in fields.get("Maintainer", ""), fields.get("Maintainer", ""))
    description = fields.get("Description", "").split("\n")
    checks.true("a synopsis and a longer description", len(description) > 2 and description[0], description[0])
    depends = [d.strip().split(" ")[0] for d in fields.get("Depends", "").split(",")]
    for library in ["libc6", "libsdl2-2.0-0", "libstdc++6", "zlib1g"]:
        checks.true(f"Depends names {library} (from the programs' libraries)", library in depends,
                    fields.get("Depends", ""))
    checks.true("Depends names libzip", any(d.startswith("libzip") for d in depends), fields.get("Depends", ""))

    files, folders = package_contents(deb)
    checks.equal("the package's files", [f for f, _ in files], sorted("usr/" + f for f in installed.expected_files("games")))
    checks.equal("owned by root", sorted({owner for _, owner in files + folders}), ["root/root"])

    tree = os.path.join(out, "tree")
    installed.run(["dpkg-deb", "-x", deb, tree])
    usr = os.path.join(tree, "usr")
    for program in installed.PROGRAMS:
        sections = installed.run(["readelf", "-S", "-W", os.path.join(usr, "games", program)]).stdout
        checks.true(f"{program} is stripped", ".text" in sections and ".symtab" not in sections)
    for page in glob.glob(os.path.join(usr, "share", "man", "man*", "*.gz")) + \
            [os.path.join(usr, "share", "doc", "vantrelle", "changelog.gz")]:
        checks.true(f"{os.path.basename(page)} is gzipped without name or time", gzip_without_name_or_time(page))
    installed.check_data(checks, usr, args.version)
    installed.check_programs(checks, os.path.join(usr, "games"), os.path.join(out, "elsewhere"), args.game_program,
                             args.sh3_image, profile=os.path.join(usr, "share", "vantrele", "profiles"))
    for made in (tree, os.path.join(out, "elsewhere")):
        shutil.rmtree(made, ignore_errors=True)

    result = installed.run(["lintian", "--fail-on", "error", "--no-tag-display-limit", deb], timeout=900)
    print("lintian says:\n" + (result.stdout + result.stderr).strip())
    errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
    checks.true("lintian reports no error", result.returncode == 0 and not errors, "\n".join(errors))


def skip(why):
    print(f"skipped: {why}")
    sys.exit(installed.SKIP)


def status(package):
    """dpkg's status word for the package ('' when it knows none)."""
    result = installed.run(["dpkg-query", "-W", "-f=${db:Status-Status}", package])
    return result.stdout.strip() if result.returncode == 0 else ""


QUIT_SIGNALS = {signal.SIGTERM, signal.SIGINT, signal.SIGHUP}


def apt(*command):
    """An apt-get or dpkg run that a quit signal does not cut short: it is
    held until the run has ended (a dpkg stopped half-way leaves the system
    half-configured), then ends the checks through their clean-up."""
    signal.pthread_sigmask(signal.SIG_BLOCK, QUIT_SIGNALS)
    try:
        return subprocess.run(command, env=APT_ENV, capture_output=True, text=True, timeout=600,
                              preexec_fn=lambda: signal.pthread_sigmask(signal.SIG_UNBLOCK, QUIT_SIGNALS))
    finally:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, QUIT_SIGNALS)


def install(args, checks):
    deb = os.path.abspath(args.install)
    if os.geteuid() != 0:
        skip("installing the package needs root")
    if not shutil.which("apt-get") or not shutil.which("dpkg"):
        skip("apt-get or dpkg missing")
    if status("vantrelle") not in ("", "not-installed"):
        skip("a vantrelle package is installed already: it is left as it is")
    files, folders = ([f"/{p}" for p, _ in found if p] for found in package_contents(deb))
    # The folders there before stay; the package's own go with it.
    new_folders = [f for f in folders if not os.path.isdir(f)]
    work = tempfile.mkdtemp(prefix="pkg_deb_install_")
    try:
        result = apt("apt-get", "install", "-y", "-q", "--no-install-recommends", *APT_LOCK_WAIT, deb)
        said = result.stdout + result.stderr
        if result.returncode != 0 and ("Could not get lock" in said or "Unable to lock" in said):
            skip("dpkg is busy (its lock is held): " + said.strip().splitlines()[-1])
        checks.true("apt-get install ./vantrelle.deb", result.returncode == 0 and status("vantrelle") == "installed",
                    said[-3000:])
        listed = installed.run(["dpkg", "-L", "vantrelle"]).stdout.split()
        checks.equal("dpkg -L lists the package's files", sorted(p for p in listed if os.path.isfile(p)), files)
        env = dict(os.environ, PATH=PLAYER_PATH)
        checks.equal("vantrelle on a player's PATH", shutil.which("vantrelle", path=PLAYER_PATH), "/usr/games/vantrelle")
        result = installed.run(["vantrelle", "--help"], cwd=work, env=env)
        checks.true("vantrelle --help", result.returncode == 0 and "Usage: vantrelle" in result.stdout,
                    result.stdout + result.stderr)
        checks.true("the menu entry is there", os.path.isfile(f"/usr/share/applications/{installed.APP_ID}.desktop"))
        checks.true("the icon is there", os.path.isfile(f"/usr/share/icons/hicolor/48x48/apps/{installed.APP_ID}.png"))
        home = installed.check_programs(checks, "/usr/games", os.path.join(work, "elsewhere"), args.game_program,
                                        args.sh3_image, env)
        data = os.path.join(home, "data", "Harrowmist", "Vantrelle Recomp")
        checks.true("the run made its data folder", os.path.isfile(os.path.join(data, "settings.ini")))

        result = apt("apt-get", "remove", "-y", "-q", *APT_LOCK_WAIT, "vantrelle")
        checks.true("apt-get remove vantrelle", result.returncode == 0, result.stdout + result.stderr)
        checks.equal("dpkg knows nothing more of vantrelle", status("vantrelle") in ("", "not-installed"), True)
        checks.equal("no file of the package is left", [p for p in files if os.path.lexists(p)], [])
        checks.equal("nor a folder it made", [p for p in new_folders if os.path.lexists(p)], [])
        checks.true("the player's data folder stays", os.path.isfile(os.path.join(data, "settings.ini")))
    finally:
        # A vantrelle package now is the one these checks installed.
        if status("vantrelle") not in ("", "not-installed"):
            print("removing the package left installed")
            print(apt("dpkg", "--purge", "vantrelle").stdout)
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--make")
    ap.add_argument("--install")
    ap.add_argument("--cpack")
    ap.add_argument("--build")
    ap.add_argument("--version", required=True)
    ap.add_argument("--game-program")
    ap.add_argument("--sh3-image")
    args = ap.parse_args()
    # CTest's time limit and a terminal's ^C end the checks through their
    # clean-up, which removes what they installed.
    for sig in QUIT_SIGNALS:
        signal.signal(sig, lambda n, _: sys.exit(128 + n))
    sys.stdout.reconfigure(line_buffering=True)
    checks = installed.Checks()
    if args.make:
        installed.needs("dpkg-deb", "dpkg-shlibdeps", "lintian", "readelf", "desktop-file-validate", "appstreamcli",
                        "man")
        make(args, checks)
    else:
        install(args, checks)
    checks.finish()


if __name__ == "__main__":
    main()
