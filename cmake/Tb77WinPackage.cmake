# What a Windows player installs: the programs and the texts they come with,
# flat in one folder as Windows programs are, made into an installer
# (`cpack -G NSIS`: vantrelle-VERSION-win64-setup.exe) and a zip that runs
# from wherever it is unpacked (`cpack -G ZIP`: vantrelle-VERSION-win64.zip).
# Everything is linked statically, so no DLL goes beside the programs.
# portable.txt beside vantrelle.exe keeps the settings and saves there too.

foreach(program ${TB77_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION .)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/LICENSE.LGPL-2.1
  ${PROJECT_SOURCE_DIR}/THIRD-PARTY.md ${PROJECT_SOURCE_DIR}/frontend/ui/Inter-OFL.txt DESTINATION .)
# Beside the README as in the repository, so the links between them hold.
install(FILES ${PROJECT_SOURCE_DIR}/docs/edge-cases.md DESTINATION docs)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME vantrelle)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Harrowmist)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "player for the three games of the TB-77 arcade board")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The installer and the zip differ in their names only: the generator's
# own settings come from this file when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/Tb77WinCPackNames.cmake)
set(CPACK_PACKAGE_FILE_NAME vantrelle-${PROJECT_VERSION}-win64)

# Program Files\Vantrelle Recomp, a Start Menu entry, and an uninstaller
# listed in Apps & features with the program's icon.  The player's data
# folder (%APPDATA%\Harrowmist\Vantrelle Recomp) is not the installer's:
# the uninstaller takes away only the files it brought.
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Vantrelle Recomp")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Vantrelle Recomp")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "Vantrelle Recomp")
set(CPACK_NSIS_PACKAGE_NAME "Vantrelle Recomp")
set(CPACK_PACKAGE_EXECUTABLES vantrelle "Vantrelle Recomp")
set(CPACK_NSIS_INSTALLED_ICON_NAME vantrelle.exe)
set(CPACK_NSIS_MUI_ICON ${TB77_WINDOWS_ICO})
set(CPACK_NSIS_MUI_UNIICON ${TB77_WINDOWS_ICO})
set(CPACK_NSIS_PUBLISHER Harrowmist)
set(CPACK_NSIS_URL_INFO_ABOUT "https://harrowmist.com/vantrelle")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
# A 64-bit installer for a 64-bit program: NSIS makes 32-bit ones unless
# told, and those need 32-bit Windows support that not every system has
# (Wine without wine32).
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
include(CPack)
