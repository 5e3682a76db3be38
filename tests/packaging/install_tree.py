#!/usr/bin/env python3
"""`cmake --install` into a fresh prefix, as a new user would: the tree holds
exactly the files an install has, the desktop entry, the metadata and the
manual pages pass their validators, every option of each program's --help is
in its manual page, and the installed programs run from another folder
(translation on) and find a profile in <datadir>/vantrele/profiles/."""
import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installed  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cmake", required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--game-program", required=True)
    ap.add_argument("--sh3-image", required=True)
    installed.add_layout_arguments(ap)
    args = ap.parse_args()
    layout = installed.Layout(args)
    installed.needs("desktop-file-validate", "appstreamcli", "man")

    work = tempfile.mkdtemp(prefix="pkg_install_")
    checks = installed.Checks()
    try:
        prefix = os.path.join(work, "prefix")
        result = installed.run([args.cmake, "--install", args.build, "--prefix", prefix])
        checks.true("cmake --install", result.returncode == 0, result.stdout + result.stderr)
        checks.equal("the installed files", installed.files_under(prefix), layout.all_files())
        folders = layout.program_folders(prefix)
        for program, folder in folders.items():
            checks.true(f"{program} is executable", os.access(os.path.join(folder, program), os.X_OK))
        installed.check_data(checks, prefix, args.version, layout)
        installed.check_man_covers_usage(checks, prefix, layout)

        installed.check_programs(checks, folders, os.path.join(work, "elsewhere"), args.game_program, args.sh3_image,
                                 profile=os.path.join(prefix, layout.datadir, "vantrele", "profiles"))
        checks.finish()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
