// The program entry on POSIX systems: arguments are already bytes, taken as
// they are.
#include "../platform.h"

int main(int argc, char **argv)
{
    return runProgramMain(argc, argv);
}
