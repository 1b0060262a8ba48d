# Builds one set of WAV2DMC's libraries into the cache, run by
# cmake/audio_libraries.cmake as `flock SET.lock cmake -P` this script: the
# lock is taken before anything is looked at and is held by every process
# of the build (each inherits the lock's open file), so that a build whose
# configure went away still holds it until its last compiler ends, and no
# other build of the set starts on the same folder meanwhile. The kernel
# lets go of it when the last of them exits, however it ends.
#
# Given: SOURCE_DIR (the project), CACHE_DIR, SET (the set's folder under
# its key), WORK (this build's folder for the sources, the build and the
# log), PACKAGES (a list), TOOLCHAIN_FILE, TOOLCHAIN_KEY, and the compilers and flags
# of an instrumented native build (AUDIO_C_COMPILER, AUDIO_CXX_COMPILER,
# AUDIO_C_FLAGS). Leaves WORK/left-out with the reason when Debian's
# sources cannot be had, and fails when the build does.
include(${SOURCE_DIR}/cmake/stack_manifest.cmake)

# Prints the last lines of a log, for a failure that ends the build.
function(print_log_end log)
  if(EXISTS ${log})
    file(STRINGS ${log} lines)
    list(LENGTH lines count)
    math(EXPR first "${count} - 40")
    if(first LESS 0)
      set(first 0)
    endif()
    list(SUBLIST lines ${first} -1 lines)
    list(JOIN lines "\n" text)
    message("The end of ${log}:\n${text}")
  endif()
endfunction()

file(REMOVE ${WORK}/left-out)
stack_is_whole(whole ${SET})
if(whole)
  message(STATUS "WAV2DMC's libraries: built before, in ${SET}")
  return()
endif()
if(EXISTS ${SET})
  message(STATUS "WAV2DMC's libraries in ${SET} are not whole: building them again")
endif()
# Under the lock, what is in SET.new is an earlier build's that was stopped.
file(REMOVE_RECURSE ${SET} ${SET}.new ${WORK}/sources ${WORK}/build)
list(JOIN PACKAGES " " named)
message(STATUS "WAV2DMC's libraries: building ${named} from Debian's sources "
               "(log: ${WORK}/build.log)")
execute_process(
  COMMAND bash ${SOURCE_DIR}/scripts/debian-sources unpack ${CACHE_DIR} ${WORK}/sources ${PACKAGES}
  OUTPUT_FILE ${WORK}/sources.log ERROR_FILE ${WORK}/sources.log
  RESULT_VARIABLE fetched)
if(NOT fetched EQUAL 0)
  print_log_end(${WORK}/sources.log)
  file(WRITE ${WORK}/left-out "Debian's sources of ${named} could not be fetched "
                              "(apt-get source, dpkg-dev)")
  return()
endif()
set(toolchain_argument "")
if(TOOLCHAIN_FILE)
  set(toolchain_argument -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/cmake/audio_stack -B ${WORK}/build
    -G "Unix Makefiles" ${toolchain_argument}
    -DKEXO_STACK_SOURCES=${WORK}/sources -DKEXO_STACK_PREFIX=${SET}.new
    -DKEXO_CONFIGURE_ANSWERS=${CACHE_DIR}/configure -DKEXO_TOOLCHAIN_KEY=${TOOLCHAIN_KEY}
    -DKEXO_AUDIO_C_COMPILER=${AUDIO_C_COMPILER}
    -DKEXO_AUDIO_CXX_COMPILER=${AUDIO_CXX_COMPILER}
    "-DKEXO_AUDIO_C_FLAGS=${AUDIO_C_FLAGS}"
  OUTPUT_FILE ${WORK}/build.log ERROR_FILE ${WORK}/build.log
  RESULT_VARIABLE configured)
if(configured EQUAL 0)
  # The project's one rule for a build's jobs: from the run's shared pool
  # of job slots when there is one, otherwise one per processor.
  execute_process(COMMAND bash ${SOURCE_DIR}/scripts/build-jobs
    OUTPUT_VARIABLE jobs OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${WORK}/build ${jobs}
    OUTPUT_FILE ${WORK}/build-step.log ERROR_FILE ${WORK}/build-step.log
    RESULT_VARIABLE built)
  file(READ ${WORK}/build-step.log step)
  file(APPEND ${WORK}/build.log "${step}")
  file(REMOVE ${WORK}/build-step.log)
endif()
if(NOT configured EQUAL 0 OR NOT built EQUAL 0)
  print_log_end(${WORK}/build.log)
  message(FATAL_ERROR "WAV2DMC's libraries could not be built: see ${WORK}/build.log")
endif()
# Listed, then put under its key in one rename.
stack_write_manifest(${SET}.new)
file(RENAME ${SET}.new ${SET})
# The sources and the build folder are no longer needed.
file(REMOVE_RECURSE ${WORK}/sources ${WORK}/build)
message(STATUS "WAV2DMC's libraries: built into ${SET}")
