# The web page's build with Debian's emscripten package, set up as emcmake
# does. Emscripten's JavaScript optimizer, which runs when a program is
# linked, needs the node module acorn, which Debian's node-acorn installs in
# the system's node module folder.
#
# Configure checks that run a test program (the size of a type, for one) run
# it under node. This Emscripten's programs load their WebAssembly with
# fetch() where there is one, and node's cannot read a file path: without
# fetch they read the file, and the checks get the program's real answer
# instead of node's failure.
find_program(KEXO_NODE_FOR_CHECKS NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KEXO_NODE_FOR_CHECKS} --no-experimental-fetch)
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
