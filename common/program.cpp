// The part of every program's entry that is the same on each platform.
#include "platform.h"
#include "output_steps.h"

#include <cstdio>
#include <new>

int runProgramMain(int argc, char **argv)
{
    int status = 1;
    nameRunningProgram(argc > 0 ? argv[0] : nullptr);
    try {
        status = programMain(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fputs("\nError, could not finish: there is not enough memory for this run. "
                   "Nothing was written.\n\n",
                   stdout);
        status = 1;
    }
    letGoOfOutputs();
    // The report is part of the result: one that did not reach standard
    // output whole is a failed run.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
        return 1;
    return status;
}
