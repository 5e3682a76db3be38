# What `cmake --install` puts where (the prefix's usual places, from
# GNUInstallDirs), and the Debian package `cpack -G DEB` makes of the same.
# The program finds its profiles as ../share/<app id>/profiles from its own
# folder: the bin and share folders stay siblings.

# Windows keeps a program and its texts in one folder of its own.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/Tb77WinPackage.cmake)
  return()
endif()

# The program's name among desktop entries, icons and software centres.
set(TB77_APP_ID com.harrowmist.vantrelle)
set(TB77_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vantrelle)
set(TB77_DATA ${PROJECT_SOURCE_DIR}/data)
set(made ${PROJECT_BINARY_DIR}/data)
file(MAKE_DIRECTORY ${made}/man)

foreach(program vantrelle tb77run sh3run mkromset)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${TB77_DATA}/${TB77_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${TB77_DATA}/${TB77_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

# The icon: the drawing itself, and PNGs rendered from it at build time.
set(icons_dir ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
install(FILES ${TB77_ICON_SVG} DESTINATION ${icons_dir}/scalable/apps RENAME ${TB77_APP_ID}.svg)
set(made_files)
foreach(size 48 128 256)
  set(png ${made}/icon-${size}.png)
  tb77_render_icon(${size} ${png})
  install(FILES ${png} DESTINATION ${icons_dir}/${size}x${size}/apps RENAME ${TB77_APP_ID}.png)
  list(APPEND made_files ${png})
endforeach()

# Manual pages and the changelog go in gzipped, as Debian keeps them; -n
# leaves out the name and time, so a build makes the same bytes each time.
find_program(TB77_GZIP gzip REQUIRED)
function(tb77_gzipped source out)
  get_filename_component(plain ${out} NAME_WLE)
  get_filename_component(dir ${out} DIRECTORY)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${plain}
    COMMAND ${TB77_GZIP} -9nf ${dir}/${plain}
    DEPENDS ${source} VERBATIM)
endfunction()
foreach(page vantrelle.6 tb77run.1 sh3run.1 mkromset.1)
  string(REGEX REPLACE ".*\\." "" section ${page})
  tb77_gzipped(${TB77_DATA}/man/${page} ${made}/man/${page}.gz)
  install(FILES ${made}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  list(APPEND made_files ${made}/man/${page}.gz)
endforeach()
tb77_gzipped(${TB77_DATA}/debian/changelog ${made}/changelog.gz)
list(APPEND made_files ${made}/changelog.gz)
add_custom_target(tb77_install_data ALL DEPENDS ${made_files})

# What the player reads, and the terms: the About page points here.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/LICENSE.LGPL-2.1
  ${PROJECT_SOURCE_DIR}/THIRD-PARTY.md ${PROJECT_SOURCE_DIR}/frontend/ui/Inter-OFL.txt
  ${TB77_DATA}/debian/copyright ${made}/changelog.gz
  DESTINATION ${TB77_DOC_DIR})
# Beside the README as in the repository, so the links between them hold.
install(FILES ${PROJECT_SOURCE_DIR}/docs/edge-cases.md DESTINATION ${TB77_DOC_DIR}/docs)

# The Debian package: `cpack -G DEB` in the build folder.
set(TB77_PACKAGE_MAINTAINER "Harrowmist <vantrelle@harrowmist.com>" CACHE STRING
  "The Debian package's Maintainer field")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrelle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Harrowmist)
set(CPACK_PACKAGE_CONTACT ${TB77_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TB77_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for the three games of the TB-77 arcade board")
# The synopsis is the summary; this is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vantrelle Recomp plays Vantrelle, Vantrelle Duvessa Ver 1.5 and Vantrelle
Duvessa Ovarene from the player's own ROM sets. It emulates the board (SH-3
CPU, EP1C12 blitter, YMZ770 sound, NAND flash, RTC9701) and translates the
game's SH-3 code into C compiled in memory by TinyCC. Save states, rewind,
input movies and rebindable keys and controllers are included, with the
tools tb77run, sh3run and mkromset.")
# Debian keeps a game's programs in /usr/games (on the players' PATH), and
# a package of the games section with programs in /usr/bin is a fault to
# lintian: the package moves them there, beside the same share folder.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/Tb77DebGames.cmake)
include(CPack)
