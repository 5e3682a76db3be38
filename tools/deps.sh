#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need; only
# what is missing is fetched.
set -euo pipefail
case "${1:-}" in
  "") ;;
  -h|--help) echo "Usage: tools/deps.sh"; exit 0 ;;
  *) echo "deps.sh: unknown option $1" >&2; echo "Usage: tools/deps.sh" >&2; exit 2 ;;
esac
# x11-xkb-utils and xkb-data switch the keyboard layout under a test's
# display; pulseaudio, and pipewire with wireplumber, pipewire-pulse and a
# session bus (dbus-daemon), are the sound servers tests kill and start again;
# librsvg2-bin renders the icon at build time; dpkg-dev to man-db make and
# check the install and the Debian package; mingw-w64, Wine and NSIS build,
# run and package the Windows build (tools/win64.sh).
pkgs=(cmake make g++ clang pkg-config libsdl2-dev libtcc-dev zlib1g-dev libzip-dev
      googletest libgtest-dev libbenchmark-dev
      binutils-sh4-linux-gnu gcc-sh4-linux-gnu
      twolame ffmpeg mpg123 zip unzip xvfb libclang-rt-14-dev python3 python3-pil
      imagemagick xdotool x11-utils openbox x11-xkb-utils xkb-data
      pulseaudio pulseaudio-utils pipewire wireplumber pipewire-pulse dbus-daemon
      librsvg2-bin dpkg-dev lintian desktop-file-utils appstream man-db
      g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine nsis)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
