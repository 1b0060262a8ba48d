# Run by CPack in each package's staging folder before it is packed. For the
# .deb, lays the documentation out as Debian requires: man pages compressed
# with gzip -9n, the license as /usr/share/doc/kexo-tools/copyright (not a
# second license file), a compressed changelog, and the package's lintian
# overrides (packaging/debian/lintian-overrides says why); the programs lose
# the compiler's .comment and .note sections, as dh_strip would remove them.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}/usr")
set(doc "${root}/share/doc/kexo-tools")
file(GLOB programs "${root}/bin/*")
foreach(program ${programs})
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${program}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${program} failed")
  endif()
endforeach()
file(GLOB pages "${root}/share/man/man1/*.1")
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()
file(REMOVE "${doc}/LICENSE")
file(COPY "${CPACK_KEXO_PACKAGING_DIR}/debian/copyright" DESTINATION "${doc}")
file(COPY "${CPACK_KEXO_CHANGELOG}" DESTINATION "${doc}")
execute_process(COMMAND gzip -9nf "${doc}/changelog" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip changelog failed")
endif()
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_KEXO_PACKAGING_DIR}/debian/lintian-overrides"
     "${root}/share/lintian/overrides/kexo-tools")
