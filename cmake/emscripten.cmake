# The web page's build with Debian's emscripten package, set up as emcmake
# does. Emscripten's JavaScript optimizer, which runs when a program is
# linked, needs the node module acorn, which Debian's node-acorn installs in
# the system's node module folder.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
