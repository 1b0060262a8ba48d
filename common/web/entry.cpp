// The program entry in the web page's WebAssembly build. The page starts a
// fresh instance of the program for every run, as a shell starts a process,
// with the arguments as UTF-8. Emscripten's file system starts with a umask
// of 0777, which would give every file the program writes no permissions at
// all; the usual 022 of a shell is set first, so that the page can read the
// output back.
#include <sys/stat.h>

#include "../platform.h"

int main(int argc, char **argv)
{
    umask(022);
    return runProgramMain(argc, argv);
}
