# WAV2DMC's libraries for the builds that Debian has no libraries for, the
# Windows programs and the web page (and, with KEXO_BUNDLED_AUDIO, for a
# native build, so that the sanitizers and the fuzzer see the very code those
# builds ship): libsndfile and libsamplerate, built from
# Debian's source packages (fetched by scripts/debian-sources at configure
# time) with this build's toolchain, MinGW-w64 or Emscripten, and libsndfile's
# external codecs from theirs: FLAC, Ogg, Vorbis and Opus, so that these
# builds read FLAC, Ogg Vorbis and Opus files as the Linux one does. (MP3
# would need mpg123, whose source package cannot be fetched here.)
# libsamplerate is BSD and is linked in. libsndfile is LGPL: for Windows it
# becomes a DLL shipped beside WAV2DMC.exe, with the codecs (BSD) linked into
# it; the web page links all of them in and ships their licenses and where
# their source comes from beside the page. Defines kexo_audio, or leaves
# WAV2DMC out with the reason.
include(ExternalProject)

set(audio_root ${PROJECT_BINARY_DIR}/audio-libraries)
set(audio_install ${audio_root}/install)
set(audio_sources ${audio_root}/sources)
set(audio_packages libsndfile libsamplerate flac libogg libvorbis opus)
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
source_folder(flac_source flac)
source_folder(ogg_source libogg)
source_folder(vorbis_source libvorbis)
source_folder(opus_source opus)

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
set(codec_libraries
  ${audio_install}/lib/libFLAC.a ${audio_install}/lib/libvorbisenc.a
  ${audio_install}/lib/libvorbis.a ${audio_install}/lib/libopus.a ${audio_install}/lib/libogg.a)
ExternalProject_Add(ogg_build
  SOURCE_DIR ${ogg_source}
  BINARY_DIR ${audio_root}/build-ogg
  INSTALL_DIR ${audio_install}
  CMAKE_ARGS ${codec_arguments} -DINSTALL_DOCS=OFF -DINSTALL_PKG_CONFIG_MODULE=OFF
  BUILD_BYPRODUCTS ${audio_install}/lib/libogg.a)
ExternalProject_Add(vorbis_build
  SOURCE_DIR ${vorbis_source}
  BINARY_DIR ${audio_root}/build-vorbis
  INSTALL_DIR ${audio_install}
  CMAKE_ARGS ${codec_arguments}
  DEPENDS ogg_build
  BUILD_BYPRODUCTS ${audio_install}/lib/libvorbis.a ${audio_install}/lib/libvorbisenc.a)
ExternalProject_Add(flac_build
  SOURCE_DIR ${flac_source}
  BINARY_DIR ${audio_root}/build-flac
  INSTALL_DIR ${audio_install}
  CMAKE_ARGS ${codec_arguments} -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DINSTALL_PKGCONFIG_MODULES=OFF
    -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
  DEPENDS ogg_build
  BUILD_BYPRODUCTS ${audio_install}/lib/libFLAC.a)
ExternalProject_Add(opus_build
  SOURCE_DIR ${opus_source}
  # The 1.3.1 release leaves out a file its CMakeLists.txt includes, which
  # only sets a default build type: the build type is given here.
  PATCH_COMMAND ${CMAKE_COMMAND} -E touch ${opus_source}/opus_buildtype.cmake
  BINARY_DIR ${audio_root}/build-opus
  INSTALL_DIR ${audio_install}
  CMAKE_ARGS ${codec_arguments} -DOPUS_STACK_PROTECTOR=OFF -DOPUS_INSTALL_PKG_CONFIG_MODULE=OFF
  BUILD_BYPRODUCTS ${audio_install}/lib/libopus.a)

ExternalProject_Add(samplerate_build
  SOURCE_DIR ${samplerate_source}
  BINARY_DIR ${audio_root}/build-samplerate
  INSTALL_DIR ${audio_install}
  # Only the converter WAV2DMC uses: the best one's coefficient table alone
  # would be most of the program.
  CMAKE_ARGS ${common_arguments} -DBUILD_SHARED_LIBS=OFF -DLIBSAMPLERATE_EXAMPLES=OFF
    -DLIBSAMPLERATE_ENABLE_SINC_FAST_CONVERTER=OFF -DLIBSAMPLERATE_ENABLE_SINC_BEST_CONVERTER=OFF
  BUILD_BYPRODUCTS ${audio_install}/lib/libsamplerate.a)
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
  # The codecs through their own CMake package files, which carry what a
  # static link of each needs.
  CMAKE_ARGS ${common_arguments} ${sndfile_arguments} -DENABLE_EXTERNAL_LIBS=ON
    -DCMAKE_FIND_PACKAGE_PREFER_CONFIG=ON -DCMAKE_FIND_ROOT_PATH=${audio_install}
    -DCMAKE_PREFIX_PATH=${audio_install}
    -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF
    -DBUILD_REGTEST=OFF
  DEPENDS ogg_build vorbis_build flac_build opus_build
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
set(KEXO_CODEC_LICENSES
  libFLAC=${flac_source}/COPYING.Xiph libogg=${ogg_source}/COPYING
  libvorbis=${vorbis_source}/COPYING libopus=${opus_source}/COPYING)
