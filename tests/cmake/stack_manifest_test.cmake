# cmake -DWORK=<empty folder> -P stack_manifest_test.cmake
# A folder of built libraries, as the cache keeps them, is used only while
# its MANIFEST matches it: each way of damaging one must make it not whole.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/stack_manifest.cmake)

set(failures 0)
function(expect name expected prefix)
  stack_is_whole(whole ${prefix})
  if(whole STREQUAL expected)
    message(STATUS "ok: ${name}")
  else()
    message(STATUS "FAILED: ${name}: whole is ${whole}, expected ${expected}")
    math(EXPR failures "${failures} + 1")
    set(failures ${failures} PARENT_SCOPE)
  endif()
endfunction()

# A fresh folder of three files, two of them in subfolders.
function(make_stack prefix)
  file(REMOVE_RECURSE ${prefix})
  file(WRITE ${prefix}/lib/liba.a "library a\n")
  file(WRITE ${prefix}/include/a b.h "header with a blank in its name\n")
  file(WRITE ${prefix}/stack.cmake "set(x 1)\n")
  stack_write_manifest(${prefix})
endfunction()

set(stack ${WORK}/stack)
make_stack(${stack})
expect("a folder just listed is whole" TRUE ${stack})
file(READ ${stack}/MANIFEST manifest)
if(NOT manifest STREQUAL "")
  string(REGEX MATCHALL "\n" newlines "${manifest}")
  list(LENGTH newlines lines)
  if(lines EQUAL 3)
    message(STATUS "ok: the MANIFEST lists the three files")
  else()
    message(STATUS "FAILED: the MANIFEST has ${lines} lines:\n${manifest}")
    math(EXPR failures "${failures} + 1")
  endif()
endif()

make_stack(${stack})
file(WRITE ${stack}/lib/liba.a "library A\n")
expect("a file changed by one byte" FALSE ${stack})

make_stack(${stack})
file(REMOVE ${stack}/stack.cmake)
expect("a file gone" FALSE ${stack})

make_stack(${stack})
file(WRITE ${stack}/lib/libb.a "a file no build made\n")
expect("a file added" FALSE ${stack})

make_stack(${stack})
file(REMOVE ${stack}/MANIFEST)
expect("no MANIFEST (a build that stopped half way)" FALSE ${stack})

make_stack(${stack})
file(STRINGS ${stack}/MANIFEST lines)
list(GET lines 0 first)
file(WRITE ${stack}/MANIFEST "${first}\n")
expect("a MANIFEST cut short" FALSE ${stack})

make_stack(${stack})
file(STRINGS ${stack}/MANIFEST lines)
list(GET lines 0 first)
list(GET lines 1 second)
file(WRITE ${stack}/MANIFEST "${first}\n${first}\n${second}\n")
expect("a MANIFEST that lists one file twice and leaves one out" FALSE ${stack})

make_stack(${stack})
file(WRITE ${stack}/MANIFEST "")
expect("an empty MANIFEST" FALSE ${stack})

file(REMOVE_RECURSE ${stack})
file(WRITE ${stack}/MANIFEST "")
expect("an empty folder" FALSE ${stack})

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failed")
endif()
