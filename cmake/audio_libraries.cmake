# WAV2DMC's libraries for the builds that Debian has no libraries for, the
# Windows programs and the web page (and, with KEXO_BUNDLED_AUDIO, for a
# native build, so that the sanitizers and the fuzzer see the very code those
# builds ship): libsndfile and libsamplerate, built from
# Debian's source packages (fetched by scripts/debian-sources at configure
# time) with this build's toolchain, MinGW-w64 or Emscripten, and libsndfile's
# external codecs from theirs: FLAC, Ogg, Vorbis and Opus, so that these
# builds read FLAC, Ogg Vorbis, Opus and MP3 files as the Linux one does.
# (mpg123's source package lists an upstream signature file that the archive
# does not serve: scripts/debian-sources checks the files that arrive against
# the SHA-256 sums of the .dsc instead.)
# libsamplerate is BSD and is linked in. libsndfile is LGPL: for Windows it
# becomes a DLL shipped beside WAV2DMC.exe, with the codecs (BSD) linked into
# it; the web page links all of them in and ships their licenses and where
# their source comes from beside the page. Defines kexo_audio, or leaves
# WAV2DMC out with the reason.
include(ExternalProject)

set(audio_root ${PROJECT_BINARY_DIR}/audio-libraries)
set(audio_install ${audio_root}/install)
set(audio_sources ${audio_root}/sources)
set(audio_packages libsndfile libsamplerate flac libogg libvorbis opus mpg123 lame)
# The marker names what was fetched: a build folder from before the codecs
# fetches again.
set(fetched_marker ${audio_sources}/unpacked/fetched)
set(fetched_list "")
if(EXISTS ${fetched_marker})
  file(READ ${fetched_marker} fetched_list)
endif()
if(NOT fetched_list STREQUAL "${audio_packages}")
  message(STATUS "Fetching Debian's sources of ${audio_packages}")
  file(REMOVE_RECURSE ${audio_sources}/unpacked)
  execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/debian-sources ${audio_sources} ${audio_packages}
    RESULT_VARIABLE fetched)
  if(NOT fetched EQUAL 0)
    message(STATUS "Left out: WAV2DMC: Debian's sources of ${audio_packages} "
                   "could not be fetched (apt-get source, dpkg-dev)")
    return()
  endif()
  file(WRITE ${fetched_marker} "${audio_packages}")
endif()
# Each package's unpacked folder, such as libsndfile-1.2.0 or flac-1.4.2+ds.
function(source_folder variable package)
  file(GLOB folder LIST_DIRECTORIES true ${audio_sources}/unpacked/${package}-[0-9]*)
  list(FILTER folder EXCLUDE REGEX "\\.(tar|dsc)")
  set(${variable} ${folder} PARENT_SCOPE)
endfunction()
source_folder(sndfile_source libsndfile)
source_folder(samplerate_source libsamplerate)

# A native build of them takes the compiler and the instrumentation it is
# given (the sanitizers' or the fuzzer's), in every library alike.
set(native_arguments "")
if(NOT CMAKE_CROSSCOMPILING)
  if(KEXO_AUDIO_C_COMPILER)
    list(APPEND native_arguments -DCMAKE_C_COMPILER=${KEXO_AUDIO_C_COMPILER})
  endif()
  if(KEXO_AUDIO_CXX_COMPILER)
    list(APPEND native_arguments -DCMAKE_CXX_COMPILER=${KEXO_AUDIO_CXX_COMPILER})
  endif()
endif()
set(common_arguments
  ${native_arguments}
  "-DCMAKE_C_FLAGS=${KEXO_AUDIO_C_FLAGS}"
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${audio_install}
  -DBUILD_TESTING=OFF)
# The codecs: static, built for size, only the libraries (no programs, tests
# or documents), their floating point as written (no multiply and add fused,
# so that each build decodes as the others do where it can). Each finds the
# ones it needs among those installed before it, and nowhere else: the
# install folder is a root of the toolchain's search.
set(codec_arguments
  ${native_arguments}
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=MinSizeRel
  "-DCMAKE_C_FLAGS=-ffp-contract=off ${KEXO_AUDIO_C_FLAGS}"
  -DCMAKE_INSTALL_PREFIX=${audio_install}
  -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_FIND_ROOT_PATH=${audio_install}
  -DCMAKE_PREFIX_PATH=${audio_install}
  -DBUILD_SHARED_LIBS=OFF
  -DBUILD_TESTING=OFF)
# The autotools codecs' configure: cross-built with the toolchain's host
# triplet (MinGW-w64) or under emconfigure (Emscripten), or natively with the
# compiler and instrumentation given; static, and their floating point as
# written as the CMake ones.
set(autotools_flags "-Os -ffp-contract=off ${KEXO_AUDIO_C_FLAGS}")
if(MINGW)
  set(autotools_configure --host=${KEXO_MINGW_PREFIX})
  set(autotools_launcher "")
elseif(EMSCRIPTEN)
  # These releases' autotools do not know Emscripten as a host: a 32-bit
  # host triplet makes them cross-compile (no test program is run) and
  # emconfigure supplies Emscripten's compiler and tools; its JavaScript
  # optimizer needs Debian's node-acorn.
  set(autotools_configure --host=i686-pc-linux-gnu)
  set(autotools_launcher ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs emconfigure)
  set(autotools_make_launcher ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs emmake)
else()
  set(autotools_configure "")
  if(KEXO_AUDIO_C_COMPILER)
    list(APPEND autotools_configure CC=${KEXO_AUDIO_C_COMPILER})
  endif()
  set(autotools_launcher "")
endif()
# Debian's patches touch the autotools inputs: make must not try to run
# automake again, which the machine need not have.
set(autotools_make ${autotools_make_launcher} make ACLOCAL=: AUTOCONF=: AUTOMAKE=: AUTOHEADER=:)

# kexo_codec(NAME PACKAGE <Debian source> LICENSE <file in it> LIBRARIES <lib>...
#            [DEPENDS <codec>...] [PATCH <command>...]
#            CMAKE <arguments>... | AUTOTOOLS <configure arguments>...
#            [MAKE_TARGETS <target>...] [INSTALL <file>=<folder in the install>...])
# (an INSTALL file is named from <BINARY_DIR> or <SOURCE_DIR>)
# One codec built from its Debian source into the install folder, in the
# order of the calls (a codec may need one declared before it). Its
# libraries go into libsndfile's link before those of the codecs declared
# earlier, so that each comes before the ones it uses; its license goes with
# every build that contains it. An autotools codec builds MAKE_TARGETS (all
# by default) and installs either with make install or, with INSTALL, just
# the files named.
set(codec_targets "")
set(codec_libraries "")
set(KEXO_CODEC_LICENSES "")
function(kexo_codec name)
  cmake_parse_arguments(PARSE_ARGV 1 codec "" "PACKAGE;LICENSE"
    "LIBRARIES;DEPENDS;PATCH;CMAKE;AUTOTOOLS;MAKE_TARGETS;INSTALL")
  source_folder(source ${codec_PACKAGE})
  set(libraries "")
  foreach(library ${codec_LIBRARIES})
    list(APPEND libraries ${audio_install}/lib/${library})
  endforeach()
  set(depends "")
  foreach(codec ${codec_DEPENDS})
    list(APPEND depends ${codec}_build)
  endforeach()
  set(patch "")
  if(codec_PATCH)
    set(patch PATCH_COMMAND ${codec_PATCH})
  endif()
  if(DEFINED codec_AUTOTOOLS)
    set(install_command ${autotools_make} install)
    if(codec_INSTALL)
      set(install_command "")
      foreach(entry ${codec_INSTALL})
        string(REPLACE "=" ";" entry ${entry})
        list(GET entry 0 file)
        list(GET entry 1 folder)
        if(install_command)
          list(APPEND install_command COMMAND)
        endif()
        list(APPEND install_command ${CMAKE_COMMAND} -E make_directory ${audio_install}/${folder}
          COMMAND ${CMAKE_COMMAND} -E copy ${file} ${audio_install}/${folder}/)
      endforeach()
    endif()
    ExternalProject_Add(${name}_build
      SOURCE_DIR ${source}
      BINARY_DIR ${audio_root}/build-${name}
      INSTALL_DIR ${audio_install}
      ${patch}
      CONFIGURE_COMMAND ${autotools_launcher} ${source}/configure ${autotools_configure}
        --prefix=${audio_install} --libdir=${audio_install}/lib --disable-shared --enable-static
        "CFLAGS=${autotools_flags}" ${codec_AUTOTOOLS}
      BUILD_COMMAND ${autotools_make} ${codec_MAKE_TARGETS}
      INSTALL_COMMAND ${install_command}
      DEPENDS ${depends}
      BUILD_BYPRODUCTS ${libraries})
  else()
    ExternalProject_Add(${name}_build
      SOURCE_DIR ${source}
      BINARY_DIR ${audio_root}/build-${name}
      INSTALL_DIR ${audio_install}
      ${patch}
      CMAKE_ARGS ${codec_arguments} ${codec_CMAKE}
      DEPENDS ${depends}
      BUILD_BYPRODUCTS ${libraries})
  endif()
  set(codec_targets ${codec_targets} ${name}_build PARENT_SCOPE)
  set(codec_libraries ${libraries} ${codec_libraries} PARENT_SCOPE)
  set(KEXO_CODEC_LICENSES ${KEXO_CODEC_LICENSES} ${name}=${source}/${codec_LICENSE} PARENT_SCOPE)
endfunction()

kexo_codec(libogg PACKAGE libogg LICENSE COPYING LIBRARIES libogg.a
  CMAKE -DINSTALL_DOCS=OFF -DINSTALL_PKG_CONFIG_MODULE=OFF)
kexo_codec(libvorbis PACKAGE libvorbis LICENSE COPYING LIBRARIES libvorbisenc.a libvorbis.a
  DEPENDS libogg CMAKE)
kexo_codec(libFLAC PACKAGE flac LICENSE COPYING.Xiph LIBRARIES libFLAC.a DEPENDS libogg
  CMAKE -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF
    -DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULES=OFF -DWITH_STACK_PROTECTOR=OFF
    -DWITH_FORTIFY_SOURCE=OFF)
source_folder(opus_source opus)
# The 1.3.1 release leaves out a file its CMakeLists.txt includes, which only
# sets a default build type: the build type is given here.
kexo_codec(libopus PACKAGE opus LICENSE COPYING LIBRARIES libopus.a
  PATCH ${CMAKE_COMMAND} -E touch ${opus_source}/opus_buildtype.cmake
  CMAKE -DOPUS_STACK_PROTECTOR=OFF -DOPUS_INSTALL_PKG_CONFIG_MODULE=OFF)
# MP3: libsndfile's MPEG support reads with libmpg123 and writes with LAME,
# and needs both. mpg123's library alone, with its portable floating-point
# decoder (the same samples on every build; Debian's own picks a processor's
# at run time) and only what libsndfile uses: float output at the stream's
# own rate, no equalizer, no web radio, no output modules; and no messages
# of its own, which would go to standard error (its notes about damaged
# frames are left out by the quiet flag libsndfile's handles get, below). LAME's library alone, no
# frontend and no decoder of its own.
kexo_codec(libmpg123 PACKAGE mpg123 LICENSE COPYING LIBRARIES libmpg123.a
  AUTOTOOLS --with-cpu=generic_fpu --disable-modules --with-audio=dummy --enable-network=no
    --disable-16bit --disable-8bit --disable-32bit --disable-ntom --disable-downsample
    --disable-equalizer --disable-icy --disable-messages
  MAKE_TARGETS src/libmpg123/libmpg123.la
  INSTALL <BINARY_DIR>/src/libmpg123/.libs/libmpg123.a=lib
    <BINARY_DIR>/src/libmpg123/mpg123.h=include <SOURCE_DIR>/src/libmpg123/fmt123.h=include)
kexo_codec(libmp3lame PACKAGE lame LICENSE COPYING LIBRARIES libmp3lame.a
  AUTOTOOLS --disable-frontend --disable-decoder --disable-gtktest --disable-analyzer-hooks)

ExternalProject_Add(samplerate_build
  SOURCE_DIR ${samplerate_source}
  BINARY_DIR ${audio_root}/build-samplerate
  INSTALL_DIR ${audio_install}
  # Only the converter WAV2DMC uses: the best one's coefficient table alone
  # would be most of the program.
  CMAKE_ARGS ${common_arguments} -DBUILD_SHARED_LIBS=OFF -DLIBSAMPLERATE_EXAMPLES=OFF
    -DLIBSAMPLERATE_ENABLE_SINC_FAST_CONVERTER=OFF -DLIBSAMPLERATE_ENABLE_SINC_BEST_CONVERTER=OFF
  BUILD_BYPRODUCTS ${audio_install}/lib/libsamplerate.a)
# libmpg123 opens files through shlwapi on Windows; libsndfile's link of it
# does not say so.
set(sndfile_mpeg_arguments "")
if(WIN32)
  set(sndfile_mpeg_arguments -DCMAKE_C_STANDARD_LIBRARIES=-lshlwapi)
endif()
if(WIN32)
  # Stripped: the runtime libraries linked in carry debugging sections.
  set(sndfile_arguments -DBUILD_SHARED_LIBS=ON "-DCMAKE_SHARED_LINKER_FLAGS=-static-libgcc -s")
  set(sndfile_library ${audio_install}/lib/libsndfile.dll.a)
  set(sndfile_byproducts ${sndfile_library} ${audio_install}/bin/libsndfile.dll)
else()
  set(sndfile_arguments -DBUILD_SHARED_LIBS=OFF)
  set(sndfile_library ${audio_install}/lib/libsndfile.a)
  set(sndfile_byproducts ${sndfile_library})
endif()
ExternalProject_Add(sndfile_build
  SOURCE_DIR ${sndfile_source}
  BINARY_DIR ${audio_root}/build-sndfile
  INSTALL_DIR ${audio_install}
  # libmpg123 kept quiet about damaged MP3s: see quiet_mpg123.cmake.
  PATCH_COMMAND ${CMAKE_COMMAND} -DFILE=${sndfile_source}/src/mpeg_decode.c
    -P ${CMAKE_CURRENT_LIST_DIR}/quiet_mpg123.cmake
  # The codecs through their own CMake package files, which carry what a
  # static link of each needs. Built for size, as the codecs are: its work is
  # copying and converting samples, not WAV2DMC's time.
  CMAKE_ARGS ${common_arguments} ${sndfile_arguments} -DCMAKE_BUILD_TYPE=MinSizeRel
    -DENABLE_EXTERNAL_LIBS=ON
    -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON -DCMAKE_FIND_ROOT_PATH=${audio_install}
    -DCMAKE_PREFIX_PATH=${audio_install}
    -DENABLE_MPEG=ON -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF
    -DBUILD_REGTEST=OFF ${sndfile_mpeg_arguments}
  DEPENDS ${codec_targets}
  BUILD_BYPRODUCTS ${sndfile_byproducts})

file(MAKE_DIRECTORY ${audio_install}/include)
if(WIN32)
  add_library(kexo_sndfile SHARED IMPORTED)
  set_target_properties(kexo_sndfile PROPERTIES
    IMPORTED_LOCATION ${audio_install}/bin/libsndfile.dll
    IMPORTED_IMPLIB ${sndfile_library})
  # The DLL, for the zip and for the tests.
  set(KEXO_SNDFILE_DLL ${audio_install}/bin/libsndfile.dll)
else()
  add_library(kexo_sndfile STATIC IMPORTED)
  set_target_properties(kexo_sndfile PROPERTIES IMPORTED_LOCATION ${sndfile_library}
    INTERFACE_LINK_LIBRARIES "${codec_libraries}")
endif()
set_target_properties(kexo_sndfile PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${audio_install}/include)
add_dependencies(kexo_sndfile sndfile_build)
add_library(kexo_samplerate STATIC IMPORTED)
set_target_properties(kexo_samplerate PROPERTIES
  IMPORTED_LOCATION ${audio_install}/lib/libsamplerate.a
  INTERFACE_INCLUDE_DIRECTORIES ${audio_install}/include)
add_dependencies(kexo_samplerate samplerate_build)

add_library(kexo_audio STATIC encoder/audio.cpp)
target_link_libraries(kexo_audio PUBLIC kexo_sndfile kexo_samplerate)
add_dependencies(kexo_audio sndfile_build samplerate_build)
# The libraries' licenses, which go with every build that contains them:
# NAME=FILE for each, libsndfile's first.
set(KEXO_SNDFILE_LICENSE ${sndfile_source}/COPYING)
set(KEXO_SAMPLERATE_LICENSE ${samplerate_source}/COPYING)
