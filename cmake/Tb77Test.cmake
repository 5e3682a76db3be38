# tb77_gtest(NAME SOURCES ... LIBS ... [DEPENDS targets] [NO_SANITIZE] [TSAN]
#            [WHOLE] [COST seconds])
# One GoogleTest executable, its cases registered with CTest one by one, or,
# with WHOLE, as one CTest test (for suites whose per-process set-up, such as
# loading a ROM set, costs more than their cases).  Every suite runs in the
# ASan/UBSan build unless NO_SANITIZE; TSAN also runs it under TSan.  COST
# (about the seconds a case takes) lets a fresh tree start its slow cases
# first, so that they do not run on alone at the end of a parallel run.
#
# Tests run with glibc's malloc on transparent huge pages: a machine holds
# several hundred MB of fresh memory (ROM images, NAND, VRAM), and faulting
# that in 4 KB pages costs more than the cases themselves on a VM.
set(TB77_TEST_ENVIRONMENT "GLIBC_TUNABLES=glibc.malloc.hugetlb=1")

# The slots of tools/test-memory.txt a TSan case takes: as many as its
# memory fills.
function(tb77_test_memory out name)
  file(STRINGS ${PROJECT_SOURCE_DIR}/tools/test-memory.txt line REGEX "^${name}=")
  string(REGEX REPLACE "^${name}=" "" mb "${line}")
  set(${out} ${mb} PARENT_SCOPE)
endfunction()
tb77_test_memory(tsan_mb tsan_case)
tb77_test_memory(slot_mb sanitize)
math(EXPR TB77_TSAN_SLOTS "(${tsan_mb} + ${slot_mb} - 1) / ${slot_mb}")

# Suites that cannot mean anything on Windows, left out of its build by name
# (the README lists them): the sound oracles are Linux programs the suite
# runs, key names come from X11 keyboard layouts, and the window suites
# drive the program in a window on an X server of their own (Xvfb,
# xdotool).
set(TB77_WINDOWS_SKIPPED_SUITES mpeg_audio_oracle_test fe_key_name_tests fe_window_tests fe_video_window_tests)
# Test programs built for Windows run under Wine (the toolchain's emulator):
# their cases are listed when ctest runs, not at build time, so that a build
# needs no Wine server.
if(CMAKE_CROSSCOMPILING)
  set(TB77_DISCOVERY_MODE DISCOVERY_MODE PRE_TEST)
else()
  set(TB77_DISCOVERY_MODE "")
endif()

# What every test and fuzz executable is built with: the folders it finds its
# programs and data in, and the targets it needs built first.
function(tb77_test_executable name)
  target_compile_definitions(${name} PRIVATE
    TB77_SH3PROGS_DIR="${TB77_SH3PROGS_DIR}"
    TB77_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TB77_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARGN)
    add_dependencies(${name} ${ARGN})
  endif()
endfunction()

function(tb77_gtest name)
  cmake_parse_arguments(A "NO_SANITIZE;TSAN;WHOLE" "COST" "SOURCES;LIBS;DEPENDS" ${ARGN})
  # The sanitizer trees build only the suites they run.
  if(TB77_SANITIZE MATCHES "thread" AND NOT A_TSAN)
    return()
  endif()
  if(TB77_SANITIZE AND A_NO_SANITIZE)
    return()
  endif()
  if(WIN32 AND name IN_LIST TB77_WINDOWS_SKIPPED_SUITES)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} tb77_test_host GTest::gtest GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  tb77_test_executable(${name} ${A_DEPENDS})
  # One label per test (discovered tests take no label lists): "sanitize",
  # "tsan" or "sanitize_tsan"; ctest -L matches it as a regex.
  set(labels "")
  if(NOT A_NO_SANITIZE)
    set(labels sanitize)
  endif()
  if(A_TSAN)
    if(labels)
      set(labels sanitize_tsan)
    else()
      set(labels tsan)
    endif()
  endif()
  set(props ENVIRONMENT "${TB77_TEST_ENVIRONMENT}")
  if(labels)
    list(APPEND props LABELS ${labels})
  endif()
  if(A_COST)
    list(APPEND props COST ${A_COST})
  endif()
  # Under TSan a case holds the memory of more than one slot (its shadow
  # memory), and its blit worker a second core.
  if(TB77_SANITIZE MATCHES "thread")
    list(APPEND props PROCESSORS ${TB77_TSAN_SLOTS})
  endif()
  if(A_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ${props})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 ${TB77_DISCOVERY_MODE} PROPERTIES ${props})
  endif()
endfunction()

# tb77_game_session(NAME SCRIPT script GAME image TIMEOUT seconds COST seconds
#                   [ARGS ...])
# A Python session that plays a synthetic set built around the SH-3 image
# GAME with the program itself, usually in a real window under Xvfb: the
# script gets ARGS, then the program, mkromset and the image.  It exits with
# 77 (skipped) when a tool it needs is missing.  Release trees only: under a
# sanitizer the program is too slow for its waits.
function(tb77_game_session name)
  cmake_parse_arguments(A "" "SCRIPT;GAME;TIMEOUT;COST" "ARGS" ${ARGN})
  if(TB77_SANITIZE OR WIN32 OR NOT TARGET vantrelle OR NOT TARGET mkromset)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${A_SCRIPT} ${A_ARGS}
      --program $<TARGET_FILE:vantrelle> --mkromset $<TARGET_FILE:mkromset> --game-program ${A_GAME})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${A_TIMEOUT} COST ${A_COST}
    ENVIRONMENT "${TB77_TEST_ENVIRONMENT}")
endfunction()
