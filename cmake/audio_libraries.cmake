# WAV2DMC's libraries for the builds that Debian has no libraries for, the
# Windows programs and the web page: libsndfile and libsamplerate, built from
# Debian's source packages (fetched by scripts/debian-sources at configure
# time) with this build's toolchain, MinGW-w64 or Emscripten, without
# external codecs (WAV, AIFF and the other uncompressed formats).
# libsamplerate is BSD and is linked in. libsndfile is LGPL: for Windows it
# becomes a DLL shipped beside WAV2DMC.exe; the web page links it in and
# ships its license and where its source comes from beside the page. Defines
# kexo_audio, or leaves WAV2DMC out with the reason.
include(ExternalProject)

set(audio_root ${PROJECT_BINARY_DIR}/audio-libraries)
set(audio_install ${audio_root}/install)
set(audio_sources ${audio_root}/sources)
if(NOT EXISTS ${audio_sources}/unpacked/fetched)
  message(STATUS "Fetching Debian's sources of libsndfile and libsamplerate")
  execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/debian-sources ${audio_sources} libsndfile libsamplerate
    RESULT_VARIABLE fetched)
  if(NOT fetched EQUAL 0)
    message(STATUS "Left out: WAV2DMC: Debian's sources of libsndfile and libsamplerate "
                   "could not be fetched (apt-get source, dpkg-dev)")
    return()
  endif()
  file(TOUCH ${audio_sources}/unpacked/fetched)
endif()
file(GLOB sndfile_source LIST_DIRECTORIES true ${audio_sources}/unpacked/libsndfile-[0-9]*)
file(GLOB samplerate_source LIST_DIRECTORIES true ${audio_sources}/unpacked/libsamplerate-[0-9]*)
list(FILTER sndfile_source EXCLUDE REGEX "\\.(tar|dsc)")
list(FILTER samplerate_source EXCLUDE REGEX "\\.(tar|dsc)")

set(common_arguments
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${audio_install}
  -DBUILD_TESTING=OFF)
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
  set(sndfile_arguments -DBUILD_SHARED_LIBS=ON "-DCMAKE_SHARED_LINKER_FLAGS=-static-libgcc")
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
  CMAKE_ARGS ${common_arguments} ${sndfile_arguments} -DENABLE_EXTERNAL_LIBS=OFF
    -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF
    -DBUILD_REGTEST=OFF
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
  set_target_properties(kexo_sndfile PROPERTIES IMPORTED_LOCATION ${sndfile_library})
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
# The libraries' licenses, which go with every build that contains them.
set(KEXO_SNDFILE_LICENSE ${sndfile_source}/COPYING)
set(KEXO_SAMPLERATE_LICENSE ${samplerate_source}/COPYING)
