# tb77_fuzz(NAME SOURCES ... [LIBS ...] [DEPENDS targets])
# One libFuzzer target in the fuzz tree (clang, -DTB77_FUZZ=ON); nothing
# elsewhere.  Every library of that tree is built with coverage (see the
# top-level CMakeLists.txt), so the fuzzer sees all the code it reaches.
# The target `fuzz_all` builds every fuzz target; tools/fuzz.sh runs them.
function(tb77_fuzz name)
  if(NOT TB77_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  tb77_test_executable(${name} ${A_DEPENDS})
  if(NOT TARGET fuzz_all)
    add_custom_target(fuzz_all)
  endif()
  add_dependencies(fuzz_all ${name})
endfunction()
