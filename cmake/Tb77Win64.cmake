# Cross-building for 64-bit Windows with Debian's mingw-w64, posix threads:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/Tb77Win64.cmake
# The libraries come from a dependency prefix that tools/win64.sh builds:
# TB77_WIN64_DEPS (cache variable, else the environment variable), by default
# build-win64/deps in the source tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TB77_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TB77_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TB77_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TB77_MINGW}-windres)
set(CMAKE_AR ${TB77_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TB77_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TB77_WIN64_DEPS)
  if(DEFINED ENV{TB77_WIN64_DEPS} AND NOT "$ENV{TB77_WIN64_DEPS}" STREQUAL "")
    set(TB77_WIN64_DEPS "$ENV{TB77_WIN64_DEPS}")
  else()
    get_filename_component(TB77_WIN64_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-win64/deps" ABSOLUTE)
  endif()
endif()
set(TB77_WIN64_DEPS "${TB77_WIN64_DEPS}" CACHE PATH "Prefix holding the Windows builds of the dependencies")
# try_compile projects read this file again and must see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TB77_WIN64_DEPS)

# Libraries, headers and packages from the prefix and the mingw runtime only;
# programs (python3, rsvg-convert, the sh4 tools) from the build machine.
set(CMAKE_FIND_ROOT_PATH "${TB77_WIN64_DEPS}" /usr/${TB77_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${TB77_WIN64_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained exe: libgcc, libstdc++ and winpthread linked in, so no
# mingw DLL has to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test executables and discovery (gtest_discover_tests) run through Wine, in
# a Wine prefix of the build tree's own unless WINEPREFIX is set: never the
# user's ~/.wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/tb77-wine.sh;${CMAKE_BINARY_DIR}/wine")
