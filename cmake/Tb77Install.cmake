# What `cmake --install` puts where (GNUInstallDirs' folders, and the game's
# own, from cmake/Tb77Layout.cmake), and the Debian packages `cpack -G DEB`
# makes of the same: `vantrelle`, the game (component game), and
# `vantrelle-tools`, the tools (component tools).

# Windows keeps a program and its texts in one folder of its own.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/Tb77WinPackage.cmake)
  return()
endif()

# The program's name among desktop entries, icons and software centres.
set(TB77_APP_ID com.harrowmist.vantrelle)
set(TB77_DATA ${PROJECT_SOURCE_DIR}/data)
set(made ${PROJECT_BINARY_DIR}/data)
file(MAKE_DIRECTORY ${made}/man ${made}/doc/docs)
# Each Debian package has its documentation folder of its own.
get_filename_component(doc_root ${CMAKE_INSTALL_DOCDIR} DIRECTORY)
set(TB77_TOOLS_DOCDIR ${doc_root}/vantrelle-tools)

# Manual pages and documents go in gzipped, as Debian keeps them (Policy
# 12.3); -n leaves out the name and time, so a build makes the same bytes
# each time.
find_program(TB77_GZIP gzip REQUIRED)
set(made_files)
function(tb77_gzipped source out)
  get_filename_component(plain ${out} NAME_WLE)
  get_filename_component(dir ${out} DIRECTORY)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${plain}
    COMMAND ${TB77_GZIP} -9nf ${dir}/${plain}
    DEPENDS ${source} VERBATIM)
  set(made_files ${made_files} ${out} PARENT_SCOPE)
endfunction()

# Each program that is built, with its manual page.
foreach(program ${TB77_PROGRAMS})
  if(NOT TARGET ${program})
    continue()
  endif()
  if(program STREQUAL TB77_GAME_PROGRAM)
    set(component game)
    set(section 6)
    set(dir ${TB77_INSTALL_GAMESDIR})
  else()
    set(component tools)
    set(section 1)
    set(dir ${CMAKE_INSTALL_BINDIR})
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${dir} COMPONENT ${component})
  tb77_gzipped(${TB77_DATA}/man/${program}.${section} ${made}/man/${program}.${section}.gz)
  install(FILES ${made}/man/${program}.${section}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
    COMPONENT ${component})
endforeach()

install(FILES ${TB77_DATA}/${TB77_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${TB77_DATA}/${TB77_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)

# The icon: the drawing itself, and PNGs rendered from it at build time.
set(icons_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${TB77_ICON_SVG} DESTINATION ${icons_dir}/scalable/apps RENAME ${TB77_APP_ID}.svg COMPONENT game)
foreach(size 48 128 256)
  set(png ${made}/icon-${size}.png)
  tb77_render_icon(${size} ${png})
  install(FILES ${png} DESTINATION ${icons_dir}/${size}x${size}/apps RENAME ${TB77_APP_ID}.png COMPONENT game)
  list(APPEND made_files ${png})
endforeach()

# What the player reads, and the terms: the About page points here.  The
# documents are all over 4 KB; `copyright` stays plain, as Debian reads it.
tb77_gzipped(${TB77_DATA}/debian/changelog ${made}/changelog.Debian.gz)
set(docs ${made}/changelog.Debian.gz)
foreach(doc README.md THIRD-PARTY.md frontend/ui/Inter-OFL.txt)
  get_filename_component(name ${doc} NAME)
  tb77_gzipped(${PROJECT_SOURCE_DIR}/${doc} ${made}/doc/${name}.gz)
  list(APPEND docs ${made}/doc/${name}.gz)
endforeach()
install(FILES ${TB77_DATA}/debian/copyright ${docs} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)
# Under docs/ beside the README, as in the repository.
tb77_gzipped(${PROJECT_SOURCE_DIR}/docs/edge-cases.md ${made}/doc/docs/edge-cases.md.gz)
install(FILES ${made}/doc/docs/edge-cases.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT game)
install(FILES ${TB77_DATA}/debian/copyright ${made}/changelog.Debian.gz DESTINATION ${TB77_TOOLS_DOCDIR} COMPONENT tools)
# The licences' whole texts: Debian has them in /usr/share/common-licenses,
# where `copyright` points, so they are in a plain install only.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/LICENSE.LGPL-2.1
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence_texts)
add_custom_target(tb77_install_data ALL DEPENDS ${made_files})

# The Debian packages: `cpack -G DEB` in the build folder.
set(TB77_PACKAGE_MAINTAINER "Harrowmist <vantrelle@harrowmist.com>" CACHE STRING
  "The Debian packages' Maintainer field")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrelle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Harrowmist)
set(CPACK_PACKAGE_CONTACT ${TB77_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The packaging's own revision: 1 is the first with the tools apart.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TB77_PACKAGE_MAINTAINER})

set(CPACK_DEBIAN_GAME_PACKAGE_NAME vantrelle)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_DEBIAN_GAME_PACKAGE_SUGGESTS vantrelle-tools)
# The first line is the synopsis.
set(CPACK_DEBIAN_GAME_DESCRIPTION "player for the three games of the TB-77 arcade board
Vantrelle Recomp plays Vantrelle, Vantrelle Duvessa Ver 1.5 and Vantrelle
Duvessa Ovarene from the player's own ROM sets. It emulates the board (SH-3
CPU, EP1C12 blitter, YMZ770 sound, NAND flash, RTC9701) and translates the
game's SH-3 code into C compiled in memory by TinyCC. Save states, rewind,
input movies and rebindable keys and controllers are included; the
command-line tools are in vantrelle-tools.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME vantrelle-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# Their manual pages were vantrelle's before the revision that split them off.
set(CPACK_DEBIAN_TOOLS_PACKAGE_BREAKS "vantrelle (<< 0.1.0-1)")
set(CPACK_DEBIAN_TOOLS_PACKAGE_REPLACES "vantrelle (<< 0.1.0-1)")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "tools of the TB-77 arcade board player Vantrelle Recomp
The command-line tools of Vantrelle Recomp: tb77run runs a ROM set
headless for a number of frames and prints what it did, sh3run runs a bare
SH-3 program image, and mkromset writes synthetic ROM sets to test with.")

# Built-Using (Policy 7.8): TinyCC is linked in statically, from the Debian
# package that holds libtcc.a, when one does.  CPack has no such field; the
# script after the build adds it to each package's control file.
find_program(TB77_DPKG_QUERY dpkg-query)
if(TB77_DPKG_QUERY)
  get_filename_component(libtcc ${TCC_LIBRARY} REALPATH)
  execute_process(COMMAND ${TB77_DPKG_QUERY} -S ${libtcc} OUTPUT_VARIABLE owner
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE not_owned)
  if(NOT not_owned)
    string(REGEX REPLACE ":.*" "" owner "${owner}")
    execute_process(COMMAND ${TB77_DPKG_QUERY} -W "-f=\${source:Package} (= \${source:Version})" ${owner}
      OUTPUT_VARIABLE CPACK_TB77_BUILT_USING OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(CPACK_TB77_BUILT_USING)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/Tb77DebBuiltUsing.cmake)
endif()
include(CPack)
