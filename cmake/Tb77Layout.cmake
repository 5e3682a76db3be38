# The programs and where an install puts them, known before the programs are
# built: the frontend is compiled with the way from its program to the data
# folder, and the install, the packages and their tests take the programs
# from here.  The folders are GNUInstallDirs' own (CMAKE_INSTALL_BINDIR,
# CMAKE_INSTALL_DATADIR, ...), which a packager sets as usual.

# The game, and the tools that come with it (each with a manual page in
# data/man/: section 6 for the game, 1 for a tool).
set(TB77_GAME_PROGRAM vantrelle)
set(TB77_TOOL_PROGRAMS tb77run sh3run mkromset)
set(TB77_PROGRAMS ${TB77_GAME_PROGRAM} ${TB77_TOOL_PROGRAMS})

# Debian keeps a game's program in games/ beside bin/ (Policy 11.11), and
# /usr/local/games is on its players' PATH too; the tools stay in bin/.
# A STRING, as a PATH given untyped on the command line would be made
# absolute from the folder cmake ran in.
set(TB77_INSTALL_GAMESDIR games CACHE STRING "Where the game's program goes, relative to the prefix (bin for one folder)")

# How the installed program finds <datadir>/<app id>/profiles from its own
# folder, whatever the folders are called.
function(tb77_install_path out dir)
  if(IS_ABSOLUTE ${dir})
    set(${out} ${dir} PARENT_SCOPE)
  else()
    set(${out} ${CMAKE_INSTALL_PREFIX}/${dir} PARENT_SCOPE)
  endif()
endfunction()
tb77_install_path(games_full ${TB77_INSTALL_GAMESDIR})
tb77_install_path(data_full ${CMAKE_INSTALL_DATADIR})
file(RELATIVE_PATH TB77_PROGRAM_TO_DATA ${games_full} ${data_full})
