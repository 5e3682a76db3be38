# Run by CPack on the package's staged tree (CPACK_PRE_BUILD_SCRIPTS): the
# programs go from /usr/bin to /usr/games, as Debian keeps a game's.
set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
if(NOT IS_DIRECTORY ${usr}/bin)
  message(FATAL_ERROR "no bin folder in the staged package: ${usr}")
endif()
file(RENAME ${usr}/bin ${usr}/games)
