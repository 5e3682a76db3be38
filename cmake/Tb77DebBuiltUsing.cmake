# Run by CPack on each Debian package it has made (CPACK_POST_BUILD_SCRIPTS):
# the Built-Using field, which CPack cannot write, goes into the control
# file, and dpkg-deb makes the package again around the same files.
find_program(dpkg_deb dpkg-deb REQUIRED)
foreach(deb ${CPACK_PACKAGE_FILES})
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${dpkg_deb} -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  # After the last field: a blank line would start another paragraph.
  file(READ ${tree}/DEBIAN/control control)
  string(STRIP "${control}" control)
  file(WRITE ${tree}/DEBIAN/control "${control}\nBuilt-Using: ${CPACK_TB77_BUILT_USING}\n")
  execute_process(COMMAND ${dpkg_deb} --root-owner-group -b ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
