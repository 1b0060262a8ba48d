# What `cmake --install` installs and how CPack packages it. Only the
# programs and their documentation: no test tool, no fixture generator.
set(kexo_programs KEXO2NSF DCM2KEXO NSF2WAV)
if(TARGET WAV2DMC)
  list(APPEND kexo_programs WAV2DMC)
endif()
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME kexo-tools)
set(CPACK_PACKAGE_VENDOR "the KEXO tools authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console tools for the KEXO NES music tracker")
# Lines of at most 80 characters, as the Debian control file wants them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "KEXO2NSF turns a save file of the KEXO tracker into an NSF file (NES Sound"
  "Format) with all its songs and the DPCM sample set of the tracker ROM."
  "DCM2KEXO puts a new set of DPCM samples into the tracker ROM: it reports where"
  "each sample goes, refuses a bank that does not fit, and writes a patched copy"
  "of the ROM. WAV2DMC turns a recorded sound (WAV, AIFF, FLAC) into such a DPCM"
  "sample, resampled with libsamplerate and encoded with the least error the"
  "DMC allows. NSF2WAV plays a track of an NSF file on a model of the console"
  "of its own and writes what an NES puts out to a WAV file. No program"
  "changes a file unless it has been written completely.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The Windows zip: the programs beside their README and LICENSE, as .txt
  # files with CRLF line ends, so that a double click opens them in Notepad.
  # libsndfile is LGPL: its DLL goes beside WAV2DMC.exe, with its license and
  # those of the codecs linked into it.
  install(TARGETS ${kexo_programs} RUNTIME DESTINATION .)
  # The zip's README.txt is a guide of its own for Windows users, in plain
  # ASCII text; the full manual is README.md.
  set(texts README.txt ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt
            LICENSE.txt ${PROJECT_SOURCE_DIR}/LICENSE)
  if(TARGET WAV2DMC)
    install(FILES ${KEXO_SNDFILE_DLL} DESTINATION .)
    list(APPEND texts libsndfile-LICENSE.txt ${KEXO_SNDFILE_LICENSE})
    foreach(codec ${KEXO_CODEC_LICENSES})
      string(REPLACE "=" ";" codec ${codec})
      list(GET codec 0 name)
      list(GET codec 1 source)
      list(APPEND texts ${name}-LICENSE.txt ${source})
    endforeach()
  endif()
  while(texts)
    list(POP_FRONT texts name source)
    file(READ ${source} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${PROJECT_BINARY_DIR}/${name} "${content}")
    install(FILES ${PROJECT_BINARY_DIR}/${name} DESTINATION .)
  endwhile()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kexo-tools-${PROJECT_VERSION}-windows-x86_64)
else()
  install(TARGETS ${kexo_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(program ${kexo_programs})
    install(FILES man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_PACKAGE_FILE_NAME kexo-tools-${PROJECT_VERSION}-linux-x86_64)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "KEXO tools authors <kexo-tools@example.org>")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Debian's layout of the documentation (compressed man pages, the
  # copyright file, a changelog) is made in the .deb's staging folder only.
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian_layout.cmake)
  set(CPACK_KEXO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
  # The changelog's entry carries the project's one version number.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
                 ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
  set(CPACK_KEXO_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog)
endif()

include(CPack)
