# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack once the packages are built: the symbols package as CPack
# writes it lists absolute build paths in its md5sums and has no
# documentation directory; it is rebuilt with paths inside the package and
# its documentation directory a link to the program's, as the
# distribution's own symbols packages have.
foreach(_file ${CPACK_PACKAGE_FILES})
  if(NOT _file MATCHES "-dbgsym_.*\\.ddeb$")
    continue()
  endif()
  set(_tree ${_file}.tree)
  file(REMOVE_RECURSE ${_tree})
  execute_process(COMMAND dpkg-deb -R ${_file} ${_tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${_tree}/DEBIAN/md5sums _sums)
  string(REGEX REPLACE "  [^\n]*/usr/lib/debug/" "  usr/lib/debug/" _sums "${_sums}")
  file(WRITE ${_tree}/DEBIAN/md5sums "${_sums}")
  file(MAKE_DIRECTORY ${_tree}/usr/share/doc)
  file(CREATE_LINK nuvra ${_tree}/usr/share/doc/nuvra-dbgsym SYMBOLIC)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${_tree} ${_file}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${_tree})
endforeach()
