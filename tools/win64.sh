#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows on Debian: installs what is
# missing, builds the libraries from Debian's own source packages with
# mingw-w64 into a dependency prefix, then builds the project into
# build-win64/ and packages it (NSIS installer and ZIP).
set -euo pipefail

usage() {
  cat <<'EOF'
Usage: tools/win64.sh [--deps-only] [--linux-build DIR] [-j N]
  --deps-only        stop once the dependency prefix is complete
  --linux-build DIR  a Linux build tree of the same sources, which the
                     Windows tests compare their frames and sound with
  -j N               parallel build jobs (default: the number of cores)
The prefix is build-win64/deps in the source tree, or $TB77_WIN64_DEPS.
A library already built there (its stamp in .stamps/) is kept; remove the
stamp to build it again.  Runs as root when packages are missing.
EOF
}

deps_only=0
linux_build=
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case "$1" in
    --deps-only) deps_only=1 ;;
    --linux-build) [ $# -ge 2 ] || { usage >&2; exit 2; }; linux_build=$(cd "$2" && pwd); shift ;;
    -j) [ $# -ge 2 ] || { usage >&2; exit 2; }; jobs=$2; shift ;;
    -j[0-9]*) jobs=${1#-j} ;;
    -h|--help) usage; exit 0 ;;
    *) echo "win64.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done
case "$jobs" in ''|*[!0-9]*|0) echo "win64.sh: -j takes a positive number" >&2; exit 2 ;; esac

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prefix=${TB77_WIN64_DEPS:-$root/build-win64/deps}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
work=$prefix/.work
stamps=$prefix/.stamps
toolchain=$root/cmake/Tb77Win64.cmake
host=x86_64-w64-mingw32
cc=$host-gcc-posix

say() { echo "win64.sh: $*"; }
die() { echo "win64.sh: $*" >&2; exit 1; }

# --- Packages ---------------------------------------------------------------
# deps.sh installs the Linux build's tools (the SH-3 cross tools and the icon
# renderer run at build time here too) and the Windows ones.
"$root/tools/deps.sh"

# --- Debian source packages ------------------------------------------------
# apt runs on a private folder: its own deb-src copy of the machine's sources,
# its own lists and cache, so the machine's apt configuration and state stay
# as they are.  apt checks each file against the signed Sources index.
apt_dir=$work/apt
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
apt_opts=(-q -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
          -o Dir::Etc::SourceList=/dev/null
          -o Dir::State::Lists="$apt_dir/lists"
          -o Dir::Cache="$apt_dir/cache"
          -o APT::Sandbox::User=root)
apt_updated=0

apt_update() {
  [ "$apt_updated" = 1 ] && return
  rm -rf "$apt_dir"
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > "$apt_dir/sources.list.d/debian.sources"
  elif [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list > "$apt_dir/sources.list.d/debian.list"
  else
    die "no /etc/apt/sources.list.d/debian.sources to take the source archives from"
  fi
  say "reading the source package lists"
  apt-get "${apt_opts[@]}" update >"$apt_dir/update.log" 2>&1 ||
    { cat "$apt_dir/update.log" >&2; die "apt-get update (private folder) failed"; }
  apt_updated=1
}

# fetch NAME SRCPKG UPSTREAM: unpacks SRCPKG into $work/src/NAME/ and sets
# src (its folder) and version (Debian's version).  A security suite may list
# a version whose files are gone; the release's own is taken then.
fetch() {
  local name=$1 pkg=$2 upstream=$3 dir=$work/src/$1 dsc
  if [ ! -f "$dir/.fetched" ]; then
    apt_update
    local spec log=$work/src/$name.log
    : >"$log"
    for spec in "$pkg" "$pkg/$codename"; do
      rm -rf "$dir"
      mkdir -p "$dir"
      if (cd "$dir" && apt-get "${apt_opts[@]}" source "$spec") >>"$log" 2>&1; then
        touch "$dir/.fetched"
        break
      fi
      say "apt-get source $spec failed (see $log)"
    done
    [ -f "$dir/.fetched" ] || die "could not fetch the source package $pkg"
  fi
  dsc=$(ls "$dir"/*.dsc | head -n 1)
  version=$(sed -n 's/^Version: *//p' "$dsc")
  src=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  local bare=${version#*:}
  case "$bare" in
    "$upstream"|"$upstream"[.+~-]*) ;;
    *) die "$pkg is $version in the archive; this script builds $upstream" ;;
  esac
}

# --- Building -------------------------------------------------------------
# The libraries' own file names (asserts, messages) without the folder they
# were built in: the program holds the same bytes wherever the prefix is.
map="-ffile-prefix-map=$work/src/= -ffile-prefix-map=$work/build/="

cmake_dep() {
  local build=$1 source=$2; shift 2
  cmake -S "$source" -B "$build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTB77_WIN64_DEPS="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="$map" -DCMAKE_CXX_FLAGS="$map" "$@" >"$build.log" 2>&1 &&
  cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 &&
  cmake --install "$build" >>"$build.log" 2>&1 ||
    { tail -n 40 "$build.log" >&2; die "building in $build failed (log: $build.log)"; }
}

licence() {
  local name=$1; shift
  mkdir -p "$prefix/share/doc/$name"
  cp "$@" "$prefix/share/doc/$name/"
}

build_zlib() {
  # Debian's tarball has no win32/, which zlib's CMake wants for the DLL;
  # its configure builds the static library alone.
  (cd "$build" &&
   CHOST=$host CC=$cc AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix CFLAGS="-O2 $map" \
     "$src/configure" --static --prefix="$prefix" &&
   make -j "$jobs" libz.a && make install) >"$build.log" 2>&1 ||
    { tail -n 40 "$build.log" >&2; die "building zlib failed (log: $build.log)"; }
  licence zlib "$src/LICENSE"
}

build_libzip() {
  cmake_dep "$build" "$src" \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  grep -q '^#define ZIP_STATIC' "$prefix/include/zipconf.h" ||
    die "libzip's zipconf.h does not define ZIP_STATIC"
  licence libzip "$src/LICENSE"
}

build_sdl2() {
  cmake_dep "$build" "$src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL2_DISABLE_UNINSTALL=ON
  licence sdl2 "$src/LICENSE.txt"
}

build_tcc() {
  # Only what the program links: libtcc.a and libtcc.h.  It compiles with
  # -nostdlib -nostdinc, so tcc's own runtime is not needed, except the
  # __chkstk that frames over 4 KB call.
  (cd "$build" &&
   "$src/configure" --config-mingw32 --enable-static --cpu=x86_64 \
     --cross-prefix=$host- --cc=gcc-posix --prefix="$prefix" \
     --extra-cflags="-Wall -O2 $map" &&
   make -j "$jobs" libtcc.a) >"$build.log" 2>&1 ||
    { tail -n 40 "$build.log" >&2; die "building libtcc failed (log: $build.log)"; }
  # The target follows the compiler's own macros (tcc.h): check it is Win64.
  printf '#include "tcc.h"\n#if !defined TCC_TARGET_PE || !defined TCC_TARGET_X86_64\n#error not Win64\n#endif\n' \
    > "$build/target_check.c"
  $cc -fsyntax-only -I"$build" -I"$src" "$build/target_check.c" >>"$build.log" 2>&1 ||
    die "libtcc is not built for an x86_64 PE target (log: $build.log)"
  $host-objdump -f "$build/libtcc.a" > "$build/objdump.txt"
  grep -q 'file format pe-x86-64' "$build/objdump.txt" ||
    die "libtcc.a holds no x86_64 PE objects"
  install -D -m 644 "$build/libtcc.a" "$prefix/lib/libtcc.a"
  install -D -m 644 "$src/libtcc.h" "$prefix/include/libtcc.h"
  install -D -m 644 "$src/win32/lib/chkstk.S" "$prefix/share/tcc/chkstk.S"
  licence tcc "$src/COPYING"
}

build_googletest() {
  # Win32 threads as the headers pick them on Windows: a library built with
  # GTEST_HAS_PTHREAD=1 would disagree with its users about gtest's Mutex.
  cmake_dep "$build" "$src" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON
}

# name, Debian source package, upstream version built
deps=("zlib zlib 1.2.13"
      "libzip libzip 1.7.3"
      "sdl2 libsdl2 2.26.5"
      "tcc tcc 0.9.27"
      "googletest googletest 1.12.1")

mkdir -p "$work/src" "$work/build" "$stamps"
for d in "${deps[@]}"; do
  read -r name pkg upstream <<<"$d"
  stamp=$stamps/$name
  if [ -f "$stamp" ]; then
    built=$(cat "$stamp")
    case "${built#*:}" in
      "$upstream"|"$upstream"[.+~-]*) say "$name $built already built"; continue ;;
    esac
  fi
  fetch "$name" "$pkg" "$upstream"
  build=$work/build/$name
  rm -rf "$build" "$stamp"
  mkdir -p "$build"
  say "building $name $version"
  start=$SECONDS
  "build_$name"
  echo "$version" > "$stamp"
  say "$name $version built in $((SECONDS - start)) s"
done
say "dependencies complete in $prefix"
[ "$deps_only" = 1 ] && exit 0

# --- The project ------------------------------------------------------------
out=$root/build-win64
cmake -S "$root" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DTB77_WIN64_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release -DTB77_LINUX_BUILD="$linux_build"
cmake --build "$out" -j "$jobs"
(cd "$out" && cpack -G NSIS && cpack -G ZIP)
say "packages in $out"
