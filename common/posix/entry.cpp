// The program entry on POSIX systems: arguments are already bytes, taken as
// they are. SIGINT, SIGTERM and SIGHUP are taken by a thread of their own,
// which waits until no file is being put in place, removes what the run
// staged, says so and ends the process with 128 plus the signal's number, as
// a shell reports a process ended by it. A file-size limit (ulimit -f) makes
// the write that passes it fail, as a full disk does, instead of ending the
// process with SIGXFSZ.
#include <csignal>
#include <cstdio>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "../output_steps.h"
#include "../platform.h"

namespace {

sigset_t interrupts;

const char *nameOf(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT (Ctrl-C)";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "SIGHUP (the terminal was closed)";
    }
}

void *awaitInterrupt(void *)
{
    for (;;) {
        int signal = 0;
        if (sigwait(&interrupts, &signal) != 0)
            continue;
        printRefusal(stopRun(nameOf(signal)));
        std::fflush(stdout);
        _exit(128 + signal);
    }
}

// Only the signals the run was not started to ignore (nohup, a background
// job of a script) are taken.
void takeInterrupts()
{
    sigemptyset(&interrupts);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&interrupts, signal);
    }
    sigset_t before;
    pthread_t thread;
    if (pthread_sigmask(SIG_BLOCK, &interrupts, &before) != 0)
        return;
    if (pthread_create(&thread, nullptr, awaitInterrupt, nullptr) != 0)
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    else
        pthread_detach(thread);
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGXFSZ, SIG_IGN);
    takeInterrupts();
    return runProgramMain(argc, argv);
}
