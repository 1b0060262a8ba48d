# WAV2DMC's libraries for the builds that Debian has no libraries for, the
# Windows programs and the web page (and, with KEXO_BUNDLED_AUDIO, for a
# native build, so that the sanitizers and the fuzzer see the very code those
# builds ship): libsndfile, libsamplerate and libsndfile's codecs, built from
# Debian's source packages with this build's toolchain by the project in
# cmake/audio_stack (which says what each is built with, and why).
#
# A built stack is kept outside the clone, in the cache folder
# (KEXO_CACHE_DIR: $XDG_CACHE_HOME/kexo-tools or ~/.cache/kexo-tools), under
# a key made of everything that decides its bytes: the Debian sources' names
# and SHA-256 sums, the recipe (cmake/audio_stack), the toolchain file and
# the compilers' own versions, and the flags. Another build with the same key
# (another preset, another clone, the next run) uses it as it is; a changed
# key builds anew. Every file of a stack is listed with its SHA-256 in its
# MANIFEST, checked each time it is used: a damaged stack is built again,
# never trusted. Builds of one key wait for each other, under a lock that
# the building processes themselves hold, and a stack appears under its key
# only once it is complete.
#
# libsamplerate is BSD and is linked in. libsndfile is LGPL: for Windows it
# is a DLL shipped beside WAV2DMC.exe, with the codecs (BSD) linked into it;
# the web page links all of them in and ships their licenses beside the page.
# Defines kexo_audio, or leaves WAV2DMC out with the reason.
set(audio_packages libsndfile libsamplerate flac libogg libvorbis opus mpg123 lame)
# Every file that shapes a set's bytes, which its key covers: the recipe,
# what fetches and unpacks the sources, and what builds and lists the set.
set(audio_recipe ${PROJECT_SOURCE_DIR}/cmake/audio_stack/CMakeLists.txt
  ${PROJECT_SOURCE_DIR}/cmake/audio_stack/configure_with_answers.sh
  ${PROJECT_SOURCE_DIR}/cmake/audio_stack/quiet_mpg123.cmake
  ${PROJECT_SOURCE_DIR}/scripts/debian-sources
  ${PROJECT_SOURCE_DIR}/cmake/build_audio_stack.cmake
  ${PROJECT_SOURCE_DIR}/cmake/stack_manifest.cmake)
set(audio_work ${PROJECT_BINARY_DIR}/audio-stack)

if(NOT KEXO_CACHE_DIR)
  if(DEFINED ENV{KEXO_CACHE_DIR})
    set(KEXO_CACHE_DIR $ENV{KEXO_CACHE_DIR})
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(KEXO_CACHE_DIR $ENV{XDG_CACHE_HOME}/kexo-tools)
  elseif(DEFINED ENV{HOME})
    set(KEXO_CACHE_DIR $ENV{HOME}/.cache/kexo-tools)
  else()
    set(KEXO_CACHE_DIR ${PROJECT_BINARY_DIR}/kexo-cache)
  endif()
endif()
set(KEXO_CACHE_DIR ${KEXO_CACHE_DIR} CACHE PATH
    "Where built third-party libraries and their sources are kept between builds")
file(MAKE_DIRECTORY ${audio_work})

# The sources as Debian's archive lists them now: file names, sizes and
# SHA-256 sums (nothing is downloaded yet).
execute_process(
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/debian-sources list ${KEXO_CACHE_DIR} ${audio_packages}
  OUTPUT_VARIABLE sources_listing
  ERROR_FILE ${audio_work}/sources.log
  RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(STATUS "Left out: WAV2DMC: Debian's sources of ${audio_packages} "
                 "could not be listed (apt-get source, dpkg-dev; see ${audio_work}/sources.log)")
  return()
endif()

# The toolchain as it is on this machine: the compilers' own words on their
# versions, and the toolchain file's text.
set(audio_toolchain "")
if(CMAKE_TOOLCHAIN_FILE)
  file(READ ${CMAKE_TOOLCHAIN_FILE} audio_toolchain)
endif()
if(CMAKE_CROSSCOMPILING)
  set(audio_compilers ${CMAKE_CXX_COMPILER})
else()
  set(audio_compilers cc c++)
  if(KEXO_AUDIO_C_COMPILER)
    set(audio_compilers ${KEXO_AUDIO_C_COMPILER} ${KEXO_AUDIO_CXX_COMPILER})
  endif()
endif()
foreach(compiler ${audio_compilers})
  execute_process(COMMAND ${compiler} --version OUTPUT_VARIABLE version ERROR_QUIET)
  string(APPEND audio_toolchain "\n${compiler}: ${version}")
endforeach()
string(SHA256 toolchain_key "${audio_toolchain}")
set(recipe "")
foreach(file ${audio_recipe})
  # Named without the clone's folder: every clone shares the key.
  file(READ ${file} text)
  file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${file})
  string(APPEND recipe "${name}:\n${text}\n")
endforeach()
string(CONCAT audio_key_text
  "sources:\n${sources_listing}\nrecipe:\n${recipe}\ntoolchain:\n${audio_toolchain}\n"
  "system: ${CMAKE_SYSTEM_NAME}\ncompilers: ${KEXO_AUDIO_C_COMPILER} ${KEXO_AUDIO_CXX_COMPILER}\n"
  "flags: ${KEXO_AUDIO_C_FLAGS}\n")
string(SHA256 audio_key "${audio_key_text}")
string(SUBSTRING ${audio_key} 0 24 audio_key)
set(audio_install ${KEXO_CACHE_DIR}/audio/${CMAKE_SYSTEM_NAME}-${audio_key})

# Built, or found whole, under the set's lock: flock(1) takes it and every
# process of the build holds it (see cmake/build_audio_stack.cmake). Builds
# of one key wait for each other, up to two hours.
file(MAKE_DIRECTORY ${KEXO_CACHE_DIR}/audio)
find_program(KEXO_FLOCK flock REQUIRED)
execute_process(
  COMMAND ${KEXO_FLOCK} --wait 7200 ${audio_install}.lock
    ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DCACHE_DIR=${KEXO_CACHE_DIR}
      -DSET=${audio_install} -DWORK=${audio_work} "-DPACKAGES=${audio_packages}"
      -DTOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DTOOLCHAIN_KEY=${toolchain_key}
      -DAUDIO_C_COMPILER=${KEXO_AUDIO_C_COMPILER} -DAUDIO_CXX_COMPILER=${KEXO_AUDIO_CXX_COMPILER}
      "-DAUDIO_C_FLAGS=${KEXO_AUDIO_C_FLAGS}"
      -P ${PROJECT_SOURCE_DIR}/cmake/build_audio_stack.cmake
  RESULT_VARIABLE stack_built)
if(NOT stack_built EQUAL 0)
  message(FATAL_ERROR "WAV2DMC's libraries could not be built or locked (${audio_install}.lock)")
endif()
if(EXISTS ${audio_work}/left-out)
  file(READ ${audio_work}/left-out reason)
  message(STATUS "Left out: WAV2DMC: ${reason}")
  return()
endif()
# The set this build uses, for the test run that removes the sets no build
# of it names.
file(WRITE ${audio_work}/set "${audio_install}\n")

include(${audio_install}/stack.cmake)
list(TRANSFORM stack_codec_libraries PREPEND ${audio_install}/)
if(WIN32)
  add_library(kexo_sndfile SHARED IMPORTED)
  set_target_properties(kexo_sndfile PROPERTIES
    IMPORTED_LOCATION ${audio_install}/${stack_sndfile_dll}
    IMPORTED_IMPLIB ${audio_install}/${stack_sndfile_library})
  # The DLL, for the zip and for the tests.
  set(KEXO_SNDFILE_DLL ${audio_install}/${stack_sndfile_dll})
else()
  add_library(kexo_sndfile STATIC IMPORTED)
  set_target_properties(kexo_sndfile PROPERTIES
    IMPORTED_LOCATION ${audio_install}/${stack_sndfile_library}
    INTERFACE_LINK_LIBRARIES "${stack_codec_libraries}")
endif()
set_target_properties(kexo_sndfile PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${audio_install}/include)
add_library(kexo_samplerate STATIC IMPORTED)
set_target_properties(kexo_samplerate PROPERTIES
  IMPORTED_LOCATION ${audio_install}/${stack_samplerate_library}
  INTERFACE_INCLUDE_DIRECTORIES ${audio_install}/include)

add_library(kexo_audio STATIC encoder/audio.cpp)
target_link_libraries(kexo_audio PUBLIC kexo_sndfile kexo_samplerate)
# The libraries' licenses, which go with every build that contains them:
# NAME=FILE for each codec, and libsndfile's and libsamplerate's.
set(KEXO_SNDFILE_LICENSE ${audio_install}/${stack_sndfile_license})
set(KEXO_SAMPLERATE_LICENSE ${audio_install}/${stack_samplerate_license})
set(KEXO_CODEC_LICENSES "")
foreach(entry ${stack_codec_licenses})
  string(REPLACE "=" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 file)
  list(APPEND KEXO_CODEC_LICENSES ${name}=${audio_install}/${file})
endforeach()
