#!/usr/bin/env python3
"""The Debian packages, as a packager and a player would have them.

--make OUT: `cpack -G DEB` of the build tree into OUT: `vantrelle`, the game,
and `vantrelle-tools`, the tools; their names, control fields and contents
(dpkg-deb), stripped programs, gzipped manual pages and documents, their
trees with the validators and their programs run from them (a profile found
in the game's <datadir>/vantrele/profiles/), and lintian without an error.

--install DEB...: only with TB77_APT=1 (tools/test.sh sets it: the checks
install on this machine), and where the machine allows (root, apt there and
not busy, no vantrelle package installed already).  A stand-in for the
first vantrelle package, which had the tools in it, is installed, then
`apt-get install` of the packages over it; the program and the tools are
found on a player's PATH (the game in /usr/games, as Debian keeps a game's
programs, the tools in /usr/bin), then `apt-get remove` of both: every file
and folder they brought is gone, the player's data folder stays.  The
packages are removed however the checks end."""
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


# Each package: its component in the layout, its Section, and the fields
# that tie it to the other and to the first vantrelle package, which had the
# tools' files.
PACKAGES = {
    "vantrelle": ("game", "games", {"Suggests": "vantrelle-tools"}),
    "vantrelle-tools": ("tools", "utils", {"Breaks": "vantrelle (<< 0.1.0-1)", "Replaces": "vantrelle (<< 0.1.0-1)"}),
}


def make(args, checks):
    layout = installed.Layout(args)
    out = os.path.abspath(args.make)
    shutil.rmtree(out, ignore_errors=True)
    result = installed.run([args.cpack, "-G", "DEB", "-B", out, "--config",
                            os.path.join(args.build, "CPackConfig.cmake")], timeout=900)
    checks.true("cpack -G DEB", result.returncode == 0, result.stdout + result.stderr)
    shutil.rmtree(os.path.join(out, "_CPack_Packages"), ignore_errors=True)
    arch = installed.run(["dpkg", "--print-architecture"]).stdout.strip()
    made = sorted(os.path.basename(p) for p in glob.glob(os.path.join(out, "*.deb")))
    checks.equal("the package files, named as Debian names them", made,
                 sorted(f"{name}_{args.deb_version}_{arch}.deb" for name in PACKAGES))
    tcc = built_using_of(args.tcc_library)
    tree = os.path.join(out, "tree")
    for name, (component, section, relations) in PACKAGES.items():
        deb = os.path.join(out, f"{name}_{args.deb_version}_{arch}.deb")
        if not os.path.exists(deb):
            continue
        fields = control_fields(deb)
        for key, value in [("Package", name), ("Version", args.deb_version), ("Architecture", arch),
                           ("Section", section), ("Priority", "optional"), *relations.items()]:
            checks.equal(f"{name}: control field {key}", fields.get(key), value)
        for key in ("Breaks", "Replaces", "Suggests"):
            if key not in relations:
                checks.equal(f"{name}: no {key}", fields.get(key), None)
        checks.equal(f"{name}: Built-Using names Debian's TinyCC", fields.get("Built-Using"), tcc)
        checks.true(f"{name}: a maintainer with an address", "<" in fields.get("Maintainer", "") and
                    "@" in fields.get("Maintainer", ""), fields.get("Maintainer", ""))
        description = fields.get("Description", "").split("\n")
        checks.true(f"{name}: a synopsis and a longer description", len(description) > 2 and description[0],
                    description[0])
        depends = [d.strip().split(" ")[0] for d in fields.get("Depends", "").split(",")]
        libraries = ["libc6", "libstdc++6", "zlib1g"] + (["libsdl2-2.0-0"] if component == "game" else [])
        for library in libraries:
            checks.true(f"{name}: Depends names {library} (from the programs' libraries)", library in depends,
                        fields.get("Depends", ""))
        checks.true(f"{name}: Depends names libzip", any(d.startswith("libzip") for d in depends),
                    fields.get("Depends", ""))

        files, folders = package_contents(deb)
        checks.equal(f"{name}: the package's files", [f for f, _ in files],
                     sorted(os.path.join("usr", f) for f in layout.files(component)))
        checks.equal(f"{name}: owned by root", sorted({owner for _, owner in files + folders}), ["root/root"])
        installed.run(["dpkg-deb", "-x", deb, tree])
        for page in [f for f, _ in files if f.endswith(".gz")]:
            checks.true(f"{page} is gzipped without name or time", gzip_without_name_or_time(os.path.join(tree, page)))

        result = installed.run(["lintian", "--fail-on", "error", "--no-tag-display-limit", deb], timeout=900)
        print(f"lintian says of {name}:\n" + (result.stdout + result.stderr).strip())
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        checks.true(f"lintian reports no error in {name}", result.returncode == 0 and not errors, "\n".join(errors))

    # Both unpacked in one tree, as installed together.
    if os.path.isdir(tree):
        usr = os.path.join(tree, "usr")
        for program, folder in layout.program_folders(usr).items():
            sections = installed.run(["readelf", "-S", "-W", os.path.join(folder, program)]).stdout
            checks.true(f"{program} is stripped", ".text" in sections and ".symtab" not in sections)
        installed.check_data(checks, usr, args.version, layout, args.deb_version)
        installed.check_programs(checks, layout.program_folders(usr), os.path.join(out, "elsewhere"),
                                 args.game_program, args.sh3_image,
                                 profile=os.path.join(usr, layout.datadir, "vantrele", "profiles"))
    for made in (tree, os.path.join(out, "elsewhere")):
        shutil.rmtree(made, ignore_errors=True)


def built_using_of(library):
    """Built-Using for the package that holds library (Policy 7.8): its source
    package at the version built from, None where no package holds it."""
    result = installed.run(["dpkg-query", "-S", os.path.realpath(library)])
    if result.returncode != 0:
        return None
    owner = result.stdout.split(":")[0]
    return installed.run(["dpkg-query", "-W", "-f=${source:Package} (= ${source:Version})", owner]).stdout.strip()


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


def first_package(out, arch, tools_deb):
    """A stand-in for the first vantrelle package (0.1.0), which held the
    tools in /usr/games and their manual pages: what the split packages
    upgrade."""
    tree = os.path.join(out, "vantrelle-0.1.0")
    os.makedirs(os.path.join(tree, "DEBIAN"))
    with open(os.path.join(tree, "DEBIAN", "control"), "w") as f:
        f.write(f"Package: vantrelle\nVersion: 0.1.0\nArchitecture: {arch}\nSection: games\nPriority: optional\n"
                "Maintainer: Harrowmist <vantrelle@harrowmist.com>\n"
                "Description: stand-in for the first vantrelle package\n with the tools in it.\n")
    unpacked = os.path.join(out, "tools")
    installed.run(["dpkg-deb", "-x", tools_deb, unpacked])
    for page in glob.glob(os.path.join(unpacked, "usr", "share", "man", "man1", "*.1.gz")):
        folder = os.path.join(tree, "usr", "share", "man", "man1")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(page, folder)
    os.makedirs(os.path.join(tree, "usr", "games"))
    with open(os.path.join(tree, "usr", "games", "tb77run"), "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(os.path.join(tree, "usr", "games", "tb77run"), 0o755)
    deb = os.path.join(out, "vantrelle_0.1.0.deb")
    result = installed.run(["dpkg-deb", "--root-owner-group", "-b", tree, deb])
    return deb if result.returncode == 0 else None


def install(args, checks):
    if os.environ.get("TB77_APT") != "1":
        skip("the packages are installed on this machine only with TB77_APT=1 (TB77_APT=1 ctest -L apt)")
    if os.geteuid() != 0:
        skip("installing the packages needs root")
    if not shutil.which("apt-get") or not shutil.which("dpkg"):
        skip("apt-get or dpkg missing")
    if any(status(name) not in ("", "not-installed") for name in PACKAGES):
        skip("a vantrelle package is installed already: it is left as it is")
    missing = [deb for deb in args.install if not os.path.isfile(deb)]
    if missing:
        skip(f"no package at {missing[0]} (pkg_deb makes it)")
    debs = {control_fields(deb).get("Package"): os.path.abspath(deb) for deb in args.install}
    files, folders = [], []
    for deb in debs.values():
        package_files, package_folders = ([f"/{p}" for p, _ in found if p] for found in package_contents(deb))
        files += package_files
        folders += package_folders
    # The folders there before stay; the packages' own go with them.
    new_folders = sorted({f for f in folders if not os.path.isdir(f)})
    work = tempfile.mkdtemp(prefix="pkg_deb_install_")
    try:
        arch = installed.run(["dpkg", "--print-architecture"]).stdout.strip()
        first = first_package(work, arch, debs["vantrelle-tools"])
        result = apt("apt-get", "install", "-y", "-q", *APT_LOCK_WAIT, first)
        said = result.stdout + result.stderr
        if result.returncode != 0 and ("Could not get lock" in said or "Unable to lock" in said):
            skip("dpkg is busy (its lock is held): " + said.strip().splitlines()[-1])
        checks.true("the first vantrelle package installs", result.returncode == 0, said)
        # dpkg, not apt, so that the tools come first, while their manual pages
        # are the first package's still (Replaces), and the first package is
        # taken down before the game replaces it (Breaks, as apt would do).
        result = apt("dpkg", "--auto-deconfigure", "-i", debs["vantrelle-tools"], debs["vantrelle"])
        said = result.stdout + result.stderr
        unpacked = "error processing archive" not in said
        # The libraries they need, where the machine had not all.
        result = apt("apt-get", "install", "-f", "-y", "-q", "--no-install-recommends", *APT_LOCK_WAIT)
        said += result.stdout + result.stderr
        checks.true("the packages install over the first one", unpacked and result.returncode == 0 and
                    all(status(name) == "installed" for name in PACKAGES), said[-3000:])
        listed = []
        for name in PACKAGES:
            listed += installed.run(["dpkg", "-L", name]).stdout.split()
        checks.equal("dpkg -L lists the packages' files", sorted(p for p in listed if os.path.isfile(p)),
                     sorted(files))
        checks.true("the first package's tools are gone from /usr/games", not os.path.lexists("/usr/games/tb77run"))
        env = dict(os.environ, PATH=PLAYER_PATH)
        folders = {program: os.path.dirname(shutil.which(program, path=PLAYER_PATH) or "")
                   for program in ["vantrelle", "tb77run", "sh3run", "mkromset"]}
        checks.equal("the game and the tools on a player's PATH", folders,
                     {"vantrelle": "/usr/games", "tb77run": "/usr/bin", "sh3run": "/usr/bin", "mkromset": "/usr/bin"})
        result = installed.run(["vantrelle", "--help"], cwd=work, env=env)
        checks.true("vantrelle --help", result.returncode == 0 and "Usage: vantrelle" in result.stdout,
                    result.stdout + result.stderr)
        checks.true("the menu entry is there", os.path.isfile(f"/usr/share/applications/{installed.APP_ID}.desktop"))
        checks.true("the icon is there", os.path.isfile(f"/usr/share/icons/hicolor/48x48/apps/{installed.APP_ID}.png"))
        home = installed.check_programs(checks, folders, os.path.join(work, "elsewhere"), args.game_program,
                                        args.sh3_image, env)
        data = os.path.join(home, "data", "Harrowmist", "Vantrelle Recomp")
        checks.true("the run made its data folder", os.path.isfile(os.path.join(data, "settings.ini")))

        result = apt("apt-get", "remove", "-y", "-q", *APT_LOCK_WAIT, *PACKAGES)
        checks.true("apt-get remove vantrelle vantrelle-tools", result.returncode == 0, result.stdout + result.stderr)
        checks.equal("dpkg knows nothing more of them",
                     [name for name in PACKAGES if status(name) not in ("", "not-installed")], [])
        checks.equal("no file of the packages is left", [p for p in files if os.path.lexists(p)], [])
        checks.equal("nor a folder they made", [p for p in new_folders if os.path.lexists(p)], [])
        checks.true("the player's data folder stays", os.path.isfile(os.path.join(data, "settings.ini")))
    finally:
        # A vantrelle package now is one these checks installed.
        left = [name for name in PACKAGES if status(name) not in ("", "not-installed")]
        if left:
            print("removing the packages left installed")
            print(apt("dpkg", "--purge", *left).stdout)
        shutil.rmtree(work, ignore_errors=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--make")
    ap.add_argument("--install", nargs="+")
    ap.add_argument("--tcc-library")
    ap.add_argument("--cpack")
    ap.add_argument("--build")
    ap.add_argument("--version", required=True)
    ap.add_argument("--deb-version", help="the packages' version, with the packaging's revision")
    ap.add_argument("--game-program")
    ap.add_argument("--sh3-image")
    installed.add_layout_arguments(ap)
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
